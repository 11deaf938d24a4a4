/* A stand-in for "ME1000.dll": inputs answer "in<port>". */
#include "fake_common.h"

/* Logs each port read, write and direction change, and answers reads from the value scripted for
   that port, so a written value is not read back. */
int32_t me1000DIGetLong(int32_t board, int32_t port, uint32_t* value)
{
    fakeLog("DIGetLong(%d,%d)", board, port);
    *value = (uint32_t)fakeGetf(0, "in%d", port);
    return 0;
}

int32_t me1000DOSetLong(int32_t board, int32_t port, uint32_t value)
{
    fakeLog("DOSetLong(%d,%d,%u)", board, port, value);
    /* A nonzero "error" stays in force for later writes too. */
    return fakeGet("error", 0);
}

int32_t me1000DIOSetPortDirection(int32_t board, int32_t port, int32_t direction)
{
    fakeLog("DIOSetPortDirection(%d,%d,%d)", board, port, direction);
    return 0;
}
