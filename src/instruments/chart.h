#pragma once
// TGraf: the plotting panel of the Y(t) and X/Y recorders. A plot area (TRaster: background, grid, zero
// lines, annotation leaders, zoom frame, cursor readout) with the curves painted over it, a time axis below
// and a value axis on the left, two unit labels, a play cursor, the annotations and the print settings. One
// view window (data units) is shared by all parts and changes only through SetZoomWindow.
//
// The curves keep their channel's samples (TKurve::Points) and paint them reduced to pixel columns, so the
// cost of a repaint follows the chart's width, not the recording's length.
//
// Printing, the print preview, the clipboard copy and the annotation editor are in chart_render.cpp and
// chart_dialogs.h.

#include <functional>
#include <memory>
#include <vector>

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "instruments/chart_channel.h"
#include "instruments/chart_math.h"
#include "instruments/grf_file.h"
#include "platform/types.h"

class QPrinter;

namespace mx {

class TGraf;
class TPreviewDlg;

// One channel's curve. Not a widget: the plot area paints the curves over its grid, in list order.
class TKurve {
public:
    TChartView View;
    AnsiString CurveName = "Kurve";
    AnsiString CurveNote;
    TColor Color = 0x0000FF;
    int PenWidth = 0;
    TChannel Points;

    void SetView(Extended xMin, Extended xMax, Extended yMin, Extended yMax);
    int XToPixel(int w, Extended x) const { return CurveXToPixel(View, w, x); }
    int YToPixel(int h, Extended y) const { return CurveYToPixel(View, h, y); }

    // Screen painting into a w x h area (nothing with fewer than two points).
    void Paint(QPainter& p, int w, int h) const;
    // Print painting of a w x h (chart pixels) area at scale s.
    void Render(QPainter& p, int w, int h, double s, bool blackWhite) const;
};

// A label on the plot, tied to a data point. Child of the plot panel.
class TKommentar : public QLabel {
    Q_OBJECT
public:
    explicit TKommentar(QWidget* parent);

    std::function<void(TKommentar*)> OnPosChange;
    std::function<void(TKommentar*)> OnDelete;
    // Opens the annotation dialog (set by the chart); returns its modal result.
    std::function<int(TKommentar*)> OnEdit;
    Extended LabelX = 0, LabelY = 0; // data position of the top-left corner
    Extended PointX = 0, PointY = 0; // the annotated point
    bool Dragging = false;
    QPoint DragStart;
    bool Deleted = false;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
};

class TRaster : public QWidget {
    Q_OBJECT
public:
    explicit TRaster(TGraf* chart, QWidget* parent);

    std::function<void(TRaster*)> OnChange;     // after a mouse zoom
    std::function<void(TRaster*)> OnCursorInfo; // after every mouse move, with XText/YText set
    double StartZeit = 0;
    Extended XStep = 2.0L;
    Extended YStep = 5.0L;
    TChartView View;
    std::vector<TKommentar*> Annotations; // children of the plot panel, owned by Qt
    QTimer DeleteTimer;
    TTimeMode TimeMode = tmZeit;
    bool Locked = false;
    bool ZoomFrameOff = false;
    TColor GridColor = 0xC0C0C0;
    TColor ZeroLineColor = 0x000000;
    AnsiString XText, YText;

    // Stores the view (sorted, spans checked, narrow spans widened), recomputes the grid and places the
    // annotations. False when rejected.
    bool SetView(Extended x1, Extended x2, Extended y1, Extended y2);
    int XToPixel(Extended x) const { return RasterXToPixel(View, width(), x); }
    int YToPixel(Extended y) const { return RasterYToPixel(View, height(), y); }
    Extended PixelToX(int px) const { return RasterPixelToX(View, width(), px); }
    Extended PixelToY(int py) const { return RasterPixelToY(View, height(), py); }
    void CalcGrid();
    TKommentar* AddAnnotation(int px, int py);
    void PlaceAnnotations();
    // Frees every annotation.
    void ClearAnnotations();
    bool ZoomFrameActive() const { return m_framing; }
    QRect ZoomFrame() const { return QRect(m_frameStart, m_frameEnd).normalized(); }

    // The delete timer's tick: frees the first annotation marked as deleted.
    void ProcessDeleteTick();

    // Background, grid, zero lines and leaders, then the curves; what paintEvent draws.
    void PaintContent(QPainter& p) const;
    // The same into an image of the raster's size (benchmarks, tests, web snapshots).
    QImage RenderToImage() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void updateAnnotation(TKommentar* k);
    void deleteAnnotation(TKommentar* k);

    TGraf* m_chart;
    bool m_framing = false;
    QPoint m_frameStart, m_frameEnd;
};

class TXScale : public QWidget {
    Q_OBJECT
public:
    explicit TXScale(TGraf* chart, QWidget* parent);
    double StartZeit = 0;
    Extended Step = 10;
    Extended XMin = -1.2L, XMax = 11.2L;
    TTimeMode TimeMode = tmZeit;
    TColor TextColor = 0x000000;

    void SetRange(Extended xMin, Extended xMax);
    int XToPixel(Extended x) const;
    void CalcStep();
    TChartView Range() const { return {XMin, XMax, 0, 1}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TGraf* m_chart;
};

class TYScale : public QWidget {
    Q_OBJECT
public:
    explicit TYScale(TGraf* chart, QWidget* parent);
    Extended Step = 5;
    Extended YMax = 11.2L, YMin = -1.5L;
    TColor BackColor = 0xFFFFFF;
    TColor TextColor = 0x000000;
    TColor Color = 0xFFFFFF; // own colour

    void SetRange(Extended yMin, Extended yMax);
    int YToPixel(Extended y) const;
    void CalcStep();
    TChartView Range() const { return {0, 1, YMin, YMax}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TGraf* m_chart;
};

// Where RenderChart draws.
enum class TRenderTarget { Printer, Clipboard, Preview };

// The preview's part of a rendering: its centring box and its offset (preview pixels), updated when centred.
struct TPreviewRenderState {
    bool Centered = true;
    QPoint PreviewOffset;
};

class TGraf : public QWidget {
    Q_OBJECT
public:
    explicit TGraf(QWidget* parent = nullptr);
    ~TGraf() override;

    TTimeMode TimeMode() const { return m_timeMode; }
    void SetTimeMode(TTimeMode mode);
    double StartZeit() const { return m_startZeit; }
    void SetStartZeit(double days);

    bool YDragging = false, XDragging = false;
    QPoint DragPoint;
    double YLimitMin = -1e20, YLimitMax = 1e20;
    double XLimitMin = -1e33, XLimitMax = 1e33;
    bool AutoZoom = false;
    bool Running = false;
    bool SoftScrolling = true;

    // ---- print settings
    double PrintSize = 1.0;
    int PrintSizePosition = 100;
    bool PrintBlackWhite = false;
    bool PrintCentered = true;
    int PrinterIndex = -1;
    int PrintOrientation = 0; // 0 portrait, 1 landscape
    bool PrintBackground = false;
    QPoint PrintOffset;   // chart pixels
    QPoint PreviewOffset; // preview pixels
    AnsiString Title;
    std::vector<AnsiString> CommentLines;
    TPreviewDlg* PreviewDlg = nullptr; // while the preview is open

    // ---- parts
    QWidget* PlotPanel = nullptr;
    QWidget* AxisPanel = nullptr;
    TRaster* Raster = nullptr;
    TXScale* XScale = nullptr;
    TYScale* YScale = nullptr;
    QLabel* XUnitLabel = nullptr;
    QLabel* YUnitLabel = nullptr;
    QFrame* PlayCursor = nullptr;
    std::vector<std::unique_ptr<TKurve>> Curves;

    // Frame of the panel: bevel kinds 0 none, 1 lowered, 2 raised.
    void SetFrameStyle(int bevelOuter, int bevelInner, int borderWidth, int bevelWidth);
    int FrameWidth() const;
    // Lays the parts out for the current size. Runs on every resize event; a hidden chart gets its resize
    // event only when shown, so owners that render it hidden call this after sizing it.
    void Relayout() { layoutParts(); }
    // Colours: the plot panel (plot background, axis strip, unit label backgrounds), the value axis, the rim.
    void SetPlotColor(TColor c);
    TColor PlotColor() const { return m_plotColor; }
    void SetAxisColor(TColor c);
    void SetChartColor(TColor c);
    // Text colour of the unit labels and both axes.
    void SetTextColor(TColor c);

    TKurve& AddCurve();
    // The view of the plot area (what every part shows).
    const TChartView& View() const { return Raster->View; }
    // Clamps to the limits and applies the window to every part; emits ZoomChanged. No repaint. False when
    // the window is rejected (span below 1e-15 or above 1e15).
    bool SetZoomWindow(Extended xMin, Extended xMax, Extended yMin, Extended yMax);
    void ReapplyView();
    void ZoomYIn();
    void ZoomYOut();
    void ZoomXIn();
    void ZoomXOut();
    // n new samples per curve: moves the plot left by n pixels and paints only the new strip.
    void SoftScroll(int n);
    void RepaintAll();

    // ---- files
    // Everything the chart keeps in a GRF file (the time base index is the element's, left 0).
    TGrfDocument MakeGrfDocument() const;
    // Applies a completely read file: captions, limits, title, time mode and start, comment lines, curves,
    // annotations and the view. Curves beyond the file's are emptied; the file has at most Curves.size().
    void ApplyGrfDocument(const TGrfDocument& doc);
    // Reads a file completely into a fresh document; only then runs beforeApply (the owner clears its state
    // and takes the time base) and applies it. On any failure the chart keeps its recording and `error` says
    // why.
    bool LoadGrf(const QString& path, QString& error,
                 const std::function<void(const TGrfDocument&)>& beforeApply = {});
    // Writes MakeGrfDocument() with the owner's time base index.
    bool SaveGrf(const QString& path, std::int16_t timebaseIndex, QString& error) const;

    // ---- printing (chart_render.cpp)
    // Opens the preview modally; "OK" keeps the settings, "Drucken" keeps them and prints, "Abbrechen" drops
    // them. Returns the modal result.
    int ShowPrintPreview();
    // Prints with the stored settings on the selected printer; false (and a message) when it failed.
    bool Print();
    // Prints on a configured printer (tests print to PDF).
    bool PrintTo(QPrinter& printer);
    // The chart at scale 1 with its colours; CopyToClipboard puts it on the clipboard.
    QImage ClipboardImage();
    void CopyToClipboard();
    // Renders the chart. targetSize is the printer page, the clipboard bitmap or the preview box.
    void RenderChart(QPainter& p, TRenderTarget target, QSize targetSize, bool blackWhite, bool background,
                     TPreviewRenderState* preview = nullptr);
    // Selects PrinterIndex and PrintOrientation on a printer.
    void ConfigurePrinter(QPrinter& printer) const;

    // Axis mouse work (called by the axes).
    void YAxisMouseDown(QMouseEvent* e);
    void YAxisMouseMove(QMouseEvent* e);
    void YAxisMouseUp(QMouseEvent* e);
    void XAxisMouseDown(QMouseEvent* e);
    void XAxisMouseMove(QMouseEvent* e);
    void XAxisMouseUp(QMouseEvent* e);

signals:
    // After every accepted view change.
    void ZoomChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void layoutParts();
    void renderPlotArea(QPainter& p, double s, bool bw, bool bg) const;
    void renderTimeAxis(QPainter& p, double s, bool bw, bool bg) const;
    void renderValueAxis(QPainter& p, double s, bool bw, bool bg) const;

    TTimeMode m_timeMode = tmZeit;
    double m_startZeit = 0;
    int m_bevelOuter = 2, m_bevelInner = 1, m_borderWidth = 4, m_bevelWidth = 1;
    TColor m_plotColor = 0xFFFFFF;
    TColor m_chartColor = 0xF0F0F0;
};

// Hook applied to every printer after ConfigurePrinter (tests direct the output to a PDF file). Returns the
// previous hook.
using PrinterHook = std::function<void(QPrinter&)>;
PrinterHook SetPrinterHook(PrinterHook hook);
// Selects installed printer `index` (the default printer when there is no such printer), sets the orientation
// (1 landscape) and applies the printer hook. Every print of the program prepares its printer here.
void ConfigurePrinterFor(QPrinter& printer, int index, int orientation);
// Runs the installed hook on a printer (nothing without one).
void ApplyPrinterHook(QPrinter& printer);
// Starts painting on a printer; false when no printer is there to take it. A print the circuit asks for at
// every step of a fast clock fails at every step: that failure leaves no line in the log each time.
bool BeginPrinting(QPainter& painter, QPrinter& printer);

} // namespace mx
