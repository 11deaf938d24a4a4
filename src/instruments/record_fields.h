#pragma once
// Raw fields of the recorder element records that the panel's raw helpers (panel/leds.h) do not cover.

#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;
class TGraf;

// A 6-byte real, raw.
void WriteRawReal48(TWriter& w, Extended v);
Extended ReadRawReal48(TReader& r);

// The chart's print settings as both recorders store them: print and preview offsets, size position, size,
// title, black-and-white, centred, background, printer, orientation, comment lines.
void WriteChartPrintSettings(TWriter& w, const TGraf& chart);
void ReadChartPrintSettings(TReader& r, TGraf& chart);

} // namespace mx
