#pragma once
// Small pieces the clocks, flip-flops and timers share: symbol ink, run-state section names, the options
// tail of their pages and the general number text of info lines.

#include <initializer_list>

#include <QPointF>
#include <QString>

#include "core/grundbt.h"
#include "core/numtext.h"
#include "core/property_page.h"

class QPainter;

namespace mx::sequential {

// Ink of a class mark: red while selected, black when printing in black and white, else SymbolColor.
TColor MarkInk(const TIOBauteil& c);

// One open line through the points, pen width 2 in the mark ink.
void DrawMarkLine(QPainter& canvas, const TIOBauteil& c, std::initializer_list<QPointF> points);

// Text in Arial of the height, centred on the body centre, in the mark ink.
void DrawCentredMark(QPainter& canvas, const TIOBauteil& c, const QString& text, int height);

// The edge wedge of a trigger input: from the body edge 12 above the pin to 16 inside the body at the
// pin's height and back to 12 below (at the right edge, pointing left, when mirrored).
void DrawEdgeWedge(QPainter& canvas, const TIOBauteil& c, int inputIndex);

// Section of the component in the run-state file: sheet path + "." + designator.
QString StateSection(const TIOBauteil& c, const AnsiString& sheetPath);

// The options tail of a component page (heading, label, run-time flag), shown only outside runs and
// outside runtime mode.
void AddComponentOptions(TPropPage& page, TIOBauteil& c);

// General number text (core/numtext.h).
using mx::FloatToStr;

} // namespace mx::sequential
