#pragma once
// Binding of the ETDL network modules' library "ETDL.dll": bound by the first ETDL block's constructor and
// freed once at program end. Results are 16-bit, 0 = success; the module and its bus, type and channel
// numbers are bytes, the address the 32-bit number a.b.c.d = a·2^24 + b·2^16 + c·2^8 + d.

#include <cstdint>
#include <string>

namespace mx {

struct EtdlApi {
    using U16 = std::uint16_t;
    using U8 = std::uint8_t;
    using ConnectFn = U16 (*)(std::uint32_t address);
    using DisconnectFn = U16 (*)();
    using StatusFn = U16 (*)();
    using ReadDigitalFn = U16 (*)(std::uint32_t address, U8 bus, U8 module, U8* value);
    using WriteDigitalFn = U16 (*)(std::uint32_t address, U8 bus, U8 module, U8 value);
    // The result starts with a 32-bit float.
    using ReadAnalogFn = U16 (*)(std::uint32_t address, U8 bus, U8 type, U8 module, U8 channel, void* result);

    ConnectFn Connect = nullptr;
    DisconnectFn Disconnect = nullptr;
    ReadDigitalFn ReadDigital = nullptr;
    WriteDigitalFn WriteDigital = nullptr;
    StatusFn Status = nullptr;
    ReadAnalogFn ReadAnalog = nullptr;
};

const EtdlApi& Etdl();
bool EtdlLoaded();
// True at once when bound; otherwise loads the library and resolves the six names (false while it is
// missing). Binding installs the program-end unloader.
bool LoadETDLLibrary();
void UnloadETDLLibrary();

// Set while one ETDL port runs its library transaction: every other ETDL port waits its turn.
bool& EtdlBusy();

// "a.b.c.d" to its number; fewer than three points or a part that is no integer give 0.
std::uint32_t EtdlParseAddress(const std::string& text);
std::string EtdlAddressText(std::uint32_t address);

} // namespace mx
