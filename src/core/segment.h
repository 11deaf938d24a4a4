#pragma once
// A straight horizontal or vertical wire piece. Every pin also owns a zero-length segment at its outer end (the
// pin stub); nets are built from segments whose end points coincide.

#include <QPoint>

#include "core/component.h"

namespace mx {

class TSegment final : public TBauteil {
    MX_CLASS(TSegment, TBauteil)
public:
    // On a sheet the ends change only through MoveBy or the sheet's wire code: the sheet files its segments
    // by their extent.
    QPoint P1{0, 0};
    QPoint P2{10, 10};
    int Net = 0;
    bool DotAtP2 = false;
    bool DotAtP1 = false;
    int DotRadius = 6;
    TIOBauteil* Owner = nullptr; // the component whose pin stub this is
    bool IsInputStub = false;
    int PinIndex = 0;
    TBauteilPin* Driver = nullptr;
    bool LastLevel = false;

    TSegment() = default;
    void Create() override;

    bool IsStub() const { return Owner != nullptr; }
    bool IsHorizontal() const { return P1.y() == P2.y(); }
    bool IsVertical() const { return P1.x() == P2.x(); }
    // P1 left of P2 (horizontal) or above it (vertical).
    void Normalize();
    // The stub's connecting end: P2 for an input stub, P1 for an output stub.
    QPoint StubEnd() const { return IsInputStub ? P2 : P1; }
    // True when p lies strictly between the ends.
    bool ContainsInterior(QPoint p) const;
    bool HasEnd(QPoint p) const { return P1 == p || P2 == p; }

    void PaintSymbol(QPainter& canvas) override;
    bool HitTest(QPoint point, const QTransform& toDevice) const override;
    bool HitTestEnd(QPoint point, QPoint* end) const override;
    bool HitTestLine(QPoint point) const override;
    void MoveBy(int dx, int dy) override;
    TRect GetBounds() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
};

// The object as a segment, or nullptr. Nothing derives from TSegment, so classes are compared instead of
// casting: edits ask this of every object of a sheet.
inline TSegment* AsSegment(TBauteil* obj)
{
    return obj && &obj->ClassInfo() == &TSegment::StaticClassInfo() ? static_cast<TSegment*>(obj) : nullptr;
}
inline const TSegment* AsSegment(const TBauteil* obj)
{
    return AsSegment(const_cast<TBauteil*>(obj));
}
inline bool IsPinStub(const TBauteil* obj)
{
    const TSegment* s = AsSegment(obj);
    return s && s->Owner;
}

} // namespace mx
