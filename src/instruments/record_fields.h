#pragma once
// Raw fields of the recorder element records that the panel's raw helpers (panel/leds.h) do not cover.

#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;

// A 6-byte real, raw.
void WriteRawReal48(TWriter& w, Extended v);
Extended ReadRawReal48(TReader& r);

} // namespace mx
