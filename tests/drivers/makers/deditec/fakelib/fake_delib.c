/* A stand-in for "delib.dll": every call that reaches a module is logged ("DOSet8(1007,0,5)"). A module opens
 * with the handle 1000 + 10 × device number + module id unless "refuse_open" is set; "error" is what
 * DapiGetLastError answers (a refused write); reads answer "di", "ad", "ad_milli" (thousandths, as a float),
 * "special" and "counter". */
#include "../../meilhaus/fakelib/fake_common.h"

/* Logs each call with its arguments and answers from values the test has set, keeping no state of
   a module. The handle encodes who opened it: number 3 with id 8 gives 1000 + 30 + 8 = 1038, so a
   test can tell from any later log line which open it belongs to. A refused open is logged too and
   returns 0. */
uint32_t DapiOpenModule(uint32_t id, uint32_t number)
{
    fakeLog("OpenModule(%u,%u)", id, number);
    return fakeGet("refuse_open", 0) ? 0 : 1000 + 10 * number + id;
}

/* Logs the handle without checking that it is open, so a second close would show up in the log. */
uint32_t DapiCloseModule(uint32_t handle)
{
    fakeLog("CloseModule(%u)", handle);
    return 0;
}

/* Reading the error does not clear it: writes count as refused until the test sets "error" back to
   0. The call itself is not logged. */
uint32_t DapiGetLastError(void)
{
    return (uint32_t)fakeGet("error", 0);
}

/* #name puts the function name into the log without its Dapi prefix. Every width answers the same
   "di" value, uncut, so a test sets the word to suit the function it uses. */
#define READ(name)                                                                                           \
    uint32_t Dapi##name(uint32_t handle, uint32_t channel)                                                   \
    {                                                                                                        \
        fakeLog(#name "(%u,%u)", handle, channel);                                                           \
        return (uint32_t)fakeGet("di", 0);                                                                   \
    }
READ(DIGet1)
READ(DIGet8)
READ(DIGet16)
READ(DIGet32)
READ(DOReadback32)

#define WRITE(name)                                                                                          \
    void Dapi##name(uint32_t handle, uint32_t channel, uint32_t value)                                       \
    {                                                                                                        \
        fakeLog(#name "(%u,%u,%d)", handle, channel, (int32_t)value);                                        \
    }
WRITE(DOSet1)
WRITE(DOSet8)
WRITE(DOSet16)
WRITE(DOSet32)
WRITE(ADSetMode)
WRITE(DASet)
WRITE(DASetMode)

#define WRITE_FLOAT(name)                                                                                    \
    void Dapi##name(uint32_t handle, uint32_t channel, float value)                                          \
    {                                                                                                        \
        fakeLog(#name "(%u,%u,%g)", handle, channel, (double)value);                                         \
    }
WRITE_FLOAT(DASetVolt)
WRITE_FLOAT(DASetmA)

uint32_t DapiADGet(uint32_t handle, uint32_t channel)
{
    fakeLog("ADGet(%u,%u)", handle, channel);
    /* A negative setting comes back as its unsigned 32-bit pattern, as the function's type
       demands; the caller has to read it as signed. */
    return (uint32_t)fakeGet("ad", 0);
}

/* Settings are whole numbers, so the voltage and current reads take thousandths: -2500 answers
   -2.5. */
#define READ_FLOAT(name)                                                                                     \
    float Dapi##name(uint32_t handle, uint32_t channel)                                                      \
    {                                                                                                        \
        fakeLog(#name "(%u,%u)", handle, channel);                                                           \
        return (float)fakeGet("ad_milli", 0) / 1000.0f;                                                      \
    }
READ_FLOAT(ADGetVolt)
READ_FLOAT(ADGetmA)

uint32_t DapiSpecialCommand(uint32_t handle, uint32_t command, uint32_t p1, uint32_t p2, uint32_t p3)
{
    /* Logged as unsigned, so a parameter at the upper limit appears as 4294967295 and not as -1. */
    fakeLog("SpecialCommand(%u,%u,%u,%u,%u)", handle, command, p1, p2, p3);
    return (uint32_t)fakeGet("special", 0);
}

uint32_t DapiDIGetCounter(uint32_t handle, uint32_t channel, uint32_t mode)
{
    fakeLog("DIGetCounter(%u,%u,%u)", handle, channel, mode);
    return (uint32_t)fakeGet("counter", 0);
}
