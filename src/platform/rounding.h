#pragma once
// Rounding as the stored files and the layout expect it: to nearest, ties to even.

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "platform/types.h"

namespace mx {

// Round(x) with ties to even; NaN and values beyond the 64-bit range give 0.
std::int64_t RoundEven(Extended x);
inline std::int32_t RoundEven32(Extended x) { return static_cast<std::int32_t>(RoundEven(x)); }

// Trunc toward zero with the same out-of-range rule.
std::int64_t TruncInt(Extended x);

} // namespace mx
