/* A stand-in for the Open Layers library: boards "DT9812(00)" and "DT9816(01)" (a test may swap their
 * order); a board opens by name into the handle 1 + its list place, a subsystem into 100 + type. Every call is
 * logged with its arguments; resolution, encoding and the single values read are scripted. */
#include <stdint.h>

#define FAKE_PREFIX FakeOlda
#include "fake_call_log.inc"

typedef int32_t (*EnumProc)(const char* name, const char* driver, void* context);

/* As FakeOlda_Reset leaves them: a program that loads the library without a test's set-up finds the boards. */
static const char* g_names[2] = {"DT9812(00)", "DT9816(01)"};
static uint32_t g_resolution = 12, g_encoding = 201;
static int32_t g_value;
static int g_channelRangeFails;
static int g_absent; /* no board answers Initialize */
static int g_refuse; /* every output call answers an error */

static long h(void* handle)
{
    return (long)(intptr_t)handle;
}

int32_t olDaEnumBoards(EnumProc proc, void* context)
{
    logLine("EnumBoards");
    for (int i = 0; i < 2; ++i)
        if (!proc(g_names[i], "DT-Driver", context))
            break;
    return 0;
}

int32_t olDaInitialize(const char* name, void** device)
{
    logLine("Initialize(%s)", name);
    for (int i = 0; i < 2 && !g_absent; ++i)
        if (strcmp(name, g_names[i]) == 0) {
            *device = (void*)(intptr_t)(1 + i);
            return 0;
        }
    *device = 0;
    return 1;
}

int32_t olDaTerminate(void* device) { logLine("Terminate(%ld)", h(device)); return 0; }

int32_t olDaGetDASS(void* device, int32_t type, uint32_t element, void** subsystem)
{
    logLine("GetDASS(%ld,%d,%u)", h(device), type, element);
    *subsystem = (void*)(intptr_t)(100 + type);
    return 0;
}

int32_t olDaReleaseDASS(void* s) { logLine("ReleaseDASS(%ld)", h(s)); return 0; }

int32_t olDaGetSingleValue(void* s, int32_t* value, uint32_t channel, double gain)
{
    logLine("GetSingleValue(%ld,%u,%g)", h(s), channel, gain);
    *value = g_value;
    return 0;
}

int32_t olDaPutSingleValue(void* s, int32_t value, uint32_t channel, double gain)
{
    logLine("PutSingleValue(%ld,%d,%u,%g)", h(s), value, channel, gain);
    return g_refuse ? 8 : 0;
}

#define SET_CODE(fn, text) \
    int32_t fn(void* s, uint32_t code) { logLine(text "(%ld,%u)", h(s), code); return 0; }
SET_CODE(olDaSetDataFlow, "SetDataFlow")
SET_CODE(olDaSetChannelType, "SetChannelType")
SET_CODE(olDaSetCTMode, "SetCTMode")
SET_CODE(olDaSetClockSource, "SetClockSource")
SET_CODE(olDaSetGateType, "SetGateType")
SET_CODE(olDaSetCascadeMode, "SetCascadeMode")
SET_CODE(olDaSetPulseType, "SetPulseType")
SET_CODE(olDaSetMeasureStartEdge, "SetMeasureStartEdge")
SET_CODE(olDaSetMeasureStopEdge, "SetMeasureStopEdge")

int32_t olDaConfig(void* s) { logLine("Config(%ld)", h(s)); return 0; }
int32_t olDaStart(void* s) { logLine("Start(%ld)", h(s)); return 0; }
int32_t olDaStop(void* s) { logLine("Stop(%ld)", h(s)); return 0; }
void olDaSetChannelListEntry(void) {}
void olDaSetChannelListSize(void) {}

int32_t olDaSetRange(void* s, double max, double min) { logLine("SetRange(%ld,%g,%g)", h(s), max, min); return 0; }

int32_t olDaGetRange(void* s, double* max, double* min)
{
    logLine("GetRange(%ld)", h(s));
    *max = 10;
    *min = -10;
    return 0;
}

int32_t olDaSetChannelRange(void* s, uint32_t channel, double max, double min)
{
    logLine("SetChannelRange(%ld,%u,%g,%g)", h(s), channel, max, min);
    return 0;
}

int32_t olDaGetChannelRange(void* s, uint32_t channel, double* max, double* min)
{
    logLine("GetChannelRange(%ld,%u)", h(s), channel);
    if (g_channelRangeFails)
        return 5;
    *max = 5;
    *min = -5;
    return 0;
}

int32_t olDaGetChannelType(void* s, uint32_t* type) { logLine("GetChannelType(%ld)", h(s)); *type = 0; return 0; }
int32_t olDaGetEncoding(void* s, uint32_t* e) { logLine("GetEncoding(%ld)", h(s)); *e = g_encoding; return 0; }
int32_t olDaGetResolution(void* s, uint32_t* r) { logLine("GetResolution(%ld)", h(s)); *r = g_resolution; return 0; }

int32_t olDaSetClockFrequency(void* s, double f)
{
    logLine("SetClockFrequency(%ld,%g)", h(s), f);
    return g_refuse ? 8 : 0;
}

int32_t olDaSetPulseWidth(void* s, double w)
{
    logLine("SetPulseWidth(%ld,%g)", h(s), w);
    return g_refuse ? 8 : 0;
}

int32_t olDaReadEvents(void* s, uint32_t* count)
{
    logLine("ReadEvents(%ld)", h(s));
    *count = (uint32_t)g_value;
    return 0;
}

/* ---- test control */

void FakeOlda_Reset(void)
{
    clearLog();
    g_names[0] = "DT9812(00)";
    g_names[1] = "DT9816(01)";
    g_resolution = 12;
    g_encoding = 201; /* two's complement */
    g_value = 0;
    g_channelRangeFails = 0;
    g_absent = 0;
    g_refuse = 0;
}

/* No board answers Initialize (1), or the boards are there again (0). */
void FakeOlda_SetAbsent(int absent)
{
    g_absent = absent;
}

/* Every output call (single value, clock frequency, pulse width) answers an error (1), or works again (0). */
void FakeOlda_SetRefuse(int refuse)
{
    g_refuse = refuse;
}

void FakeOlda_SwapBoards(void)
{
    const char* first = g_names[0];
    g_names[0] = g_names[1];
    g_names[1] = first;
}

void FakeOlda_Set(uint32_t resolution, uint32_t encoding, int32_t value, int channelRangeFails)
{
    g_resolution = resolution;
    g_encoding = encoding;
    g_value = value;
    g_channelRangeFails = channelRangeFails;
}
