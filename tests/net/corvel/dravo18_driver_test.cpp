// The Dravo18 driver against a module on loopback UDP and on a pty: read-only and writing requests, the
// trigger byte, the reply on the input pins, the back-off, the stored record and the connection taken back
// from the configuration form.

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "io/serial/cate.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/dravo18_config.h"
#include "net/corvel/dravo18_driver.h"
#include "net/corvel/dravo18_sim.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

class Dravo18DriverTest : public CorvelTest {
protected:
    void SetUp() override
    {
        CorvelTest::SetUp();
        // The pause after a request is a module's time to answer: one on a pty is waited for instead.
        m_sleep = SetSleepHook([this](int ms) {
            if (ms == kDravo18SendPauseMs)
                Dravo18PtySim::AnswerInThePause();
            pauseEnded = std::chrono::steady_clock::now();
        });
        h = DeviceHarness::Make<TZetrix_Dravo18>();
        AllInputsLow(*h);
        dev().RequestDelay = 0;
        dev().Client.ReceiveTimeout = 1500;
    }
    void TearDown() override
    {
        h.reset();
        SetSleepHook(m_sleep);
        CorvelTest::TearDown();
    }
    TZetrix_Dravo18& dev() { return h->DeviceAs<TZetrix_Dravo18>(); }
    // The end of the last pause: the read after it begins then.
    std::chrono::steady_clock::time_point pauseEnded;
    int in(const char* name) { return h->InputIndex(name); }

    std::unique_ptr<DeviceHarness> h;

private:
    std::function<void(int)> m_sleep;
};

class Dravo18NetTest : public Dravo18DriverTest {
protected:
    void SetUp() override
    {
        Dravo18DriverTest::SetUp();
        ASSERT_TRUE(udp.sim.ok());
        dev().Host = "127.0.50.6";
        // Reply: B0 1, C0 100, D2 7, D7 255.
        udp.module.params = {1, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 255};
    }
    // One request and its reply (two steps); the request's frame.
    std::string exchange()
    {
        const std::size_t before = udp.module.Requests().size();
        h->Step();
        EXPECT_TRUE(udp.sim.waitRequests(before + 1));
        h->Step();
        const auto r = udp.module.Requests();
        return r.size() > before ? r.back() : std::string();
    }
    Dravo18UdpSim udp{"127.0.50.6"};
};

} // namespace

TEST_F(Dravo18NetTest, PortsPinsAndIdentity)
{
    EXPECT_EQ(dev().Name, "Dravo18");
    EXPECT_EQ(dev().Praefix(), "DRX18");
    ASSERT_EQ(dev().Ports.size(), 6u);
    const char* names[] = {"READ B", "READ C", "READ D", "WRITE B", "WRITE C", "WRITE D"};
    for (std::size_t i = 0; i < 6; ++i) {
        TIOPort& port = *dev().Ports[i];
        EXPECT_EQ(port.Name, names[i]);
        EXPECT_EQ(port.IsInput, i < 3);
        ASSERT_EQ(port.Pins.size(), 6u);
        const bool d = i % 3 == 2;
        EXPECT_EQ(port.Pin(0).Name, AnsiString(names[i]) + (d ? "2" : "0"));
        EXPECT_EQ(port.Pin(5).Label, AnsiString(1, char('B' + i % 3)) + (d ? "7" : "5"));
        EXPECT_EQ(port.Pin(0).DriverFlags[2], d ? 0 : 1);
        EXPECT_EQ(double(port.Pin(0).Max), 5.0);
    }
    EXPECT_TRUE(dev().ProhibitWrite);
    EXPECT_EQ(dev().Host, "127.0.50.6");
    EXPECT_EQ(dev().RequestDelay, 0);
}

TEST_F(Dravo18NetTest, ReadOnlyByDefaultWritingWhenAllowed)
{
    h->Set(in("B0"), 5.0);
    h->Set(in("C1"), 300.0);
    h->Set(in("D7"), 2.6);
    h->Start();
    // Run start reads the modes.
    ASSERT_FALSE(udp.module.Requests().empty());
    EXPECT_EQ(udp.module.Requests().front()[0], 'E');

    std::string request = exchange();
    ASSERT_EQ(request.size(), 20u);
    EXPECT_EQ(request[0], 'T');
    // The bytes are filled all the same; the module does not take them.
    EXPECT_EQ(std::uint8_t(request[2]), 5);
    EXPECT_EQ(std::uint8_t(request[9]), 44); // 300 in its low 8 bits
    EXPECT_EQ(std::uint8_t(request[19]), 3);
    EXPECT_EQ(udp.module.params[0], 1); // outputs unchanged
    // Inputs are read: READ D starts at D2.
    EXPECT_EQ(double(h->Out("B0")), 1.0);
    EXPECT_EQ(double(h->Out("C0")), 100.0);
    EXPECT_EQ(double(h->Out("D2")), 7.0);
    EXPECT_EQ(double(h->Out("D7")), 255.0);

    dev().ProhibitWrite = false;
    request = exchange();
    EXPECT_EQ(request[0], 'S');
    EXPECT_EQ(udp.module.params[0], 5);
    EXPECT_EQ(udp.module.params[7], 44);
    EXPECT_EQ(double(h->Out("C1")), 44.0);
    h->Stop();
}

TEST_F(Dravo18NetTest, TriggerNamesTheFirstChangedTimedChannel)
{
    // B1 blink, C0 pulse, C2 ramp, B0 digital output.
    udp.module.modes = {4, 7, 0, 0, 0, 0, 9, 0, 11};
    h->Start();
    dev().ProhibitWrite = false;
    // The run's first requests name each timed channel once, lowest wire number first.
    for (int wire : {2, 7, 9, 0})
        EXPECT_EQ(int(exchange()[1]), wire) << "run start";
    struct Case {
        std::vector<const char*> changed;
        int trigger;
    };
    const Case cases[] = {
        {{}, 0},
        {{"B0"}, 0},               // a digital output triggers nothing
        {{"C0", "B1"}, 2},   // the lowest wire number first...
        {{}, 7},                         // ...the other keeps its flag for the next request
        {{"C2"}, 9},
    };
    Extended value = 1;
    for (const Case& c : cases) {
        for (const char* pin : c.changed)
            h->Set(in(pin), value);
        value += 1;
        const std::string request = exchange();
        ASSERT_EQ(request.size(), 20u);
        EXPECT_EQ(int(request[1]), c.trigger) << (c.changed.empty() ? "-" : c.changed.front());
    }
    h->Stop();
}

// What the module holds is unknown at a run start: every run names its timed channels with the values their
// pins hold, also unchanged ones, and a change the last run left unnamed is named only as one of them.
TEST_F(Dravo18NetTest, EveryRunNamesItsTimedChannelsOnceWithTheHeldValues)
{
    // B1 blink, C0 pulse, D2 ramp; C1 a PWM output.
    udp.module.modes = {0, 7, 0, 0, 0, 0, 9, 5, 0, 0, 0, 0, 11};
    dev().ProhibitWrite = false;
    h->Set(in("B1"), 5);
    h->Set(in("C0"), 3);
    for (const char* run : {"first run", "second run"}) {
        SCOPED_TRACE(run);
        h->Start();
        std::vector<int> named;
        for (int i = 0; i < 4; ++i) {
            const std::string request = exchange();
            ASSERT_EQ(request.size(), 20u);
            EXPECT_EQ(std::uint8_t(request[3]), 5) << "B1's value";
            EXPECT_EQ(std::uint8_t(request[8]), 3) << "C0's value";
            named.push_back(int(request[1]));
        }
        EXPECT_EQ(named, (std::vector<int>{2, 7, 13, 0}));
        // The run ends with two channels changed in its last step: B1 is named, C0 keeps its flag.
        h->Set(in("B1"), 6);
        h->Set(in("C0"), 4);
        EXPECT_EQ(int(exchange()[1]), 2);
        h->Stop();
        h->Set(in("B1"), 5);
        h->Set(in("C0"), 3);
    }
}

TEST_F(Dravo18NetTest, SilentModuleDelaysTheNextRequestByTwentySeconds)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    dev().RequestDelay = 250;
    h->Start();
    udp.sim.silent = true;
    udp.module.Clear();
    clock.AdvanceMs(250);
    h->Step(); // request
    ASSERT_TRUE(udp.sim.waitRequests(2));
    h->Step(); // no reply
    EXPECT_EQ(dev().BackOff, kCorvelBackOffMs);
    EXPECT_EQ(double(h->Out("B0")), 0.0);
    clock.AdvanceMs(20000);
    h->Step();
    EXPECT_EQ(udp.module.Requests().size(), 1u);
    clock.AdvanceMs(250);
    udp.sim.silent = false;
    h->Step(); // the request after the back-off
    ASSERT_TRUE(udp.sim.waitRequests(3));
    h->Step(); // its reply
    EXPECT_EQ(udp.module.Requests().size(), 2u);
    EXPECT_EQ(dev().BackOff, 0);
    EXPECT_EQ(double(h->Out("B0")), 1.0);
    h->Stop();
}

TEST_F(Dravo18DriverTest, UsbVariantOnItsComPort)
{
    Dravo18PtySim module;
    ASSERT_TRUE(module.pty.ok());
    ASSERT_TRUE(com.map(4, module.pty.path()));
    module.queuedAtTheTable = [this] {
        return dev().ComPort && dev().ComPort->IsOpen() ? dev().ComPort->Native().InQueCount() : -1;
    };
    module.module.params[17] = 9;
    dev().UseUsb = true;
    dev().ComNumber = 4;
    dev().ProhibitWrite = false;
    h->Set(in("D7"), 5.0);
    h->Start();
    ASSERT_TRUE(dev().ComPort && dev().ComPort->IsOpen());
    EXPECT_EQ(dev().ComPort->BaudRate(), TBaudRate::br57600);
    h->Step();
    h->Step();
    const auto requests = module.module.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0][0], 'E');
    EXPECT_EQ(requests[1][0], 'S');
    EXPECT_EQ(double(h->Out("D7")), 5.0);

    // A silent module is given up after the port's 100 ms and backs off.
    module.silent = true;
    h->Step();
    h->Step();
    EXPECT_LT(std::chrono::steady_clock::now() - pauseEnded, std::chrono::milliseconds(1000));
    EXPECT_EQ(dev().BackOff, kCorvelBackOffMs);
    h->Stop();
    EXPECT_EQ(dev().ComPort, nullptr);
    EXPECT_EQ(dev().Table.ComPort, nullptr);
}

TEST_F(Dravo18DriverTest, RecordAndConnectionFromTheForm)
{
    dev().Host = "10.1.2.3";
    dev().UdpPort = 5000;
    dev().ComNumber = 7;
    dev().UseUsb = true;
    dev().RequestDelay = 300;
    dev().ProhibitWrite = false;
    QBuffer whole, tail;
    whole.open(QIODevice::WriteOnly);
    tail.open(QIODevice::WriteOnly);
    {
        TWriter w(whole, 4096);
        dev().writeToStream(w);
        TWriter t(tail, 4096);
        t.WriteString("10.1.2.3");
        t.WriteInteger(std::int32_t(5000));
        t.WriteInteger(std::int32_t(7));
        t.WriteBoolean(true);
        t.WriteInteger(std::int32_t(300));
        t.WriteBoolean(false);
    }
    EXPECT_TRUE(whole.data().endsWith(tail.data()));
    auto copy = NewObject<TZetrix_Dravo18>();
    QBuffer in(&whole.buffer());
    in.open(QIODevice::ReadOnly);
    {
        TReader r(in, 4096);
        copy->readFromStream(r);
    }
    EXPECT_EQ(copy->Host, "10.1.2.3");
    EXPECT_EQ(copy->UdpPort, 5000);
    EXPECT_EQ(copy->ComNumber, 7);
    EXPECT_TRUE(copy->UseUsb);
    EXPECT_EQ(copy->RequestDelay, 300);
    EXPECT_FALSE(copy->ProhibitWrite);

    // The page's configuration row hands the settings to the form and takes them back after OK; a port text
    // that is no whole number keeps every setting.
    struct Case {
        Dravo18Connection back;
        int result;
        bool applied;
    };
    const Case cases[] = {
        {{"127.0.0.9", "4000", 2, false}, kPropOk, true},
        {{"127.0.0.8", "40x", 3, true}, kPropOk, false},
        {{"127.0.0.7", "3000", 1, true}, kPropCancel, false},
    };
    for (const Case& c : cases) {
        MessageCapture messages;
        Dravo18Connection seen;
        const Dravo18ConfigForm previous = SetDravo18ConfigForm([&](Dravo18Connection& connection) {
            seen = connection;
            connection = c.back;
            return c.result;
        });
        const AnsiString hostBefore = dev().Host;
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            auto* row = PageRecorder::Find<TDialogProp>(page, Translate("Konfiguration"));
            ASSERT_NE(row, nullptr);
            row->ChangeClick();
        };
        h->Component().EditProperties();
        SetDravo18ConfigForm(previous);
        EXPECT_EQ(seen.host, hostBefore);
        EXPECT_EQ(dev().Host, c.applied ? c.back.host : hostBefore) << c.back.portText;
        if (c.applied) {
            EXPECT_EQ(dev().UdpPort, 4000);
            EXPECT_EQ(dev().ComNumber, 2);
            EXPECT_FALSE(dev().UseUsb);
        }
        const bool badPort = c.back.portText == "40x" && c.result == kPropOk;
        ASSERT_EQ(messages.messages().size(), badPort ? 1u : 0u);
        if (badPort) {
            EXPECT_TRUE(messages.messages().front().text.contains(QStringLiteral("40x")));
        }
    }
    EXPECT_EQ(dev().UdpPort, 4000);
    EXPECT_EQ(dev().ComNumber, 2);
}
