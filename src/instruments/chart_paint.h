#pragma once
// Drawing helpers of the chart shared by the screen and the printout.

#include <vector>

#include <QLineF>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;

namespace mx {

// Clips a line to a rectangle (Liang-Barsky). False when nothing of it is inside or a coordinate is not
// finite. Coordinates far outside the painted area never reach the rasteriser.
bool ClipLine(QLineF& line, const QRectF& area);

// Collects clipped lines and draws them in batches.
class LineBatch {
public:
    explicit LineBatch(const QRectF& clip) : m_clip(clip) {}
    void add(double x1, double y1, double x2, double y2);
    void flush(QPainter& p);
    std::size_t size() const { return m_lines.size(); }

private:
    QRectF m_clip;
    std::vector<QLineF> m_lines;
};

// A value axis label, right-aligned `gap` pixels left of `right` with its top at `top`, in the painter's pen:
// in `font` where it fits between 0 and `right` - `gap`, else in the largest smaller font down to `least`
// pixels that holds it, else three dashes (panel/fitted_text.h). A label never loses its sign at the axis's
// left edge.
void DrawValueAxisLabel(QPainter& p, const QFont& font, const QString& text, int right, int top, int gap,
                        int least);

} // namespace mx
