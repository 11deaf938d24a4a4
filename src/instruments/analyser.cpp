/*
 * Implements a logic analyser as a tool window and as the panel element that hosts it. StoreSample
 * spreads the bits of a sample over the channel strips, which paint them as square waves once
 * RefreshChannels asks for it. The strips and the display area behind them pass mouse events to
 * the window, which moves one measuring cursor over them. The element holds a pointer to a window
 * it does not own and may be without one, so its methods test that pointer first. Through it the
 * element serves hotkeys, the property page, stored settings and the web form.
 */
#include "instruments/analyser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/instrument_combo.h"
#include "instruments/scope.h"
#include "panel/leds.h"
#include "panel/panel_globals.h"
#include "panel/user_text.h"
#include "panel/view_keys.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TFP_Analyser)

namespace {

const char* const kSysClocks[kAnalyserSysClocks] = {"Max",  "1/2 ",  "1/4",   "1/10",  "1/20",
                                                    "1/40", "1/100", "1/200", "1/400", "1/1000"};
// Parallel to kSysClocks: a choice of 1/n holds n - 1, so "1/10" gives 9 and "Max" gives 0. Both
// tables must keep the same order.
constexpr int kSysSkip[kAnalyserSysClocks] = {0, 1, 3, 9, 19, 39, 99, 199, 399, 999};
const char* const kTimeClocks[kAnalyserTimeClocks] = {"0.05 s", "0.1 s", "0.2 s", "0.5 s",
                                                      "1 s",    "2 s",   "5 s"};
// Parallel to kTimeClocks, in units of 0.05 s: "0.5 s" is 10 units and "5 s" is 100.
constexpr int kTimeTicks[kAnalyserTimeClocks] = {1, 2, 4, 10, 20, 40, 100};

// The position in this list is the action code: HotkeyPress acts on 1 to 8 and HotkeyRelease on 9,
// while entry 0 does nothing. Reordering the texts would change what the hotkeys do.
const char* const kHotkeyActions[] = {" ---", "= T+", "= T-", "= SYS", "= TME",
                                      "= EXT", "= TGD", "= TGS", "= TRG", "= PRT"};

int R(long double v)
{
    return int(RoundEven(Extended(v)));
}

QComboBox* clockCombo(QWidget* parent, const char* const* items, int n, const QString& hint)
{
    auto* c = new QComboBox(parent);
    StyleInstrumentCombo(*c);
    for (int i = 0; i < n; ++i)
        c->addItem(QString::fromLatin1(items[i]));
    // The tooltip has a second use: WriteHtmlDetails passes it on with the list when it writes the
    // web form.
    c->setToolTip(hint);
    return c;
}

// The progress bar: its red part.
class ProgressBox : public QWidget {
public:
    ProgressBox(TMyAnalyser* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Progress is a width in pixels, computed by StoreSample, and is 0 while nothing is being
        // recorded.
        if (m_owner->Progress <= 0)
            return;
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 3), QPoint(m_owner->Progress - 2, height() - 2)), Qt::red);
    }

private:
    TMyAnalyser* m_owner;
};

// The measuring cursor: a line that inverts what lies under it.
class CursorOverlay : public QWidget {
public:
    explicit CursorOverlay(QWidget* parent) : QWidget(parent)
    {
        // Without this a press on the cursor line would land on the overlay instead of the strip
        // or display area under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // This mode inverts the pixels already there and takes no account of the brush colour, so
        // the line shows on a dark ground as well as on a white filled area.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(rect(), Qt::black);
    }
};

// Brings a radio button to the wanted state. Switching on goes through click(), so the handler
// also adjusts the clock lists and ends a recording; switching off runs no click handler. A button
// already in that state is left alone.
void setRadio(QRadioButton* b, bool on)
{
    if (b->isChecked() == on)
        return;
    if (on) {
        b->click(); // selects it and runs its click handler
    } else {
        // Qt does not let the checked button of an exclusive group be unchecked, so exclusivity is
        // lifted for the moment of the change.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

} // namespace

// ---- strip and label
// ----------------------------------------------------------------------------------------

TKanalDisplay::TKanalDisplay(TMyAnalyser* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
{
    resize(200, 20);
}

// Draws the samples as a square wave, high at y = 0 and low at y = h - 1. Both the strip's own
// painting and PrintTo use it, so it works from the given size and not from the widget's.
void TKanalDisplay::PaintTrace(QPainter& p, int w, int h, bool fill) const
{
    // Sample i lies at i * w / 101, rounded: in a strip 202 pixels wide the step is 2 and sample 5
    // is at x = 10.
    const long double step = (long double)w / 101;
    auto x = [&](int i) { return R(i * step); };
    p.setPen(QPen(WinColor(TraceColour), 0));
    int y = Samples[0] ? 0 : h - 1;
    // Preset to the left edge for a trace that starts high, since no rising edge will set it then.
    QPoint fillStart(1, 1);
    QPoint pos(0, y);
    auto fillTo = [&](QPoint end) {
        const QRect r(fillStart, QPoint(end.x() - 1, end.y() - 1));
        // Edges that lie very close together leave no pixel between them, and the rectangle is
        // then empty.
        if (r.isValid())
            p.fillRect(r, Qt::white);
    };
    for (int i = 1; i < kAnalyserSamples; ++i) {
        if (Samples[i] != Samples[i - 1]) {
            // A rising edge notes where the white area begins and a falling edge fills up to it.
            // With a step of 2, a pulse from sample 5 to sample 8 has its edges at x = 10 and 16
            // and fills columns 11 to 15.
            if (fill) {
                if (Samples[i])
                    fillStart = QPoint(x(i) + 1, 1);
                else
                    fillTo(QPoint(x(i), h));
            }
            // On a change the old level is first drawn up to the edge; then y flips and the second
            // line makes the vertical stroke.
            DisplayLineTo(p, pos, QPoint(x(i), y));
            y = y == 0 ? h - 1 : 0;
            DisplayLineTo(p, pos, QPoint(x(i), y));
        } else {
            DisplayLineTo(p, pos, QPoint(x(i), y));
        }
    }
    // A trace that ends high has no falling edge to close its last area, so it is filled here.
    if (Samples[kAnalyserSamples - 1] && fill)
        fillTo(QPoint(x(kAnalyserSamples - 1), h));
}

void TKanalDisplay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintTrace(p, width(), height(), Fill);
}

void TKanalDisplay::mousePressEvent(QMouseEvent* e)
{
    // The window expects x relative to the display, so the strip's left edge is added. Strips[0]
    // serves for any strip because LayoutChannels gives them the same left edge.
    m_owner->DisplayMouseDown(e->button(), int(e->position().x()) + m_owner->Strips[0]->x());
    e->accept();
}

void TKanalDisplay::mouseMoveEvent(QMouseEvent* e)
{
    m_owner->DisplayMouseMove(int(e->position().x()) + m_owner->Strips[0]->x());
    e->accept();
}

void TKanalDisplay::mouseReleaseEvent(QMouseEvent* e)
{
    m_owner->DisplayMouseUp(e->button());
    e->accept();
}

void TKanalDisplay::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click reaches the element (its properties).
    e->ignore();
}

TLabel_D::TLabel_D(QWidget* parent) : QLabel(parent)
{
    FontChange = false;
}

TAnalyserDisplay::TAnalyserDisplay(TMyAnalyser* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {}

void TAnalyserDisplay::mousePressEvent(QMouseEvent* e)
{
    // A left press has no use here and is passed on to the parent widget; the strips, in contrast,
    // accept it.
    if (e->button() == Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_owner->DisplayMouseDown(e->button(), int(e->position().x()));
    e->accept();
}

void TAnalyserDisplay::mouseMoveEvent(QMouseEvent* e)
{
    m_owner->DisplayMouseMove(int(e->position().x()));
    e->accept();
}

void TAnalyserDisplay::mouseReleaseEvent(QMouseEvent* e)
{
    m_owner->DisplayMouseUp(e->button());
    e->accept();
}

// ---- window
// -------------------------------------------------------------------------------------------------

TMyAnalyser::TMyAnalyser(QWidget* parent) : TInstrumentWindow(122, parent)
{
    setWindowTitle(Lang3Q("Logikanalyser", "Logic analyser", "Analyseur logique"));
    QPalette pal = P_Display->palette();
    pal.setColor(QPalette::Window, Qt::black);
    P_Display->setPalette(pal);
    PB_Display = new TAnalyserDisplay(this, P_Display);
    for (int i = 0; i < kAnalyserChannels; ++i) {
        auto* strip = new TKanalDisplay(this, P_Display);
        // A provisional position; LayoutChannels computes the real one from the size of the
        // display.
        strip->setGeometry(60, 36 * i + 12, 200, 20);
        Strips[std::size_t(i)] = strip;
        auto* label = new TLabel_D(P_Display);
        label->setGeometry(2, strip->y(), 50, 20);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setText(QStringLiteral("Data %1").arg(i));
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(9);
        label->setFont(font);
        Labels[std::size_t(i)] = label;
    }
    CursorLine = new CursorOverlay(P_Display);
    CursorLine->hide();

    cb_Fill = new QCheckBox(QStringLiteral("Flächen &füllen"), Panel2);
    cb_Fill->hide();
    connect(cb_Fill, &QCheckBox::clicked, this, [this](bool) { cb_FillClick(); });
    P_Fortschritt = new QWidget(TriggerGroup);
    P_Fortschritt->setGeometry(24, 19, 64, 11);
    PaintBox1 = new ProgressBox(this, P_Fortschritt);
    PaintBox1->setGeometry(0, 0, 64, 11);
    TriggerBtn->setGeometry(6, 36, 25, 22);
    TriggerCombo->setToolTip(QStringLiteral("Trigger"));
    TriggerCombo->setGeometry(4, 62, 86, 22);
    TriggerGroup->setGeometry(2, 66, 94, 90);

    TimebaseGroup = new QGroupBox(QStringLiteral("Timebase"), Panel2);
    TimebaseGroup->setGeometry(2, 158, 94, 124);
    RB_System = new QRadioButton(QStringLiteral("Sys"), TimebaseGroup);
    RB_Time = new QRadioButton(QStringLiteral("Time"), TimebaseGroup);
    RB_Ext = new QRadioButton(QStringLiteral("Ext"), TimebaseGroup);
    RB_System->setGeometry(4, 16, 86, 18);
    CB_Systemtakt = clockCombo(TimebaseGroup, kSysClocks, kAnalyserSysClocks, QStringLiteral("System clock"));
    CB_Systemtakt->setGeometry(4, 34, 86, 22);
    RB_Time->setGeometry(4, 58, 86, 18);
    CB_TimeBase = clockCombo(TimebaseGroup, kTimeClocks, kAnalyserTimeClocks, QStringLiteral("Timer clock"));
    CB_TimeBase->setGeometry(4, 76, 86, 22);
    RB_Ext->setGeometry(4, 100, 86, 18);
    RB_System->setChecked(true);
    // Set by hand because setChecked does not emit clicked, so RB_SystemClick does not run at this
    // point.
    CB_TimeBase->setEnabled(false);
    connect(RB_System, &QRadioButton::clicked, this, [this] { RB_SystemClick(); });
    connect(RB_Time, &QRadioButton::clicked, this, [this] { RB_TimeClick(); });
    connect(RB_Ext, &QRadioButton::clicked, this, [this] { RB_ExtClick(); });

    resize(470, 310);
    TOscillograph::SelectItem(CB_TimeBase, 0);
    TOscillograph::SelectItem(CB_Systemtakt, 0);
    // The list takes its channel entries from the label texts, so the labels must exist by now.
    // The first filling leaves no entry selected, which is why index 0 is set afterwards.
    FillTriggerList();
    SetTriggerIndex(0);
    Print.ZoomFactor = 0.5L;
    Print.ZoomPosition = 120;
    Print.PageCentre = true;
    Print.PrinterIndex = -1;
    SetTriggerPositiv(true);
    SetToolsVisible(true);
    TabToCheckedRadio(*this);
}

void TMyAnalyser::LayoutParts()
{
    TInstrumentWindow::LayoutParts();
    TimebaseGroup->setVisible(ToolsVisible());
    PB_Display->setGeometry(P_Display->rect());
    // The display area lies beneath the strips and labels, so it receives only the mouse events
    // that hit neither. Its size must be set before LayoutChannels, which calculates from it.
    PB_Display->lower();
    LayoutChannels();
}

void TMyAnalyser::showEvent(QShowEvent* e)
{
    TInstrumentWindow::showEvent(e);
    LayoutChannels();
}

// Spreads strips and labels over the height of the display, with a gap of half a strip between
// neighbours. At a height of 300, h is 288 / 12 = 24 and the pitch is 36, so the strips start at y
// = 12, 48, 84 and so on. The 60 pixels at the left are kept for the labels.
void TMyAnalyser::LayoutChannels()
{
    const int h = (PB_Display->height() - 12) / 12;
    const int w = PB_Display->width() - 60;
    const int pitch = R(15.0L * h / 10);
    for (int i = 0; i < kAnalyserChannels; ++i) {
        TKanalDisplay* strip = Strips[std::size_t(i)];
        strip->setGeometry(60, i * pitch + 12, std::max(0, w), std::max(0, h));
        Labels[std::size_t(i)]->setGeometry(2, strip->y() + h / 2 - 4, 50, 20);
    }
    ChannelHeight = h;
    ChannelWidth = w;
    // The cursor spans the window's height, so a visible one has to be fitted again after a change
    // of size.
    if (CursorShown)
        drawCursor(CursorX);
}

void TMyAnalyser::SetAufnahme(bool on)
{
    TInstrumentWindow::SetAufnahme(on);
    // Ending a recording empties the progress bar; starting one leaves it as it is until the first
    // sample arrives.
    if (!on && PaintBox1) {
        Progress = 0;
        PaintBox1->update();
    }
}

// Stores one sample for the whole set of channels: bit i goes to strip i, so bits = 5 sets
// channels 0 and 2 high and the others low. An index outside the sample buffer is dropped. The
// strips are not repainted here; that takes a call to RefreshChannels.
void TMyAnalyser::StoreSample(int index, std::uint8_t bits)
{
    if (index < 0 || index >= kAnalyserSamples)
        return;
    for (int i = 0; i < kAnalyserChannels; ++i)
        Strips[std::size_t(i)]->Samples[std::size_t(index)] = (bits >> i) & 1;
    // Scales to the width of the bar, with 100 samples as the full width: at 64 pixels, index 49
    // gives 32.
    Progress = R((long double)PaintBox1->width() * (index + 1) / 100);
    PaintBox1->update();
}

void TMyAnalyser::RefreshChannels()
{
    for (TKanalDisplay* s : Strips)
        s->update();
}

int TMyAnalyser::SysClockSkip() const
{
    const int i = CB_Systemtakt->currentIndex();
    // With nothing selected the index is -1, and the result is 0, the same as for "Max".
    return i >= 0 && i < 10 ? kSysSkip[i] : 0;
}

int TMyAnalyser::TimeClockTicks() const
{
    const int i = CB_TimeBase->currentIndex();
    // With nothing selected the shortest interval, one unit of 0.05 s, applies.
    return i >= 0 && i < 7 ? kTimeTicks[i] : 1;
}

// Rebuilds the trigger list and keeps the selected position. Three fixed entries come first, so
// channel i is entry i + 3. The entries are copies of the label texts, so a caller that renames a
// channel must call this again.
void TMyAnalyser::FillTriggerList()
{
    const int index = TriggerCombo->currentIndex();
    // Clearing and refilling moves the current index; the blocker keeps those passing changes from
    // being signalled as a choice by the user.
    const QSignalBlocker block(TriggerCombo);
    TriggerCombo->clear();
    TriggerCombo->addItem(Lang3Q("Manuell", "Manual", "Manuel"));
    TriggerCombo->addItem(Lang3Q("Schleife", "Loop", "Boucle"));
    TriggerCombo->addItem(Lang3Q("Extern", "External", "Externe"));
    for (TLabel_D* l : Labels)
        TriggerCombo->addItem(l->text());
    TriggerCombo->setCurrentIndex(index);
}

void TMyAnalyser::SetFill(bool on)
{
    for (TKanalDisplay* s : Strips) {
        s->Fill = on;
        s->update();
    }
}

// Selects the clock source: 0 is Sys, 1 is Time and any other value is Ext. The matching click
// handler runs only if the source really changes, so choosing the current one again does not stop
// a recording.
void TMyAnalyser::SelectClock(int mode)
{
    setRadio(mode == 0 ? RB_System : mode == 1 ? RB_Time : RB_Ext, true);
}

void TMyAnalyser::RB_SystemClick()
{
    CB_Systemtakt->setEnabled(true);
    CB_TimeBase->setEnabled(false);
    // A change of clock source ends a running recording, so one trace does not mix samples from
    // two clocks.
    SetAufnahme(false);
}

void TMyAnalyser::RB_TimeClick()
{
    CB_Systemtakt->setEnabled(false);
    CB_TimeBase->setEnabled(true);
    SetAufnahme(false);
}

void TMyAnalyser::RB_ExtClick()
{
    CB_Systemtakt->setEnabled(false);
    CB_TimeBase->setEnabled(false);
    SetAufnahme(false);
}

void TMyAnalyser::cb_FillClick()
{
    SetFill(cb_Fill->isChecked());
}

void TMyAnalyser::drawCursor(int x)
{
    // Keeps the line out of the label column to the left of the strips.
    x = std::max(x, Strips[0]->x());
    CursorX = x;
    CursorLine->setGeometry(x, 0, 1, std::max(1, height()));
    CursorLine->show();
    CursorLine->raise();
}

void TMyAnalyser::DisplayMouseDown(Qt::MouseButton button, int x)
{
    // The cursor shows while the right or middle button is held; the left one is not used for it.
    if (button != Qt::RightButton && button != Qt::MiddleButton)
        return;
    raise();
    CursorShown = true;
    drawCursor(x);
}

void TMyAnalyser::DisplayMouseMove(int x)
{
    if (CursorShown)
        drawCursor(x);
}

void TMyAnalyser::DisplayMouseUp(Qt::MouseButton button)
{
    // Releasing the left button during a drag with another button must not end the cursor.
    if (button == Qt::LeftButton || !CursorShown)
        return;
    CursorShown = false;
    CursorLine->hide();
}

// Draws the analyser for print or preview in the pixel units of the display, with the display's
// top left corner as origin. The headline therefore lies at negative y and the comment lines start
// below dh. If the page mapping cannot be set up, nothing is drawn and the canvas gets its old
// state back.
void TMyAnalyser::PrintTo(QPainter& canvas, QSize target, TPreviewDlg* preview, bool bw, bool background)
{
    const int dw = PB_Display->width(), dh = PB_Display->height();
    canvas.save();
    if (!SetInstrumentPageMapping(canvas, Print, size(), PB_Display->size(), target, preview)) {
        canvas.restore();
        return;
    }
    canvas.setPen(QPen(Qt::black, 1));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    canvas.setFont(font);
    const QString headline = AnsiToQ(Print.Headline);
    int tw = canvas.fontMetrics().horizontalAdvance(headline);
    // A headline wider than the display is shrunk in proportion: 600 pixels of text on a width of
    // 400 bring the font from 12 to 8. It is then measured again, because the centring needs the
    // new width.
    if (tw > dw && tw > 0) {
        font.setPixelSize(std::max(1, 12 * dw / tw));
        canvas.setFont(font);
        tw = canvas.fontMetrics().horizontalAdvance(headline);
    }
    TextOutTopLeft(canvas, (dw - tw) / 2, -R(font.pixelSize() * 1.5L), headline);
    font.setBold(false);
    font.setPixelSize(10);
    canvas.setFont(font);
    for (std::size_t i = 0; i < Print.CommentLines.size(); ++i) {
        const QString line = AnsiToQ(Print.CommentLines[i]);
        const int lw = canvas.fontMetrics().horizontalAdvance(line);
        if (lw > dw && lw > 0) {
            font.setPixelSize(std::max(1, font.pixelSize() * dw / lw));
            canvas.setFont(font);
        }
        TextOutTopLeft(canvas, 0, font.pixelSize() * int(i + 1) + dh, line);
    }
    canvas.setPen(QPen(Qt::black, 1));
    // Without a background the area is white; with one it is light grey in black and white
    // printing, or else the colour seen on the screen.
    canvas.setBrush(!background ? QColor(Qt::white)
                    : bw        ? QColor(192, 192, 192)
                                : P_Display->palette().color(QPalette::Window));
    canvas.drawRect(QRect(0, 0, dw - 1, dh - 1));
    font.setPixelSize(12);
    canvas.setFont(font);
    for (int i = 0; i < kAnalyserChannels; ++i) {
        const TKanalDisplay* s = Strips[std::size_t(i)];
        canvas.save();
        // Moves the origin to the strip's corner, since PaintTrace draws from (0, 0). The save and
        // restore around each strip keep these shifts from adding up.
        canvas.translate(s->pos() - PB_Display->pos());
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(bw ? QColor(Qt::black) : QColor(192, 192, 192), 1));
        canvas.drawRect(QRect(QPoint(-1, -2), QPoint(s->width() - 3, s->height())));
        s->PaintTrace(canvas, s->width(), s->height(), false);
        if (bw)
            canvas.setPen(QPen(Qt::black, 1));
        const TLabel_D* l = Labels[std::size_t(i)];
        // The label's own colour was chosen for the screen background, so it is used only when
        // that background is printed in colour. Otherwise black keeps the name readable.
        canvas.setPen(background && !bw ? l->palette().color(QPalette::WindowText) : QColor(Qt::black));
        const QString name = l->text();
        // Right-aligns the name so that it ends 10 pixels left of the strip, whatever its length.
        TextOutTopLeft(canvas, -canvas.fontMetrics().horizontalAdvance(name) - 10, 0, name);
        canvas.restore();
    }
    canvas.restore();
}

// ---- element
// ------------------------------------------------------------------------------------------------

AnsiString AnalyserName()
{
    return Lang3("8-Kanal-Analyser", "Logic analyser", "Analyseur\rlogique");
}

TFP_Analyser::TFP_Analyser()
{
    BevelOuter = bvLowered;
    BevelWidth = 1;
    StoreHintergrundFarbe(0);
    // The hotkeys share these two handlers; what a key does depends on the entry of HotkeyNames
    // chosen for it, not on which of the ten it is.
    CreateHotkeys(
        10, [this](THotkey& hk) { HotkeyPress(hk); }, [this](THotkey& hk) { HotkeyRelease(hk); });
    HotkeyNames.assign(std::begin(kHotkeyActions), std::end(kHotkeyActions));
    Hint.clear();
    resize(320, 192);
}

TFP_Analyser::~TFP_Analyser()
{
    // The component owns the window: it must not go with this element.
    HandOverDockedWindow(this, Window, nullptr, 0);
}

void TFP_Analyser::SetWindow(TMyAnalyser* window)
{
    // Needs the old window as well as the new one, so Window may be overwritten only after this
    // call.
    HandOverDockedWindow(this, Window, window, FrameWidth());
    Window = window;
}

void TFP_Analyser::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    if (Window)
        Window->FitToHost();
}

// Carries out the action chosen for a hotkey, using the same methods as the window's own controls.
// Without a window the key has no effect.
void TFP_Analyser::HotkeyPress(THotkey& hk)
{
    if (!Window)
        return;
    TMyAnalyser& w = *Window;
    const auto step = StepComboItem;
    switch (hk.ListIndex()) {
    case 1:
    case 2: {
        // T+ moves one entry down the active clock list, towards slower sampling, and T- one entry
        // up. With the external clock there is no list to step through, so nothing happens.
        const int delta = hk.ListIndex() == 1 ? 1 : -1;
        if (w.RB_System->isChecked())
            step(w.CB_Systemtakt, delta);
        else if (w.RB_Time->isChecked())
            step(w.CB_TimeBase, delta);
        break;
    }
    case 3:
    case 4:
    case 5:
        // Codes 3, 4 and 5 become the modes 0, 1 and 2 of SelectClock: Sys, Time and Ext.
        w.SelectClock(hk.ListIndex() - 3);
        break;
    case 6:
        w.TriggerBtnClick();
        break;
    case 7: {
        const int next = w.TriggerCombo->currentIndex() + 1;
        // Past the last entry the choice wraps round to entry 0, manual triggering.
        TOscillograph::SelectItem(w.TriggerCombo, next >= w.TriggerCombo->count() ? 0 : next);
        w.TriggerComboChange();
        break;
    }
    case 8:
        w.SB_StartClick();
        break;
    default:
        break;
    }
}

void TFP_Analyser::HotkeyRelease(THotkey& hk)
{
    // Printing is tied to letting go of the key; HotkeyPress leaves code 9 to its default branch.
    if (Window && hk.ListIndex() == 9)
        Window->PrintNow();
}

// Shows the property page and applies the result. Names, colours and background are edited in
// local copies that reach the window only after kPropOk, whereas Hint and the hotkeys are handed
// to the page directly. Without a window the page shows empty names and green traces, and those
// entries are then not applied.
int TFP_Analyser::EditElementProperties()
{
    TPropPage page;
    // A new analyser has no hint; its page then shows the analyser's name rather than the program's.
    page.Caption = Hint.empty() ? AnalyserName() : Hint;
    page.HelpContext = 0;
    std::array<AnsiString, kAnalyserChannels> names;
    std::array<TColor, kAnalyserChannels> colours{};
    for (int i = 0; i < kAnalyserChannels; ++i) {
        names[std::size_t(i)] = Window ? QToAnsi(Window->Labels[std::size_t(i)]->text()) : AnsiString();
        colours[std::size_t(i)] = Window ? Window->Strips[std::size_t(i)]->TraceColour : TColor(0x00FF00);
    }
    TColor background = HintergrundFarbe();
    const AnsiString kanal = TranslateU("Kanal");
    page.AddCaptionRow(TranslateU("Name"));
    for (int i = 0; i < kAnalyserChannels; ++i)
        page.AddEditRow(kanal + " " + std::to_string(i), names[std::size_t(i)], 0, 100);
    page.AddCaptionRow(TranslateU("Farbe"));
    for (int i = 0; i < kAnalyserChannels; ++i)
        page.AddColorRow(kanal + " " + std::to_string(i), colours[std::size_t(i)]);
    // Determined once before the dialog, so the colour is written back exactly when its row was
    // offered.
    const bool ownBackground = !BackgroundFromPanel && !GetBisteTransparent();
    if (ownBackground)
        page.AddColorRow(TranslateU("Hintergrund"), background);
    page.AddCaptionRow(TranslateU("Hotkeys"));
    for (std::size_t i = 0; i < Hotkeys.size(); ++i)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(i + 1), Hotkeys[i], HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 0, 200);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result != kPropOk)
        return result;
    if (ownBackground)
        SetHintergrundFarbe(background);
    if (Window) {
        for (int i = 0; i < kAnalyserChannels; ++i) {
            TLabel_D* l = Window->Labels[std::size_t(i)];
            TKanalDisplay* s = Window->Strips[std::size_t(i)];
            ShowAsTyped(*l, AnsiToQ(names[std::size_t(i)]));
            s->TraceColour = colours[std::size_t(i)];
            QPalette pal = l->palette();
            // The label takes the colour of its trace, so name and curve can be matched by eye.
            pal.setColor(QPalette::WindowText, WinColor(s->TraceColour));
            l->setPalette(pal);
            s->update();
        }
        // The trigger list still holds the old channel names at this point.
        Window->FillTriggerList();
    }
    return result;
}

// Colours the window's display as well as the element, so the two stay alike when the window is
// docked.
void TFP_Analyser::SetHintergrundFarbe(TColor c)
{
    if (Window) {
        QPalette pal = Window->P_Display->palette();
        pal.setColor(QPalette::Window, WinColor(c));
        Window->P_Display->setPalette(pal);
    }
    TFP_Element::SetHintergrundFarbe(c);
}

void TFP_Analyser::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    // LoadElementData must read these in the same order: the base data, then width, then height.
    WriteRaw16(w, width());
    WriteRaw16(w, height());
}

void TFP_Analyser::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    // Data older than version 3 holds no size, so these defaults apply and nothing further is read
    // from the stream.
    int w = 400, h = 300;
    if (version >= 3) {
        w = ReadRaw16(r);
        h = ReadRaw16(r);
    }
    setGeometry(x(), y(), std::max(1, w), std::max(1, h));
}

// Writes the window's state to a section named after the prefix and the element. The keys must
// match those in LoadSettings, whose check fails if a single one is absent. Without a window
// nothing is written.
void TFP_Analyser::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    if (!Window)
        return;
    const TMyAnalyser& w = *Window;
    const QString s = AnsiToQ(prefix + "." + ElementName);
    file.WriteBool(s, QStringLiteral("TriggerPositiv"), w.TriggerPositiv());
    file.WriteBool(s, QStringLiteral("ToolsVisible"), w.ToolsVisible());
    file.WriteInteger(s, QStringLiteral("TriggerSignal"), w.TriggerIndex());
    file.WriteBool(s, QStringLiteral("SysClock"), w.RB_System->isChecked());
    file.WriteBool(s, QStringLiteral("TimeClock"), w.RB_Time->isChecked());
    file.WriteBool(s, QStringLiteral("ExtClock"), w.RB_Ext->isChecked());
    file.WriteInteger(s, QStringLiteral("SysClockIndex"), w.CB_Systemtakt->currentIndex());
    file.WriteInteger(s, QStringLiteral("TimeClockIndex"), w.CB_TimeBase->currentIndex());
    for (int i = 0; i < kAnalyserChannels; ++i)
        file.WriteString(s, QStringLiteral("ChName%1").arg(i), w.Labels[std::size_t(i)]->text());
    for (int i = 0; i < kAnalyserChannels; ++i)
        file.WriteInteger(s, QStringLiteral("ChColour%1").arg(i), int(w.Strips[std::size_t(i)]->TraceColour));
}

// With checkOnly it merely reports whether the section holds the full set of keys and changes
// nothing. Otherwise it applies the values, and a missing key keeps the current setting because
// that is passed as the default.
bool TFP_Analyser::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString s = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly) {
        QStringList keys = {"TriggerPositiv", "ToolsVisible", "TriggerSignal", "SysClock",
                            "TimeClock",      "ExtClock",     "SysClockIndex", "TimeClockIndex"};
        for (int i = 0; i < kAnalyserChannels; ++i)
            keys << QStringLiteral("ChName%1").arg(i) << QStringLiteral("ChColour%1").arg(i);
        for (const QString& key : keys)
            if (!file.ValueExists(s, key))
                return false;
        return true;
    }
    if (!Window)
        return true;
    TMyAnalyser& w = *Window;
    w.SetTriggerPositiv(file.ReadBool(s, QStringLiteral("TriggerPositiv"), w.TriggerPositiv()));
    w.SetToolsVisible(file.ReadBool(s, QStringLiteral("ToolsVisible"), w.ToolsVisible()));
    w.SetTriggerIndex(file.ReadInteger(s, QStringLiteral("TriggerSignal"), w.TriggerIndex()));
    // The three states are read before any button is changed, since a click on one would alter the
    // defaults of the others.
    const bool sys = file.ReadBool(s, QStringLiteral("SysClock"), w.RB_System->isChecked());
    const bool time = file.ReadBool(s, QStringLiteral("TimeClock"), w.RB_Time->isChecked());
    const bool ext = file.ReadBool(s, QStringLiteral("ExtClock"), w.RB_Ext->isChecked());
    // Going from Sys to a stored Time, the first call unchecks Sys silently, the second clicks
    // Time, which swaps the enabled lists and stops recording, and the third finds Ext already
    // off.
    setRadio(w.RB_System, sys);
    setRadio(w.RB_Time, time);
    setRadio(w.RB_Ext, ext);
    TOscillograph::SelectItem(
        w.CB_Systemtakt, file.ReadInteger(s, QStringLiteral("SysClockIndex"), w.CB_Systemtakt->currentIndex()));
    TOscillograph::SelectItem(
        w.CB_TimeBase, file.ReadInteger(s, QStringLiteral("TimeClockIndex"), w.CB_TimeBase->currentIndex()));
    for (int i = 0; i < kAnalyserChannels; ++i) {
        TLabel_D* l = w.Labels[std::size_t(i)];
        ShowAsTyped(*l, file.ReadString(s, QStringLiteral("ChName%1").arg(i), l->text()));
    }
    for (int i = 0; i < kAnalyserChannels; ++i) {
        TKanalDisplay* strip = w.Strips[std::size_t(i)];
        strip->TraceColour =
            TColor(file.ReadInteger(s, QStringLiteral("ChColour%1").arg(i), int(strip->TraceColour)));
        strip->update();
    }
    // The trigger was selected by position earlier; refilling brings in the loaded names and keeps
    // that position.
    w.FillTriggerList();
    return true;
}

void TFP_Analyser::WriteHtmlDetails(QStringList& lines)
{
    if (!RunTimeAdjustable() || !Window) {
        WriteHtml(lines);
        return;
    }
    TMyAnalyser& w = *Window;
    WriteInstrumentFormHead(*this, lines);
    WriteHtmlSelect(lines, ComboItems(w.TriggerCombo), w.TriggerIndex(), w.TriggerCombo->width(),
                    QToAnsi(w.TriggerCombo->toolTip()), 'T');
    // The clock mode consists of radio buttons, so its list is written by hand. It borrows the
    // trigger list's width times 1.5: 86 becomes 129 pixels.
    lines << AnsiToQ("<select style=\"width:" +
                     std::to_string(RoundEven32(Extended(w.TriggerCombo->width()) * 1.5L)) + "px;\" name=\"Client" +
                     std::to_string(Panel().WebClientNo) + ".FPL" + std::to_string(FrontplattenNR()) + "." +
                     HtmlEscape(GetWebName()) + "\">");
    const std::pair<QRadioButton*, const char*> modes[] = {{w.RB_System, "Sys"}, {w.RB_Time, "Time"}, {w.RB_Ext, "Ext"}};
    for (int k = 0; k < 3; ++k)
        lines << QStringLiteral("<option VALUE=\"K%1\"%2>%3")
                     .arg(k)
                     .arg(modes[k].first->isChecked() ? QStringLiteral("selected") : QString())
                     .arg(QLatin1String(modes[k].second));
    lines << QStringLiteral("</select> Clock mode</BR>");
    WriteHtmlSelect(lines, ComboItems(w.CB_Systemtakt), w.CB_Systemtakt->currentIndex(), w.CB_Systemtakt->width(),
                    QToAnsi(w.CB_Systemtakt->toolTip()), 'S');
    WriteHtmlSelect(lines, ComboItems(w.CB_TimeBase), w.CB_TimeBase->currentIndex(), w.CB_TimeBase->width(),
                    QToAnsi(w.CB_TimeBase->toolTip()), 'I');
    WriteInstrumentFormTail(lines);
}

void TFP_Analyser::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

void TFP_Analyser::WriteHtmlExtra(QStringList& lines)
{
    WriteInstrumentMap(*this, Window, lines);
}

void TFP_Analyser::WebAction(std::uint8_t code)
{
    // The base class gets only those codes that the instrument handling did not take.
    if (!InstrumentWebAction(Window, code))
        TFP_Element::WebAction(code);
}

// Applies a choice sent from the web form: the letter names the list and the number the entry, so
// "K1" selects the Time clock. An empty value or an unknown letter changes no setting.
void TFP_Analyser::WebSubmit(const AnsiString& value)
{
    if (!Window || value.empty())
        return;
    TMyAnalyser& w = *Window;
    const int a = WebSubmitNumber(value);
    // The number comes from outside, so it is checked against the list before use; one out of
    // range is ignored.
    auto inList = [a](const QComboBox* c) { return a >= 0 && a < c->count(); };
    switch (value[0]) {
    case 'I':
        if (inList(w.CB_TimeBase))
            TOscillograph::SelectItem(w.CB_TimeBase, a);
        break;
    case 'K':
        if (a >= 0 && a <= 2)
            w.SelectClock(a);
        break;
    case 'S':
        if (inList(w.CB_Systemtakt))
            TOscillograph::SelectItem(w.CB_Systemtakt, a);
        break;
    case 'T':
        if (inList(w.TriggerCombo)) {
            TOscillograph::SelectItem(w.TriggerCombo, a);
            // Called explicitly after the selection, as in the hotkey action, so the window takes
            // over the new trigger.
            w.TriggerComboChange();
        }
        break;
    default:
        break;
    }
    update();
}

} // namespace mx
