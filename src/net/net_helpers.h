#pragma once
// Small helpers of the network devices.

#include <cstdint>

#include "io/device_helpers.h"
#include "platform/types.h"

namespace mx {

// The port text of a dialog row in 16 bits ("65546" gives 10). A text that is no whole number shows the
// integer-conversion message and leaves `port` unchanged; false then.
bool ApplyPortText(const AnsiString& text, std::uint16_t& port);

} // namespace mx
