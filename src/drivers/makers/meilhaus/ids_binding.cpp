/*
 * Loads the driver library on demand and keeps its resolved entry points in one table shared by
 * all callers. LoadMeIDSLibrary has to succeed before the table that MeIds returns holds anything;
 * until then its pointers are null and MeIdsLoaded answers false.
 */
#include "drivers/makers/meilhaus/ids_binding.h"

#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    static VendorLibrary lib("meIDSmain.dll");
    return lib;
}

MeIdsApi g_api;
bool g_loaded = false;

template <class F> void bind(F& slot, const char* name)
{
    slot = library().Resolve<F>(name);
}

} // namespace

const MeIdsApi& MeIds()
{
    return g_api;
}

bool MeIdsLoaded()
{
    return g_loaded;
}

bool LoadMeIDSLibrary()
{
    if (g_loaded)
        return true;
    // A failed load leaves g_loaded false, so the next dialog or run start tries again.
    if (!library().Load())
        return false;
    bind(g_api.Open, "meOpen");
    bind(g_api.IOResetSubdevice, "meIOResetSubdevice");
    bind(g_api.IOSingleConfig, "meIOSingleConfig");
    bind(g_api.IOSingle, "meIOSingle");
    bind(g_api.QueryInfoDevice, "meQueryInfoDevice");
    bind(g_api.QueryNameDevice, "meQueryNameDevice");
    bind(g_api.QueryNumberDevices, "meQueryNumberDevices");
    bind(g_api.QueryNumberSubdevices, "meQueryNumberSubdevices");
    bind(g_api.QueryNumberChannels, "meQueryNumberChannels");
    bind(g_api.QueryNumberRanges, "meQueryNumberRanges");
    bind(g_api.QueryRangeInfo, "meQueryRangeInfo");
    bind(g_api.QuerySubdeviceType, "meQuerySubdeviceType");
    bind(g_api.QuerySubdeviceCaps, "meQuerySubdeviceCaps");
    bind(g_api.UtilityDigitalToPhysical, "meUtilityDigitalToPhysical");
    bind(g_api.UtilityPhysicalToDigital, "meUtilityPhysicalToDigital");
    if (g_api.Open)
        g_api.Open(0);
    g_loaded = true;
    return true;
}

void ResetMeIdsBindingForTest()
{
    // The table is emptied before the unload, so no pointer into the released library stays
    // behind.
    g_api = MeIdsApi{};
    g_loaded = false;
    library().Unload();
}

} // namespace mx
