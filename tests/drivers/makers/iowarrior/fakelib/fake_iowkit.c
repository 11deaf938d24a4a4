/* A stand-in for the IO-Warrior library: chips 1..count with product ids a test sets (by default 0x1500,
 * 0x1501, 0x1503, 0x1511, 0x1512, 0x1234); chip n's handle is the pointer value 0x100 + n. Reports written are
 * logged as hexadecimal bytes (a test may make every write take nothing); a non-blocking read answers once with
 * the report a test queued for that chip, else 0. */
#include <stdint.h>

#define FAKE_PREFIX FakeIow
#include "fake_call_log.inc"

#define CHIPS 8
static int g_count;
static uint32_t g_pid[CHIPS + 1];
static unsigned char g_input[CHIPS + 1][8];
static uint32_t g_pending[CHIPS + 1];
static int g_failWrites;

static int chipOf(void* handle)
{
    uintptr_t v = (uintptr_t)handle;
    return v > 0x100 && v <= 0x100 + (uintptr_t)g_count ? (int)(v - 0x100) : 0;
}

void* IowKitOpenDevice(void)
{
    logLine("OpenDevice");
    return (void*)(uintptr_t)0x101;
}

void IowKitCloseDevice(void* handle)
{
    logLine("CloseDevice(%d)", chipOf(handle));
}

uint32_t IowKitWrite(void* handle, uint32_t pipe, const unsigned char* report, uint32_t length)
{
    char hex[64] = "";
    for (uint32_t i = 0; i < length && i < 16; ++i)
        snprintf(hex + strlen(hex), sizeof hex - strlen(hex), "%02x", report[i]);
    logLine("Write(%d,%u,%s)", chipOf(handle), pipe, hex);
    return g_failWrites ? 0 : length;
}

uint32_t IowKitReadNonBlocking(void* handle, uint32_t pipe, unsigned char* report, uint32_t length)
{
    int chip = chipOf(handle);
    logLine("ReadNonBlocking(%d,%u,%u)", chip, pipe, length);
    if (!chip || !g_pending[chip])
        return 0;
    g_pending[chip] = 0;
    memcpy(report, g_input[chip], length > 8 ? 8 : length);
    return length;
}

uint32_t IowKitRead(void* handle, uint32_t pipe, unsigned char* report, uint32_t length)
{
    logLine("Read");
    return 0;
}

uint32_t IowKitGetNumDevs(void)
{
    logLine("GetNumDevs");
    return (uint32_t)g_count;
}

void* IowKitGetDeviceHandle(uint32_t number)
{
    logLine("GetDeviceHandle(%u)", number);
    return number >= 1 && number <= (uint32_t)g_count ? (void*)(uintptr_t)(0x100 + number) : (void*)0;
}

uint32_t IowKitGetProductId(void* handle)
{
    int chip = chipOf(handle);
    logLine("GetProductId(%d)", chip);
    return chip ? g_pid[chip] : 0;
}

int32_t IowKitSetTimeout(void* handle, uint32_t ms)
{
    logLine("SetTimeout(%d,%u)", chipOf(handle), ms);
    return 1;
}

/* ---- test control */

void FakeIow_Reset(void)
{
    static const uint32_t pids[] = {0x1500, 0x1501, 0x1503, 0x1511, 0x1512, 0x1234};
    clearLog();
    g_count = 6;
    for (int i = 0; i < 6; ++i)
        g_pid[i + 1] = pids[i];
    memset(g_pending, 0, sizeof g_pending);
    g_failWrites = 0;
}

/* Every write takes nothing (1), or works again (0). */
void FakeIow_SetFailWrites(int fail)
{
    g_failWrites = fail;
}

void FakeIow_SetCount(int count)
{
    g_count = count > CHIPS ? CHIPS : count;
}

/* The report chip n answers at its next non-blocking read (report id first). */
void FakeIow_QueueInput(int chip, const unsigned char* report, uint32_t length)
{
    if (chip < 1 || chip > CHIPS)
        return;
    memcpy(g_input[chip], report, length > 8 ? 8 : length);
    g_pending[chip] = 1;
}
