/*
 * Feeds reads to the two frame collectors in pieces and checks both what Append returns and what
 * is left in Pending. LineFrameCollector returns the lines a read completes, StxFrameCollector at
 * most one frame. The unfinished rest waits for the next read, so the calls within a test depend
 * on their order.
 */
#include <gtest/gtest.h>

#include "drivers/instruments/decoders/meter_framing.h"

namespace mx {
namespace {

TEST(MeterFramingTest, LinesKeepWhatFollowsTheLineFeed)
{
    LineFrameCollector c;
    EXPECT_TRUE(c.Append("DC 1").empty());
    const auto lines = c.Append(".5 V\r\nDC 2");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "DC 1.5 V\r\n");
    EXPECT_EQ(c.Pending(), "DC 2");
    const auto next = c.Append(".5 V\r\nAC 3 V\r\n");
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0], "DC 2.5 V\r\n");
    EXPECT_EQ(next[1], "AC 3 V\r\n");
    EXPECT_TRUE(c.Pending().empty());
}

TEST(MeterFramingTest, ZeroByteEndsARead)
{
    LineFrameCollector c;
    // The explicit length 6 carries the bytes behind the zero into the call; their line feed
    // completes nothing, because the read ends at AB.
    EXPECT_TRUE(c.Append(AnsiString("AB\0CD\n", 6)).empty());
    EXPECT_EQ(c.Pending(), "AB");
    EXPECT_EQ(TextOfRead(AnsiString("\0x", 2)), "");
}

TEST(MeterFramingTest, NoiseWithoutFrameEndIsBounded)
{
    LineFrameCollector lines(64);
    lines.Append(AnsiString(1000, 'x'));
    EXPECT_EQ(lines.Pending().size(), 64u);
    StxFrameCollector stx(64);
    EXPECT_FALSE(stx.Append(AnsiString(1000, 'y')));
    EXPECT_EQ(stx.Pending().size(), 64u);
}

TEST(MeterFramingTest, StxFrameIsTheNewestComplete)
{
    StxFrameCollector c;
    EXPECT_FALSE(c.Append("noise\x02"
                          "A1"));
    // Two frames complete in one read: only the later one counts.
    EXPECT_EQ(c.Append("\x02"
                       "B2\x02"
                       "C")
                  .value_or("<none>"),
              "B2");
    EXPECT_EQ(c.Pending(), "\x02"
                           "C");
    // The STX that completes C3 also opens the next frame, so it stays pending.
    EXPECT_EQ(c.Append("3\x02").value_or("<none>"), "C3");
    EXPECT_EQ(c.Pending(), "\x02");
    EXPECT_FALSE(c.Append("D4"));
}

} // namespace
} // namespace mx
