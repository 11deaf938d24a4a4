/* A stand-in for the K8061 board's library: the seven entry points, each logging its call with the card
 * address, inputs answering values the test scripts through FakeK8061_ entry points. */
#include <stdint.h>

#include "support/fake_call_log.h"

static int32_t g_analog[8];
static int32_t g_digital;

int32_t OpenDevice(void)
{
    fakeLogLine("OpenDevice");
    return 0;
}

void CloseDevices(void)
{
    fakeLogLine("CloseDevices");
}

void ReadAllAnalog(int32_t card, int32_t* values)
{
    fakeLogLine("ReadAllAnalog(%d)", card);
    for (int i = 0; i < 8; ++i)
        values[i] = g_analog[i];
}

int32_t ReadAllDigital(int32_t card)
{
    fakeLogLine("ReadAllDigital(%d)", card);
    return g_digital;
}

void OutputAllAnalog(int32_t card, int32_t* v)
{
    fakeLogLine("OutputAllAnalog(%d,%d,%d,%d,%d,%d,%d,%d,%d)", card, v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                v[7]);
}

void OutputAllDigital(int32_t card, int32_t pattern)
{
    fakeLogLine("OutputAllDigital(%d,%d)", card, pattern);
}

void OutputPWM(int32_t card, int32_t value)
{
    fakeLogLine("OutputPWM(%d,%d)", card, value);
}

void FakeK8061_SetAnalog(int32_t channel, int32_t value)
{
    if (channel >= 0 && channel < 8)
        g_analog[channel] = value;
}

void FakeK8061_SetDigital(int32_t bits)
{
    g_digital = bits;
}
