/* A stand-in for "ME1400.dll": the port calls (inputs answer "in<port>") and the counter calls. */
#include "fake_common.h"

/* Logs every call with its arguments and answers reads from the scripted table. The calls are
   independent of each other: no direction, interrupt or counter state is kept, so the order in
   which they were made shows only in the log. */
int32_t me1400EnableInt(int32_t board)
{
    fakeLog("me1400EnableInt(%d)", board);
    return 0;
}

int32_t me1400DisableInt(int32_t board)
{
    fakeLog("me1400DisableInt(%d)", board);
    return 0;
}

int32_t me1400DIOSetPortDirection(int32_t board, int32_t port, int32_t direction)
{
    fakeLog("me1400DIOSetPortDirection(%d,%d,%d)", board, port, direction);
    return 0;
}

int32_t me1400DIGetByte(int32_t board, int32_t port, int32_t* value)
{
    fakeLog("me1400DIGetByte(%d,%d)", board, port);
    *value = fakeGetf(0, "in%d", port);
    return 0;
}

int32_t me1400DOSetByte(int32_t board, int32_t port, int32_t value)
{
    fakeLog("me1400DOSetByte(%d,%d,%d)", board, port, value);
    /* The call is logged before "error" is answered, so a refused write still appears in the log. */
    return fakeGet("error", 0);
}

int32_t me1400CntWrite(int32_t board, int32_t counter, int32_t mode, int32_t value)
{
    fakeLog("me1400CntWrite(%d,%d,0x%X,%d)", board, counter, mode, value);
    return 0;
}

/* The value loaded by me1400CntWrite is not returned here; counter 1 answers "cnt1", or 0 while
   unset. */
int32_t me1400CntRead(int32_t board, int32_t counter, int32_t* value)
{
    fakeLog("me1400CntRead(%d,%d)", board, counter);
    *value = fakeGetf(0, "cnt%d", counter);
    return 0;
}

int32_t me1400CntInitSrc(int32_t board, int32_t counter, int32_t source)
{
    fakeLog("me1400CntInitSrc(%d,%d,%d)", board, counter, source);
    return 0;
}
