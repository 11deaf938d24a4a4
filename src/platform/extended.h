#pragma once
// The 10-byte little-endian layout of an 80-bit extended value: 8 bytes significand (explicit integer bit),
// then a 16-bit word holding the sign (bit 15) and the exponent biased by 16383.

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace mx {

using Extended10 = std::array<std::uint8_t, 10>;

Extended10 EncodeExtended(Extended value);
Extended DecodeExtended(const std::uint8_t* bytes);
inline Extended DecodeExtended(const Extended10& bytes) { return DecodeExtended(bytes.data()); }

// Double <-> IEEE bytes (little-endian).
double DecodeDouble(const std::uint8_t* bytes);

} // namespace mx
