// Rotan3 commands and replies over UDP and over a pty.

#include <gtest/gtest.h>

#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/rotan3.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

std::string bytesOf(std::initializer_list<int> b)
{
    std::string s;
    for (int x : b)
        s += char(x);
    return s;
}

// B = 0x01, CN1 = 100000, CN3 = -2, Z1 = 0xFFFF.
std::string rotanReply()
{
    std::string r(21, '\0');
    r[0] = '\x01';
    r[3] = char(0xA0);
    r[4] = char(0x86);
    r[5] = '\x01';
    for (int i = 11; i < 15; ++i)
        r[std::size_t(i)] = char(0xFF);
    r[11] = char(0xFE);
    r[15] = char(0xFF);
    r[16] = char(0xFF);
    return r;
}

class RotanNetTest : public CorvelTest {
protected:
    void SetUp() override
    {
        CorvelTest::SetUp();
        ASSERT_TRUE(sim.ok());
        sim.setReply(rotanReply());
        h = DeviceHarness::Make<TZetrix_Rotan3_NET>();
        AllInputsLow(*h);
        dev().Link.Host = "127.0.0.3";
        dev().RequestDelay = 0;
        dev().Link.Client.ReceiveTimeout = 500;
    }
    TZetrix_Rotan3_NET& dev() { return h->DeviceAs<TZetrix_Rotan3_NET>(); }
    std::string exchange()
    {
        const std::size_t before = sim.requests().size();
        h->Step();
        EXPECT_TRUE(sim.waitRequests(before + 1));
        h->Step();
        const auto r = sim.requests();
        return r.size() > before ? r.back().first : std::string();
    }

    CorvelSim sim{"127.0.0.3", kCorvelPort, 4, "Rotan"};
    std::unique_ptr<DeviceHarness> h;
};

} // namespace

TEST(RotanCommands, LittleEndianArgument)
{
    const auto c = RotanCommand('G', 100000);
    EXPECT_EQ(std::string(c.begin(), c.end()), bytesOf({'G', 0xA0, 0x86, 0x01, 0x00}));
    const auto n = RotanCommand('H', std::uint32_t(-1));
    EXPECT_EQ(std::string(n.begin(), n.end()), bytesOf({'H', 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(RotanNetTest, CommandsInTheirOrderAndTheReply)
{
    // All direction pins HIGH: 'Z' with 0x03; then the outputs ('Y' 0) and the frequency byte ('X' 0), as
    // at every run start.
    for (int n = 2; n <= 7; ++n)
        h->SetLogic(h->InputIndex("DRD" + std::to_string(n)), true);
    h->Start();
    EXPECT_EQ(exchange(), bytesOf({'Z', 0x03, 0, 0, 0}));
    EXPECT_EQ(exchange(), bytesOf({'Y', 0, 0, 0, 0}));
    EXPECT_EQ(exchange(), bytesOf({'X', 0, 0, 0, 0}));
    EXPECT_EQ(exchange(), bytesOf({0, 0, 0, 0, 0}));
    EXPECT_EQ(h->Out("CN1"), 100000);
    EXPECT_EQ(h->Out("CN3"), -2);
    EXPECT_EQ(h->Out("Z1"), -1);
    EXPECT_EQ(h->Out("B0"), kHigh);

    // Reset pins of CN2 and Z1 fall in one step: 'B' first, 'D' in the next exchange; a load of 100000
    // into CN1 after them.
    // Component inputs per counter: count (write), load, reset.
    auto input = [](int counter, int pin) { return counter * 3 + pin - 1; };
    h->Set(input(0, kCountWrite), 100000);
    for (auto [counter, pin] : {std::pair{1, kCountReset}, {3, kCountReset}, {0, kCountLoad}})
        h->SetLogic(input(counter, pin), true);
    EXPECT_EQ(exchange(), bytesOf({0, 0, 0, 0, 0}));
    for (auto [counter, pin] : {std::pair{1, kCountReset}, {3, kCountReset}, {0, kCountLoad}})
        h->SetLogic(input(counter, pin), false);
    EXPECT_EQ(exchange(), bytesOf({'B', 0, 0, 0, 0}));
    EXPECT_EQ(exchange(), bytesOf({'D', 0, 0, 0, 0}));
    EXPECT_EQ(exchange(), bytesOf({'G', 0xA0, 0x86, 0x01, 0x00}));
    // All direction pins LOW: 'Z' with 0xFF.
    for (int n = 2; n <= 7; ++n)
        h->SetLogic(h->InputIndex("DRD" + std::to_string(n)), false);
    EXPECT_EQ(exchange(), bytesOf({'Z', 0xFF, 0, 0, 0}));
    h->Stop();
}

TEST_F(RotanNetTest, SilentModuleBacksOff)
{
    sim.silent = true;
    dev().Link.Client.ReceiveTimeout = 150;
    h->Start();
    h->Step();
    ASSERT_TRUE(sim.waitRequests(1));
    h->Step();
    EXPECT_EQ(dev().BackOff, kCorvelBackOffMs);
    h->Step();
    EXPECT_EQ(sim.requests().size(), 1u);
    h->Stop();
}

TEST_F(CorvelTest, RotanUsbOneCommandPerExchange)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(com.map(4, pty.path()));
    auto h = DeviceHarness::Make<TZetrix_Rotan>();
    AllInputsLow(*h);
    auto& d = h->DeviceAs<TZetrix_Rotan>();
    d.SelectComPort(4);
    h->Start();
    auto answer = [&] {
        pty.send(rotanReply());
        EXPECT_TRUE(PumpUntil([&] {
            h->Step();
            return !d.Waiting;
        }));
    };
    h->Step();
    EXPECT_EQ(pty.receive(5), bytesOf({'Z', 0xFF, 0, 0, 0}));
    answer();
    EXPECT_EQ(h->Out("CN1"), 100000);
    h->Step();
    EXPECT_EQ(pty.receive(5), bytesOf({'Y', 0, 0, 0, 0}));
    answer();
    h->Step();
    EXPECT_EQ(pty.receive(5), bytesOf({'X', 0, 0, 0, 0}));
    answer();
    // A lost reply: after 3 s the port is purged, and the module (which may have been unplugged) gets its
    // direction, outputs and frequency byte again.
    h->Step();
    EXPECT_EQ(pty.receive(5), bytesOf({0, 0, 0, 0, 0}));
    h->Step();
    EXPECT_TRUE(d.Waiting);
    clock.AdvanceMs(3000);
    h->Step();
    EXPECT_FALSE(d.Waiting);
    h->Step();
    EXPECT_EQ(pty.receive(5), bytesOf({'Z', 0xFF, 0, 0, 0}));
    h->Stop();
}
