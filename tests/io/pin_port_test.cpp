#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>

#include <optional>

#include "core/component.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_port.h"
#include "io/io_services.h"
#include "platform/clock.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

QByteArray writeRecord(const std::function<void(TWriter&)>& fn)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        fn(w);
    }
    return bytes;
}

void readRecord(const QByteArray& bytes, const std::function<void(TReader&)>& fn)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    fn(r);
}

} // namespace

TEST(Pin, MedianOfTheHistory)
{
    ScopedClock clock(new FakeClock);
    TPin p;
    p.HistoryDepth = 3;
    p.SetValue(5);
    EXPECT_EQ(p.GetValue(), 5); // the first write fills the history with copies
    p.SetValue(0);
    p.SetValue(5);
    EXPECT_EQ(p.GetValue(), 5); // median of 5, 0, 5
    p.SetValue(0);
    EXPECT_EQ(p.GetValue(), 0); // 0, 5, 0
    ASSERT_EQ(p.History.size(), 3u);
    EXPECT_EQ(p.History[0], 0); // newest first
    // Depths 1 and 2 behave like no history.
    TPin q;
    q.HistoryDepth = 2;
    q.SetValue(1);
    q.SetValue(7);
    EXPECT_EQ(q.GetValue(), 7);
}

TEST(Pin, ChangedAndRawConversion)
{
    TPin p;
    p.Max = 5;
    p.RawMax = 255;
    EXPECT_FALSE(p.TakeChanged());
    p.SetValue(0);
    EXPECT_FALSE(p.Changed); // no difference, no change
    const struct {
        Extended value;
        int raw;
    } cases[] = {{1.0L, 51}, {5.0L, 255}, {6.0L, 255}, {-1.0L, 0}, {0.01L, 1}};
    for (const auto& c : cases) {
        p.SetValue(c.value);
        EXPECT_EQ(p.GetRawValue(), c.raw) << double(c.value);
    }
    EXPECT_TRUE(p.TakeChanged());
    EXPECT_FALSE(p.TakeChanged());
    p.SetRawValue(51);
    EXPECT_NEAR(double(p.Value), 1.0, 1e-12);
    EXPECT_TRUE(p.Changed);
    p.SetValue(2.5L);
    EXPECT_EQ(p.GetRounded(), 2);
    EXPECT_FALSE(p.IsHigh()); // high is strictly above 2.5
}

TEST(Pin, RecordRoundTripAndVersionZero)
{
    TPin p;
    p.Name = "Pin^15";
    p.Label = "ERR";
    p.Min = -10;
    p.Max = 10;
    p.Configurable = true;
    p.SetValue(3.25L);
    p.RawMin = 1;
    p.RawMax = 4095;
    p.Factor = 2.5L;
    p.Offset = -1;
    p.IsOutput = true;
    p.DriverFlags = {1, 2, 1};
    p.DriverData[0] = 7;
    p.DriverData[10] = -3;
    const QByteArray bytes = writeRecord([&](TWriter& w) { p.WriteToStream(w); });
    EXPECT_EQ(p.Name, "Pin 15"); // the first "^" became a blank in the pin itself

    TPin q;
    readRecord(bytes, [&](TReader& r) { q.ReadFromStream(r, true); });
    EXPECT_EQ(q.Name, "Pin 15");
    EXPECT_EQ(q.Label, "ERR");
    EXPECT_EQ(q.Version, 1);
    EXPECT_EQ(q.Value, 3.25L);
    EXPECT_EQ(q.Min, -10);
    EXPECT_EQ(q.RawMax, 4095);
    EXPECT_EQ(q.Factor, 2.5L);
    EXPECT_TRUE(q.IsOutput);
    EXPECT_EQ(q.DriverFlags[2], 1);
    EXPECT_EQ(q.DriverData[10], -3);
    // Writing again gives the same bytes.
    EXPECT_EQ(writeRecord([&](TWriter& w) { q.WriteToStream(w); }), bytes);

    // Without names the constructor's name and label stay.
    TPin named;
    named.Name = "Bit 0";
    named.Label = "DO0";
    readRecord(bytes, [&](TReader& r) { named.ReadFromStream(r, false); });
    EXPECT_EQ(named.Name, "Bit 0");
    EXPECT_EQ(named.Label, "DO0");

    // Version 0: no "^", items 11 to 15 absent.
    const QByteArray old = writeRecord([](TWriter& w) {
        w.WriteString("Bit 3");
        w.WriteString("B3");
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(3));
        w.WriteFloat(0);
        w.WriteFloat(5);
        w.WriteBoolean(false);
        w.WriteFloat(5);
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(255));
        w.WriteString("next");
    });
    TPin v0;
    v0.Factor = 9;
    readRecord(old, [&](TReader& r) {
        v0.ReadFromStream(r, true);
        EXPECT_EQ(r.ReadString(), "next");
    });
    EXPECT_EQ(v0.Name, "Bit 3");
    EXPECT_EQ(v0.Factor, 1.0L);
    EXPECT_EQ(v0.Value, 5);

    // Saved again it is a whole current record: "Bit 3^1" with items 11 to 15, which reads and writes back
    // unchanged.
    const QByteArray saved = writeRecord([&](TWriter& w) { v0.WriteToStream(w); });
    TPin again;
    readRecord(saved, [&](TReader& r) {
        EXPECT_EQ(r.ReadString(), "Bit 3^1");
        r.ReadString();
    });
    readRecord(saved, [&](TReader& r) { again.ReadFromStream(r, true); });
    EXPECT_EQ(again.Name, "Bit 3");
    EXPECT_EQ(again.Label, "B3");
    EXPECT_EQ(again.Max, 5);
    EXPECT_EQ(again.RawMax, 255);
    EXPECT_EQ(again.Factor, 1.0L);
    EXPECT_EQ(writeRecord([&](TWriter& w) { again.WriteToStream(w); }), saved);
}

TEST(Pin, DamagedVersionAbortsTheRead)
{
    for (const char* head : {"Bit^x", "Bit^", "Bit^1a"}) {
        const QByteArray bytes = writeRecord([&](TWriter& w) { w.WriteString(head); });
        TPin p;
        EXPECT_THROW(readRecord(bytes, [&](TReader& r) { p.ReadFromStream(r, true); }), EStreamError) << head;
    }
}

TEST(Port, RecordKeepsConstructorNamesExceptInLibraryReadsWithOtherCounts)
{
    ScopedLanguage english(kEnglish);
    auto port = NewObject<TDOutPort>();
    EXPECT_EQ(port->Name, "Digital outputs");
    port->Pins[3]->Name = "Renamed";
    port->BaseAddress = 0x378;
    const QByteArray bytes = writeRecord([&](TWriter& w) { port->writeToStream(w); });

    ScopedLanguage german(kGerman);
    // A project read recreates the pins with the stored names; the port keeps its constructor's name.
    auto project = NewObject<TDOutPort>();
    readRecord(bytes, [&](TReader& r) { project->readFromStream(r); });
    EXPECT_EQ(project->Name, Lang3("Digitalausgänge", "Digital outputs", "Sorties digitales"));
    EXPECT_EQ(project->Pins[3]->Name, "Renamed");
    EXPECT_EQ(project->BaseAddress, 0x378);
    EXPECT_EQ(project->StoredVersion, 1);
    // A library read with the same pin count keeps the constructor's pin names.
    {
        LibraryReadScope library;
        auto lib = NewObject<TDOutPort>();
        readRecord(bytes, [&](TReader& r) { lib->readFromStream(r); });
        EXPECT_EQ(lib->Pins[3]->Name, "Bit 3");
        EXPECT_EQ(lib->Pins[3]->PinIndex, 3);
    }
}

TEST(Port, CaretInNameAndOldRecordDirection)
{
    auto port = NewObject<TDInPort>();
    port->Name = "A^B^C";
    const QByteArray bytes = writeRecord([&](TWriter& w) { port->writeToStream(w); });
    EXPECT_EQ(port->Name, "A B^C");

    // A port record without "^" (version 0) takes every pin's direction from the port's.
    const QByteArray old = writeRecord([](TWriter& w) {
        w.WriteString("Old port");
        w.WriteInteger(std::int32_t(0x300));
        w.WriteBoolean(true);
        w.WriteInteger(std::int32_t(1));
        w.WriteString("Bit 0^1");
        w.WriteString("B0");
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(0));
        w.WriteFloat(0);
        w.WriteFloat(5);
        w.WriteBoolean(false);
        w.WriteFloat(0);
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(255));
        w.WriteFloat(1);
        w.WriteFloat(0);
        w.WriteInteger(std::int32_t(1)); // stored as output, but the port is an input port
        for (int i = 0; i < 14; ++i)
            w.WriteInteger(std::int32_t(0));
    });
    auto in = NewObject<TDInPort>();
    readRecord(old, [&](TReader& r) { in->readFromStream(r); });
    EXPECT_EQ(in->StoredVersion, 0);
    ASSERT_EQ(in->Pins.size(), 1u);
    EXPECT_FALSE(in->Pins[0]->IsOutput);

    // A damaged pin count is refused before allocating.
    const QByteArray damaged = writeRecord([](TWriter& w) {
        w.WriteString("P^1");
        w.WriteInteger(std::int32_t(0));
        w.WriteBoolean(false);
        w.WriteInteger(std::int32_t(100000000));
    });
    EXPECT_THROW(readRecord(damaged, [&](TReader& r) { in->readFromStream(r); }), EStreamError);
}

TEST(Port, WordsAndUsedPins)
{
    auto port = NewObject<TDInPort>(); // 8 pins
    port->WriteWord16(0xFFFF);
    EXPECT_EQ(port->ReadWord16(), 0x00FF); // only bits 0 to 7 exist
    EXPECT_FALSE(port->Pins[0]->Changed);  // word writes leave the changed flags
    port->Pins[2]->SetValue(0);
    EXPECT_EQ(port->TakeChangedWord16(), 0x0004);
    EXPECT_EQ(port->TakeChangedWord16(), 0);

    port->WriteWord32(0xFFu);
    port->SetInputPinUsed(1, true);
    port->SetInputPinUsed(99, true); // ignored
    EXPECT_EQ(port->CountUsedPins(), 1);
    EXPECT_EQ(port->Pins[0]->Value, 0); // unconnected inputs are zeroed
    EXPECT_EQ(port->Pins[1]->Value, 5);
    EXPECT_THROW(port->SetOutputPinUsed(99, true), std::out_of_range);

    port->BaseAddress = 0x378;
    port->BuildInfoLines();
    ASSERT_EQ(port->InfoLines.size(), 1u);
    EXPECT_EQ(port->InfoLines[0], port->Name + ": 0378");
    port->BaseAddress = 254;
    port->BuildInfoLines();
    EXPECT_EQ(port->InfoLines[0], port->Name + ": keine");
}

class WaitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pump = SetMessagePump([this] { ++pumps; });
        m_sleep = SetSleepHook([this](int ms) {
            ++sleeps;
            clock.AdvanceMs(ms);
        });
        port = NewObject<TDOutPort>();
        port->Running = true;
        SetFastMode(false);
    }
    void TearDown() override
    {
        SetMessagePump(m_pump);
        SetSleepHook(m_sleep);
        SetFastMode(false);
    }
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::unique_ptr<TDOutPort> port;
    int pumps = 0, sleeps = 0;

private:
    std::function<void()> m_pump;
    std::function<void(int)> m_sleep;
};

TEST_F(WaitTest, PositiveWaitRunsIdleAndPumpsUntilTheTimeIsUp)
{
    int idles = 0;
    bool busyInside = false;
    port->OnIdle = [&] {
        ++idles;
        busyInside = port->Busy;
    };
    const std::int64_t start = clock.counter;
    port->WaitMs(5);
    EXPECT_GE(clock.counter - start, 5 * clock.frequency / 1000);
    EXPECT_GT(idles, 0);
    EXPECT_EQ(pumps, idles);
    EXPECT_EQ(sleeps, idles);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(port->Busy);
}

TEST_F(WaitTest, NegativeAndZeroWaitsAreSilent)
{
    int idles = 0;
    port->OnIdle = [&] { ++idles; };
    port->WaitMs(0);
    const std::int64_t start = clock.counter;
    port->WaitMs(-5);
    EXPECT_GE(clock.counter - start, 5 * clock.frequency / 1000);
    EXPECT_EQ(idles, 0);
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(sleeps, 0);
}

TEST_F(WaitTest, FastModeAndNoMessagePump)
{
    SetFastMode(true);
    port->NoMessagePump = true;
    int idles = 0;
    port->OnIdle = [&] { ++idles; };
    port->WaitMs(1);
    EXPECT_GT(idles, 0);
    EXPECT_EQ(pumps, 0);
    EXPECT_EQ(sleeps, 0);
}

TEST_F(WaitTest, StoppingEndsTheWaitAndTheCallbackMayClearItself)
{
    int idles = 0;
    port->OnIdle = [&] {
        ++idles;
        // The run ends from inside the step: the port stops and its callback goes away.
        port->SimStop();
        port->OnIdle = nullptr;
    };
    port->WaitMs(1000);
    EXPECT_EQ(idles, 1);
    EXPECT_FALSE(port->Busy);
    // Not running: returns at once.
    port->WaitMs(1000);
    EXPECT_EQ(idles, 1);
}

TEST_F(WaitTest, NestedWaitKeepsThePortBusy)
{
    bool busyAfterInner = false;
    int depth = 0;
    port->OnIdle = [&] {
        if (depth++ == 0) {
            port->WaitMs(1);
            busyAfterInner = port->Busy;
        }
    };
    port->WaitMs(2);
    EXPECT_TRUE(busyAfterInner);
    EXPECT_FALSE(port->Busy);
}

TEST_F(WaitTest, WithoutPerformanceCounterEveryPassIdles)
{
    FakeClock noCounter;
    noCounter.frequency = 0;
    ScopedClock scoped2(&noCounter);
    SetSleepHook([&](int ms) { noCounter.AdvanceMs(ms); });
    int idles = 0;
    port->OnIdle = [&] { ++idles; };
    port->WaitMs(-3); // the tick-count loop calls the idle callback whatever the sign
    EXPECT_EQ(idles, 3);
}

TEST_F(WaitTest, IntervalElapsed)
{
    FakeClock fixed;
    ScopedClock scoped2(&fixed);
    port->IntervalStamp = fixed.counter;
    int trues = 0;
    for (int i = 0; i < 30; ++i) {
        fixed.AdvanceMs(10);
        if (port->IntervalElapsed(100))
            ++trues;
    }
    EXPECT_EQ(trues, 2);                        // after 110 ms and 220 ms
    fixed.counter = port->IntervalStamp - 1000; // a counter below the stamp restarts it
    EXPECT_FALSE(port->IntervalElapsed(100));
    EXPECT_EQ(port->IntervalStamp, fixed.counter);
}

// A stop asked for inside the step (by an event the wait let through) ends the pause at once: the stop comes
// when the step returned, and waits for no rest of it.
TEST_F(WaitTest, AStopAskedForEndsThePause)
{
    int idles = 0;
    port->OnIdle = [&] {
        if (++idles == 2)
            SetRunStopAsked(true);
    };
    port->WaitMs(1000);
    EXPECT_EQ(idles, 2);
    SetRunStopAsked(false);
}

// A wait for an answer inside a step lets events through and ends when the answer comes, when its time is up,
// or at once when a stop is asked for; outside the run's work it lets nothing through.
TEST_F(WaitTest, AWaitForAnAnswerEndsAtAStop)
{
    struct Case {
        const char* what;
        bool inStep;
        int stopAtPump;    // a stop is asked for at this pump (0: never)
        int answerAfterMs; // the answer comes then (0: never)
        bool answered;
        bool pumped;
    } cases[] = {
        {"the answer comes", true, 0, 30, true, true},
        {"the time runs out", true, 0, 0, false, true},
        {"a stop is asked for", true, 2, 0, false, true},
        {"outside a step", false, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pumps = 0;
        SetMessagePump([&] {
            if (++pumps == c.stopAtPump)
                SetRunStopAsked(true);
        });
        QElapsedTimer t;
        t.start();
        bool answered = false;
        {
            std::optional<StepScope> step;
            if (c.inStep)
                step.emplace();
            answered = WaitForAnswer(100, [&] { return c.answerAfterMs && t.elapsed() >= c.answerAfterMs; });
        }
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(pumps > 0, c.pumped);
        if (c.stopAtPump)
            EXPECT_LT(t.elapsed(), 100) << "the wait went on after the stop was asked for";
        else if (!c.answered)
            EXPECT_GE(t.elapsed(), 100);
        SetRunStopAsked(false);
    }
}
