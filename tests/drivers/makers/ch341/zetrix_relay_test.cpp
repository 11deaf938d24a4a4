#include <gtest/gtest.h>

#include <chrono>

#include <QBuffer>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/ch341/zetrix_relay.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

class RelayCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(com.map(3, pty.path()));
        previousPump = SetMessagePump([] {});
        h = DeviceHarness::Make<TZetrixRelais>();
        device().SelectComPort(3);
        device().UpdatePorts();
        for (int n = 1; n <= 8; ++n)
            relay(n, false);
    }
    void TearDown() override
    {
        h.reset();
        ClearSharedComPorts();
        SetMessagePump(previousPump);
    }
    void relay(int n, bool on) { h->SetLogic(h->InputIndex("RL" + std::to_string(n)), on); }
    TZetrixRelais& device() { return h->DeviceAs<TZetrixRelais>(); }
    // What the card received: the `count` bytes the test expects, however late they come, and whatever
    // follows them within a short window.
    std::string received(std::size_t count) { return pty.receiveAll(count); }

    Pty pty;
    ScopedComMap com;
    std::function<void()> previousPump;
    std::unique_ptr<DeviceHarness> h;
};

} // namespace

TEST_F(RelayCard, OneByteForAChangedRelayWhenItsTurnComes)
{
    h->Start();
    ASSERT_TRUE(device().SharedComPort()->IsOpen());
    EXPECT_EQ(device().SharedComPort()->BaudRate(), TBaudRate::br9600);
    EXPECT_EQ(received(0), "") << "nothing before the first step";
    relay(3, true);
    h->Step(8);
    EXPECT_EQ(received(8), "\x01\x02\x83\x04\x05\x06\x07\x08") << "every relay in the run's first round";
    h->Step(8);
    EXPECT_EQ(received(0), "");
    relay(3, false);
    h->Step(8);
    EXPECT_EQ(received(1), "\x03");
    h->Stop();
}

TEST_F(RelayCard, OneRelayPerStepAndShortPulsesBetweenTurnsAreNotSent)
{
    h->Start();
    h->Step(); // relay 1 sent; next is 2
    relay(2, true);
    relay(3, true);
    h->Step();
    EXPECT_EQ(received(2), "\x01\x82");
    h->Step();
    EXPECT_EQ(received(1), "\x83");

    // Relay 5 goes on and off again before its turn comes.
    h->Step(5); // relays 4 to 8 of the first round
    EXPECT_EQ(received(5), "\x04\x05\x06\x07\x08");
    h->Step(3); // relays 1 to 3
    relay(5, true);
    h->Step(); // relay 4
    relay(5, false);
    h->Step(8);
    EXPECT_EQ(received(0), "");
    h->Stop();
}

TEST_F(RelayCard, EveryStepWithAnOpenPortLastsTenMilliseconds)
{
    h->Start();
    const auto start = std::chrono::steady_clock::now();
    h->Step(5);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(received(5), "\x01\x02\x03\x04\x05"); // read before the stop purges the port
    h->Stop();

    // A closed port does nothing, not even the pause: a COM number whose device is missing (the number
    // stays, the port does not open), and no COM number.
    relay(1, true);
    const auto idleRun = [&] {
        h->Start();
        const auto idle = std::chrono::steady_clock::now();
        h->Step(20);
        EXPECT_LT(std::chrono::steady_clock::now() - idle, std::chrono::milliseconds(150));
        h->Stop();
    };
    ASSERT_TRUE(com.mapMissing(3));
    idleRun();
    device().SelectComPort(0);
    device().UpdatePorts();
    idleRun();
    EXPECT_EQ(received(0), "");
}

TEST_F(RelayCard, RecordKeepsTheComNumberAndLayout)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter writer(buffer, 4096);
        device().writeToStream(writer);
        writer.FlushBuffer();
    }
    auto copy = NewObject<TZetrixRelais>();
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TReader reader(buffer, 4096);
        copy->readFromStream(reader);
    }
    EXPECT_EQ(copy->ComNumber(), 3);
    ASSERT_EQ(copy->Ports.size(), 1u);
    EXPECT_EQ(copy->OutputCount, 8);
    EXPECT_EQ(copy->Ports[0]->Pin(7).Label, "RL8");
    EXPECT_EQ(copy->HelpContext, 37000);
    EXPECT_TRUE(copy->GeneralHelpTopic);
    EXPECT_EQ(copy->Praefix(), "UREL1-");
}
