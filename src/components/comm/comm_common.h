#pragma once
// What the components that talk to other programs share: symbol ink and texts, and the options tail.

#include <QString>

#include "core/grundbt.h"

namespace mx {

class TPropPage;

namespace comm {

// Red when selected, the symbol colour otherwise (black on monochrome output).
TColor Ink(const TIOBauteil& c);
// Text in Arial of `height` with its left edge at x and its top at `top`, in the component's ink.
void DrawText(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, double x, double top);
// Text centred horizontally on x.
void DrawTextCentred(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, double x,
                     double top);
double CentreX(const TIOBauteil& c);
double CentreY(const TIOBauteil& c);
// The common tail: heading "Optionen", the name row (`nameWidth` wide) and "Zur Laufzeit einstellbar" (not
// during a run).
void AddOptionsTail(TPropPage& page, TIOBauteil& c, int nameWidth = 120);

} // namespace comm
} // namespace mx
