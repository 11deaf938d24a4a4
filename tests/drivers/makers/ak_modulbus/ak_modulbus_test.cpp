// AK ModulBus modules against peers on ptys: the frames on the line, the AD210 command cycle and its answers,
// the RD30's state request and change reports, and the records with their raw COM byte.

#include <gtest/gtest.h>

#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/ak_modulbus/ak_modulbus.h"
#include "drivers/makers/record_roundtrip.h"
#include "platform/clock.h"

using namespace mx;
using namespace mx::test;

namespace {

// Unwired inputs read HIGH; the tests start from all outputs off.
void AllLow(DeviceHarness& h)
{
    for (int i = 0; i < h.Component().InputCount; ++i)
        h.Set(i, 0);
}

} // namespace

// Both drivers send a frame only when the byte built from their inputs differs from the one sent
// last. AllLow comes before Start, so inputs left unwired cannot set further bits in the expected
// bytes.
TEST(AkRelayModules, FramesOnChangeOnly)
{
    // The setup function fills in the device number and group, which come back as the first two
    // bytes of each expected frame.
    PtyDevice<TWR64> wr(4, [](TWR64& d) {
        d.DeviceNumber = 3;
        d.Group = 2;
    });
    ASSERT_TRUE(wr.ok);
    AllLow(*wr.h);
    wr.h->Start();
    EXPECT_EQ(wr.dev().SharedComPort()->BaudRate(), TBaudRate::br9600);
    wr.h->SetLogic(wr.h->InputIndex("D0"), true);
    wr.h->SetLogic(wr.h->InputIndex("D7"), true);
    wr.h->Step();
    // D0 is bit 0 and D7 is bit 7, so the third byte is 1 + 128 = 129. Both inputs change before
    // the one step, so a single frame carries both.
    EXPECT_EQ(wr.sent(3), Bytes({3, 2, 129}));
    wr.h->Step(3);
    EXPECT_EQ(wr.sent(0), ""); // unchanged outputs send nothing
    wr.h->SetLogic(wr.h->InputIndex("D7"), false);
    wr.h->Step();
    EXPECT_EQ(wr.sent(3), Bytes({3, 2, 1}));
    wr.h->Stop();

    PtyDevice<TRelInt> rel(5);
    ASSERT_TRUE(rel.ok);
    AllLow(*rel.h);
    rel.h->Start();
    EXPECT_EQ(rel.dev().SharedComPort()->Stopbits(), TStopBits::_2);
    rel.h->SetLogic(rel.h->InputIndex("REL1"), true);
    rel.h->Step();
    // The output byte is the fourth of five here; REL1 is its bit 0. The other four bytes stay the
    // same whatever the outputs are.
    EXPECT_EQ(rel.sent(5), Bytes({27, 1, 64, 1, 0}));
    rel.h->Stop();
}

// The steps take turns: PWM command, request for ADC 1, its answer, request for ADC 2, its answer.
// A request goes out only after the previous answer is complete, so the order of sends and steps
// below matters.
TEST(AkAd210, CycleOfPwmAndBothChannels)
{
    PtyDevice<TAD210> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br38400);
    // 300 lies above the byte range and is sent as 255.
    h.Set(h.InputIndex("D1"), 300);
    h.Step();
    EXPECT_EQ(p.sent(2), Bytes({64, 255}));
    h.Step();
    EXPECT_EQ(p.sent(1), ":");
    // The answer is split on purpose: a step that finds only one byte queued must leave A1 alone
    // and keep waiting for the second.
    p.pty.send(Bytes({3}));
    ASSERT_TRUE(p.waitQueued(1));
    h.Step();
    EXPECT_EQ(h.Out("A1"), 0); // one byte of two
    p.pty.send(Bytes({255}));
    ASSERT_TRUE(p.waitQueued(1));
    h.Step();
    // The high byte comes first: 3 * 256 + 255 = 1023, and 1023 * 0.03 = 30.69. By the same scale
    // the answer 0, 100 gives 3.0 below.
    EXPECT_NEAR(double(h.Out("A1")), 30.69, 1e-9);
    h.Step();
    EXPECT_EQ(p.sent(1), ";");
    p.pty.send(Bytes({0, 100}));
    ASSERT_TRUE(p.waitQueued(2));
    h.Step(2);
    EXPECT_NEAR(double(h.Out("A2")), 3.0, 1e-9);
    h.Set(h.InputIndex("D1"), -4);
    h.Step();
    EXPECT_EQ(p.sent(2), Bytes({64, 0}));
    h.Stop();
}

// An answer that comes late is awaited without asking again: it is ADC 1's, and ADC 2 is asked only then.
TEST(AkAd210, ALateAnswerStaysWithItsChannel)
{
    // The clock is declared outside the inner block so that it outlives the device using it; the
    // previous clock is put back only after the device is gone.
    FakeClock clock;
    Clock* previous = SetClock(&clock);
    {
        PtyDevice<TAD210> p;
        ASSERT_TRUE(p.ok);
        DeviceHarness& h = *p.h;
        AllLow(h);
        h.Start();
        h.Step(2);
        // The first step sends the PWM command although D1 is 0, since nothing has been sent in
        // this run yet. 58 is the character ":".
        EXPECT_EQ(p.sent(3), Bytes({64, 0, 58}));
        clock.AdvanceMs(1500);
        h.Step(3);
        // This is kept in a variable because the peer's answers are built from it. A repeated ":"
        // would earn a second answer, and those surplus two bytes could then be taken for ADC 2's.
        const std::string again = p.sent(0);
        EXPECT_EQ(again, ""); // still waiting for ADC 1
        // The module answers every request it got, late: 3.0 for each ":".
        std::string answers = Bytes({0, 100});
        for (char c : again)
            if (c == ':')
                answers += Bytes({0, 100});
        p.pty.send(answers);
        ASSERT_TRUE(p.waitQueued(int(answers.size())));
        h.Step(2);
        EXPECT_NEAR(double(h.Out("A1")), 3.0, 1e-9);
        h.Step();
        EXPECT_EQ(p.sent(1), ";");
        // A value other than ADC 1's is used, 200 * 0.03 = 6.0, so that an answer credited to the
        // wrong channel shows up in the last two checks.
        p.pty.send(Bytes({0, 200}));
        ASSERT_TRUE(p.waitQueued(2));
        h.Step(2);
        EXPECT_NEAR(double(h.Out("A2")), 6.0, 1e-9);
        EXPECT_NEAR(double(h.Out("A1")), 3.0, 1e-9);
        h.Stop();
    }
    SetClock(previous);
}

TEST(AkAd210, PwmByteIsClampedAndRounded)
{
    // Halves round to the even neighbour: 127.5 goes up to 128, and 128.5 goes down to 128 as
    // well.
    const std::pair<Extended, int> cases[] = {{-4, 0}, {0, 0}, {127.5L, 128}, {128.5L, 128}, {255, 255}, {300, 255}};
    for (const auto& [value, byte] : cases)
        EXPECT_EQ(Ad210PwmByte(value), byte) << double(value);
}

TEST(AkRd30, StateAtRunStartThenChangeReports)
{
    InstrumentSim sim(Bytes({32, 33, 34, 35}));
    ScopedComMap map;
    ASSERT_TRUE(sim.pty.ok() && map.map(6, sim.pty.path()));
    // Inputs 1, 9 and 30 HIGH; the top two bits of the last byte do not count.
    sim.setReply(Bytes({0x01, 0x01, 0x00, 0xE0}));
    auto device = NewObject<TRD30>();
    device->SelectComPort(6);
    device->UpdatePorts();
    DeviceHarness h(std::move(device));
    h.Start();
    h.Step(); // the run starts with the state request
    // Inputs count up from bit 0 of the first byte, eight to a byte: byte 1 bit 0 is input 9, and
    // in 0xE0 bit 5 is input 24 + 6 = 30, while bits 6 and 7 are ignored.
    EXPECT_EQ(h.Out("D1"), kHigh);
    EXPECT_EQ(h.Out("D9"), kHigh);
    EXPECT_EQ(h.Out("D30"), kHigh);
    EXPECT_EQ(h.Out("D2"), 0);
    // A report holds the input number in its low five bits, with bit 7 for HIGH or bit 6 for LOW:
    // 133 = 128 + 5 raises D5, and 30 | 64 drops D30. Later 69 = 64 + 5 drops D5.
    sim.pty.send(Bytes({133, 31, 0, 30 | 64})); // 31 and 0 carry no state bit
    ASSERT_TRUE(PumpUntil([&] { return h.DeviceAs<TRD30>().SharedComPort()->InQueCount() >= 4; }));
    h.Step();
    EXPECT_EQ(h.Out("D5"), kHigh);
    EXPECT_EQ(h.Out("D30"), 0);
    sim.pty.send(Bytes({69}));
    ASSERT_TRUE(PumpUntil([&] { return h.DeviceAs<TRD30>().SharedComPort()->InQueCount() >= 1; }));
    h.Step();
    EXPECT_EQ(h.Out("D5"), 0);
    h.Stop();
    ClearSharedComPorts();
}

TEST(AkRd30, ShortStateAnswerKeepsInputsAndBadReportsAreIgnored)
{
    InstrumentSim sim(Bytes({32, 33, 34, 35}));
    ScopedComMap map;
    ASSERT_TRUE(sim.pty.ok() && map.map(6, sim.pty.path()));
    // Three bytes instead of four, all ones: if even part of the answer were applied, some outputs
    // would read HIGH.
    sim.setReply(Bytes({0xFF, 0xFF, 0xFF}));
    auto device = NewObject<TRD30>();
    device->SelectComPort(6);
    device->UpdatePorts();
    DeviceHarness h(std::move(device));
    h.Start();
    h.Step();
    for (int n = 1; n <= 30; ++n)
        EXPECT_EQ(h.Out("D" + std::to_string(n)), 0) << n;
    auto& rd30 = h.DeviceAs<TRD30>();
    // In turn: HIGH for number 0, HIGH for number 31, which is past the last input, then 31 and 5
    // without a state bit. Number 5 is valid, so there only the missing state bit makes the report
    // void.
    for (int report : {0x80, 0x80 | 31, 0x1F, 0x05})
        rd30.ApplyReport(std::uint8_t(report));
    h.Step();
    for (int n = 1; n <= 30; ++n)
        EXPECT_EQ(h.Out("D" + std::to_string(n)), 0) << n;
    h.Stop();
    ClearSharedComPorts();
}

TEST(AkRecords, SettingsAndTheRawComByteComeBack)
{
    ScopedComMap map;
    auto wr = NewObject<TWR64>();
    wr->SelectComPort(7);
    wr->DeviceNumber = 200;
    wr->Group = 8;
    const QByteArray bytes = DeviceRecord(*wr);
    // The COM number is one untagged byte before the two tagged integers.
    QByteArray tail("\x07", 1);
    {
        // The writer and buffer end with this block, before tail is compared. Append mode keeps
        // the COM byte in front of the integers.
        QBuffer buf(&tail);
        buf.open(QIODevice::Append);
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(200));
        w.WriteInteger(std::int32_t(8));
    }
    EXPECT_TRUE(bytes.endsWith(tail));
    const auto back = ReadDeviceRecord<TWR64>(bytes);
    EXPECT_EQ(back->ComNumber(), 7);
    EXPECT_EQ(back->DeviceNumber, 200);
    EXPECT_EQ(back->Group, 8);

    auto ad = NewObject<TAD210>();
    ad->SelectComPort(9);
    ad->RequestDelay = 5300;
    const auto adBack = ReadDeviceRecord<TAD210>(DeviceRecord(*ad));
    EXPECT_EQ(adBack->ComNumber(), 9);
    EXPECT_EQ(adBack->RequestDelay, 5300);

    auto rel = NewObject<TRelInt>();
    rel->SelectComPort(3);
    rel->DeviceNumber = 17;
    const auto relBack = ReadDeviceRecord<TRelInt>(DeviceRecord(*rel));
    EXPECT_EQ(relBack->ComNumber(), 3);
    EXPECT_EQ(relBack->DeviceNumber, 17);

    auto rd = NewObject<TRD30>();
    rd->SelectComPort(12);
    const QByteArray rdBytes = DeviceRecord(*rd);
    // 12 is 0x0c. This record ends with its COM byte, as no settings follow it.
    EXPECT_EQ(rdBytes.back(), '\x0c');
    EXPECT_EQ(ReadDeviceRecord<TRD30>(rdBytes)->ComNumber(), 12);
    ClearSharedComPorts();
}
