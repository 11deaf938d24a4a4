/*
 * Finds free spots for new panel elements by trying grid positions against the rectangles already
 * occupied. PlaceNewElements collects the obstacles, asks FreeElementPlace for one added element
 * at a time and appends each result, so later ones avoid earlier ones. The positions tried are
 * multiples of the step, not offsets from the visible corner.
 */
#include "panel/element_placement.h"

#include <algorithm>

#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/panel_globals.h"

namespace mx {

namespace {

int AlignUp(int v, int step)
{
    // The second modulo lifts a negative remainder into 0..step-1: v = -5, step = 4 gives r = 3
    // and the result -4.
    const int r = ((v % step) + step) % step;
    return r == 0 ? v : v + step - r;
}

bool Clear(const std::vector<QRect>& taken, const QRect& r, int gap)
{
    const QRect grown = r.adjusted(-gap, -gap, gap, gap);
    return std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(grown); });
}

} // namespace

QPoint FreeElementPlace(const std::vector<QRect>& taken, const QSize& size, const QRect& visible, int step,
                        int gap)
{
    step = std::max(step, 1);
    const int left = AlignUp(visible.left() + gap, step);
    const int top = AlignUp(visible.top() + gap, step);
    for (int y = top; y + size.height() <= visible.bottom() + 1; y += step)
        for (int x = left; x + size.width() <= visible.right() + 1; x += step)
            if (Clear(taken, QRect(QPoint(x, y), size), gap))
                return QPoint(x, y);
    // With nothing taken, starting at top - gap makes the fallback return `top` itself.
    int bottom = top - gap;
    for (const QRect& t : taken)
        bottom = std::max(bottom, t.bottom() + 1);
    return QPoint(left, AlignUp(bottom + gap, step));
}

void PlaceNewElements(TDesign& design, const std::vector<TFP_Element*>& added, const QRect& visible)
{
    std::vector<QRect> taken;
    for (TFP_Element* el : design.Elements()) {
        // The added elements' provisional positions must not count as obstacles.
        if (std::find(added.begin(), added.end(), el) != added.end())
            continue;
        // A selected element lies in its frame on the design; others of this panel on the design itself.
        QWidget* parent = el->parentWidget();
        if (parent == &design)
            taken.push_back(el->geometry());
        else if (parent && parent->parentWidget() == &design)
            taken.push_back(parent->geometry());
    }
    const int step = std::max(Panel().GridSize, 4);
    for (TFP_Element* el : added) {
        if (el->parentWidget() != &design)
            continue;
        el->move(FreeElementPlace(taken, el->size(), visible, step, 8));
        taken.push_back(el->geometry());
    }
}

} // namespace mx
