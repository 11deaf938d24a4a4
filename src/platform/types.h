#pragma once
// Value types shared by every layer.

#include <cstdint>
#include <limits>
#include <string>

namespace mx {

// Pin values and floating-point properties keep the 80-bit x87 extended precision that files store.
using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64, "Extended must be the 80-bit x87 format");

// Model texts are 8-bit Windows-1252 byte strings; UTF-8 only at the stream and Qt boundaries.
using AnsiString = std::string;

// Colours are Windows colour values 0x00BBGGRR.
using TColor = std::int32_t;

constexpr Extended kHigh = 5.0L;
constexpr Extended kLow = 0.0L;
constexpr Extended kThreshold = 2.5L;

} // namespace mx
