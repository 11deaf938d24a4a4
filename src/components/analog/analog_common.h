#pragma once
// Pieces the analog components share: mark drawing, pin names, the options tail of their pages, run flags
// as the pages see them, the check of stored pin counts and the page row of one stored number.

#include <vector>

#include <QPointF>
#include <QString>

#include "core/grundbt.h"
#include "core/property_page.h"

class QPainter;

namespace mx::analog {

// Ink of a class mark: black while printing in black and white, red while selected, else the symbol colour.
TColor MarkInk(const TIOBauteil& c);

// Text in Arial of the height with its top-left corner at (dx, dy) from the body centre, brush clear.
void DrawMarkAt(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, double dx, double dy);
// Text in Arial of the height, centred horizontally on the body, its top dy from the body centre.
void DrawMarkTopCentred(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, double dy);

// A polyline (or a filled polygon) through points relative to the body centre, mirrored with the component.
void DrawMarkLine(QPainter& canvas, const TIOBauteil& c, const std::vector<QPointF>& points, int width,
                  TColor ink, bool filled = false);

// "<prefix>0" .. "<prefix>(n-1)" appended to the list.
void AppendNumbered(std::vector<AnsiString>& names, const char* prefix, int n);
// Names pins in list order; pins beyond the list keep their names.
void NamePins(PinList& pins, const std::vector<AnsiString>& names);

bool PageRunActive();
bool PageRuntimeMode();
// Pin-count rows are offered only outside a run and outside runtime mode.
bool StructuralRowsShown();
// The options tail of a component page (heading, label, run-time flag), outside runs and runtime mode.
void AddComponentOptions(TPropPage& page, TIOBauteil& c);

// Section of the component in the run-state file: sheet path + "." + designator.
QString StateSection(const TIOBauteil& c, const AnsiString& sheetPath);

// The step indexes these pins; a record whose counts do not fit is refused naming the count
// (RequireFittingPins).
void RequirePinRange(const TIOBauteil& c, int minInputs, int maxInputs, int outputs);

// A page with one number row (ValueToStr text) and the options tail. OK takes an edited text (StrToValue);
// Cancel, or OK without an edit, keeps the value with every digit.
int EditValuePage(TIOBauteil& c, const AnsiString& rowCaption, Extended& value);

// General text with `digits` significant digits ("%G" style: exponent of at least 3 digits when needed)
// and the locale's decimal separator.
QString ShortNumberText(Extended value, int digits);

} // namespace mx::analog
