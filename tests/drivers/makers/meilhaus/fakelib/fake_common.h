/* What every fake Meilhaus library shares: a call log ("AOSingle(0,1,0x30101,0,0,4095)") and a table of
 * scripted values that the test sets by key ("dio1" = 0x5A) through the Fake_ entry points; the output calls
 * answer "error" (0, the card took it, unless a test sets it). Included once by each fake; every library keeps
 * its own state. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static char g_log[1 << 18];
static size_t g_length;

static struct {
    char key[40];
    int32_t value;
} g_values[256];
static int g_valueCount;

static void fakeLog(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0)
        return;
    if ((size_t)n >= sizeof line)
        n = sizeof line - 1;
    if (g_length + (size_t)n + 2 > sizeof g_log)
        return;
    memcpy(g_log + g_length, line, (size_t)n);
    g_length += (size_t)n;
    g_log[g_length++] = '\n';
    g_log[g_length] = '\0';
}

static int32_t fakeGet(const char* key, int32_t fallback)
{
    for (int i = 0; i < g_valueCount; ++i)
        if (strcmp(g_values[i].key, key) == 0)
            return g_values[i].value;
    return fallback;
}

__attribute__((unused)) static int32_t fakeGetf(int32_t fallback, const char* format, ...)
{
    char key[40];
    va_list args;
    va_start(args, format);
    vsnprintf(key, sizeof key, format, args);
    va_end(args);
    return fakeGet(key, fallback);
}

const char* Fake_Log(void)
{
    return g_log;
}

void Fake_Reset(void)
{
    g_length = 0;
    g_log[0] = '\0';
    g_valueCount = 0;
}

void Fake_Set(const char* key, int32_t value)
{
    for (int i = 0; i < g_valueCount; ++i)
        if (strcmp(g_values[i].key, key) == 0) {
            g_values[i].value = value;
            return;
        }
    if (g_valueCount < (int)(sizeof g_values / sizeof g_values[0])) {
        snprintf(g_values[g_valueCount].key, sizeof g_values[0].key, "%s", key);
        g_values[g_valueCount++].value = value;
    }
}
