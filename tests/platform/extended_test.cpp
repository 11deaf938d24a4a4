/*
 * Checks the ten-byte form of extended numbers in both directions, against fixed bytes and by
 * round trip, and the rounding of such numbers to integers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/extended.h"
#include "platform/rounding.h"

using namespace mx;

TEST(ExtendedCodec, KnownBytes)
{
    struct Case {
        Extended value;
        Extended10 bytes;
    };
    // Low byte first: eight mantissa bytes, then exponent and sign. 5 is 1.25 * 2^2, so the
    // exponent is 0x3FFF + 2 = 0x4001 and the mantissa starts with 0xA0.
    const Case cases[] = {
        {1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {5.0L, {0, 0, 0, 0, 0, 0, 0, 0xA0, 0x01, 0x40}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeExtended(c.value), c.bytes);
        EXPECT_EQ(DecodeExtended(c.bytes), c.value);
    }
}

TEST(ExtendedCodec, RoundTripKeepsFullPrecision)
{
    // The powers of ten lie outside the range of a double, so a detour through double would fail
    // here.
    const Extended values[] = {1.0L / 3.0L, -1e4000L, 1e-4000L, 12345678901234567890.0L};
    for (Extended v : values)
        EXPECT_EQ(DecodeExtended(EncodeExtended(v)), v);
    EXPECT_TRUE(std::isinf(DecodeExtended(EncodeExtended(INFINITY))));
}

TEST(Rounding, TiesToEven)
{
    EXPECT_EQ(RoundEven(2.5L), 2);
    EXPECT_EQ(RoundEven(3.5L), 4);
    EXPECT_EQ(RoundEven(-2.5L), -2);
    EXPECT_EQ(RoundEven(2.6L), 3);
    EXPECT_EQ(RoundEven(NAN), 0);
    EXPECT_EQ(TruncInt(-2.7L), -2);
}
