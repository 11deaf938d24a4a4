// Portix18 over UDP against a module simulator and over a pty: the request bytes, read-only requests, the
// module's directions, the 20 s back-off and the reply applied to the pins.

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/stream.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/portix18.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

// Inputs B0..B5 all on, C off, D2..D7 all on; ADC 0 at 1023; the module's direction registers (a set bit is
// an output) in bytes 15..17.
std::string portixReply(std::uint8_t dirB = 0xFF, std::uint8_t dirC = 0xFF, std::uint8_t dirD = 0xFF)
{
    std::string r(24, '\0');
    r[0] = '\x3F';
    r[2] = char(0xFC);
    r[3] = '\x03';
    r[4] = char(0xFF);
    r[15] = char(dirB);
    r[16] = char(dirC);
    r[17] = char(dirD);
    return r;
}

std::string payload(std::initializer_list<int> b)
{
    std::string s;
    for (int x : b)
        s += char(x);
    return s;
}

class PortixNetTest : public CorvelTest {
protected:
    void SetUp() override
    {
        CorvelTest::SetUp();
        ASSERT_TRUE(sim.ok());
        sim.setReply(portixReply());
        h = DeviceHarness::Make<TZetrix_Portix18_NET>();
        AllInputsLow(*h);
        dev().Link.Host = "127.0.0.2";
        dev().RequestDelay = 0;
        dev().Link.Client.ReceiveTimeout = 500;
    }
    TZetrix_Portix18_NET& dev() { return h->DeviceAs<TZetrix_Portix18_NET>(); }
    // One request and its reply (two steps).
    std::pair<std::string, int> exchange()
    {
        const std::size_t before = sim.requests().size();
        h->Step();
        EXPECT_TRUE(sim.waitRequests(before + 1));
        h->Step();
        const auto r = sim.requests();
        return r.size() > before ? r.back() : std::pair<std::string, int>{};
    }

    CorvelSim sim{"127.0.0.2", kCorvelPort, 2, "Portix"};
    std::unique_ptr<DeviceHarness> h;
};

} // namespace

TEST_F(PortixNetTest, WritesChangedLinesAndReadsOtherwise)
{
    dev().ProhibitWrite = false;
    h->SetLogic(h->InputIndex("DRB0"), true);
    h->SetLogic(h->InputIndex("B0"), true);
    h->Start();
    // DRB0 HIGH makes B0 an input (bit 0 of byte 1 clear); B0 HIGH sets bit 0 of byte 4; bits without a line
    // are set in the direction bytes.
    EXPECT_EQ(exchange(), std::make_pair(payload({3, 0xFE, 0xFF, 0xFF, 0x01, 0, 0}), 15));
    EXPECT_EQ(h->Out("B0"), kHigh);
    EXPECT_EQ(h->Out("D7"), kHigh);
    EXPECT_EQ(h->Out("C0"), 0);
    // Nothing changed: read-only, 24 bytes, and the module's directions become known (all outputs).
    EXPECT_EQ(exchange(), std::make_pair(payload({0x83, 0, 0, 0, 0, 0, 0}), 24));
    EXPECT_TRUE(dev().Known);
    // The module's B0 is an output although DRB0 says input: it is set back; every other line is sent as
    // last reported, so nobody's lines change.
    EXPECT_EQ(exchange(), std::make_pair(payload({3, 0xFE, 0xFF, 0xFF, 0x3F, 0x00, 0xFC}), 15));
    h->Stop();
}

TEST_F(PortixNetTest, ProhibitedWritingSendsOnlyReadOnlyRequests)
{
    ASSERT_TRUE(dev().ProhibitWrite); // the default
    h->SetLogic(h->InputIndex("DRB0"), true);
    h->SetLogic(h->InputIndex("B3"), true);
    h->Start();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(exchange(), std::make_pair(payload({0x83, 0, 0, 0, 0, 0, 0}), 24));
    h->Stop();
}

TEST_F(PortixNetTest, ReadingWithTheReferenceVoltage)
{
    dev().RefSource = 1; // VCC
    dev().RefVoltage = 5000;
    h->Start();
    const auto request = exchange();
    EXPECT_EQ(std::uint8_t(request.first[0]), 0x81);
    EXPECT_DOUBLE_EQ(double(h->Out("ADC0")), 5.0);
    EXPECT_EQ(h->Out("ADC1"), 0);
    h->Stop();
}

TEST_F(PortixNetTest, SilentModuleBacksOffTwentySeconds)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    dev().RequestDelay = 200;
    dev().Link.Client.ReceiveTimeout = 200;
    sim.silent = true;
    h->Start();
    clock.AdvanceMs(200);
    h->Step(); // request
    ASSERT_TRUE(sim.waitRequests(1));
    h->Step(); // no reply: back-off
    EXPECT_EQ(dev().BackOff, kCorvelBackOffMs);
    clock.AdvanceMs(19000);
    h->Step();
    EXPECT_EQ(sim.requests().size(), 1u);
    clock.AdvanceMs(1200);
    sim.silent = false;
    h->Step();
    ASSERT_TRUE(sim.waitRequests(2));
    h->Step();
    EXPECT_EQ(dev().BackOff, 0);
    h->Stop();
}

TEST_F(PortixNetTest, StreamPartAfterTheFramework)
{
    dev().Link.Host = "10.1.2.3";
    dev().Link.UdpPort = 5000;
    dev().RefSource = 1;
    dev().RefVoltage = 4000;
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
        t.WriteInteger(std::int32_t(1));
        t.WriteInteger(std::int32_t(4000));
        t.WriteInteger(std::int32_t(300));
        t.WriteBoolean(false);
    }
    EXPECT_TRUE(whole.data().endsWith(tail.data()));
    auto copy = NewObject<TZetrix_Portix18_NET>();
    QBuffer in(&whole.buffer());
    in.open(QIODevice::ReadOnly);
    {
        TReader r(in, 4096);
        copy->readFromStream(r);
    }
    EXPECT_EQ(copy->Link.Host, "10.1.2.3");
    EXPECT_EQ(copy->Link.UdpPort, 5000);
    EXPECT_EQ(copy->RequestDelay, 300);
    EXPECT_FALSE(copy->ProhibitWrite);
}

TEST(PortixPorts, NamesAndPins)
{
    auto d = NewObject<TZetrix_Portix18_NET>();
    ASSERT_EQ(d->Ports.size(), 10u);
    EXPECT_EQ(d->Ports[0]->Name, "Port B (read) ");
    EXPECT_EQ(d->Ports[0]->Pin(0).Name, "Port B (read) 0");
    EXPECT_EQ(d->Ports[2]->Pin(0).Label, "D2");
    EXPECT_EQ(d->Ports[5]->Pin(5).Name, "Port D (write) 7");
    EXPECT_EQ(d->Ports[6]->Name, "Data Direction B (HI=INPUT)");
    EXPECT_EQ(d->Ports[8]->Pin(0).Name, "Data Direction D2");
    EXPECT_EQ(d->Ports[8]->Pin(0).Label, "DRD2");
    EXPECT_EQ(d->Ports[9]->Pin(5).Label, "ADC5");
    EXPECT_EQ(d->Ports[3]->Pin(0).DriverFlags[2], 1);
    EXPECT_EQ(d->OutputCount, 36);
}

// ---- USB on a pty ----------------------------------------------------------------------------------------

TEST_F(CorvelTest, PortixUsbGathersTheReplyAndGivesUpACutOne)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(com.map(3, pty.path()));
    auto h = DeviceHarness::Make<TZetrix_Multi>();
    AllInputsLow(*h);
    auto& d = h->DeviceAs<TZetrix_Multi>();
    d.SelectComPort(3);
    h->SetLogic(h->InputIndex("DRB0"), true);
    h->SetLogic(h->InputIndex("B0"), true);
    h->Start();
    h->Step();
    EXPECT_EQ(pty.receive(7), payload({3, 0xFE, 0xFF, 0xFF, 0x01, 0, 0}));
    pty.send(portixReply().substr(0, 15));
    EXPECT_TRUE(PumpUntil([&] {
        h->Step();
        return !d.Waiting;
    }));
    EXPECT_EQ(h->Out("B5"), kHigh);
    EXPECT_NEAR(double(h->Out("ADC0")), 1.1, 1e-9);

    // The next reply stops after 10 bytes: after 3 s the port is purged and the next request goes out.
    h->Step();
    EXPECT_EQ(pty.receive(7).size(), 7u);
    pty.send(portixReply().substr(0, 10));
    EXPECT_TRUE(PumpUntil([&] {
        h->Step();
        return d.Received.size() >= 10;
    }));
    EXPECT_TRUE(d.Waiting);
    EXPECT_EQ(d.Received.size(), 10u);
    clock.AdvanceMs(3000);
    h->Step();
    EXPECT_FALSE(d.Waiting);
    h->Step();
    EXPECT_EQ(pty.receive(7).size(), 7u);
    h->Stop();
}
