#pragma once
// The 6-byte real of older element records: byte 0 is the exponent biased by 129 (0 means zero), bytes 1..5
// the fraction, least significant byte first, with the sign in the top bit of byte 5.

#include <array>
#include <cstdint>

#include "platform/types.h"

namespace mx {

using Real48Bytes = std::array<std::uint8_t, 6>;

// Rounds the fraction ties to even; values too small for the format give 0, too large ones (and infinities)
// the largest magnitude, NaN gives 0.
Real48Bytes EncodeReal48(Extended value);
Extended DecodeReal48(const Real48Bytes& bytes);

} // namespace mx
