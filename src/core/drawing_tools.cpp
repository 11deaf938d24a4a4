/*
 * Draws and erases the marks along one path: each tool works out its geometry and passes a drawing
 * callback to xorPaint, which paints it on the canvas and reports the touched device area through
 * OnDrawn. Since repeating the same drawing is what erases it, each tool keeps a copy of the
 * points last drawn and erases with that copy, so its public points may change in between.
 * PenColor is not copied and must stay the same while a mark is visible.
 */
#include "core/drawing_tools.h"

#include <algorithm>

#include <QPaintDevice>
#include <QPainter>

namespace mx {

void TXorTool::xorPaint(const std::function<void(QPainter&)>& draw, const QRectF& logicalArea)
{
    if (!m_canvas)
        return;
    {
        // The painter has its own block so that it has finished with the canvas before OnDrawn
        // lets the owner use the buffer.
        QPainter p(m_canvas);
        if (!p.isActive())
            return;
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setTransform(m_mapping);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setBrush(Qt::NoBrush);
        draw(p);
    }
    // The mapped area is rounded outwards and widened by two device pixels, which takes in the
    // thickness of cosmetic pens.
    if (OnDrawn)
        OnDrawn(m_mapping.mapRect(logicalArea).toAlignedRect().adjusted(-2, -2, 2, 2));
}

// ---- TSelector
// ---------------------------------------------------------------------------------------------

void TSelector::BeginFrame(QPoint point)
{
    m_start = point;
    m_from = m_to = point;
    m_active = true;
    // The modifiers of an earlier drag must not shape this one; the owner sets them again while
    // moving.
    Square = false;
    FromCentre = false;
}

void TSelector::MoveFrame(QPoint point)
{
    if (!m_active)
        return;
    const int dx = point.x() - m_start.x();
    const int dy = point.y() - m_start.y();
    QPoint corner = point;
    // Offsets dx 30, dy 10 give a square of 30. The comparison is signed: with dx -30, dy 10 the
    // side is 10 and the corner lands to the right of the start.
    if (Square) {
        // The larger signed offset sets the side.
        if (dy < dx)
            corner = QPoint(point.x(), m_start.y() + dx);
        else
            corner = QPoint(m_start.x() + dy, point.y());
    }
    m_to = corner;
    // Start (100,100) and corner (130,120) mirror to a from point of (70,80).
    m_from = FromCentre ? m_start - (corner - m_start) : m_start;
    if (m_drawn)
        drawFrame(m_drawnFrom, m_drawnTo);
    drawFrame(m_from, m_to);
    m_drawnFrom = m_from;
    m_drawnTo = m_to;
    m_drawn = true;
}

// Leaves m_from and m_to alone, so NormalizedFrame still answers after the drag has ended.
void TSelector::EndFrame()
{
    if (m_drawn)
        drawFrame(m_drawnFrom, m_drawnTo);
    m_drawn = false;
    m_active = false;
}

// A QRect built from two points includes both, so edges at 10 and 30 give a width of 21.
QRect TSelector::NormalizedFrame() const
{
    return QRect(QPoint(std::min(m_from.x(), m_to.x()), std::min(m_from.y(), m_to.y())),
                 QPoint(std::max(m_from.x(), m_to.x()), std::max(m_from.y(), m_to.y())));
}

void TSelector::drawFrame(QPoint from, QPoint to)
{
    const int l = std::min(from.x(), to.x()), r = std::max(from.x(), to.x());
    const int t = std::min(from.y(), to.y()), b = std::max(from.y(), to.y());
    // The outline runs one unit outside the frame on every side.
    const QPolygon outline(
        {QPoint(l - 1, t - 1), QPoint(r + 1, t - 1), QPoint(r + 1, b + 1), QPoint(l - 1, b + 1)});
    QPen pen(PenColor, 1, Qt::DotLine);
    pen.setCosmetic(true);
    xorPaint(
        [&](QPainter& p) {
            p.setPen(pen);
            p.drawPolygon(outline);
        },
        QRectF(l - 1, t - 1, r - l + 2, b - t + 2));
}

// ---- TTempline
// ---------------------------------------------------------------------------------------------

void TTempline::Show()
{
    if (m_drawn)
        return;
    m_drawnStart = StartPoint;
    m_drawnEnd = EndPoint;
    m_drawnWidth = PenWidth;
    draw(m_drawnStart, m_drawnEnd, m_drawnWidth);
    m_drawn = true;
}

void TTempline::Hide()
{
    if (!m_drawn)
        return;
    draw(m_drawnStart, m_drawnEnd, m_drawnWidth);
    m_drawn = false;
}

void TTempline::draw(QPoint a, QPoint b, int width)
{
    // Qt treats width 0 as a cosmetic pen, so the width is at least 1 and scales with the mapping.
    QPen pen(PenColor, std::max(width, 1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QRectF area = QRectF(a, b).normalized().adjusted(-width, -width, width, width);
    xorPaint(
        [&](QPainter& p) {
            p.setPen(pen);
            p.drawLine(a, b);
        },
        area);
}

// ---- TFadenKreuz
// -------------------------------------------------------------------------------------------

void TFadenKreuz::Show()
{
    if (m_drawn)
        return;
    m_drawnPoint = NewPoint;
    draw(m_drawnPoint);
    m_drawn = true;
}

void TFadenKreuz::Hide()
{
    if (!m_drawn)
        return;
    draw(m_drawnPoint);
    m_drawn = false;
}

void TFadenKreuz::Move(QPoint point)
{
    Hide();
    NewPoint = point;
    Show();
}

void TFadenKreuz::draw(QPoint pt)
{
    if (!Canvas())
        return;
    // The lines reach the canvas's right and bottom edges, in logical units.
    const QRect device(0, 0, Canvas()->width(), Canvas()->height());
    // The inverse mapping turns the device size into line ends: 800 pixels at scale 2 end at
    // logical 400. Without an inverse neither Show nor Hide paints.
    bool invertible = false;
    const QTransform back = Mapping().inverted(&invertible);
    if (!invertible)
        return;
    const QRect clip = back.mapRect(QRectF(device)).toAlignedRect();
    const int right = clip.x() + clip.width();
    const int bottom = clip.y() + clip.height();
    QPen pen(PenColor, 1, Qt::SolidLine);
    pen.setCosmetic(true);
    xorPaint(
        [&](QPainter& p) {
            p.setPen(pen);
            p.drawLine(QPoint(0, pt.y()), QPoint(right, pt.y()));
            p.drawLine(QPoint(pt.x(), 0), QPoint(pt.x(), bottom));
        },
        QRectF(0, 0, right, bottom));
}

} // namespace mx
