// H-TRONIC Bluetooth modules against a peer on a pty: the input poll and its 17-byte answer, output changes
// held back while a poll is open, the HB628 watchdog command, and the restart after 5 s of silence.

#include <gtest/gtest.h>

#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/htronic/htronic_bluetooth.h"
#include "drivers/makers/record_roundtrip.h"
#include "platform/clock.h"

using namespace mx;
using namespace mx::test;

namespace {

std::string InputAnswer(int high0, int low0)
{
    std::string b(17, '\0');
    b[0] = char(high0);
    b[1] = char(low0);
    return b;
}

} // namespace

TEST(HTronicBluetooth, PollAnswerAndOutputsBetweenPolls)
{
    PtyDevice<THTronic_BT_Modul> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (int i = 0; i < 8; ++i)
        h.SetLogic(i, false); // unwired inputs read HIGH
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->ReadTimeout(), 3000u);
    h.Step(); // the first step sends the outputs
    EXPECT_EQ(p.sent(5), Bytes({99, 49, 57, 0, 255}));
    p.pty.send(std::string(6, 'k'));
    ASSERT_TRUE(p.waitQueued(6));
    h.Step(); // the answer
    h.Step(); // now the poll
    EXPECT_EQ(p.sent(3), "c09");
    // An output change while the poll is open waits for its answer.
    h.SetLogic(h.InputIndex("DO0"), true);
    h.SetLogic(h.InputIndex("DO1"), true);
    h.Step(2);
    EXPECT_EQ(p.sent(0), "");
    p.pty.send(InputAnswer(0xF0 | 18, 52).substr(0, 9));
    ASSERT_TRUE(p.waitQueued(9));
    h.Step();
    EXPECT_EQ(h.Out("AIN0"), 0);
    p.pty.send(InputAnswer(0xF0 | 18, 52).substr(9));
    ASSERT_TRUE(p.waitQueued(8));
    h.Step();
    EXPECT_NEAR(double(h.Out("AIN0")), 0.564, 1e-9); // the high nibble of the first byte does not count
    h.Step();
    EXPECT_EQ(p.sent(5), Bytes({99, 49, 57, 3, 252}));
    h.Stop();
}

TEST(HTronicBluetooth, SilenceRestartsTheConnection)
{
    FakeClock clock;
    Clock* previous = SetClock(&clock);
    {
        PtyDevice<THTronic_HB627> p;
        ASSERT_TRUE(p.ok);
        DeviceHarness& h = *p.h;
        ASSERT_EQ(p.dev().Ports.size(), 1u);
        h.Start();
        h.Step();
        EXPECT_EQ(p.sent(3), "c09");
        clock.AdvanceMs(5000);
        h.Step(2);
        EXPECT_EQ(p.sent(0), ""); // still within the limit
        clock.AdvanceMs(1);
        h.Step(); // the limit passed: error
        h.Step(); // restart
        EXPECT_TRUE(p.dev().SharedComPort()->IsOpen());
        h.Step();
        EXPECT_EQ(p.sent(3), "c09");
        h.Stop();
    }
    SetClock(previous);
}

TEST(HTronicBluetooth, Hb628WatchdogAtRunStartAndInItsRecord)
{
    PtyDevice<THTronic_HB628> p(4, [](THTronic_HB628& d) { d.Watchdog = true; });
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.Start();
    EXPECT_EQ(p.sent(4), "c101");
    h.Step();
    EXPECT_EQ(p.sent(0), ""); // the watchdog answer is awaited first
    p.pty.send(std::string(6, 'k'));
    ASSERT_TRUE(p.waitQueued(6));
    h.Step(); // the answer taken, the poll follows in the same step
    EXPECT_EQ(p.sent(3), "c09");
    h.Stop();

    const QByteArray bytes = DeviceRecord(p.dev());
    const auto back = ReadDeviceRecord<THTronic_HB628>(bytes);
    EXPECT_TRUE(back->Watchdog);
    EXPECT_EQ(back->ComNumber(), 4);
}
