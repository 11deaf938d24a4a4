#pragma once
// Binding of the Universal Library "cbw32.dll" shared by the PMD and RedLab boxes and the generic Universal
// Library device: one program-wide handle, 38 entry points resolved by name, unloaded at program end. A
// failed load is tried again at every later call. Boards are numbered 0..99 by the maker's configuration
// tool; the board list holds one text per number and keeps every name a board was once reported with.
//
// Interface on this platform: every "int" of the library is a 32-bit integer, counts and indexes the library
// calls "long" are 32-bit as well; strings are 8-bit texts ending with a zero.
//
// The calls below check their entry point first: while the library is unbound, or when it lacks the name,
// nothing is called and the call answers kUlNoEntry (outputs untouched).

#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace mx {

// The answer of a call the library cannot take (unbound, or the name is missing). No library code is
// negative.
constexpr std::int32_t kUlNoEntry = -1;

enum class UlEntry : int {
    SetConfig,
    AIn,
    AOut,
    VIn,
    VOut,
    AInputMode,
    AChanInputMode,
    DConfigBit,
    DConfigPort,
    DBitIn,
    DBitOut,
    DIn,
    DOut,
    DIn32,
    DOut32,
    CIn,
    CLoad,
    CIn32,
    CLoad32,
    CConfigScan,
    TIn,
    PulseOutStart,
    PulseOutStop,
    AInScan,
    TInScan,
    SetTrigger,
    DInScan,
    StopBackground,
    WinBufToArray,
    WinArrayToBuf,
    WinBufAlloc,
    WinBufFree,
    GetStatus,
    ToEngUnits,
    FromEngUnits,
    GetErrMsg,
    FlashLED,
    GetBoardName,
    Count
};

// The library's name of an entry point ("cbAIn").
const char* UlEntryName(UlEntry entry);
// The library is bound and exports the name.
bool UlHas(UlEntry entry);

bool UniversalLibraryLoaded();
// True at once when bound; otherwise loads the library and resolves the 38 names (a missing name leaves its
// entry empty, the load still counts). Either way it ends by refreshing the board list.
bool LoadUniversalLibrary();
// Frees the library at program end (installed with the other unloaders after a successful load).
void UnloadUniversalLibrary();

// Creates the 100 entries "Board #n" on first use; while bound, overwrites the entry of every board whose
// name the library reports with "Board #n: \"name\"". Entries are never reset.
void BuildULBoardList();
// The board list (empty before the first refresh).
const std::vector<AnsiString>& ULBoardList();

// For tests: forgets the binding and the board list.
void ResetUniversalLibraryForTest();

namespace ul {
using i32 = std::int32_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

i32 SetConfig(i32 infoType, i32 board, i32 devNum, i32 item, i32 value);
i32 AIn(i32 board, i32 channel, i32 gain, u16* value);
i32 AOut(i32 board, i32 channel, i32 gain, u16 value);
i32 VIn(i32 board, i32 channel, i32 gain, float* value, i32 options);
i32 VOut(i32 board, i32 channel, i32 gain, float value, i32 options);
i32 AInputMode(i32 board, i32 mode);
i32 AChanInputMode(i32 board, i32 channel, i32 mode);
i32 DConfigBit(i32 board, i32 portType, i32 bit, i32 direction);
i32 DConfigPort(i32 board, i32 port, i32 direction);
i32 DBitIn(i32 board, i32 portType, i32 bit, u16* value);
i32 DBitOut(i32 board, i32 portType, i32 bit, u16 value);
i32 DIn(i32 board, i32 port, u16* value);
i32 DOut(i32 board, i32 port, u16 value);
i32 DIn32(i32 board, i32 port, u32* value);
i32 DOut32(i32 board, i32 port, u32 value);
i32 CIn(i32 board, i32 counter, u16* count);
i32 CLoad(i32 board, i32 reg, u32 value);
i32 CIn32(i32 board, i32 counter, u32* count);
i32 CLoad32(i32 board, i32 reg, u32 value);
i32 CConfigScan(i32 board, i32 counter, i32 mode, i32 debounceTime, i32 debounceMode, i32 edge, i32 tickSize,
                i32 mappedChannel);
i32 TIn(i32 board, i32 channel, i32 scale, float* value, i32 options);
i32 PulseOutStart(i32 board, i32 timer, double* frequency, double* dutyCycle, u32 pulseCount,
                  double* initialDelay, i32 idleState, i32 options);
i32 PulseOutStop(i32 board, i32 timer);
i32 TInScan(i32 board, i32 lowChannel, i32 highChannel, i32 scale, float* buffer, i32 options);
i32 SetTrigger(i32 board, i32 type, u16 low, u16 high);
i32 StopBackground(i32 board, i32 functionType);
i32 GetStatus(i32 board, std::int16_t* status, i32* count, i32* index, i32 functionType);
i32 ToEngUnits(i32 board, i32 range, u16 raw, float* value);
i32 FromEngUnits(i32 board, i32 range, float value, u16* raw);
// The library's text of a code (buffer of 256 characters); false when it cannot be asked.
bool GetErrMsg(i32 code, AnsiString& text);
i32 FlashLED(i32 board);
i32 GetBoardName(i32 board, char* name);
} // namespace ul

} // namespace mx
