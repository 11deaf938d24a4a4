/* A stand-in for the K8055 board library: the nine entry points of the maker's library, each appending a line
 * to a log ("OpenDevice(2)", "OutputAllAnalog(51,0)"), with input values a test scripts through the
 * FakeK8055_ entry points. Built with FAKE_K8055_PARTIAL it lacks ReadAllAnalog, WriteAllDigital,
 * ResetCounter and CloseDevice, as an incomplete or outdated library would. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifndef FAKE_K8055_ID
#define FAKE_K8055_ID 1
#endif

static char g_log[1 << 16];
static size_t g_length;
static int32_t g_analog[2];
static int32_t g_digital;
static int32_t g_counter[2];

static void logLine(const char* format, int32_t a, int32_t b)
{
    char line[64];
    int n = snprintf(line, sizeof line, format, a, b);
    if (n < 0)
        return;
    if ((size_t)n >= sizeof line)
        n = sizeof line - 1;
    if (g_length + (size_t)n + 2 > sizeof g_log)
        return;
    memcpy(g_log + g_length, line, (size_t)n);
    g_length += (size_t)n;
    g_log[g_length++] = '\n';
    g_log[g_length] = '\0';
}

int32_t OpenDevice(int32_t address)
{
    logLine("OpenDevice(%d)", address, 0);
    return address;
}

#ifndef FAKE_K8055_PARTIAL
void CloseDevice(void)
{
    logLine("CloseDevice", 0, 0);
}

void ReadAllAnalog(int32_t* ai1, int32_t* ai2)
{
    logLine("ReadAllAnalog", 0, 0);
    *ai1 = g_analog[0];
    *ai2 = g_analog[1];
}
#endif

int32_t ReadAllDigital(void)
{
    logLine("ReadAllDigital", 0, 0);
    return g_digital;
}

void OutputAllAnalog(int32_t ao1, int32_t ao2)
{
    logLine("OutputAllAnalog(%d,%d)", ao1, ao2);
}

#ifndef FAKE_K8055_PARTIAL
void WriteAllDigital(int32_t pattern)
{
    logLine("WriteAllDigital(%d)", pattern, 0);
}
#endif

int32_t ReadCounter(int32_t counter)
{
    logLine("ReadCounter(%d)", counter, 0);
    return counter == 1 || counter == 2 ? g_counter[counter - 1] : 0;
}

#ifndef FAKE_K8055_PARTIAL
void ResetCounter(int32_t counter)
{
    logLine("ResetCounter(%d)", counter, 0);
    if (counter == 1 || counter == 2)
        g_counter[counter - 1] = 0;
}
#endif

void SetCounterDebounceTime(int32_t counter, int32_t ms)
{
    logLine("SetCounterDebounceTime(%d,%d)", counter, ms);
}

/* ---- test control */

int FakeK8055_Id(void)
{
    return FAKE_K8055_ID;
}

const char* FakeK8055_Log(void)
{
    return g_log;
}

void FakeK8055_Reset(void)
{
    g_length = 0;
    g_log[0] = '\0';
    g_analog[0] = g_analog[1] = 0;
    g_digital = 0;
    g_counter[0] = g_counter[1] = 0;
}

void FakeK8055_SetAnalog(int32_t ai1, int32_t ai2)
{
    g_analog[0] = ai1;
    g_analog[1] = ai2;
}

void FakeK8055_SetDigital(int32_t bits)
{
    g_digital = bits;
}

void FakeK8055_SetCounter(int32_t counter, int32_t value)
{
    if (counter == 1 || counter == 2)
        g_counter[counter - 1] = value;
}
