#include "platform/rounding.h"

namespace mx {

namespace {
constexpr Extended kInt64Limit = 9223372036854775807.0L;
}

std::int64_t RoundEven(Extended x)
{
    if (!(x > -kInt64Limit && x < kInt64Limit))
        return 0;
    // nearbyint follows the current rounding mode, which the program never leaves FE_TONEAREST.
    return static_cast<std::int64_t>(std::nearbyintl(x));
}

std::int64_t TruncInt(Extended x)
{
    if (!(x > -kInt64Limit && x < kInt64Limit))
        return 0;
    return static_cast<std::int64_t>(std::truncl(x));
}

} // namespace mx
