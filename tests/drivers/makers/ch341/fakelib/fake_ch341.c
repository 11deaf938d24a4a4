/* A stand-in for the CH341 bridge library: the 24 entry points, each appending a line to a log
 * ("OpenDevice(0)", "SetOutput(0,0x3f,0x3f,0x20)", "MemWriteAddr0(0,3:41 42 43)" with the bytes sent in hex),
 * answering the scripted result, status and read data a test sets through the FakeCH341_ entry points. I2C
 * transfers take their two answer bytes from a queue when one is scripted. Built with FAKE_CH341_PARTIAL it
 * lacks CH341GetStatus, CH341StreamI2C and CH341CloseDevice, as an outdated library would. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#ifndef FAKE_CH341_ID
/* The build may define a different number; FakeCH341_Id returns it, so that separately built
   copies can be told apart. */
#define FAKE_CH341_ID 1
#endif

/* Upper bound, in bytes, of the read data a test can script. */
#define BUFFER_LIMIT 4096

/* The log and the scripted answers are static, so everyone who has this same library loaded sees
   one shared state. The log only grows until FakeCH341_Reset empties it. */
static char g_log[1 << 20];
static size_t g_length;
/* Nonzero stands for success, so calls succeed unless a test scripts otherwise. */
static int32_t g_result = 1;
static uint32_t g_status;
static uint8_t g_read[BUFFER_LIMIT];
static uint32_t g_readLength;
/* A negative value leaves the caller's length as it was. */
static int64_t g_readCount = -1;
static uint16_t g_i2c[256];
/* Both positions only count upwards and are reduced modulo 256 on access; equal positions mean an
   empty queue. */
static size_t g_i2cHead, g_i2cTail;

/* Appends formatted text at g_length and keeps room for the terminator that FakeCH341_Log writes. */
static void logText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    if (g_length + 2 < sizeof g_log) {
        /* vsnprintf returns the length it wanted, not the length it wrote. When the text is cut,
           g_length therefore moves only to two below the array size, and the check above then
           drops all later text. */
        int n = vsnprintf(g_log + g_length, sizeof g_log - g_length - 1, format, args);
        if (n > 0)
            g_length += (size_t)n < sizeof g_log - g_length - 1 ? (size_t)n : sizeof g_log - g_length - 2;
    }
    va_end(args);
}

static void logBytes(const void* data, uint32_t count)
{
    const uint8_t* b = (const uint8_t*)data;
    /* The count comes first, so an empty transfer still shows as "0:". */
    logText("%u:", count);
    for (uint32_t i = 0; i < count; ++i)
        logText(i ? " %02x" : "%02x", b[i]);
}

/* Callers log the name and arguments with the parenthesis left open, and this closes it. The
   newline matters because readers split the log into lines, one per call. */
static void endLine(void)
{
    logText(")\n");
}

static void answer(void* buffer, uint32_t count)
{
    /* Copies the smaller of what was asked and what was scripted. Bytes beyond that keep what the
       caller had in the buffer. */
    uint32_t n = count < g_readLength ? count : g_readLength;
    if (n)
        memcpy(buffer, g_read, n);
}

void* CH341OpenDevice(uint32_t index)
{
    logText("OpenDevice(%u", index);
    endLine();
    /* Adding 1 keeps the handle for index 0 from being a null pointer, which would look like a
       failed open. */
    return (void*)(uintptr_t)(index + 1);
}

#ifndef FAKE_CH341_PARTIAL
void CH341CloseDevice(uint32_t index)
{
    logText("CloseDevice(%u", index);
    endLine();
}
#endif

/* Shared body of the four write calls. The length is only read, so the caller gets back the count
   it passed. */
static int32_t writeTransfer(const char* name, uint32_t index, void* buffer, uint32_t* length)
{
    logText("%s(%u,", name, index);
    logBytes(buffer, *length);
    endLine();
    return g_result;
}

static int32_t readTransfer(const char* name, uint32_t index, void* buffer, uint32_t* length)
{
    /* The length has to be logged before it is overwritten below, so that the log shows the
       request and not the answer. */
    logText("%s(%u,%u", name, index, *length);
    endLine();
    answer(buffer, *length);
    /* The scripted count is independent of the bytes copied: a test can have 1001 bytes delivered
       and 5000 reported. */
    if (g_readCount >= 0)
        *length = (uint32_t)g_readCount;
    return g_result;
}

int32_t CH341MemWriteAddr0(uint32_t i, void* b, uint32_t* n) { return writeTransfer("MemWriteAddr0", i, b, n); }
int32_t CH341MemWriteAddr1(uint32_t i, void* b, uint32_t* n) { return writeTransfer("MemWriteAddr1", i, b, n); }
int32_t CH341EppWriteData(uint32_t i, void* b, uint32_t* n) { return writeTransfer("EppWriteData", i, b, n); }
int32_t CH341EppWriteAddr(uint32_t i, void* b, uint32_t* n) { return writeTransfer("EppWriteAddr", i, b, n); }
int32_t CH341MemReadAddr0(uint32_t i, void* b, uint32_t* n) { return readTransfer("MemReadAddr0", i, b, n); }
int32_t CH341MemReadAddr1(uint32_t i, void* b, uint32_t* n) { return readTransfer("MemReadAddr1", i, b, n); }
int32_t CH341EppReadData(uint32_t i, void* b, uint32_t* n) { return readTransfer("EppReadData", i, b, n); }
int32_t CH341EppReadAddr(uint32_t i, void* b, uint32_t* n) { return readTransfer("EppReadAddr", i, b, n); }

int32_t CH341EppSetAddr(uint32_t index, uint32_t address)
{
    logText("EppSetAddr(%u,%u", index, address);
    endLine();
    return g_result;
}

#ifndef FAKE_CH341_PARTIAL
/* The status is stored whatever the scripted result is, so a call that reports failure still
   delivers its bits. */
int32_t CH341GetStatus(uint32_t index, uint32_t* status)
{
    logText("GetStatus(%u", index);
    endLine();
    *status = g_status;
    return g_result;
}
#endif

int32_t CH341GetInput(uint32_t index, uint32_t* status)
{
    logText("GetInput(%u", index);
    endLine();
    *status = g_status;
    return g_result;
}

int32_t CH341SetOutput(uint32_t index, uint32_t enable, uint32_t direction, uint32_t data)
{
    logText("SetOutput(%u,0x%x,0x%x,0x%x", index, enable, direction, data);
    endLine();
    return g_result;
}

int32_t CH341Set_D5_D0(uint32_t index, uint32_t direction, uint32_t data)
{
    logText("Set_D5_D0(%u,0x%x,0x%x", index, direction, data);
    endLine();
    return g_result;
}

#ifndef FAKE_CH341_PARTIAL
/* The log shows the bytes written and the length asked for. The answer comes from the queue if it
   holds one, otherwise from the scripted read data. */
int32_t CH341StreamI2C(uint32_t index, uint32_t writeLength, void* writeBuffer, uint32_t readLength,
                       void* readBuffer)
{
    logText("StreamI2C(%u,", index);
    logBytes(writeBuffer, writeLength);
    logText(",%u", readLength);
    endLine();
    /* A read shorter than two bytes leaves the queue alone, because an entry is always handed out
       whole. */
    if (g_i2cHead != g_i2cTail && readLength >= 2) {
        /* The high byte goes first. A converter reading of 1600 is queued as 1600 × 16 = 0x6400
           and arrives as 64 00. */
        uint16_t v = g_i2c[g_i2cHead++ % 256];
        ((uint8_t*)readBuffer)[0] = (uint8_t)(v >> 8);
        ((uint8_t*)readBuffer)[1] = (uint8_t)(v & 0xFF);
    } else {
        answer(readBuffer, readLength);
    }
    return g_result;
}
#endif

int32_t CH341ReadI2C(uint32_t index, uint8_t device, uint32_t address, uint8_t* byte)
{
    logText("ReadI2C(%u,%u,%u", index, device, address);
    endLine();
    /* This call has no length argument: one byte is delivered, or none if nothing is scripted. */
    answer(byte, 1);
    return g_result;
}

int32_t CH341WriteI2C(uint32_t index, uint8_t device, uint32_t address, uint32_t data)
{
    logText("WriteI2C(%u,%u,%u,%u", index, device, address, data);
    endLine();
    return g_result;
}

/* The length is passed by value, so a scripted read count has no effect here. */
int32_t CH341ReadEEPROM(uint32_t index, uint8_t type, uint32_t address, uint32_t length, void* buffer)
{
    logText("ReadEEPROM(%u,%u,%u,%u", index, type, address, length);
    endLine();
    answer(buffer, length);
    return g_result;
}

int32_t CH341WriteEEPROM(uint32_t index, uint8_t type, uint32_t address, uint32_t length, void* buffer)
{
    logText("WriteEEPROM(%u,%u,%u,", index, type, address);
    logBytes(buffer, length);
    endLine();
    return g_result;
}

int32_t CH341SetStream(uint32_t index, uint32_t mode)
{
    logText("SetStream(%u,%u", index, mode);
    endLine();
    return g_result;
}

int32_t CH341BitStreamSPI(uint32_t index, uint32_t length, void* buffer)
{
    logText("BitStreamSPI(%u,", index);
    /* Sending and receiving share one buffer, so the outgoing bytes must be logged before the
       answer replaces them. With nothing scripted, the caller finds its own bytes again. */
    logBytes(buffer, length);
    endLine();
    answer(buffer, length);
    return g_result;
}

/* Common body of both SPI streams, which differ only in the logged name. As with the bit stream,
   the answer overwrites the bytes sent. */
static int32_t streamSpi(const char* name, uint32_t index, uint32_t chipSelect, uint32_t length, void* buffer)
{
    logText("%s(%u,%u,", name, index, chipSelect);
    logBytes(buffer, length);
    endLine();
    answer(buffer, length);
    return g_result;
}

int32_t CH341StreamSPI4(uint32_t i, uint32_t cs, uint32_t n, void* b) { return streamSpi("StreamSPI4", i, cs, n, b); }
int32_t CH341StreamSPI3(uint32_t i, uint32_t cs, uint32_t n, void* b) { return streamSpi("StreamSPI3", i, cs, n, b); }

/* ---- test control */

int FakeCH341_Id(void)
{
    return FAKE_CH341_ID;
}

const char* FakeCH341_Log(void)
{
    /* Logging relies on g_length, so the end is marked here. The pointer leads to the live log,
       and its text must be copied before it can change. */
    g_log[g_length] = '\0';
    return g_log;
}

/* Clearing the lengths and queue positions is enough: old bytes in g_read and g_i2c can no longer
   be reached. */
void FakeCH341_Reset(void)
{
    g_length = 0;
    g_log[0] = '\0';
    g_result = 1;
    g_status = 0;
    g_readLength = 0;
    g_readCount = -1;
    g_i2cHead = g_i2cTail = 0;
}

/* Stays in force until changed or reset. OpenDevice does not consult it. */
void FakeCH341_SetResult(int32_t ok)
{
    g_result = ok;
}

void FakeCH341_SetStatus(uint32_t status)
{
    g_status = status;
}

/* Bytes the next reads put into the caller's buffer; count < 0: the length asked comes back as the count
 * read, otherwise that count. */
void FakeCH341_SetRead(const uint8_t* bytes, uint32_t length, int64_t count)
{
    /* The length is bounded before the copy, so longer data is cut to what g_read holds. */
    g_readLength = length < BUFFER_LIMIT ? length : BUFFER_LIMIT;
    memcpy(g_read, bytes, g_readLength);
    g_readCount = count;
}

/* A 16-bit answer (first byte high) for the next I2C transfer, queued. */
void FakeCH341_PushI2C(uint16_t value)
{
    /* Up to 256 answers can wait; one more would overwrite the oldest. */
    g_i2c[g_i2cTail++ % 256] = value;
}
