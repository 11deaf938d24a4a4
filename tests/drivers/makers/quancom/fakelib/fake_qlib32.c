/* A stand-in for "QLIB32.dll": every call is logged ("WriteDO8(77,0,5,0)"); a card opens with the handle
 * "handle" (77 unless scripted, 0 = the card does not open); reads answer "di" (and "dihi" for the upper 32
 * bits of ReadDI64), "ad" and "special"; writes answer "error" (0, taken, unless scripted). */
#include "../../meilhaus/fakelib/fake_common.h"

/* Type and number go only into the log: whichever card is asked for, the handle is the same, so a
   test tells cards apart by the logged call alone. */
uint32_t QAPIExtOpenCard(uint32_t type, uint32_t number)
{
    fakeLog("OpenCard(%u,%u)", type, number);
    return (uint32_t)fakeGet("handle", 77);
}

/* The close answers 0 whatever is scripted, and the handle is not compared with the one handed
   out. */
uint32_t QAPIExtCloseCard(uint32_t handle)
{
    fakeLog("CloseCard(%u)", handle);
    return 0;
}

/* `##bits` builds the function name and `#bits` the log text, so WRITE_DO(8) defines
   QAPIExtWriteDO8 and logs "WriteDO8(...)". The value is logged unmasked: bits above the width
   would show up in the log. */
#define WRITE_DO(bits)                                                                                       \
    uint32_t QAPIExtWriteDO##bits(uint32_t handle, uint32_t channel, uint32_t value, uint32_t mode)          \
    {                                                                                                        \
        fakeLog("WriteDO" #bits "(%u,%u,%u,%u)", handle, channel, value, mode);                              \
        return (uint32_t)fakeGet("error", 0);                                                                \
    }
WRITE_DO(1)
WRITE_DO(8)
WRITE_DO(16)
WRITE_DO(32)

uint32_t QAPIExtWriteDO64(uint32_t handle, uint32_t channel, uint64_t value, uint32_t mode)
{
    /* The value is logged as two 32-bit words, lower word first: with only bit 32 set, the words
       read 0 and then 1. */
    fakeLog("WriteDO64(%u,%u,%u,%u,%u)", handle, channel, (uint32_t)value, (uint32_t)(value >> 32), mode);
    return (uint32_t)fakeGet("error", 0);
}

/* The scripted "di" is returned whole and not cut to the width, so a script for ReadDI8 should
   stay within 0 .. 255. */
#define READ_DI(bits)                                                                                        \
    uint32_t QAPIExtReadDI##bits(uint32_t handle, uint32_t channel, uint32_t mode)                           \
    {                                                                                                        \
        fakeLog("ReadDI" #bits "(%u,%u,%u)", handle, channel, mode);                                         \
        return (uint32_t)fakeGet("di", 0);                                                                   \
    }
READ_DI(1)
READ_DI(8)
READ_DI(16)
READ_DI(32)

uint64_t QAPIExtReadDI64(uint32_t handle, uint32_t channel, uint32_t mode)
{
    fakeLog("ReadDI64(%u,%u,%u)", handle, channel, mode);
    /* The casts to uint32_t keep a scripted negative number from being sign-extended: a lower half
       of int32_t(0x80000001) would otherwise fill the upper word with ones. */
    return ((uint64_t)(uint32_t)fakeGet("dihi", 0) << 32) | (uint32_t)fakeGet("di", 0);
}

uint32_t QAPIExtWriteDA(uint32_t handle, uint32_t channel, uint32_t value, uint32_t mode)
{
    /* Printed as signed, unlike the digital writes, so 0xFFFFFFFF appears as -1. */
    fakeLog("WriteDA(%u,%u,%d,%u)", handle, channel, (int32_t)value, mode);
    return (uint32_t)fakeGet("error", 0);
}

/* Shares the key "error" with the writes: a script that refuses a write refuses the latch too. */
uint32_t QAPIExtLatchDA(uint32_t handle)
{
    fakeLog("LatchDA(%u)", handle);
    return (uint32_t)fakeGet("error", 0);
}

int32_t QAPIExtReadAD(uint32_t handle, uint32_t channel, uint32_t mode)
{
    fakeLog("ReadAD(%u,%u,%u)", handle, channel, mode);
    return fakeGet("ad", 0);
}

void* QAPIGetLastErrorStringEx(void)
{
    /* The request is logged, but the null result means that there is no error text to show. */
    fakeLog("GetLastErrorStringEx");
    return 0;
}

int32_t QAPIExtSpecial(uint32_t handle, uint32_t job, uint32_t param1, uint32_t param2)
{
    fakeLog("Special(%u,%u,%u,%u)", handle, job, param1, param2);
    return fakeGet("special", 0);
}
