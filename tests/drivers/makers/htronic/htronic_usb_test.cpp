// The H-TRONIC USB A/D module against a peer on a pty: one request, a 17-byte block collected over steps.

#include <gtest/gtest.h>

#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/htronic/htronic_usb.h"

using namespace mx;
using namespace mx::test;

namespace {

std::string Block(int firstHigh, int firstLow, int fill)
{
    std::string b(kHTronicBlock, char(fill));
    b[0] = char(firstHigh);
    b[1] = char(firstLow);
    return b;
}

} // namespace

TEST(HTronicUsb, BlockInPiecesDecodesTenBitChannels)
{
    PtyDevice<THTronic_USB_Modul> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    ASSERT_EQ(h.Component().OutputCount, 8);
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br115200);
    h.Step();
    EXPECT_EQ(p.sent(2), "s9");
    const std::string block = Block(0xFF, 0xFF, 0x01);
    p.pty.send(block.substr(0, 10));
    ASSERT_TRUE(p.waitQueued(10));
    h.Step();
    EXPECT_EQ(h.Out("IN0"), 0);
    p.pty.send(block.substr(10));
    ASSERT_TRUE(p.waitQueued(7));
    h.Step();
    EXPECT_NEAR(double(h.Out("IN0")), 2.047, 1e-9); // the upper six bits of byte 1 do not count
    EXPECT_NEAR(double(h.Out("IN1")), 257 * 2.047 / 1023, 1e-9);
    h.Step();
    EXPECT_EQ(p.sent(2), "s9");
    h.Stop();
}

TEST(HTronicUsb, OverlongRepliesAreCutAtTheBlockAndTheRestWaits)
{
    PtyDevice<THTronic_USB_Modul> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.Start();
    h.Step();
    p.sent(2);
    p.pty.send(std::string(10, '\0'));
    ASSERT_TRUE(p.waitQueued(10));
    h.Step();
    p.pty.send(Block(0x02, 0x00, 0x00) + Block(0x01, 0x00, 0x00));
    ASSERT_TRUE(p.waitQueued(34));
    h.Step(); // 17 read: 7 complete the block of zeros, 10 dropped
    EXPECT_EQ(h.Out("IN0"), 0);
    EXPECT_EQ(p.dev().SharedComPort()->InQueCount(), 17);
    h.Step(); // request
    h.Step(); // the queued block
    EXPECT_NEAR(double(h.Out("IN0")), 256 * 2.047 / 1023, 1e-9);
    h.Stop();
}
