/*
 * Keeps one table of library entry points and one board list for the whole process, both filled on
 * demand. LoadOpenLayersLibrary has to succeed before BuildOpenLayersBoardList can find boards;
 * until then the list holds just its first entry. Callers read both through const references to
 * the same globals, so a rebuild shows through a reference taken earlier.
 */
#include "drivers/makers/openlayers/oldaapi_binding.h"

#include "core/translation.h"
#include "platform/vendor_library.h"

namespace mx {

namespace {

VendorLibrary& library()
{
    static VendorLibrary lib("Oldaapi32.dll");
    return lib;
}

OldaApi g_api;
bool g_loaded = false;
std::vector<AnsiString> g_boards;

// F is deduced from the slot, so the address is resolved as the type OldaApi declares for it.
template <class F> void bind(F& slot, const char* name)
{
    slot = library().Resolve<F>(name);
}

} // namespace

const OldaApi& Olda()
{
    return g_api;
}

bool OldaLoaded()
{
    return g_loaded;
}

bool LoadOpenLayersLibrary()
{
    if (g_loaded)
        return true;
    if (!library().Load())
        return false;
    bind(g_api.EnumBoards, "olDaEnumBoards");
    bind(g_api.Initialize, "olDaInitialize");
    bind(g_api.Terminate, "olDaTerminate");
    bind(g_api.GetDASS, "olDaGetDASS");
    bind(g_api.ReleaseDASS, "olDaReleaseDASS");
    bind(g_api.GetSingleValue, "olDaGetSingleValue");
    bind(g_api.PutSingleValue, "olDaPutSingleValue");
    bind(g_api.SetDataFlow, "olDaSetDataFlow");
    bind(g_api.Config, "olDaConfig");
    bind(g_api.SetChannelListEntry, "olDaSetChannelListEntry");
    bind(g_api.SetChannelListSize, "olDaSetChannelListSize");
    bind(g_api.SetRange, "olDaSetRange");
    bind(g_api.GetRange, "olDaGetRange");
    bind(g_api.SetChannelRange, "olDaSetChannelRange");
    bind(g_api.GetChannelRange, "olDaGetChannelRange");
    bind(g_api.SetChannelType, "olDaSetChannelType");
    bind(g_api.GetChannelType, "olDaGetChannelType");
    bind(g_api.GetEncoding, "olDaGetEncoding");
    bind(g_api.GetResolution, "olDaGetResolution");
    bind(g_api.SetCTMode, "olDaSetCTMode");
    bind(g_api.SetClockSource, "olDaSetClockSource");
    bind(g_api.SetGateType, "olDaSetGateType");
    bind(g_api.SetCascadeMode, "olDaSetCascadeMode");
    bind(g_api.SetPulseType, "olDaSetPulseType");
    bind(g_api.SetMeasureStartEdge, "olDaSetMeasureStartEdge");
    bind(g_api.SetMeasureStopEdge, "olDaSetMeasureStopEdge");
    bind(g_api.SetClockFrequency, "olDaSetClockFrequency");
    bind(g_api.SetPulseWidth, "olDaSetPulseWidth");
    bind(g_api.ReadEvents, "olDaReadEvents");
    bind(g_api.Start, "olDaStart");
    bind(g_api.Stop, "olDaStop");
    // Set even when single names did not resolve: OldaCall answers -1 for their null slots.
    g_loaded = true;
    return true;
}

const std::vector<AnsiString>& OpenLayersBoards()
{
    return g_boards;
}

void BuildOpenLayersBoardList()
{
    g_boards.clear();
    // Always entry 0, so with two boards found the list has three entries and the first board sits
    // at index 1.
    g_boards.push_back(Translate("Kein"));
    if (!g_loaded || !g_api.EnumBoards)
        return;
    // A lambda without captures converts to the plain function pointer needed here, so the list
    // travels through the context argument.
    g_api.EnumBoards(
        [](const char* name, const char*, void* context) -> std::int32_t {
            static_cast<std::vector<AnsiString>*>(context)->push_back(name ? name : "");
            // Nonzero asks for the next board; zero would end the enumeration.
            return 1;
        },
        &g_boards);
}

void ResetOpenLayersBindingForTest()
{
    // Cleared before the unload, so no slot is left pointing into an unmapped library.
    g_api = OldaApi{};
    g_loaded = false;
    g_boards.clear();
    library().Unload();
}

} // namespace mx
