/* A control provider for tests: makes numbered objects of any class and logs every call with its dispatch
 * id, kind and typed arguments ("#1 put 14 (h1,85)": h = 16-bit, plain = 32-bit, f = single, d = double,
 * b = Boolean, '..' = text). Answers are scripted: a queue per dispatch id is used first, then a fixed
 * answer per dispatch id and first argument (or any), else 0. Byref arguments get scripted values after the
 * call. Calls of a dispatch id can be made to fail. With FAKE_CTL_LOG set, each line is also appended to that
 * file. Built with FAKE_CTL_PARTIAL it lacks mxctl_release. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/control_abi.h"

#define MAX_ITEMS 512

/* Used for both tables. In g_fixed, index is the first argument to match, or -1 for any; queue
   entries always carry -1 and are matched by dispid alone. */
struct Answer {
    int32_t dispid, index;
    double value;
};
struct Ref {
    int32_t dispid, arg;
    double value;
};
struct Object {
    int id;
};

static char g_log[1 << 20];
static size_t g_length;
static struct Answer g_fixed[MAX_ITEMS];
static int g_fixedCount;
static struct Answer g_queue[MAX_ITEMS];
static int g_queued;
static struct Ref g_refs[MAX_ITEMS];
static int g_refCount;
/* One dispatch id can fail at a time. A later FakeCtl_Fail replaces both the id and the remaining
   count. */
static int32_t g_failDispid = -1;
static int g_failCount;
static int g_failCreate;
static int g_nextId = 1;
/* Created objects point into this table, so there is nothing to free on release. The object with
   id n sits in slot n - 1. */
static struct Object g_objects[MAX_ITEMS];

static void logText(const char* line)
{
    size_t n = strlen(line);
    /* Room is needed for the line, its newline and the closing zero. A line that does not fit is
       dropped whole, and is not written to the file either. */
    if (g_length + n + 2 > sizeof g_log)
        return;
    memcpy(g_log + g_length, line, n);
    g_length += n;
    g_log[g_length++] = '\n';
    g_log[g_length] = '\0';
    /* A program run by a test writes its calls where the test can read them. */
    const char* file = getenv("FAKE_CTL_LOG");
    if (file && *file) {
        /* Opened for append and closed again for each line, so a reader in another process sees
           every finished call at once. */
        FILE* f = fopen(file, "a");
        if (f) {
            fprintf(f, "%s\n", line);
            fclose(f);
        }
    }
}

/* Writes at the current end of line, so it must already hold a terminated string shorter than
   size. The prefix makes the type visible: 5 is logged as h5 when 16-bit and as 5 when 32-bit. */
static void appendValue(char* line, size_t size, const mxctl_value* v)
{
    size_t n = strlen(line);
    switch (v->type) {
    case MXCTL_I16:
        snprintf(line + n, size - n, "h%d", v->v.i);
        break;
    case MXCTL_I32:
        snprintf(line + n, size - n, "%d", v->v.i);
        break;
    case MXCTL_F32:
        snprintf(line + n, size - n, "f%g", (double)v->v.f);
        break;
    case MXCTL_F64:
        snprintf(line + n, size - n, "d%g", v->v.d);
        break;
    case MXCTL_BOOL:
        snprintf(line + n, size - n, "b%d", v->v.i);
        break;
    case MXCTL_TEXT:
        snprintf(line + n, size - n, "'%s'", v->v.text ? v->v.text : "");
        break;
    default:
        snprintf(line + n, size - n, "?");
        break;
    }
}

/* Stores x in the form the argument already has; the type itself is never changed. Integers lose
   their fraction, so 2.5 becomes 2, and a Boolean becomes 0 or 1. */
static void setNumber(mxctl_value* v, double x)
{
    switch (v->type) {
    case MXCTL_F32:
        v->v.f = (float)x;
        break;
    case MXCTL_F64:
        v->v.d = x;
        break;
    case MXCTL_BOOL:
        v->v.i = x != 0;
        break;
    default:
        v->v.i = (int32_t)x;
        break;
    }
}

const char* FakeCtl_Log(void)
{
    return g_log;
}

/* Numbering starts at 1 again, so new objects reuse the slots of earlier ones. Objects from before
   the reset should no longer be in use. */
void FakeCtl_Reset(void)
{
    g_length = 0;
    g_log[0] = '\0';
    g_fixedCount = g_queued = g_refCount = 0;
    g_failDispid = -1;
    g_failCount = 0;
    g_failCreate = 0;
    g_nextId = 1;
}

void FakeCtl_Answer(int32_t dispid, int32_t index, double value)
{
    /* A second answer for the same id and index replaces the first, so a test can change a value
       between calls without filling the table. */
    for (int i = 0; i < g_fixedCount; ++i)
        if (g_fixed[i].dispid == dispid && g_fixed[i].index == index) {
            g_fixed[i].value = value;
            return;
        }
    if (g_fixedCount < MAX_ITEMS)
        g_fixed[g_fixedCount++] = (struct Answer){dispid, index, value};
}

void FakeCtl_Queue(int32_t dispid, double value)
{
    if (g_queued < MAX_ITEMS)
        g_queue[g_queued++] = (struct Answer){dispid, -1, value};
}

void FakeCtl_SetRef(int32_t dispid, int32_t arg, double value)
{
    for (int i = 0; i < g_refCount; ++i)
        if (g_refs[i].dispid == dispid && g_refs[i].arg == arg) {
            g_refs[i].value = value;
            return;
        }
    if (g_refCount < MAX_ITEMS)
        g_refs[g_refCount++] = (struct Ref){dispid, arg, value};
}

/* The next `count` calls of the dispatch id fail (-1: every call). */
void FakeCtl_Fail(int32_t dispid, int count)
{
    g_failDispid = dispid;
    g_failCount = count;
}

void FakeCtl_FailCreate(int fail)
{
    g_failCreate = fail;
}

int32_t mxctl_version(void)
{
    return MXCTL_ABI_VERSION;
}

void* mxctl_create(const char* classId)
{
    char line[160];
    /* Slots are not reused after a release, so creation also fails once 512 objects were made
       since the last reset. */
    if (g_failCreate || g_nextId > MAX_ITEMS) {
        snprintf(line, sizeof line, "create %s failed", classId);
        logText(line);
        return NULL;
    }
    struct Object* o = &g_objects[g_nextId - 1];
    o->id = g_nextId++;
    snprintf(line, sizeof line, "create %s #%d", classId, o->id);
    logText(line);
    return o;
}

/* Looks for a value in three steps: the oldest queued entry of the id, a fixed answer for this
   first argument, then the fixed answer for any argument. Returns 0 and sets the value to 0 when
   nothing is scripted. */
static int answerFor(int32_t dispid, const mxctl_value* args, int32_t argc, double* value)
{
    for (int i = 0; i < g_queued; ++i)
        if (g_queue[i].dispid == dispid) {
            *value = g_queue[i].value;
            /* Closes the gap instead of swapping in the last entry, because the remaining answers
               must keep their order. */
            memmove(&g_queue[i], &g_queue[i + 1], sizeof g_queue[0] * (size_t)(g_queued - i - 1));
            --g_queued;
            return 1;
        }
    /* A text or a missing first argument cannot select an answer by number, so such calls use the
       entries with index -1. */
    const int32_t index = argc > 0 && args[0].type != MXCTL_TEXT ? (int32_t)args[0].v.i : -1;
    for (int i = 0; i < g_fixedCount; ++i)
        if (g_fixed[i].dispid == dispid && g_fixed[i].index == index && argc > 0) {
            *value = g_fixed[i].value;
            return 1;
        }
    for (int i = 0; i < g_fixedCount; ++i)
        if (g_fixed[i].dispid == dispid && g_fixed[i].index == -1) {
            *value = g_fixed[i].value;
            return 1;
        }
    *value = 0;
    return 0;
}

/* Returns 0 on success and 1 for a scripted failure. The line is built before anything is changed,
   so the log shows byref arguments as they were passed in, such as (0,3,4) even if 3 then becomes
   77. */
int32_t mxctl_invoke(void* object, int32_t dispid, int32_t kind, mxctl_value* args, int32_t argc,
                     mxctl_value* result)
{
    const struct Object* o = object;
    char line[512];
    snprintf(line, sizeof line, "#%d %s %d (", o->id,
             kind == MXCTL_METHOD ? "method" : kind == MXCTL_GET ? "get" : kind == MXCTL_PUT ? "put" : "?", dispid);
    for (int32_t i = 0; i < argc; ++i) {
        if (i > 0)
            strncat(line, ",", sizeof line - strlen(line) - 1);
        appendValue(line, sizeof line, &args[i]);
    }
    strncat(line, ")", sizeof line - strlen(line) - 1);
    /* A failing call returns before an answer is looked up, so it uses up no queued value and
       writes neither the result nor byref arguments. A negative count is not decremented and
       therefore never runs out. */
    if (dispid == g_failDispid && g_failCount != 0) {
        if (g_failCount > 0)
            --g_failCount;
        strncat(line, " failed", sizeof line - strlen(line) - 1);
        logText(line);
        return 1;
    }
    logText(line);
    /* A put leaves the result alone and consumes no queued answer. Other kinds return a double,
       whatever the arguments were. */
    if (kind != MXCTL_PUT) {
        double value;
        answerFor(dispid, args, argc, &value);
        result->type = MXCTL_F64;
        result->v.d = value;
    }
    /* Applies to puts as well. A scripted position beyond the argument list, or one passed by
       value, is skipped. */
    for (int i = 0; i < g_refCount; ++i)
        if (g_refs[i].dispid == dispid && g_refs[i].arg < argc && args[g_refs[i].arg].byref)
            setNumber(&args[g_refs[i].arg], g_refs[i].value);
    return 0;
}

#ifndef FAKE_CTL_PARTIAL
void mxctl_release(void* object)
{
    const struct Object* o = object;
    char line[64];
    snprintf(line, sizeof line, "#%d release", o->id);
    logText(line);
}
#endif
