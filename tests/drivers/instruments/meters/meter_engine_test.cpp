/*
 * Checks how a serial multimeter's engine cuts bytes into frames and how its watchdog treats
 * silence, then channel naming and the window timer. In the fixture's tests, bytes written to a
 * pty reach the meter as COM 3; the first ones open a gather window, whose expiry hands the
 * collected text to the decoder. Bytes arrive in real time, but windows and watchdog ticks move
 * only with AdvanceMs. So a test pumps the event loop until its bytes are there and advances the
 * clock afterwards, or the window would close on part of a frame.
 */
#include <gtest/gtest.h>

#include "core/translation.h"
#include "drivers/instruments/meters/meter_model.h"
#include "io/serial/serial_test_support.h"

namespace mx {
namespace {

using test::Pty;
using test::PumpUntil;
using test::ScopedComMap;

// Records the frames the engine hands to the decoder.
class TRecordingMeter : public TSerialMultimeter {
public:
    // The timers must stop here, while the vector and the overrides still exist; by the time the
    // base destructor runs, both are gone.
    ~TRecordingMeter() override { StopTimers(); }
    bool DecodeFrame(const AnsiString& frame) override
    {
        // Recorded before the verdict, so a rejected frame shows up in the list too.
        frames.push_back(frame);
        if (accept)
            SetKanalWert(1, 1.5);
        return accept;
    }
    void SendRequest() override
    {
        // Counts the attempt, not the bytes sent: a request made on a closed port counts as well.
        ++requests;
        TSerialMultimeter::SendRequest();
    }
    std::vector<AnsiString> frames;
    bool accept = true;
    int requests = 0;
};

class MeterEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(map.map(3, pty.path()));
    }

    // Waits until the receive event opened the gather window and the queue holds `queued` bytes, then closes
    // the window on the manual timer.
    void gather(int queued)
    {
        // The window must be running before the clock moves, otherwise the 200 ms would pass
        // without closing anything.
        ASSERT_TRUE(PumpUntil([&] { return meter.GatherTimer().Running(); }));
        ASSERT_TRUE(PumpUntil([&] { return meter.Port().InQueCount() >= queued; }));
        timers.AdvanceMs(200);
        ASSERT_FALSE(meter.GatherTimer().Running());
    }

    // Declaration order matters: the manual backend is installed before the meter is constructed
    // and removed after it is destroyed, so the meter's timers stay on the manual clock.
    ScopedComMap map;
    Pty pty;
    ManualMMTimerBackend timers;
    ScopedMMTimerBackend useTimers{timers};
    TRecordingMeter meter;
};

TEST_F(MeterEngineTest, BurstsWithinTheWindowAreOneFrame)
{
    meter.SetComPort(3);
    ASSERT_TRUE(meter.Port().IsOpen());
    EXPECT_EQ(pty.receive(1), "D"); // SetComPort asks at once
    EXPECT_EQ(meter.ReceiveFlag(), false);

    pty.send("DC  -1");
    ASSERT_TRUE(PumpUntil([&] { return meter.GatherTimer().Running(); }));
    pty.send(".234 V\r");
    // The 6 bytes of the first burst were read when the window opened, so only the 7 of the second
    // are awaited in the queue.
    gather(7);
    ASSERT_EQ(meter.frames.size(), 1u);
    EXPECT_EQ(meter.frames[0], "DC  -1.234 V\r");
    EXPECT_TRUE(meter.ReceiveFlag());
    EXPECT_TRUE(meter.FrameSeen());
    EXPECT_EQ(meter.GetKanalWert(1), 1.5L);
    EXPECT_EQ(pty.receive(1), "D"); // the next request
    EXPECT_EQ(meter.requests, 2);
}

TEST_F(MeterEngineTest, ZeroBytesStayInBothReads)
{
    meter.SetComPort(3);
    pty.receive(1);
    // The explicit length keeps the zero byte; without it the string would end after "ab".
    pty.send(std::string("ab\0cd", 5));
    ASSERT_TRUE(PumpUntil([&] { return meter.GatherTimer().Running(); }));
    pty.send(std::string("x\0y", 3));
    gather(3);
    ASSERT_EQ(meter.frames.size(), 1u);
    EXPECT_EQ(meter.frames[0], std::string("ab\0cdx\0y", 8));
}

TEST_F(MeterEngineTest, LongStreamsAreCutAfter198Bytes)
{
    meter.SetComPort(3);
    pty.receive(1);
    std::string bytes;
    for (int i = 0; i < 250; ++i)
        bytes += char('A' + i % 26);
    pty.send(bytes);
    // Part of the stream may already have moved from the queue into the frame text, so the sum of
    // both is awaited; gather then needs no count of its own.
    ASSERT_TRUE(PumpUntil([&] { return meter.Port().InQueCount() + int(meter.FrameText().size()) >= 250; }));
    gather(0);
    ASSERT_EQ(meter.frames.size(), 1u);
    EXPECT_EQ(meter.frames[0], bytes.substr(0, 198));
    // The rest starts the next frame.
    gather(0);
    ASSERT_EQ(meter.frames.size(), 2u);
    // 250 - 198 leaves 52 bytes, starting with 'Q' (198 % 26 = 16), so a lost or repeated byte at
    // the cut would show.
    EXPECT_EQ(meter.frames[1], bytes.substr(198));
}

TEST_F(MeterEngineTest, WatchdogRunsFromConstruction)
{
    EXPECT_TRUE(meter.Watchdog().Enabled());
    EXPECT_EQ(meter.Watchdog().Interval(), 2000u);
}

TEST_F(MeterEngineTest, RejectedFramesCountAsSilence)
{
    meter.accept = false;
    meter.SetComPort(3);
    meter.Watchdog().SetEnabled(true);
    pty.receive(1);
    pty.send("garbage");
    gather(0);
    EXPECT_EQ(meter.frames.size(), 1u);
    EXPECT_FALSE(meter.ReceiveFlag());
    EXPECT_FALSE(meter.FrameSeen());
    // gather has already used 200 ms of the 2000 ms interval, so 1800 more reach the tick exactly.
    timers.AdvanceMs(1800); // the first watchdog tick finds no reading
    EXPECT_EQ(meter.MissCounter(), 1);
}

TEST_F(MeterEngineTest, WatchdogAsksAgainThenZeroes)
{
    meter.SetComPort(3);
    meter.Watchdog().SetEnabled(true);
    pty.receive(1);
    // A reading at the start.
    pty.send("frame");
    gather(0);
    // Takes the request that followed the frame off the pty, so the "D" read after tick 2 can only
    // be the watchdog's.
    pty.receive(1);
    // Replaces the decoder's 1.5, so the later checks follow a value that no new frame could have
    // set.
    meter.SetKanalWert(1, 7.0);
    ASSERT_TRUE(meter.ReceiveFlag());

    timers.AdvanceMs(1800); // tick 1 at 2000 ms: the reading counts, nothing sent
    EXPECT_EQ(meter.MissCounter(), 0);
    EXPECT_TRUE(meter.ReceiveFlag());
    // The tick uses up this mark while the receive flag stays up; with no new frame, the next tick
    // therefore finds silence.
    EXPECT_FALSE(meter.FrameSeen());
    const int before = meter.requests;

    timers.AdvanceMs(2000); // tick 2: silent, asks again, flag falls, values kept
    EXPECT_EQ(meter.requests, before + 1);
    EXPECT_EQ(pty.receive(1), "D");
    EXPECT_FALSE(meter.ReceiveFlag());
    EXPECT_EQ(meter.GetKanalWert(1), 7.0L);
    EXPECT_EQ(meter.MissCounter(), 1);

    timers.AdvanceMs(2000); // tick 3: the values fall to 0
    EXPECT_EQ(meter.GetKanalWert(1), 0.0L);
    EXPECT_EQ(meter.MissCounter(), 2);
    // Tick 4: the counter stays at 2, yet the meter is still asked, which makes three requests for
    // ticks 2, 3 and 4.
    timers.AdvanceMs(2000);
    EXPECT_EQ(meter.MissCounter(), 2);
    EXPECT_EQ(meter.requests, before + 3);
}

TEST_F(MeterEngineTest, ClosingThePortSilencesTheRequests)
{
    meter.SetComPort(3);
    pty.receive(1);
    meter.SetComPort(0);
    EXPECT_FALSE(meter.Port().IsOpen());
    EXPECT_EQ(meter.ComNumber(), 0);
    EXPECT_EQ(meter.requests, 2); // the second went to the closed port
    // The counter cannot tell whether bytes left, so the pty is watched for 50 ms as well.
    EXPECT_EQ(pty.receive(1, std::chrono::milliseconds(50)), "");
}

TEST(MultimeterTest, ChannelsAndNames)
{
    TMultimeter m;
    {
        ScopedLanguage german(kGerman);
        // The names are built in the language in force at this call, so each block sets the count
        // again to get new ones.
        m.SetKanalAnz(2);
        EXPECT_EQ(m.LongNames, (std::vector<AnsiString>{"Kanal 1", "Kanal 2"}));
        EXPECT_EQ(m.ShortNames, (std::vector<AnsiString>{"K1", "K2"}));
    }
    {
        ScopedLanguage english(kEnglish);
        m.SetKanalAnz(1);
        EXPECT_EQ(m.LongNames.at(0), "Channel 1");
        EXPECT_EQ(m.ShortNames.at(0), "CH1");
    }
    {
        ScopedLanguage french(kFrench);
        m.SetKanalAnz(2);
        EXPECT_EQ(m.LongNames.at(1), "Canal 2");
        EXPECT_EQ(m.ShortNames.at(1), "CH2");
    }
    // Channel numbers start at 1, while the name lists are indexed from 0; reads outside the count
    // give 0.
    m.SetKanalWert(2, -3.25);
    EXPECT_EQ(m.GetKanalWert(2), -3.25L);
    EXPECT_EQ(m.GetKanalWert(3), 0.0L); // one above the count
    EXPECT_EQ(m.GetKanalWert(0), 0.0L);
    m.ZeroValues();
    EXPECT_EQ(m.GetKanalWert(2), 0.0L);
    m.SetKanalAnz(0);
    EXPECT_EQ(m.KanalAnz(), 0);
    EXPECT_TRUE(m.LongNames.empty());
    EXPECT_TRUE(m.Values().empty());
}

TEST(WindowTimerTest, TicksOnTheOwnerThreadOnlyWhileEnabled)
{
    ManualMMTimerBackend timers;
    ScopedMMTimerBackend use(timers);
    TWindowTimer t;
    int ticks = 0;
    t.OnTimer = [&] { ++ticks; };
    t.SetInterval(10);
    // Setting an interval alone starts nothing, so 50 ms pass without a tick.
    timers.AdvanceMs(50);
    EXPECT_EQ(ticks, 0);
    t.SetEnabled(true);
    // Ticks fall at 10, 20 and 30 ms; the remaining 5 ms do not make a fourth.
    timers.AdvanceMs(35);
    EXPECT_EQ(ticks, 3);
    t.SetEnabled(false);
    timers.AdvanceMs(100);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(timers.ActiveCount(), 0);
}

TEST(WindowTimerTest, TicksFromTheTimerThreadArriveThroughTheEventLoop)
{
    TWindowTimer t; // the thread service
    std::atomic<int> ticks{0};
    std::thread::id where;
    t.OnTimer = [&] {
        where = std::this_thread::get_id();
        ++ticks;
    };
    t.SetInterval(5);
    t.SetEnabled(true);
    // Pumping is what delivers the ticks: the handler runs inside this loop, on the test's own
    // thread.
    ASSERT_TRUE(PumpUntil([&] { return ticks.load() >= 2; }));
    t.SetEnabled(false);
    EXPECT_EQ(where, std::this_thread::get_id());
    const int seen = ticks.load();
    // Six intervals of 5 ms: a tick still under way when the timer was disabled would be delivered
    // here and change the count.
    test::PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(ticks.load(), seen);
}

} // namespace
} // namespace mx
