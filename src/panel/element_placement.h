#pragma once
// Where elements placed from the library land on a design: inside the part of the design the window shows,
// clear of the other elements of the panel, so that each new one is seen at once.

#include <vector>

#include <QPoint>
#include <QRect>
#include <QSize>

namespace mx {

class TDesign;
class TFP_Element;

// The first place, row by row from the top left of `visible` in steps of `step`, where a rectangle of `size`
// lies inside `visible` and at least `gap` away from every rectangle of `taken`. When none is free there, the
// first such place at the left of `visible` below all of `taken` (the window's scroll bars reach it).
QPoint FreeElementPlace(const std::vector<QRect>& taken, const QSize& size, const QRect& visible, int step,
                        int gap);

// Moves the added elements of the design, one after the other, to free places of the visible area (design
// coordinates); elements of other panels are no obstacle.
void PlaceNewElements(TDesign& design, const std::vector<TFP_Element*>& added, const QRect& visible);

} // namespace mx
