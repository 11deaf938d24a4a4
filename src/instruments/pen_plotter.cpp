/*
 * Keeps an X/Y pen trace in an off-screen image and shows, fades, copies, saves, prints and
 * streams it. Plot turns the pen position into a pixel and draws a line from the previous one into
 * Buffer; PlotBox copies Buffer to the screen, and the pen marker is a separate widget above it,
 * so it never gets into an exported picture. ClearPlot starts afresh through DrawFrame, DrawGrid
 * and DrawLabels, in that order. The trace exists only as pixels, so a new plot size or changed
 * properties wipe it.
 */
#include "instruments/pen_plotter.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPrinter>

#include "core/colors.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/autosave_name.h"
#include "instruments/bt_scope.h"
#include "instruments/chart_dialogs.h"
#include "instruments/file_chooser.h"
#include "panel/fitted_text.h"
#include "panel/jpeg_writer.h"
#include "panel/leds.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TStiftplotter)

namespace {

// The position in this list is the action number: HotkeyPress and HotkeyRelease go by ListIndex(),
// with 1 for RST, 2 for SAV, 3 for PRT and 4 for CPY. Reordering the texts would give the keys
// other actions.
const char* const kHotkeyActions[] = {" ---", "= RST", "= SAV", "= PRT", "= CPY"};

int R(long double v)
{
    return int(RoundEven(v));
}

// A number in the general format with 15 significant digits and the locale's separator ("-10", "2.5",
// "1E20").
AnsiString GeneralText(Extended v)
{
    // Qt writes the exponent with a sign and at least two digits; the steps below strip the plus
    // sign and the leading zeros. 0.00001 comes as "1e-05", is split into "1" and "-05", and ends
    // as "1E-5".
    QString s = QString::number(double(v), 'g', 15);
    const int e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString exp = s.mid(e + 1);
        const bool negative = exp.startsWith(QLatin1Char('-'));
        exp.remove(QLatin1Char('+')).remove(QLatin1Char('-'));
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = s.left(e) + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exp;
    }
    s.replace(QLatin1Char('.'), QLatin1Char(DecimalSeparator()));
    return QToAnsi(s);
}

class PlotSurface : public QWidget {
public:
    explicit PlotSurface(TStiftplotter* owner) : QWidget(owner), m_owner(owner)
    {
        // Mouse events pass through to the element, which opens the context menu.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt need not erase the background first, because paintEvent covers the exposed rectangle
        // from Buffer.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // The grid goes into Buffer itself, over the strokes drawn since the last paint, so it
        // must be finished before the copy. DrawGrid calls no update(), so painting does not
        // trigger itself again.
        if (m_owner->GridInForeground)
            m_owner->DrawGrid();
        QPainter p(this);
        p.drawImage(e->rect(), m_owner->Buffer, e->rect());
    }

private:
    TStiftplotter* m_owner;
};

class PenMarker : public QWidget {
public:
    explicit PenMarker(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QColor Outline = Qt::black;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(QPen(Outline, 0));
        p.setBrush(QColor(255, 255, 0));
        // One pixel less than the widget each way, so that the outline's right and lower edges
        // stay inside.
        p.drawEllipse(QRect(0, 0, width() - 1, height() - 1));
    }
};

} // namespace

TStiftplotter::TStiftplotter()
{
    BevelInner = bvLowered;
    BevelOuter = bvNone;
    BevelWidth = 1;
    BorderWidth = 0;
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(20);
    f.setBold(true);
    setFont(f);
    setFocusPolicy(Qt::NoFocus);
    Hint = Lang3("Stiftplotter", "Pen plotter", "Plotteur");
    BackgroundFromPanel = false;
    SetHintergrundFarbe(0xFFFFFF);
    PrintSettings.ZoomFactor = 0.5L;
    PrintSettings.ZoomPosition = 120;
    PrintSettings.PageCentre = true;
    PrintSettings.PrinterIndex = -1;

    // Both must exist before the first ResizePlot, which uses PlotBox. The marker is a child of
    // PlotBox, so its position is counted in plot pixels.
    PlotBox = new PlotSurface(this);
    Marker = new PenMarker(PlotBox);
    Marker->setGeometry(1, 1, 7, 7);

    PopupMenu = new QMenu(this);
    // The number beside each text is the case that MenuAction runs.
    const std::pair<QString, int> entries[] = {
        {AnsiToQ(TranslateU("Kopieren")), 1},
        {QStringLiteral("Reset"), 2},
        {Lang3Q("Speichern als...", "Save as...", "Sauvegarder..."), 3},
        {AnsiToQ(TranslateU("Drucken") + "..."), 4},
    };
    for (const auto& [text, action] : entries) {
        const int a = action;
        connect(PopupMenu->addAction(text), &QAction::triggered, this, [this, a] { MenuAction(a); });
    }
    CreateHotkeys(
        10, [this](THotkey& hk) { HotkeyPress(hk); }, [this](THotkey& hk) { HotkeyRelease(hk); });
    HotkeyNames.assign(std::begin(kHotkeyActions), std::end(kHotkeyActions));

    // Set before the first ClearPlot, which already draws these texts.
    LabelXMin = GeneralText(RangeXMin) + UnitX;
    LabelXMax = GeneralText(RangeXMax) + UnitX;
    LabelYMin = GeneralText(RangeYMin) + UnitY;
    LabelYMax = GeneralText(RangeYMax) + UnitY;
    resize(192, 192);
    // A widget not yet shown gets its resize event only later, so the buffer is set up by a direct
    // call.
    ResizePlot();
}

QColor TStiftplotter::PenColour() const
{
    return QColor(PenRed, PenGreen, PenBlue);
}

void TStiftplotter::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    ResizePlot();
}

void TStiftplotter::ResizePlot()
{
    const int fw = FrameWidth();
    const QRect client = rect().adjusted(fw, fw, -fw, -fw);
    PlotBox->setGeometry(client);
    // Without a new plot size the trace is kept. A real change starts an empty plot, since the
    // strokes are not stored and cannot be drawn again at another scale.
    if (client.size() == m_lastSize)
        return;
    m_lastSize = client.size();
    ClearPlot();
}

void TStiftplotter::contextMenuEvent(QContextMenuEvent* e)
{
    if (!ElementEnabled())
        return;
    // popup() returns at once without waiting for a choice; the handlers connected in the
    // constructor do the work.
    PopupMenu->popup(e->globalPos());
    e->accept();
}

void TStiftplotter::Plot()
{
    const int w = PlotBox->width(), h = PlotBox->height();
    // NaN fails every comparison, so it needs its own test. A point outside the range breaks the
    // trace: with LastValid false no line is drawn to the next point inside, so the gap is not
    // bridged.
    if (PenX < RangeXMin || PenY < RangeYMin || PenX > RangeXMax || PenY > RangeYMax || std::isnan(double(PenX)) ||
        std::isnan(double(PenY))) {
        LastValid = false;
        return;
    }
    const Extended spanX = RangeXMax - RangeXMin, spanY = RangeYMax - RangeYMin;
    // A range without extent puts every point on its low edge.
    const Extended fx = spanX != 0 ? (PenX - RangeXMin) / spanX : 0;
    const Extended fy = spanY != 0 ? (PenY - RangeYMin) / spanY : 0;
    // Pixel rows count downwards, so y is turned over. With both ranges -10 to 10, the pen at (5,
    // 5) and a plot of 200 x 200, fx and fy are 0.75, px is 150 and py is 200 - 150 = 50.
    const int px = R(w * fx);
    const int py = R(h - h * fy);
    // Movement within one pixel draws nothing. A raised pen still carries the last position along,
    // so the next stroke starts where the pen is set down and not where it was lifted.
    if (px != LastPixelX || py != LastPixelY) {
        if (PenDown && LastValid && !Buffer.isNull()) {
            QPainter p(&Buffer);
            p.setPen(QPen(PenColour(), PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(LastPixelX, LastPixelY, px, py);
            p.end();
            // The round caps reach beyond the end points by half the pen, so the repaint area
            // grows by that and one more pixel: a width of 5 gives 5 / 2 + 1 = 3.
            const int grow = std::max(1, PenWidth / 2 + 1);
            PlotBox->update(QRect(QPoint(std::min(px, LastPixelX), std::min(py, LastPixelY)),
                                  QPoint(std::max(px, LastPixelX), std::max(py, LastPixelY)))
                                .adjusted(-grow, -grow, grow, grow));
        }
        // The marker is 7 pixels wide, so 3 less puts its middle on the point: for (150, 50) it
        // covers 147 to 153 and 47 to 53.
        if (Marker->isVisible())
            Marker->move(px - 3, py - 3);
        LastPixelX = px;
        LastPixelY = py;
        LastValid = true;
    }
    LabelXMin = GeneralText(RangeXMin) + UnitX;
    LabelYMin = GeneralText(RangeYMin) + UnitY;
    LabelXMax = GeneralText(RangeXMax) + UnitX;
    LabelYMax = GeneralText(RangeYMax) + UnitY;
    // The finished texts are compared, so a new unit counts as much as a new range. The old trace
    // does not fit the new scale and is wiped; with fading on it is left for FadePlot to pale,
    // which also draws the new labels.
    if (LabelXMin != ShownXMin || LabelXMax != ShownXMax || LabelYMin != ShownYMin || LabelYMax != ShownYMax) {
        ShownXMin = LabelXMin;
        ShownXMax = LabelXMax;
        ShownYMin = LabelYMin;
        ShownYMax = LabelYMax;
        if (FadeLevel == 0)
            ClearPlot();
    }
    if (Marker->isVisible()) {
        // The cast relies on the constructor, which stores a PenMarker here.
        auto* marker = static_cast<PenMarker*>(Marker);
        if (marker->Outline != PenColour()) {
            marker->Outline = PenColour();
            marker->update();
        }
    }
}

void TStiftplotter::ClearPlot()
{
    const QSize size = PlotBox->size();
    // An image with a zero side would be null and could not be painted on, so each side is at
    // least 1.
    if (Buffer.size() != size)
        Buffer = QImage(std::max(1, size.width()), std::max(1, size.height()), QImage::Format_RGB32);
    Buffer.fill(WinColor(HintergrundFarbe()));
    // The next point starts a new line instead of being joined to one from before the wipe.
    LastValid = false;
    DrawFrame();
    PlotBox->update();
}

// The brush fills the inside with the background colour, so a trace does not survive this call.
// DrawGrid, by contrast, draws over what is there.
void TStiftplotter::DrawFrame()
{
    const int w = PlotBox->width(), h = PlotBox->height();
    {
        // The block ends this painter before DrawGrid opens its own: a paint device takes only one
        // active painter at a time. DrawGrid and FadePlot use a block for the same reason.
        QPainter p(&Buffer);
        p.setPen(QPen(WinColor(PlotGridColour), 2));
        p.setBrush(WinColor(HintergrundFarbe()));
        p.drawRect(QRect(QPoint(1, 1), QPoint(w - 1, h - 1)));
    }
    DrawGrid();
}

void TStiftplotter::DrawGrid()
{
    if (Buffer.isNull())
        return;
    const int w1 = PlotBox->width() - 1, h1 = PlotBox->height() - 1;
    {
        QPainter p(&Buffer);
        const QColor grid = WinColor(PlotGridColour);
        p.setPen(QPen(grid, 2));
        // CentreLineY is the vertical line in the middle of the width, CentreLineX the horizontal
        // one in the middle of the height.
        if (CentreLineY)
            p.drawLine(R(w1 / 2.0L), 0, R(w1 / 2.0L), h1);
        if (CentreLineX)
            p.drawLine(0, R(h1 / 2.0L), w1, R(h1 / 2.0L));
        p.setPen(QPen(grid, 0));
        if (GridType == 1) {
            // 21 lines each way, both edges included: w1 = 200 puts them at 0, 10, 20 and so on up
            // to 200.
            for (int i = 0; i <= 20; ++i) {
                const int x = R(Extended(w1) * i / 20), y = R(Extended(h1) * i / 20);
                p.drawLine(x, 0, x, h1);
                p.drawLine(0, y, w1, y);
            }
        } else if (GridType == 2) {
            p.setBrush(Qt::NoBrush);
            // Each ring lies a twentieth of the plot further in on every side. With w1 = 200, ring
            // 5 runs from 50 to 150, half the outer width, and ring 10 has shrunk to the centre. A
            // plot that is not square gets ellipses.
            for (int i = 0; i <= 10; ++i) {
                const int l = R(Extended(w1) * i / 20), t = R(Extended(h1) * i / 20);
                const int r = R(w1 - Extended(w1) * i / 20), b = R(h1 - Extended(h1) * i / 20);
                p.drawEllipse(QRect(QPoint(l, t), QPoint(r - 1, b - 1)));
            }
        }
    }
    DrawLabels();
}

void TStiftplotter::DrawLabels()
{
    const int w = PlotBox->width(), h = PlotBox->height();
    QPainter p(&Buffer);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    const QFontMetrics fm(f);
    const QColor bg = WinColor(HintergrundFarbe());
    // A range label is a reading: drawn whole within its room on the plot, smaller where it must, or dashes.
    // `x` is where its left edge goes for its width.
    auto out = [&](const std::function<int(int)>& x, int y, int room, const AnsiString& text) {
        const QString t = AnsiToQ(text);
        const auto font = LargestFittingFont(f, [&](const QFont& c) {
            return QFontMetrics(c).horizontalAdvance(t) <= room;
        });
        if (!font) {
            const QRect box(x(room), y, room, fm.height());
            p.fillRect(box, bg);
            DrawNoFitDashes(p, box, WinColor(TextColour));
            return;
        }
        const QFontMetrics m(*font);
        const int tw = m.horizontalAdvance(t);
        // A smaller font is centred in the height of a full-size line: 10 pixels against 14 move
        // it down by 2. Filling the box first keeps the text readable over grid and trace, and
        // covers the label drawn there before.
        const QRect box(x(tw), y + (fm.height() - m.height()) / 2, tw, m.height());
        p.fillRect(box, bg);
        p.setFont(*font);
        p.setPen(WinColor(TextColour));
        p.drawText(QPoint(box.left(), box.top() + m.ascent()), t);
    };
    // Leaves 3 pixels free at the edges. With w = 200 the left and right labels may take 194
    // pixels; the top and bottom ones start at 103 and, with 94 at most, end at 197.
    const int across = std::max(0, w - 6), half = std::max(0, w / 2 - 6);
    if (LabelLeft)
        out([](int) { return 3; }, h / 2 + 3, across, LabelXMin);
    // Right-aligned, so the start depends on the measured width: at w = 200 a text 30 pixels wide
    // starts at 167.
    if (LabelRight)
        out([w](int tw) { return w - tw - 3; }, h / 2 + 3, across, LabelXMax);
    if (LabelTop)
        out([w](int) { return w / 2 + 3; }, 3, half, LabelYMax);
    if (LabelBottom)
        out([w](int) { return w / 2 + 3; }, h - fm.height() - 3, half, LabelYMin);
}

void TStiftplotter::FadePlot()
{
    if (FadeLevel <= 0 || Buffer.isNull())
        return;
    {
        QPainter p(&Buffer);
        QColor veil = WinColor(HintergrundFarbe());
        // The level is the opacity of one veil, and the effect adds up from call to call. 51 of
        // 255 moves each pixel a fifth of the way to the background: black on white goes from 0 to
        // 51 and then to about 92. From 255 upwards a single call wipes the trace.
        veil.setAlpha(std::min(FadeLevel, 255));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.fillRect(Buffer.rect(), veil);
    }
    // The veil pales grid and labels too, so they are drawn again at full strength. LastValid
    // stays as it is, and the trace goes on from its last point.
    DrawGrid();
    PlotBox->update();
}

void TStiftplotter::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    // PlotBox copies the buffer (and draws a foreground grid) when it paints itself.
}

void TStiftplotter::SetBisteTransparent(bool b)
{
    TFP_Element::SetBisteTransparent(b);
}

QImage TStiftplotter::PlotBitmap() const
{
    // A deep copy, so later strokes do not alter a picture already handed out. It has the size of
    // the plot, without the bevel frame around it.
    return Buffer.copy(QRect(QPoint(0, 0), PlotBox->size()));
}

void TStiftplotter::CopyToClipboard()
{
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setImage(PlotBitmap());
}

bool TStiftplotter::SaveToFile(const QString& name, QString* error)
{
    Saving = true;
    const QImage image = PlotBitmap();
    QByteArray bytes;
    QString why;
    // Only 1 means BMP; any other value, also an unknown one kept by LoadElementData, is written
    // as JPEG.
    if (ExportFormat == 1) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "BMP"))
            why = QStringLiteral("BMP");
    } else {
        bytes = EncodeJpeg(image, 90, &why);
    }
    // Without encoded bytes nothing is written, and a file already under that name stays as it
    // was. The reason goes to the caller only on failure and only when a place for it is given.
    bool ok = !bytes.isEmpty() && WriteFileAtomically(name, bytes, &why);
    Saving = false;
    if (!ok && error)
        *error = why;
    return ok;
}

// Returns the path written, or an empty string after showing a message. The name is built from the
// hint, the extension and the present time; without a folder argument the application's "Data"
// folder is used.
QString TStiftplotter::AutoSavePicture(const QString& dataFolder)
{
    const QString ext = ExportFormat == 1 ? QStringLiteral(".BMP") : QStringLiteral(".JPG");
    const QDateTime now = GetClock().Now();
    const QString folder = dataFolder.isEmpty() ? AppDataFolder(QStringLiteral("Data")) : dataFolder;
    const QString path = AutoSaveFolderPath(AutoSaveFileName(AnsiToQ(Hint), ext, false, now, true), folder);
    // One cause however often the key is played: the name changes with the time.
    const QString cause = MessageCause(this, "picture");
    if (path.isEmpty()) {
        ShowRunMessage(
            {.text = FileMessageText(MessageName(),
                                     Lang3Q("Der Name der Bilddatei ist ungültig.", "The picture file name is not valid.",
                                            "Le nom du fichier image n'est pas valide."),
                                     QString()),
             .caption = AnsiToQ(Hint),
             .flags = MB_ICONERROR,
             .cause = cause});
        return QString();
    }
    // The result is not looked at here: if the folder cannot be made, writing the file fails and
    // SaveToFile supplies the reason.
    QDir().mkpath(folder);
    QString error;
    if (!SaveToFile(path, &error)) {
        ShowRunMessage(
            {.text = FileMessageText(MessageName(),
                                     Lang3Q("Das Bild kann nicht gespeichert werden:", "The picture cannot be saved:",
                                            "L'image ne peut pas être sauvegardée :"),
                                     path, error),
             .caption = AnsiToQ(Hint),
             .flags = MB_ICONERROR,
             .cause = cause});
        return QString();
    }
    return path;
}

void TStiftplotter::SaveDialog()
{
    const bool bmp = ExportFormat == 1;
    const QString name = ChooseFile(this, bmp ? QStringLiteral("Bitmap (*.BMP)|*.BMP") : QStringLiteral("JPEG (*.JPG)|*.JPG"),
                                    bmp ? QStringLiteral("*.BMP") : QStringLiteral("*.JPG"), true);
    if (name.isEmpty())
        return;
    QString error;
    if (!SaveToFile(name, &error))
        ShowMessage(FileMessageText(MessageName(),
                                    Lang3Q("Das Bild kann nicht gespeichert werden:", "The picture cannot be saved:",
                                           "L'image ne peut pas être sauvegardée :"),
                                    name, error),
                    AnsiToQ(Hint), MB_ICONERROR);
}

void TStiftplotter::MenuAction(int action)
{
    switch (action) {
    case 1:
        CopyToClipboard();
        break;
    case 2:
        ClearPlot();
        break;
    case 3:
        SaveDialog();
        break;
    case 4:
        ShowPrintPreview();
        break;
    default:
        break;
    }
}

void TStiftplotter::HotkeyPress(THotkey& hk)
{
    // Index 3, printing, has no case here because HotkeyRelease handles it when the key is let go.
    switch (hk.ListIndex()) {
    case 1:
        ClearPlot();
        break;
    case 2:
        AutoSavePicture();
        break;
    case 4:
        CopyToClipboard();
        break;
    default:
        break;
    }
}

void TStiftplotter::HotkeyRelease(THotkey& hk)
{
    if (hk.ListIndex() == 3)
        PrintPlot();
}

// ---- printing

void TStiftplotter::PrintTo(QPainter& canvas, QSize target, TPreviewDlg* preview)
{
    const QSize element(std::max(1, width()), std::max(1, height()));
    canvas.save();
    // Without a mapping nothing is drawn, but restore() below still runs and matches the save()
    // above.
    if (SetInstrumentPageMapping(canvas, PrintSettings, element, element, target, preview)) {
        canvas.setPen(QPen(Qt::black, 1));
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(12);
        f.setBold(true);
        canvas.setFont(f);
        const QString title = AnsiToQ(PrintSettings.Headline);
        const int tw = canvas.fontMetrics().horizontalAdvance(title);
        // Positions count from the element's top left corner: the headline sits 12 * 1.5 = 18
        // above it, and the comment lines start at the element's height and follow 10 apart.
        TextOutTopLeft(canvas, (element.width() - tw) / 2, -R(12 * 1.5L), title);
        f.setBold(false);
        f.setPixelSize(10);
        canvas.setFont(f);
        int i = 0;
        for (const AnsiString& line : PrintSettings.CommentLines)
            TextOutTopLeft(canvas, 0, element.height() + i++ * 10, AnsiToQ(line));
        const QImage bmp = PlotBitmap();
        canvas.drawImage(QRect(0, 0, bmp.width(), bmp.height()), bmp);
    }
    canvas.restore();
}

int TStiftplotter::ShowPrintPreview()
{
    // The element's own PrintSettings are handed over, not a copy, so settings changed there are
    // the ones PrintPlot uses and SaveElementData stores.
    return ShowInstrumentPreview(
        this, PrintSettings,
        [this](QPainter& canvas, QSize target, TPreviewDlg* preview, bool, bool) { PrintTo(canvas, target, preview); },
        [this] { PrintPlot(); },
        [](TPreviewDlg& dlg) {
            // Kept with the element, without effect on a plot.
            dlg.CB_SW->setEnabled(false);
            dlg.cb_Hintergrund->setEnabled(false);
        });
}

bool TStiftplotter::PrintPlot()
{
    return PrintInstrument(PrintSettings, QStringLiteral("Plot"),
                           [this](QPainter& canvas, QSize target, TPreviewDlg* preview, bool, bool) {
                               PrintTo(canvas, target, preview);
                           });
}

// ---- stream

void TStiftplotter::SaveElementData(TWriter& w)
{
    // Order and width of the fields are the stream format. LoadElementData reads them in the same
    // sequence, so a change on one side alone would shift everything after it.
    TFP_Element::SaveElementData(w);
    WriteRaw16(w, width());
    WriteRaw16(w, height());
    w.WriteBoolean(GridInForeground);
    w.WriteBoolean(CentreLineX);
    w.WriteBoolean(CentreLineY);
    WriteRaw32(w, std::int32_t(TextColour));
    WriteRaw32(w, std::int32_t(HintergrundFarbe()));
    WriteRaw32(w, std::int32_t(PlotGridColour));
    w.WriteString(LabelXMin);
    w.WriteString(LabelXMax);
    w.WriteString(LabelYMin);
    w.WriteString(LabelYMax);
    w.WriteString(UnitX);
    w.WriteString(UnitY);
    w.WriteInteger(std::int32_t(GridType));
    w.WriteInteger(std::int32_t(ExportFormat));
    w.WriteBoolean(LabelTop);
    w.WriteBoolean(LabelBottom);
    w.WriteBoolean(LabelRight);
    w.WriteBoolean(LabelLeft);
    WriteInstrumentPrint(w, PrintSettings);
}

void TStiftplotter::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int w = ReadRaw16(r);
    const int h = ReadRaw16(r);
    GridInForeground = r.ReadBoolean();
    CentreLineX = r.ReadBoolean();
    CentreLineY = r.ReadBoolean();
    TextColour = TColor(ReadRaw32(r));
    const TColor background = TColor(ReadRaw32(r));
    PlotGridColour = TColor(ReadRaw32(r));
    LabelXMin = r.ReadString();
    LabelXMax = r.ReadString();
    LabelYMin = r.ReadString();
    LabelYMax = r.ReadString();
    UnitX = r.ReadString();
    UnitY = r.ReadString();
    // An unknown number is kept rather than replaced; DrawGrid then draws no raster lines for it,
    // only centre lines and labels.
    GridType = std::uint8_t(ReadChoice(r, 3, UnknownChoice::Keep, TranslateU("Raster")));
    ExportFormat = std::uint8_t(ReadChoice(r, 2, UnknownChoice::Keep, TranslateU("Format")));
    LabelTop = r.ReadBoolean();
    LabelBottom = r.ReadBoolean();
    LabelRight = r.ReadBoolean();
    LabelLeft = r.ReadBoolean();
    ReadInstrumentPrint(r, PrintSettings);
    StoreHintergrundFarbe(background);
    // The stream's size is applied at the present position, and a side of zero becomes 1.
    setGeometry(x(), y(), std::max(1, w), std::max(1, h));
    ResizePlot();
    // ResizePlot clears only when the plot's size has changed, so this call is needed for the
    // loaded colours, grid and labels to show at an unchanged size.
    ClearPlot();
}

// ---- properties

int TStiftplotter::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18081;
    // The rows edit these copies, which must live until ShowModal returns; only OK carries them
    // over to the element.
    AnsiString unitX = UnitX, unitY = UnitY, hint = Hint;
    bool top = LabelTop, bottom = LabelBottom, left = LabelLeft, right = LabelRight;
    bool centreX = CentreLineX, centreY = CentreLineY, foreground = GridInForeground;
    int grid = GridType, format = ExportFormat;
    TColor gridColour = PlotGridColour, text = TextColour, background = HintergrundFarbe();
    const AnsiString einheit = TranslateU("Einheit"), mitte = TranslateU("Mittellinie");
    page.AddEditRow(einheit + " [X]", unitX, 0, 64);
    page.AddEditRow(einheit + " [Y]", unitY, 0, 64);
    page.AddCaptionRow(TranslateU("Bereich"));
    page.AddCheckRow(TranslateU("Oben"), top);
    page.AddCheckRow(TranslateU("Unten"), bottom);
    page.AddCheckRow(TranslateU("Links"), left);
    page.AddCheckRow(TranslateU("Rechts"), right);
    page.AddCaptionRow(TranslateU("Raster"));
    // The position in the list is the value stored: DrawGrid tests for 1 and 2, and SaveToFile
    // tests the format for 1. New entries therefore belong at the end.
    page.AddComboRow(TranslateU("Raster"), grid,
                     {TranslateU("Kein"), TranslateU("Kartesisch"), TranslateU("Polar")}, 120);
    page.AddCheckRow(mitte + " [X]", centreX);
    page.AddCheckRow(mitte + " [Y]", centreY);
    page.AddCheckRow(TranslateU("Raster im Vordergrund"), foreground);
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Raster"), gridColour);
    page.AddColorRow(TranslateU("Text"), text);
    page.AddColorRow(TranslateU("Hintergrund"), background);
    page.AddCaptionRow(TranslateU("Export"));
    page.AddComboRow(TranslateU("Format"), format, {"JPEG (*.JPG)", "BITMAP (*.BMP)"}, 120);
    page.AddCaptionRow(TranslateU("Hotkeys"));
    // These rows get the element's own Hotkeys entries, not local copies like the rows above.
    for (std::size_t i = 0; i < Hotkeys.size(); ++i)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(i + 1), Hotkeys[i], HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), hint, 0, 120);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        UnitX = unitX;
        UnitY = unitY;
        Hint = hint;
        LabelTop = top;
        LabelBottom = bottom;
        LabelLeft = left;
        LabelRight = right;
        CentreLineX = centreX;
        CentreLineY = centreY;
        GridInForeground = foreground;
        PlotGridColour = gridColour;
        TextColour = text;
        SetHintergrundFarbe(background);
        // A list left alone answers the value read, also one no line of the list stands for.
        GridType = std::uint8_t(grid);
        ExportFormat = std::uint8_t(format);
        // New colours and grid settings need a fresh plot, so OK also wipes the trace drawn so
        // far.
        ClearPlot();
    }
    update();
    return result;
}

} // namespace mx
