// The K8056 relay card against a peer on a pty: the frame bytes, the status at each run start and then only
// changes, the card address, two cards on one line and a frame that could not be written.

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/velleman/k8056.h"
#include "io/io_services.h"

using namespace mx;
using namespace mx::test;

namespace {

// The 400 ms pause after a frame passes on a clock that moves by itself.
struct FastPause {
    FastPause()
    {
        previousPump = SetMessagePump([] {});
    }
    ~FastPause() { SetMessagePump(previousPump); }
    SteppingClock clock = [] {
        SteppingClock c;
        c.stepUs = 50000;
        return c;
    }();
    ScopedClock scoped{&clock};
    std::function<void()> previousPump;
};

void SetRelays(DeviceHarness& h, std::initializer_list<Extended> values)
{
    int i = 0;
    for (Extended v : values)
        h.Set(h.InputIndex("R" + std::to_string(++i)), v);
}

} // namespace

TEST(K8056Frame, ChecksumAndBitOrder)
{
    struct Case {
        int address;
        std::uint16_t pattern;
        std::string frame;
    };
    const Case cases[] = {
        {1, 0x01, Bytes({0x0D, 0x01, 0x42, 0x80, 0x30})}, // relay 1 is the status's top bit
        {1, 0x80, Bytes({0x0D, 0x01, 0x42, 0x01, 0xAF})}, // relay 8 its lowest
        {255, 0xFF, Bytes({0x0D, 0xFF, 0x42, 0xFF, 0xB3})},
        {7, 0x0105, Bytes({0x0D, 0x07, 0x42, 0xA0, 0x0A})},  // only the low byte counts
        {0xB1, 0x00, Bytes({0x0D, 0xB1, 0x42, 0x00, 0x00})}, // a sum of exactly 256 gives checksum 0
    };
    for (const Case& c : cases) {
        const std::string frame = K8056Frame(std::uint8_t(c.address), K8056Status(c.pattern));
        EXPECT_EQ(frame, c.frame) << c.address << " " << c.pattern;
        int sum = 0;
        for (char b : frame)
            sum += std::uint8_t(b);
        EXPECT_EQ(sum % 256, 0);
    }
}

TEST(K8056, SendsTheStatusAtEachRunStartThenChangesOnly)
{
    FastPause fast;
    PtyDevice<TK8056> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    ASSERT_EQ(h.Component().InputCount, 8);
    SetRelays(h, {0, 0, 0, 0, 0, 0, 0, 0});
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br2400);
    h.Step(2); // all off goes out once: the card may hold anything before
    EXPECT_EQ(p.sent(5), Bytes({0x0D, 0x01, 0x42, 0x00, 0xB0}));
    EXPECT_EQ(p.sent(0), "");

    SetRelays(h, {kHigh, 2.5}); // exactly 2.5 is off
    const std::uint32_t before = fast.clock.tick;
    h.Step();
    EXPECT_EQ(p.sent(5), Bytes({0x0D, 0x01, 0x42, 0x80, 0x30}));
    EXPECT_GE(fast.clock.counter - before, 400 * fast.clock.frequency / 1000); // the pause after the frame
    h.Step(3);
    EXPECT_EQ(p.sent(0), "");
    h.Stop(); // nothing at run stop: the relays keep their state
    EXPECT_EQ(p.sent(0), "");

    // A new run sends the status again at its first step, then changes only.
    h.Start();
    h.Step(2);
    EXPECT_EQ(p.sent(5), Bytes({0x0D, 0x01, 0x42, 0x80, 0x30}));
    EXPECT_EQ(p.sent(0), "");
    SetRelays(h, {0});
    h.Step();
    EXPECT_EQ(p.sent(5), Bytes({0x0D, 0x01, 0x42, 0x00, 0xB0}));
    h.Stop();
}

TEST(K8056, CardAddressOutsideItsRangeIsRefusedAndTravelsInTheRecord)
{
    auto dev = NewObject<TK8056>();
    dev->SetKartenAdresse(9);
    dev->SelectComPort(3);
    const QByteArray bytes = DeviceBytes(*dev);
    auto copy = NewObject<TK8056>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->KartenAdresse(), 9);
    EXPECT_EQ(copy->ComNumber(), 3);
    EXPECT_EQ(static_cast<TK8056OutPort&>(*copy->Ports[0]).CardAddress, 9);

    // The record starts with the address; one outside 1..255 would switch another card's relays: refused,
    // naming the row and the value.
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    ScopedLanguage de(kGerman);
    for (int stored : {0, 300, -5, 255}) {
        QByteArray head;
        QBuffer buffer(&head);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, 64);
        w.WriteInteger(std::int32_t(stored));
        w.FlushBuffer();
        auto other = NewObject<TK8056>();
        try {
            ReadDevice(*other, head + bytes.mid(2)); // 9 is stored as tag and one byte
            EXPECT_EQ(stored, 255) << stored << " read";
            EXPECT_EQ(other->KartenAdresse(), 255);
            EXPECT_EQ(static_cast<TK8056OutPort&>(*other->Ports[0]).CardAddress, 255);
            EXPECT_EQ(other->ComNumber(), 3);
        } catch (const EStreamError& e) {
            EXPECT_NE(stored, 255);
            EXPECT_EQ(std::string(e.what()),
                      "Ung\xC3\xBCltiger Eigenschaftswert: Adresse (Karte) = " + std::to_string(stored));
        }
    }

    // The page's address row sets the card the frames go to.
    DeviceHarness h(std::move(copy));
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* row =
            PageRecorder::Find<TSpinProp>(page, Translate("Adresse") + " (" + Translate("Karte") + ")");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Value, 9);
        row->SetValue(42);
    };
    ASSERT_EQ(h.Component().EditProperties(), kPropOk);
    EXPECT_EQ(h.DeviceAs<TK8056>().KartenAdresse(), 42);
    EXPECT_EQ(static_cast<TK8056OutPort&>(*h.Device().Ports[0]).CardAddress, 42);
    ClearSharedComPorts();
}

TEST(K8056, TwoCardsShareOneLine)
{
    FastPause fast;
    PtyDevice<TK8056> first(4, [](TK8056& d) { d.SetKartenAdresse(1); });
    ASSERT_TRUE(first.ok);
    auto secondDevice = NewObject<TK8056>();
    secondDevice->SetKartenAdresse(2);
    secondDevice->SelectComPort(4);
    DeviceHarness second(std::move(secondDevice));
    EXPECT_EQ(first.dev().SharedComPort(), second.DeviceAs<TK8056>().SharedComPort());

    SetRelays(*first.h, {kHigh, 0, 0, 0, 0, 0, 0, 0});
    SetRelays(second, {0, kHigh, 0, 0, 0, 0, 0, 0});
    first.h->Start();
    second.Start();
    first.h->Step();
    second.Step();
    EXPECT_EQ(first.sent(10), Bytes({0x0D, 0x01, 0x42, 0x80, 0x30, 0x0D, 0x02, 0x42, 0x40, 0x6F}));
    second.Stop();
    first.h->Stop();
}

TEST(K8056, AFrameThatWasNotWrittenIsSentAgain)
{
    FastPause fast;
    // The COM number leads nowhere first: the port stays closed and the write goes nowhere.
    PtyDevice<TK8056> p;
    ASSERT_TRUE(p.ok);
    ASSERT_TRUE(p.map.mapMissing(4));
    SetRelays(*p.h, {kHigh, 0, 0, 0, 0, 0, 0, 0});
    p.h->Start();
    EXPECT_FALSE(p.dev().SharedComPort()->IsOpen());
    p.h->Step();
    EXPECT_FALSE(static_cast<TK8056OutPort&>(*p.dev().Ports[0]).Sent.Known());
    p.h->Stop();

    ASSERT_TRUE(p.map.map(4, p.pty.path()));
    p.h->Start();
    p.h->Step();
    EXPECT_EQ(p.sent(5), Bytes({0x0D, 0x01, 0x42, 0x80, 0x30}));
    p.h->Stop();
}

TEST(K8056, AMissingLineCostsTheStepsNoPause)
{
    FastPause fast;
    // Every pause lets window messages through: count them.
    int pumped = 0;
    const auto fastPump = SetMessagePump([&pumped] { ++pumped; });
    PtyDevice<TK8056> p;
    ASSERT_TRUE(p.ok);
    ASSERT_TRUE(p.map.mapMissing(4));
    // Three runs whose relays change in every step: nothing goes out and no step pauses for the card.
    for (int run = 0; run < 3; ++run) {
        p.h->Start();
        ASSERT_FALSE(p.dev().SharedComPort()->IsOpen());
        for (int i = 0; i < 50; ++i) {
            SetRelays(*p.h, {i % 2 ? kHigh : 0, 0, 0, 0, 0, 0, 0, 0});
            p.h->Step();
        }
        p.h->Stop();
    }
    EXPECT_EQ(pumped, 0);
    EXPECT_EQ(p.sent(0), std::string());
    SetMessagePump(fastPump);

    // The line there: the first change pauses.
    ASSERT_TRUE(p.map.map(4, p.pty.path()));
    p.h->Start();
    SetRelays(*p.h, {kHigh, 0, 0, 0, 0, 0, 0, 0});
    const auto counting = SetMessagePump([&pumped] { ++pumped; });
    p.h->Step();
    SetMessagePump(counting);
    EXPECT_GT(pumped, 0);
    EXPECT_EQ(p.sent(5), Bytes({0x0D, 0x01, 0x42, 0x80, 0x30}));
    p.h->Stop();
}
