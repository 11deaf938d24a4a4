#pragma once
// One drawing rule for a reading (a number, a value's text) in a box of fixed size: it is drawn whole, in the
// box's font where it fits and otherwise in the largest smaller font down to the least readable size that holds
// it; where not even that does, three dashes say that it does not fit. A reading is never drawn cut at an edge,
// where its sign, its first digits or its exponent would be lost and the rest read as the value.

#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QFontMetrics;
class QPainter;

namespace mx {

// Below this height in pixels a character is no longer read.
constexpr int kLeastReadablePixels = 7;

// The largest font from `font` (its own size first) down to the least readable size (`least` pixels, more
// where the drawing is scaled, as on paper) for which `fits` holds; none when not even that size does.
std::optional<QFont> LargestFittingFont(const QFont& font, const std::function<bool(const QFont&)>& fits,
                                        int least = kLeastReadablePixels);

// The text's width in the metrics where it is `limit` pixels at most; otherwise a width above `limit`, taken
// from a start of the text long enough to pass it. A text the circuit made (a file's line, a growing buffer)
// may be megabytes long: measured whole, it would hold every paint for seconds.
int AdvanceUpTo(const QFontMetrics& metrics, const QString& text, int limit);
// The text ended in "…" where it is wider than `width` (QFontMetrics::elidedText), at the same cost bound.
QString ElidedUpTo(const QFontMetrics& metrics, const QString& text, int width);

// Three dashes through the middle of `room` in `colour`: a reading that no readable size holds.
void DrawNoFitDashes(QPainter& p, const QRect& room, const QColor& colour);

} // namespace mx
