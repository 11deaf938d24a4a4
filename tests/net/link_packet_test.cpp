/*
 * Pins down the 16-byte wire form of link packets and how a byte stream is cut back into them.
 * Values are encoded, compared with hand-written bytes and decoded again, so an error made alike
 * in both directions still shows. Digital words travel as ordinary values, the word plus 0.1. The
 * assembler tests feed encoded packets in pieces and watch the callback and the pending count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "net/link_packet.h"

using namespace mx;

namespace {

LinkBytes bytes(std::initializer_list<int> list)
{
    // The array starts zeroed, so a shorter list leaves zeros at the end; a longer one than the
    // packet must not be passed.
    LinkBytes b{};
    int i = 0;
    for (int v : list)
        b[std::size_t(i++)] = std::uint8_t(v);
    return b;
}

} // namespace

TEST(LinkPacket, ValuePacketsHaveTheExactWireBytes)
{
    struct Case {
        Extended value;
        int channel;
        LinkBytes wire;
    };
    // Bytes 0 to 7 hold the significand and 8 to 9 the sign and exponent, low byte first, then
    // kind and channel: 3.25 is 1.625 * 2, so the exponent is 0x3FFF + 1 = 0x4000.
    const Case cases[] = {
        {1.0L, 7, bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F, 0, 7, 0, 0, 0, 0})},
        {-2.0L, 0, bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0, 0, 0, 0, 0, 0, 0})},
        {3.25L, 255, bytes({0, 0, 0, 0, 0, 0, 0, 0xD0, 0x00, 0x40, 0, 255, 0, 0, 0, 0})},
        {0.0L, 1, bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0})},
        // 5.1: significand 0xA333333333333333 (rounded to nearest), exponent 0x4001.
        {5.1L, 2, bytes({0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33, 0xA3, 0x01, 0x40, 0, 2, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(double(c.value));
        EXPECT_EQ(EncodeLinkValue(std::uint8_t(c.channel), c.value), c.wire);
        const LinkPacket p = DecodeLinkPacket(c.wire.data());
        EXPECT_EQ(p.value, c.value);
        EXPECT_EQ(p.kind, 0);
        EXPECT_EQ(p.channel, c.channel);
    }
}

TEST(LinkPacket, RequestCarriesNoValueAndReservedBytesAreIgnored)
{
    EXPECT_EQ(EncodeLinkRequest(9), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0, 0}));
    LinkBytes b = EncodeLinkValue(4, 1.0L);
    b[12] = 0xAA;
    b[15] = 0x55;
    const LinkPacket p = DecodeLinkPacket(b.data());
    EXPECT_EQ(p.value, 1.0L);
    EXPECT_EQ(p.channel, 4);
}

TEST(LinkPacket, DigitalWordsTravelAsWordPlusATenth)
{
    EXPECT_EQ(DigitalWordToLinkValue(0x8001), 32769.1L);
    EXPECT_EQ(DigitalWordToLinkValue(5), 5.1L);
    struct Case {
        Extended value;
        std::uint16_t word;
    };
    // Halves go to the even neighbour (2.5 to 2, 3.5 to 4), the result keeps 16 bits (-1 to
    // 0xFFFF), and NaN, infinity and 1e30 give 0.
    const Case cases[] = {
        {32769.1L, 0x8001}, {5.1L, 5},
        {0.4L, 0},          {2.5L, 2},
        {3.5L, 4},          {65536 + 3.4L, 3},
        {-1.0L, 0xFFFF},    {std::numeric_limits<Extended>::quiet_NaN(), 0},
        {1e30L, 0},         {std::numeric_limits<Extended>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkValueToDigitalWord(c.value), c.word) << double(c.value);
}

TEST(LinkPacket, AssemblerJoinsPacketsCutAnywhere)
{
    std::vector<std::uint8_t> stream;
    for (int ch : {1, 2, 3}) {
        const LinkBytes b = EncodeLinkValue(std::uint8_t(ch), ch * 1.5L);
        stream.insert(stream.end(), b.begin(), b.end());
    }
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        LinkPacketAssembler a;
        std::vector<LinkPacket> got;
        const auto collect = [&](const LinkPacket& p) { got.push_back(p); };
        a.Feed(stream.data(), cut, collect);
        EXPECT_LT(a.Pending(), kLinkPacketSize);
        a.Feed(stream.data() + cut, stream.size() - cut, collect);
        ASSERT_EQ(got.size(), 3u) << cut;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[std::size_t(i)].channel, i + 1);
            EXPECT_EQ(got[std::size_t(i)].value, (i + 1) * 1.5L);
        }
        EXPECT_EQ(a.Pending(), 0u);
    }
}

TEST(LinkPacket, AssemblerHoldsAnIncompleteTailUntilReset)
{
    const LinkBytes b = EncodeLinkValue(5, 2.0L);
    LinkPacketAssembler a;
    int packets = 0;
    a.Feed(b.data(), 10, [&](const LinkPacket&) { ++packets; });
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(a.Pending(), 10u);
    // Without the reset the 10 held bytes would join the first 6 new ones into a wrong packet.
    a.Reset();
    a.Feed(b.data(), b.size(), [&](const LinkPacket& p) {
        ++packets;
        EXPECT_EQ(p.channel, 5);
    });
    EXPECT_EQ(packets, 1);
}
