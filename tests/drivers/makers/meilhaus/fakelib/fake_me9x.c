/* A stand-in for "ME9x_32.dll": inputs answer "in<port>". */
#include "fake_common.h"

/* Serves three card families from one library, logging each call under its family's prefix. All
   families share one value table, and a key names only the port. */
int32_t me94DisableInt(int32_t board)
{
    fakeLog("me94DisableInt(%d)", board);
    return 0;
}

int32_t me96DisableInt(int32_t board)
{
    fakeLog("me96DisableInt(%d)", board);
    return 0;
}

int32_t me94DIGetByte(int32_t board, int32_t port, int32_t* value)
{
    fakeLog("me94DIGetByte(%d,%d)", board, port);
    *value = fakeGetf(0, "in%d", port);
    return 0;
}

/* Reads the same key as me94DIGetByte, so a value set for "in0" answers port 0 of both. */
int32_t me96DIGetByte(int32_t board, int32_t port, int32_t* value)
{
    fakeLog("me96DIGetByte(%d,%d)", board, port);
    *value = fakeGetf(0, "in%d", port);
    return 0;
}

int32_t me95DOSetByte(int32_t board, int32_t port, int32_t value)
{
    fakeLog("me95DOSetByte(%d,%d,%d)", board, port, value);
    return fakeGet("error", 0);
}

int32_t me96DOSetByte(int32_t board, int32_t port, int32_t value)
{
    fakeLog("me96DOSetByte(%d,%d,%d)", board, port, value);
    return fakeGet("error", 0);
}
