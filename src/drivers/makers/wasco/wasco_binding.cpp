/*
 * Holds the table of entry points into Wasco.dll, the flag that tells whether it is filled, and
 * one handle slot per board number. Loading fills the table and registers an unloader, through
 * which the library can be released from outside. Board information needs a bound library, while
 * handle slots can be looked up at any time.
 */
#include "drivers/makers/wasco/wasco_binding.h"

#include <array>

#include "core/library_unload.h"
#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    static VendorLibrary lib("Wasco.dll");
    return lib;
}

WascoApi g_api;
bool g_loaded = false;
std::array<std::uint16_t, kWascoBoards> g_handles{};

} // namespace

const WascoApi& Wasco()
{
    return g_api;
}

bool WascoLoaded()
{
    return g_loaded;
}

bool LoadWascoLibrary()
{
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    if (!lib.Load())
        return false;
    g_api.GetBoardInfo = lib.Resolve<WascoApi::GetBoardInfoFn>("wasco_getBoardInfo");
    g_api.OpenBoard = lib.Resolve<WascoApi::OpenBoardFn>("wasco_openBoard");
    g_api.ReadAnalogInp = lib.Symbol("wasco_readAnalogInp");
    g_api.SetChannelProperties = lib.Symbol("wasco_setChannelProperties");
    g_api.WriteAnalogOut = lib.Symbol("wasco_writeAnalogOut");
    g_api.WriteAnalogOutEx = lib.Symbol("wasco_writeAnalogOutEx");
    g_api.InportB = lib.Resolve<WascoApi::InportBFn>("wasco_inportB");
    g_api.InportW = lib.Resolve<WascoApi::InportWFn>("wasco_inportW");
    g_api.InportD = lib.Resolve<WascoApi::InportDFn>("wasco_inportD");
    g_api.OutportB = lib.Resolve<WascoApi::OutportBFn>("wasco_outportB");
    g_api.OutportW = lib.Resolve<WascoApi::OutportWFn>("wasco_outportW");
    g_api.OutportD = lib.Resolve<WascoApi::OutportDFn>("wasco_outportD");
    g_loaded = true;
    SetLibraryUnloader(BoundLibrary::Wasco, [] { UnloadWascoLibrary(); });
    return true;
}

void UnloadWascoLibrary()
{
    if (!g_loaded)
        return;
    // Pointers and flag are cleared before the library is released, so that no later call goes
    // through a stale address.
    g_api = WascoApi{};
    g_loaded = false;
    library().Unload();
}

// Returns true when the library answers 0 for the board. The text is emptied first, so a refused
// call leaves an empty name. Numbers above 0xFFFF are refused because the cast would wrap them:
// 0x10001 would ask for board 1.
bool WascoBoardInfo(int board, unsigned char (&info)[kWascoBoardInfoSize])
{
    info[0] = 0;
    if (!g_loaded || !g_api.GetBoardInfo || board < 0 || board > 0xFFFF)
        return false;
    const bool known = g_api.GetBoardInfo(std::uint16_t(board), info) == 0;
    info[kWascoBoardInfoSize - 1] = 0; // a name that fills the record still ends
    return known;
}

// Gives a writable slot for the board's handle. A number out of range gets a shared spare slot,
// reset to 0 on each call, so it reads as not open whatever was written there before.
std::uint16_t& WascoHandle(int board)
{
    static std::uint16_t none;
    none = 0;
    if (board < 0 || board >= kWascoBoards)
        return none;
    return g_handles[std::size_t(board)];
}

void ResetWascoBindingForTest()
{
    UnloadWascoLibrary();
    g_handles.fill(0);
    SetLibraryUnloader(BoundLibrary::Wasco, {});
}

} // namespace mx
