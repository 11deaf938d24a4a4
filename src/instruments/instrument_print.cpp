/*
 * Carries one TInstrumentPrint through preview and printer, while the instrument supplies a
 * callback that paints the page. During the preview, painting and dialog callbacks change the
 * settings directly; when it closes they are either completed from the dialog or restored from a
 * copy, and only then does printing start. SetInstrumentPageMapping stores the page origin when it
 * maps a preview page and reads it back for a printer page, so the printed picture lies where the
 * preview showed it.
 */
#include "instruments/instrument_print.h"

#include <cmath>

#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>

#include "core/run_state.h"
#include "core/translation.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "instruments/chart_math.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

int R(double v)
{
    return int(RoundEven(v));
}

// The stored printer when it still exists, else the default one; the stored orientation.
void configure(QPrinter& printer, const TInstrumentPrint& ps)
{
    const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
    if (ps.PrinterIndex >= 0 && ps.PrinterIndex < printers.size())
        printer.setPrinterName(printers[ps.PrinterIndex].printerName());
    printer.setPageOrientation(ps.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    ApplyPrinterHook(printer);
}

} // namespace

void TextOutTopLeft(QPainter& p, int x, int y, const QString& text)
{
    // QPainter takes y as the baseline, so the ascent is added: with an ascent of 12, text for y =
    // 20 gets its baseline at 32.
    p.drawText(QPoint(x, y + p.fontMetrics().ascent()), text);
}

bool SetInstrumentPageMapping(QPainter& canvas, TInstrumentPrint& ps, QSize window, QSize display, QSize target,
                              TPreviewDlg* preview)
{
    const double ww = std::max(1, window.width()), wh = std::max(1, window.height());
    const double pw = target.width(), ph = target.height();
    const double lines = double(ps.CommentLines.size());
    double s = 0;
    if (!preview) {
        // The tighter direction sets the scale; when that is the height, 10 units per comment line
        // are reserved. A 400 x 300 window with 5 comment lines on a 1600 x 600 target compares 4
        // with 2 and gets 600 / 350 = 1.71.
        s = pw / ww >= ph / wh ? ph / (wh + 10 * lines) : pw / ww;
        s *= ps.ZoomFactor;
        ps.PrintOrigin = ps.StoredPrintOrigin;
    } else {
        s = ph / wh > pw / ww ? pw / ww * ps.ZoomFactor : ph / (wh + 10 * lines + 12) * ps.ZoomFactor;
        // Checked here already because the origin is divided by s next; the negated comparison
        // also catches NaN.
        if (!(s > 0) || !std::isfinite(s))
            return false;
        // The dialog's offset is in box pixels. Dividing by s turns it into display pixels, which
        // also hold for a printer page of another scale: 50 box pixels at s = 0.5 become 100.
        ps.PrintOrigin = QPoint(R(preview->PreviewOffset.x() / s), R(preview->PreviewOffset.y() / s));
        canvas.fillRect(QRect(QPoint(0, 0), target), Qt::white);
        if (preview->CB_Mitte->isChecked()) {
            // Half the target in display pixels minus half the display: a target 800 wide, s = 2
            // and a display 300 wide give 200 - 150 = 50, and the offset becomes 100.
            ps.PrintOrigin = QPoint(R(pw / 2 / s - display.width() / 2.0), R(ph / 2 / s - display.height() / 2.0));
            preview->PreviewOffset = QPoint(R(ps.PrintOrigin.x() * s), R(ps.PrintOrigin.y() * s));
        }
        ps.StoredPrintOrigin = ps.PrintOrigin;
    }
    if (!(s > 0) || !std::isfinite(s))
        return false;
    // An isotropic mapping with extents 100 and round(s * 100): the scale is kept to two decimals.
    const double k = RoundEven(s * 100) / 100.0;
    if (!(k > 0))
        return false;
    canvas.scale(k, k);
    // Must follow scale(): the translation then counts in display pixels, as PrintOrigin does, and
    // not in device pixels.
    canvas.translate(ps.PrintOrigin.x(), ps.PrintOrigin.y());
    return true;
}

int ShowInstrumentPreview(QWidget* owner, TInstrumentPrint& ps, const InstrumentPagePainter& paint,
                          const std::function<void()>& printNow,
                          const std::function<void(TPreviewDlg&)>& prepare)
{
    QPrinter printer(QPrinter::HighResolution);
    configure(printer, ps);
    // Painting and the caption dialog work on the settings while the preview is open: Cancel, and OK on an
    // untouched preview, put them back.
    const TInstrumentPrint before = ps;
    TPreviewDlg dlg(&printer, owner);
    dlg.OnPaint = [&](QPainter& canvas, QSize box) {
        paint(canvas, box, &dlg, dlg.CB_SW->isChecked(), dlg.cb_Hintergrund->isChecked());
    };
    dlg.OnBeschriftungChange = [&] {
        ps.Headline = dlg.TextDlg->Headline();
        ps.CommentLines = dlg.TextDlg->CommentLines();
    };
    dlg.OnZoomChange = [&] { ps.ZoomFactor = PrintSizeFromPosition(dlg.ZoomScroller->value()); };
    dlg.Fill({ps.PageCentre, ps.BlackWhite, ps.Background, ps.ZoomPosition, ps.StoredPreviewOffset,
              ps.Headline, ps.CommentLines});
    // Derives the factor from the position just filled in, so the two agree even if the user never
    // moves the scroller.
    ps.ZoomFactor = PrintSizeFromPosition(dlg.ZoomScroller->value());
    if (prepare)
        prepare(dlg);

    const int result = RunDialog(dlg);
    if (dlg.TakesSettings(result)) {
        ps.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
        ps.PrinterIndex = -1;
        const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        for (int i = 0; i < printers.size(); ++i)
            if (printers[i].printerName() == printer.printerName())
                ps.PrinterIndex = i;
        // ZoomFactor and StoredPrintOrigin are not copied here: the zoom callback and the page
        // mapping write them into ps while the preview is open.
        const TPreviewSettings shown = dlg.Shown();
        ps.PageCentre = shown.Centred;
        ps.BlackWhite = shown.BlackWhite;
        ps.Background = shown.Background;
        ps.ZoomPosition = shown.ZoomPosition;
        ps.Headline = shown.Headline;
        ps.CommentLines = shown.CommentLines;
        ps.StoredPreviewOffset = shown.PreviewOffset;
    } else {
        ps = before;
    }
    // The dialog still exists during printNow; without its callbacks a late repaint can no longer
    // change ps.
    dlg.OnPaint = nullptr;
    dlg.OnBeschriftungChange = nullptr;
    if (result == kResultPrint && printNow)
        printNow();
    return result;
}

bool PrintInstrumentTo(QPrinter& printer, TInstrumentPrint& ps, const QString& title,
                       const InstrumentPagePainter& paint)
{
    printer.setDocName(title);
    QPainter p;
    if (!BeginPrinting(p, printer)) {
        // Also from a step (the panel activation component, a hot key): the run goes on.
        ShowRunMessage(Lang3Q("Der Drucker ist nicht bereit.", "The printer is not ready.",
                              "L'imprimante n'est pas prête."),
                       title, MB_ICONERROR);
        return false;
    }
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    paint(p, page.size(), nullptr, ps.BlackWhite, ps.Background);
    return p.end();
}

bool PrintInstrument(TInstrumentPrint& ps, const QString& title, const InstrumentPagePainter& paint)
{
    QPrinter printer(QPrinter::HighResolution);
    configure(printer, ps);
    return PrintInstrumentTo(printer, ps, title, paint);
}

} // namespace mx
