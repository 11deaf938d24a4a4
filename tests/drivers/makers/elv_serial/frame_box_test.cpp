// The PC-IO 16 and CSI 7002 frames, and both boxes against a peer on a pty: EOT handshakes, short and
// over-long replies, silence.

#include <gtest/gtest.h>

#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/elv_serial/frame_box.h"

using namespace mx;
using namespace mx::test;

namespace {

// Steps until the byte the peer sent was taken.
template <class D> void Feed(PtyDevice<D>& p, const std::string& bytes)
{
    // One byte per Step, so the caller sees the state that the last byte left; the frame of the
    // next phase needs a further Step. A failed ASSERT leaves just this helper, not the calling
    // test.
    for (char c : bytes) {
        p.pty.send(std::string(1, c));
        ASSERT_TRUE(p.waitQueued(1));
        p.h->Step();
    }
}

} // namespace

TEST(ElvFrames, EscapesChecksAndReplies)
{
    struct Case {
        const FrameDialect* dialect;
        std::uint16_t word;
        std::string frame;
    };
    // The low byte of the word goes first, and the check is the XOR of start, command and
    // unescaped data: for 0x0410 it is 01 ^ 43 ^ 10 ^ 04 = 56. Data or check bytes equal to 01, 04
    // or 10 are sent as 10 and the byte plus 0x80 (PC-IO) or plus 0x10 (CSI), so 04 inside a frame
    // can't pass for its end.
    const Case cases[] = {
        {&kPcIoDialect, 0x0101, Bytes({0x01, 0x43, 0x10, 0x81, 0x10, 0x81, 0x42, 0x04})},
        {&kPcIoDialect, 0x0410, Bytes({0x01, 0x43, 0x10, 0x90, 0x10, 0x84, 0x56, 0x04})},
        {&kPcIoDialect, 0x0000, Bytes({0x01, 0x43, 0x00, 0x00, 0x42, 0x04})},
        {&kCsiDialect, 0x0041, Bytes({0x01, 0x41, 0x41, 0x10, 0x11, 0x04})}, // check 0x41 ^ 0x40 = 0x01
        {&kCsiDialect, 0x0010, Bytes({0x01, 0x41, 0x10, 0x20, 0x50, 0x04})},
        {&kCsiDialect, 0x0044, Bytes({0x01, 0x41, 0x44, 0x10, 0x14, 0x04})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetOutputsFrame(*c.dialect, c.word), c.frame) << c.word;

    using V = std::vector<std::uint8_t>;
    // The replies come here without their EOT, and the leading 01 is not part of the result.
    EXPECT_EQ(DecodeReply(kPcIoDialect, Bytes({0x01, 0x10, 0x84, 0x02})), (V{0x04, 0x02}));
    // 33 is no escape code of this dialect: the pair still yields one byte, 10, so the bytes after
    // it keep their places.
    EXPECT_EQ(DecodeReply(kPcIoDialect, Bytes({0x01, 0x10, 0x33, 0x02})), (V{0x10, 0x02}));
    EXPECT_EQ(DecodeReply(kPcIoDialect, Bytes({0x01, 0x07})), (V{0x07}));       // high byte missing
    EXPECT_EQ(DecodeReply(kPcIoDialect, Bytes({0x01, 0x07, 0x10})), (V{0x07})); // escape cut off
    EXPECT_EQ(DecodeReply(kPcIoDialect, Bytes({0x01})), V{});
    EXPECT_EQ(DecodeReply(kCsiDialect, Bytes({0x01, 0x10, 0x14})), (V{0x04}));
    // 90 is the PC-IO code for 10, where the CSI code is 20; as an unknown code it gives 10 too.
    EXPECT_EQ(DecodeReply(kCsiDialect, Bytes({0x01, 0x10, 0x90})), (V{0x10}));
}

TEST(PcIo16, ResetWaitsForEotThenOutputsAndInputsAlternate)
{
    PtyDevice<TELVInterface> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (int i = 0; i < h.Component().InputCount; ++i)
        h.SetLogic(i, false);
    ASSERT_EQ(h.Component().InputCount, 16);
    ASSERT_EQ(h.Component().OutputCount, 16);
    // Bit 0 of each bank makes the word 0x0101, whose two data bytes both need the escape.
    h.SetLogic(h.InputIndex("OA0"), true);
    h.SetLogic(h.InputIndex("OB0"), true);
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br38400);
    EXPECT_EQ(p.dev().SharedComPort()->Parity(), TParity::Odd);
    // The reset takes the place of the first output phase, so the set frame has to wait until one
    // input phase is over.
    EXPECT_EQ(p.sent(4), Bytes({0x01, 0x53, 0x52, 0x04}));
    h.Step(3);
    EXPECT_EQ(p.sent(0), ""); // nothing else until the EOT
    Feed(p, Bytes({0x33, 0x04})); // a stray byte is dropped; the EOT ends the output phase
    EXPECT_EQ(p.dev().Phase, 1);
    h.Step();
    EXPECT_EQ(p.sent(4), Bytes({0x01, 0x46, 0x47, 0x04}));
    // 10 84 unescapes to 04, bit 2 of bank IA, and 02 is bit 1 of bank IB; the 55 after them sets
    // no input.
    Feed(p, Bytes({0x01, 0x10, 0x84, 0x02, 0x55, 0x04}));
    EXPECT_EQ(h.Out("IA2"), kHigh);
    EXPECT_EQ(h.Out("IB1"), kHigh);
    EXPECT_EQ(h.Out("IA0"), kLow);
    EXPECT_EQ(p.dev().Phase, 0);
    h.Step();
    EXPECT_EQ(p.sent(8), Bytes({0x01, 0x43, 0x10, 0x81, 0x10, 0x81, 0x42, 0x04}));
    Feed(p, Bytes({0x04}));
    EXPECT_EQ(p.dev().Phase, 1);
    h.Step();
    EXPECT_EQ(p.sent(4), Bytes({0x01, 0x46, 0x47, 0x04}));
    Feed(p, Bytes({0x01, 0x00, 0x02, 0x04}));
    h.Step(); // unchanged outputs: the phase ends at once
    EXPECT_EQ(p.dev().Phase, 1);
    h.Step();
    EXPECT_EQ(p.sent(4), Bytes({0x01, 0x46, 0x47, 0x04}));
    // A short reply leaves the high inputs as they were.
    Feed(p, Bytes({0x01, 0x01, 0x04}));
    // The single data byte 01 rewrites bank IA alone; IB1 stays high from the 02 of the reply
    // before.
    EXPECT_EQ(h.Out("IA0"), kHigh);
    EXPECT_EQ(h.Out("IA2"), kLow);
    EXPECT_EQ(h.Out("IB1"), kHigh);
    // A box talking on without its EOT is held to the bounded text; its EOT ends the reply.
    h.Step(2);
    // Takes the request off the peer's side, so that it can't be mistaken for later output.
    p.sent(4);
    Feed(p, Bytes({0x01, 0x03, 0x00}) + std::string(40, '\x7F') + Bytes({0x04}));
    EXPECT_EQ(h.Out("IA0"), kHigh);
    EXPECT_EQ(h.Out("IA1"), kHigh);
    EXPECT_EQ(h.Out("IB1"), kLow);
    EXPECT_EQ(p.dev().Phase, 0);
    h.Stop();
}

TEST(Csi7002, OwnEscapingNoResetAndSilenceKeepsThePhase)
{
    PtyDevice<TCSI7002> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (int i = 0; i < h.Component().InputCount; ++i)
        h.SetLogic(i, false);
    ASSERT_EQ(h.Component().InputCount, 8);
    h.SetLogic(h.InputIndex("R3"), true);
    h.Start();
    h.Step();
    // R3 is bit 2, so the data byte is 04, sent as 10 14; the check is 01 ^ 41 ^ 04 = 44.
    EXPECT_EQ(p.sent(6), Bytes({0x01, 0x41, 0x10, 0x14, 0x44, 0x04}));
    // With no EOT from the peer, further steps must not move on to the input phase.
    h.Step(3);
    EXPECT_EQ(p.dev().Phase, 0);
    Feed(p, Bytes({0x04}));
    h.Step();
    EXPECT_EQ(p.sent(4), Bytes({0x01, 0x44, 0x45, 0x04}));
    // 10 11 unescapes to 01, which is IN1; the 99 behind the one data byte sets no input.
    Feed(p, Bytes({0x01, 0x10, 0x11, 0x99, 0x04}));
    EXPECT_EQ(h.Out("IN1"), kHigh);
    EXPECT_EQ(h.Out("IN2"), kLow);
    EXPECT_EQ(p.dev().Phase, 0);
    h.Stop();
}

TEST(ElvFrameBoxes, RecordEndsWithTheComByte)
{
    PtyDevice<TCSI7002> p(9);
    const QByteArray bytes = DeviceBytes(p.dev());
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(std::uint8_t(bytes.back()), 9);
    auto copy = NewObject<TELVInterface>();
    // A new device's record is read back, so the number must come out as 0, no port chosen.
    ReadDevice(*copy, DeviceBytes(*NewObject<TELVInterface>()));
    EXPECT_EQ(copy->ComNumber(), 0);
}
