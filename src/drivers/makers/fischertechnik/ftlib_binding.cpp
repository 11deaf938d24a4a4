/*
 * Loads FTLib.dll on demand and fills one process-wide table of function pointers that callers
 * read through FtLib(). LoadFtLib must have succeeded before the table holds anything; until then
 * its entries are null. A failed load leaves no mark, so a later call tries again.
 */
#include "drivers/makers/fischertechnik/ftlib_binding.h"

#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    // Built at the first call, so nothing is constructed while the program has not asked for the
    // library.
    static VendorLibrary lib("FTLib.dll");
    return lib;
}

FtLibApi g_api;
bool g_loaded = false;

// The first of two names the library may use for one entry point.
template <class F> F resolveEither(VendorLibrary& lib, const char* name, const char* other)
{
    // The second name is looked up only when the first one is not found.
    if (F f = lib.Resolve<F>(name))
        return f;
    return lib.Resolve<F>(other);
}

} // namespace

const FtLibApi& FtLib()
{
    return g_api;
}

bool FtLibLoaded()
{
    return g_loaded;
}

bool LoadFtLib()
{
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    if (!lib.Load())
        return false;
    g_api.InitFtLib = lib.Resolve<FtLibApi::NoArgFn>("InitFtLib");
    g_api.CloseFtLib = lib.Resolve<FtLibApi::NoArgFn>("CloseFtLib");
    g_api.InitFtUsbDeviceList = lib.Resolve<FtLibApi::NoArgFn>("InitFtUsbDeviceList");
    g_api.DeviceCount = resolveEither<FtLibApi::CountFn>(lib, "GetAnzFtUsbDevice", "GetNumFtUsbDevice");
    g_api.GetFtUsbDeviceHandle = lib.Resolve<FtLibApi::HandleFn>("GetFtUsbDeviceHandle");
    g_api.OpenFtUsbDevice = lib.Resolve<FtLibApi::OnHandleFn>("OpenFtUsbDevice");
    g_api.CloseFtDevice = lib.Resolve<FtLibApi::OnHandleFn>("CloseFtDevice");
    g_api.StartFtTransferArea = lib.Resolve<FtLibApi::StartAreaFn>("StartFtTransferArea");
    g_api.StopFtTransferArea = lib.Resolve<FtLibApi::OnHandleFn>("StopFtTransferArea");
    g_api.GetFtTransferAreaAddress = lib.Resolve<FtLibApi::AreaFn>("GetFtTransferAreaAddress");
    g_api.DistanceSensorMode =
        resolveEither<FtLibApi::DistanceFn>(lib, "SetDistanceSensorMode", "SetFtDistanceSensorMode");
    g_api.GetFtShortNameStrg = lib.Resolve<FtLibApi::TextFn>("GetFtShortNameStrg");
    g_api.GetFtLongNameStrg = lib.Resolve<FtLibApi::TextFn>("GetFtLongNameStrg");
    // Says that the library was loaded, not that every name was found, so callers test each
    // pointer before using it.
    g_loaded = true;
    return true;
}

void ResetFtLibBindingForTest()
{
    // The table is emptied before the unload, so no pointer into the library outlives it.
    g_api = FtLibApi{};
    g_loaded = false;
    library().Unload();
}

} // namespace mx
