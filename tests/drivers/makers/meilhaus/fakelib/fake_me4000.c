/* A stand-in for "ME4000.dll": the seven card calls and the two counter calls, each logged. Analogue inputs
 * answer the digit "ai<channel>" (1 digit = 1 mV), digital ports "dio<port>", the counter "cnt<counter>". */
#include "fake_common.h"

/* Logs the card calls and takes input values from the scripted table, while the two conversion
   calls compute their results from their arguments. A reading passes from AISingle as a digit to
   AIDigitToVolt; an output passes from AOVoltToDigit as a digit to AOSingle. The two directions
   use different scales, so an output digit does not convert back to its voltage. */
int32_t me4000AISingle(int32_t board, int32_t channel, int32_t range, int32_t mode, int32_t trigger, int32_t edge,
                       int32_t timeout, uint16_t* digit)
{
    fakeLog("AISingle(%d,%d,0x%X,0x%X,0x%X,%d,%d)", board, channel, range, mode, trigger, edge, timeout);
    *digit = (uint16_t)fakeGetf(0, "ai%d", channel);
    return 0;
}

int32_t me4000AIDigitToVolt(int32_t digit, int32_t range, double* volt)
{
    /* The range is only logged and does not scale the result: digit 2500 gives 2.5 V in any range. */
    fakeLog("AIDigitToVolt(%d,0x%X)", digit, range);
    *volt = digit / 1000.0;
    return 0;
}

int32_t me4000AOVoltToDigit(double volt, uint16_t* digit)
{
    /* Maps -10..10 V onto 0..4095, with the added 0.5 rounding to the nearest digit: 0 V gives
       2047.5 + 0.5 = 2048, and 10 V gives 4095. */
    fakeLog("AOVoltToDigit(%.3f)", volt);
    *digit = (uint16_t)((volt + 10.0) * 4095.0 / 20.0 + 0.5);
    return 0;
}

int32_t me4000AOSingle(int32_t board, int32_t channel, int32_t trigger, int32_t edge, int32_t timeout, int32_t digit)
{
    fakeLog("AOSingle(%d,%d,0x%X,%d,%d,%d)", board, channel, trigger, edge, timeout, digit);
    return fakeGet("error", 0);
}

int32_t me4000DIOConfig(int32_t board, int32_t port, int32_t mode)
{
    fakeLog("DIOConfig(%d,%d,0x%X)", board, port, mode);
    return 0;
}

int32_t me4000DIOGetByte(int32_t board, int32_t port, int32_t* value)
{
    fakeLog("DIOGetByte(%d,%d)", board, port);
    *value = fakeGetf(0, "dio%d", port);
    return 0;
}

int32_t me4000DIOSetByte(int32_t board, int32_t port, int32_t value)
{
    fakeLog("DIOSetByte(%d,%d,%d)", board, port, value);
    return fakeGet("error", 0);
}

int32_t me4000CntWrite(int32_t board, int32_t counter, int32_t mode, int32_t value)
{
    fakeLog("me4000CntWrite(%d,%d,0x%X,%d)", board, counter, mode, value);
    return 0;
}

int32_t me4000CntRead(int32_t board, int32_t counter, int32_t* value)
{
    fakeLog("me4000CntRead(%d,%d)", board, counter);
    *value = fakeGetf(0, "cnt%d", counter);
    return 0;
}
