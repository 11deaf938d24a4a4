/*
 * Implements a straight wire piece between P1 and P2 with an optional dot at each end: drawing,
 * hit tests, moving and storage. Stubs are treated apart: painting skips them, and only they can
 * answer the end and line hit tests. Moving shifts both ends together and then tells the sheet, if
 * there is one.
 */
#include "core/segment.h"

#include <algorithm>
#include <utility>

#include <QPainter>
#include <QTransform>

#include "core/colors.h"
#include "core/macro.h"
#include "core/sheet.h"
#include "core/stream.h"

namespace mx {

MX_CLASS_IMPL(TSegment)

namespace {

// The 20 x 20 square around a point (right and bottom edges excluded, as rectangles hit-test everywhere).
bool inSquare20(QPoint centre, QPoint p)
{
    // A centre at x = 100 accepts 90 to 109.
    return p.x() >= centre.x() - 10 && p.x() < centre.x() + 10 && p.y() >= centre.y() - 10 &&
           p.y() < centre.y() + 10;
}

} // namespace

void TSegment::Create()
{
    inherited::Create();
    P1 = QPoint(0, 0);
    P2 = QPoint(10, 10);
    Net = 0;
    DotAtP1 = false;
    DotAtP2 = false;
    DotRadius = 6;
    Owner = nullptr;
    IsInputStub = false;
    PinIndex = 0;
    Driver = nullptr;
    LastLevel = false;
}

void TSegment::Normalize()
{
    // A diagonal piece (only a damaged file holds one) is ordered left to right, like a horizontal one.
    const bool swap = IsVertical() ? P1.y() > P2.y() : P1.x() > P2.x();
    // The dot flags travel with their ends: (30,0) with a dot to (10,0) without becomes (10,0)
    // without to (30,0) with one.
    if (swap) {
        std::swap(P1, P2);
        std::swap(DotAtP1, DotAtP2);
    }
}

bool TSegment::ContainsInterior(QPoint p) const
{
    if (P1 == P2)
        return false;
    // Both comparisons are strict, so the ends don't count: from (0,0) to (10,0) only x = 1 to 9
    // match. A diagonal piece has no interior here.
    if (IsHorizontal())
        return p.y() == P1.y() && p.x() > std::min(P1.x(), P2.x()) && p.x() < std::max(P1.x(), P2.x());
    if (IsVertical())
        return p.x() == P1.x() && p.y() > std::min(P1.y(), P2.y()) && p.y() < std::max(P1.y(), P2.y());
    return false;
}

void TSegment::PaintSymbol(QPainter& canvas)
{
    if (IsStub())
        return;
    // The object's own flag: a run sets it from the sheet's line-state view, a stop clears it.
    const bool levelColours = ShowLevels;
    // Monochrome wins over both selection and level, so the piece is then black.
    const bool red = !Monochrome && (Selected || (levelColours && LastLevel));
    const QColor colour = WinColor(red ? kClRed : kClBlack);

    canvas.save();
    QPen pen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawLine(P1, P2);
    if (DotAtP1 || DotAtP2) {
        // The dots are filled and need only a thin outline; the wire's pen of 3 would enlarge
        // them.
        canvas.setPen(QPen(colour, 1));
        canvas.setBrush(colour);
        if (DotAtP1)
            canvas.drawEllipse(P1, DotRadius, DotRadius);
        if (DotAtP2)
            canvas.drawEllipse(P2, DotRadius, DotRadius);
    }
    canvas.restore();
}

TRect TSegment::GetBounds() const
{
    // The margin covers the dots whether or not they are shown: with radius 6, (0,0) to (10,10)
    // gives -8 to 18 on both axes.
    const int g = DotRadius + 2;
    return {std::min(P1.x(), P2.x()) - g, std::min(P1.y(), P2.y()) - g, std::max(P1.x(), P2.x()) + g,
            std::max(P1.y(), P2.y()) + g};
}

bool TSegment::HitTest(QPoint point, const QTransform& toDevice) const
{
    return BoundsHitTest(point, toDevice);
}

bool TSegment::HitTestEnd(QPoint point, QPoint* end) const
{
    if (!IsStub())
        return false;
    const QPoint e = IsInputStub ? P1 : P2;
    if (!inSquare20(e, point))
        return false;
    if (end)
        *end = e;
    return true;
}

bool TSegment::HitTestLine(QPoint point) const
{
    if (!IsStub() || dynamic_cast<const TMakro*>(Owner))
        return false;
    // The equality picks the body edge: an input stub lies left on an unmirrored owner and right
    // on a mirrored one, any other stub the opposite way.
    const int x = IsInputStub == Owner->Mirrored ? Owner->Body.Right : Owner->Body.Left;
    return inSquare20(QPoint(x, P1.y()), point);
}

void TSegment::MoveBy(int dx, int dy)
{
    P1 += QPoint(dx, dy);
    P2 += QPoint(dx, dy);
    if (Sheet)
        Sheet->SegmentMoved(this);
}

void TSegment::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // The order and types written here must match LoadFromStream.
    writer.WriteInteger(std::int32_t(P1.x()));
    writer.WriteInteger(std::int32_t(P1.y()));
    writer.WriteInteger(std::int32_t(P2.x()));
    writer.WriteInteger(std::int32_t(P2.y()));
    writer.WriteBoolean(DotAtP1);
    writer.WriteBoolean(DotAtP2);
}

void TSegment::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Separate statements fix the order of the reads, which function arguments would not
    // guarantee.
    const int x1 = TPlatine::ClampStoredCoordinate(reader.ReadInteger());
    const int y1 = TPlatine::ClampStoredCoordinate(reader.ReadInteger());
    const int x2 = TPlatine::ClampStoredCoordinate(reader.ReadInteger());
    const int y2 = TPlatine::ClampStoredCoordinate(reader.ReadInteger());
    P1 = QPoint(x1, y1);
    P2 = QPoint(x2, y2);
    DotAtP1 = reader.ReadBoolean();
    DotAtP2 = reader.ReadBoolean();
    // The wire code relies on the end order; a file written elsewhere may not keep it.
    Normalize();
}

} // namespace mx
