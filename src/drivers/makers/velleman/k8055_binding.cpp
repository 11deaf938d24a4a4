/*
 * Keeps one table of library entry points for the whole program, shared by all callers through a
 * const reference. It is filled on the first successful load, and later load calls return at once.
 */
#include "drivers/makers/velleman/k8055_binding.h"

#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    // Built on first use, not at program start.
    static VendorLibrary lib("K8055D.dll");
    return lib;
}

K8055Api g_api;
bool g_loaded = false;

} // namespace

const K8055Api& K8055()
{
    return g_api;
}

bool K8055Loaded()
{
    return g_loaded;
}

bool LoadK8055Library()
{
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    if (!lib.Load())
        return false;
    g_api.OpenDevice = lib.Resolve<K8055Api::OpenDeviceFn>("OpenDevice");
    g_api.CloseDevice = lib.Resolve<K8055Api::CloseDeviceFn>("CloseDevice");
    g_api.ReadAllAnalog = lib.Resolve<K8055Api::ReadAllAnalogFn>("ReadAllAnalog");
    g_api.ReadAllDigital = lib.Resolve<K8055Api::ReadAllDigitalFn>("ReadAllDigital");
    g_api.OutputAllAnalog = lib.Resolve<K8055Api::OutputAllAnalogFn>("OutputAllAnalog");
    g_api.WriteAllDigital = lib.Resolve<K8055Api::WriteAllDigitalFn>("WriteAllDigital");
    g_api.ReadCounter = lib.Resolve<K8055Api::ReadCounterFn>("ReadCounter");
    g_api.ResetCounter = lib.Resolve<K8055Api::ResetCounterFn>("ResetCounter");
    g_api.SetCounterDebounceTime = lib.Resolve<K8055Api::SetCounterDebounceTimeFn>("SetCounterDebounceTime");
    // Set once loading succeeded, even if single names were not found, so callers must also test
    // the pointer they use.
    g_loaded = true;
    return true;
}

void ResetK8055BindingForTest()
{
    // The pointers are cleared before the library is released, so none is left pointing into
    // unloaded code.
    g_api = K8055Api{};
    g_loaded = false;
    library().Unload();
}

} // namespace mx
