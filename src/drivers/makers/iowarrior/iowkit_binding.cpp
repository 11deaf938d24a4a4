/*
 * Keeps one process-wide table of library entry points, filled by LoadIowKit() and emptied by
 * UnloadIowKit(). The flag g_loaded decides whether either of them has work to do, so repeated
 * calls are harmless. Callers fetch the table through IowKit() and test an entry for null before
 * using it.
 */
#include "drivers/makers/iowarrior/iowkit_binding.h"

#include "core/library_unload.h"
#include "platform/vendor_library.h"

namespace mx {

namespace {

// Created at first use, so the library object does not depend on the start-up order of other
// globals.
VendorLibrary& library()
{
    static VendorLibrary lib("iowkit.dll");
    return lib;
}

IowKitApi g_api;
bool g_loaded = false;
IowKitApi::Handle g_kept = nullptr;

} // namespace

const IowKitApi& IowKit()
{
    return g_api;
}

bool IowKitLoaded()
{
    return g_loaded;
}

bool LoadIowKit()
{
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    if (!lib.Load())
        return false;
    g_api.OpenDevice = lib.Resolve<IowKitApi::OpenDeviceFn>("IowKitOpenDevice");
    g_api.CloseDevice = lib.Resolve<IowKitApi::CloseDeviceFn>("IowKitCloseDevice");
    g_api.Write = lib.Resolve<IowKitApi::TransferFn>("IowKitWrite");
    g_api.Read = lib.Symbol("IowKitRead");
    g_api.ReadNonBlocking = lib.Resolve<IowKitApi::TransferFn>("IowKitReadNonBlocking");
    g_api.ReadImmediate = lib.Symbol("IowKitReadImmediate");
    g_api.GetNumDevs = lib.Resolve<IowKitApi::GetNumDevsFn>("IowKitGetNumDevs");
    g_api.GetDeviceHandle = lib.Resolve<IowKitApi::GetDeviceHandleFn>("IowKitGetDeviceHandle");
    g_api.SetLegacyOpenMode = lib.Symbol("IowKitSetLegacyOpenMode");
    g_api.GetProductId = lib.Resolve<IowKitApi::GetProductIdFn>("IowKitGetProductId");
    g_api.GetRevision = lib.Symbol("IowKitGetRevision");
    g_api.GetThreadHandle = lib.Symbol("IowKitGetThreadHandle");
    g_api.GetSerialNumber = lib.Symbol("IowKitGetSerialNumber");
    g_api.SetTimeout = lib.Resolve<IowKitApi::SetTimeoutFn>("IowKitSetTimeout");
    g_api.SetWriteTimeout = lib.Symbol("IowKitSetWriteTimeout");
    g_api.CancelIo = lib.Symbol("IowKitCancelIo");
    g_api.Version = lib.Symbol("IowKitVersion");
    g_kept = g_api.OpenDevice ? g_api.OpenDevice() : nullptr;
    // Set once the file is loaded, even if names are missing or no chip was opened; those cases
    // show up as null entries or a null g_kept.
    g_loaded = true;
    // Registered only after a successful load, which leaves nothing to unload when the library is
    // missing.
    SetLibraryUnloader(BoundLibrary::IowKit, [] { UnloadIowKit(); });
    return true;
}

void UnloadIowKit()
{
    if (!g_loaded)
        return;
    // The close call lives inside the library, so it must run before the table is cleared and the
    // library freed.
    if (g_api.CloseDevice)
        g_api.CloseDevice(g_kept);
    g_kept = nullptr;
    g_api = IowKitApi{};
    g_loaded = false;
    library().Unload();
}

void ResetIowKitBindingForTest()
{
    UnloadIowKit();
    SetLibraryUnloader(BoundLibrary::IowKit, {});
}

} // namespace mx
