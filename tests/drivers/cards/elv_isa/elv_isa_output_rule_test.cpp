// The output rule over the ELV ISA cards with outputs on the simulated port I/O: the PIO32, the ADA8's
// converters and the ADA16-2's converters.

#include <gtest/gtest.h>

#include "drivers/cards/elv_isa/elv_isa.h"
#include "drivers/cards/port_card_rig.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

constexpr int kBase = 0x300;

// All eight converter inputs "DA0".."DA7" at one value per pattern.
std::function<void(DeviceHarness&, Pattern)> converters(Extended on, Extended other, Extended off)
{
    return [=](DeviceHarness& h, Pattern p) {
        for (int n = 0; n < 8; ++n)
            h.Set(h.InputIndex("DA" + std::to_string(n)), p == Pattern::On ? on : p == Pattern::Other ? other : off);
    };
}

// The ADA16-2 writes a channel as channel × 16 + the high four bits at +2, then the low byte at +1; shown
// as "channel:raw|".
std::string ada16Channels(const PortWrites& writes)
{
    std::string out;
    int high = -1;
    for (const auto& w : writes) {
        if (w.port == kBase + 2)
            high = w.value;
        else if (w.port == kBase + 1 && high >= 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%d:%X|", high >> 4, unsigned((high & 15) << 8 | w.value));
            out += text;
            high = -1;
        }
    }
    return out;
}

std::string repeated(const std::string& token, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += token;
    return out;
}

std::string channels(const char* raw)
{
    std::string out;
    for (int n = 0; n < 8; ++n)
        out += std::to_string(n) + ":" + raw + "|";
    return out;
}

} // namespace

TEST(OutputRule, EveryElvIsaCardWithOutputs)
{
    std::vector<std::string> pio = Labels("1A", 1, 16);
    for (const auto& more : {Labels("2A", 2, 9), Labels("3A", 2, 9)})
        pio.insert(pio.end(), more.begin(), more.end());
    RunTable({
        // Two output words at +0 and +2.
        PortCardKind("PIO32", {CardAt<TPIO32>(kBase), [pio](DeviceHarness& h, Pattern p) { DriveDigital(h, pio, p); },
                               WritesAt(kBase, {0, 2}), "+0=FFFF|+2=FFFF|", "+0=5555|+2=5555|", "+0=0|+2=0|"}),
        // One converter per two steps (load, then release), its byte at +2; 0..2.55 V in 255 steps.
        PortCardKind("ADA8 converters", {CardAt<TADA8>(kBase), converters(2.55L, 2.54L, 0), WritesAt(kBase, {2}),
                                         repeated("+2=FF|", 8), repeated("+2=FE|", 8), repeated("+2=0|", 8), 16}),
        // One converter per step; -2..2 V in 4095 steps.
        PortCardKind("ADA16-2 converters", {CardAt<TADA162>(kBase), converters(2, 1.999L, -2), ada16Channels,
                                            channels("FFF"), channels("FFE"), channels("0"), 8}),
    });
}
