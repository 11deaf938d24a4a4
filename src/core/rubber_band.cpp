/*
 * Tracks the points where the selection touches unselected wires during a drag and turns them into
 * new segments at the end. Begin collects the points, Follow shifts their moving ends by each
 * offset, and Drop adds the segments to the sheet and clears the state. Area and Paint only read
 * the points in between.
 */
#include "core/rubber_band.h"

#include <algorithm>

#include <QPainter>

#include "core/colors.h"
#include "core/segment.h"
#include "core/sheet.h"

namespace mx {

namespace {

// The points where a selected segment meets an unselected one: shared ends, or an end of one lying inside
// the other (before the wires were normalised).
void meetingPoints(const TSegment* sel, const TSegment* other, std::vector<QPoint>& out)
{
    for (QPoint p : {sel->P1, sel->P2})
        if (other->HasEnd(p) || other->ContainsInterior(p))
            out.push_back(p);
    // Only interiors are tested here: shared ends were already found by the first loop and would
    // be listed twice.
    for (QPoint p : {other->P1, other->P2})
        if (sel->ContainsInterior(p))
            out.push_back(p);
}

} // namespace

void TRubberBand::Clear()
{
    m_points.clear();
    m_active = false;
    m_moved = false;
}

void TRubberBand::Begin(const TPlatine& sheet)
{
    Clear();
    // Segments that meet share a point, so their extents meet: the sheet's grid lists each selected segment's
    // candidates, in object order.
    std::vector<QPoint> points;
    for (const TBauteil* obj : sheet.Selection()) {
        const TSegment* s = AsSegment(obj);
        if (!s)
            continue;
        // P1 and P2 may come in either order, so the corners are sorted first.
        const TRect extent{std::min(s->P1.x(), s->P2.x()), std::min(s->P1.y(), s->P2.y()),
                           std::max(s->P1.x(), s->P2.x()), std::max(s->P1.y(), s->P2.y())};
        for (const TSegment* t : sheet.SegmentsMeeting(extent))
            if (!t->Selected)
                meetingPoints(s, t, points);
    }
    // Several segments can meet at one point; without this check Drop would add the same segment
    // once for each of them.
    for (QPoint p : points) {
        const bool known = std::any_of(m_points.begin(), m_points.end(),
                                       [&](const TGummibandPoint& b) { return b.Fixed == p; });
        if (!known)
            m_points.push_back({p, p});
    }
    m_active = true;
}

bool TRubberBand::Follow(int dx, int dy)
{
    // An empty offset must not count as a move, since Drop creates segments only after one.
    if (dx == 0 && dy == 0)
        return m_active;
    m_moved = true;
    for (TGummibandPoint& b : m_points)
        b.Moving += QPoint(dx, dy);
    if (m_active && !m_points.empty()) {
        // Every band gets the same offsets, so the first speaks for all. From (10,10), a move by
        // (0,5) gives (10,15) and banding stays on; a further (5,0) gives (15,15) and ends it.
        // Moving back does not turn it on again; only Begin does.
        const TGummibandPoint& first = m_points.front();
        if (first.Fixed.x() != first.Moving.x() && first.Fixed.y() != first.Moving.y())
            m_active = false;
    }
    return m_active;
}

std::vector<TSegment*> TRubberBand::Drop(TPlatine& sheet)
{
    std::vector<TSegment*> created;
    if (m_active && m_moved)
        for (const TGummibandPoint& b : m_points) {
            // A selection dragged away and back has moved, yet its bands have no length.
            if (b.Fixed == b.Moving)
                continue;
            if (b.Fixed.x() != b.Moving.x() && b.Fixed.y() != b.Moving.y())
                continue;
            TSegment* s = sheet.AddSegment(b.Fixed, b.Moving);
            s->SetSelected(true);
            created.push_back(s);
        }
    Clear();
    return created;
}

TRect TRubberBand::Area() const
{
    if (m_points.empty())
        return {};
    // Starts at a real point; an all-zero rectangle would stretch the area to the origin.
    TRect r{m_points.front().Fixed.x(), m_points.front().Fixed.y(), m_points.front().Fixed.x(),
            m_points.front().Fixed.y()};
    for (const TGummibandPoint& b : m_points)
        for (QPoint p : {b.Fixed, b.Moving}) {
            r.Left = std::min(r.Left, p.x());
            r.Top = std::min(r.Top, p.y());
            r.Right = std::max(r.Right, p.x());
            r.Bottom = std::max(r.Bottom, p.y());
        }
    // A band from (10,10) to (10,20) gives left 7, top 7, right 14, bottom 24. The area does not
    // depend on banding being on, so it still covers the bands after Follow has ended it.
    r.Left -= 3;
    r.Top -= 3;
    r.Right += 4;
    r.Bottom += 4;
    return r;
}

void TRubberBand::Paint(QPainter& canvas) const
{
    if (!m_active)
        return;
    canvas.save();
    canvas.setPen(QPen(WinColor(kClRed), 3, Qt::SolidLine, Qt::RoundCap));
    for (const TGummibandPoint& b : m_points)
        if (b.Fixed != b.Moving)
            canvas.drawLine(b.Fixed, b.Moving);
    canvas.restore();
}

} // namespace mx
