/* A stand-in for FTDI's D2XX library (and for the box maker's library with the same calls): a table of attached
 * devices with description and serial number, every call appended to a log ("FT_Open(1)",
 * "FT_Write(1,02 6F 04 03)"), and receive queues that the test fills directly or through rules that answer a
 * written byte sequence. The handle of device i is i + 1; calls on handle 0 or an unknown one log "-" and fail
 * with status 1. Built with FAKE_D2XX_PARTIAL it lacks FT_Close, FT_GetQueueStatus and FT_SetBitMode. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Keeps a small table of devices, a table of reply rules and one text log, all in static storage
   shared by everyone who loads the library. The FT_ functions log each device call and work on the
   table, while the FakeD2xx_ functions let a test fill it, inject failures and read the log. A
   write that matches a rule puts the reply into the device's receive queue, from where FT_Read
   takes it. Tests should begin with FakeD2xx_Reset, since the state lasts as long as the library
   stays loaded. Nothing here locks, so calls must not overlap. */
#define MAX_DEVICES 8
#define MAX_RULES 16
#define QUEUE_SIZE 4096

typedef struct {
    char description[64];
    char serial[16];
    int open;
    /* Unread bytes, oldest at index 0; only the first rxLength count. */
    unsigned char rx[QUEUE_SIZE];
    size_t rxLength;
} Device;

typedef struct {
    int device;
    /* Raw bytes that may contain zeros, hence the separate lengths. */
    char request[32];
    size_t requestLength;
    char reply[32];
    size_t replyLength;
} Rule;

static char g_log[1 << 18];
/* Length without the terminating zero, so the next line overwrites that zero. */
static size_t g_length;
static Device g_devices[MAX_DEVICES];
static int g_count;
static Rule g_rules[MAX_RULES];
static int g_ruleCount;
static uint32_t g_countStatus;
static int g_failWrites;

static void logText(const char* text)
{
    size_t n = strlen(text);
    /* The 2 covers the newline and the terminator. A line that does not fit is dropped whole, so
       the log stays a valid string. */
    if (g_length + n + 2 > sizeof g_log)
        return;
    memcpy(g_log + g_length, text, n);
    g_length += n;
    g_log[g_length++] = '\n';
    g_log[g_length] = '\0';
}

/* Device index of a handle, or -1. */
static int indexOf(void* handle)
{
    intptr_t h = (intptr_t)handle;
    /* A closed device counts as unknown too, so a stale handle fails until the device is opened
       again. */
    if (h < 1 || h > g_count || !g_devices[h - 1].open)
        return -1;
    return (int)h - 1;
}

static void handleName(void* handle, char* out, size_t size)
{
    int i = indexOf(handle);
    if (i < 0)
        snprintf(out, size, "-");
    else
        snprintf(out, size, "%d", i);
}

static void logHandleCall(const char* name, void* handle, const char* rest)
{
    char h[16], line[256];
    handleName(handle, h, sizeof h);
    /* snprintf cuts the line at 255 characters, so a very long write appears shortened in the log. */
    snprintf(line, sizeof line, "%s(%s%s%s)", name, h, rest[0] ? "," : "", rest);
    logText(line);
}

/* The caller must pass a valid device index. Bytes beyond the queue size are dropped: with 4090
   queued, 10 more keep only the first 6. */
static void feed(int device, const void* bytes, size_t n)
{
    Device* d = &g_devices[device];
    if (d->rxLength + n > QUEUE_SIZE)
        n = QUEUE_SIZE - d->rxLength;
    memcpy(d->rx + d->rxLength, bytes, n);
    d->rxLength += n;
}

uint32_t FT_ListDevices(void* arg1, void* arg2, uint32_t flags)
{
    char line[96];
    if (flags & 0x80000000u) {
        logText("FT_ListDevices(count)");
        /* A forced status returns before the count is stored, so the caller's variable stays
           untouched. */
        if (g_countStatus)
            return g_countStatus;
        *(uint32_t*)arg1 = (uint32_t)g_count;
        return 0;
    }
    if (flags & 0x40000000u) {
        /* In this mode the pointer argument carries the index itself, not an address. Being
           unsigned, a negative index turns huge and is refused below. */
        uintptr_t i = (uintptr_t)arg1;
        int bySerial = (flags & 3u) == 1u;
        snprintf(line, sizeof line, "FT_ListDevices(%d,%s)", (int)i, bySerial ? "serial" : "desc");
        logText(line);
        if (i >= (uintptr_t)g_count)
            return 2;
        /* The caller's buffer must hold 64 bytes; copying at most 63 leaves a terminator. */
        memset(arg2, 0, 64);
        strncpy((char*)arg2, bySerial ? g_devices[i].serial : g_devices[i].description, 63);
        return 0;
    }
    return 6;
}

/* Clears the handle first, so every failure leaves it null. Status 2 means no such device and 3
   means already open; the handle is index + 1 so that zero never names a device. */
static uint32_t openDevice(int i, void** handle)
{
    *handle = 0;
    if (i < 0 || i >= g_count)
        return 2;
    if (g_devices[i].open)
        return 3;
    g_devices[i].open = 1;
    *handle = (void*)(intptr_t)(i + 1);
    return 0;
}

uint32_t FT_Open(int index, void** handle)
{
    char line[64];
    snprintf(line, sizeof line, "FT_Open(%d)", index);
    logText(line);
    return openDevice(index, handle);
}

uint32_t FT_OpenEx(void* arg, uint32_t flags, void** handle)
{
    char line[96];
    int i;
    snprintf(line, sizeof line, "FT_OpenEx(%s,%u)", (const char*)arg, flags);
    logText(line);
    /* Only flag value 1, the serial number, can match. With duplicate serials the first device
       decides, even if it is already open. */
    for (i = 0; i < g_count; ++i)
        if (flags == 1 && strcmp(g_devices[i].serial, (const char*)arg) == 0)
            return openDevice(i, handle);
    *handle = 0;
    return 2;
}

#ifndef FAKE_D2XX_PARTIAL
uint32_t FT_Close(void* handle)
{
    int i = indexOf(handle);
    /* Log before clearing the open flag, or the handle would no longer resolve and the line would
       read "-". */
    logHandleCall("FT_Close", handle, "");
    if (i < 0)
        return 1;
    g_devices[i].open = 0;
    /* Bytes left unread do not survive into the next open. */
    g_devices[i].rxLength = 0;
    return 0;
}
#endif

uint32_t FT_Write(void* handle, void* buffer, uint32_t count, uint32_t* written)
{
    char rest[512] = "";
    size_t at = 0;
    uint32_t k;
    int i = indexOf(handle), r;
    /* Each byte takes up to three characters plus the terminator, so the loop stops before the
       buffer is full. */
    for (k = 0; k < count && at + 4 < sizeof rest; ++k)
        at += (size_t)snprintf(rest + at, sizeof rest - at, k ? " %02X" : "%02X", ((unsigned char*)buffer)[k]);
    logHandleCall("FT_Write", handle, rest);
    *written = 0;
    if (i < 0)
        return 1;
    /* Returns ahead of the rules, so a failed write queues no reply and reports zero bytes
       written. */
    if (g_failWrites)
        return 4; /* FT_IO_ERROR: the device took nothing */
    *written = count;
    /* The whole write must equal the request; one split over two writes matches nothing. There is
       no break, so several matching rules all reply, in the order they were added, and the replies
       are queued before the write returns. */
    for (r = 0; r < g_ruleCount; ++r)
        if (g_rules[r].device == i && g_rules[r].requestLength == count &&
            memcmp(g_rules[r].request, buffer, count) == 0)
            feed(i, g_rules[r].reply, g_rules[r].replyLength);
    return 0;
}

uint32_t FT_Read(void* handle, void* buffer, uint32_t count, uint32_t* got)
{
    char rest[32];
    int i = indexOf(handle);
    size_t n;
    snprintf(rest, sizeof rest, "%u", count);
    logHandleCall("FT_Read", handle, rest);
    *got = 0;
    if (i < 0)
        return 1;
    /* Never waits: with 3 bytes queued, a read of 5 returns 3 and still reports success. */
    n = g_devices[i].rxLength < count ? g_devices[i].rxLength : count;
    memcpy(buffer, g_devices[i].rx, n);
    /* The ranges can overlap, which memmove allows and memcpy does not. */
    memmove(g_devices[i].rx, g_devices[i].rx + n, g_devices[i].rxLength - n);
    g_devices[i].rxLength -= n;
    *got = (uint32_t)n;
    return 0;
}

#ifndef FAKE_D2XX_PARTIAL
uint32_t FT_GetQueueStatus(void* handle, uint32_t* count)
{
    int i = indexOf(handle);
    logHandleCall("FT_GetQueueStatus", handle, "");
    *count = 0;
    if (i < 0)
        return 1;
    *count = (uint32_t)g_devices[i].rxLength;
    return 0;
}
#endif

/* Shared body of the setters: the values are only logged, and the status depends on the handle
   alone. */
static uint32_t simple(const char* name, void* handle, const char* rest)
{
    logHandleCall(name, handle, rest);
    return indexOf(handle) < 0 ? 1 : 0;
}

uint32_t FT_ResetDevice(void* handle)
{
    return simple("FT_ResetDevice", handle, "");
}

uint32_t FT_SetBaudRate(void* handle, uint32_t baud)
{
    char rest[32];
    snprintf(rest, sizeof rest, "%u", baud);
    return simple("FT_SetBaudRate", handle, rest);
}

uint32_t FT_SetDataCharacteristics(void* handle, unsigned char bits, unsigned char stop, unsigned char parity)
{
    char rest[32];
    snprintf(rest, sizeof rest, "%u,%u,%u", bits, stop, parity);
    return simple("FT_SetDataCharacteristics", handle, rest);
}

uint32_t FT_SetFlowControl(void* handle, unsigned short flow, unsigned char xon, unsigned char xoff)
{
    char rest[32];
    snprintf(rest, sizeof rest, "%u,%u,%u", flow, xon, xoff);
    return simple("FT_SetFlowControl", handle, rest);
}

uint32_t FT_Purge(void* handle, uint32_t mask)
{
    char rest[32];
    int i = indexOf(handle);
    snprintf(rest, sizeof rest, "%u", mask);
    /* Only bit 0 empties the receive queue; other bits are just logged. */
    if (i >= 0 && (mask & 1u))
        g_devices[i].rxLength = 0;
    return simple("FT_Purge", handle, rest);
}

uint32_t FT_SetTimeouts(void* handle, uint32_t readMs, uint32_t writeMs)
{
    char rest[32];
    snprintf(rest, sizeof rest, "%u,%u", readMs, writeMs);
    return simple("FT_SetTimeouts", handle, rest);
}

#ifndef FAKE_D2XX_PARTIAL
uint32_t FT_SetBitMode(void* handle, unsigned char mask, unsigned char mode)
{
    char rest[32];
    snprintf(rest, sizeof rest, "%u,%u", mask, mode);
    return simple("FT_SetBitMode", handle, rest);
}
#endif

uint32_t FT_SetChars(void* handle, unsigned char a, unsigned char b, unsigned char c, unsigned char d)
{
    char rest[32];
    snprintf(rest, sizeof rest, "%u,%u,%u,%u", a, b, c, d);
    return simple("FT_SetChars", handle, rest);
}

/* Takes no handle and leaves no line in the log. */
uint32_t FT_GetLibraryVersion(uint32_t* version)
{
    *version = 0x00010400;
    return 0;
}

/* ---- test control */

const char* FakeD2xx_Log(void)
{
    return g_log;
}

void FakeD2xx_Reset(void)
{
    g_length = 0;
    g_log[0] = '\0';
    /* Zeroing also closes each device and empties its queue. The rules need only their count
       reset, as each slot is fully set when reused. */
    memset(g_devices, 0, sizeof g_devices);
    g_count = 0;
    g_ruleCount = 0;
    g_countStatus = 0;
    g_failWrites = 0;
}

int FakeD2xx_AddDevice(const char* description, const char* serial)
{
    if (g_count >= MAX_DEVICES)
        return -1;
    /* Copies one byte less than the field, whose last byte stays zero, so long names are cut but
       still terminated. */
    strncpy(g_devices[g_count].description, description, sizeof g_devices[g_count].description - 1);
    strncpy(g_devices[g_count].serial, serial, sizeof g_devices[g_count].serial - 1);
    return g_count++;
}

/* Takes device i away (the later ones move down, as on a real bus). */
void FakeD2xx_RemoveDevice(int i)
{
    if (i < 0 || i >= g_count)
        return;
    /* Records move with their open flag and queue, but rules and handles keep their numbers: after
       device 1 goes, a rule for device 2 applies to the former device 3. */
    memmove(&g_devices[i], &g_devices[i + 1], sizeof(Device) * (size_t)(g_count - i - 1));
    --g_count;
}

void FakeD2xx_Feed(int device, const char* bytes, int n)
{
    /* The check on n also keeps a negative length from becoming a huge size_t. */
    if (device >= 0 && device < g_count && n > 0)
        feed(device, bytes, (size_t)n);
}

/* Every write of exactly `request` to the device queues `reply`. */
void FakeD2xx_OnWrite(int device, const char* request, int requestLength, const char* reply, int replyLength)
{
    Rule* r;
    /* A rule that does not fit is ignored without notice. Lengths must not be negative. */
    if (g_ruleCount >= MAX_RULES || requestLength > 32 || replyLength > 32)
        return;
    r = &g_rules[g_ruleCount++];
    r->device = device;
    /* Both texts are copied, so the caller may free its buffers afterwards. */
    memcpy(r->request, request, (size_t)requestLength);
    r->requestLength = (size_t)requestLength;
    memcpy(r->reply, reply, (size_t)replyLength);
    r->replyLength = (size_t)replyLength;
}

/* Every write to an open device fails (1) or works again (0). */
void FakeD2xx_FailWrites(int fail)
{
    g_failWrites = fail;
}

void FakeD2xx_SetCountStatus(uint32_t status)
{
    g_countStatus = status;
}

int FakeD2xx_IsOpen(int device)
{
    /* Reads the flag without logging, so a test can check that a driver closed its device without
       disturbing the log. */
    return device >= 0 && device < g_count && g_devices[device].open;
}
