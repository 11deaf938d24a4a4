// The output rule over the parallel-port boards with outputs on the simulated port I/O: the Hygrosens relay
// card with watchdog, the ELV analyser and the CSI 7001.

#include <gtest/gtest.h>

#include "drivers/cards/lpt_boards/lpt_boards.h"
#include "drivers/cards/port_card_rig.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

constexpr int kLpt = 0x378;

// The analyser's two output latches: the low byte goes out at +0 and is taken on the control pattern 0, 6,
// the high byte at +0 taken on 5, 6; shown as "low high|".
std::string analyserLatches(const PortWrites& writes)
{
    std::string out;
    std::vector<unsigned> data;
    for (const auto& w : writes) {
        if (w.port == kLpt)
            data.push_back(w.value);
        if (w.port == kLpt + 2 && w.value == 5 && data.size() >= 2) {
            char text[32];
            std::snprintf(text, sizeof text, "%X %X|", data[data.size() - 2], data.back());
            out += text;
        }
    }
    return out;
}

} // namespace

TEST(OutputRule, EveryParallelPortBoardWithOutputs)
{
    RunTable({
        // The relays at +0, latched by a strobe at +2.
        PortCardKind("Hygrosens relay card with watchdog",
                     {CardAt<TWatchdogRel>(kLpt),
                      [](DeviceHarness& h, Pattern p) { DriveDigital(h, Labels("R", 1, 8), p); },
                      WritesAt(kLpt, {0}), "+0=FF|", "+0=55|", "+0=0|"}),
        // Inputs and outputs take turns: two steps write the outputs once.
        PortCardKind("ELV analyser",
                     {CardAt<TELVAnalyser>(kLpt),
                      [](DeviceHarness& h, Pattern p) { DriveDigital(h, Labels("A", 1, 12), p); }, analyserLatches,
                      "FF F|", "55 5|", "0 0|", 2}),
        PortCardKind("CSI 7001",
                     {CardAt<TCSI7001>(kLpt),
                      [](DeviceHarness& h, Pattern p) { DriveDigital(h, Labels("R", 1, 8), p); },
                      WritesAt(kLpt, {0}), "+0=FF|", "+0=55|", "+0=0|"}),
    });
}
