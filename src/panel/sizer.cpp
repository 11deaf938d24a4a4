/*
 * Lets the mouse move and resize a panel element through a frame with eight handles laid around
 * it, and wraps, sizes and places the box that shows hint text. A press on a usable handle begins
 * a resize, another left press begins a move; Moving and ResizeHandle carry that state to the move
 * and release events. A move only reports its offset through Step and OnChange, while a resize
 * keeps a rubber rectangle that the release turns into geometry. The element sits at 6, 6 in a
 * frame 12 pixels larger than itself, and the pixel arithmetic relies on that. HintLines breaks
 * the text that THintBox measures and paints.
 */
#include "panel/sizer.h"

#include <algorithm>
#include <cstdlib>

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include "core/colors.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/fitted_text.h"
#include "panel/fp_element.h"
#include "panel/panel_globals.h"
#include "platform/rounding.h"

namespace mx {

namespace {

// Which edges a handle drags.
struct Edges {
    bool left, top, right, bottom;
};

// Handles are numbered column by column from the left: 1 to 3 down the left side, 4 and 5 at the
// top and bottom middle, 6 the right middle, 7 and 8 the right corners. HandleRects and
// handleUsable use the same numbers. Number 0 means no handle and drags no edge.
Edges edgesOf(int handle)
{
    switch (handle) {
    case 1:
        return {true, true, false, false};
    case 2:
        return {true, false, false, false};
    case 3:
        return {true, false, false, true};
    case 4:
        return {false, true, false, false};
    case 5:
        return {false, false, false, true};
    case 6:
        return {false, false, true, false};
    case 7:
        return {false, true, true, false};
    case 8:
        return {false, false, true, true};
    default:
        return {false, false, false, false};
    }
}

Qt::CursorShape cursorOf(int handle)
{
    switch (handle) {
    case 1:
    case 8:
        return Qt::SizeFDiagCursor;
    case 2:
    case 6:
        return Qt::SizeHorCursor;
    case 3:
    case 7:
        return Qt::SizeBDiagCursor;
    case 4:
    case 5:
        return Qt::SizeVerCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Integer division rounds towards zero, so with a grid of 8 both 7 and -7 become 0, and -9 becomes
// -8. A grid of 0 or less leaves the value as it is, which also avoids a division by zero.
int snapDown(int v, int g)
{
    return g > 0 ? v / g * g : v;
}

} // namespace

TSizer::TSizer(TDesign* design) : QWidget(design), m_design(design)
{
    // Without tracking, move events would arrive only with a button held, and the cursor could not
    // change as the pointer passes over a handle.
    setMouseTracking(true);
    setAutoFillBackground(true);
    setPalette(QPalette(WinColor(Panel().PanelColour)));
    setGeometry(0, 0, 0, 0);
}

void TSizer::SetSizeable(bool b)
{
    if (b == m_sizeable)
        return;
    m_sizeable = b;
    update();
}

// The order must follow the handle numbers, as callers index with the number less 1. Each square
// is 6 pixels wide, both corners included: in a frame 112 wide, handle 6 spans 106 to 111.
std::array<QRect, 8> TSizer::HandleRects() const
{
    const int W = width(), H = height();
    auto r = [](int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); };
    return {r(0, 0, 5, 5),
            r(0, H / 2 - 3, 5, H / 2 + 2),
            r(0, H - 6, 5, H - 1),
            r(W / 2 - 3, 0, W / 2 + 2, 5),
            r(W / 2 - 3, H - 6, W / 2 + 2, H - 1),
            r(W - 6, H / 2 - 3, W - 1, H / 2 + 2),
            r(W - 6, 0, W - 1, 5),
            r(W - 6, H - 6, W - 1, H - 1)};
}

// A side handle needs only the direction it changes, a corner needs both. So an element scalable
// in one direction keeps two usable handles, and without an element none is usable.
bool TSizer::handleUsable(int handle) const
{
    if (!Element)
        return false;
    const bool h = Element->GetBisteHSkalierbar();
    const bool v = Element->GetBisteVSkalierbar();
    switch (handle) {
    case 2:
    case 6:
        return h;
    case 4:
    case 5:
        return v;
    default:
        return h && v;
    }
}

int TSizer::HandleAt(QPoint p) const
{
    const auto rects = HandleRects();
    // On a small frame the squares overlap, and the higher number wins. The first square hit
    // decides: if its handle is not usable the answer is 0, even where a usable one lies beneath.
    for (int i = 8; i >= 1; --i) {
        const QRect& r = rects[std::size_t(i - 1)];
        // x1 <= x < x2, y1 <= y < y2 (the stored corners, not QRect's inclusive right edge)
        if (p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom())
            return handleUsable(i) ? i : 0;
    }
    return 0;
}

QRect TSizer::ConfineRect() const
{
    // The area, in design coordinates, that the pointer may reach during a drag. A design 400 wide
    // allows x from 7 to 392.
    return QRect(QPoint(7, 7), QPoint(m_design->width() - 8, m_design->height() - 8));
}

QPoint TSizer::clampToConfinement(QPoint framePoint) const
{
    // A design too small for the margins gives an empty area, for which std::clamp would have its
    // limits reversed; the point then passes unchanged.
    const QRect c = ConfineRect();
    if (c.width() <= 0 || c.height() <= 0)
        return framePoint;
    // Adding pos() turns the frame point into a design point for the comparison, and subtracting
    // it turns the result back.
    QPoint d = framePoint + pos();
    d.setX(std::clamp(d.x(), c.left(), c.right()));
    d.setY(std::clamp(d.y(), c.top(), c.bottom()));
    return d - pos();
}

// Works from the frame's present geometry and the pointer's distance from ResizeStart, not from
// the previous rectangle, so repeated calls add up no rounding. An edge dragged past its opposite
// gives a reversed rectangle, which the release puts in order.
TRect TSizer::ComputeRubber(QPoint pointer) const
{
    const int W = width(), H = height();
    const int dx = pointer.x() - ResizeStart.x();
    const int dy = pointer.y() - ResizeStart.y();
    const Edges e = edgesOf(ResizeHandle);
    // Frame coordinates first, design coordinates from here on.
    int l = 5, t = 5, r = W - 5, b = H - 5;
    if (e.left)
        l = dx + 5;
    if (e.right)
        r = W - 5 + dx;
    if (e.top)
        t = dy + 5;
    if (e.bottom)
        b = H - 5 + dy;
    l += x();
    r += x();
    t += y();
    b += y();

    // A ratio of 0, also used when there is no element, lets both directions change freely.
    const Extended ratio = Element ? Element->AspectRatio() : 0;
    const bool horizontalOnly = (e.left || e.right) && !(e.top || e.bottom);
    const bool verticalOnly = (e.top || e.bottom) && !(e.left || e.right);
    const bool corner = !horizontalOnly && !verticalOnly && ResizeHandle != 0;
    // With a ratio one direction is dragged and the other follows.
    bool widthDragged = horizontalOnly || (corner && std::abs(dy) < std::abs(dx));
    // At a corner the larger pointer movement leads, and a tie goes to the height. So 10 across
    // and 4 down sets the width and derives the height.
    bool heightDragged = verticalOnly || (corner && !widthDragged);

    // The rectangle is the element's rectangle grown by one pixel on each side, so the element's size is
    // the rectangle's less 2; the kept ratio is that of the element's inner area.
    auto followHeight = [&]() {
        // In a frame 112 wide the rectangle runs from 5 to 107, and 102 less 2 is the element's
        // width of 100. At a top corner the bottom edge stays put and the top gives way; otherwise
        // the bottom moves.
        const int ew = r - l - 2;
        const int eh = RatioHeight(*Element, ratio, ew);
        if (e.top && !e.bottom && corner)
            t = b - eh - 2;
        else
            b = t + eh + 2;
    };
    // The mirror of followHeight: at a left corner the right edge is the fixed one, otherwise the
    // left.
    auto followWidth = [&]() {
        const int eh = b - t - 2;
        const int ew = RatioWidth(*Element, ratio, eh);
        if (e.left && !e.right && corner)
            l = r - ew - 2;
        else
            r = l + ew + 2;
    };
    if (ratio > 0) {
        if (widthDragged)
            followHeight();
        else if (heightDragged)
            followWidth();
    }
    // Here the edges themselves go onto the grid, rather than the distance dragged. The 1 taken
    // off or added makes up for the rectangle's extra pixel: with a grid of 8, a left edge at 21
    // becomes 15, so the element begins at 16.
    if (GridSnapRequest) {
        const int g = Panel().GridSize;
        auto snapLow = [g](int v) { return snapDown(v, g) - 1; };
        auto snapHigh = [g](int v) { return snapDown(v, g) + 1; };
        // With a ratio only the leading direction is snapped. The other is then derived again,
        // since snapping both would break the ratio.
        const bool snapH = ratio <= 0 || widthDragged;
        const bool snapV = ratio <= 0 || heightDragged;
        if (snapH && e.left)
            l = snapLow(l);
        if (snapH && e.right)
            r = snapHigh(r);
        if (snapV && e.top)
            t = snapLow(t);
        if (snapV && e.bottom)
            b = snapHigh(b);
        if (ratio > 0) {
            if (widthDragged)
                followHeight();
            else if (heightDragged)
                followWidth();
        }
    }
    return TRect{l, t, r, b};
}

// The frame does not paint the rectangle itself, as it may reach beyond the frame's own area; the
// design is told to refresh its overlay.
void TSizer::setRubber(const TRect& r)
{
    m_rubber = r;
    m_rubberDrawn = true;
    m_design->UpdateOverlay();
}

void TSizer::eraseRubber()
{
    if (!m_rubberDrawn)
        return;
    m_rubberDrawn = false;
    m_design->UpdateOverlay();
}

void TSizer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const PanelSettings& s = Panel();
    const int g = s.GridSize;
    if (s.GridVisible && g > 1 && !IsRuntimeMode() && !RunActive()) {
        p.setPen(QPen(WinColor(s.GridColour), 0));
        // The frame fills its own background, so it draws the grid lines crossing it, shifted to
        // match design coordinates. At x 13 with a grid of 8 the offset is -5, and the lines fall
        // on design positions 8, 16 and 24.
        const int ox = -(x() % g), oy = -(y() % g);
        for (int k = 0; k <= width() / g + 1; ++k)
            p.drawLine(k * g + ox, 0, k * g + ox, height());
        for (int k = 0; k <= height() / g + 1; ++k)
            p.drawLine(0, k * g + oy, width(), k * g + oy);
    }
    if (Moving)
        return;
    const auto rects = HandleRects();
    for (int i = 1; i <= 8; ++i) {
        const bool usable = m_sizeable && handleUsable(i);
        p.fillRect(rects[std::size_t(i - 1)], usable ? QColor(Qt::black) : WinColor(kHandleGrey));
    }
}

void TSizer::mousePressEvent(QMouseEvent* e)
{
    // QWidget's own handler ignores the event, so a right click goes on to the parent widget.
    if (e->button() == Qt::RightButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPoint p = e->position().toPoint();
    if (m_design->FramePressed(this, p + pos()))
        return; // this frame may already be released
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const int h = HandleAt(p);
    if (h != 0 && m_sizeable) {
        ResizeHandle = h;
        update();
        const int g = Panel().GridSize;
        // The start is snapped like the later pointer positions, so their difference is a whole
        // number of grid steps. Ctrl gives single pixels.
        ResizeStart = ctrl ? p : QPoint(snapDown(p.x(), g), snapDown(p.y(), g));
        GridSnapRequest = false;
        setRubber(ComputeRubber(ResizeStart));
        return;
    }
    MoveStart = p;
    // A press with Shift begins no move by itself; one begins in mouseMoveEvent if the pointer
    // moves with the left button held.
    if (shift)
        return;
    Moving = true;
    if (OnSetMoving)
        OnSetMoving(this);
    update();
}

void TSizer::mouseMoveEvent(QMouseEvent* e)
{
    QPoint p = e->position().toPoint();
    // Only a drag is confined; plain hovering needs the true position to find handles.
    if (Moving || ResizeHandle != 0)
        p = clampToConfinement(p);
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const int h = HandleAt(p);
    OnHandle = h != 0;
    m_design->FrameMouseMove(p + pos(), e->buttons());
    setCursor(m_sizeable ? cursorOf(h) : Qt::ArrowCursor);
    const int g = Panel().GridSize;

    // A moving frame shows no handles, so the pointer is never "over a handle" while moving; grey handles
    // are not handles either (a drag on them moves the whole selection).
    const bool overHandle = OnHandle && m_sizeable && !Moving;
    if (!overHandle && ResizeHandle == 0) {
        if (!Moving) {
            // Until a move begins the start follows the pointer, so a move begun here starts with
            // an offset of 0.
            MoveStart = p;
            if (e->buttons() & Qt::LeftButton) {
                Moving = true;
                if (OnSetMoving)
                    OnSetMoving(this);
                update();
            }
        }
        if (Moving) {
            int dx = p.x() - MoveStart.x();
            int dy = p.y() - MoveStart.y();
            if (!ctrl) {
                dx = snapDown(dx, g);
                dy = snapDown(dy, g);
                if (shift && g > 0) {
                    dx += (x() + 6) % g;
                    dy += (y() + 6) % g;
                }
            }
            Step = QPoint(dx, dy);
            if (OnChange)
                OnChange(this);
            if (ctrl || shift)
                update();
            return;
        }
    }
    if (Moving)
        return;
    if (!m_sizeable) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    if (ResizeHandle != 0) {
        const QPoint pt = ctrl ? p : QPoint(snapDown(p.x(), g), snapDown(p.y(), g));
        GridSnapRequest = shift;
        const TRect r = ComputeRubber(pt);
        // Pointer movement within one grid step gives the same rectangle, and the overlay is then
        // left alone.
        if (!m_rubberDrawn || !(r == m_rubber))
            setRubber(r);
    }
}

void TSizer::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // eraseRubber and the callbacks come before the rectangle is used, so the resize below works
    // from this copy.
    const TRect rubber = m_rubber;
    if (m_sizeable)
        eraseRubber();
    Moving = false;
    // Step is cleared before OnChange runs, so that call reports an offset of 0 and not the last
    // one dragged.
    Step = QPoint();
    if (OnResetMoving)
        OnResetMoving(this);
    setCursor(Qt::ArrowCursor);
    update();
    if (OnChange)
        OnChange(this);
    if (ResizeHandle != 0) {
        ResizeHandle = 0;
        TRect r = rubber;
        if (r.Left > r.Right)
            std::swap(r.Left, r.Right);
        if (r.Top > r.Bottom)
            std::swap(r.Top, r.Bottom);
        const int fw = r.Right - r.Left + 8;
        const int fh = r.Bottom - r.Top + 8;
        setGeometry(r.Left - 5, r.Top - 5, fw, fh);
        if (Element) {
            // A rectangle from 5 to 107 gives fw 110 and an element width of 100. The resize below
            // then brings the frame to the 12 extra pixels, going by the size the element really
            // has.
            Element->setGeometry(6, 6, std::max(0, fw - 10), std::max(0, fh - 10));
            const int ew = Element->width(), eh = Element->height();
            if (width() != ew + 12 || height() != eh + 12)
                resize(ew + 12, eh + 12);
        }
        if (MachTransparent)
            MachTransparent(this);
        MarkProjectModified();
    }
}

void TSizer::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click arrives as this event alone, never as a press, so nothing is left
    // to skip afterwards: the release that ends it may go to the dialog, and the next press acts.
    if (e->button() == Qt::RightButton || !Element)
        return;
    // A drag may have begun with the first click of the pair.
    if (Moving) {
        Moving = false;
        if (OnResetMoving)
            OnResetMoving(this);
    }
    // While the page stands a run may start, another panel or design be shown or the element go: each
    // releases this frame (and may free it), so the frame follows its element only when it still frames it.
    const QPointer<TSizer> self(this);
    // Kept to compare with Element after the dialog; by then it may point to a deleted object, so
    // it must not be used before that comparison holds.
    TFP_Element* element = Element;
    if (EditKeepingAspectRatio(*element, [element] { return element->EditElementProperties(); }) == 1)
        MarkProjectModified();
    if (self && Element == element)
        resize(Element->width() + 12, Element->height() + 12);
}

// ---- hint box
// -----------------------------------------------------------------------------------------------

THintBox::THintBox(QWidget* owner) : QWidget(owner)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    setEnabled(false);
}

void THintBox::SetHintText(const QString& text, int maxWidth)
{
    if (text == m_text && maxWidth == m_maxWidth)
        return;
    m_text = text;
    // The largest int stands for no limit and is passed on unreduced.
    m_maxWidth = maxWidth;
    // The box's border and margins take 7 pixels of its width.
    m_lines = HintLines(text, font(), maxWidth == std::numeric_limits<int>::max() ? maxWidth : maxWidth - 7);
    const QFontMetrics fm(font());
    int w = 0, h = 0;
    for (const QString& line : m_lines) {
        w = std::max(w, fm.horizontalAdvance(line));
        h += fm.height();
    }
    resize(w + 7, 5 + h);
    update();
}

namespace {

// The lines `line` wraps into at `width`, at most `count` of them; `cut` tells whether more would follow.
QStringList WrappedLines(const QString& line, const QFont& font, int width, int count, bool& cut)
{
    const QFontMetrics fm(font);
    // A start of the line long enough for the lines asked for, twice as long until it is (or is the line).
    qsizetype length = line.size();
    // An estimate that spares laying out a very long text. For 2 lines of 100 pixels and an
    // average character of 6, it takes 3 * (16 + 1) = 51 characters. A count of 0 means no limit
    // and takes the whole line at once.
    if (count > 0)
        length = std::min(length, qsizetype(count + 1) *
                                      (std::max(1, width) / std::max(1, fm.averageCharWidth()) + 1));
    for (;;) {
        const QString start = line.left(length);
        QTextLayout layout(start, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(std::max(1, width));
            // The blank the line breaks at is not shown at its end.
            QString piece = start.mid(l.textStart(), l.textLength());
            while (piece.endsWith(QLatin1Char(' ')))
                piece.chop(1);
            lines.append(piece);
        }
        layout.endLayout();
        // The lines before the start's last are the whole line's: where they are enough, the rest waits.
        if (count > 0 && lines.size() > count) {
            lines = lines.mid(0, count);
            cut = true;
            return lines;
        }
        // The whole line has been laid out within the count, so nothing is cut and `cut` keeps the
        // value the caller gave it.
        if (length >= line.size())
            return lines;
        length = std::min(line.size(), 2 * length);
    }
}

} // namespace

QStringList HintLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // Only one closing break is dropped: "A\n" gives one line, "A\n\n" gives "A" and an empty one.
    // Empty text still gives one empty line.
    if (t.endsWith(QLatin1Char('\r')))
        t.chop(1);
    const QFontMetrics fm(font);
    QStringList lines;
    bool cut = false;
    for (const QString& line : t.split(QLatin1Char('\r'))) {
        if (maxLines > 0 && lines.size() >= maxLines) {
            cut = true;
            break;
        }
        // The check above leaves at least 1 line to ask for when there is a limit, so the 0 passed
        // to WrappedLines can only mean no limit.
        if (AdvanceUpTo(fm, line, width) <= width)
            lines.append(line);
        else
            lines += WrappedLines(line, font, width, maxLines > 0 ? maxLines - int(lines.size()) : 0, cut);
    }
    // The ellipsis is added even if the last line would fit, to show that text is missing;
    // elidedText then shortens the line where the addition makes it too wide.
    if (cut && !lines.isEmpty())
        lines.last() = fm.elidedText(lines.last() + QChar(0x2026), Qt::ElideRight, std::max(1, width));
    return lines;
}

void THintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int W = width(), H = height();
    p.setPen(WinColor(kHandleGrey));
    p.setBrush(QColor(255, 255, 225)); // the system's tooltip background
    p.drawRect(0, 0, W - 1, H - 1);
    p.setPen(Qt::black);
    // Drawn over the grey outline, these darken the bottom and right edges from pixel 2 on.
    p.drawLine(2, H - 1, W - 1, H - 1);
    p.drawLine(W - 1, H - 1, W - 1, 2);
    const QFontMetrics fm(font());
    int y = 2;
    for (const QString& line : m_lines) {
        // drawText takes the baseline, hence the ascent. The start at 3, 2 and the step of one
        // line height match the size SetHintText gave the box.
        p.drawText(3, y + fm.ascent(), line);
        y += fm.height();
    }
}

QPoint HintBoxPlace(QPoint pointer, QSize box, const QRect& room, int rightGap)
{
    // Below the pointer means below the arrow it draws.
    constexpr int kPointerHeight = 20;
    int x = pointer.x();
    // In a room 400 wide from 0, with a gap of 10, a box of 100 at pointer x 350 would end at 450,
    // past 390, and so moves to 290.
    if (x + box.width() > room.right() + 1 - rightGap)
        x = room.right() + 1 - rightGap - box.width();
    int y = pointer.y() - box.height() - 5;
    if (y < room.top())
        y = std::min(pointer.y() + kPointerHeight, room.bottom() + 1 - box.height());
    // Applied last, so a box larger than the room keeps its top-left corner visible and runs over
    // at the right or bottom.
    return {std::max(x, room.left()), std::max(y, room.top())};
}

} // namespace mx
