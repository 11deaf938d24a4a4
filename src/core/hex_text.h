#pragma once
// Four-digit hexadecimal texts of addresses and device numbers.

#include <cstdint>

#include "platform/types.h"

namespace mx {

// The last four characters of the text as hexadecimal digits (weights 1, 16, 256, 4096 from the right);
// characters other than 0-9, A-F (either case) count 0, earlier characters are ignored, "" gives 0.
std::uint16_t HexToWord(const AnsiString& text);
// Four upper-case hexadecimal digits of the low 16 bits.
AnsiString WordToHex4(std::uint32_t value);

} // namespace mx
