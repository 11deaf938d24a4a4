/* A stand-in for "ME630.dll": inputs answer "ttl" and "opto"; the relay word written is what it reads back
 * (a test may change "relay" to stand for a card that lost its word); with "error" set the card takes no word. */
#include "fake_common.h"

int32_t _me630DIGetTTLByte(int32_t board, int32_t* value)
{
    fakeLog("GetTTLByte(%d)", board);
    *value = fakeGet("ttl", 0);
    return 0;
}

int32_t _me630DIGetOptoByte(int32_t board, int32_t* value)
{
    fakeLog("GetOptoByte(%d)", board);
    *value = fakeGet("opto", 0);
    return 0;
}

int32_t _me630DOSetRelayWord(int32_t board, int32_t word)
{
    fakeLog("SetRelayWord(%d,%d)", board, word);
    if (fakeGet("error", 0))
        return fakeGet("error", 0);
    Fake_Set("relay", word);
    return 0;
}

int32_t _me630DIGetRelayWord(int32_t board, int32_t* word)
{
    fakeLog("GetRelayWord(%d)", board);
    *word = fakeGet("relay", 0);
    return 0;
}
