#pragma once
// Rubber bands: while selected objects are dragged, the wires they leave behind stay attached by straight
// lines from where they met the selection to where that point has moved. On the drop each band that is still
// horizontal or vertical becomes a new wire segment.

#include <vector>

#include <QPoint>

#include "core/component.h"

class QPainter;

namespace mx {

class TPlatine;
class TSegment;

struct TGummibandPoint {
    QPoint Fixed;  // where a selected segment met an unselected one
    QPoint Moving; // that point moved with the selection
    bool operator==(const TGummibandPoint&) const = default;
};

class TRubberBand {
public:
    // At drag start: one band point per distinct point where a selected segment (a wire or a selected
    // component's pin stub) meets an unselected one.
    void Begin(const TPlatine& sheet);
    // The selection moved by a (snapped) offset. Answers whether banding is still on: it ends for the rest of
    // the drag as soon as the first band leaves the horizontal or vertical of its fixed point.
    bool Follow(int dx, int dy);
    // On drop: when banding is still on and the selection moved, a selected segment from the fixed to the
    // moved point for every band that is straight and not empty. The caller normalises the wires afterwards
    // (or deletes the selection, segments included). The band is cleared.
    std::vector<TSegment*> Drop(TPlatine& sheet);
    void Clear();

    bool Active() const { return m_active; }
    bool Moved() const { return m_moved; }
    const std::vector<TGummibandPoint>& Points() const { return m_points; }
    // Area covered by the bands (sheet units, grown by the line width), for repainting; empty when none.
    TRect Area() const;
    // Draws the bands red, width 3, while banding is on.
    void Paint(QPainter& canvas) const;

private:
    std::vector<TGummibandPoint> m_points;
    bool m_active = false;
    bool m_moved = false;
};

} // namespace mx
