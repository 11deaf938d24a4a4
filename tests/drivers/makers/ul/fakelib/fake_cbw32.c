/* A stand-in for the Universal Library: every entry point but cbTInScan (built with FAKE_UL_SCAN it has that
 * one too). Every call appends a line to a log ("cbAIn(0,2,2)"); reads answer values the test scripts through
 * FakeUL_SetValue (keyed by the function and its first two numbers after the board), results the test sets
 * through FakeUL_SetResult. Boards 0 and 2 have names until the test changes them. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Sizes of the fixed tables. Once a table is full, further new keys are dropped without a message. */
#define MAX_VALUES 256
#define MAX_RESULTS 64
#define BOARDS 100

/* A scripted answer, found by function name and two numbers. Names are cut to 31 characters when
   stored, and a cut name would no longer match its function. */
struct Value {
    char fn[32];
    int a, b;
    double value;
};
struct Result {
    char fn[32];
    int32_t code;
};

/* The log is one growing string with a newline after each call; g_length counts its characters
   without the closing zero. */
static char g_log[1 << 20];
static size_t g_length;
static struct Value g_values[MAX_VALUES];
static int g_valueCount;
static struct Result g_results[MAX_RESULTS];
static int g_resultCount;
/* An empty name means that no board has this number. */
static char g_boards[BOARDS][64];
static int g_neverIdle;

static void logf_(const char* line)
{
    size_t n = strlen(line);
    /* The 2 leaves room for the newline and the closing zero. A line that does not fit is dropped
       whole, so the log stays a valid string. */
    if (g_length + n + 2 > sizeof g_log)
        return;
    memcpy(g_log + g_length, line, n);
    g_length += n;
    g_log[g_length++] = '\n';
    /* The next line overwrites this zero: after the 12 characters of "cbAIn(0,2,2)", g_length has
       grown by 13 and points at it. */
    g_log[g_length] = '\0';
}

/* Returns the value scripted for exactly this name and both numbers, or the caller's default. */
static double value(const char* fn, int a, int b, double otherwise)
{
    for (int i = 0; i < g_valueCount; ++i)
        if (strcmp(g_values[i].fn, fn) == 0 && g_values[i].a == a && g_values[i].b == b)
            return g_values[i].value;
    return otherwise;
}

/* A function without a set result answers 0. A set code holds for every call until it is changed
   or reset. */
static int32_t result(const char* fn)
{
    for (int i = 0; i < g_resultCount; ++i)
        if (strcmp(g_results[i].fn, fn) == 0)
            return g_results[i].code;
    return 0;
}

/* Formats into a local buffer, which cuts lines at 159 characters. The do/while makes the macro
   one statement, and the trailing underscore keeps line_ apart from names used in the arguments. */
#define LOG(...)                                                                                                   \
    do {                                                                                                           \
        char line_[160];                                                                                           \
        snprintf(line_, sizeof line_, __VA_ARGS__);                                                                \
        logf_(line_);                                                                                              \
    } while (0)

int32_t cbSetConfig(int32_t info, int32_t board, int32_t dev, int32_t item, int32_t v)
{
    LOG("cbSetConfig(%d,%d,%d,%d,%d)", info, board, dev, item, v);
    return result("cbSetConfig");
}
/* The pattern of the reading functions: log the arguments, store the scripted value, return the
   result code. The value is stored even when the code reports an error. The gain is logged but is
   not part of the key, so a channel reads the same at every gain. */
int32_t cbAIn(int32_t board, int32_t ch, int32_t gain, uint16_t* v)
{
    LOG("cbAIn(%d,%d,%d)", board, ch, gain);
    *v = (uint16_t)value("cbAIn", ch, 0, 0);
    return result("cbAIn");
}
int32_t cbAOut(int32_t board, int32_t ch, int32_t gain, uint16_t v)
{
    LOG("cbAOut(%d,%d,%d,%u)", board, ch, gain, v);
    return result("cbAOut");
}
int32_t cbVIn(int32_t board, int32_t ch, int32_t gain, float* v, int32_t opt)
{
    LOG("cbVIn(%d,%d,%d,%d)", board, ch, gain, opt);
    *v = (float)value("cbVIn", ch, 0, 0);
    return result("cbVIn");
}
/* %g prints up to six significant digits, so a float 0.1 is logged as 0.1 and not with its
   rounding error. */
int32_t cbVOut(int32_t board, int32_t ch, int32_t gain, float v, int32_t opt)
{
    LOG("cbVOut(%d,%d,%d,%g,%d)", board, ch, gain, v, opt);
    return result("cbVOut");
}
int32_t cbAInputMode(int32_t board, int32_t mode)
{
    LOG("cbAInputMode(%d,%d)", board, mode);
    return result("cbAInputMode");
}
int32_t cbAChanInputMode(int32_t board, int32_t ch, int32_t mode)
{
    LOG("cbAChanInputMode(%d,%d,%d)", board, ch, mode);
    return result("cbAChanInputMode");
}
int32_t cbDConfigBit(int32_t board, int32_t port, int32_t bit, int32_t dir)
{
    LOG("cbDConfigBit(%d,%d,%d,%d)", board, port, bit, dir);
    return result("cbDConfigBit");
}
int32_t cbDConfigPort(int32_t board, int32_t port, int32_t dir)
{
    LOG("cbDConfigPort(%d,%d,%d)", board, port, dir);
    return result("cbDConfigPort");
}
/* The one reader here that uses both key numbers: port and bit. Readers with a single number, such
   as cbDIn, leave the second at 0, and a script must do the same. */
int32_t cbDBitIn(int32_t board, int32_t port, int32_t bit, uint16_t* v)
{
    LOG("cbDBitIn(%d,%d,%d)", board, port, bit);
    *v = (uint16_t)value("cbDBitIn", port, bit, 0);
    return result("cbDBitIn");
}
int32_t cbDBitOut(int32_t board, int32_t port, int32_t bit, uint16_t v)
{
    LOG("cbDBitOut(%d,%d,%d,%u)", board, port, bit, v);
    return result("cbDBitOut");
}
int32_t cbDIn(int32_t board, int32_t port, uint16_t* v)
{
    LOG("cbDIn(%d,%d)", board, port);
    *v = (uint16_t)value("cbDIn", port, 0, 0);
    return result("cbDIn");
}
int32_t cbDOut(int32_t board, int32_t port, uint16_t v)
{
    LOG("cbDOut(%d,%d,%u)", board, port, v);
    return result("cbDOut");
}
/* Values are scripted as double, which holds every 32-bit number exactly. */
int32_t cbDIn32(int32_t board, int32_t port, uint32_t* v)
{
    LOG("cbDIn32(%d,%d)", board, port);
    *v = (uint32_t)value("cbDIn32", port, 0, 0);
    return result("cbDIn32");
}
int32_t cbDOut32(int32_t board, int32_t port, uint32_t v)
{
    LOG("cbDOut32(%d,%d,%u)", board, port, v);
    return result("cbDOut32");
}
int32_t cbCIn(int32_t board, int32_t ctr, uint16_t* v)
{
    LOG("cbCIn(%d,%d)", board, ctr);
    *v = (uint16_t)value("cbCIn", ctr, 0, 0);
    return result("cbCIn");
}
int32_t cbCLoad(int32_t board, int32_t reg, uint32_t v)
{
    LOG("cbCLoad(%d,%d,%u)", board, reg, v);
    return result("cbCLoad");
}
int32_t cbCIn32(int32_t board, int32_t ctr, uint32_t* v)
{
    LOG("cbCIn32(%d,%d)", board, ctr);
    *v = (uint32_t)value("cbCIn32", ctr, 0, 0);
    return result("cbCIn32");
}
int32_t cbCLoad32(int32_t board, int32_t reg, uint32_t v)
{
    LOG("cbCLoad32(%d,%d,%u)", board, reg, v);
    return result("cbCLoad32");
}
int32_t cbCConfigScan(int32_t board, int32_t ctr, int32_t mode, int32_t dbt, int32_t dbm, int32_t edge, int32_t tick,
                      int32_t mapped)
{
    LOG("cbCConfigScan(%d,%d,%d,%d,%d,%d,%d,%d)", board, ctr, mode, dbt, dbm, edge, tick, mapped);
    return result("cbCConfigScan");
}
int32_t cbTIn(int32_t board, int32_t ch, int32_t scale, float* v, int32_t opt)
{
    LOG("cbTIn(%d,%d,%d,%d)", board, ch, scale, opt);
    *v = (float)value("cbTIn", ch, 0, 0);
    return result("cbTIn");
}
/* The requested frequency is logged before *f is overwritten. Without a script *f keeps the
   request; duty cycle and delay are left as passed. */
int32_t cbPulseOutStart(int32_t board, int32_t timer, double* f, double* dc, uint32_t pc, double* delay, int32_t idle,
                        int32_t opt)
{
    LOG("cbPulseOutStart(%d,%d,%g,%g,%u,%g,%d,%d)", board, timer, *f, *dc, pc, *delay, idle, opt);
    *f = value("cbPulseOutStart", timer, 0, *f);
    return result("cbPulseOutStart");
}
int32_t cbPulseOutStop(int32_t board, int32_t timer)
{
    LOG("cbPulseOutStop(%d,%d)", board, timer);
    return result("cbPulseOutStop");
}
/* Logs the bare name without arguments. A Take with the prefix "cbAIn" therefore also returns this
   call and cbAInputMode; "cbAIn(" selects the single reads. */
int32_t cbAInScan(void)
{
    logf_("cbAInScan");
    return 0;
}
#ifdef FAKE_UL_SCAN
/* Uses the values scripted for cbTIn, so one script serves single reads and scans. The buffer
   starts at the low channel: channels 2 to 4 fill elements 0 to 2. */
int32_t cbTInScan(int32_t board, int32_t low, int32_t high, int32_t scale, float* buffer, int32_t opt)
{
    LOG("cbTInScan(%d,%d,%d,%d,%d)", board, low, high, scale, opt);
    for (int32_t ch = low; ch <= high; ++ch)
        buffer[ch - low] = (float)value("cbTIn", ch, 0, 0);
    return result("cbTInScan");
}
#endif
int32_t cbSetTrigger(int32_t board, int32_t type, uint16_t low, uint16_t high)
{
    LOG("cbSetTrigger(%d,%d,%u,%u)", board, type, low, high);
    return result("cbSetTrigger");
}
int32_t cbDInScan(void)
{
    logf_("cbDInScan");
    return 0;
}
int32_t cbStopBackground(int32_t board, int32_t ft)
{
    LOG("cbStopBackground(%d,%d)", board, ft);
    return result("cbStopBackground");
}
int32_t cbWinBufToArray(void)
{
    return 0;
}
int32_t cbWinArrayToBuf(void)
{
    return 0;
}
/* Hands out no memory: the answer is always null, and the call is not logged. */
void* cbWinBufAlloc(int32_t n)
{
    (void)n;
    return 0;
}
int32_t cbWinBufFree(void* p)
{
    (void)p;
    return 0;
}
/* Three values are scripted under one name, told apart by the first number: 0 for the status, 1
   for the count, 2 for the index, which is -1 by default. The never-idle switch overrides status
   and index with 1 and 5, while the count still comes from the script. */
int32_t cbGetStatus(int32_t board, int16_t* status, int32_t* count, int32_t* index, int32_t ft)
{
    LOG("cbGetStatus(%d,%d)", board, ft);
    *status = (int16_t)(g_neverIdle ? 1 : value("cbGetStatus", 0, 0, 0));
    *count = (int32_t)value("cbGetStatus", 1, 0, 0);
    *index = g_neverIdle ? 5 : (int32_t)value("cbGetStatus", 2, 0, -1);
    return result("cbGetStatus");
}
/* A fixed scale whatever the range: raw 2500 gives 2.5. */
int32_t cbToEngUnits(int32_t board, int32_t range, uint16_t raw, float* v)
{
    LOG("cbToEngUnits(%d,%d,%u)", board, range, raw);
    *v = (float)(raw / 1000.0);
    return result("cbToEngUnits");
}
/* Adding 0.5 before the cut rounds to the nearest step for values from 0 up: 1.256 becomes 126.
   The scale of 100 differs from the 1000 in cbToEngUnits, so the two do not undo each other: 2500
   gives 2.5, and 2.5 gives 250. */
int32_t cbFromEngUnits(int32_t board, int32_t range, float v, uint16_t* raw)
{
    LOG("cbFromEngUnits(%d,%d,%g)", board, range, v);
    *raw = (uint16_t)(v * 100.0f + 0.5f);
    return result("cbFromEngUnits");
}
/* The caller's buffer must hold 256 characters. */
int32_t cbGetErrMsg(int32_t code, char* text)
{
    snprintf(text, 256, "Fake error %d", code);
    return 0;
}
int32_t cbFlashLED(int32_t board)
{
    LOG("cbFlashLED(%d)", board);
    return result("cbFlashLED");
}
/* Answers 1 and leaves name untouched for a number out of range or without a name. A name takes up
   to 64 bytes with its zero. The call is not logged. */
int32_t cbGetBoardName(int32_t board, char* name)
{
    if (board < 0 || board >= BOARDS || !g_boards[board][0])
        return 1;
    strcpy(name, g_boards[board]);
    return 0;
}

/* ---- the test's handle */

const char* FakeUL_Log(void)
{
    /* The log buffer itself, not a copy: later calls extend it and a reset empties it. */
    return g_log;
}

/* Setting the counts to 0 is enough to forget the scripts, since the lookups stop at the count.
   The board names have no count and are cleared, then the two default ones are entered. */
void FakeUL_Reset(void)
{
    g_length = 0;
    g_log[0] = '\0';
    g_valueCount = 0;
    g_resultCount = 0;
    g_neverIdle = 0;
    memset(g_boards, 0, sizeof g_boards);
    strcpy(g_boards[0], "PMD-1008");
    strcpy(g_boards[2], "USB-TEMP");
}

void FakeUL_SetBoardName(int board, const char* name)
{
    if (board < 0 || board >= BOARDS)
        return;
    /* A null or empty name removes the board; longer names are cut to 63 characters. */
    snprintf(g_boards[board], sizeof g_boards[board], "%s", name ? name : "");
}

/* A known key is updated in place, so each key has one entry and the lookup finds the latest
   value. */
void FakeUL_SetValue(const char* fn, int a, int b, double v)
{
    for (int i = 0; i < g_valueCount; ++i)
        if (strcmp(g_values[i].fn, fn) == 0 && g_values[i].a == a && g_values[i].b == b) {
            g_values[i].value = v;
            return;
        }
    if (g_valueCount >= MAX_VALUES)
        return;
    snprintf(g_values[g_valueCount].fn, sizeof g_values[0].fn, "%s", fn);
    g_values[g_valueCount].a = a;
    g_values[g_valueCount].b = b;
    g_values[g_valueCount].value = v;
    ++g_valueCount;
}

/* Keyed by the name alone: the code applies to all boards and channels of that function. */
void FakeUL_SetResult(const char* fn, int32_t code)
{
    for (int i = 0; i < g_resultCount; ++i)
        if (strcmp(g_results[i].fn, fn) == 0) {
            g_results[i].code = code;
            return;
        }
    if (g_resultCount >= MAX_RESULTS)
        return;
    snprintf(g_results[g_resultCount].fn, sizeof g_results[0].fn, "%s", fn);
    g_results[g_resultCount].code = code;
    ++g_resultCount;
}

/* Stays on until it is called with 0 or the fake is reset. */
void FakeUL_SetNeverIdle(int on)
{
    g_neverIdle = on;
}
