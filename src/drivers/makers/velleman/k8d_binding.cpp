/*
 * Holds one table of entry points into K8D.dll for the whole program, with a flag that tells
 * whether it is filled. The load call fills the table once and later calls return at the flag; the
 * accessor gives out a reference to the same table, so it stays valid across a reset.
 */
#include "drivers/makers/velleman/k8d_binding.h"

#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    static VendorLibrary lib("K8D.dll");
    return lib;
}

K8DApi g_api;
bool g_loaded = false;

} // namespace

const K8DApi& K8D()
{
    return g_api;
}

bool K8DLoaded()
{
    return g_loaded;
}

bool LoadK8DLibrary()
{
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    // Leaves the flag unset on failure, which is what lets a later call try again.
    if (!lib.Load())
        return false;
    g_api.ReadADchannel = lib.Resolve<K8DApi::ReadChannelFn>("ReadADchannel");
    g_api.OutputDACchannel = lib.Resolve<K8DApi::OutputChannelFn>("OutputDACchannel");
    g_api.OutputDAchannel = lib.Resolve<K8DApi::OutputChannelFn>("OutputDAchannel");
    g_api.ReadIOchip = lib.Resolve<K8DApi::ReadChannelFn>("ReadIOchip");
    g_api.IOoutput = lib.Resolve<K8DApi::OutputChannelFn>("IOoutput");
    g_api.ConfigAllIOasOutput = lib.Resolve<K8DApi::VoidFn>("ConfigAllIOasOutput");
    g_api.Start_K8000 = lib.Resolve<K8DApi::VoidFn>("Start_K8000");
    g_api.Stop_K8000 = lib.Resolve<K8DApi::VoidFn>("Stop_K8000");
    g_api.SelectI2CprinterPort = lib.Resolve<K8DApi::SelectFn>("SelectI2CprinterPort");
    g_api.SetI2CprinterPortAddress = lib.Resolve<K8DApi::SelectFn>("SetI2CprinterPortAddress");
    g_api.ClearIOchannel = lib.Resolve<K8DApi::SelectFn>("ClearIOchannel");
    g_api.SetIOchannel = lib.Resolve<K8DApi::SelectFn>("SetIOchannel");
    // Set once the library is loaded, even if single names stayed null.
    g_loaded = true;
    return true;
}

void ResetK8DBindingForTest()
{
    g_api = K8DApi{};
    g_loaded = false;
    library().Unload();
}

} // namespace mx
