#pragma once
// The widths the frame-and-background dialog edits (an element's or a design's border and bevel), as the
// dialog bounds them and a read refuses what lies beyond.

#include "platform/types.h"

namespace mx {

class TReader;

// The dialog's border and bevel widths take 0..kMaxFrameWidth; a stored width beyond is refused naming the row
// (ReadFrameWidths), as the dialog could neither show nor keep it.
constexpr int kMaxFrameWidth = 100;
AnsiString FrameWidthCaption();
AnsiString BevelWidthCaption();
void ReadFrameWidths(TReader& r, int& border, int& bevel);

} // namespace mx
