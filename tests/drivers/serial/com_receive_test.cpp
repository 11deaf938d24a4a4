// The receive kinds and the request/response exchange of the generic COM components on a pty.

#include <gtest/gtest.h>

#include "core/numtext.h"
#include "drivers/serial/com_interface.h"
#include "serial_drivers_support.h"

using namespace mx;
using namespace mx::test;

namespace {

// A falling clock edge (the trigger step itself does not read).
void trigger(DeviceHarness& h)
{
    // Input 0 is |CK in the receive kinds. The high step comes first so that the low one is a
    // fall, whatever level the input had before.
    h.SetLogic(0, true);
    h.Step();
    h.SetLogic(0, false);
    h.Step();
}

} // namespace

TEST(ComReceive, ClockKindsCountOneInputThatNoPortPinStandsFor)
{
    ScopedComMap map;
    auto h = DeviceHarness::Make<TComZahlEmpfangen>();
    EXPECT_EQ(h->Component().InputCount, 1);
    EXPECT_EQ(h->Component().Inputs[0]->Name, "|CK");
    EXPECT_EQ(h->Component().OutputCount, 2);
    EXPECT_EQ(h->OutputIndex("Z"), 1);
    EXPECT_EQ(h->OutputIndex("BSY"), 0);
    auto s = DeviceHarness::Make<TComRequestResponse>();
    EXPECT_EQ(s->Component().InputCount, 5);
    EXPECT_EQ(s->Component().OutputCount, 3);
    EXPECT_EQ(s->InputIndex("RDL"), 4);
    ClearSharedComPorts();
}

TEST(ComReceive, ByteOnePerTrigger)
{
    PtyDevice<TComByteEmpfangen> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.Start();
    p.pty.send(Bytes({0xA5, 0x01}));
    // Waits until both bytes are in the port's receive queue; otherwise the step could run before
    // the pty has delivered them and the result would depend on timing.
    ASSERT_TRUE(p.waitQueued(2));
    h.Step(2);
    EXPECT_EQ(h.Out("BSY"), 0); // not triggered: nothing read
    trigger(h);
    EXPECT_EQ(h.Out("BSY"), kHigh);
    h.Step();
    EXPECT_EQ(h.Out("BSY"), 0);
    // Bit i goes to DIi, lowest bit first: 0xA5 is 1010 0101, so DI0, DI2, DI5 and DI7 are high
    // and the others low.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(h.Out(("DI" + std::to_string(i)).c_str()), (0xA5 >> i) & 1 ? kHigh : kLow) << i;
    EXPECT_EQ(p.dev().SharedComPort()->InQueCount(), 1); // the next byte waits for the next trigger
    h.Stop();
}

TEST(ComReceive, ValueAtTheTerminator)
{
    // The number is read by the locale's rules, so the C locale is set to make the point in "12.5"
    // the decimal sign.
    ScopedNumberLocale c(QLocale::c());
    PtyDevice<TComZahlEmpfangen> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.Start();
    trigger(h);
    p.pty.send("12.5\r");
    ASSERT_TRUE(p.waitQueued(5));
    h.Step();
    EXPECT_EQ(h.Out("Z"), 12.5L);
    EXPECT_EQ(h.Out("BSY"), 0);

    // A two-byte terminator needs both; garbage before the number is kept to the last 250 characters.
    auto& port = static_cast<TComZahlInPort&>(*p.dev().Ports[0]);
    // The text lists decimal byte codes, so this sets CR LF. It is changed during the run and
    // applies to the next trigger.
    port.SetSyncChars("13 10");
    trigger(h);
    // 402 bytes arrive, more than the buffer holds. The oldest go first, so the 7 survives, and
    // BSY stays high because LF has not come yet.
    p.pty.send(std::string(400, 'x') + "7\r");
    ASSERT_TRUE(p.waitQueued(402));
    h.Step();
    EXPECT_EQ(h.Out("BSY"), kHigh);
    EXPECT_EQ(port.Buffer.size(), kComReceiveBuffer);
    p.pty.send("\n");
    ASSERT_TRUE(p.waitQueued(1));
    h.Step();
    EXPECT_EQ(h.Out("Z"), 7.0L);
    EXPECT_EQ(h.Out("BSY"), 0);
    h.Stop();
}

TEST(ComReceive, TextWithAndWithoutSyncWait)
{
    struct Case {
        bool syncWait;
        std::string text;
        int left;
    };
    // Without sync wait the read ends at the first CR and leaves "CD" and CR, 3 bytes, in the
    // queue. With it the read runs to the last CR queued: the inner CR stays in the text, the
    // final one is dropped and nothing is left.
    for (const Case& c : {Case{false, "AB", 3}, Case{true, "AB\rCD", 0}}) {
        SCOPED_TRACE(c.syncWait);
        PtyDevice<TComStringEmpfangen> p;
        ASSERT_TRUE(p.ok);
        DeviceHarness& h = *p.h;
        static_cast<TComInPort&>(*p.dev().Ports[0]).SetSyncWait(c.syncWait);
        h.Start();
        trigger(h);
        p.pty.send("AB\rCD\r");
        ASSERT_TRUE(p.waitQueued(6));
        h.Step();
        EXPECT_EQ(h.OutText(h.OutputIndex("$")), c.text);
        EXPECT_EQ(h.Out("BSY"), 0);
        EXPECT_EQ(p.dev().SharedComPort()->InQueCount(), c.left);
        h.Stop();
    }
}

TEST(ComReceive, RequestResponseByTerminatorAndByLength)
{
    PtyDevice<TComRequestResponse> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    p.dev().HeaderText = "$02";
    p.dev().TrailerText = "$03";
    // The texts were assigned directly, so they must be parsed into frame bytes here. "$02" is one
    // hex byte, which makes the request 1 + 3 + 1 = 5 bytes long.
    p.dev().ParseFrame();
    const int ck = h.InputIndex("|CK");
    h.SetText(h.InputIndex("$REQ"), "REQ");
    // With RDL left open the length is unknown and the answer ends at the terminator.
    h.Open(h.InputIndex("RDL"));
    h.SetLogic(ck, true);
    h.Start();
    h.Step();
    h.SetLogic(ck, false);
    h.Step();
    EXPECT_EQ(h.Out("BSY"), kHigh);
    EXPECT_EQ(p.sent(5), Bytes({2}) + "REQ" + Bytes({3}));
    p.pty.send("OK 1");
    ASSERT_TRUE(p.waitQueued(4));
    h.Step();
    EXPECT_EQ(h.Out("BSY"), kHigh); // no terminator yet
    p.pty.send("\r");
    ASSERT_TRUE(p.waitQueued(1));
    h.Step();
    EXPECT_EQ(h.OutText(h.OutputIndex("$RES")), "OK 1");
    EXPECT_EQ(h.Out("BSY"), 0);
    EXPECT_EQ(h.Out("ERR"), 0);
    h.Stop();

    // Wired RDL: exactly that many bytes, whatever they are; out-of-range lengths are clamped.
    h.Set(h.InputIndex("RDL"), 4);
    h.SetLogic(ck, true);
    h.Start();
    h.Step();
    h.SetLogic(ck, false);
    h.Step();
    p.sent(5);
    // CR and NUL count as data when the length is given: the answer is the first 4 of these 6
    // bytes, and the CR in second place does not end it.
    p.pty.send(Bytes({'a', 13, 0, 'b', 'c', 'd'}));
    ASSERT_TRUE(p.waitQueued(6));
    h.Step();
    EXPECT_EQ(h.OutText(h.OutputIndex("$RES")), Bytes({'a', 13, 0, 'b'}));
    auto& port = static_cast<TComRequestResponsePort&>(*p.dev().Ports[0]);
    // Lengths stay within 1 to 995. The 2.5 gives 2, a result that cutting off and rounding to
    // even share, so this case does not tell them apart.
    for (auto [rdl, expected] : {std::pair<Extended, int>{1000, 995}, {-3, 1}, {2.5L, 2}}) {
        h.Set(h.InputIndex("RDL"), rdl);
        h.SetLogic(ck, true);
        h.Step();
        h.SetLogic(ck, false);
        h.Step();
        EXPECT_EQ(port.ExpectedLength, expected) << double(rdl);
        // No answer is sent in this loop, so each request would go on waiting; the break brings
        // BSY back to 0 before the next length is tried.
        h.SetLogic(h.InputIndex("|BRK"), true);
        h.Step();
        h.SetLogic(h.InputIndex("|BRK"), false);
        h.Step(); // the break ends the wait
        EXPECT_EQ(h.Out("BSY"), 0);
    }
    // What is left of an answer cut short by a break is not part of the next one.
    h.Set(h.InputIndex("RDL"), 4);
    h.SetLogic(ck, true);
    h.Step();
    h.SetLogic(ck, false);
    h.Step();
    p.pty.send("xy");
    ASSERT_TRUE(p.waitQueued(2));
    // This step lets the device take in "xy", half of the four bytes it waits for, before the
    // break. If they were kept, the next answer would read "xy12".
    h.Step();
    h.SetLogic(h.InputIndex("|BRK"), true);
    h.Step();
    h.SetLogic(h.InputIndex("|BRK"), false);
    h.Step();
    h.SetLogic(ck, true);
    h.Step();
    h.SetLogic(ck, false);
    h.Step();
    p.pty.send("1234");
    ASSERT_TRUE(p.waitQueued(4));
    h.Step();
    EXPECT_EQ(h.OutText(h.OutputIndex("$RES")), "1234");
    h.Stop();
}

TEST(ComReceive, RequestOnAClosedPortRaisesErrorAndSendsNothing)
{
    ScopedComMap map;
    map.mapMissing(6);
    // The device is built by hand so that COM 6 is selected before the harness takes ownership of
    // it.
    auto device = NewObject<TComRequestResponse>();
    device->SelectComPort(6);
    DeviceHarness h(std::move(device));
    h.SetLogic(0, true);
    h.Start();
    h.Step();
    h.SetLogic(0, false);
    h.Step();
    EXPECT_EQ(h.Out("ERR"), kHigh);
    // A request that fails at once must not leave the device waiting for an answer.
    EXPECT_EQ(h.Out("BSY"), 0);
    h.Stop();
    ClearSharedComPorts();
}
