#include "panel/fitted_text.h"

#include <algorithm>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace mx {

namespace {

// At least this many dashes, each at least this long.
constexpr int kDashes = 3;
constexpr int kDashLength = 3;

// A start of `limit` + 1 characters is wider than `limit` pixels unless some of them take no room; only then
// is the whole text measured.
QString LongStart(const QString& text, int limit)
{
    const qsizetype length = qsizetype(std::max(limit, 0)) + 1;
    return text.size() > length ? text.left(length) : QString();
}

} // namespace

int AdvanceUpTo(const QFontMetrics& metrics, const QString& text, int limit)
{
    const QString start = LongStart(text, limit);
    if (!start.isEmpty())
        if (const int width = metrics.horizontalAdvance(start); width > limit)
            return width;
    return metrics.horizontalAdvance(text);
}

QString ElidedUpTo(const QFontMetrics& metrics, const QString& text, int width)
{
    // A start that is cut already ends as the whole text would: what fits, then "…".
    const QString start = LongStart(text, width);
    if (!start.isEmpty() && metrics.horizontalAdvance(start) > width)
        return metrics.elidedText(start, Qt::ElideRight, width);
    return metrics.elidedText(text, Qt::ElideRight, width);
}

std::optional<QFont> LargestFittingFont(const QFont& font, const std::function<bool(const QFont&)>& fits,
                                        int least)
{
    if (fits(font))
        return font;
    QFont smaller = font;
    const int own = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    for (int px = own - 1; px >= least; --px) {
        smaller.setPixelSize(px);
        if (fits(smaller))
            return smaller;
    }
    return std::nullopt;
}

void DrawNoFitDashes(QPainter& p, const QRect& room, const QColor& colour)
{
    // A tenth of the room stays free at each side, so the dashes never read as a reading cut at an edge.
    const int dash = std::clamp(room.width() / 5, kDashLength, 12);
    const int gap = std::max(1, dash / 2);
    const int thickness = std::clamp(room.height() / 6, 1, 3);
    const int left = room.left() + (room.width() - (kDashes * dash + (kDashes - 1) * gap)) / 2;
    const int y = room.top() + (room.height() - thickness) / 2;
    if (room.width() < kDashes * kDashLength + kDashes - 1 || room.height() <= 0)
        return;
    for (int i = 0; i < kDashes; ++i)
        p.fillRect(QRect(left + i * (dash + gap), y, dash, thickness), colour);
}

} // namespace mx
