// The serial fischertechnik interface with and without its Extension against a peer on a pty: the requests'
// bytes, the answers read one exchange behind, EX and EY by the command just sent, the 20 ms pacing, and the
// recovery from a lost byte.

#include <gtest/gtest.h>

#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/fischertechnik/ft_intelligent.h"

using namespace mx;
using namespace mx::test;

namespace {

// The interface on a pty, stepped on a clock the test moves.
template <class D> struct FtRig {
    FtRig()
    {
        for (int i = 0; i < p.h->Component().InputCount; ++i)
            p.h->Set(i, 0);
    }
    // The time moves on by `ms`, then the device steps once.
    void step(int ms = 21)
    {
        clock.AdvanceMs(ms);
        p.h->Step();
    }
    // The peer answers; the bytes are queued at the device before the next step.
    void answer(const std::string& bytes)
    {
        const int before = std::max(0, p.dev().SharedComPort()->InQueCount());
        p.pty.send(bytes);
        ASSERT_TRUE(p.waitQueued(before + int(bytes.size())));
    }
    Extended out(const char* name) { return p.h->Out(name); }

    FakeClock clock;
    ScopedClock scoped{&clock};
    PtyDevice<D> p;
};

} // namespace

TEST(FtIntelligent, RequestsAlternateAndAnswersGoToEyThenEx)
{
    FtRig<TFT_Intelligent> rig;
    auto& p = rig.p;
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.h->Component().InputCount, 8);
    p.h->Set(p.h->InputIndex("M1L"), kHigh);
    p.h->Set(p.h->InputIndex("M3R"), kHigh);
    p.h->Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br9600);
    rig.step();
    EXPECT_EQ(p.sent(2), Bytes({0xC9, 0x21})); // the first request after creation
    rig.answer(Bytes({0x05, 0x02, 0x00}));
    rig.step();
    EXPECT_EQ(p.sent(2), Bytes({0xC5, 0x21}));
    EXPECT_EQ(rig.out("E1"), kHigh);
    EXPECT_EQ(rig.out("E2"), kLow);
    EXPECT_EQ(rig.out("E3"), kHigh);
    EXPECT_DOUBLE_EQ(double(rig.out("EY")), 50.0); // judged by 0xC5, just sent
    EXPECT_EQ(rig.out("EX"), 0);
    rig.answer(Bytes({0x00, 0x04, 0x00}));
    rig.step();
    EXPECT_EQ(p.sent(2), Bytes({0xC9, 0x21}));
    EXPECT_DOUBLE_EQ(double(rig.out("EX")), 100.0); // raw 1024 is the top of the range
    EXPECT_DOUBLE_EQ(double(rig.out("EY")), 50.0);
    EXPECT_EQ(rig.out("E1"), kLow);
    p.h->Stop();

    // The commands go on alternating in the next run.
    p.h->Start();
    rig.step();
    EXPECT_EQ(p.sent(2), Bytes({0xC5, 0x21}));
    p.h->Stop();
}

TEST(FtIntelligent, ExchangesOnlyWhenMoreThan20MsPassed)
{
    FtRig<TFT_Intelligent> rig;
    ASSERT_TRUE(rig.p.ok);
    rig.p.h->Start();
    // An exchange is awaited where one is due; elsewhere a short window shows that none came.
    const std::string due = "x..x..x..";
    std::string seen;
    for (char c : due) {
        rig.step(10);
        seen += rig.p.sent(c == 'x' ? 2 : 0).empty() ? '.' : 'x';
    }
    EXPECT_EQ(seen, due);
    rig.p.h->Stop();
}

TEST(FtIntelligentExtension, ThreeByteRequestsAndAFifthByteBeforeAnyRead)
{
    FtRig<TFT_IntelligentExtension> rig;
    auto& p = rig.p;
    ASSERT_TRUE(p.ok);
    auto& dev = p.dev();
    ASSERT_EQ(dev.Ports.size(), 5u);
    EXPECT_EQ(dev.Ports[2]->Pin(0).Label, "E9");
    EXPECT_EQ(dev.Ports[3]->Pin(0).Label, "M5L");
    EXPECT_EQ(dev.Ports[4]->Pin(1).Label, "EY");
    ASSERT_EQ(p.h->Component().InputCount, 16);
    p.h->Set(p.h->InputIndex("M1R"), kHigh);
    p.h->Set(p.h->InputIndex("M8L"), kHigh);
    p.h->Start();
    rig.step();
    EXPECT_EQ(p.sent(3), Bytes({0xCA, 0x02, 0x40}));
    rig.answer(Bytes({0x01, 0x80, 0x01, 0x00}));
    rig.step(); // four bytes waiting: nothing is read yet
    EXPECT_EQ(p.sent(3), Bytes({0xC6, 0x02, 0x40}));
    EXPECT_EQ(rig.out("E1"), kLow);
    rig.answer(Bytes({0x00}));
    rig.step();
    EXPECT_EQ(p.sent(3), Bytes({0xCA, 0x02, 0x40}));
    EXPECT_EQ(rig.out("E1"), kHigh);
    EXPECT_EQ(rig.out("E16"), kHigh);
    EXPECT_EQ(rig.out("E9"), kLow);
    EXPECT_DOUBLE_EQ(double(rig.out("EY")), 25.0); // 0xCA just sent
    p.h->Stop();

    // The record ends with the COM number as one raw byte.
    const QByteArray bytes = DeviceBytes(dev);
    EXPECT_EQ(std::uint8_t(bytes.back()), 4);
    auto copy = NewObject<TFT_IntelligentExtension>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->ComNumber(), 4);
    EXPECT_EQ(copy->Ports.size(), 5u);
}

TEST(FtIntelligent, ALostByteShiftsTheAnswersOnlyUntilTheDeviceResynchronises)
{
    FtRig<TFT_Intelligent> rig;
    auto& p = rig.p;
    ASSERT_TRUE(p.ok);
    p.h->Start();
    rig.step();
    ASSERT_EQ(p.sent(2).size(), 2u);
    rig.answer(Bytes({0x01, 0x00})); // the analogue low byte was lost
    const std::string good = Bytes({0x01, 0x00, 0x10});
    std::string bits;
    for (int i = 0; i < 10; ++i) {
        rig.step();
        ASSERT_EQ(p.sent(2).size(), 2u) << i;
        rig.answer(good);
        bits += rig.out("E1") == kHigh && rig.out("E5") == kLow ? 'o' : 'x';
    }
    // Shifted answers set E5 (0x10) for a while; after 100 ms the queue is dropped and the answers line up.
    EXPECT_EQ(bits.substr(bits.size() - 3), "ooo") << bits;
    EXPECT_NE(bits.find('x'), std::string::npos) << bits;
    EXPECT_EQ(p.dev().SharedComPort()->InQueCount(), 3);
    p.h->Stop();
}
