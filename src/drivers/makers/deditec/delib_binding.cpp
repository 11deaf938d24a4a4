/*
 * Loads the DELIB vendor library on demand and fills one table of function pointers for the whole
 * program, which Delib() hands out read-only. LoadDelib first resolves the name list into raw
 * slots and then copies selected slots into typed members, so the order of the names and the slot
 * numbers further down depend on each other. Callers load first and then call through the table;
 * DelibRefused asks the library afterwards whether the last call failed.
 */
#include "drivers/makers/deditec/delib_binding.h"

#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    // Built on the first call, so it does not depend on the order in which static objects of other
    // source files are constructed.
    static VendorLibrary lib("delib.dll");
    return lib;
}

DelibApi g_api;
bool g_loaded = false;

// The position is the slot number: "DapiGetLastError" is entry 11 and is bound from slot 11.
// Inserting or moving a name shifts the later bindings onto wrong functions.
const char* const kNames[37] = {"DapiOpenModule",
                                "DapiCloseModule",
                                "DapiScanModule",
                                "DapiGetDELIBVersion",
                                "DapiPing",
                                "DapiWriteByte",
                                "DapiWriteWord",
                                "DapiWriteLong",
                                "DapiReadByte",
                                "DapiReadWord",
                                "DapiReadLong",
                                "DapiGetLastError",
                                "DapiDIGet1",
                                "DapiDIGet8",
                                "DapiDIGet16",
                                "DapiDIGet32",
                                "DapiDIGetFF32",
                                "DapiDOSet1",
                                "DapiDOSet8",
                                "DapiDOSet16",
                                "DapiDOSet32",
                                "DapiDOReadback32",
                                "DapiADGet",
                                "DapiADGetVolt",
                                "DapiADGetmA",
                                "DapiADSetMode",
                                "DapiADGetMode",
                                "DapiDASet",
                                "DapiDASetVolt",
                                "DapiDASetmA",
                                "DapiDASetMode",
                                "DapiDAGetMode",
                                "DapiStepperCommand",
                                "DapiStepperCommandEx",
                                "DapiStepperGetStatus",
                                "DapiSpecialCommand",
                                "DapiDIGetCounter"};

template <class F> void bind(F& target, int slot)
{
    // The cast checks nothing: F comes from the member's declared type, which must match the
    // library function's real signature.
    target = reinterpret_cast<F>(g_api.Slots[slot]);
}

} // namespace

const DelibApi& Delib()
{
    return g_api;
}

bool DelibLoaded()
{
    return g_loaded;
}

bool LoadDelib()
{
    if (g_loaded)
        return true;
    VendorLibrary& lib = library();
    if (!lib.Load())
        return false;
    for (int i = 0; i < 37; ++i)
        g_api.Slots[i] = lib.Symbol(kNames[i]);
    bind(g_api.OpenModule, 0);
    bind(g_api.CloseModule, 1);
    bind(g_api.GetLastError, 11);
    bind(g_api.DIGet1, 12);
    bind(g_api.DIGet8, 13);
    bind(g_api.DIGet16, 14);
    bind(g_api.DIGet32, 15);
    bind(g_api.DOSet1, 17);
    bind(g_api.DOSet8, 18);
    bind(g_api.DOSet16, 19);
    bind(g_api.DOSet32, 20);
    bind(g_api.DOReadback32, 21);
    bind(g_api.ADGet, 22);
    bind(g_api.ADGetVolt, 23);
    bind(g_api.ADGetmA, 24);
    bind(g_api.ADSetMode, 25);
    bind(g_api.DASet, 27);
    bind(g_api.DASetVolt, 28);
    bind(g_api.DASetmA, 29);
    bind(g_api.DASetMode, 30);
    bind(g_api.SpecialCommand, 35);
    bind(g_api.DIGetCounter, 36);
    // Set last, so a failed load leaves it false and the next call tries again.
    g_loaded = true;
    return true;
}

bool DelibRefused()
{
    // False also covers the cases where nothing can be asked: library not bound or GetLastError
    // not resolved.
    return g_loaded && g_api.GetLastError && g_api.GetLastError() != 0;
}

void ResetDelibBindingForTest()
{
    g_api = DelibApi{};
    g_loaded = false;
    library().Unload();
}

} // namespace mx
