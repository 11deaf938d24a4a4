/*
 * Implements a two-channel oscilloscope as a panel element, together with web and combo helpers
 * for instrument elements. TFP_Scope is the docked host: hotkeys, web requests and stored settings
 * arrive there and are passed to the TOscillograph window, if one is set. The window keeps the
 * samples in volts and draws them into an off-screen image, which TScopeDisplay copies to the
 * screen. PutSample changes one strip of that image, while changes of range, colour or size redraw
 * it whole. Selecting a combo item from code has no effect by itself, so the matching change
 * method must follow.
 */
#include "instruments/scope.h"

#include <cmath>

#include <QComboBox>
#include <QGroupBox>
#include <QPainter>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QToolButton>

#include "core/property_page.h"
#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/instrument_combo.h"
#include "panel/leds.h"
#include "panel/panel_globals.h"
#include "platform/icons.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TFP_Scope)

namespace {

const char* const kTimeBases[kScopeTimeBases] = {"1 ms",   "2 ms",   "5 ms", "10 ms", "20 ms", "50 ms", "100 ms",
                                                 "200 ms", "500 ms", "1 s",  "2 s",   "5 s",   "10 s"};
// Milliseconds for the entry at the same position in kTimeBases; the two tables must keep the same
// order.
constexpr int kTimeBaseMs[kScopeTimeBases] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

// The order follows the 1-2-5 steps that RangeVoltsPerDiv computes from the index, with 1 V at
// index 18. Settings store the index, so inserting an entry would change the meaning of saved
// files.
const char* const kRanges[kScopeRanges] = {
    "1 µV",  "2 µV",  "5 µV",   "10 µV",  "20 µV",  "50 µV",  "100 µV", "200 µV", "500 µV",
    "1 mV",  "2 mV",  "5 mV",   "10 mV",  "20 mV",  "50 mV",  "100 mV", "200 mV", "500 mV",
    "1 V",   "2 V",   "5 V",    "10 V",   "20 V",   "50 V",   "100 V",  "200 V",  "500 V",
    "1 kV",  "2 kV",  "5 kV",   "10 kV",  "20 kV",  "50 kV",  "100 kV"};

const char* const kTriggerSources[] = {"OFF", "MAN", "A", "B", "TRG"};

// The position is the ListIndex that HotkeyPress switches on: 0 does nothing, 1 to 9 act on
// pressing, and 10 prints on release.
const char* const kHotkeyActions[] = {" ---", "= A+",  "= A-",  "= B+",  "= B-", "= T+",
                                      "= T-", "= TGS", "= TGD", "= TRG", "= PRT"};

// The trace has two colours: screen goes on the coloured background, printed is a darker one for
// paper without it.
struct Scheme {
    QColor background, screen, printed;
};

Scheme scheme(TFarbStil s)
{
    switch (s) {
    case fsGreen:
        return {QColor(0, 100, 100), QColor(0, 255, 0), QColor(0, 128, 0)};
    case fsYellow:
        return {QColor(98, 98, 0), QColor(255, 255, 0), QColor(128, 128, 0)};
    default:
        return {QColor(0, 0, 128), QColor(0, 255, 255), QColor(0, 0, 255)};
    }
}

int R(long double v)
{
    return int(RoundEven(Extended(v)));
}

// The horizontal and vertical drawing of one display size.
struct Geometry {
    int w, h;
    // One sample takes a hundredth of the width and the grid has ten divisions, so ten samples
    // fill a division at any size. At a width of 350 the step is 3.5, and sample 10 lands on 35,
    // the first vertical grid line.
    float step;
    int x(int j) const { return R((long double)j * (long double)step); }
};

Geometry displayGeometry(int w, int h)
{
    return {w, h, float(double(w) / 100.0)};
}

QComboBox* combo(QWidget* parent, const char* const* items, int n, const QString& hint)
{
    auto* c = new QComboBox(parent);
    StyleInstrumentCombo(*c);
    c->setMaxVisibleItems(20);
    for (int i = 0; i < n; ++i)
        c->addItem(QString::fromUtf8(items[i]));
    c->setToolTip(hint);
    return c;
}

} // namespace

// ---- shared helpers of the instrument elements
// ---------------------------------------------------------------

std::vector<AnsiString> ComboItems(const QComboBox* combo)
{
    std::vector<AnsiString> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(QToAnsi(combo->itemText(i)));
    return items;
}

// Takes the number behind the leading letter of a submitted value: "A12" gives 12. A value without
// a number, or with one that cannot be read, gives 0.
int WebSubmitNumber(const AnsiString& value)
{
    if (value.size() < 2)
        return 0;
    bool ok = false;
    const int a = QString::fromLatin1(value.substr(1).c_str()).trimmed().toInt(&ok);
    return ok ? a : 0;
}

void WriteSnapshotMapHead(TFP_Element& element, QStringList& lines)
{
    // The snapshot is saved first, so that the image the page refers to is up to date.
    element.SaveWebSnapshot();
    QString name = element.SnapshotFileName();
    // The extension is cut off because the bare name is needed twice: the tag adds ".jpg" itself,
    // and the map is named without it.
    if (name.endsWith(QLatin1String(".JPG"), Qt::CaseInsensitive))
        name.chop(4);
    const AnsiString n = HtmlEscape(QToAnsi(name));
    lines << AnsiToQ("<img src=\"\\TempFiles\\" + n + ".jpg\" border=\"0\" alt=\"" + HtmlEscape(element.Hint) +
                     "\" usemap=\"#" + n + "\">");
    // The map element stays open here; the caller adds its areas and the closing tag.
    lines << AnsiToQ("<map name=\"" + n + "\">");
}

void WriteInstrumentMap(TFP_Element& element, TInstrumentWindow* window, QStringList& lines)
{
    WriteSnapshotMapHead(element, lines);
    if (window) {
        auto area = [&](int action, QToolButton* b) {
            lines << AnsiToQ(element.HtmlAreaRect(action, element.ChildClientRect(b), QToAnsi(b->toolTip())));
        };
        // The start button becomes an area just while the manual trigger source is selected. The
        // codes 6, 4 and 16 are the ones InstrumentWebAction handles.
        if (window->TriggerIndex() == window->ManualTriggerIndex())
            area(6, window->SB_Start);
        if (window->ToolsVisible())
            area(4, window->TriggerBtn);
        area(16, window->ToolBtn);
    }
    // The area for the whole element has to come last: where areas of an image map overlap,
    // browsers take the first one listed, so the buttons above win over it.
    lines << AnsiToQ(element.HtmlAreaRect(1, element.rect(), element.Hint));
    lines << QStringLiteral("</map>");
}

// Returns false for a code it does not know or without a window, so that the caller can pass the
// code on to the base class.
bool InstrumentWebAction(TInstrumentWindow* window, std::uint8_t code)
{
    if (!window)
        return false;
    switch (code) {
    case 4:
        window->TriggerBtnClick();
        return true;
    case 6:
        window->SB_StartClick();
        return true;
    case 16:
        window->ToolBtnClick();
        return true;
    default:
        return false;
    }
}

// Opens a form that WriteInstrumentFormTail closes; the controls are written between the two
// calls.
void WriteInstrumentFormHead(TFP_Element& element, QStringList& lines)
{
    element.WriteHtmlTitle(lines);
    lines << QStringLiteral("</BR>");
    // The companion server takes the form at its root.
    lines << QStringLiteral("<form action=\"/Submit\">");
}

void WriteInstrumentFormTail(QStringList& lines)
{
    lines << QStringLiteral("<HR>");
    lines << QStringLiteral("</BR>");
    lines << AnsiToQ("<input type=\"submit\" value=\"" + HtmlEscape(Translate("Absenden")) + "\">");
    lines << QStringLiteral("</form>");
}

void StepComboItem(QComboBox* combo, int delta)
{
    // The selection stops at both ends instead of wrapping. With nothing selected (-1) a step
    // forward picks item 0 and a step back does nothing. No change method is called, so the caller
    // has to do that.
    const int i = combo->currentIndex();
    if ((delta < 0 && i > 0) || (delta > 0 && i < combo->count() - 1))
        TOscillograph::SelectItem(combo, i + delta);
}

// ---- display
// ------------------------------------------------------------------------------------------------

TScopeDisplay::TScopeDisplay(TOscillograph* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
{
    // Painting covers the whole widget with the image, so Qt need not clear the background first,
    // which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TScopeDisplay::paintEvent(QPaintEvent*)
{
    // The image may still have an earlier size, or none at all before the first drawing, so it is
    // brought up to date before the copy.
    if (Image.size() != size())
        m_owner->RepaintDisplay();
    QPainter p(this);
    p.drawImage(0, 0, Image);
}

void TScopeDisplay::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    m_owner->RepaintDisplay();
}

// ---- window
// -------------------------------------------------------------------------------------------------

TOscillograph::TOscillograph(QWidget* parent) : TInstrumentWindow(112, parent)
{
    setWindowTitle(Lang3Q("Oszillogramm", "Oscillograph", "Oscillogramme"));
    PB_Display = new TScopeDisplay(this, P_Display);
    for (const char* s : kTriggerSources)
        TriggerCombo->addItem(QString::fromLatin1(s));
    SchwelleBtn = new QToolButton(TriggerGroup);
    SchwelleBtn->setIcon(ProgramIcon(QStringLiteral("properties")));
    SchwelleBtn->setToolTip(QStringLiteral("Trigger Volt"));
    SchwelleBtn->setAutoRaise(true);
    connect(SchwelleBtn, &QToolButton::clicked, this, [this] { SchwelleBtnClick(); });
    TimebaseGroup = new QGroupBox(QStringLiteral("Time/Div"), Panel2);
    CB_TimeBase = combo(TimebaseGroup, kTimeBases, kScopeTimeBases, QStringLiteral("Timebase"));
    RangeGroup = new QGroupBox(QStringLiteral("V/Div"), Panel2);
    RangeACombo = combo(RangeGroup, kRanges, kScopeRanges, QStringLiteral("Channel A"));
    RangeBCombo = combo(RangeGroup, kRanges, kScopeRanges, QStringLiteral("Channel B"));
    // activated fires on a choice by the user, not on setCurrentIndex. Code that selects an item
    // therefore has to call the change method itself.
    connect(CB_TimeBase, &QComboBox::activated, this, [this](int) { CB_TimeBaseChange(); });
    connect(RangeACombo, &QComboBox::activated, this, [this](int) { RangeAComboChange(); });
    connect(RangeBCombo, &QComboBox::activated, this, [this](int) { RangeBComboChange(); });
    TriggerGroup->setGeometry(2, 0, 84, 66);
    SchwelleBtn->setGeometry(24, 14, 25, 22);
    TriggerBtn->setGeometry(52, 14, 25, 22);
    TriggerCombo->setGeometry(4, 40, 76, 22);
    TimebaseGroup->setGeometry(2, 68, 84, 44);
    CB_TimeBase->setGeometry(4, 18, 76, 22);
    RangeGroup->setGeometry(2, 114, 84, 70);
    RangeACombo->setGeometry(4, 18, 76, 22);
    RangeBCombo->setGeometry(4, 44, 76, 22);

    resize(470, 310);
    SelectItem(CB_TimeBase, 0);
    SetTriggerIndex(0);
    Print.ZoomFactor = 1.0;
    SetTriggerPositiv(true);
    SetFarbStil(fsBlue);
    SetToolsVisible(true);
    m_rangeA = m_rangeB = 10.0;
}

void TOscillograph::LayoutParts()
{
    TInstrumentWindow::LayoutParts();
    TimebaseGroup->setVisible(ToolsVisible());
    RangeGroup->setVisible(ToolsVisible());
    // The display takes P_Display's rectangle after the base class has done its layout.
    PB_Display->setGeometry(P_Display->rect());
}

// The samples are held in volts, so a new range needs no new measurement: the redraw scales the
// stored values again. The range is a divisor in the drawing and must not be 0.
void TOscillograph::SetRangeA(double v)
{
    m_rangeA = v;
    RepaintDisplay();
}

void TOscillograph::SetRangeB(double v)
{
    m_rangeB = v;
    RepaintDisplay();
}

void TOscillograph::SetFarbStil(TFarbStil style)
{
    // Callers cast plain integers to TFarbStil, so values outside 0 to 2 are limited here: 7
    // becomes 2.
    m_farbStil = TFarbStil(std::clamp(int(style), 0, 2));
    QPalette pal = P_Display->palette();
    pal.setColor(QPalette::Window, scheme(m_farbStil).background);
    P_Display->setPalette(pal);
    RepaintDisplay();
}

const char* TOscillograph::TimeBaseText(int index)
{
    return index >= 0 && index < kScopeTimeBases ? kTimeBases[index] : "";
}

const char* TOscillograph::RangeText(int index)
{
    return index >= 0 && index < kScopeRanges ? kRanges[index] : "";
}

int TOscillograph::TimeBaseMsPerDiv() const
{
    const int i = CB_TimeBase->currentIndex();
    // With no item selected the index is -1, and the shortest time base of 1 ms is returned.
    return i >= 0 && i < kScopeTimeBases ? kTimeBaseMs[i] : 1;
}

// The index is split into a 1-2-5 digit and a power of ten. Index 13 gives m[1] = 2 and 13 / 3 - 6
// = -2, so 0.02 V, matching "20 mV" in kRanges. The integer division is intended. No selection
// (-1) gives 5 V, so the result is never 0.
Extended TOscillograph::RangeVoltsPerDiv(int index)
{
    if (index < 0)
        return 5.0L;
    static const Extended m[3] = {1, 2, 5};
    return m[index % 3] * std::pow(10.0L, Extended(index / 3 - 6));
}

// Values outside the display are moved to one pixel beyond its edge, so the line still leaves the
// picture on the correct side: at height 200, -35 becomes -1 and 500 becomes 201. This also keeps
// huge or infinite values away from the conversion to int. NaN is treated like a value above the
// top.
int TOscillograph::ClampY(double y, int height)
{
    if (std::isnan(y) || y < 0)
        return -1;
    if (y > height)
        return height + 1;
    return R(y);
}

void TOscillograph::SelectItem(QComboBox* combo, int index)
{
    // Blocks the combo's signals during the change, so listeners do not take it for a user's
    // choice. An index outside the list clears the selection instead of keeping the old one.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void TOscillograph::CB_TimeBaseChange()
{
    // Unlike a range change, a new time base also calls SetAufnahme(false) before the redraw.
    SetAufnahme(false);
    RepaintDisplay();
}

void TOscillograph::RangeAComboChange()
{
    SetRangeA(double(RangeVoltsPerDiv(RangeACombo->currentIndex())));
}

void TOscillograph::RangeBComboChange()
{
    SetRangeB(double(RangeVoltsPerDiv(RangeBCombo->currentIndex())));
}

void TOscillograph::SchwelleBtnClick()
{
    TPropPage page;
    page.Caption = "Trigger";
    page.HelpContext = 18075;
    page.AddEditRow(TranslateU("Schwelle"),
                    EditedNumber(VarRef<Extended>([this] { return Extended(TriggerLevel); },
                                                [this](const Extended& level) { TriggerLevel = double(level); })),
                    0, 64);
    page.ShowModal();
}

// ---- drawing
// ------------------------------------------------------------------------------------------------

void TOscillograph::drawGrid(QPainter& p, int x1, int x2, int w, int h) const
{
    // Draws the part of the grid that lies in the columns x1 to x2, so that PutSample can restore
    // a single strip. The full width and height are still needed to place the lines.
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 9; ++i) {
        // The fifth line is the middle of ten divisions and gets a lighter grey.
        p.setPen(QPen(i == 5 ? QColor(192, 192, 192) : QColor(128, 128, 128), 0));
        const int y = R((long double)i * ((long double)h / 10));
        QPoint pos(x1 - 1, y);
        DisplayLineTo(p, pos, QPoint(x2 + 1, y));
        const int x = R((long double)i * ((long double)w / 10));
        // The left edge is excluded and the right one included, so neighbouring strips do not draw
        // the same line twice. At a width of 300, sample 9 is at 27 and sample 10 at 30: the strip
        // from 27 to 30 draws the line at 30, the one from 30 to 33 does not.
        if (x1 < x && x <= x2) {
            pos = QPoint(x, 0);
            DisplayLineTo(p, pos, QPoint(x, h));
        }
    }
}

// Stores one sample and, with draw set, updates just the pixels around it instead of the whole
// picture. Samples are expected in rising order, since each call erases the old segment to its
// right, and the next call draws the new one there. Indices and channels out of range are ignored.
void TOscillograph::PutSample(int index, int channel, double value, bool draw)
{
    if (index < 0 || index >= kScopeSamples || channel < 0 || channel > 1)
        return;
    // Without drawing, the image keeps its old content; a later RepaintDisplay shows the stored
    // value.
    if (!draw) {
        Samples[channel][index] = float(value);
        Cursor = index;
        return;
    }
    // The image must match the widget before the strip is drawn, as the coordinates below come
    // from the widget's size.
    if (PB_Display->Image.size() != PB_Display->size())
        RepaintDisplay();
    QImage& image = PB_Display->Image;
    const int w = PB_Display->width(), h = PB_Display->height();
    const Geometry g = displayGeometry(w, h);
    // Pixels per volt, with ten divisions over the height. At a height of 200 and 5 V per division
    // this is 20 / 5 = 4, so 2.5 V lies 10 pixels above the middle, at y = 90. Pixel rows count
    // downwards, hence the subtraction in y.
    const long double ppv = ((long double)h / 10) / (channel == 0 ? m_rangeA : m_rangeB);
    const int y0 = h / 2;
    auto y = [&](float v) { return ClampY(double(y0 - (long double)v * ppv), h); };
    const Scheme sc = scheme(m_farbStil);
    {
        QPainter p(&image);
        const int f = g.x(index), gx = g.x(index + 1);
        drawGrid(p, f, gx, w, h);
        float* s = Samples[channel];
        // The old segment from this sample to the next is painted over in the background colour.
        // This must happen before the new value is stored, because the old line's position is
        // computed from the old value. The last sample has no segment to its right.
        if (index < kScopeSamples - 1) {
            p.setPen(QPen(sc.background, 0));
            p.drawLine(QPoint(f, y(s[index])), QPoint(gx, y(s[index + 1])));
        }
        s[index] = float(value);
        // The new segment joins the sample to its left neighbour; sample 0 has none.
        if (index > 0) {
            p.setPen(QPen(sc.screen, 0));
            p.drawLine(QPoint(g.x(index - 1), y(s[index - 1])), QPoint(f, y(s[index])));
        }
    }
    Cursor = index;
    PB_Display->update();
}

// Draws the shown channels as connected lines up to sample last, with the pen the caller has set.
// The origin is r's top left corner, and 0 V lies at half its height.
void TOscillograph::traces(QPainter& p, const QRect& r, int last) const
{
    const Geometry g = displayGeometry(r.width(), r.height());
    const int y0 = r.height() / 2;
    const int hd = PB_Display->height();
    for (int c = 0; c < 2; ++c) {
        if (!ChannelShown[c])
            continue;
        const long double ppv = ((long double)r.height() / 10) / (c == 0 ? m_rangeA : m_rangeB);
        auto y = [&](int j) { return ClampY(double(y0 - (long double)Samples[c][j] * ppv), hd); };
        QPoint pos(r.left(), r.top() + y(0));
        for (int j = 1; j <= last; ++j) {
            const QPoint pt(r.left() + g.x(j), r.top() + y(j));
            // The segment behind the cursor is left out, because it would join the newest sample
            // to the oldest one of the previous pass. With Cursor at 40 the line from 40 to 41 is
            // missing, the same gap PutSample leaves.
            if (j != Cursor + 1)
                p.drawLine(pos, pt);
            pos = pt;
        }
    }
}

void TOscillograph::PaintDisplay(QPainter& canvas, const QRect& r, bool grid) const
{
    canvas.save();
    // The clip hides the parts of the lines that ClampY placed just outside the rectangle; restore
    // removes it again.
    canvas.setClipRect(r);
    const Scheme sc = scheme(m_farbStil);
    canvas.fillRect(r, sc.background);
    // The order counts: the background covers the old picture, the grid lies on it and the traces
    // on top.
    if (grid)
        drawGrid(canvas, 0, r.right() + 1 - r.left(), PB_Display->width(), PB_Display->height());
    canvas.setPen(QPen(sc.screen, 0));
    traces(canvas, r, kScopeSamples - 1);
    canvas.restore();
}

void TOscillograph::RepaintDisplay()
{
    // Several setters end here, so a call before the constructor has created the display must do
    // nothing.
    if (!PB_Display)
        return;
    // A painter cannot work on an empty image, so a display without area still gets one pixel.
    const QSize size = PB_Display->size().expandedTo(QSize(1, 1));
    if (PB_Display->Image.size() != size)
        PB_Display->Image = QImage(size, QImage::Format_RGB32);
    QPainter p(&PB_Display->Image);
    PaintDisplay(p, QRect(QPoint(0, 0), size), true);
    // The painter has to let go of the image before the display copies it.
    p.end();
    PB_Display->update();
}

void TOscillograph::PrintTo(QPainter& canvas, QSize target, TPreviewDlg* preview, bool bw, bool background)
{
    const QString footer = QStringLiteral("T: ") + CB_TimeBase->currentText() + QStringLiteral("/div    A: ") +
                           RangeACombo->currentText() + QStringLiteral("/div    B: ") +
                           RangeBCombo->currentText() + QStringLiteral("/div    ");
    const int dw = PB_Display->width(), dh = PB_Display->height();
    canvas.save();
    // The mapping lets the code below draw in display pixels, from (0, 0) to (dw, dh), whatever
    // the page size. If it fails nothing is drawn, and the painter's state is restored all the
    // same.
    if (!SetInstrumentPageMapping(canvas, Print, size(), PB_Display->size(), target, preview)) {
        canvas.restore();
        return;
    }
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(QPen(Qt::black, 1));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    canvas.setFont(font);
    const QString headline = AnsiToQ(Print.Headline);
    // The headline is centred over the plot and lies above it, at a negative y of R(18).
    TextOutTopLeft(canvas, (dw - canvas.fontMetrics().horizontalAdvance(headline)) / 2, -R(12 * 1.5L), headline);
    font.setBold(false);
    font.setPixelSize(10);
    canvas.setFont(font);
    TextOutTopLeft(canvas, 0, 10 + dh, footer);
    // The footer stands 10 below the plot; the first comment line follows at 30, the next at 40
    // and so on.
    for (std::size_t i = 0; i < Print.CommentLines.size(); ++i)
        TextOutTopLeft(canvas, 0, 10 * int(i + 3) + dh, AnsiToQ(Print.CommentLines[i]));
    const Scheme sc = scheme(m_farbStil);
    const QColor brush = bw ? QColor(192, 192, 192) : sc.background;
    if (background)
        canvas.fillRect(QRect(0, 0, dw, dh), brush);
    for (int i = 1; i <= 9; ++i) {
        // In colour the middle line is the darker one here, the reverse of the screen grid, so
        // that it stands out on paper. In black and white all lines are black.
        canvas.setPen(QPen(bw ? QColor(Qt::black) : i == 5 ? QColor(128, 128, 128) : QColor(192, 192, 192), 1));
        const int y = R((long double)i * ((long double)dh / 10));
        canvas.drawLine(0, y, dw, y);
        const int x = R((long double)i * ((long double)dw / 10));
        canvas.drawLine(x, 0, x, dh);
    }
    // The bright screen colour is used just when the background is printed too; otherwise the
    // darker colour keeps the trace readable on paper.
    canvas.setPen(QPen(bw ? QColor(Qt::black) : background ? sc.screen : sc.printed, 1));
    traces(canvas, QRect(0, 0, dw, dh), kScopeSamples - 2);
    canvas.setPen(QPen(Qt::black, 1));
    canvas.setBrush(Qt::NoBrush);
    // The outline covers one pixel more than its size, so dw - 1 and dh - 1 keep it on the last
    // column and row of the plot.
    canvas.drawRect(QRect(0, 0, dw - 1, dh - 1));
    canvas.restore();
}

// ---- element
// ------------------------------------------------------------------------------------------------

TFP_Scope::TFP_Scope()
{
    BevelOuter = bvLowered;
    BevelWidth = 1;
    Hint = Lang3("2-Kanal-Scope", "2-Channel-Scope", "Oscilloscope\r2 canaux");
    CreateHotkeys(
        10, [this](THotkey& hk) { HotkeyPress(hk); }, [this](THotkey& hk) { HotkeyRelease(hk); });
    HotkeyNames.assign(std::begin(kHotkeyActions), std::end(kHotkeyActions));
    resize(320, 192);
}

TFP_Scope::~TFP_Scope()
{
    // The component owns the window: it must not go with this element.
    HandOverDockedWindow(this, Window, nullptr, 0);
}

void TFP_Scope::SetWindow(TOscillograph* window)
{
    // The hand-over needs both the old and the new window, so Window is assigned afterwards.
    // Either may be null.
    HandOverDockedWindow(this, Window, window, FrameWidth());
    Window = window;
}

void TFP_Scope::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    if (Window)
        Window->FitToHost();
}

void TFP_Scope::HotkeyPress(THotkey& hk)
{
    if (!Window)
        return;
    TOscillograph& w = *Window;
    const auto step = StepComboItem;
    switch (hk.ListIndex()) {
    case 1:
    case 2:
        // "A+" steps back in the list to fewer volts per division, which makes the trace taller.
        // From "5 V" it selects "2 V", and the change method then applies the range. At the end of
        // the list the same range is applied again.
        step(w.RangeACombo, hk.ListIndex() == 1 ? -1 : 1);
        w.RangeAComboChange();
        break;
    case 3:
    case 4:
        step(w.RangeBCombo, hk.ListIndex() == 3 ? -1 : 1);
        w.RangeBComboChange();
        break;
    case 5:
    case 6:
        step(w.CB_TimeBase, hk.ListIndex() == 5 ? -1 : 1);
        w.CB_TimeBaseChange();
        break;
    case 7: {
        const int next = w.TriggerCombo->currentIndex() + 1;
        // The trigger source wraps, unlike the other combos: with five entries, 4 + 1 = 5 goes
        // back to 0.
        TOscillograph::SelectItem(w.TriggerCombo, next >= w.TriggerCombo->count() ? 0 : next);
        w.TriggerComboChange();
        break;
    }
    case 8:
        w.TriggerBtnClick();
        break;
    case 9:
        w.SB_StartClick();
        break;
    default:
        break;
    }
}

void TFP_Scope::HotkeyRelease(THotkey& hk)
{
    // Printing waits for the release of the key; the other actions run on pressing.
    if (Window && hk.ListIndex() == 10)
        Window->PrintNow();
}

int TFP_Scope::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 0;
    int style = Window ? int(Window->FarbStil()) : 0;
    page.AddCaptionRow(TranslateU("Farbe"));
    // The page edits the local copy, and the window gets it after the dialog closes. The item
    // order has to follow the numeric values of TFarbStil, because the position is cast to it.
    page.AddComboRow(TranslateU("Anzeige"), style,
                     {TranslateU("Blau"), TranslateU("Grün"), TranslateU("Gelb")}, 80);
    page.AddCaptionRow(TranslateU("Hotkeys"));
    for (std::size_t i = 0; i < Hotkeys.size(); ++i)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(i + 1), Hotkeys[i], HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 0, 200);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (Window)
        Window->SetFarbStil(TFarbStil(style));
    return result;
}

void TFP_Scope::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    // Width and height follow the base data as 16-bit values; LoadElementData has to read them in
    // the same order.
    WriteRaw16(w, width());
    WriteRaw16(w, height());
}

void TFP_Scope::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int w = ReadRaw16(r);
    const int h = ReadRaw16(r);
    // Sizes below 1 are raised to 1, and the position stays as it is at this point.
    setGeometry(x(), y(), std::max(1, w), std::max(1, h));
}

namespace {

// The keys SaveSettings writes. A key added there belongs in this list too, or the check in
// LoadSettings will not notice that it is missing.
const char* const kScopeKeys[] = {"TimebaseIndex", "TriggerSignal", "TriggerPositiv", "RangeAIndex",
                                  "RangeBIndex",   "ToolsVisible",  "Triggervoltage"};

} // namespace

void TFP_Scope::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    if (!Window)
        return;
    // The section is named after prefix and element, joined by a dot, so the element name has to
    // differ between elements that share a prefix.
    const QString s = AnsiToQ(prefix + "." + ElementName);
    file.WriteInteger(s, QStringLiteral("TimebaseIndex"), Window->CB_TimeBase->currentIndex());
    file.WriteInteger(s, QStringLiteral("TriggerSignal"), Window->TriggerIndex());
    file.WriteBool(s, QStringLiteral("TriggerPositiv"), Window->TriggerPositiv());
    file.WriteInteger(s, QStringLiteral("RangeAIndex"), Window->RangeACombo->currentIndex());
    file.WriteInteger(s, QStringLiteral("RangeBIndex"), Window->RangeBCombo->currentIndex());
    file.WriteBool(s, QStringLiteral("ToolsVisible"), Window->ToolsVisible());
    file.WriteFloat(s, QStringLiteral("Triggervoltage"), Window->TriggerLevel);
}

bool TFP_Scope::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString s = AnsiToQ(prefix + "." + ElementName);
    // The check changes nothing and needs no window: it answers whether the section holds the full
    // set of keys.
    if (checkOnly) {
        for (const char* key : kScopeKeys)
            if (!file.ValueExists(s, QString::fromLatin1(key)))
                return false;
        return true;
    }
    if (!Window)
        return true;
    TOscillograph& w = *Window;
    // Each current value serves as the default, so a missing key leaves that setting alone.
    TOscillograph::SelectItem(w.CB_TimeBase,
                              file.ReadInteger(s, QStringLiteral("TimebaseIndex"), w.CB_TimeBase->currentIndex()));
    w.SetTriggerIndex(file.ReadInteger(s, QStringLiteral("TriggerSignal"), w.TriggerIndex()));
    w.SetTriggerPositiv(file.ReadBool(s, QStringLiteral("TriggerPositiv"), w.TriggerPositiv()));
    TOscillograph::SelectItem(w.RangeACombo,
                              file.ReadInteger(s, QStringLiteral("RangeAIndex"), w.RangeACombo->currentIndex()));
    TOscillograph::SelectItem(w.RangeBCombo,
                              file.ReadInteger(s, QStringLiteral("RangeBIndex"), w.RangeBCombo->currentIndex()));
    w.SetToolsVisible(file.ReadBool(s, QStringLiteral("ToolsVisible"), w.ToolsVisible()));
    w.TriggerLevel = file.ReadFloat(s, QStringLiteral("Triggervoltage"), w.TriggerLevel);
    // SelectItem does not apply a range, so it is taken from the combos here, and the call also
    // redraws the display. A stored index outside the list leaves the combo at -1, which gives 5 V
    // per division.
    w.SetRangeA(double(TOscillograph::RangeVoltsPerDiv(w.RangeACombo->currentIndex())));
    w.SetRangeB(double(TOscillograph::RangeVoltsPerDiv(w.RangeBCombo->currentIndex())));
    return true;
}

void TFP_Scope::WriteHtmlDetails(QStringList& lines)
{
    // An element that may not be adjusted at run time, or has no window, gets its normal page
    // instead of the form.
    if (!RunTimeAdjustable() || !Window) {
        WriteHtml(lines);
        return;
    }
    TOscillograph& w = *Window;
    WriteInstrumentFormHead(*this, lines);
    // The letters T, I, A and B are the ones WebSubmit tells the selections apart by.
    WriteHtmlSelect(lines, ComboItems(w.TriggerCombo), w.TriggerIndex(), w.TriggerCombo->width(),
                    QToAnsi(w.TriggerCombo->toolTip()), 'T');
    // The trigger level is sent as plain text without such a letter. The field is half as wide
    // again as the trigger combo: 76 pixels become 114.
    lines << AnsiToQ("<input style=\"width:" + std::to_string(RoundEven32(Extended(w.TriggerCombo->width()) * 1.5L)) +
                     "px;\" name=\"Client" + std::to_string(Panel().WebClientNo) + ".FPL" +
                     std::to_string(FrontplattenNR()) + "." + HtmlEscape(GetWebName()) +
                     "\" type=\"text\" size=\"30\" maxlength=\"30\" Value=\"" +
                     HtmlEscape(FloatToText(w.TriggerLevel)) + "\"> </BR>");
    WriteHtmlSelect(lines, ComboItems(w.CB_TimeBase), w.CB_TimeBase->currentIndex(), w.CB_TimeBase->width(),
                    QToAnsi(w.CB_TimeBase->toolTip()), 'I');
    lines << QStringLiteral("<HR>");
    WriteHtmlSelect(lines, ComboItems(w.RangeACombo), w.RangeACombo->currentIndex(), w.RangeACombo->width(),
                    QToAnsi(w.RangeACombo->toolTip()), 'A');
    WriteHtmlSelect(lines, ComboItems(w.RangeBCombo), w.RangeBCombo->currentIndex(), w.RangeBCombo->width(),
                    QToAnsi(w.RangeBCombo->toolTip()), 'B');
    WriteInstrumentFormTail(lines);
}

void TFP_Scope::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

void TFP_Scope::WriteHtmlExtra(QStringList& lines)
{
    WriteInstrumentMap(*this, Window, lines);
}

void TFP_Scope::WebAction(std::uint8_t code)
{
    // Codes that are not instrument buttons, such as 1 for the whole element, are left to the base
    // class.
    if (!InstrumentWebAction(Window, code))
        TFP_Element::WebAction(code);
}

void TFP_Scope::WebSubmit(const AnsiString& value)
{
    if (!Window || value.empty())
        return;
    TOscillograph& w = *Window;
    // With "A12", a is 12 and the first letter selects channel A: item 12 is "10 mV", and
    // RangeAComboChange then sets 0.01 V per division.
    const int a = WebSubmitNumber(value);
    // Items outside a list are ignored.
    auto pick = [a](QComboBox* c) {
        if (a < 0 || a >= c->count())
            return false;
        TOscillograph::SelectItem(c, a);
        return true;
    };
    switch (value[0]) {
    case 'A':
        if (pick(w.RangeACombo))
            w.RangeAComboChange();
        break;
    case 'B':
        if (pick(w.RangeBCombo))
            w.RangeBComboChange();
        break;
    case 'I':
        if (pick(w.CB_TimeBase))
            w.CB_TimeBaseChange();
        break;
    case 'T':
        if (pick(w.TriggerCombo))
            w.TriggerComboChange();
        break;
    default:
        // A value without a known letter is the text of the trigger level field, so the whole
        // string is converted, not just the part behind the first character.
        w.TriggerLevel = double(TextToFloat(value));
        break;
    }
    update();
}

} // namespace mx
