#pragma once
// Small helpers of the network devices.

#include <cstdint>

#include "platform/types.h"

namespace mx {

// A whole number as the dialogs accept it: leading blanks, an optional sign, decimal digits or "$" with
// hexadecimal digits, within 32 bits. False for anything else.
bool ParseIntText(const AnsiString& text, std::int32_t& value);

// The port text of a dialog row in 16 bits ("65546" gives 10). A text that is no whole number shows the
// integer-conversion message and leaves `port` unchanged; false then.
bool ApplyPortText(const AnsiString& text, std::uint16_t& port);

} // namespace mx
