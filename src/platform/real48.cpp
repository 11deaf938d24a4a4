/*
 * Converts between Extended and the six-byte form through a 64-bit integer that holds the 39
 * fraction bits, with the leading 1 left implied.
 */
#include "platform/real48.h"

#include <cmath>

namespace mx {

Real48Bytes EncodeReal48(Extended value)
{
    Real48Bytes b{};
    if (std::isnan(value) || value == 0)
        return b;
    const bool negative = std::signbit(value);
    Extended mag = std::fabs(value);
    constexpr std::uint64_t kMaxFraction = (std::uint64_t(1) << 39) - 1;
    std::uint64_t fraction = 0;
    int exponent = 0;
    if (std::isinf(mag)) {
        exponent = 255;
        fraction = kMaxFraction;
    } else {
        int e = 0;
        const Extended m = std::frexp(mag, &e); // mag = m * 2^e, m in [0.5, 1)
        // frexp's m starts at 0.5, so the bias here is 128, and m * 2 - 1 strips the leading 1:
        // 1.0 gives m = 0.5, e = 1, hence exponent 129 and fraction 0.
        exponent = e + 128;
        const Extended f = std::nearbyint((m * 2 - 1) * Extended(std::uint64_t(1) << 39)); // ties to even
        fraction = std::uint64_t(f);
        if (fraction > kMaxFraction) { // rounded up to the next power of two
            fraction = 0;
            ++exponent;
        }
        // Tested after the carry, so a value just under the smallest magnitude can still round up
        // into it.
        if (exponent <= 0)
            return b;
        if (exponent > 255) {
            exponent = 255;
            fraction = kMaxFraction;
        }
    }
    b[0] = std::uint8_t(exponent);
    for (int i = 0; i < 5; ++i)
        b[std::size_t(1 + i)] = std::uint8_t(fraction >> (8 * i));
    if (negative)
        b[5] |= 0x80;
    return b;
}

Extended DecodeReal48(const Real48Bytes& b)
{
    if (b[0] == 0)
        return 0;
    std::uint64_t fraction = 0;
    for (int i = 0; i < 5; ++i)
        fraction |= std::uint64_t(b[std::size_t(1 + i)]) << (8 * i);
    // Drops the sign, which shares byte 5 with the top seven fraction bits.
    fraction &= (std::uint64_t(1) << 39) - 1;
    const Extended m = 1 + Extended(fraction) / Extended(std::uint64_t(1) << 39);
    const Extended v = std::ldexp(m, int(b[0]) - 129);
    return (b[5] & 0x80) ? -v : v;
}

} // namespace mx
