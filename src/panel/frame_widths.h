#pragma once
// Widths an element stores for its frame (the frame-and-background dialog's border and bevel, a lamp's
// border). A negative width is none any page can set nor any painter draw: a read refuses it naming the row,
// where it was once put to 0 in silence. A width beyond a page's range is kept as read.

#include "platform/types.h"

namespace mx {

class TReader;

AnsiString FrameWidthCaption();
AnsiString BevelWidthCaption();
int ReadStoredWidth(TReader& r, const AnsiString& caption);

} // namespace mx
