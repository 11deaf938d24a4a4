/*
 * Draws a picture of the front panel, with headline and comment lines, onto a printer page or a
 * preview box, and hooks this to the window's print request. RenderPanel does the drawing; the
 * print functions turn the panel's options into a TInstrumentPrint, hand over a painter that calls
 * RenderPanel, and after a preview turn the settings back. The print offsets are kept in unscaled
 * panel pixels, so they hold for box and page alike although the scale differs.
 */
#include "instruments/panel_print.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QPainter>

#include "instruments/chart_dialogs.h"
#include "instruments/instrument_print.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

int R(double v)
{
    return int(RoundEven(v));
}

QFont captionFont(double s, int height, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    // QFont refuses a pixel size below 1, so tiny scales stop there: 0.02 * 12 = 0.24 rounds to 0
    // and becomes 1.
    font.setPixelSize(std::max(1, R(s * height)));
    font.setBold(bold);
    return font;
}

// The options the shared preview and printer code carries.
TInstrumentPrint toInstrument(const PanelPrintOptions& o)
{
    // Field for field the counterpart of takeBack: an option added on one side only would be lost
    // on its way through the preview.
    TInstrumentPrint ps;
    ps.ZoomFactor = o.ZoomFactor;
    ps.ZoomPosition = o.ZoomPosition;
    ps.StoredPreviewOffset = QPoint(o.PreviewX, o.PreviewY);
    ps.StoredPrintOrigin = QPoint(o.OffsetX, o.OffsetY);
    ps.Headline = o.Headline;
    ps.CommentLines = o.Comments;
    ps.BlackWhite = o.BlackWhite;
    ps.PageCentre = o.CenterOnPage;
    ps.Background = o.Background;
    ps.PrinterIndex = o.PrinterIndex;
    ps.Orientation = o.Orientation;
    return ps;
}

void takeBack(PanelPrintOptions& o, const TInstrumentPrint& ps)
{
    o.ZoomPosition = ps.ZoomPosition;
    o.ZoomFactor = ps.ZoomFactor;
    o.PreviewX = ps.StoredPreviewOffset.x();
    o.PreviewY = ps.StoredPreviewOffset.y();
    o.OffsetX = ps.StoredPrintOrigin.x();
    o.OffsetY = ps.StoredPrintOrigin.y();
    o.Headline = ps.Headline;
    o.Comments = ps.CommentLines;
    o.BlackWhite = ps.BlackWhite;
    o.CenterOnPage = ps.PageCentre;
    o.Background = ps.Background;
    o.PrinterIndex = ps.PrinterIndex;
    o.Orientation = ps.Orientation;
}

// The painter holds references to the picture and the options, so both must outlive the print call
// it is handed to.
InstrumentPagePainter pagePainter(const QImage& picture, QSize window, PanelPrintOptions& options)
{
    return [&picture, window, &options](QPainter& canvas, QSize target, TPreviewDlg* preview, bool, bool) {
        RenderPanel(canvas, target, picture, window, options, preview);
    };
}

} // namespace

void RenderPanel(QPainter& canvas, QSize target, const QImage& picture, QSize window, PanelPrintOptions& options,
                 TPreviewDlg* preview)
{
    const double W = std::max(1, window.width()), H = std::max(1, window.height());
    const double pw = target.width(), ph = target.height();
    // The picture counts device pixels, the window does not: 1600 pixels at a ratio of 2 are 800
    // window units.
    const double dpr = picture.devicePixelRatio() > 0 ? picture.devicePixelRatio() : 1.0;
    const double w = picture.width() / dpr, h = picture.height() / dpr;
    // The tighter side decides: a window of 800 x 600 on a page of 2000 x 3000 gives min(2.5, 5) =
    // 2.5, and a zoom of 0.5 makes it 1.25.
    const double s = std::min(pw / W, ph / H) * double(options.ZoomFactor);
    // Written as !(s > 0) so that NaN is caught too. This must come before the divisions by s, and
    // before canvas.save(), so that no restore is owed.
    if (!(s > 0) || !std::isfinite(s))
        return;
    int x = options.OffsetX, y = options.OffsetY;
    if (preview) {
        x = R(preview->PreviewOffset.x() / s);
        y = R(preview->PreviewOffset.y() / s);
        canvas.fillRect(QRect(QPoint(0, 0), target), Qt::white);
        if (preview->CB_Mitte->isChecked()) {
            // Half the target in panel pixels less half the picture: 2000 wide, s = 1.25 and w =
            // 800 give 800 - 400 = 400, drawn at 500 with 500 left over on the right.
            x = R(pw / 2 / s - w / 2);
            y = R(ph / 2 / s - h / 2);
            preview->PreviewOffset = QPoint(R(x * s), R(y * s));
        }
        options.OffsetX = x;
        options.OffsetY = y;
    }
    canvas.save();
    const QRect place(R(x * s), R(y * s), R(w * s), R(h * s));
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    if (place.isValid())
        canvas.drawImage(place, picture);
    else
        canvas.drawImage(QPoint(place.x(), place.y()), picture);

    canvas.setPen(Qt::black);
    canvas.setFont(captionFont(s, 20, true));
    const QString headline = AnsiToQ(options.Headline);
    if (!headline.isEmpty()) {
        const QFontMetrics fm(canvas.font());
        // Centred over the picture, with its top 1.5 line heights above the edge, which leaves
        // half a line free.
        TextOutTopLeft(canvas, R(w * s / 2 - fm.horizontalAdvance(headline) / 2.0 + x * s),
                       R(y * s - 3.0 * fm.height() / 2), headline);
    }
    canvas.setFont(captionFont(s, 12, false));
    const QFontMetrics fm(canvas.font());
    // The first line starts one line height below the picture, hence i + 1.
    for (std::size_t i = 0; i < options.Comments.size(); ++i)
        TextOutTopLeft(canvas, R(x * s), R((h + y) * s + double(i + 1) * fm.height()),
                       AnsiToQ(options.Comments[i]));
    canvas.restore();
}

bool PrintPanel(PanelPrintOptions& options, const QImage& picture, QSize window)
{
    TInstrumentPrint ps = toInstrument(options);
    return PrintInstrument(ps, QStringLiteral("FPL"), pagePainter(picture, window, options));
}

bool PrintPanelTo(QPrinter& printer, PanelPrintOptions& options, const QImage& picture, QSize window)
{
    TInstrumentPrint ps = toInstrument(options);
    return PrintInstrumentTo(printer, ps, QStringLiteral("FPL"), pagePainter(picture, window, options));
}

int PrintPanelWithPreview(QWidget* owner, PanelPrintOptions& options, const QImage& picture, QSize window)
{
    // The preview works on copies: what it does not take leaves every option as it was.
    TInstrumentPrint ps = toInstrument(options);
    // Receives the offsets RenderPanel writes; the paint function refreshes zoom, headline and
    // comments from ps each time, so a change there shows in the next painting.
    PanelPrintOptions shown = options;
    auto paint = [&](QPainter& canvas, QSize target, TPreviewDlg* preview, bool, bool) {
        shown.ZoomFactor = ps.ZoomFactor;
        shown.Headline = ps.Headline;
        shown.Comments = ps.CommentLines;
        RenderPanel(canvas, target, picture, window, shown, preview);
        // The origin the preview paints travels with the other settings.
        ps.StoredPrintOrigin = QPoint(shown.OffsetX, shown.OffsetY);
    };
    const int result = ShowInstrumentPreview(
        owner, ps, paint,
        [&] {
            // PrintPanel reads options, not ps, so the settings must be taken back before it runs.
            takeBack(options, ps);
            PrintPanel(options, picture, window);
        },
        [](TPreviewDlg& dlg) {
            // A panel prints as it shows: the black-and-white and background boxes do not apply (their states
            // still travel).
            dlg.CB_SW->hide();
            dlg.cb_Hintergrund->hide();
        });
    // Settings the preview did not take are back as they were given.
    if (result != kResultCancel)
        takeBack(options, ps);
    return result;
}

void InstallPanelPrinting(TFrontplatte& window)
{
    window.OnPrint = [&window](bool preview) {
        // Taken before a preview opens, so every repaint of the preview and the printed page use
        // the same picture.
        const QImage picture = window.GrabPanel();
        const QSize outer = window.frameGeometry().size();
        if (preview)
            PrintPanelWithPreview(&window, window.Print, picture, outer);
        else
            PrintPanel(window.Print, picture, outer);
        window.RootDesign()->RefreshTransparentElements();
    };
}

} // namespace mx
