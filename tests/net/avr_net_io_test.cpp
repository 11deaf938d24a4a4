// The AVR-NET-IO against a board in the test process on 127.0.0.1 (line_board.h).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "net/avr_net_io.h"
#include "net/register_net.h"
#include "line_board.h"
#include "net_test_support.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

// Noon on a fixed date plus the given second. QTime accepts seconds 0 to 59 only, so later
// instants are built with addSecs, as in at(0).addSecs(60) for 12:01:00.
QDateTime at(int second)
{
    return QDateTime(QDate(2024, 1, 1), QTime(12, 0, second));
}

// Starts each test with a device pointed at the loopback board, the fake clock at second 5 and the
// inputs LOW. SetUp only configures the device; a test calls Start itself, after changing any
// settings it needs, and then waits for connected().
class AvrNetIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTable();
        RegisterNetClasses();
        ASSERT_NE(board.Port(), 0);
        clock.now = at(5);
        clock.tick = 1000;
        // Commands count channels from 1 while pin labels count from 0, so "GETADC 2" feeds AI1
        // and "GETPORT 2" feeds DI1. One channel differs from the rest in each group, which
        // exposes an index that is off by one.
        board.SetAnswer([](const std::string& line) -> std::string {
            if (line.rfind("GETADC ", 0) == 0)
                return line == "GETADC 2" ? "512" : "100";
            if (line.rfind("GETPORT ", 0) == 0)
                return line == "GETPORT 2" ? "1" : "0";
            return "OK";
        });
        dev = DeviceHarness::Make<TNetAVRTCP>();
        avr().Host = "127.0.0.1";
        avr().TcpPort = board.Port();
        avr().ResponseTimeout = 200;
        for (int i = 0; i < dev->Component().InputCount; ++i)
            dev->SetLogic(i, false);
    }
    void TearDown() override
    {
        // TearDown also runs when the port assertion in SetUp failed, and dev is still null then.
        if (dev && dev->Running())
            dev->Stop();
        DeactivateAndClearTcpRegistries();
    }

    TNetAVRTCP& avr() { return dev->DeviceAs<TNetAVRTCP>(); }
    bool connected()
    {
        // The client is fetched anew on each poll and tested for null, so the wait also covers the
        // time before there is one.
        return WaitUntil([&] {
            auto c = avr().Client();
            return c && c->Connected();
        });
    }
    // One visit of each port: analogue, digital out, digital in.
    void pass()
    {
        for (int i = 0; i < 3; ++i)
            dev->Step();
    }

    ScopedRegistries registries;
    LineBoard board;
    // Members are destroyed in reverse order: the device goes first, while the clock and the board
    // still exist. The clock has to stand before the ScopedClock that points to it.
    FakeClock clock;
    ScopedClock scoped{&clock};
    std::unique_ptr<DeviceHarness> dev;
};

} // namespace

TEST_F(AvrNetIo, NewDeviceHasThePollinLayout)
{
    // A fresh object is needed here because SetUp has already overwritten Host and TcpPort in dev.
    const auto owner = NewObject<TNetAVRTCP>();
    TNetAVRTCP& d = *owner;
    EXPECT_EQ(d.Name, "AVR-NET-IO");
    EXPECT_EQ(d.BiboName(), "Pollin\rAVR-NET-IO");
    EXPECT_EQ(d.Praefix(), "AVRNETIO-");
    EXPECT_EQ(d.Beschriftung(), "AVR-NET-IO");
    EXPECT_EQ(d.Host, "192.168.0.90");
    EXPECT_EQ(d.TcpPort, 50290);
    EXPECT_EQ(d.HelpContext, 35500);
    ASSERT_EQ(d.Ports.size(), 3u);
    EXPECT_EQ(d.AnalogPort().Name, Translate("Analog") + " IN");
    EXPECT_EQ(d.AnalogPort().Pin(3).Name, Translate("Analog") + " In 3");
    EXPECT_EQ(d.AnalogPort().Pin(3).Label, "AI3");
    EXPECT_EQ(d.AnalogPort().Vref, 5000);
    EXPECT_EQ(d.OutputPort().Name, "Digital OUT");
    EXPECT_EQ(d.OutputPort().Pin(7).Label, "DO7");
    EXPECT_EQ(d.InputPort().Name, "Digital IN");
    EXPECT_EQ(d.InputPort().Pin(3).Name, "Digital In 3");
    EXPECT_EQ(d.OutputCount, 8);
    // The 8 component outputs are AI0 to AI3 and DI0 to DI3; the other 8 pins are DO0 to DO7,
    // which the component takes as inputs.
    EXPECT_EQ(d.GetPinCount(), 16);
}

TEST_F(AvrNetIo, PortsTakeTurnsWithTheBoard)
{
    dev->Start();
    ASSERT_TRUE(connected());
    dev->SetLogic(dev->InputIndex("DO3"), true);
    pass();
    // The first visit of the outputs in a run sets every one of them.
    const std::vector<std::string> expected = {
        "GETADC 1",    "GETADC 1",    "GETADC 2",    "GETADC 3",    "GETADC 4",    "SETPORT 1.0",
        "SETPORT 2.0", "SETPORT 3.0", "SETPORT 4.1", "SETPORT 5.0", "SETPORT 6.0", "SETPORT 7.0",
        "SETPORT 8.0", "GETPORT 1",   "GETPORT 2",   "GETPORT 3",   "GETPORT 4"};
    EXPECT_EQ(board.Lines(), expected);
    // Vref is 5000 mV, so the raw value 512 gives 512 * 5 / 1023 = 2.50244 V.
    EXPECT_NEAR(double(dev->Out("AI1")), 512 * 5.0 / 1023, 1e-9);
    EXPECT_NEAR(double(dev->Out("AI1")), 2.502, 5e-4);
    EXPECT_NEAR(double(dev->Out("AI0")), 100 * 5.0 / 1023, 1e-9);
    EXPECT_EQ(dev->Out("DI1"), kHigh);
    EXPECT_EQ(dev->Out("DI0"), kLow);

    // An output goes out only when it changes.
    board.ClearLines();
    // These two steps visit analogue and digital out, which leaves digital in as the next port for
    // the single steps below.
    dev->Step(2);
    EXPECT_EQ(board.Lines().size(), 5u); // the analogue port's five commands, nothing for the outputs
    dev->SetLogic(dev->InputIndex("DO3"), false);
    dev->SetLogic(dev->InputIndex("DO0"), true);
    board.ClearLines();
    dev->Step(); // digital in
    dev->Step(); // analogue
    dev->Step(); // digital out
    const auto lines = board.Lines();
    // Guards the index size() - 2. The changed outputs go out in pin order, not in the order they
    // were set: DO3 was changed first, yet its "SETPORT 4.0" comes last.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "SETPORT 1.1");
    EXPECT_EQ(lines.back(), "SETPORT 4.0");
}

TEST_F(AvrNetIo, AnswersThatAreNoNumberLeaveThePins)
{
    avr().AnalogPort().Vref = 0;
    dev->Start();
    ASSERT_TRUE(connected());
    // Raises DI0 to HIGH first, so that an "ERR" taken for 0 in the next pass would show as LOW.
    board.SetAnswer([](const std::string&) { return std::string("1"); });
    pass();
    EXPECT_EQ(dev->Out("AI1"), 0); // Vref 0 gives 0 V
    EXPECT_EQ(dev->Out("DI0"), kHigh);
    avr().AnalogPort().Vref = 5000;
    board.SetAnswer([](const std::string&) { return std::string("ERR"); });
    pass();
    EXPECT_EQ(dev->Out("AI1"), 0);
    EXPECT_EQ(dev->Out("DI0"), kHigh);
    // A silent board: every answer waits for the read time-out and changes nothing.
    board.SetAnswer([](const std::string&) { return std::string("-"); });
    pass();
    EXPECT_EQ(dev->Out("DI0"), kHigh);
    // An answer that comes after its read time-out is never taken for a later command's.
    board.SetAnswer([](const std::string& line) {
        // "GETADC 4" is the last analogue command, and 300 ms exceeds the ResponseTimeout of 200.
        // If its late "1" were taken for the answer to "GETPORT 1", DI0 would stay HIGH and the
        // real "0" would move on to DI1.
        if (line == "GETADC 4") {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return std::string("1");
        }
        return std::string(line == "GETPORT 1" ? "0" : "1");
    });
    dev->Step(); // analogue: the last answer comes too late
    // Gives the late answer time to arrive before the next command that reads one.
    QTest::qWait(300);
    dev->Step(); // digital out: nothing to send
    dev->Step(); // digital in
    EXPECT_EQ(dev->Out("DI0"), kLow);
    EXPECT_EQ(dev->Out("DI1"), kHigh);
}

TEST_F(AvrNetIo, RequestDelaySpacesTheVisits)
{
    // The delay is shared among the three ports, so visits are 300 / 3 = 100 ms apart: a step
    // after 99 ms sends nothing, and one more millisecond lets the next port have its turn.
    avr().RequestDelay = 300;
    dev->Start();
    ASSERT_TRUE(connected());
    dev->Step();
    EXPECT_EQ(board.Lines().size(), 5u);
    clock.AdvanceMs(99);
    dev->Step();
    EXPECT_EQ(board.Lines().size(), 5u);
    clock.AdvanceMs(1);
    dev->Step(); // digital out: every output, as at each run's first visit
    // No time has passed since the last visit, so this step sends nothing: the total is 5 + 8 = 13
    // lines, and the four "GETPORT" commands follow only after another 100 ms, making 17.
    dev->Step();
    EXPECT_EQ(board.Lines().size(), 13u);
    clock.AdvanceMs(100);
    dev->Step();
    EXPECT_EQ(board.Lines().size(), 17u);
}

TEST_F(AvrNetIo, BoardIsRetriedAtSecondsZeroAndThirty)
{
    dev->Start();
    ASSERT_TRUE(connected());
    // The client may see its connection before the board's accept has run.
    ASSERT_TRUE(WaitUntil([&] { return board.Accepted() == 1; }));
    board.Drop();
    ASSERT_TRUE(WaitUntil([&] { return !avr().Client()->Connected(); }));
    // Seconds just beside 0 and 30, where no attempt may start.
    for (int s : {6, 29, 31, 59}) {
        clock.now = at(0).addSecs(s);
        dev->Step();
    }
    // A connection started by mistake needs real time to reach the board's accept; without the
    // wait the count could still be 1.
    QTest::qWait(100);
    EXPECT_EQ(board.Accepted(), 1);
    clock.now = at(0).addSecs(60);
    dev->Step();
    ASSERT_TRUE(WaitUntil([&] {
        auto c = avr().Client();
        return c && c->Connected();
    }));
    EXPECT_TRUE(WaitUntil([&] { return board.Accepted() == 2; }));
    board.ClearLines();
    dev->SetLogic(dev->InputIndex("DO5"), true);
    // Three visits cover each port once whichever is next, and the search below accepts the
    // command at any position.
    pass();
    const auto lines = board.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SETPORT 6.1"), lines.end());
}

TEST_F(AvrNetIo, RecordAndPage)
{
    avr().RequestDelay = 120;
    avr().AnalogPort().Vref = 3300;
    const QByteArray bytes = DeviceBytes(avr());
    auto back = NewObject<TNetAVRTCP>();
    ReadDevice(*back, bytes);
    EXPECT_EQ(back->RequestDelay, 120);
    EXPECT_EQ(back->AnalogPort().Vref, 3300);
    EXPECT_EQ(back->TcpPort, board.Port());
    // Writing the copy again and comparing bytes also covers recorded fields that are not checked
    // by name above.
    EXPECT_EQ(DeviceBytes(*back), bytes);
    auto raw = NewObject<TPureTCP>();
    // A plain TPureTCP record followed by eight bytes of 0x02 must be rejected. The copy is not
    // used after this, so nothing is asserted about its state.
    EXPECT_THROW(ReadDevice(*back, DeviceBytes(*raw) + QByteArray(8, '\x02')), EStreamError);

    PageRecorder pages;
    // The values entered differ from the 120 and 3300 set above, so the later checks on the device
    // pass only if the page really wrote them back.
    pages.fill = [](TPropPage& page) {
        PageRecorder::Find<TEditProp>(page, "Port [TCP]")->Text = "50291";
        PageRecorder::Find<TSpinProp>(page, "Request Delay [ms]")->SetValue(60);
        PageRecorder::Find<TSpinProp>(page, "Vref [mV]")->SetValue(4096);
    };
    ASSERT_EQ(dev->Component().EditProperties(), kPropOk);
    ASSERT_EQ(pages.pages.size(), 1u);
    for (const char* row : {"TCP", "Host [IP]", "Port [TCP]", "Request Delay [ms]", "Vref [mV]"})
        EXPECT_TRUE(pages.pages[0].HasRow(row)) << row;
    EXPECT_FALSE(pages.pages[0].HasRow("Synchronisation"));
    EXPECT_EQ(avr().TcpPort, 50291);
    EXPECT_EQ(avr().RequestDelay, 60);
    EXPECT_EQ(avr().AnalogPort().Vref, 4096);
    EXPECT_EQ(avr().Role, 0);
}
