/*
 * Checks the six-byte real encoding against fixed byte patterns, then takes further values through
 * it and back within a tolerance, and ends with inputs the format cannot hold.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/real48.h"

using namespace mx;

TEST(Real48Test, EncodesTheDocumentedValuesAndRoundTrips)
{
    // The first byte is the exponent biased by 129, the last has the sign in its top bit: 10 is
    // 1.25 * 2^3, so 129 + 3 gives 0x84 and the fraction 0.25 gives 0x20; -10 adds 0x80, hence
    // 0xA0.
    const struct {
        Extended value;
        Real48Bytes bytes;
    } cases[] = {
        {-10, {0x84, 0, 0, 0, 0, 0xA0}},
        {10, {0x84, 0, 0, 0, 0, 0x20}},
        {0.1L, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
        {0, {0, 0, 0, 0, 0, 0}},
        {1, {0x81, 0, 0, 0, 0, 0}},
        {-1, {0x81, 0, 0, 0, 0, 0x80}},
        {0.5L, {0x80, 0, 0, 0, 0, 0}},
        {-0.5L, {0x80, 0, 0, 0, 0, 0x80}},
        {0.001L, {0x77, 0x8D, 0x97, 0x6E, 0x12, 0x03}},
        {1800, {0x8B, 0, 0, 0, 0, 0x61}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeReal48(c.value), c.bytes) << double(c.value);
        if (c.value != Extended(0.1L) && c.value != Extended(0.001L)) {
            EXPECT_EQ(DecodeReal48(c.bytes), c.value);
        }
    }
    for (Extended v : {0.001L, 1800.0L, -123.456L, 1e-30L, 3.0e30L}) {
        const Extended back = DecodeReal48(EncodeReal48(v));
        EXPECT_NEAR(double(back / v), 1.0, 1e-11) << double(v);
    }
    // Out of range: tiny values vanish, huge ones saturate, NaN is 0.
    EXPECT_EQ(DecodeReal48(EncodeReal48(1e-300L)), 0);
    EXPECT_GT(DecodeReal48(EncodeReal48(1e300L)), 1e38);
    EXPECT_EQ(DecodeReal48(EncodeReal48(std::numeric_limits<Extended>::quiet_NaN())), 0);
}
