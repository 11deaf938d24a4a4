/*
 * Binds cbw32.dll at run time and offers its functions as typed calls. LoadUniversalLibrary
 * resolves the names in kNames into g_entries, and each wrapper in ul picks its slot by UlEntry
 * and casts it to the matching function type. g_loaded guards every lookup, so callers may use the
 * wrappers at any time and must check for kUlNoEntry. The board list lives apart from the binding:
 * it exists after the first load attempt, even a failed one, and survives an unload.
 */
#include "drivers/makers/ul/ul_binding.h"

#include <array>
#include <cstring>
#include <string>

#include "core/library_unload.h"
#include "platform/vendor_library.h"

namespace mx {

namespace {

// Count stands last in UlEntry, so this is 38. A new entry goes before Count and needs its name at
// the same position in kNames; too few names would compile and leave null pointers at the end of
// the array.
constexpr std::size_t kEntries = std::size_t(UlEntry::Count);

// In the order of UlEntry.
constexpr std::array<const char*, kEntries> kNames = {
    "cbSetConfig",     "cbAIn",           "cbAOut",           "cbVIn",
    "cbVOut",          "cbAInputMode",    "cbAChanInputMode", "cbDConfigBit",
    "cbDConfigPort",   "cbDBitIn",        "cbDBitOut",        "cbDIn",
    "cbDOut",          "cbDIn32",         "cbDOut32",         "cbCIn",
    "cbCLoad",         "cbCIn32",         "cbCLoad32",        "cbCConfigScan",
    "cbTIn",           "cbPulseOutStart", "cbPulseOutStop",   "cbAInScan",
    "cbTInScan",       "cbSetTrigger",    "cbDInScan",        "cbStopBackground",
    "cbWinBufToArray", "cbWinArrayToBuf", "cbWinBufAlloc",    "cbWinBufFree",
    "cbGetStatus",     "cbToEngUnits",    "cbFromEngUnits",   "cbGetErrMsg",
    "cbFlashLED",      "cbGetBoardName"};

constexpr int kBoards = 100;

VendorLibrary& library()
{
    // Built on first use and kept for the whole program, so the same object can load again after
    // an unload.
    static VendorLibrary lib("cbw32.dll");
    return lib;
}

std::array<void*, kEntries> g_entries{};
bool g_loaded = false;
std::vector<AnsiString> g_boards;

// The entry point as F, or null while unbound or missing.
template <class F> F entry(UlEntry e)
{
    // The cast is unchecked: F must match the library's own signature, because neither the
    // compiler nor the loader would notice a difference.
    return g_loaded ? reinterpret_cast<F>(g_entries[std::size_t(e)]) : nullptr;
}

// Calls the entry point e of type F, or answers kUlNoEntry without a call.
template <class F, class... A> std::int32_t call(UlEntry e, A... args)
{
    // The lookup happens anew on each call, so no wrapper holds a pointer that outlives the
    // library. The arguments are converted to the parameter types of F.
    F f = entry<F>(e);
    return f ? f(args...) : kUlNoEntry;
}

// Text for a board without a reported name, and the start of the text for one with a name, so an
// entry begins with its number in both cases.
AnsiString plainEntry(int board)
{
    return "Board #" + std::to_string(board);
}

} // namespace

// Valid for the real entries only; Count would index one past the end of kNames.
const char* UlEntryName(UlEntry e)
{
    return kNames[std::size_t(e)];
}

bool UlHas(UlEntry e)
{
    return g_loaded && g_entries[std::size_t(e)] != nullptr;
}

bool UniversalLibraryLoaded()
{
    return g_loaded;
}

bool LoadUniversalLibrary()
{
    // When already bound, only the board list is refreshed, which picks up names that changed
    // since the last call.
    if (!g_loaded) {
        VendorLibrary& lib = library();
        if (lib.Load()) {
            // Symbols are not checked here. A name the library lacks is stored as null, and call()
            // later turns that into kUlNoEntry for this one function.
            for (std::size_t i = 0; i < kEntries; ++i)
                g_entries[i] = lib.Symbol(kNames[i]);
            g_loaded = true;
            // Installed only after a successful load, so a program that never bound the library
            // leaves nothing to unload.
            SetLibraryUnloader(BoundLibrary::UniversalLibrary, [] { UnloadUniversalLibrary(); });
        }
    }
    BuildULBoardList();
    return g_loaded;
}

void UnloadUniversalLibrary()
{
    // Makes a second call harmless. The board list is left as it is, so names reported earlier can
    // still be shown.
    if (!g_loaded)
        return;
    // The entry points die with the library: nothing may reach them afterwards.
    g_entries.fill(nullptr);
    g_loaded = false;
    library().Unload();
}

void BuildULBoardList()
{
    // The plain entries are made once, so position n always belongs to board n and a later refresh
    // only overwrites texts in place.
    if (g_boards.empty())
        for (int n = 0; n < kBoards; ++n)
            g_boards.push_back(plainEntry(n));
    if (!UlHas(UlEntry::GetBoardName))
        return;
    for (int n = 0; n < kBoards; ++n) {
        // Room for the library's longest name and the zero; a name without one is cut at the end.
        char name[101] = {};
        // A refusal or a missing answer keeps the text the entry already has, perhaps a name from
        // an earlier refresh. If board 3 reports Lab, its entry becomes Board #3: "Lab"; an empty
        // name leaves just the two quotes.
        if (ul::GetBoardName(n, name) != 0)
            continue;
        name[100] = '\0';
        g_boards[std::size_t(n)] = plainEntry(n) + ": \"" + name + "\"";
    }
}

// Returns the live list, not a copy, so a reference kept by the caller shows later refreshes too.
const std::vector<AnsiString>& ULBoardList()
{
    return g_boards;
}

// Goes further than UnloadUniversalLibrary: it runs even when nothing is bound, empties the board
// list and takes back the installed unloader, so that the next load starts from the beginning.
void ResetUniversalLibraryForTest()
{
    g_entries.fill(nullptr);
    g_loaded = false;
    g_boards.clear();
    library().Unload();
    SetLibraryUnloader(BoundLibrary::UniversalLibrary, {});
}

namespace ul {

// As in the wrappers below, the function type spells out the library's parameter list, and the
// result is the library's code unchanged. Change a type here only together with the declaration in
// the header.
i32 SetConfig(i32 infoType, i32 board, i32 devNum, i32 item, i32 value)
{
    return call<i32 (*)(i32, i32, i32, i32, i32)>(UlEntry::SetConfig, infoType, board, devNum, item, value);
}

i32 AIn(i32 board, i32 channel, i32 gain, u16* value)
{
    return call<i32 (*)(i32, i32, i32, u16*)>(UlEntry::AIn, board, channel, gain, value);
}

i32 AOut(i32 board, i32 channel, i32 gain, u16 value)
{
    return call<i32 (*)(i32, i32, i32, u16)>(UlEntry::AOut, board, channel, gain, value);
}

// Delivers a float already converted for the range, where AIn delivers the raw 16-bit word.
i32 VIn(i32 board, i32 channel, i32 gain, float* value, i32 options)
{
    return call<i32 (*)(i32, i32, i32, float*, i32)>(UlEntry::VIn, board, channel, gain, value, options);
}

i32 VOut(i32 board, i32 channel, i32 gain, float value, i32 options)
{
    return call<i32 (*)(i32, i32, i32, float, i32)>(UlEntry::VOut, board, channel, gain, value, options);
}

i32 AInputMode(i32 board, i32 mode)
{
    return call<i32 (*)(i32, i32)>(UlEntry::AInputMode, board, mode);
}

i32 AChanInputMode(i32 board, i32 channel, i32 mode)
{
    return call<i32 (*)(i32, i32, i32)>(UlEntry::AChanInputMode, board, channel, mode);
}

// Sets one line, while DConfigPort sets a whole port; both take kUlOut or kUlIn as direction.
i32 DConfigBit(i32 board, i32 portType, i32 bit, i32 direction)
{
    return call<i32 (*)(i32, i32, i32, i32)>(UlEntry::DConfigBit, board, portType, bit, direction);
}

i32 DConfigPort(i32 board, i32 port, i32 direction)
{
    return call<i32 (*)(i32, i32, i32)>(UlEntry::DConfigPort, board, port, direction);
}

// The answer is one bit in a 16-bit word; callers test it against zero.
i32 DBitIn(i32 board, i32 portType, i32 bit, u16* value)
{
    return call<i32 (*)(i32, i32, i32, u16*)>(UlEntry::DBitIn, board, portType, bit, value);
}

i32 DBitOut(i32 board, i32 portType, i32 bit, u16 value)
{
    return call<i32 (*)(i32, i32, i32, u16)>(UlEntry::DBitOut, board, portType, bit, value);
}

i32 DIn(i32 board, i32 port, u16* value)
{
    return call<i32 (*)(i32, i32, u16*)>(UlEntry::DIn, board, port, value);
}

i32 DOut(i32 board, i32 port, u16 value)
{
    return call<i32 (*)(i32, i32, u16)>(UlEntry::DOut, board, port, value);
}

i32 DIn32(i32 board, i32 port, u32* value)
{
    return call<i32 (*)(i32, i32, u32*)>(UlEntry::DIn32, board, port, value);
}

i32 DOut32(i32 board, i32 port, u32 value)
{
    return call<i32 (*)(i32, i32, u32)>(UlEntry::DOut32, board, port, value);
}

i32 CIn(i32 board, i32 counter, u16* count)
{
    return call<i32 (*)(i32, i32, u16*)>(UlEntry::CIn, board, counter, count);
}

// Takes a 32-bit value although CIn reads the counter back as 16 bits.
i32 CLoad(i32 board, i32 reg, u32 value)
{
    return call<i32 (*)(i32, i32, u32)>(UlEntry::CLoad, board, reg, value);
}

i32 CIn32(i32 board, i32 counter, u32* count)
{
    return call<i32 (*)(i32, i32, u32*)>(UlEntry::CIn32, board, counter, count);
}

i32 CLoad32(i32 board, i32 reg, u32 value)
{
    return call<i32 (*)(i32, i32, u32)>(UlEntry::CLoad32, board, reg, value);
}

i32 CConfigScan(i32 board, i32 counter, i32 mode, i32 debounceTime, i32 debounceMode, i32 edge, i32 tickSize,
                i32 mappedChannel)
{
    return call<i32 (*)(i32, i32, i32, i32, i32, i32, i32, i32)>(UlEntry::CConfigScan, board, counter, mode,
                                                                 debounceTime, debounceMode, edge, tickSize,
                                                                 mappedChannel);
}

// The RedLab ports pass the pin's scale index and option word straight through to this call.
i32 TIn(i32 board, i32 channel, i32 scale, float* value, i32 options)
{
    return call<i32 (*)(i32, i32, i32, float*, i32)>(UlEntry::TIn, board, channel, scale, value, options);
}

// Frequency, duty cycle and delay go in by pointer, so the caller needs variables of its own that
// the library may change.
i32 PulseOutStart(i32 board, i32 timer, double* frequency, double* dutyCycle, u32 pulseCount,
                  double* initialDelay, i32 idleState, i32 options)
{
    return call<i32 (*)(i32, i32, double*, double*, u32, double*, i32, i32)>(
        UlEntry::PulseOutStart, board, timer, frequency, dutyCycle, pulseCount, initialDelay, idleState,
        options);
}

i32 PulseOutStop(i32 board, i32 timer)
{
    return call<i32 (*)(i32, i32)>(UlEntry::PulseOutStop, board, timer);
}

// The buffer belongs to the caller and needs room for one float per channel, both ends included:
// channels 0 to 7 need eight.
i32 TInScan(i32 board, i32 lowChannel, i32 highChannel, i32 scale, float* buffer, i32 options)
{
    return call<i32 (*)(i32, i32, i32, i32, float*, i32)>(UlEntry::TInScan, board, lowChannel, highChannel,
                                                          scale, buffer, options);
}

i32 SetTrigger(i32 board, i32 type, u16 low, u16 high)
{
    return call<i32 (*)(i32, i32, u16, u16)>(UlEntry::SetTrigger, board, type, low, high);
}

i32 StopBackground(i32 board, i32 functionType)
{
    return call<i32 (*)(i32, i32)>(UlEntry::StopBackground, board, functionType);
}

// Status, count and index stay as the caller set them when the entry point is missing, so give
// them starting values.
i32 GetStatus(i32 board, std::int16_t* status, i32* count, i32* index, i32 functionType)
{
    return call<i32 (*)(i32, std::int16_t*, i32*, i32*, i32)>(UlEntry::GetStatus, board, status, count, index,
                                                              functionType);
}

i32 ToEngUnits(i32 board, i32 range, u16 raw, float* value)
{
    return call<i32 (*)(i32, i32, u16, float*)>(UlEntry::ToEngUnits, board, range, raw, value);
}

// The reverse of ToEngUnits. Use the same range code here and in the AOut that follows, as
// TPMD_UOutPort does.
i32 FromEngUnits(i32 board, i32 range, float value, u16* raw)
{
    return call<i32 (*)(i32, i32, float, u16*)>(UlEntry::FromEngUnits, board, range, value, raw);
}

bool GetErrMsg(i32 code, AnsiString& text)
{
    // Does not go through call(), because the caller needs to know whether the library could be
    // asked at all. On false the text stays untouched; the code that the library function itself
    // returns is not looked at.
    auto f = entry<i32 (*)(i32, char*)>(UlEntry::GetErrMsg);
    if (!f)
        return false;
    char buffer[256] = {};
    f(code, buffer);
    // Ends the text even if the library filled the whole buffer.
    buffer[255] = '\0';
    text = buffer;
    return true;
}

i32 FlashLED(i32 board)
{
    return call<i32 (*)(i32)>(UlEntry::FlashLED, board);
}

// The caller provides the buffer and ends it with a zero, as BuildULBoardList does with its 101
// characters.
i32 GetBoardName(i32 board, char* name)
{
    return call<i32 (*)(i32, char*)>(UlEntry::GetBoardName, board, name);
}

} // namespace ul

} // namespace mx
