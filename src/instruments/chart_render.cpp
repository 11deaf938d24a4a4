// Printing, the print preview and the clipboard copy of the recorder chart: one rendering onto any canvas.

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QClipboard>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>

#include "core/colors.h"
#include "core/numtext.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "instruments/chart_paint.h"
#include "panel/fitted_text.h"
#include "instruments/chart_text.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

// The one hook of the process, held in a function so that it exists before its first use.
PrinterHook& printerHook()
{
    static PrinterHook h;
    return h;
}

int R(double v)
{
    return static_cast<int>(RoundEven(v));
}

int T(double v)
{
    return static_cast<int>(TruncInt(v));
}

// Qt refuses a pixel size of zero or less, which a small scale would produce: 11 * 0.04 rounds to
// 0 and becomes 1.
QFont arial(int px, bool bold = false)
{
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(std::max(1, px));
    f.setBold(bold);
    return f;
}

// drawText places the baseline at the given point; adding the ascent makes y the top of the text.
void textOutTL(QPainter& p, int x, int y, const QString& s)
{
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), s);
}

bool marker(int v)
{
    return v == kPrintMarker;
}

// A zero, negative or NaN step draws nothing. The loop also ends after 10000 steps, or when the
// step is too small to change v at its precision, where it would otherwise repeat the same value.
template <class Fn> void forSteps(Extended from, Extended step, Extended to, bool inclusive, Fn fn)
{
    if (!(step > 0))
        return;
    Extended v = from;
    for (int i = 0; i < 10000 && (inclusive ? v <= to : v < to); ++i) {
        fn(v);
        const Extended next = v + step;
        if (next == v)
            break;
        v = next;
    }
}

// Runs a part's drawing with the origin at its position (chart pixels) times the scale.
template <class Fn> void atPart(QPainter& p, int left, int top, double s, Fn fn)
{
    p.save();
    // The painter is moved but not scaled: `fn` multiplies its own lengths and font sizes by s.
    // The restore afterwards drops the pen and font it set, so a part has to set its own.
    p.translate(R(left * s), R(top * s));
    fn();
    p.restore();
}

} // namespace

// Returns the hook that was installed before, so a caller can put it back when it is done.
PrinterHook SetPrinterHook(PrinterHook hook)
{
    PrinterHook previous = std::move(printerHook());
    printerHook() = std::move(hook);
    return previous;
}

void ConfigurePrinterFor(QPrinter& printer, int index, int orientation)
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (index >= 0 && index < printers.size())
        printer.setPrinterName(printers[index].printerName()); // else the new printer's default stays
    printer.setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The hook runs last, so it sees the chosen printer and orientation and can override both.
    ApplyPrinterHook(printer);
}

void ApplyPrinterHook(QPrinter& printer)
{
    if (printerHook())
        printerHook()(printer);
}

// On true the painter is active on the printer, and the caller has to end it.
bool BeginPrinting(QPainter& painter, QPrinter& printer)
{
    // Without an installed printer (or the system's print support) a printer is a PDF file: with no file
    // named there is nothing to print to.
    if (!printer.isValid() ||
        (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty()))
        return false;
    return painter.begin(&printer);
}

void TGraf::ConfigurePrinter(QPrinter& printer) const
{
    ConfigurePrinterFor(printer, PrinterIndex, PrintOrientation);
}

// While the dialog runs, its callbacks write PrintSize, Title and CommentLines straight into the
// chart, and painting the preview writes PrintOffset. That is why these four are saved first and
// put back unless the result takes the settings. PreviewOffset needs no copy: the open preview
// works on the dialog's own offset, and the chart's is written only on acceptance.
int TGraf::ShowPrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinter(printer);
    TPreviewDlg dlg(&printer, this);
    PreviewDlg = &dlg;

    // Cancel, and OK on an untouched preview, restore everything the open preview may have changed.
    const double oldSize = PrintSize;
    const QPoint oldPrintOffset = PrintOffset;
    const AnsiString oldTitle = Title;
    const std::vector<AnsiString> oldComments = CommentLines;

    TPreviewRenderState state;
    // The offset makes a round trip: the dialog's value goes in, RenderChart replaces it when the
    // chart is centred, and the result goes back. Clearing the centre box therefore leaves the
    // chart where it stood, and a drag starts from there.
    dlg.OnPaint = [&](QPainter& canvas, QSize box) {
        state.Centered = dlg.CB_Mitte->isChecked();
        state.PreviewOffset = dlg.PreviewOffset;
        RenderChart(canvas, TRenderTarget::Preview, box, dlg.CB_SW->isChecked(),
                    dlg.cb_Hintergrund->isChecked(), &state);
        dlg.PreviewOffset = state.PreviewOffset;
    };
    dlg.OnBeschriftungChange = [&] {
        Title = dlg.TextDlg->Headline();
        CommentLines = dlg.TextDlg->CommentLines();
    };
    dlg.OnZoomChange = [&] { PrintSize = PrintSizeFromPosition(dlg.ZoomScroller->value()); };
    dlg.Fill({PrintCentered, PrintBlackWhite, PrintBackground, PrintSizePosition, PreviewOffset, Title,
              CommentLines});
    // Must follow Fill, since it reads the position Fill put into the scroll bar. It makes the
    // first paint use that size without waiting for the bar to move.
    PrintSize = PrintSizeFromPosition(dlg.ZoomScroller->value());

    const int result = RunDialog(dlg);
    if (dlg.TakesSettings(result)) {
        PrintOrientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
        // Stays -1 when the printer's name is not in the list; ConfigurePrinterFor then keeps the
        // default printer.
        PrinterIndex = -1;
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        for (int i = 0; i < printers.size(); ++i)
            if (printers[i].printerName() == printer.printerName())
                PrinterIndex = i;
        // PrintSize and PrintOffset are not taken over here because the open preview has already
        // written them.
        const TPreviewSettings shown = dlg.Shown();
        PrintCentered = shown.Centred;
        PrintBlackWhite = shown.BlackWhite;
        PrintBackground = shown.Background;
        PrintSizePosition = shown.ZoomPosition;
        Title = shown.Headline;
        CommentLines = shown.CommentLines;
        PreviewOffset = shown.PreviewOffset;
    } else {
        PrintSize = oldSize;
        PrintOffset = oldPrintOffset;
        Title = oldTitle;
        CommentLines = oldComments;
    }
    // The paint callback refers to `state`, which is declared after the dialog and so destroyed
    // before it. Clearing the callback keeps a late paint from using it.
    dlg.OnBeschriftungChange = nullptr;
    dlg.OnPaint = nullptr;
    PreviewDlg = nullptr;
    // Print builds a printer of its own from PrinterIndex and PrintOrientation, so it can run only
    // after these were stored above.
    if (result == kResultPrint)
        Print();
    return result;
}

bool TGraf::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    ConfigurePrinter(printer);
    return PrintTo(printer);
}

bool TGraf::PrintTo(QPrinter& printer)
{
    printer.setDocName(QStringLiteral("Plot"));
    QPainter p;
    if (!BeginPrinting(p, printer)) {
        ShowRunMessage(Lang3Q("Der Schreiber kann nicht gedruckt werden: der Drucker ist nicht bereit.",
                              "The chart cannot be printed: the printer is not ready.",
                              "Le graphique ne peut pas être imprimé : l'imprimante n'est pas prête."),
                       QStringLiteral("Plot"), MB_ICONERROR);
        return false;
    }
    // The printable area in device pixels at the printer's resolution; RenderChart derives its
    // scale from this size.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    RenderChart(p, TRenderTarget::Printer, page.size(), PrintBlackWhite, PrintBackground);
    return p.end();
}

QImage TGraf::ClipboardImage()
{
    // At least 1 x 1, because a painter cannot open an empty image. A new QImage has undefined
    // content, hence the white fill before drawing.
    QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    RenderChart(p, TRenderTarget::Clipboard, img.size(), false, true);
    p.end();
    return img;
}

void TGraf::CopyToClipboard()
{
    const QImage img = ClipboardImage();
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setImage(img);
}

// Draws the chart onto the canvas at one scale s. Positions and offsets are kept in chart pixels
// and multiplied by s when drawn, so the preview and the paper show the same layout. For the
// preview target it also stores PrintOffset, and with centring on it hands the new offset back
// through `preview`.
void TGraf::RenderChart(QPainter& p, TRenderTarget target, QSize targetSize, bool blackWhite, bool background,
                        TPreviewRenderState* preview)
{
    const int chartW = std::max(1, width()), chartH = std::max(1, height());
    const int h = std::max(1, YUnitLabel->font().pixelSize());
    // Chart height plus one line for the title and two thirds of a line for each comment: three
    // comments at h = 12 add 24 + 12 = 36 pixels.
    const int captionH = int(CommentLines.size()) * h * 2 / 3 + h + chartH;
    double s = 1;
    int ox = 0, oy = 0;
    switch (target) {
    case TRenderTarget::Printer: {
        const double pw = targetSize.width(), ph = targetSize.height();
        // The tighter direction decides, and the caption counts only when that is the height. A
        // 400 x 300 chart on 4800 x 6600 gets 12 from the width; on 6600 x 4800 with 36 caption
        // pixels it gets 4800 / 336, about 14.3. The preview below applies the same rule to its
        // box.
        s = (pw / chartW < ph / chartH ? pw / chartW : ph / captionH) * PrintSize;
        ox = PrintOffset.x();
        oy = PrintOffset.y();
        break;
    }
    case TRenderTarget::Clipboard:
        break;
    case TRenderTarget::Preview: {
        const double pw = targetSize.width(), ph = targetSize.height();
        s = (ph / chartH > pw / chartW ? pw / chartW : ph / captionH) * PrintSize;
        // Tested before the divisions by s that follow.
        if (!(s > 0) || !std::isfinite(s))
            return;
        const QPoint offset = preview ? preview->PreviewOffset : PreviewOffset;
        // The preview's offset is in box pixels; dividing by s gives chart pixels, which hold for
        // another scale too. An offset of 60 at s = 0.5 becomes 120, and at a printer scale of 6
        // it lands 720 device pixels in.
        ox = R(offset.x() / s);
        oy = R(offset.y() / s);
        p.fillRect(QRect(QPoint(0, 0), targetSize), Qt::white);
        if (preview && preview->Centered) {
            // Centres the plot and the value axis together across, and the plot alone in height.
            // With a box 300 wide, s = 0.5 and 400 chart pixels of width, ox is 300 - 200 = 100,
            // and the offset handed back is 50.
            ox = R(pw / 2 / s - (PlotPanel->width() + YScale->width()) / 2.0);
            oy = R(ph / 2 / s - PlotPanel->height() / 2.0);
            preview->PreviewOffset = QPoint(R(ox * s), R(oy * s));
        }
        // Kept for a later print, which reads PrintOffset as its origin.
        PrintOffset = QPoint(ox, oy);
        break;
    }
    }
    if (!(s > 0) || !std::isfinite(s))
        return;
    p.save();
    // Without antialiasing the thin grid and axis lines stay sharp; text is still smoothed.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    const int plotLeft = PlotPanel->x() + ox + 2, plotTop = PlotPanel->y() + oy + 2;
    atPart(p, YScale->x() + ox + 2, YScale->y() + oy + 2, s,
           [&] { renderValueAxis(p, s, blackWhite, background); });
    atPart(p, plotLeft, PlotPanel->y() + AxisPanel->y() + oy + 2, s,
           [&] { renderTimeAxis(p, s, blackWhite, background); });
    atPart(p, plotLeft, plotTop, s, [&] {
        renderPlotArea(p, s, blackWhite, background);
        const double plotW = PlotPanel->width();

        // Title above the plot.
        if (!Title.empty()) {
            QFont f = arial(R(h * s), true);
            p.setFont(f);
            const QString title = AnsiToQ(Title);
            int tw = p.fontMetrics().horizontalAdvance(title);
            if (tw > plotW * s) {
                // Fitted to the printed plot width (the scale is already in the font height).
                f.setPixelSize(std::max(1, R(f.pixelSize() * plotW * s / tw)));
                p.setFont(f);
                // Measured again, since centring below needs the width in the reduced font. The
                // title gets a negative y, as the origin here is the plot's top left corner.
                tw = p.fontMetrics().horizontalAdvance(title);
            }
            p.setPen(Qt::black);
            textOutTL(p, R((plotW * s - tw) / 2), -R(p.fontMetrics().height() * 1.5), title);
        }

        // Comment lines below it; one font for all, shrunk until the widest line fits.
        if (!CommentLines.empty()) {
            QFont f = arial(R(h * 2.0 / 3.0 * s));
            p.setFont(f);
            for (const AnsiString& line : CommentLines) {
                const int lw = p.fontMetrics().horizontalAdvance(AnsiToQ(line));
                if (lw > plotW * s) {
                    // Truncated, not rounded, so the font does not grow back over the limit. Later
                    // lines are measured with the already reduced font, so it only gets smaller:
                    // 30 pixels with a line of 500 in a width of 400 becomes 24.
                    f.setPixelSize(std::max(1, int(f.pixelSize() * plotW * s / lw)));
                    p.setFont(f);
                }
            }
            p.setPen(Qt::black);
            const int fh = f.pixelSize();
            for (std::size_t i = 0; i < CommentLines.size(); ++i)
                textOutTL(p, R(YScale->x() * s), R(fh * double(i + 1) + s * PlotPanel->height()),
                          AnsiToQ(CommentLines[i]));
        }

        for (const auto& c : Curves)
            c->Render(p, Raster->width(), Raster->height(), s, blackWhite);

        // Unit labels.
        p.setPen(Qt::NoPen);
        const QColor labelBack = background && !blackWhite ? WinColor(m_plotColor) : QColor(Qt::white);
        const QColor labelText =
            blackWhite ? QColor(Qt::black) : XUnitLabel->palette().color(QPalette::WindowText);
        // Fills the label's box first so that curves and grid lines do not run through the text,
        // which is why the labels come after the curves. It measures with the painter's current
        // font, so the font must be set before the call.
        auto drawLabel = [&](const QLabel* l, int x, int y) {
            const QRect r(x, y, p.fontMetrics().horizontalAdvance(l->text()), p.fontMetrics().height());
            p.fillRect(r, labelBack);
            p.setPen(labelText);
            textOutTL(p, x, y, l->text());
            p.setPen(Qt::NoPen);
        };
        p.setFont(arial(R(YUnitLabel->font().pixelSize() * s), true));
        drawLabel(YUnitLabel, R(3 * s), R(3 * s));
        p.setFont(arial(R(XUnitLabel->font().pixelSize() * s), true));
        // Measured up front because this label is placed by its lower right corner, 5 chart pixels
        // in from the raster's edges.
        const int xw = p.fontMetrics().horizontalAdvance(XUnitLabel->text());
        const int xh = p.fontMetrics().height();
        drawLabel(XUnitLabel, R(plotW * s) - xw - R(5 * s), R(Raster->height() * s) - xh - R(5 * s));
    });
    p.restore();
}

void TGraf::renderPlotArea(QPainter& p, double s, bool bw, bool bg) const
{
    const int w = Raster->width(), h = Raster->height();
    const TChartView v = View();
    auto x = [&](Extended xv) { return PrintX(v, w, s, xv); };
    auto y = [&](Extended yv) { return PrintY(v, h, s, yv); };
    const QRectF clip(0, 0, T(w * s), T(h * s));
    p.save();
    p.setClipRect(clip);
    if (bg && !bw)
        p.fillRect(QRect(QPoint(x(v.XMin), y(v.YMax)), QPoint(x(v.XMax), y(v.YMin))), WinColor(m_plotColor));
    // Four pixels larger than the visible clip, so the ends where long lines are cut lie out of
    // sight.
    const QRectF guard(-4, -4, clip.width() + 8, clip.height() + 8);
    // Pen width 0 is Qt's cosmetic pen: one device pixel wide at every scale.
    p.setPen(QPen(bw ? QColor(Qt::black) : WinColor(Raster->GridColor), 0));
    LineBatch grid(guard);
    forSteps(FirstGridValue(v.XMin, Raster->XStep), Raster->XStep, v.XMax, false, [&](Extended g) {
        const int gx = x(g);
        // A line at pixel 0 would fall on the left side of the frame drawn at the end, so it is
        // left out.
        if (gx > 0 && !marker(gx))
            grid.add(gx, y(v.YMax), gx, y(v.YMin));
    });
    forSteps(FirstGridValue(v.YMin, Raster->YStep), Raster->YStep, v.YMax, false, [&](Extended g) {
        const int gy = y(g);
        if (!marker(gy))
            grid.add(x(v.XMin), gy, x(v.XMax), gy);
    });
    // Flushed before the next setPen, otherwise the grid would take the zero line's colour.
    grid.flush(p);
    p.setPen(QPen(bw ? QColor(Qt::black) : WinColor(Raster->ZeroLineColor), 0));
    LineBatch zero(guard);
    if (v.XMin <= 0 && 0 <= v.XMax)
        zero.add(x(0), y(v.YMax), x(0), y(v.YMin));
    if (v.YMin <= 0 && 0 <= v.YMax)
        zero.add(x(v.XMin), y(0), x(v.XMax), y(0));
    zero.flush(p);
    for (const TKommentar* k : Raster->Annotations) {
        // An annotation is printed only when its point lies strictly inside the window; a point on
        // the edge drops the leader and the label together.
        if (!(k->PointX > v.XMin && k->PointX < v.XMax && k->PointY > v.YMin && k->PointY < v.YMax))
            continue;
        p.setPen(QPen(Qt::black, 0));
        LineBatch leader(guard);
        // The leader runs from the point to the middle of the label. It is flushed before the
        // label's white box is filled, so the box covers its inner end.
        leader.add(x(k->PointX), y(k->PointY), x(k->LabelX) + R(k->width() * s / 2),
                   y(k->LabelY) + R(k->height() * s / 2));
        leader.flush(p);
        // A font chosen in the annotation's dialog is given in points: its size on the chart is what scales.
        QFont f = k->font();
        f.setPixelSize(std::max(1, R(std::max(1, QFontInfo(k->font()).pixelSize()) * s)));
        p.setFont(f);
        const QString text = k->text();
        const QRect r(R(k->x() * s), R(k->y() * s), p.fontMetrics().horizontalAdvance(text),
                      p.fontMetrics().height());
        p.fillRect(r, Qt::white);
        p.setPen(k->palette().color(QPalette::WindowText));
        textOutTL(p, r.left(), r.top(), text);
    }
    // Lifts the clip before the frame is drawn, because the right and bottom sides lie at or
    // beyond the clip's edge and would be lost.
    p.restore();
    p.setPen(QPen(bw ? QColor(Qt::black) : WinColor(Raster->GridColor), 0));
    // drawRect also fills with the current brush; without a brush it leaves the plot visible.
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(x(v.XMin), y(v.YMax)), QPoint(x(v.XMax), y(v.YMin))));
}

void TGraf::renderTimeAxis(QPainter& p, double s, bool bw, bool bg) const
{
    const int w = XScale->width(), h = XScale->height();
    const TChartView v = XScale->Range();
    auto x = [&](Extended xv) { return PrintX(v, w, s, xv); };
    if (bg && !bw)
        p.fillRect(QRect(QPoint(x(v.XMin), 0), QPoint(x(v.XMax), T(h * s))), WinColor(m_plotColor));
    p.setFont(arial(R(11 * s)));
    const QColor ink = bw ? QColor(Qt::black) : WinColor(XScale->TextColor);
    p.setPen(QPen(ink, 0));
    const double limit = s * w;
    // The upper bound is included, so a step that falls exactly on XMax gets its tick.
    forSteps(FirstGridValue(v.XMin, XScale->Step), XScale->Step, v.XMax, true, [&](Extended g) {
        const int gx = x(g);
        if (marker(gx))
            return;
        p.drawLine(gx, 0, gx, T(2 * s));
        const QString text = AnsiToQ(TimeAxisLabel(XScale->TimeMode, XScale->StartZeit, v.XMin, v.XMax, g));
        const int tw = p.fontMetrics().horizontalAdvance(text);
        // A label that would stick out at either end is left out while its tick stays: at gx = 10
        // a text 40 wide would start at -10.
        if (gx - tw / 2 >= 0 && gx - tw / 2 + tw <= limit)
            textOutTL(p, gx - tw / 2, T(2 * s), text);
        if (XScale->TimeMode == tmUhrzeit) {
            const QString date = AnsiToQ(SecondsToDateText(XScale->StartZeit, double(g)));
            const int dw = p.fontMetrics().horizontalAdvance(date);
            // The date is tested apart from the time above it, as its width differs; one may
            // appear without the other.
            if (gx - dw / 2 >= 0 && gx - dw / 2 + dw <= limit)
                textOutTL(p, gx - dw / 2, T(15 * s), date);
        }
    });
}

void TGraf::renderValueAxis(QPainter& p, double s, bool bw, bool bg) const
{
    const int w = YScale->width(), h = YScale->height();
    const TChartView v = YScale->Range();
    // PrintAxisY maps onto the axis height less 25 chart pixels, so YMin lies above the bottom
    // edge. The background below still reaches down to the full height.
    auto y = [&](Extended yv) { return PrintAxisY(v, h, s, yv); };
    // The axis takes the plot panel's colour on paper.
    if (bg && !bw)
        p.fillRect(QRect(QPoint(0, y(v.YMax)), QPoint(T(w * s), R(h * s))), WinColor(m_plotColor));
    p.setFont(arial(R(10 * s)));
    p.setPen(bw ? QColor(Qt::black) : WinColor(YScale->TextColor));
    // Repeated addition of a step can leave a tiny remainder where 0 is meant, and it would be
    // printed as a number. For the span 12.7 anything closer to 0 than 0.000127 is shown as 0.
    const Extended tiny = (v.YMax - v.YMin) / 100000;
    forSteps(FirstGridValue(v.YMin, YScale->Step), YScale->Step, v.YMax, true, [&](Extended g) {
        if (std::fabs(g) < tiny)
            g = 0;
        const int gy = y(g);
        // Values within the top 8 device pixels get no label, as the text starts above its value's
        // position.
        if (marker(gy) || gy <= 8)
            return;
        const QString text = AnsiToQ(GeneralNumberText(g, 4, 4));
        // Starting 4 chart pixels above the value puts the 10 pixel text roughly on its middle.
        // Gap and least font size are scaled like the font, so the fitting rule is the same at
        // every print size.
        DrawValueAxisLabel(p, p.font(), text, T(w * s), gy - R(4 * s), R(s),
                           std::max(1, R(kLeastReadablePixels * s)));
    });
}

} // namespace mx
