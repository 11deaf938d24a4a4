/*
 * Draws an interactive chart: curves over a grid, a time axis, a value axis and movable
 * annotations. Zooming by mouse, dragging an axis, the zoom methods and loading a file all lead to
 * TGraf::SetZoomWindow, which clamps the window and hands it to the raster, both scales and the
 * curves. The raster's View is the master that TGraf::View() returns; scales and curves hold
 * copies, so setting the raster alone must be followed by ReapplyView. Grid and axis steps are
 * derived from view and pixel size and must be recomputed when either changes, before the next
 * paint. View changes do not repaint by themselves; the callers request the updates.
 */
#include "instruments/chart.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "core/colors.h"
#include "core/numtext.h"
#include "instruments/chart_dialogs.h"
#include "instruments/chart_paint.h"
#include "panel/fitted_text.h"
#include "instruments/chart_text.h"
#include "panel/user_text.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

constexpr int kAxisPanelHeight = 25;
constexpr int kValueAxisWidth = 30;
constexpr Extended kGridLineCap = 10000; // grid loops stop here even when the step is lost in rounding

// Monotone pixel column of the curve mapping: Round(u) - 1 like CurveXToPixel, but clamped instead of
// saturated so that it keeps growing with t (the column search relies on that).
inline int curveColumn(const TChartView& v, int w, double t)
{
    // With w = 101 and a view of 0..10, t = 5 gives u = 5 * 100 / 10 = 50 and so column 49; XMin
    // lands on -1 and XMax on w - 2.
    double u = (t - double(v.XMin)) * double(w - 1) / double(v.XMax - v.XMin);
    // Written as a negated comparison so that a NaN is caught as well; converting a NaN to int
    // below would be undefined.
    if (!(u > -1e9))
        u = -1e9;
    // Together with the lower bound this keeps u inside the int range.
    if (u > 1e9)
        u = 1e9;
    return int(std::nearbyint(u)) - 1;
}

// Pixel row of a value, with YMax at row 0 and YMin at row h - 1: for h = 101 and a view of 0..10,
// y = 2.5 gives 100 - 25 = 75. The result stays a double, so values far off the scale need no
// clamping here.
inline double curveRow(const TChartView& v, int h, double y)
{
    const double u = double(h - 1) - (y - double(v.YMin)) * double(h - 1) / double(v.YMax - v.YMin);
    return std::nearbyint(u);
}

// Calls fn for from, from + step and so on. From 0 to 6 with step 2, the exclusive form visits 0,
// 2, 4 and the inclusive form adds 6. The callbacks take the value by copy, so changing it there
// does not disturb the loop.
template <class Fn> void forGrid(Extended from, Extended step, Extended to, bool inclusive, Fn fn)
{
    // The negated test rejects a NaN step along with zero and negative ones.
    if (!(step > 0) || !std::isfinite(double(from)))
        return;
    Extended v = from;
    for (int i = 0; i < kGridLineCap && (inclusive ? v <= to : v < to); ++i) {
        fn(v);
        const Extended next = v + step;
        // When the step is too small to change v at this magnitude, the loop would repeat the same
        // line, so it ends.
        if (next == v)
            break;
        v = next;
    }
}

// Draws `width` nested one-pixel rings and shrinks r by each, so the caller gets back the
// rectangle inside the bevel. Kind 0 leaves r as it was; kind 2 has the light edges at top and
// left, the other kinds have them at bottom and right.
void drawBevel(QPainter& p, QRect& r, int kind, int width)
{
    if (kind == 0)
        return;
    const QColor light(255, 255, 255), dark(128, 128, 128);
    const QColor topLeft = kind == 2 ? light : dark;
    const QColor bottomRight = kind == 2 ? dark : light;
    for (int i = 0; i < width; ++i) {
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        // The bottom and right edges are drawn second, so the two corners they share with the
        // other edges take their colour.
        p.setPen(bottomRight);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
        r.adjust(1, 1, -1, -1);
    }
}

// Changes one role in a copy of the palette and so keeps the text colours. Auto-fill has to be on
// because Qt does not fill a child widget's background by default.
void setFillColor(QWidget* w, TColor c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, WinColor(c));
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

QFont arialPixels(int px, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    // Qt accepts only pixel sizes above zero, hence the minimum of 1.
    f.setPixelSize(std::max(1, px));
    f.setBold(bold);
    return f;
}

// y is the top of the text. QPainter expects the baseline at this point, so the font's ascent is
// added.
void textOut(QPainter& p, int x, int y, const QString& s)
{
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), s);
}

// A plain panel that fills itself with its palette colour.
class PanelWidget : public QWidget {
public:
    using QWidget::QWidget;
};

} // namespace

// ---- TKurve
// ---------------------------------------------------------------------------------------------------

void TKurve::SetView(Extended xMin, Extended xMax, Extended yMin, Extended yMax)
{
    View = {xMin, xMax, yMin, yMax};
}

// Reduces the visible samples to one span per pixel column, then draws each span as a vertical
// line from its highest to its lowest value and joins neighbours from the Last of one to the First
// of the next. Peaks inside a column therefore survive the reduction.
void TKurve::Paint(QPainter& p, int w, int h) const
{
    if (Points.Count() < 2 || w < 2 || h < 2)
        return;
    std::size_t begin = 0, end = 0;
    VisibleRange(Points, double(View.XMin), double(View.XMax), begin, end);
    std::vector<TColumnSpan> spans;
    const TChartView v = View;
    DecimateColumns(
        Points, begin, end, [&](double t) { return curveColumn(v, w, t); }, spans);
    QPen pen(WinColor(Color), PenWidth);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The batch rectangle reaches past the area on each side, 5 pixels for PenWidth 3, because a
    // thick stroke lying just outside can still show inside.
    const double margin = PenWidth + 2;
    LineBatch lines(QRectF(-margin, -margin, w + 2 * margin, h + 2 * margin));
    bool havePrev = false;
    double prevX = 0, prevY = 0;
    for (const TColumnSpan& s : spans) {
        const double x = s.Column;
        // A column whose samples share one value has no vertical extent; the joining lines pass
        // through its point.
        if (s.HasRange && s.Lo != s.Hi)
            lines.add(x, curveRow(v, h, s.Hi), x, curveRow(v, h, s.Lo));
        const double firstY = curveRow(v, h, s.First);
        if (havePrev)
            lines.add(prevX, prevY, x, firstY);
        // The next joining line starts at this column's last sample, not at its extremes, which
        // keeps the curve in time order.
        prevX = x;
        prevY = curveRow(v, h, s.Last);
        havePrev = true;
    }
    lines.flush(p);
}

// Works like Paint but in device pixels: the area is w * s by h * s, coordinates are truncated
// instead of rounded, and the column has no offset of -1. The caller's clip and pen are put back
// at the end by save and restore.
void TKurve::Render(QPainter& p, int w, int h, double s, bool blackWhite) const
{
    if (Points.Count() < 2)
        return;
    const TChartView v = View;
    const double spanX = double(v.XMax - v.XMin), spanY = double(v.YMax - v.YMin);
    // With w = 200, s = 3 and a view of 0..10, t = 5 gives 5 * 200 * 3 / 10 = 300 device pixels.
    auto ux = [&](double t) { return (t - double(v.XMin)) * w * s / spanX; };
    auto uy = [&](double y) { return h * s - (y - double(v.YMin)) * h * s / spanY; };
    // A NaN fails both comparisons and so counts as out of range.
    auto inRange = [](double u) { return u > -2147483647.0 && u < 2147483647.0; };
    auto column = [&](double t) {
        const double u = ux(t);
        // Clamping to 2e9 keeps the conversion within int and keeps columns from decreasing as t
        // grows, which the column search needs.
        return int(std::trunc(std::clamp(u, -2e9, 2e9)));
    };
    std::size_t begin = 0, end = 0;
    VisibleRange(Points, double(v.XMin), double(v.XMax), begin, end);
    std::vector<TColumnSpan> spans;
    DecimateColumns(Points, begin, end, column, spans);

    p.save();
    p.setClipRect(QRectF(0, 0, std::trunc(w * s), std::trunc(h * s)));
    // The width is PenWidth + 1 scaled, so the hairline pen 0 of the screen becomes 4 device
    // pixels at s = 4 instead of staying one pixel thin.
    QPen pen(WinColor(blackWhite ? kClBlack : Color), double(RoundEven((PenWidth + 1) * s)));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    const double margin = (PenWidth + 1) * s + 2;
    LineBatch lines(QRectF(-margin, -margin, w * s + 2 * margin, h * s + 2 * margin));
    bool havePrev = false, prevValid = false;
    double prevX = 0, prevY = 0;
    for (const TColumnSpan& sp : spans) {
        const double x = sp.Column;
        // Spans outside the 32-bit device range are left out, with the lines that touch them.
        const bool columnValid = inRange(ux(double(v.XMin) + (x + 0.5) * spanX / (w * s)));
        if (columnValid && sp.HasRange && sp.Lo != sp.Hi && inRange(uy(sp.Hi)) && inRange(uy(sp.Lo)))
            lines.add(x, std::trunc(uy(sp.Hi)), x, std::trunc(uy(sp.Lo)));
        const bool firstValid = columnValid && inRange(uy(sp.First));
        if (havePrev && prevValid && firstValid)
            lines.add(prevX, prevY, x, std::trunc(uy(sp.First)));
        // The previous point is replaced even when this column is invalid. prevValid then
        // suppresses the next joining line, so a gap stays open instead of being bridged by a long
        // false line.
        prevX = x;
        prevY = std::trunc(uy(sp.Last));
        prevValid = columnValid && inRange(uy(sp.Last));
        havePrev = true;
    }
    lines.flush(p);
    p.restore();
}

// ---- TKommentar
// -----------------------------------------------------------------------------------------------

TKommentar::TKommentar(QWidget* parent) : QLabel(parent)
{
    setFont(arialPixels(12));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WinColor(kClWhite));
    pal.setColor(QPalette::WindowText, WinColor(kClBlack));
    setPalette(pal);
}

void TKommentar::mousePressEvent(QMouseEvent* e)
{
    Dragging = true;
    // Stored in the label's own coordinates, as mouseMoveEvent expects.
    DragStart = e->position().toPoint();
}

void TKommentar::mouseMoveEvent(QMouseEvent* e)
{
    // The event position is relative to the label, which itself moves. Grabbed at x = 5 with the
    // mouse now at 12, the label moves by 7, after which the mouse is at 5 again and the
    // difference is back to 0.
    if (Dragging)
        move(pos() + (e->position().toPoint() - DragStart));
}

void TKommentar::mouseReleaseEvent(QMouseEvent*)
{
    Dragging = false;
    // Runs after a plain click too. The raster's handler turns the label's pixel position back
    // into data coordinates, so that later view changes place it correctly.
    if (OnPosChange)
        OnPosChange(this);
}

void TKommentar::mouseDoubleClickEvent(QMouseEvent*)
{
    // The second press of the pair arrives as this event only; the next press after the dialog drags again.
    const int result = OnEdit ? OnEdit(this) : 2;
    Dragging = false;
    if (result == kResultDelete) {
        // The label is only marked here; the raster's timer tick later finds it by this flag.
        Deleted = true;
        if (OnDelete)
            OnDelete(this);
    }
}

// ---- TRaster
// --------------------------------------------------------------------------------------------------

TRaster::TRaster(TGraf* chart, QWidget* parent) : QWidget(parent), m_chart(chart)
{
    setCursor(Qt::CrossCursor);
    // Without tracking, Qt sends move events only while a button is held, and the cursor readout
    // would stand still otherwise.
    setMouseTracking(true);
    // Tells Qt not to erase the background first. This relies on PaintContent filling the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    DeleteTimer.setInterval(50);
    DeleteTimer.setSingleShot(false);
    connect(&DeleteTimer, &QTimer::timeout, this, [this] { ProcessDeleteTick(); });
}

// A rejected window leaves view, grid and labels untouched. Scales and curves are not informed
// here; that is left to SetZoomWindow or to the OnChange callback.
bool TRaster::SetView(Extended x1, Extended x2, Extended y1, Extended y2)
{
    const auto v = RasterView(x1, x2, y1, y2);
    if (!v)
        return false;
    View = *v;
    // Both calls read View, so they have to follow the assignment.
    CalcGrid();
    PlaceAnnotations();
    return true;
}

// The steps depend on the view and on the pixel size, which is why both SetView and resizeEvent
// come here.
void TRaster::CalcGrid()
{
    XStep = CalcGridX(View, width(), TimeMode);
    YStep = CalcGridY(View, height());
}

// Labels are children of the raster's parent, not of the raster, so the raster's own position is
// added to the pixel values. updateAnnotation does the reverse.
void TRaster::PlaceAnnotations()
{
    for (TKommentar* k : Annotations)
        k->move(XToPixel(k->LabelX) + x(), YToPixel(k->LabelY) + y());
}

// Creates a label for the data point under (px, py), with its corner 10 pixels to the right and
// below. The positions are kept in data units, so the label follows later zooming.
TKommentar* TRaster::AddAnnotation(int px, int py)
{
    auto* k = new TKommentar(parentWidget());
    ShowAsTyped(
        *k, AnsiToQ(AnnotationText(TimeMode, StartZeit, View.XMin, View.XMax, PixelToX(px), PixelToY(py))));
    k->adjustSize();
    // The position goes to data units and back so that it matches what PlaceAnnotations computes
    // from the stored LabelX and LabelY.
    k->move(XToPixel(PixelToX(px + 10)) + x(), YToPixel(PixelToY(py + 10)) + y());
    k->PointX = PixelToX(px);
    k->PointY = PixelToY(py);
    k->LabelX = PixelToX(px + 10);
    k->LabelY = PixelToY(py + 10);
    k->OnPosChange = [this](TKommentar* a) { updateAnnotation(a); };
    k->OnDelete = [this](TKommentar* a) { deleteAnnotation(a); };
    k->OnEdit = [](TKommentar* a) { return EditAnnotation(*a); };
    Annotations.push_back(k);
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    k->show();
    k->raise();
    update();
    return k;
}

// Deletes the labels at once, so it must not be called from inside a label's own event handler.
// Deleting a child also removes it from its Qt parent, so it is not freed twice.
void TRaster::ClearAnnotations()
{
    for (TKommentar* k : Annotations)
        delete k;
    Annotations.clear();
    // No marked label is left for a pending tick.
    DeleteTimer.stop();
    update();
}

// Takes over the dragged position. PointX and PointY stay as they are, so the leader line
// stretches, and the repaint redraws it.
void TRaster::updateAnnotation(TKommentar* k)
{
    k->LabelY = PixelToY(k->y() - y());
    k->LabelX = PixelToX(k->x() - x());
    update();
}

// Does not touch the label, whose handler is still running; the timer's next tick picks it up by
// its Deleted flag.
void TRaster::deleteAnnotation(TKommentar*)
{
    if (!DeleteTimer.isActive())
        DeleteTimer.start();
}

void TRaster::ProcessDeleteTick()
{
    // The annotation is freed here, after its own double-click handler has returned.
    auto it = std::find_if(Annotations.begin(), Annotations.end(), [](TKommentar* k) { return k->Deleted; });
    // The timer repeats, so it is stopped by hand, even when nothing marked is found.
    DeleteTimer.stop();
    if (it == Annotations.end())
        return;
    TKommentar* k = *it;
    // Taken out of the list before it is freed, so painting and placing no longer reach the
    // pointer.
    Annotations.erase(it);
    k->deleteLater();
    update();
}

// Paints from back to front: background, border, grid, zero lines with the leaders, curves, and
// the zoom frame on top. It reads the stored view and steps and changes nothing, which lets the
// screen and RenderToImage share it.
void TRaster::PaintContent(QPainter& p) const
{
    const int w = width(), h = height();
    const TColor background = m_chart->PlotColor();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, w, h), WinColor(background));
    p.setPen(QPen(WinColor(GridColor), 0));
    p.setBrush(Qt::NoBrush);
    if (w > 1 && h > 1)
        p.drawRect(QRect(0, 0, w - 1, h - 1));
    const QRectF clip(-2, -2, w + 4, h + 4);
    LineBatch grid(clip);
    // The exclusive form stops before XMax, unlike the time axis, which also marks a value lying
    // exactly on its end.
    forGrid(FirstGridValue(View.XMin, XStep), XStep, View.XMax, false, [&](Extended v) {
        const int px = XToPixel(v);
        grid.add(px, 0, px, h);
    });
    forGrid(FirstGridValue(View.YMin, YStep), YStep, View.YMax, false, [&](Extended v) {
        const int py = YToPixel(v);
        grid.add(XToPixel(View.XMin), py, XToPixel(View.XMax), py);
    });
    grid.flush(p);
    p.setPen(QPen(WinColor(ZeroLineColor), 0));
    LineBatch zero(clip);
    // A view that starts or ends exactly at 0 still gets its zero line.
    if (View.XMin <= 0 && View.XMax >= 0)
        zero.add(XToPixel(0), YToPixel(View.YMax), XToPixel(0), YToPixel(View.YMin));
    if (View.YMin <= 0 && View.YMax >= 0)
        zero.add(XToPixel(View.XMin), YToPixel(0), XToPixel(View.XMax), YToPixel(0));
    // A leader runs from the data point to the middle of the label. The label is a widget of its
    // own above the raster and covers the end of the line.
    for (const TKommentar* k : Annotations)
        zero.add(XToPixel(k->PointX), YToPixel(k->PointY), XToPixel(k->LabelX) + k->width() / 2,
                 YToPixel(k->LabelY) + k->height() / 2);
    zero.flush(p);
    for (const auto& curve : m_chart->Curves)
        curve->Paint(p, w, h);
    if (m_framing) {
        QPen pen(Qt::black, 0, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(ZoomFrame());
    }
}

QImage TRaster::RenderToImage() const
{
    // A size of zero would make a null image that cannot be painted on, hence at least 1 by 1. The
    // image shows the leaders but not the annotation texts, which are separate widgets.
    QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    QPainter p(&img);
    PaintContent(p);
    return img;
}

void TRaster::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintContent(p);
}

void TRaster::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A resize changes the pixel size but not the view, so the steps and label positions are
    // derived again.
    CalcGrid();
    PlaceAnnotations();
}

void TRaster::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (Locked)
        return;
    const QPoint pt = e->position().toPoint();
    AddAnnotation(pt.x(), pt.y());
}

void TRaster::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || Locked || ZoomFrameOff)
        return;
    m_framing = true;
    // Both corners start at the press point, so the corners of the last frame do not show up
    // again.
    m_frameStart = m_frameEnd = e->position().toPoint();
    update();
}

void TRaster::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pt = e->position().toPoint();
    // The frame is updated before the Locked test below, which guards the cursor texts.
    if (m_framing && !ZoomFrameOff) {
        m_frameEnd = pt;
        update();
    }
    if (Locked)
        return;
    // Both texts are stored before OnCursorInfo is called, because the listener gets the raster
    // and reads them from it.
    XText = CursorXText(TimeMode, StartZeit, View.XMin, View.XMax, PixelToX(pt.x()));
    YText = "y = " + GeneralNumberText(PixelToY(pt.y()), 4, 4);
    if (OnCursorInfo)
        OnCursorInfo(this);
}

void TRaster::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || Locked || ZoomFrameOff || !m_framing)
        return;
    // Cleared first, so the repaint that follows no longer draws the frame.
    m_framing = false;
    const QRect r = ZoomFrame();
    // The frame's corners are converted with the old view, so all four values must be read before
    // SetView replaces it.
    const Extended x1 = PixelToX(r.left()), x2 = PixelToX(r.right());
    const Extended y1 = PixelToY(r.top()), y2 = PixelToY(r.bottom());
    SetView(x1, x2, y1, y2);
    update();
    // TGraf answers with ReapplyView, which clamps the new view to the limits and passes it to the
    // scales and curves. If SetView rejected the frame, the old view is simply applied again.
    if (OnChange)
        OnChange(this);
}

// ---- TXScale
// --------------------------------------------------------------------------------------------------

TXScale::TXScale(TGraf* chart, QWidget* parent) : QWidget(parent), m_chart(chart)
{
    setCursor(Qt::SizeHorCursor);
    setMouseTracking(true);
}

// Stores the range unchecked; TGraf passes values it has already clamped. Passing the current
// range again recomputes the step after a resize.
void TXScale::SetRange(Extended xMin, Extended xMax)
{
    XMin = xMin;
    XMax = xMax;
    CalcStep();
}

int TXScale::XToPixel(Extended x) const
{
    // Uses the mapping of the curves, so the ticks line up with the samples above them. Range()
    // fills in 0..1 for the axis it does not have.
    return CurveXToPixel(Range(), width(), x);
}

void TXScale::CalcStep()
{
    Step = CalcTimeAxisStep(Range(), width(), TimeMode);
}

void TXScale::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), WinColor(m_chart->PlotColor()));
    p.setFont(arialPixels(12));
    p.setPen(WinColor(TextColor));
    // Ticks start at the first multiple the grid helper finds and include one at XMax itself.
    forGrid(FirstGridValue(XMin, Step), Step, XMax, true, [&](Extended v) {
        const int px = XToPixel(v);
        // Leaves out this one value; the loop goes on with the next.
        if (px < -1000 || px > width() + 1000)
            return;
        p.drawLine(px, 0, px, 2);
        const QString text = AnsiToQ(TimeAxisLabel(TimeMode, StartZeit, XMin, XMax, v));
        // A label the axis's ends would cut is left out, as on paper.
        const int tw = p.fontMetrics().horizontalAdvance(text);
        // At a width of 300, a label 40 wide centred on 15 would start at -5 and is dropped while
        // its tick stays; centred on 280 it ends exactly at 300 and is drawn.
        if (px - tw / 2 >= 0 && px - tw / 2 + tw <= width())
            textOut(p, px - tw / 2, 2, text);
        // In this mode a date goes on a second line below the label, tested for fit by its own
        // width, so one of the two may appear without the other.
        if (TimeMode == tmUhrzeit && v > 0) {
            const QString date = AnsiToQ(SecondsToDateText(StartZeit, double(v)));
            const int dw = p.fontMetrics().horizontalAdvance(date);
            if (px - dw / 2 >= 0 && px - dw / 2 + dw <= width())
                textOut(p, px - dw / 2, 12, date);
        }
    });
}

void TXScale::mousePressEvent(QMouseEvent* e)
{
    // Dragging changes the view of the whole chart, so the axis passes its mouse events on to
    // TGraf.
    m_chart->XAxisMouseDown(e);
}
void TXScale::mouseMoveEvent(QMouseEvent* e)
{
    m_chart->XAxisMouseMove(e);
}
void TXScale::mouseReleaseEvent(QMouseEvent* e)
{
    m_chart->XAxisMouseUp(e);
}

// ---- TYScale
// --------------------------------------------------------------------------------------------------

TYScale::TYScale(TGraf* chart, QWidget* parent) : QWidget(parent), m_chart(chart)
{
    setCursor(Qt::SizeVerCursor);
    setMouseTracking(true);
}

void TYScale::SetRange(Extended yMin, Extended yMax)
{
    YMin = yMin;
    YMax = yMax;
    CalcStep();
}

int TYScale::YToPixel(Extended y) const
{
    // The scale is as high as the plot panel and so also spans the 25 pixels of the time axis
    // strip; it has a mapping of its own instead of the raster's.
    return ValueAxisYToPixel(Range(), height(), y);
}

void TYScale::CalcStep()
{
    Step = CalcValueAxisStep(Range(), height());
}

void TYScale::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), WinColor(Color));
    p.setFont(arialPixels(12));
    p.setPen(WinColor(TextColor));
    // Adding steps can leave a tiny remainder where 0 is meant. For a range of -1..1 the limit is
    // 0.00002, and anything smaller is labelled as 0.
    const Extended tiny = (YMax - YMin) / 100000;
    forGrid(FirstGridValue(YMin, Step), Step, YMax, true, [&](Extended v) {
        if (std::fabs(v) < tiny)
            v = 0;
        const QString text = AnsiToQ(GeneralNumberText(v, 4, 4));
        const int py = YToPixel(v);
        // The text is placed from 10 pixels above its row, so rows too close to the top edge get
        // no label.
        if (py > 8 && py < height() + 1000)
            DrawValueAxisLabel(p, p.font(), text, width(), py - 10, 1, kLeastReadablePixels);
    });
}

void TYScale::mousePressEvent(QMouseEvent* e)
{
    m_chart->YAxisMouseDown(e);
}
void TYScale::mouseMoveEvent(QMouseEvent* e)
{
    m_chart->YAxisMouseMove(e);
}
void TYScale::mouseReleaseEvent(QMouseEvent* e)
{
    m_chart->YAxisMouseUp(e);
}

// ---- TGraf
// ----------------------------------------------------------------------------------------------------

TGraf::TGraf(QWidget* parent) : QWidget(parent)
{
    // For a hidden widget Qt holds back the resize event, so no layout runs before the parts below
    // exist. The constructor lays them out itself at the end.
    setGeometry(5, 5, 200, 100);
    // Order matters among siblings: Qt stacks later children above earlier ones, so the unit
    // labels and the play cursor lie over the raster.
    YScale = new TYScale(this, this);
    PlotPanel = new PanelWidget(this);
    AxisPanel = new PanelWidget(PlotPanel);
    Raster = new TRaster(this, PlotPanel);
    XScale = new TXScale(this, AxisPanel);
    XUnitLabel = new QLabel(QStringLiteral("t"), PlotPanel);
    YUnitLabel = new QLabel(QStringLiteral("mAh"), PlotPanel);
    for (QLabel* l : {XUnitLabel, YUnitLabel}) {
        l->setFont(arialPixels(height() / 30 + 9, true));
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, WinColor(kClGray));
        l->setPalette(pal);
        // Lets clicks and moves on the captions reach the raster beneath them.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    PlayCursor = new QFrame(PlotPanel);
    setFillColor(PlayCursor, 0x008000);
    PlayCursor->hide();
    // Closes the loop for a mouse zoom, where at first only the raster holds the new view.
    Raster->OnChange = [this](TRaster*) { ReapplyView(); };
    SetPlotColor(m_plotColor);
    SetAxisColor(0xFFFFFF);
    SetTimeMode(tmZeit);
    layoutParts();
}

TGraf::~TGraf() = default;

// Hands the mode to both parts that format times. The steps also depend on it but are not
// recomputed here, so a view change or a layout has to follow.
void TGraf::SetTimeMode(TTimeMode mode)
{
    m_timeMode = mode;
    XScale->TimeMode = mode;
    Raster->TimeMode = mode;
}

void TGraf::SetStartZeit(double days)
{
    m_startZeit = days;
    XScale->StartZeit = days;
    Raster->StartZeit = days;
}

void TGraf::SetFrameStyle(int bevelOuter, int bevelInner, int borderWidth, int bevelWidth)
{
    m_bevelOuter = bevelOuter;
    m_bevelInner = bevelInner;
    m_borderWidth = std::max(0, borderWidth);
    m_bevelWidth = std::max(0, bevelWidth);
    // The frame's width determines where the parts lie, so they are laid out again before the
    // repaint.
    layoutParts();
    update();
}

int TGraf::FrameWidth() const
{
    // With the initial values, border 4 and both bevels 1 wide, this gives 6 pixels on each side.
    return m_borderWidth + (m_bevelOuter ? m_bevelWidth : 0) + (m_bevelInner ? m_bevelWidth : 0);
}

void TGraf::SetPlotColor(TColor c)
{
    m_plotColor = c;
    // The raster and the time scale are not in this list because they ask for PlotColor() whenever
    // they paint.
    for (QWidget* w :
         {PlotPanel, AxisPanel, static_cast<QWidget*>(XUnitLabel), static_cast<QWidget*>(YUnitLabel)})
        setFillColor(w, c);
    RepaintAll();
}

void TGraf::SetAxisColor(TColor c)
{
    YScale->Color = c;
    YScale->update();
}

void TGraf::SetChartColor(TColor c)
{
    m_chartColor = c;
    update();
}

void TGraf::SetTextColor(TColor c)
{
    for (QLabel* l : {XUnitLabel, YUnitLabel}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, WinColor(c));
        l->setPalette(pal);
    }
    XScale->TextColor = c;
    YScale->TextColor = c;
    RepaintAll();
}

// The new curve starts with the current view, so it can be painted before the next view change.
// The returned reference stays valid when more curves are added, because the list holds pointers
// to them.
TKurve& TGraf::AddCurve()
{
    Curves.push_back(std::make_unique<TKurve>());
    Curves.back()->SetView(View().XMin, View().XMax, View().YMin, View().YMax);
    return *Curves.back();
}

bool TGraf::SetZoomWindow(Extended xMin, Extended xMax, Extended yMin, Extended yMax)
{
    // A rejected window returns before anything is changed or signalled.
    const auto v = ClampZoomWindow(xMin, xMax, yMin, yMax, {XLimitMin, XLimitMax, YLimitMin, YLimitMax});
    if (!v)
        return false;
    Raster->SetView(v->XMin, v->XMax, v->YMin, v->YMax);
    YScale->SetRange(v->YMin, v->YMax);
    XScale->SetRange(v->XMin, v->XMax);
    for (auto& c : Curves)
        c->SetView(v->XMin, v->XMax, v->YMin, v->YMax);
    // Emitted last, so that receivers find all parts on the new window.
    emit ZoomChanged();
    return true;
}

// Repainting the raster also repaints the curves. The chart's own rim and bevels are not included.
void TGraf::RepaintAll()
{
    PlotPanel->update();
    Raster->update();
    XScale->update();
    YScale->update();
}

// Applies the raster's current view once more, which clamps it to the limits and brings scales and
// curves in line with it.
void TGraf::ReapplyView()
{
    const TChartView v = View();
    SetZoomWindow(v.XMin, v.XMax, v.YMin, v.YMax);
    RepaintAll();
}

void TGraf::ZoomYIn()
{
    // The zoom works on a copy, so a window that is rejected leaves the chart as it was. The same
    // holds for the other three zoom methods, each of which repaints just the raster and the axis
    // it changed.
    TChartView v = View();
    ZoomRangeIn(v.YMin, v.YMax);
    SetZoomWindow(v.XMin, v.XMax, v.YMin, v.YMax);
    Raster->update();
    YScale->update();
}

void TGraf::ZoomYOut()
{
    TChartView v = View();
    ZoomRangeOut(v.YMin, v.YMax);
    SetZoomWindow(v.XMin, v.XMax, v.YMin, v.YMax);
    Raster->update();
    YScale->update();
}

void TGraf::ZoomXIn()
{
    TChartView v = View();
    ZoomRangeIn(v.XMin, v.XMax);
    SetZoomWindow(v.XMin, v.XMax, v.YMin, v.YMax);
    Raster->update();
    XScale->update();
}

void TGraf::ZoomXOut()
{
    TChartView v = View();
    ZoomRangeOut(v.XMin, v.XMax);
    SetZoomWindow(v.XMin, v.XMax, v.YMin, v.YMax);
    Raster->update();
    XScale->update();
}

// Shifts the pixels only; the view has to be moved by the caller beforehand, or old and new pixels
// will not fit together. When n is not positive or nearly as large as the width, everything is
// repainted instead.
void TGraf::SoftScroll(int n)
{
    if (!SoftScrolling || n <= 0 || n >= Raster->width() - 4) {
        RepaintAll();
        return;
    }
    // Move what is drawn and paint only the uncovered strip; the frame columns at both edges are redrawn so
    // the moved frame line does not stay behind.
    const int w = Raster->width(), h = Raster->height();
    Raster->scroll(-n, 0);
    // For a width of 400 and n = 3, columns 0..1 and 395..399 are painted again and the rest is
    // moved.
    Raster->update(QRect(0, 0, 2, h));
    Raster->update(QRect(w - n - 2, 0, n + 2, h));
    XScale->update();
}

void TGraf::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutParts();
}

// Places all parts from the outside in. A chart of 400 by 300 with a frame of 6 leaves 388 by 288:
// the value axis takes 30 by 288, the plot panel 358 by 288, the raster the upper 263 rows and the
// time axis the lower 25. The minimums of 0 keep sizes from going negative in a very small chart.
void TGraf::layoutParts()
{
    const int fw = FrameWidth();
    const QRect client = rect().adjusted(fw, fw, -fw, -fw);
    const int axisW = std::min(kValueAxisWidth, std::max(0, client.width()));
    YScale->setGeometry(client.left(), client.top(), axisW, std::max(0, client.height()));
    PlotPanel->setGeometry(client.left() + axisW, client.top(), std::max(0, client.width() - axisW),
                           std::max(0, client.height()));
    const int pw = PlotPanel->width(), ph = PlotPanel->height();
    // From here on the coordinates are relative to the plot panel, or to the axis panel for the
    // time scale.
    AxisPanel->setGeometry(0, std::max(0, ph - kAxisPanelHeight), pw, std::min(ph, kAxisPanelHeight));
    XScale->setGeometry(0, 0, AxisPanel->width(), AxisPanel->height());
    Raster->setGeometry(0, 0, pw, std::max(0, ph - kAxisPanelHeight));
    // The grid and axis steps depend on the sizes.
    const TChartView v = View();
    // Done here as well as in the raster's resizeEvent, because a hidden raster does not receive
    // that event until it is shown.
    Raster->SetView(v.XMin, v.XMax, v.YMin, v.YMax);
    XScale->SetRange(XScale->XMin, XScale->XMax);
    YScale->SetRange(YScale->YMin, YScale->YMax);
    const int fontHeight = height() / 30 + 9;
    for (QLabel* l : {XUnitLabel, YUnitLabel}) {
        l->setFont(arialPixels(fontHeight, true));
        l->adjustSize();
    }
    YUnitLabel->move(3, 3);
    // Needs the raster's new size and the label's adjusted size, so it has to come after both.
    XUnitLabel->move(Raster->width() - XUnitLabel->width() - 5, Raster->height() - XUnitLabel->height() - 5);
    PlayCursor->resize(1, Raster->height());
    // Captions are raised first and annotations after them, so an annotation covers a caption
    // where they overlap.
    for (QLabel* l : {XUnitLabel, YUnitLabel})
        l->raise();
    for (TKommentar* k : Raster->Annotations)
        k->raise();
}

// Draws outer bevel, rim and inner bevel, each working on the rectangle the last one left. Their
// widths add up to FrameWidth(), where the child widgets begin.
void TGraf::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    drawBevel(p, r, m_bevelOuter, m_bevelWidth);
    const QColor rim = WinColor(m_chartColor);
    // Fills the whole remaining rectangle; the part inside the rim is covered by the children.
    if (m_borderWidth > 0)
        p.fillRect(r, rim);
    r.adjust(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    drawBevel(p, r, m_bevelInner, m_bevelWidth);
}

// ---- axis dragging
// ----------------------------------------------------------------------------------------------

void TGraf::YAxisMouseDown(QMouseEvent* e)
{
    // While a recording runs with AutoZoom on, the value axis does not react to dragging.
    if (e->button() != Qt::LeftButton || (Running && AutoZoom))
        return;
    YDragging = true;
    DragPoint = e->position().toPoint();
}

void TGraf::YAxisMouseMove(QMouseEvent* e)
{
    YScale->setCursor(Running && AutoZoom ? Qt::ArrowCursor : Qt::SizeVerCursor);
    // The height is a divisor below, so an empty raster ends the move here.
    if (!YDragging || Raster->height() <= 0)
        return;
    const QPoint pt = e->position().toPoint();
    const TChartView v = View();
    // Pixels become data units: at a height of 200 and a view of 0..10, dragging down by 20 gives
    // 1. Without Shift the view becomes 1..11 and the curves follow the mouse; with Shift it
    // widens to -1..11, while dragging up narrows it.
    const Extended delta = Extended(pt.y() - DragPoint.y()) * (v.YMax - v.YMin) / Raster->height();
    if (e->modifiers() & Qt::ShiftModifier)
        SetZoomWindow(v.XMin, v.XMax, v.YMin - delta, v.YMax + delta);
    else
        SetZoomWindow(v.XMin, v.XMax, v.YMin + delta, v.YMax + delta);
    Raster->update();
    YScale->update();
    // Each move counts from the last one. Keeping the first press point would add the earlier
    // distance again with every event.
    DragPoint = pt;
}

void TGraf::YAxisMouseUp(QMouseEvent*)
{
    YDragging = false;
}

void TGraf::XAxisMouseDown(QMouseEvent* e)
{
    // Stricter than the value axis: a running recording blocks the time axis whether or not
    // AutoZoom is on.
    if (e->button() != Qt::LeftButton || Running)
        return;
    XDragging = true;
    DragPoint = e->position().toPoint();
}

void TGraf::XAxisMouseMove(QMouseEvent* e)
{
    XScale->setCursor(Running ? Qt::ArrowCursor : Qt::SizeHorCursor);
    if (!XDragging || Raster->width() <= 0)
        return;
    const QPoint pt = e->position().toPoint();
    const TChartView v = View();
    // At a width of 400 and a view of 0..10, dragging right by 40 gives 1. Without Shift the view
    // becomes -1..9; with Shift it narrows to 1..9, and dragging left widens it.
    const Extended delta = Extended(pt.x() - DragPoint.x()) * (v.XMax - v.XMin) / Raster->width();
    if (e->modifiers() & Qt::ShiftModifier) {
        const Extended newMax = v.XMax - delta, newMin = v.XMin + delta;
        // Stretching is accepted only while one pixel covers between 1e-6 and 1e6 units. In the
        // example it is 8 / 400 = 0.02. Outside these bounds the view stays as it is.
        const Extended perPixel = std::fabs(newMax - newMin) / Raster->width();
        if (perPixel > 1e-6L && perPixel < 1e6L)
            SetZoomWindow(newMin, newMax, v.YMin, v.YMax);
    } else {
        SetZoomWindow(v.XMin - delta, v.XMax - delta, v.YMin, v.YMax);
    }
    Raster->update();
    XScale->update();
    DragPoint = pt;
}

void TGraf::XAxisMouseUp(QMouseEvent*)
{
    XDragging = false;
}

// ---- files
// ------------------------------------------------------------------------------------------------------

TGrfDocument TGraf::MakeGrfDocument() const
{
    TGrfDocument doc;
    doc.XUnit = QToAnsi(XUnitLabel->text());
    doc.YUnit = QToAnsi(YUnitLabel->text());
    // Taken from the raster, so the file stores the window as it is shown.
    doc.View = View();
    doc.Limits = {XLimitMin, XLimitMax, YLimitMin, YLimitMax};
    doc.Title = Title;
    doc.Version = kGrfVersion;
    doc.TimeMode = m_timeMode;
    doc.StartZeit = m_startZeit;
    doc.CommentLines = CommentLines;
    for (const auto& c : Curves)
        doc.Curves.push_back({c->CurveNote, c->CurveName, c->Color, c->Points.Samples()});
    for (const TKommentar* k : Raster->Annotations)
        doc.Annotations.push_back({QToAnsi(k->text()), k->LabelX, k->LabelY, k->PointX, k->PointY});
    return doc;
}

// Replaces the chart's contents in a fixed order: old data out, then limits and time mode, then
// the view that depends on them, then curves and annotations. AddAnnotation converts pixels with
// the current view, so the view has to be set before the labels are created.
void TGraf::ApplyGrfDocument(const TGrfDocument& doc)
{
    Raster->ClearAnnotations();
    for (auto& c : Curves)
        c->Points.Clear();
    ShowAsTyped(*XUnitLabel, AnsiToQ(doc.XUnit));
    ShowAsTyped(*YUnitLabel, AnsiToQ(doc.YUnit));
    XUnitLabel->adjustSize();
    YUnitLabel->adjustSize();
    // The limits come before SetZoomWindow, which clamps the file's view against them.
    XLimitMin = doc.Limits.XMin;
    XLimitMax = doc.Limits.XMax;
    YLimitMin = doc.Limits.YMin;
    YLimitMax = doc.Limits.YMax;
    Title = doc.Title;
    // Documents with a lower version leave the chart's time mode and start as they are.
    if (doc.Version >= 40) {
        SetTimeMode(doc.TimeMode);
        SetStartZeit(doc.StartZeit);
    }
    SetZoomWindow(doc.View.XMin, doc.View.XMax, doc.View.YMin, doc.View.YMax);
    CommentLines = doc.CommentLines;
    // Takes the smaller of both counts, so neither list is read past its end. Curves without a
    // partner keep name and colour but stay empty.
    const std::size_t n = std::min(doc.Curves.size(), Curves.size());
    for (std::size_t i = 0; i < n; ++i) {
        TKurve& c = *Curves[i];
        c.CurveNote = doc.Curves[i].Note;
        c.CurveName = doc.Curves[i].Name;
        c.Color = doc.Curves[i].Color;
        c.Points.Assign(doc.Curves[i].Samples);
    }
    for (const TGrfAnnotation& a : doc.Annotations) {
        // Creates the label with its callbacks at a dummy position; its text and data coordinates
        // are then overwritten from the document.
        TKommentar* k = Raster->AddAnnotation(0, 0);
        ShowAsTyped(*k, AnsiToQ(a.Text));
        k->adjustSize();
        k->LabelX = a.LabelX;
        k->LabelY = a.LabelY;
        k->PointX = a.PointX;
        k->PointY = a.PointY;
    }
    // Moves the new labels to their stored positions, since setting the raster's view places the
    // annotations. ReapplyView then requests the repaint.
    layoutParts();
    ReapplyView();
}

bool TGraf::LoadGrf(const QString& path, QString& error,
                    const std::function<void(const TGrfDocument&)>& beforeApply)
{
    TGrfDocument doc;
    // Reads into a local document, so a failure returns with the chart still unchanged.
    if (!LoadGrfFile(path, int(Curves.size()), doc, error))
        return false;
    // At this point the chart still holds its old contents, and the callback can already read the
    // new document.
    if (beforeApply)
        beforeApply(doc);
    ApplyGrfDocument(doc);
    return true;
}

bool TGraf::SaveGrf(const QString& path, std::int16_t timebaseIndex, QString& error) const
{
    TGrfDocument doc = MakeGrfDocument();
    // MakeGrfDocument does not know the time base index, so it is filled in before writing.
    doc.TimebaseIndex = timebaseIndex;
    return SaveGrfFile(path, doc, error);
}

} // namespace mx
