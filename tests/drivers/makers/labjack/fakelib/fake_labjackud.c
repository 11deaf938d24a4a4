/* A stand-in for the LabJack UD library: OpenLabJack, ePut, eGet and the request queue (AddRequest, GoOne,
 * GetResult). Every call appends a line to a log ("AddRequest(7,10,3,0,0)"); GoOne answers each queued read
 * from a table the test scripts through FakeLJ_SetValue, and GetResult hands out the answers of the last
 * GoOne (error 1 for a request that was not in it or that the test marked failing). Built with
 * FAKE_LJ_PARTIAL it lacks GetResult. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define HANDLE 7
#define MAX_VALUES 256
#define MAX_QUEUE 256

struct Value {
    int32_t io, channel;
    double value;
    int fail;
};

static char g_log[1 << 18];
static size_t g_length;
static struct Value g_values[MAX_VALUES];
static int g_valueCount;
static struct Value g_queue[MAX_QUEUE];
static int g_queued;
static struct Value g_answers[MAX_QUEUE];
static int g_answered;

static void logText(const char* line)
{
    size_t n = strlen(line);
    if (g_length + n + 2 > sizeof g_log)
        return;
    memcpy(g_log + g_length, line, n);
    g_length += n;
    g_log[g_length++] = '\n';
    g_log[g_length] = '\0';
}

static struct Value* scripted(int32_t io, int32_t channel)
{
    for (int i = 0; i < g_valueCount; ++i)
        if (g_values[i].io == io && g_values[i].channel == channel)
            return &g_values[i];
    return NULL;
}

int32_t OpenLabJack(int32_t deviceType, int32_t connectionType, const char* address, int32_t firstFound,
                    int32_t* handle)
{
    char line[128];
    snprintf(line, sizeof line, "OpenLabJack(%d,%d,%s,%d)", deviceType, connectionType, address, firstFound);
    logText(line);
    *handle = HANDLE;
    return 0;
}

int32_t ePut(int32_t handle, int32_t io, int32_t channel, double value, int32_t x1)
{
    char line[128];
    snprintf(line, sizeof line, "ePut(%d,%d,%d,%g,%d)", handle, io, channel, value, x1);
    logText(line);
    return 0;
}

int32_t eGet(int32_t handle, int32_t io, int32_t channel, double* value, int32_t x1)
{
    char line[128];
    snprintf(line, sizeof line, "eGet(%d,%d,%d,%g,%d)", handle, io, channel, *value, x1);
    logText(line);
    return 0;
}

int32_t AddRequest(int32_t handle, int32_t io, int32_t channel, double value, int32_t x1, double userData)
{
    char line[128];
    snprintf(line, sizeof line, "AddRequest(%d,%d,%d,%g,%d)", handle, io, channel, value, x1);
    (void)userData;
    logText(line);
    if (g_queued < MAX_QUEUE) {
        g_queue[g_queued].io = io;
        g_queue[g_queued].channel = channel;
        g_queue[g_queued].value = value;
        ++g_queued;
    }
    return 0;
}

int32_t GoOne(int32_t handle)
{
    char line[64];
    snprintf(line, sizeof line, "GoOne(%d)", handle);
    logText(line);
    g_answered = 0;
    for (int i = 0; i < g_queued; ++i) {
        struct Value* v = scripted(g_queue[i].io, g_queue[i].channel);
        g_answers[g_answered] = g_queue[i];
        g_answers[g_answered].value = v ? v->value : 0.0;
        g_answers[g_answered].fail = v ? v->fail : 0;
        ++g_answered;
    }
    g_queued = 0;
    return 0;
}

#ifndef FAKE_LJ_PARTIAL
int32_t GetResult(int32_t handle, int32_t io, int32_t channel, double* value)
{
    char line[128];
    snprintf(line, sizeof line, "GetResult(%d,%d,%d)", handle, io, channel);
    logText(line);
    for (int i = 0; i < g_answered; ++i)
        if (g_answers[i].io == io && g_answers[i].channel == channel) {
            if (g_answers[i].fail)
                return 1;
            *value = g_answers[i].value;
            return 0;
        }
    return 1;
}
#endif

/* ---- the test's handle */

const char* FakeLJ_Log(void)
{
    return g_log;
}

void FakeLJ_Reset(void)
{
    g_length = 0;
    g_log[0] = '\0';
    g_valueCount = 0;
    g_queued = 0;
    g_answered = 0;
}

void FakeLJ_SetValue(int32_t io, int32_t channel, double value, int fail)
{
    struct Value* v = scripted(io, channel);
    if (!v) {
        if (g_valueCount >= MAX_VALUES)
            return;
        v = &g_values[g_valueCount++];
        v->io = io;
        v->channel = channel;
    }
    v->value = value;
    v->fail = fail;
}
