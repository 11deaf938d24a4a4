// The ELV M232 against a peer on a pty: ACK-ended phases, hexadecimal replies, the direction table.

#include <gtest/gtest.h>

#include "core/translation.h"
#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/elv_serial/m232.h"

using namespace mx;
using namespace mx::test;

namespace {

void Feed(PtyDevice<TM232>& p, const std::string& bytes)
{
    for (char c : bytes) {
        p.pty.send(std::string(1, c));
        ASSERT_TRUE(p.waitQueued(1));
        p.h->Step();
    }
}

const std::string kAck = "\x06";

// Lines 0 and 3 are outputs.
void TwoOutputs(TM232& d)
{
    M232Directions dirs;
    dirs.fill(true);
    dirs[0] = dirs[3] = false;
    d.SetDirections(dirs);
}

} // namespace

TEST(M232, PhasesEndOnAckAndRepliesAreHex)
{
    PtyDevice<TM232> p(4, TwoOutputs);
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    ASSERT_EQ(h.Component().InputCount, 2);
    ASSERT_EQ(h.Component().OutputCount, 6 + 6);
    h.SetLogic(0, true);  // line 0
    h.SetLogic(1, false); // line 3
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br2400);
    EXPECT_EQ(p.sent(4), M232Command("M0"));
    h.Step();
    EXPECT_EQ(p.sent(5), M232Command("WF7"));
    h.Step(2); // no ACK: the phase stays
    Feed(p, "x" + kAck);
    EXPECT_EQ(p.dev().Phase, 1);
    h.Step();
    EXPECT_EQ(p.sent(3), M232Command("w"));
    Feed(p, "A5" + kAck); // 1010 0101: inputs are lines 1, 2, 4..7
    EXPECT_EQ(h.Out("I02"), kHigh);
    EXPECT_EQ(h.Out("I01"), kLow);
    EXPECT_EQ(h.Out("I05"), kHigh);
    EXPECT_EQ(h.Out("I07"), kHigh);
    EXPECT_EQ(h.Out("I06"), kLow);
    h.Step();
    EXPECT_EQ(p.sent(4), M232Command("a0"));
    Feed(p, "3FF" + kAck);
    EXPECT_NEAR(double(h.Out("AN0")), 1023 * 5.0 / 1024, 1e-9); // 4.995
    EXPECT_EQ(p.dev().Phase, 0);
    h.Step(); // the output frame goes out every cycle
    EXPECT_EQ(p.sent(5), M232Command("WF7"));
    Feed(p, kAck);
    h.Step();
    EXPECT_EQ(p.sent(3), M232Command("w"));
    Feed(p, "00" + kAck);
    h.Step();
    EXPECT_EQ(p.sent(4), M232Command("a1"));
    // Talking on without ACK: the text is bounded and the ACK still ends the phase.
    Feed(p, "200" + std::string(30, '7') + kAck);
    EXPECT_NEAR(double(h.Out("AN1")), 512 * 5.0 / 1024, 1e-9);
    h.Stop();
}

TEST(M232, DirectionsTravelWithTheRecord)
{
    auto d = NewObject<TM232>();
    TwoOutputs(*d);
    d->SelectComPort(3);
    const QByteArray bytes = DeviceBytes(*d);
    auto copy = NewObject<TM232>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->Directions, d->Directions);
    EXPECT_EQ(copy->ComNumber(), 3);
    EXPECT_EQ(copy->Ports[0]->GetPinCount(), 2);
    EXPECT_EQ(copy->Ports[1]->GetPinCount(), 6);
    EXPECT_EQ(copy->Ports[0]->Pin(1).Label, "I03");
    // A table that does not fit the stored pins rebuilds them from the table.
    QByteArray wrong = bytes;
    wrong[wrong.size() - 1] = 0x08; // line 7 now an output (typed false)
    auto fixed = NewObject<TM232>();
    ReadDevice(*fixed, wrong);
    EXPECT_FALSE(fixed->Directions[7]);
    EXPECT_EQ(fixed->Ports[0]->GetPinCount(), 3);
    ClearSharedComPorts();
}

TEST(M232, DirectionRowsMovePinsAtOnceAndCancelRestores)
{
    BuildTranslationTable();
    auto h = DeviceHarness::Make<TM232>();
    auto& d = h->DeviceAs<TM232>();
    int outputsSeen = -1;
    PageRecorder pages;
    pages.answer = kPropCancel;
    pages.fill = [&](TPropPage& page) {
        auto* row = PageRecorder::Find<TComboProp>(page, "Digital 2");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->ItemIndex, 0);
        row->ItemIndex = 1;
        row->Edited();
        outputsSeen = d.Ports[0]->GetPinCount();
    };
    h->Component().EditProperties();
    EXPECT_EQ(outputsSeen, 1);
    EXPECT_EQ(d.Ports[0]->GetPinCount(), 0);
    EXPECT_TRUE(d.Directions[2]);

    pages.answer = kPropOk;
    h->Component().EditProperties();
    EXPECT_FALSE(d.Directions[2]);
    EXPECT_EQ(h->Component().InputCount, 1);
    EXPECT_EQ(d.Ports[0]->Pin(0).Label, "I02");
    ClearSharedComPorts();
    FreeTranslationTable();
}
