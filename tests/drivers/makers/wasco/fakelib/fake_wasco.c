/* A stand-in for the WASCO card library: boards 1..count answer wasco_getBoardInfo with the name
 * "WASCO-<n>"; opening a board gives it the handle 16 + n; register reads answer a scripted value; every call
 * is logged. Built with FAKE_WASCO_PARTIAL it lacks wasco_inportD and wasco_outportD. */
#include <stdint.h>

#define FAKE_PREFIX FakeWasco
#include "fake_call_log.inc"

static int g_boards;
static uint32_t g_value;

int32_t wasco_getBoardInfo(uint16_t board, char* info)
{
    logLine("getBoardInfo(%u)", board);
    if (board < 1 || board > g_boards)
        return -1;
    memset(info, 0, 336);
    snprintf(info, 336, "WASCO-%u", board);
    info[300] = (char)board; /* where the fake keeps the board number for openBoard */
    return 0;
}

int32_t wasco_openBoard(uint16_t* handle, const char* info)
{
    logLine("openBoard(%s)", info);
    *handle = (uint16_t)(16 + (unsigned char)info[300]);
    return 0;
}

void wasco_readAnalogInp(void) {}
void wasco_setChannelProperties(void) {}
void wasco_writeAnalogOut(void) {}
void wasco_writeAnalogOutEx(void) {}

uint8_t wasco_inportB(uint16_t handle, uint32_t offset)
{
    logLine("inportB(%u,%u)", handle, offset);
    return (uint8_t)g_value;
}

uint16_t wasco_inportW(uint16_t handle, uint32_t offset)
{
    logLine("inportW(%u,%u)", handle, offset);
    return (uint16_t)g_value;
}

void wasco_outportB(uint16_t handle, uint32_t offset, uint8_t value)
{
    logLine("outportB(%u,%u,%u)", handle, offset, value);
}

void wasco_outportW(uint16_t handle, uint32_t offset, uint16_t value)
{
    logLine("outportW(%u,%u,%u)", handle, offset, value);
}

#ifndef FAKE_WASCO_PARTIAL
uint32_t wasco_inportD(uint16_t handle, uint32_t offset)
{
    logLine("inportD(%u,%u)", handle, offset);
    return g_value;
}

void wasco_outportD(uint16_t handle, uint32_t offset, uint32_t value)
{
    logLine("outportD(%u,%u,%u)", handle, offset, value);
}
#endif

/* ---- test control */

void FakeWasco_Reset(void)
{
    clearLog();
    g_boards = 2;
    g_value = 0;
}

void FakeWasco_SetBoards(int count)
{
    g_boards = count;
}

void FakeWasco_SetValue(uint32_t value)
{
    g_value = value;
}
