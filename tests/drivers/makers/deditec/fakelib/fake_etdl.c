/* A stand-in for "ETDL.dll": every call is logged ("WriteDigital(3232235786,0,2,5)"). "status" and "connect"
 * answer the connection calls; of each pair of digital reads the first answers "di_first" and the second "di"
 * with the result "read_answer"; writes answer "write_answer"; analogue reads give "ai_milli" thousandths
 * with the result "ai_answer". */
#include "../../meilhaus/fakelib/fake_common.h"

uint16_t ETDL_Status(void)
{
    return (uint16_t)fakeGet("status", 0);
}

uint16_t ETDL_Connect(uint32_t address)
{
    fakeLog("Connect(%u)", address);
    return (uint16_t)fakeGet("connect", 0);
}

uint16_t ETDL_Disconnect(void)
{
    fakeLog("Disconnect");
    return 0;
}

uint16_t ReadDigital(uint32_t address, uint8_t bus, uint8_t module, uint8_t* value)
{
    fakeLog("ReadDigital(%u,%u,%u)", address, bus, module);
    const int32_t n = fakeGet("reads", 0) + 1;
    Fake_Set("reads", n);
    if (n % 2 == 1) {
        *value = (uint8_t)fakeGet("di_first", 0xAA);
        return 0;
    }
    *value = (uint8_t)fakeGet("di", 0);
    return (uint16_t)fakeGet("read_answer", 0);
}

uint16_t WriteDigital(uint32_t address, uint8_t bus, uint8_t module, uint8_t value)
{
    fakeLog("WriteDigital(%u,%u,%u,%u)", address, bus, module, value);
    return (uint16_t)fakeGet("write_answer", 0);
}

uint16_t ReadAnalog(uint32_t address, uint8_t bus, uint8_t type, uint8_t module, uint8_t channel,
                    void* result)
{
    fakeLog("ReadAnalog(%u,%u,%u,%u,%u)", address, bus, type, module, channel);
    const float value = (float)fakeGet("ai_milli", 0) / 1000.0f;
    memcpy(result, &value, sizeof value);
    return (uint16_t)fakeGet("ai_answer", 0);
}
