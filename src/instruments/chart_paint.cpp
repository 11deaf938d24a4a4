/*
 * Cuts lines to a rectangle before they reach the painter and fits value axis labels into the room
 * beside the axis. LineBatch sends its lines through ClipLine as they are added and draws the
 * survivors together on flush, so the pen set at flush time colours the whole batch.
 */
#include "instruments/chart_paint.h"

#include <cmath>

#include <QFontMetrics>
#include <QPainter>

#include "panel/fitted_text.h"

namespace mx {

bool ClipLine(QLineF& line, const QRectF& area)
{
    const double x1 = line.x1(), y1 = line.y1(), x2 = line.x2(), y2 = line.y2();
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return false;
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    // One entry per side: left, right, top, bottom. A negative p means the line enters through
    // that side and raises t0, a positive one that it leaves and lowers t1. From (0,5) to (20,5)
    // in an area 10 wide, t1 becomes 10 / 20, so the line ends at x = 10.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - area.left(), area.right() - x1, y1 - area.top(), area.bottom() - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) {
            if (r > t1)
                return false;
            if (r > t0)
                t0 = r;
        } else {
            if (r < t0)
                return false;
            if (r < t1)
                t1 = r;
        }
    }
    line = QLineF(x1 + t0 * dx, y1 + t0 * dy, x1 + t1 * dx, y1 + t1 * dy);
    return true;
}

void LineBatch::add(double x1, double y1, double x2, double y2)
{
    QLineF l(x1, y1, x2, y2);
    if (ClipLine(l, m_clip))
        m_lines.push_back(l);
}

void LineBatch::flush(QPainter& p)
{
    if (!m_lines.empty())
        p.drawLines(m_lines.data(), int(m_lines.size()));
    // Emptied so that the batch can be filled again for another pen.
    m_lines.clear();
}

void DrawValueAxisLabel(QPainter& p, const QFont& font, const QString& text, int right, int top, int gap,
                        int least)
{
    const int room = right - gap;
    const auto fits = [&](const QFont& f) { return QFontMetrics(f).horizontalAdvance(text) <= room; };
    const QFontMetrics base(font);
    if (const auto f = LargestFittingFont(font, fits, least)) {
        const QFontMetrics fm(*f);
        p.save();
        p.setFont(*f);
        // A smaller label keeps the middle of the line the axis's label stands on.
        const int y = top + (base.height() - fm.height()) / 2;
        p.drawText(QPoint(room - fm.horizontalAdvance(text), y + fm.ascent()), text);
        p.restore();
        return;
    }
    // The width is held at zero when the gap is larger than the space left of `right`.
    DrawNoFitDashes(p, QRect(0, top, std::max(0, room), base.height()), p.pen().color());
}

} // namespace mx
