/*
 * Holds one table of entry points into K8061.dll for the whole program, with a flag that tells
 * whether it is filled. Loading fills the table and then sets the flag; unloading undoes both, so
 * the pair can be repeated from run to run. Callers get a reference to the table itself and so see
 * each rebinding.
 */
#include "drivers/makers/velleman/k8061_binding.h"

#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    static VendorLibrary lib("K8061.dll");
    return lib;
}

K8061Api g_api;
bool g_loaded = false;

} // namespace

const K8061Api& K8061()
{
    return g_api;
}

bool K8061Loaded()
{
    return g_loaded;
}

bool LoadK8061Library()
{
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    if (!lib.Load())
        return false;
    g_api.OpenDevice = lib.Resolve<K8061Api::OpenDeviceFn>("OpenDevice");
    g_api.CloseDevices = lib.Resolve<K8061Api::CloseDevicesFn>("CloseDevices");
    g_api.ReadAllAnalog = lib.Resolve<K8061Api::ReadAllAnalogFn>("ReadAllAnalog");
    g_api.ReadAllDigital = lib.Resolve<K8061Api::ReadAllDigitalFn>("ReadAllDigital");
    g_api.OutputAllAnalog = lib.Resolve<K8061Api::OutputAllAnalogFn>("OutputAllAnalog");
    g_api.OutputAllDigital = lib.Resolve<K8061Api::OutputAllDigitalFn>("OutputAllDigital");
    g_api.OutputPWM = lib.Resolve<K8061Api::OutputPWMFn>("OutputPWM");
    g_loaded = true;
    return true;
}

void UnloadK8061Library()
{
    if (!g_loaded)
        return;
    // Clear the pointers before the library goes, so that the table holds no address into an
    // unloaded module.
    g_api = K8061Api{};
    g_loaded = false;
    library().Unload();
}

} // namespace mx
