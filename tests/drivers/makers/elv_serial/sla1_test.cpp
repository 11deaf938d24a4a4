// The ELV SLA1's frames: escapes, signed values, channels, and bytes outside a frame; one run on a pty.

#include <gtest/gtest.h>

#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/elv_serial/sla1.h"

using namespace mx;
using namespace mx::test;

TEST(Sla1Frames, DecodesByTheEscapeRule)
{
    struct Case {
        const char* what;
        std::string bytes;
        int channel; // -1: no value
        double value;
    };
    // A frame is 2, the channel, two bytes that don't affect the value, four bytes of signed
    // hundredths with the lowest first, and 3. In the first row 16 3 stands for a plain 3: 232 + 3
    // * 256 = 1000, so 10.0. In the negative row 156 255 255 255 is -100, so -1.0.
    const Case cases[] = {
        {"escaped 3 is data", Bytes({2, 1, 9, 9, 232, 16, 3, 0, 0, 3}), 1, 10.0},
        {"doubled 16 counts once", Bytes({2, 0, 9, 9, 16, 16, 0, 0, 0, 3}), 0, 0.16},
        {"negative", Bytes({2, 2, 0, 0, 156, 255, 255, 255, 3}), 2, -1.0},
        {"channel 3 escaped", Bytes({2, 16, 3, 0, 0, 44, 1, 0, 0, 3}), 3, 3.0},
        {"unescaped 3 ends early", Bytes({2, 3, 0, 0, 44, 1, 0, 0, 3}), -1, 0},
        {"noise before the start is dropped", Bytes({7, 7, 3, 2, 2, 0, 0, 100, 0, 0, 0, 3}), 2, 1.0},
        {"not starting with 2", Bytes({5, 1, 0, 0, 100, 0, 0, 0, 3}), -1, 0},
        {"channel outside 0..3", Bytes({2, 4, 0, 0, 100, 0, 0, 0, 3}), -1, 0},
        {"too short", Bytes({2, 1, 0, 0, 100, 3}), -1, 0},
    };
    for (const auto& c : cases) {
        // A fresh decoder for each row, so that leftover bytes of one can't spoil the next.
        Sla1Frames frames;
        std::optional<std::pair<int, Extended>> last;
        int values = 0;
        for (char b : c.bytes)
            if (auto v = frames.Feed(std::uint8_t(b))) {
                last = v;
                ++values;
            }
        if (c.channel < 0) {
            EXPECT_FALSE(last) << c.what;
            continue;
        }
        ASSERT_TRUE(last) << c.what;
        // The value must come once, on the closing 3, and not again on other bytes.
        EXPECT_EQ(values, 1) << c.what;
        EXPECT_EQ(last->first, c.channel) << c.what;
        EXPECT_NEAR(double(last->second), c.value, 1e-12) << c.what;
    }
}

TEST(Sla1Device, FramesSetTheirInputsDuringARun)
{
    PtyDevice<TELV_SLA1> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    ASSERT_EQ(h.Component().OutputCount, 4);
    h.Start();
    EXPECT_TRUE(p.dev().SharedComPort()->Multimeter());
    // The second frame lacks its closing 3; the 3 in it is escaped and names channel 3, which is
    // SL4.
    const std::string frames = Bytes({2, 1, 0, 0, 232, 16, 3, 0, 0, 3}) + Bytes({2, 16, 3, 0, 0, 156, 255, 255, 255});
    p.pty.send(frames);
    // Waits for all the bytes, since the single Step below has to take both frames.
    ASSERT_TRUE(p.waitQueued(int(frames.size())));
    h.Step();
    EXPECT_NEAR(double(h.Out("SL2")), 10.0, 1e-12);
    EXPECT_EQ(h.Out("SL4"), 0); // its end has not come yet
    p.pty.send(Bytes({3}));
    ASSERT_TRUE(p.waitQueued(1));
    h.Step();
    EXPECT_NEAR(double(h.Out("SL4")), -1.0, 1e-12);
    h.Stop();
}

TEST(Sla1Device, ANoisyLineWithoutEndsIsDroppedFrameByFrame)
{
    PtyDevice<TELV_SLA1> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.Start();
    // 900 bytes that never end a frame (no 3), then a good frame: memory stays at one frame, the frame counts.
    const std::string noise(900, '\x07');
    // 900 is a multiple of 9, so the noise is dropped without a rest. A few bytes left over would
    // stand before the 2 of the good frame and make it invalid.
    p.pty.send(noise);
    ASSERT_TRUE(p.waitQueued(int(noise.size())));
    h.Step();
    EXPECT_EQ(p.dev().Ports[0]->ReceiveDrops, 100u); // one per 9 bytes, the longest frame
    p.pty.send(Bytes({2, 0, 0, 0, 100, 0, 0, 0, 3}));
    ASSERT_TRUE(p.waitQueued(9));
    h.Step();
    EXPECT_NEAR(double(h.Out("SL1")), 1.0, 1e-12);
    // The drop count also shows in the component's info text.
    EXPECT_NE(h.Component().GetInfoText().find(": 100"), AnsiString::npos);
    h.Stop();
}
