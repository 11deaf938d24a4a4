#pragma once
// Temporary marks drawn over a canvas while the mouse moves, without repainting what lies below: the
// selection frame, the rubber line of a wire being drawn, and the crosshair of wire mode. All three draw by
// XOR, so drawing a mark twice erases it; each remembers what it drew so that it can erase it first.
//
// The canvas is a raster back buffer (a QImage, or another device painted by the raster engine), because
// only raster painting supports the XOR raster operation. Coordinates are the canvas's logical units; the
// mapping turns them into device pixels. OnDrawn reports every changed device area so that the owner can
// push the buffer to the screen.

#include <functional>

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QTransform>

class QPaintDevice;
class QPainter;

namespace mx {

class TXorTool {
public:
    TXorTool(QPaintDevice* canvas, const QTransform& mapping) : m_canvas(canvas), m_mapping(mapping) {}
    virtual ~TXorTool() = default;
    TXorTool(const TXorTool&) = delete;
    TXorTool& operator=(const TXorTool&) = delete;

    // Change the mapping only while nothing is drawn, or the old mark cannot be erased.
    void SetMapping(const QTransform& mapping) { m_mapping = mapping; }
    const QTransform& Mapping() const { return m_mapping; }
    QPaintDevice* Canvas() const { return m_canvas; }

    QColor PenColor{Qt::white}; // XOR with white inverts what lies below
    std::function<void(const QRect& deviceArea)> OnDrawn;

protected:
    // Runs a drawing on the canvas in XOR mode with the mapping set; no antialiasing, so a second drawing
    // restores every pixel.
    void xorPaint(const std::function<void(QPainter&)>& draw, const QRectF& logicalArea);

private:
    QPaintDevice* m_canvas;
    QTransform m_mapping;
};

// Selection and zoom frame.
class TSelector : public TXorTool {
public:
    explicit TSelector(QPaintDevice* canvas, const QTransform& mapping = QTransform())
        : TXorTool(canvas, mapping)
    {
    }
    ~TSelector() override = default;

    // The owner sets these from the keyboard on every move: Shift square, Ctrl from the centre.
    bool Square = false;
    bool FromCentre = false;

    void BeginFrame(QPoint point);
    void MoveFrame(QPoint point);
    void EndFrame();

    bool Active() const { return m_active; }
    bool Drawn() const { return m_drawn; }
    // The frame as spanned: from the start (or its mirror about the start) to the corner.
    QPoint FrameFrom() const { return m_from; }
    QPoint FrameTo() const { return m_to; }
    // Left <= right, top <= bottom, as the owner uses it.
    QRect NormalizedFrame() const;

private:
    void drawFrame(QPoint from, QPoint to);

    QPoint m_start;
    QPoint m_from, m_to;
    QPoint m_drawnFrom, m_drawnTo;
    bool m_drawn = false;
    bool m_active = false;
};

// Rubber line of a wire being drawn.
class TTempline : public TXorTool {
public:
    explicit TTempline(QPaintDevice* canvas, const QTransform& mapping = QTransform())
        : TXorTool(canvas, mapping)
    {
    }
    ~TTempline() override = default;

    QPoint StartPoint;
    QPoint EndPoint;
    int PenWidth = 2; // logical units; the sheet uses 5

    // The owner hides the line, changes its points and shows it again.
    void Show();
    void Hide();
    bool Drawn() const { return m_drawn; }

private:
    void draw(QPoint a, QPoint b, int width);
    QPoint m_drawnStart, m_drawnEnd;
    int m_drawnWidth = 0;
    bool m_drawn = false;
};

// Crosshair cursor of wire mode: a horizontal and a vertical line across the canvas through one point.
class TFadenKreuz : public TXorTool {
public:
    explicit TFadenKreuz(QPaintDevice* canvas, const QTransform& mapping = QTransform())
        : TXorTool(canvas, mapping)
    {
    }
    ~TFadenKreuz() override = default;

    QPoint NewPoint;

    void Show();
    void Hide();
    // Hide at the old point, show at `point`.
    void Move(QPoint point);
    bool Drawn() const { return m_drawn; }
    QPoint DrawnPoint() const { return m_drawnPoint; }

private:
    void draw(QPoint p);
    QPoint m_drawnPoint;
    bool m_drawn = false;
};

} // namespace mx
