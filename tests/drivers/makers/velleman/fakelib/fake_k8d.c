/* A stand-in for the K8000 cards' library: the twelve entry points, each logging its call, with the
 * analogue channels and I/O chips answering values the test scripts through FakeK8D_ entry points. */
#include <stdint.h>

#include "support/fake_call_log.h"

static int32_t g_ad[64];
static int32_t g_io[16];

int32_t ReadADchannel(int32_t channel)
{
    fakeLogLine("ReadADchannel(%d)", channel);
    return channel >= 0 && channel < 64 ? g_ad[channel] : 0;
}

void OutputDACchannel(int32_t channel, int32_t value)
{
    fakeLogLine("OutputDACchannel(%d,%d)", channel, value);
}

void OutputDAchannel(int32_t channel, int32_t value)
{
    fakeLogLine("OutputDAchannel(%d,%d)", channel, value);
}

int32_t ReadIOchip(int32_t chip)
{
    fakeLogLine("ReadIOchip(%d)", chip);
    return chip >= 0 && chip < 16 ? g_io[chip] : 0;
}

void IOoutput(int32_t chip, int32_t data)
{
    fakeLogLine("IOoutput(%d,%d)", chip, data);
}

void ConfigAllIOasOutput(void)
{
    fakeLogLine("ConfigAllIOasOutput");
}

void Start_K8000(void)
{
    fakeLogLine("Start_K8000");
}

void Stop_K8000(void)
{
    fakeLogLine("Stop_K8000");
}

void SelectI2CprinterPort(int32_t port)
{
    fakeLogLine("SelectI2CprinterPort(%d)", port);
}

void SetI2CprinterPortAddress(int32_t address)
{
    fakeLogLine("SetI2CprinterPortAddress(%d)", address);
}

void ClearIOchannel(int32_t channel)
{
    fakeLogLine("ClearIOchannel(%d)", channel);
}

void SetIOchannel(int32_t channel)
{
    fakeLogLine("SetIOchannel(%d)", channel);
}

void FakeK8D_SetAD(int32_t channel, int32_t value)
{
    if (channel >= 0 && channel < 64)
        g_ad[channel] = value;
}

void FakeK8D_SetIO(int32_t chip, int32_t value)
{
    if (chip >= 0 && chip < 16)
        g_io[chip] = value;
}
