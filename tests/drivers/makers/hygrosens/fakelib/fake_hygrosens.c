/* A stand-in for the Hygrosens card libraries: 32 slots holding scripted cards (FakeHt_SetCard with the id
 * OpenDevice answers), the entry points of all three families, each logging its call ("OpenDevice(1)",
 * "PB_ReadByte(0,5)", "I2C_WriteBlock(0,144,84 255)"). An empty slot, or one FakeHt_FailSlot marked, reports
 * an error through GetDeviceError. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Calls are appended until FakeHt_Reset. g_length counts the text without its terminator, so the
   next line overwrites the old '\0'. */
static char g_log[1 << 16];
static size_t g_length;
/* An id of 0 marks an empty slot. */
static int32_t g_ids[32];
/* The error a marked slot will report; settle() copies it to g_error at the slot's next call. */
static int32_t g_fail[32];
static int32_t g_error[32];
static int32_t g_inputByte;
static uint8_t g_block[16];

static void logText(const char* text)
{
    size_t n = strlen(text);
    /* The 2 is for the newline and the terminator. A line that does not fit is dropped whole, so
       the log never ends in half a call. */
    if (g_length + n + 2 > sizeof g_log)
        return;
    memcpy(g_log + g_length, text, n);
    g_length += n;
    g_log[g_length++] = '\n';
    g_log[g_length] = '\0';
}

/* An empty rest drops the comma too: slot 2 gives "CloseDevice(2)", with rest "5" it gives
   "PB_ReadByte(2,5)". */
static void logCall(const char* name, int32_t slot, const char* rest)
{
    char line[256];
    snprintf(line, sizeof line, "%s(%d%s%s)", name, slot, rest[0] ? "," : "", rest);
    logText(line);
}

static int slotOk(int32_t slot)
{
    return slot >= 0 && slot < 32;
}

/* Decides what GetDeviceError reports after a call. An empty slot gives 1 whatever FakeHt_FailSlot
   set; an occupied one gives its g_fail value, where 0 also clears an earlier error. */
static void settle(int32_t slot)
{
    if (slotOk(slot))
        g_error[slot] = g_ids[slot] == 0 ? 1 : g_fail[slot];
}

static void bytesText(char* out, size_t size, const uint8_t* bytes, int32_t count)
{
    size_t at = 0;
    out[0] = '\0';
    /* Five bytes are the most one round needs: a blank, three digits and the terminator. Bytes
       that no longer fit are left out of the text. */
    for (int32_t i = 0; i < count && at + 5 < size; ++i)
        at += (size_t)snprintf(out + at, size - at, i ? " %u" : "%u", bytes[i]);
}

void FakeHt_Reset(void)
{
    g_length = 0;
    g_log[0] = '\0';
    memset(g_ids, 0, sizeof g_ids);
    memset(g_fail, 0, sizeof g_fail);
    memset(g_error, 0, sizeof g_error);
    g_inputByte = 0;
    memset(g_block, 0, sizeof g_block);
}
const char* FakeHt_Log(void) { return g_log; }
void FakeHt_SetCard(int32_t slot, int32_t id) { if (slotOk(slot)) g_ids[slot] = id; }
void FakeHt_FailSlot(int32_t slot, int32_t error) { if (slotOk(slot)) g_fail[slot] = error; }
void FakeHt_SetInputByte(int32_t value) { g_inputByte = value; }
/* At most 16 bytes are kept. A shorter block leaves the tail of the previous one in place. */
void FakeHt_SetBlock(const uint8_t* bytes, int32_t count)
{
    if (count > (int32_t)sizeof g_block)
        count = (int32_t)sizeof g_block;
    memcpy(g_block, bytes, (size_t)count);
}

int32_t OpenDevice(int32_t slot, const char* driver, int32_t a, int32_t b)
{
    char rest[64];
    (void)a;
    (void)b;
    snprintf(rest, sizeof rest, "%s", driver ? driver : "");
    logCall("OpenDevice", slot, rest);
    settle(slot);
    /* Card 0x105 answers 0x7A0105, and an empty slot still answers 0x7A0000, so a caller has to
       ask GetDeviceError and mask the id. */
    return slotOk(slot) ? g_ids[slot] | 0x7A0000 : 0; /* the high bits carry nothing */
}

void CloseDevice(int32_t slot) { logCall("CloseDevice", slot, ""); }
void SetDeviceEnabled(int32_t slot, int32_t enable)
{
    char rest[16];
    snprintf(rest, sizeof rest, "%d", enable);
    logCall("SetDeviceEnabled", slot, rest);
}
void SetDeviceDisabled(int32_t slot) { logCall("SetDeviceDisabled", slot, ""); }
int32_t GetDeviceError(int32_t slot) { return slotOk(slot) ? g_error[slot] : 1; }

int32_t PB_ReadByte(int32_t slot, int32_t outputs)
{
    char rest[16];
    snprintf(rest, sizeof rest, "%d", outputs);
    logCall("PB_ReadByte", slot, rest);
    settle(slot);
    /* The byte is returned even when settle() recorded an error, which lets a test see whether the
       caller checks. */
    return g_inputByte;
}

#ifdef FAKE_HT_BLOCKS
/* Exists only in builds with FAKE_HT_BLOCKS; elsewhere a binding finds no such name. */
void PB_WriteBlockInc(int32_t slot, int32_t address, uint8_t* buffer, int32_t count)
{
    char rest[96], bytes[80];
    bytesText(bytes, sizeof bytes, buffer, count);
    snprintf(rest, sizeof rest, "%d,%s", address, bytes);
    logCall("PB_WriteBlockInc", slot, rest);
    settle(slot);
}

void PB_ReadBlockInc(int32_t slot, int32_t address, uint8_t* buffer, int32_t count)
{
    char rest[32];
    snprintf(rest, sizeof rest, "%d,%d", address, count);
    logCall("PB_ReadBlockInc", slot, rest);
    settle(slot);
    /* Bytes of the caller's buffer beyond the 16th stay untouched. */
    if (count > (int32_t)sizeof g_block)
        count = (int32_t)sizeof g_block;
    memcpy(buffer, g_block, (size_t)count);
}
#endif

void I2C_ReadBlock(int32_t slot, int32_t address, uint8_t* buffer, int32_t count)
{
    char rest[32];
    snprintf(rest, sizeof rest, "%d,%d", address, count);
    logCall("I2C_ReadBlock", slot, rest);
    settle(slot);
    if (count > (int32_t)sizeof g_block)
        count = (int32_t)sizeof g_block;
    /* The copy starts at the front of the block whatever the address, which is only logged. */
    memcpy(buffer, g_block, (size_t)count);
}

void I2C_WriteBlock(int32_t slot, int32_t address, uint8_t* buffer, int32_t count)
{
    char rest[96], bytes[80];
    bytesText(bytes, sizeof bytes, buffer, count);
    snprintf(rest, sizeof rest, "%d,%s", address, bytes);
    logCall("I2C_WriteBlock", slot, rest);
    settle(slot);
}
