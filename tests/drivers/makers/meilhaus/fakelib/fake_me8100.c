/* A stand-in for "ME8100.dll": the port calls (inputs answer "in<port>", -1 included) and the counter calls.
 * Built with FAKE_PARTIAL it lacks the tristate switches and the word output, as an outdated library would. */
#include "fake_common.h"

int32_t me8100EnableInt(int32_t board)
{
    fakeLog("me8100EnableInt(%d)", board);
    return 0;
}

int32_t me8100DisableInt(int32_t board)
{
    fakeLog("me8100DisableInt(%d)", board);
    return 0;
}

int32_t me8100DIGetWord(int32_t board, int32_t port, int32_t* value)
{
    fakeLog("DIGetWord(%d,%d)", board, port);
    *value = fakeGetf(0, "in%d", port);
    return 0;
}

int32_t me8100SetSinkSourceMode(int32_t board, int32_t port, int32_t mode)
{
    fakeLog("SetSinkSourceMode(%d,%d,%d)", board, port, mode);
    return 0;
}

#ifndef FAKE_PARTIAL
int32_t me8100DOSetWord(int32_t board, int32_t port, int32_t value)
{
    fakeLog("DOSetWord(%d,%d,%d)", board, port, value);
    return fakeGet("error", 0);
}

int32_t me8100DIOSetTristateON(int32_t board, int32_t port)
{
    fakeLog("TristateON(%d,%d)", board, port);
    return fakeGet("error", 0);
}

int32_t me8100DIOSetTristateOFF(int32_t board, int32_t port)
{
    fakeLog("TristateOFF(%d,%d)", board, port);
    return fakeGet("error", 0);
}
#endif

int32_t me8100CntWrite(int32_t board, int32_t counter, int32_t mode, int32_t value)
{
    fakeLog("me8100CntWrite(%d,%d,0x%X,%d)", board, counter, mode, value);
    return 0;
}

int32_t me8100CntRead(int32_t board, int32_t counter, int32_t* value)
{
    fakeLog("me8100CntRead(%d,%d)", board, counter);
    *value = fakeGetf(0, "cnt%d", counter);
    return 0;
}
