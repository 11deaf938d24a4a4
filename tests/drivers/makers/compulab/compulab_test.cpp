// The CompuLAB and SIOS interfaces against a peer on a pty: one request in flight, one reply byte per step.

#include <gtest/gtest.h>

#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/compulab/compulab.h"

using namespace mx;
using namespace mx::test;

namespace {

// Steps once the port's output went out (a step sends only on an empty output queue).
template <class D> void StepWhenSent(PtyDevice<D>& p)
{
    ASSERT_TRUE(PumpUntil([&] { return p.dev().SharedComPort()->OutQueCount() == 0; }));
    p.h->Step();
}

// The peer answers; the next step takes the byte (and sends nothing).
template <class D> void Answer(PtyDevice<D>& p, int reply)
{
    p.pty.send(Bytes({reply}));
    ASSERT_TRUE(p.waitQueued(1));
    StepWhenSent(p);
    EXPECT_EQ(p.sent(0), "");
}

} // namespace

TEST(CompuLab, TurnsAlternateAndTheFirstAnalogueTurnAsksForB)
{
    PtyDevice<TCompuLab> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (int i = 0; i < h.Component().InputCount; ++i)
        h.SetLogic(i, false);
    ASSERT_EQ(h.Component().InputCount, 8);
    h.SetLogic(0, true);
    h.SetLogic(7, true);
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br19200);
    EXPECT_EQ(p.dev().SharedComPort()->Stopbits(), TStopBits::_2);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x48, 0x81, 0x40}));
    h.Step(3); // no reply: nothing repeated, the outputs wait
    EXPECT_EQ(p.sent(0), "");
    Answer(p, 0x05); // digital inputs
    EXPECT_EQ(h.Out("DI0"), kHigh);
    EXPECT_EQ(h.Out("DI1"), kLow);
    EXPECT_EQ(h.Out("DI2"), kHigh);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x48, 0x81, 0x3A}));
    Answer(p, 255); // "Analog B"
    EXPECT_NEAR(double(h.Out("AIB")), 5.0, 1e-9);
    EXPECT_EQ(h.Out("AIA"), 0);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x48, 0x81, 0x40}));
    Answer(p, 0);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x48, 0x81, 0x3C}));
    Answer(p, 51); // "Analog A"
    EXPECT_NEAR(double(h.Out("AIA")), 1.0, 1e-9);
    h.Stop();
}

TEST(CompuLab, WithoutAComNumberTheStepDoesNothingAndTheRecordKeepsTheNumber)
{
    PtyDevice<TCompuLab> p(6);
    ASSERT_TRUE(p.ok);
    const QByteArray bytes = DeviceBytes(p.dev());
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(std::uint8_t(bytes.back()), 6);
    auto copy = NewObject<TCompuLab>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->ComNumber(), 6);

    QByteArray none = bytes;
    none[none.size() - 1] = 0;
    auto idle = NewObject<TCompuLab>();
    ReadDevice(*idle, none);
    EXPECT_EQ(idle->ComNumber(), 0);
    DeviceHarness h(std::move(idle));
    h.Start();
    h.Step(3);
    EXPECT_EQ(h.DeviceAs<TCompuLab>().Phase, 1);
    h.Stop();
}

// The digital and the analogue outputs take turns: the turn passes on once the outputs of a turn were sent, so
// prompt replies starve neither.
TEST(Sios, OutputTurnsPassWhenSentAndChannelsScaleByRange)
{
    PtyDevice<TSios> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (int i = 0; i < h.Component().InputCount; ++i)
        h.SetLogic(i, false);
    ASSERT_EQ(h.Component().InputCount, 10);
    h.SetLogic(1, true);
    h.Set(h.InputIndex("AOA"), 5.0L);
    h.Set(h.InputIndex("AOB"), 1.0L);
    h.Start();
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x10, 0x02, 0x20}));
    Answer(p, 0x80); // nothing is sent while the reply is awaited
    EXPECT_EQ(h.Out("DI7"), kHigh);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x41, 51, 0x30})); // the analogue turn, B first
    StepWhenSent(p); // silence: nothing sent, the turn stays
    EXPECT_EQ(p.sent(0), "");
    Answer(p, 255);
    EXPECT_NEAR(double(h.Out("AIA")), 5.0, 1e-9);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x10, 0x02, 0x20}));
    Answer(p, 0);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x40, 255, 0x31}));
    StepWhenSent(p);
    Answer(p, 255);
    EXPECT_NEAR(double(h.Out("AIB")), 5.0, 1e-9);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x10, 0x02, 0x20}));
    Answer(p, 0);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x41, 51, 0x32}));
    Answer(p, 255);
    EXPECT_NEAR(double(h.Out("AIC")), 2.5, 1e-9);

    // Clearing mid-run switches the interface's outputs off; the output pins keep their values.
    p.dev().ClearPins();
    EXPECT_EQ(p.sent(6), Bytes({0x10, 0x00, 0x40, 0x00, 0x41, 0x00}));
    EXPECT_EQ(p.dev().Phase, 2);
    EXPECT_EQ(p.dev().Ports[3]->Pin(2).Value, 0);
    StepWhenSent(p);
    EXPECT_EQ(p.sent(3), Bytes({0x10, 0x02, 0x20}));
    h.Stop();
}
