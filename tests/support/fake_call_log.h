/* The call log of a fake maker library (C, one including file per library): each entry point appends one line
 * ("IOoutput(4,1)"); the test reads the log through FakeLog and clears it through FakeLogReset. */
#pragma once
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

static char g_fakeLog[1 << 16];
static size_t g_fakeLogLength;

static void fakeLogLine(const char* format, ...)
{
    char line[160];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        return;
    if ((size_t)n >= sizeof line)
        n = sizeof line - 1;
    if (g_fakeLogLength + (size_t)n + 2 > sizeof g_fakeLog)
        return;
    memcpy(g_fakeLog + g_fakeLogLength, line, (size_t)n);
    g_fakeLogLength += (size_t)n;
    g_fakeLog[g_fakeLogLength++] = '\n';
    g_fakeLog[g_fakeLogLength] = '\0';
}

const char* FakeLog(void)
{
    return g_fakeLog;
}

void FakeLogReset(void)
{
    g_fakeLogLength = 0;
    g_fakeLog[0] = '\0';
}
