#pragma once
// Bindings of the Meilhaus card libraries. Each library is bound by name on its first use (device creation,
// dialog or run start, as each device says), stays bound while the program runs and is retried on every later
// use while it is missing. The ME-4600, ME-630, ME-9x, ME-1400 and ME-8100 libraries are freed once when the
// main window closes; the ME-1000 library, the 8254 counter slots and the IDS library stay until the process
// ends. Every argument and result is a 32-bit integer unless stated; an entry point the library lacks stays
// null and callers skip the call.

#include <cstdint>

#include "core/library_unload.h"
#include "platform/vendor_library.h"

namespace mx {

using MeInt = std::int32_t;

// One library by its maker's name with its loaded flag. The libraries freed at program end install their
// unloader when they are first bound.
class MeLibrary {
public:
    explicit MeLibrary(const char* makerName) : m_lib(makerName) {}
    // True at once when bound; otherwise loads the library and runs `resolve`. False while it is missing.
    bool Load(void (*resolve)(const VendorLibrary&));
    void Unload(void (*clear)());
    bool Loaded() const { return m_loaded; }

private:
    VendorLibrary m_lib;
    bool m_loaded = false;
};

// ---- ME-4600 ("ME4000.dll")
struct Me4000Api {
    MeInt (*AISingle)(MeInt board, MeInt channel, MeInt range, MeInt mode, MeInt trigger, MeInt edge,
                      MeInt timeout, std::uint16_t* digit) = nullptr;
    MeInt (*AIDigitToVolt)(MeInt digit, MeInt range, double* volt) = nullptr;
    MeInt (*AOVoltToDigit)(double volt, std::uint16_t* digit) = nullptr;
    MeInt (*AOSingle)(MeInt board, MeInt channel, MeInt trigger, MeInt edge, MeInt timeout, MeInt digit) = nullptr;
    MeInt (*DIOConfig)(MeInt board, MeInt port, MeInt mode) = nullptr;
    MeInt (*DIOGetByte)(MeInt board, MeInt port, MeInt* value) = nullptr;
    MeInt (*DIOSetByte)(MeInt board, MeInt port, MeInt byte) = nullptr;
};
const Me4000Api& ME4000();
bool ME4000Loaded();
bool LoadME4000Library();
void UnloadME4000Library();

// ---- ME-630 ("ME630.dll")
struct Me630Api {
    MeInt (*DIGetTTLByte)(MeInt board, MeInt* value) = nullptr;
    MeInt (*DIGetOptoByte)(MeInt board, MeInt* value) = nullptr;
    MeInt (*DOSetRelayWord)(MeInt board, MeInt word) = nullptr;
    MeInt (*DIGetRelayWord)(MeInt board, MeInt* word) = nullptr;
};
const Me630Api& ME630();
bool ME630Loaded();
bool LoadME630Library();
void UnloadME630Library();

// ---- ME-94/95/96 ("ME9x_32.dll")
struct Me9xApi {
    MeInt (*Me94DisableInt)(MeInt board) = nullptr;
    MeInt (*Me96DisableInt)(MeInt board) = nullptr;
    MeInt (*Me94DIGetByte)(MeInt board, MeInt port, MeInt* value) = nullptr;
    MeInt (*Me96DIGetByte)(MeInt board, MeInt port, MeInt* value) = nullptr;
    MeInt (*Me95DOSetByte)(MeInt board, MeInt port, MeInt value) = nullptr;
    MeInt (*Me96DOSetByte)(MeInt board, MeInt port, MeInt value) = nullptr;
};
const Me9xApi& ME9x();
bool ME9xLoaded();
bool LoadME9xLibrary();
void UnloadME9xLibrary();

// ---- ME-1400 ("ME1400.dll"); the interrupt entry points are resolved, never called
struct Me1400Api {
    MeInt (*EnableInt)(MeInt board) = nullptr;
    MeInt (*DisableInt)(MeInt board) = nullptr;
    MeInt (*DIOSetPortDirection)(MeInt board, MeInt port, MeInt direction) = nullptr;
    MeInt (*DIGetByte)(MeInt board, MeInt port, MeInt* value) = nullptr;
    MeInt (*DOSetByte)(MeInt board, MeInt port, MeInt value) = nullptr;
};
const Me1400Api& ME1400();
bool ME1400Loaded();
bool LoadME1400Library();
void UnloadME1400Library();

// ---- ME-8100 ("ME8100.dll")
struct Me8100Api {
    MeInt (*EnableInt)(MeInt board) = nullptr;
    MeInt (*DisableInt)(MeInt board) = nullptr;
    MeInt (*DIGetWord)(MeInt board, MeInt port, MeInt* value) = nullptr;
    MeInt (*DOSetWord)(MeInt board, MeInt port, MeInt value) = nullptr;
    MeInt (*SetSinkSourceMode)(MeInt board, MeInt port, MeInt mode) = nullptr;
    MeInt (*TristateON)(MeInt board, MeInt port) = nullptr;
    MeInt (*TristateOFF)(MeInt board, MeInt port) = nullptr;
};
const Me8100Api& ME8100();
bool ME8100Loaded();
bool LoadME8100Library();
void UnloadME8100Library();

// ---- ME-1000 ("ME1000.dll"), never unloaded
struct Me1000Api {
    MeInt (*DIGetLong)(MeInt board, MeInt port, std::uint32_t* value) = nullptr;
    MeInt (*DOSetLong)(MeInt board, MeInt port, std::uint32_t value) = nullptr;
    MeInt (*DIOSetPortDirection)(MeInt board, MeInt port, MeInt direction) = nullptr;
};
const Me1000Api& ME1000();
bool ME1000Loaded();
bool LoadME1000Library();

// ---- 8254 counter functions, one slot per card type (0 ME-1400, 1 ME-4600, 2 ME-8100), each with its own
// handle on the card's library; never unloaded
struct Me8254Api {
    MeInt (*CntWrite)(MeInt board, MeInt counter, MeInt mode, MeInt value) = nullptr;
    MeInt (*CntRead)(MeInt board, MeInt counter, MeInt* value) = nullptr;
    MeInt (*CntInitSrc)(MeInt board, MeInt counter, MeInt source) = nullptr; // ME-1400 only
};
constexpr int kMe8254Slots = 3;
// The slot's entry points; an empty set outside 0..2.
const Me8254Api& ME8254(int cardType);
bool ME8254Loaded(int cardType);
// False for a card type outside 0..2 and while the slot's library is missing.
bool LoadME8254Functions(int cardType);

// For tests: forgets every Meilhaus binding and its unload slot.
void ResetMeilhausBindingsForTest();

} // namespace mx
