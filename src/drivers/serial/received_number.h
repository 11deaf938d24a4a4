#pragma once
// The value of a number text received from a serial peer: ParseNumber, except that a text with nothing
// readable in it gives the out-of-range value rather than 0, so a garbled reply is not taken for a zero.

#include "platform/types.h"

namespace mx {

Extended ReceivedNumber(const AnsiString& text);

} // namespace mx
