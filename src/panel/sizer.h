#pragma once
// TSizer: the selection frame around a selected element in design mode. The frame is 12 pixels wider and
// higher than its element, which lies inside it at (6, 6). Dragging the frame moves the whole selection on
// the grid; dragging one of the eight handles resizes the element, keeping its aspect ratio.
//
// THintBox: the small caption box that the front-panel window shows over elements in design mode.
//
// The rubber rectangle of a resize is kept in the design's coordinates and painted by the design's overlay
// (Qt has no XOR drawing on the screen). The mouse cursor cannot be confined on every platform; instead the
// pointer positions are clamped to the confinement rectangle while moving or resizing.

#include <array>
#include <functional>
#include <limits>

#include <QRect>
#include <QWidget>

#include "core/component.h"

namespace mx {

class TFP_Element;
class TDesign;

class TSizer : public QWidget {
public:
    explicit TSizer(TDesign* design);

    using Notify = std::function<void(TSizer*)>;
    Notify OnChange;
    Notify OnSetMoving;
    Notify OnResetMoving;
    Notify MachTransparent;

    TFP_Element* Element = nullptr;
    bool Moving = false;
    int ResizeHandle = 0; // 1..8 while a handle is dragged
    bool OnHandle = false;
    QPoint MoveStart;
    QPoint Step; // the current move step, read by the design
    QPoint ResizeStart;
    bool GridSnapRequest = false;

    bool GetSizeable() const { return m_sizeable; }
    void SetSizeable(bool b);
    // 1..8: the highest-numbered handle containing the point (x1 <= x < x2), 0 when none or when the element
    // may not be resized in that handle's direction.
    int HandleAt(QPoint p) const;
    // The handle rectangles for the frame's current size (index 0 = handle 1), as (x1, y1)-(x2, y2).
    std::array<QRect, 8> HandleRects() const;
    // The design's client area less 7 pixels on every side, in design coordinates.
    QRect ConfineRect() const;
    // The rubber rectangle of a resize in design coordinates (right and bottom exclusive) and whether it is
    // drawn.
    TRect Rubber() const { return m_rubber; }
    bool RubberDrawn() const { return m_rubberDrawn; }
    // The rubber rectangle for the pointer (frame coordinates) while ResizeHandle is dragged.
    TRect ComputeRubber(QPoint pointer) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool handleUsable(int handle) const;
    QPoint clampToConfinement(QPoint framePoint) const;
    void setRubber(const TRect& r);
    void eraseRubber();
    TDesign* m_design;
    bool m_sizeable = true;
    TRect m_rubber;
    bool m_rubberDrawn = false;
};

class THintBox : public QWidget {
public:
    explicit THintBox(QWidget* owner);
    // The box sized to the text's lines, none wider than `maxWidth` with the box's border (HintLines).
    void SetHintText(const QString& text, int maxWidth = std::numeric_limits<int>::max());
    QString HintText() const { return m_text; }
    int MaxWidth() const { return m_maxWidth; }
    const QStringList& Lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    int m_maxWidth = std::numeric_limits<int>::max();
    QStringList m_lines;
};

// The lines a hint box shows for `text`: its lines are separated by carriage returns (or line feeds; a trailing
// one ends the last line), and a line wider than `width` in `font` goes on in the next at a word boundary, or
// within a word longer than that, so that a box no wider than its window shows the whole hint. With `maxLines`
// (0: any number) a hint that needs more, such as a text pin's value of megabytes, shows that many, the last
// ending in "…"; only the start of a long line that fills them is laid out, so the box costs no more.
QStringList HintLines(const QString& text, const QFont& font, int width, int maxLines = 0);

// Where a hint box of `box` size goes in its parent for the mouse pointer at `pointer`: above the pointer, its
// right edge at least `rightGap` inside `room`. Where the room above the pointer is too low the box goes below
// it, and it never starts left of or above the room, so the hint is read whole.
QPoint HintBoxPlace(QPoint pointer, QSize box, const QRect& room, int rightGap);

} // namespace mx
