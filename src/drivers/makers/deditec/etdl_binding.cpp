/*
 * Binds the ETDL library to one shared table of function pointers and converts IPv4 addresses
 * between text and number. Loading registers an unloader, which empties the table again before the
 * library is released.
 */
#include "drivers/makers/deditec/etdl_binding.h"

#include <charconv>

#include "core/library_unload.h"
#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    static VendorLibrary lib("ETDL.dll");
    return lib;
}

EtdlApi g_api;
bool g_loaded = false;

// The whole text as a decimal integer (an optional sign, then digits only).
bool toInteger(const std::string& text, std::int64_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars accepts a minus sign but no plus, so the plus is skipped by hand.
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    std::int32_t v = 0;
    const auto [end, error] = std::from_chars(first, last, v);
    // Rejects numbers beyond 32 bits as well as trailing characters such as the "x" in "12x".
    if (error != std::errc() || end != last)
        return false;
    value = v;
    return true;
}

} // namespace

const EtdlApi& Etdl()
{
    return g_api;
}

bool EtdlLoaded()
{
    return g_loaded;
}

bool LoadETDLLibrary()
{
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    if (!lib.Load())
        return false;
    // A name that fails to resolve does not fail the load, so callers test each pointer before
    // use.
    g_api.Connect = lib.Resolve<EtdlApi::ConnectFn>("ETDL_Connect");
    g_api.Disconnect = lib.Resolve<EtdlApi::DisconnectFn>("ETDL_Disconnect");
    g_api.ReadDigital = lib.Resolve<EtdlApi::ReadDigitalFn>("ReadDigital");
    g_api.WriteDigital = lib.Resolve<EtdlApi::WriteDigitalFn>("WriteDigital");
    g_api.Status = lib.Resolve<EtdlApi::StatusFn>("ETDL_Status");
    g_api.ReadAnalog = lib.Resolve<EtdlApi::ReadAnalogFn>("ReadAnalog");
    g_loaded = true;
    SetLibraryUnloader(BoundLibrary::ETDL, [] { UnloadETDLLibrary(); });
    return true;
}

void UnloadETDLLibrary()
{
    if (!g_loaded)
        return;
    // Emptied before the unload, so no pointer into the released library stays in the table.
    g_api = EtdlApi{};
    g_loaded = false;
    library().Unload();
}

bool& EtdlBusy()
{
    static bool busy = false;
    return busy;
}

std::uint32_t EtdlParseAddress(const std::string& text)
{
    std::string rest = text;
    std::uint32_t address = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = rest.find('.');
        std::int64_t part = 0;
        if (dot == std::string::npos || !toInteger(rest.substr(0, dot), part))
            return 0;
        address = (address << 8) | std::uint32_t(part & 0xFF);
        rest = rest.substr(dot + 1, 15);
    }
    std::int64_t last = 0;
    // A fourth point remains in this last part and makes it invalid, so "1.2.3.4.5" gives 0.
    if (!toInteger(rest, last))
        return 0;
    return (address << 8) | std::uint32_t(last & 0xFF);
}

std::string EtdlAddressText(std::uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

} // namespace mx
