#pragma once

#include <cstdint>

#include "platform/types.h"

namespace mx {

// The last four characters of the text as hexadecimal digits (weights 1, 16, 256, 4096 from the right);
// characters other than 0-9, A-F (either case) count 0, earlier characters are ignored, "" gives 0.
std::uint16_t HexToWord(const AnsiString& text);

} // namespace mx
