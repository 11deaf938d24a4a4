#pragma once
// Helpers shared by the logic components: mark drawing, numbers read from groups of logic inputs, language-
// dependent captions and the repair of pin counts read from damaged files.

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "core/component.h"

class QPainter;

namespace mx::logic {

// Ink of a class mark: black while printing in black and white, red while selected, else the symbol colour.
TColor MarkInk(const TIOBauteil& c);

// Text in Arial of the given height, centred about (cx, cy).
void DrawCenteredText(QPainter& canvas, double cx, double cy, const QString& text, int height, TColor ink);
// Text in Arial of the given height, centred horizontally on cx with its top at y.
void DrawTextTopCentred(QPainter& canvas, double cx, double y, const QString& text, int height, TColor ink);

// The output negation stroke of NOT, NAND and NOR: from 16 units outside the body on the output side at the
// vertical centre up to the body edge 16 units higher (mirrored: from 17 units left of the left edge).
void DrawNegationStroke(QPainter& canvas, const TIOBauteil& c, TColor ink);

// The number on `count` logic inputs from `first` on; the first input has the weight 1.
std::uint32_t ReadInputNumber(const TIOBauteil& c, int first, int count);

// One of three texts by the UI language; empty for any other language index (captions that are not drawn).
AnsiString CaptionByLanguage(const char* de, const char* en, const char* fr);

// Names pins in list order; pins beyond the list keep their names.
void NamePins(PinList& pins, const std::vector<AnsiString>& names);

// Item index of a count among the choices "2", "4", "8", "16"; any other count gives "8".
int PowerChoiceIndex(int count);
constexpr int kPowerChoices[4] = {2, 4, 8, 16};

// Session-wide run flag and runtime mode as the property pages see them.
bool PageRunActive();
bool PageRuntimeMode();

} // namespace mx::logic
