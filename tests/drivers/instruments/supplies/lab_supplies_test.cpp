// The text-command supplies (LPS-300, DIGI 35) on a pty: every command at the first step of a run (nothing in
// the run start), only changes afterwards, the LPS-300's read-back turns and the DIGI 35's number texts.

#include <gtest/gtest.h>

#include "drivers/instruments/supplies/lab_supplies.h"
#include "drivers/serial/serial_drivers_support.h"
#include "io/io_services.h"
#include "supplies_support.h"

using namespace mx;
using namespace mx::test;

TEST(SupplyNumbers, TextsOfBothSupplies)
{
    const std::pair<Extended, const char*> lps[] = {
        {12.5L, "12.5"}, {0, "0"}, {30, "30"}, {0.0001L, "0.0001"}, {0.00001L, "0.00001"},
        {1.23e-7L, "0.000000123"}, {2.5e16L, "25000000000000000"}, {-0.00002L, "-0.00002"}};
    for (const auto& [v, text] : lps)
        EXPECT_EQ(SupplyNumberText(v), text) << double(v);

    const std::pair<Extended, const char*> digi[] = {
        {5, "050"}, {35, "350"}, {15, "150"}, {0.5L, "005"}, {0.25L, "002"}, {0, "000"}};
    for (const auto& [v, text] : digi)
        EXPECT_EQ(Digi35NumberText(v), text) << double(v);
}

TEST(MotechLps300, FirstStepSendsAllThenOnlyChangesAndOutputEnableRepeatsVdd)
{
    FastWaits waits;
    PtyDevice<TMotech_LPS305> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (const char* name : {"OE", "I1+", "I2-", "VD3", "BPE", "LOW"})
        h.Set(h.InputIndex(name), 0);
    h.Set(h.InputIndex("V1+"), 12.5L);
    h.Set(h.InputIndex("V2-"), 0.00001L);
    h.SetLogic(h.InputIndex("TR1"), true);
    h.SetLogic(h.InputIndex("TR2"), true);
    h.SetLogic(h.InputIndex("VD5"), true);
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br2400);
    EXPECT_EQ(p.sent(0), "") << "nothing before the circuit's first step";
    h.Step(); // the control port's turn comes first
    EXPECT_EQ(p.sent(70), "VSET1 12.5\rVSET2 0.00001\rOUT0\rISET1 0\rISET2 0\rTRACK0\rVDD5\rBEEP0\rLOWA0\r");
    h.Step(); // status turn
    EXPECT_EQ(p.sent(6), "VOUT1\r");
    h.Step(); // control turn: nothing changed
    EXPECT_EQ(p.sent(0), "");
    h.Step(); // status turn: no answer, asked again
    EXPECT_EQ(p.sent(6), "VOUT1\r");
    h.SetLogic(h.InputIndex("OE"), true);
    h.SetLogic(h.InputIndex("TR2"), false);
    h.Step();
    EXPECT_EQ(p.sent(17), "OUT1\rTRACK1\rVDD5\r");
    h.Stop();
}

TEST(MotechLps300, ReadBackCyclesThroughVoltagesAndStatusWord)
{
    FastWaits waits;
    PtyDevice<TMotech_LPS305> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (const char* name : {"V1+", "V2-", "TR1", "OE", "CC1", "FAN"})
        h.WireOutput(h.OutputIndex(name));
    for (const char* name : {"V1+", "V2-", "OE", "I1+", "I2-", "TR1", "TR2", "VD3", "VD5", "BPE", "LOW"})
        h.Set(h.InputIndex(name), 0);
    h.Start();
    h.Step(); // the control turn sends every command
    p.pty.receiveWithin();
    // A status turn with the reply queued before it, checking the query sent, then a control turn.
    auto statusTurn = [&](const std::string& reply, const std::string& query) {
        if (!reply.empty()) {
            p.pty.send(reply);
            p.waitQueued(int(reply.size()));
        }
        h.Step();
        EXPECT_EQ(p.sent(query.size()), query);
        h.Step();
    };
    statusTurn("12.5\r\n", "VOUT1\r");
    EXPECT_EQ(h.Out("V1+"), 12.5L);
    statusTurn("ERROR\r\n", "VOUT2\r");
    EXPECT_EQ(h.Out("V2-"), 0);
    statusTurn("", "VOUT2\r"); // silent: asked again
    statusTurn("3.", "VOUT2\r"); // half a line waits for its end
    EXPECT_EQ(h.Out("V2-"), 0);
    statusTurn("25\r\n", "VOUT2\r");
    EXPECT_EQ(h.Out("V2-"), 3.25L);
    statusTurn("72\r\n", "STATUS\r");
    EXPECT_EQ(h.Out("TR1"), kHigh);
    EXPECT_EQ(h.Out("OE"), kHigh);
    EXPECT_EQ(h.Out("CC1"), kLow);
    EXPECT_EQ(h.Out("FAN"), kLow);
    statusTurn("", "VOUT1\r");
    h.Stop();
}

TEST(VoltcraftDigi35, ClampedHundredthsAndKeyboardReleasedAtStop)
{
    FastWaits waits(true);
    PtyDevice<TVoltcraft_Digi35CPU> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.Set(0, 5);
    h.Set(1, 1.5L);
    h.SetLogic(2, false);
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->FlowControl, TFlowControl::fcNone);
    EXPECT_EQ(p.sent(0), "") << "nothing before the circuit's first step";
    h.Step();
    EXPECT_EQ(p.sent(14), "V050\r\nC150\r\nL\r");
    h.Step();
    EXPECT_EQ(p.sent(0), "");
    h.Set(0, 40);
    h.Set(1, 0.05L);
    h.SetLogic(2, true);
    h.Step();
    EXPECT_EQ(p.sent(14), "V350\r\nC005\r\nE\r");
    EXPECT_EQ(p.dev().Ports[0]->Pin(0).Value, 40); // the pin keeps the circuit's value
    h.Set(0, -3);
    h.Step();
    EXPECT_EQ(p.sent(6), "V000\r\n");
    waits.farEnd = p.pty.master();
    h.Stop();
    waits.farEnd = -1;
    EXPECT_EQ(p.sent(2), "E\r");
}
