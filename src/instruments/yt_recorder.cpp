/*
 * Collects samples per channel, scrolls a time chart along with them and offers the operation
 * through buttons, menu, hot keys and a web page. The recorder does not sample by itself:
 * OnRecord, OnPlay and OnStop ask its owner to act, AddSample and ShowNewSamples take the data,
 * and SetRunState takes the new state. ButtonClick is the common entry for commands, addressed by
 * the tags in the button table. TimebaseIndex chooses an entry of the time base table, and
 * ApplyTimebase turns it into Period, which in turn clears the samples. View changes set the
 * chart's zoom window first and repaint afterwards.
 */
#include "instruments/yt_recorder.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>

#include "core/colors.h"
#include "core/file_filter.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/chart_text.h"
#include "instruments/instrument_combo.h"
#include "instruments/record_fields.h"
#include "panel/leds.h"
#include "panel/user_text.h"
#include "platform/clock.h"
#include "platform/icons.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TFPGraf)

namespace {

// The period is in seconds; the text is what the selector, the property page and the web form
// show.
struct TimebaseEntry {
    const char* text;
    double period;
};

// The position in this table is what element records, settings and graph files store, so inserting
// or reordering entries changes the meaning of saved data. Entry 3 is "10 ms" with 0.01 s.
constexpr TimebaseEntry kTimebase[kGrafTimebaseCount] = {
    {"1 ms", 0.001}, {"2 ms", 0.002}, {"5 ms", 0.005}, {"10 ms", 0.01},  {"20 ms", 0.02},
    {"50 ms", 0.05}, {"100 ms", 0.1}, {"200 ms", 0.2}, {"500 ms", 0.5},  {"1 s", 1},
    {"2 s", 2},      {"5 s", 5},      {"10 s", 10},    {"30 s", 30},     {"1 min", 60},
    {"2 min", 120},  {"5 min", 300},  {"10 min", 600}, {"20 min", 1200}, {"30 min", 1800},
};

// One switch shared by all sample timers of the process, created on first use.
bool& manualDrive()
{
    static bool manual = false;
    return manual;
}

// ---- raw fields of the element record

void writeRaw(TWriter& w, std::uint64_t v, int n)
{
    // Writes the low byte first whatever the machine's byte order. The buffer limits n to 8. A
    // width of 320 (hexadecimal 0140) with n = 2 goes out as 40, 01.
    std::uint8_t b[8];
    for (int i = 0; i < n; ++i)
        b[i] = std::uint8_t(v >> (8 * i));
    w.Write(b, std::size_t(n));
}

// The counterpart of writeRaw for 1 to 8 bytes, with the result taken as signed.
std::int64_t readRawSigned(TReader& r, int n)
{
    std::uint8_t b[8] = {};
    r.Read(b, std::size_t(n));
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= std::uint64_t(b[i]) << (8 * i);
    // Extends the sign: the bytes FE, FF with n = 2 give FFFE, and filling the upper bits makes it
    // -2. Eight bytes are left out, as they need no extension and a shift by 64 is undefined.
    if (n < 8 && (b[n - 1] & 0x80))
        v |= ~std::uint64_t(0) << (8 * n);
    return std::int64_t(v);
}

// Rounds to an int with ties to even (2.5 gives 2, 3.5 gives 4) and saturates at the limits of
// int, because converting a value outside them is undefined. NaN ends at the lower limit, since it
// is not greater than 0.
int roundIndex(Extended v)
{
    if (!std::isfinite(double(v)))
        return v > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    const Extended r = RoundEven(v);
    if (r > Extended(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (r < Extended(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(r);
}

// Describes one button of the control bar; the member pointer tells the constructor which field of
// TYT_Control receives the created button.
struct ButtonDef {
    QToolButton* TYT_Control::*member;
    int tag, left, top;
    const char* icon; // of the program's icon set
    const char* de;
    const char* en; // nullptr: the German hint stays
    const char* fr;
};

// The tag is the case number in ButtonClick, not the position. The buttons are 22 pixels wide and
// stand in two rows, at top 1 and 23; the gap after the first row's sixth button holds the time
// base selector.
const ButtonDef kButtons[] = {
    {&TYT_Control::SB_Start, 1, 1, 1, "record", "Aufnahme", "Record", "Rec"},
    {&TYT_Control::SB_Stop, 2, 23, 1, "stop", "Stop", "Stop", "Stop"},
    {&TYT_Control::SB_Print, 6, 45, 1, "print", "Drucken", "Print", "Imprimer"},
    {&TYT_Control::SB_Load, 8, 67, 1, "open", "Laden", "Load", "Charger"},
    {&TYT_Control::SB_Save, 7, 89, 1, "save", "Speichern", "Save", "Sauver"},
    {&TYT_Control::SB_Clipboard, 10, 111, 1, "copy", "Zwischenablage", "Clipboard", "Presse-papiers"},
    {&TYT_Control::SB_ZoomPlus, 11, 1, 23, "zoom-y-in", "Zoom Y+", "Zoom +", "Zoomer +"},
    {&TYT_Control::SB_ZoomMinus, 12, 23, 23, "zoom-y-out", "Zoom Y-", "Zoom -", "Zoomer -"},
    {&TYT_Control::sb_ZoomXPlus, 17, 45, 23, "zoom-x-in", "Zoom X+", nullptr, nullptr},
    {&TYT_Control::sb_ZoomXMinus, 18, 67, 23, "zoom-x-out", "Zoom X-", nullptr, nullptr},
    {&TYT_Control::SB_ZoomAll, 5, 89, 23, "zoom-all", "Zoom Alles", "Zoom all", "Zoomer tout"},
    {&TYT_Control::sb_ZoomReset, 14, 111, 23, "zoom-reset", "Zoom Reset", nullptr, "Zoomer reset"},
    {&TYT_Control::sb_PageMinus, 15, 133, 23, "page-previous", "Vorherige Seite", "Previous page",
     "Prochaine précédente"},
    {&TYT_Control::sb_PagePlus, 16, 155, 23, "page-next", "Nächste Seite", "Next page", "Prochaine suivante"},
    {&TYT_Control::SB_YRange, 9, 177, 23, "properties", "Eigenschaften", "", ""},
    {&TYT_Control::SB_Play, 13, 201, 23, "play", "Wiedergabe", "Play", "Play"},
};

// The index in this list is the ListIndex tested by HotkeyAction, and by HotkeyRelease for entry
// 5, so both must change along with it.
const char* kHotkeyActions[] = {" ---",  "= REC", "= STP", "= PLY", "= CPY", "= PRT", "= ZM+",
                                "= ZM-", "= ZMA", "= ZMR", "= SC+", "= SC-", "= TB+", "= TB-"};

} // namespace

const char* GrafTimebaseText(int index)
{
    return index >= 0 && index < kGrafTimebaseCount ? kTimebase[index].text : "";
}

// Returns 0 for an index outside the table, so a caller that divides by the period has to test for
// it.
double GrafTimebasePeriod(int index)
{
    return index >= 0 && index < kGrafTimebaseCount ? kTimebase[index].period : 0;
}

// ---- TSampleTimer
// -------------------------------------------------------------------------------------------

TSampleTimer::TSampleTimer() : m_timer(10)
{
    // The tick goes through Fire, so a timed call and a call by hand pass the same conditions.
    m_timer.OnTick = [this] { Fire(); };
}

// Returns the former setting so that a caller can restore it. Timers already running go on; the
// switch is read at their next SetEnabled.
bool TSampleTimer::SetManualDrive(bool manual)
{
    const bool previous = manualDrive();
    manualDrive() = manual;
    return previous;
}

void TSampleTimer::SetInterval(int ms)
{
    m_timer.SetInterval(ms);
}

// The enabled state is remembered even under manual drive, where the real timer stays off, so that
// Fire called by hand still works.
void TSampleTimer::SetEnabled(bool on)
{
    m_enabled = on;
    // Enabling starts the schedule anew, as a started QTimer does.
    m_timer.SetEnabled(false);
    if (on && !manualDrive())
        m_timer.SetEnabled(true);
}

// Does nothing while the timer is disabled or has no handler, also when called directly.
void TSampleTimer::Fire()
{
    if (m_enabled && OnTimer)
        OnTimer();
}

// ---- TYT_Control
// --------------------------------------------------------------------------------------------

TYT_Control::TYT_Control(QWidget* parent) : QFrame(parent)
{
    resize(453, 45);
    P_Speedbar = new QFrame(this);
    P_Speedbar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    P_Speedbar->setGeometry(0, 0, 453, 45);
    // Creates the buttons from the table. The "tag" property carries the command number to the
    // TFPGraf constructor, which connects the clicks.
    for (const ButtonDef& d : kButtons) {
        auto* b = new QToolButton(P_Speedbar);
        b->setGeometry(d.left, d.top, 22, 22);
        b->setAutoRaise(true);
        b->setIcon(ProgramIcon(QLatin1String(d.icon)));
        b->setIconSize(QSize(16, 16));
        b->setProperty("tag", d.tag);
        this->*d.member = b;
        Buttons.push_back(b);
    }
    TB_Combo = new QComboBox(P_Speedbar);
    TB_Combo->setGeometry(133, 1, 65, 22);
    TB_Combo->setMaxVisibleItems(32);
    StyleInstrumentCombo(*TB_Combo);
    // Added in table order, so the selected index is the time base index itself. Sorting the items
    // would break that.
    for (const TimebaseEntry& e : kTimebase)
        TB_Combo->addItem(QString::fromLatin1(e.text));
    Panel1 = new QFrame(P_Speedbar);
    StatusLabel = new QLabel(Panel1);
    xPosLabel = new QLabel(Panel1);
    yPosLabel = new QLabel(Panel1);
    StatusLabel->setGeometry(2, 1, 111, 14);
    xPosLabel->setGeometry(2, 15, 111, 14);
    yPosLabel->setGeometry(2, 29, 111, 14);
    TranslateHints();
}

// German is the base text; languages 1 and 2 replace it where the table has one. "Zoom X+" has
// neither and keeps its German hint in all languages. The button with tag 9 gets its hint from the
// translation table instead.
void TYT_Control::TranslateHints()
{
    const int lang = LanguageIndex();
    for (const ButtonDef& d : kButtons) {
        QString hint = QString::fromUtf8(d.de);
        if (d.tag == 9)
            hint = AnsiToQ(TranslateU("Eigenschaften"));
        else if (lang == 1 && d.en)
            hint = QString::fromUtf8(d.en);
        else if (lang == 2 && d.fr)
            hint = QString::fromUtf8(d.fr);
        (this->*d.member)->setToolTip(hint);
    }
    TB_Combo->setToolTip(AnsiToQ(TranslateU("Abtastrate")));
}

void TYT_Control::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    P_Speedbar->setGeometry(0, 0, width(), height());
    // Keeps the readout at the right end, 115 wide with 2 pixels to spare: a bar of 453 places it
    // at 336. The lower bound of 0 keeps it from moving out to the left of a narrow bar.
    Panel1->setGeometry(std::max(0, width() - 115 - 2), 1, 115, std::max(0, height() - 2));
}

// ---- TFPGraf
// ------------------------------------------------------------------------------------------------

TFPGraf::TFPGraf()
{
    buildMenu();
    BevelOuter = bvLowered;
    BevelWidth = 1;
    ControlBar = new TYT_Control(this);
    ControlBar->setAutoFillBackground(true);
    // All buttons end in ButtonClick with their tag, so a new button needs a table entry and a
    // case there, but no connection of its own.
    for (QToolButton* b : ControlBar->Buttons) {
        const int tag = b->property("tag").toInt();
        connect(b, &QToolButton::clicked, this, [this, tag] { ButtonClick(tag); });
    }
    // QComboBox sends activated for a choice by the user, not for setCurrentIndex. Code that sets
    // the index and wants the choice taken over must call TimebaseComboChange itself.
    connect(ControlBar->TB_Combo, &QComboBox::activated, this, [this](int) { TimebaseComboChange(); });
    // Never smaller than the whole control bar over a chart of its height: its buttons stay whole and usable.
    setMinimumSize(ControlBar->P_Speedbar->width(), 2 * ControlBar->P_Speedbar->height());

    Chart = new TGraf(this);
    Chart->SetFrameStyle(0, 0, 0, 0);
    Chart->SetTimeMode(tmZeit);
    Chart->AutoZoom = false;
    Chart->Raster->OnCursorInfo = [this](TRaster*) { showCursorReadout(); };
    Chart->SetStartZeit(DateTimeToDays(GetClock().Now()));
    Chart->PrintSize = 0.5;
    Chart->PrintSizePosition = 120;
    Chart->PrintCentered = true;
    Chart->PrinterIndex = -1;
    // One curve per channel. The channel loops index Curves up to kGrafChannels, so fewer curves
    // would read past the end.
    const TColor colours[kGrafChannels] = {0x0000FF, 0xFF0000, 0x008000, 0xFF00FF};
    for (TColor c : colours)
        Chart->AddCurve().Color = c;
    ShowAsTyped(*Chart->YUnitLabel, AnsiToQ(yRangeUnit));
    Chart->YUnitLabel->adjustSize();

    // A child of the chart, not of the control bar, so it stays reachable when the bar is hidden.
    ToggleButton = new QToolButton(Chart);
    ToggleButton->setAutoRaise(true);
    ToggleButton->resize(15, 15);
    connect(ToggleButton, &QToolButton::clicked, this, [this] { SetBedienteilSichtbar(!m_controlsVisible); });

    // The period of the time base the selector shows (entry 0, "1 ms"): a new recorder records at what it
    // shows, and stores what it reads back.
    Period = GrafTimebasePeriod(TimebaseIndex);
    resize(320, 192);
    layoutParts();
    // Keeps the chart's time range and sets just the value range.
    Chart->SetZoomWindow(Chart->View().XMin, Chart->View().XMax, yRangeLow, yRangeHigh);
    // With no samples yet this puts the window before time 0, ready for the first sample to come
    // in from the right.
    ShowNewSamples(1);
    Hint = Lang3("Y(t)-Schreiber", "Y(t)-Plotter", "Plotteur-Y(t)");
    SetBedienteilSichtbar(true);
    SetHintergrundFarbe(0xFFFFFF);
    ControlBar->TranslateHints();
    CreateHotkeys(
        10, [this](THotkey& hk) { HotkeyAction(hk); }, [this](THotkey& hk) { HotkeyRelease(hk); });
    HotkeyNames.assign(std::begin(kHotkeyActions), std::end(kHotkeyActions));
    const QSignalBlocker block(ControlBar->TB_Combo);
    ControlBar->TB_Combo->setCurrentIndex(TimebaseIndex);
}

// Stops the timer and drops its handler first, so no tick can reach a recorder whose parts are
// being destroyed.
TFPGraf::~TFPGraf()
{
    Timer.SetEnabled(false);
    Timer.OnTimer = nullptr;
}

// No name stays no path, rather than being resolved to some location in the data folders.
QString TFPGraf::ImportPath() const
{
    return ImportFile.empty() ? QString() : ResolveDataFile(ImportFile);
}

// Separators are stored in MenuEntries too, so positions count them. UpdateMenu and
// SetPlaybackOffered address entries by position and must be adapted when the list changes.
void TFPGraf::buildMenu()
{
    PopupMenu = new QMenu(this);
    struct Entry {
        const char *de, *en, *fr;
        int tag;
    };
    const Entry entries[] = {
        {"Aufnahme", "Record", "Record", 1},
        {"Wiedergabe", "Play", "Play", 13},
        {"Stop", "Stop", "Stop", 2},
        {"-", "-", "-", 0},
        {"Einstellungen...", "Settings...", "Setup...", 9},
        {"-", "-", "-", 0},
        {"Zoom alles", "Zoom all", "Zoomer tout", 5},
        {"Zoom reset", "Zoom reset", "Zoom reset", 14},
        {"-", "-", "-", 0},
        {"Laden...", "Load...", "Charger...", 8},
        {"Speichern...", "Save...", "Sauver...", 7},
        {"Drucken...", "Print...", "Imprimer...", 6},
        {"Zwischenablage", "Clipboard", "Presse-papiers", 10},
    };
    for (const Entry& e : entries) {
        QAction* a = nullptr;
        if (e.tag == 0) {
            a = PopupMenu->addSeparator();
        } else {
            a = PopupMenu->addAction(Lang3Q(e.de, e.en, e.fr));
            const int tag = e.tag;
            connect(a, &QAction::triggered, this, [this, tag] { ButtonClick(tag); });
        }
        MenuEntries.push_back(a);
    }
    // The recording state may change between two uses of the menu, so the entries are updated each
    // time it is about to open.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { UpdateMenu(); });
}

void TFPGraf::UpdateMenu()
{
    // Entries 6, 8, 9 and 10 (counted from 1) only while idle.
    for (int i : {5, 7, 8, 9})
        MenuEntries[std::size_t(i)]->setEnabled(!Recording);
}

// Entry 1 is "Wiedergabe"; the button and the menu entry are switched together so that neither
// offers what the other hides.
void TFPGraf::SetPlaybackOffered(bool offered)
{
    ControlBar->SB_Play->setVisible(offered);
    MenuEntries[1]->setVisible(offered);
}

void TFPGraf::contextMenuEvent(QContextMenuEvent* e)
{
    if (!ElementEnabled())
        return;
    PopupMenu->popup(e->globalPos());
    e->accept();
}

// Divides the space inside the frame between chart and control bar. With a height of 192 and a
// frame of 1, 190 remain: 45 for the bar at the bottom and 145 for the chart.
void TFPGraf::layoutParts()
{
    const int fw = FrameWidth();
    const QRect inner(fw, fw, std::max(0, width() - 2 * fw), std::max(0, height() - 2 * fw));
    int chartHeight = inner.height();
    if (m_controlsVisible) {
        const int barHeight = std::min(45, inner.height());
        // QRect::bottom() is the last row inside the rectangle, hence the 1 added before
        // subtracting the height.
        ControlBar->setGeometry(inner.left(), inner.bottom() + 1 - barHeight, inner.width(), barHeight);
        chartHeight -= barHeight;
    }
    Chart->setGeometry(inner.left(), inner.top(), inner.width(), std::max(0, chartHeight));
    Chart->Relayout();
    // The button is 15 high, so 16 leaves one pixel free below it.
    ToggleButton->move(1, std::max(0, Chart->height() - 16));
    ToggleButton->raise();
}

void TFPGraf::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    layoutParts();
}

// The layout runs last, because hiding the bar gives its height to the chart and showing it takes
// it back.
void TFPGraf::SetBedienteilSichtbar(bool visible)
{
    m_controlsVisible = visible;
    ControlBar->setVisible(visible);
    ToggleButton->setIcon(ProgramIcon(visible ? QStringLiteral("bar-hide") : QStringLiteral("bar-show")));
    ControlBar->raise();
    layoutParts();
}

void TFPGraf::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
}

void TFPGraf::SetHintergrundFarbe(TColor c)
{
    // Compared before the base class stores the new colour; afterwards the two would be equal. An
    // unchanged colour leaves the chart's own plot and axis colours as they are.
    const bool changed = c != HintergrundFarbe();
    TFP_Element::SetHintergrundFarbe(c);
    if (changed) {
        Chart->SetPlotColor(c);
        Chart->SetAxisColor(c);
    }
}

void TFPGraf::SetTextColour(TColor c)
{
    m_textColour = c;
    Chart->SetTextColor(c);
}

void TFPGraf::SetStatus(const QString& text, TColor colour)
{
    QLabel* l = ControlBar->StatusLabel;
    ShowAsTyped(*l, text);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, WinColor(colour));
    l->setPalette(pal);
    // Qt may interpret a tool tip as rich text, so the status text is prepared for that
    // separately.
    l->setToolTip(AsTyped(text, ShownIn::RichText));
}

QString TFPGraf::StatusText() const
{
    return ControlBar->StatusLabel->text();
}

// ---- samples and view
// ---------------------------------------------------------------------------------------

std::size_t TFPGraf::MaxSampleCount() const
{
    // The longest channel decides how far the time axis reaches, as channels may hold different
    // numbers of samples.
    std::size_t n = 0;
    for (int i = 0; i < kGrafChannels; ++i)
        n = std::max(n, SampleCount(i));
    return n;
}

// Stores one sample without drawing it; ShowNewSamples moves the view. An unknown channel is
// ignored.
void TFPGraf::AddSample(int channel, double t, double y)
{
    if (channel < 0 || channel >= kGrafChannels)
        return;
    TChannel& points = Chart->Curves[std::size_t(channel)]->Points;
    points.Append(t, y);
    // Tested after the append, so the sample that fills the channel is handed over before the
    // owner is asked to stop.
    if (points.Count() >= kGrafChannelFull && OnStop)
        OnStop(this);
}

// The value axis is left out when just the time has moved, which saves work on each scroll.
void TFPGraf::repaintChart(bool valueAxis)
{
    Chart->Raster->update();
    Chart->XScale->update();
    if (valueAxis)
        Chart->YScale->update();
}

// Moves the view to the newest samples in one of three ways: fit everything with AutoZoom, a fixed
// TimeWindow in seconds, or otherwise one sample per pixel. The value range is kept in the last
// two.
void TFPGraf::ShowNewSamples(int n)
{
    if (Chart->AutoZoom) {
        ZoomAll();
        return;
    }
    const std::size_t count = MaxSampleCount();
    // Time follows from the count. With a period of 0.01 s, 500 samples and a chart 300 pixels
    // wide, the end is 5, the span 3, and the window without TimeWindow runs from 2 to 4.99.
    const Extended tEnd = Period * Extended(count);
    const Extended span = Period * Extended(Chart->Raster->width());
    const TChartView v = Chart->View();
    if (TimeWindow > 0) {
        Chart->SetZoomWindow(tEnd - TimeWindow, tEnd, v.YMin, v.YMax);
        Clock& clock = GetClock();
        const std::int64_t now = clock.PerformanceCounter();
        const std::int64_t freq = std::max<std::int64_t>(1, clock.PerformanceFrequency());
        const int plotWidth = std::max(1, Chart->PlotPanel->width());
        // Repaints once the time worth one pixel has passed: a window of 10 s on 500 pixels
        // repaints at most every 0.02 s. The zoom window is still set on each call, so a later
        // repaint shows the current position.
        if (Extended(now - LastRepaint) / Extended(freq) >= TimeWindow / plotWidth) {
            repaintChart(false);
            LastRepaint = now;
        }
        return;
    }
    Chart->SetZoomWindow(tEnd - span, tEnd - Period, v.YMin, v.YMax);
    // Scrolling shifts what is already drawn; with fewer than two samples the chart is drawn anew.
    if (count >= 2)
        Chart->SoftScroll(n);
    else
        repaintChart(false);
}

// Restores the configured value range and, with a fixed time window, starts it at 0; otherwise the
// time range stays. It does not repaint, that is left to the callers.
void TFPGraf::resetView()
{
    const TChartView v = Chart->View();
    if (TimeWindow > 0)
        Chart->SetZoomWindow(0, TimeWindow, yRangeLow, yRangeHigh);
    else
        Chart->SetZoomWindow(v.XMin, v.XMax, yRangeLow, yRangeHigh);
}

// The channels are emptied before ShowNewSamples, which computes its window from the sample count.
// The final repaint includes the value axis because resetView may have changed its range.
void TFPGraf::ClearSamples()
{
    for (auto& c : Chart->Curves)
        c->Points.Clear();
    Chart->Raster->ClearAnnotations();
    resetView();
    ShowNewSamples(1);
    repaintChart(true);
}

void TFPGraf::ZoomAll()
{
    // While recording the view follows the samples, so a zoom by the user is ignored; with
    // AutoZoom this call comes from ShowNewSamples and has to pass.
    if (Recording && !Chart->AutoZoom)
        return;
    double tMin = 1e30, tMax = -1e30, yMin = 1e30, yMax = -1e30;
    for (int i = 0; i < kGrafChannels; ++i) {
        const TChannel& ch = Channel(i);
        if (ch.Empty())
            continue;
        // In an ordered channel the first and last sample bound the time, so the full scan is
        // needed for unordered ones alone.
        if (ch.TimeOrdered()) {
            tMin = std::min(tMin, ch[0].t);
            tMax = std::max(tMax, ch[ch.Count() - 1].t);
        } else {
            for (const TSample& s : ch.Samples()) {
                tMin = std::min(tMin, s.t);
                tMax = std::max(tMax, s.t);
            }
        }
        double lo = 0, hi = 0;
        if (ch.RangeMinMax(0, ch.Count(), lo, hi)) {
            yMin = std::min(yMin, lo);
            yMax = std::max(yMax, hi);
        }
    }
    // A constant signal has no height to scale, so the range is widened: a steady 5 is shown from
    // -99995 to 100005.
    if (yMin == yMax) {
        yMin -= 100000;
        yMax += 100000;
    }
    Chart->SetZoomWindow(tMin, tMax, yMin, yMax);
    repaintChart(true);
}

void TFPGraf::ZoomReset()
{
    resetView();
    repaintChart(true);
}

// Moves on by exactly one window: 2 to 5 becomes 5 to 8. The value range returns to the configured
// one, and the data's end is no limit.
void TFPGraf::PagePlus()
{
    const TChartView v = Chart->View();
    const Extended w = v.XMax - v.XMin;
    Chart->SetZoomWindow(v.XMax, v.XMax + w, yRangeLow, yRangeHigh);
    repaintChart(false);
}

// The mirror of PagePlus: 2 to 5 becomes -1 to 2, so times before 0 can come into view.
void TFPGraf::PageMinus()
{
    const TChartView v = Chart->View();
    const Extended w = v.XMax - v.XMin;
    Chart->SetZoomWindow(v.XMin - w, v.XMin, yRangeLow, yRangeHigh);
    repaintChart(false);
}

// Not limited to existing samples: with a period of 0.01 s and a view that starts at -3 the result
// is -300. Callers must bound it before indexing a channel.
int TFPGraf::FirstVisibleIndex() const
{
    return Period > 0 ? roundIndex(Chart->View().XMin / Period) : 0;
}

int TFPGraf::LastVisibleIndex() const
{
    return Period > 0 ? roundIndex(Chart->View().XMax / Period) : 0;
}

// An index outside the table leaves Period alone and shows no entry in the selector. A valid one
// goes through SetPeriod, which clears the samples even if the period is the same.
void TFPGraf::ApplyTimebase()
{
    if (TimebaseIndex >= 0 && TimebaseIndex < kGrafTimebaseCount)
        SetPeriod(kTimebase[TimebaseIndex].period);
    const QSignalBlocker block(ControlBar->TB_Combo);
    ControlBar->TB_Combo->setCurrentIndex(
        TimebaseIndex >= 0 && TimebaseIndex < kGrafTimebaseCount ? TimebaseIndex : -1);
}

// Changes the sampling period and restarts a running recording or playback with it. The samples of
// a recording are dropped, as they were taken at another rate; those being played back stay.
void TFPGraf::SetPeriod(Extended seconds)
{
    Period = seconds;
    if (OnTimebaseChange)
        OnTimebaseChange(this);
    if (!Playing)
        ClearSamples();
    if (Recording) {
        // Remembered before OnStop, since stopping may call SetRunState(false), which resets
        // Playing.
        const bool wasPlaying = Playing;
        if (OnStop)
            OnStop(this);
        if (wasPlaying) {
            if (OnPlay)
                OnPlay(this);
        } else if (OnRecord) {
            OnRecord(this);
        }
    }
}

// Brings chart, labels and selector in line with the run state. For playback, Playing must be set
// before this is called with true, because the play cursor's visibility is taken from it.
// Switching off resets Playing itself.
void TFPGraf::SetRunState(bool on)
{
    Recording = on;
    Chart->Running = on;
    Chart->Raster->Locked = on;
    Chart->XUnitLabel->setVisible(!on);
    ControlBar->xPosLabel->clear();
    ControlBar->yPosLabel->clear();
    // Locks the time base during a run; HotkeyAction tests this same state before it steps the
    // selector.
    ControlBar->TB_Combo->setEnabled(!on);
    if (!on)
        Playing = false;
    Chart->PlayCursor->setVisible(Playing);
}

void TFPGraf::showCursorReadout()
{
    ControlBar->xPosLabel->setText(AnsiToQ(Chart->Raster->XText));
    ShowAsTyped(*ControlBar->yPosLabel, AnsiToQ(Chart->Raster->YText + " " + yRangeUnit));
}

// Takes over the index alone. Period keeps its value until ApplyTimebase runs, so choosing an
// entry does not clear the samples.
void TFPGraf::TimebaseComboChange()
{
    TimebaseIndex = std::int16_t(ControlBar->TB_Combo->currentIndex());
}

// ---- files
// --------------------------------------------------------------------------------------------------

bool TFPGraf::SaveGraphFile(const QString& path, QString* error)
{
    // The chart requires a string for its message, whereas the caller may pass no pointer for it.
    QString e;
    const bool ok = Chart->SaveGrf(path, TimebaseIndex, e);
    if (error)
        *error = e;
    return ok;
}

bool TFPGraf::LoadGraphFile(const QString& path, QString* error)
{
    QString e;
    // The callback clears the recorder and sets the time base from the document. ApplyTimebase
    // clears the samples, so done after LoadGrf has returned it would wipe the curves just loaded.
    const bool ok = Chart->LoadGrf(path, e, [this](const TGrfDocument& doc) {
        ClearSamples();
        TimebaseIndex = doc.LegacyForm ? std::int16_t(kGrfLegacyTimebase) : doc.TimebaseIndex;
        ApplyTimebase();
    });
    // The view is reapplied after a successful load alone; on failure the message is passed on
    // instead.
    if (ok)
        Chart->ReapplyView();
    if (error)
        *error = e;
    return ok;
}

// ---- buttons, menu and hot keys
// -----------------------------------------------------------------------------

void TFPGraf::ButtonClick(int tag)
{
    // The command numbers come from the button table and are shared by the menu, the hot keys and
    // WebAction. An unknown number does nothing.
    switch (tag) {
    case 1:
        // A recording starts empty: the old samples go before the owner is told to start.
        ClearSamples();
        if (OnRecord)
            OnRecord(this);
        break;
    case 2:
        if (OnStop)
            OnStop(this);
        Chart->Raster->update();
        break;
    case 3:
        ClearSamples();
        break;
    case 5:
        ZoomAll();
        break;
    case 6:
        Chart->ShowPrintPreview();
        break;
    case 7:
    case 8: {
        const bool save = tag == 7;
        const QString filter = QtFileFilter(QStringLiteral("Graph (*.GRF)|*.GRF"));
        QString path = save ? QFileDialog::getSaveFileName(this, QString(), QString(), filter)
                            : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
        // A name typed without an extension gets one: "curve" becomes "curve.GRF", while
        // "curve.dat" stays as typed.
        if (save && !path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".GRF");
        // An empty path means the dialog was cancelled, which is no error and shows no message.
        if (path.isEmpty())
            break;
        QString error;
        if (!(save ? SaveGraphFile(path, &error) : LoadGraphFile(path, &error)))
            ShowMessage(FileMessageText(MessageName(), error, QString()));
        break;
    }
    case 9:
        EditElementProperties();
        break;
    case 10:
        Chart->CopyToClipboard();
        break;
    case 11:
        Chart->ZoomYIn();
        break;
    case 12:
        Chart->ZoomYOut();
        break;
    case 13:
        if (OnPlay)
            OnPlay(this);
        break;
    case 14:
        ZoomReset();
        break;
    case 15:
        PageMinus();
        break;
    case 16:
        PagePlus();
        break;
    case 17:
        Chart->ZoomXIn();
        break;
    case 18:
        Chart->ZoomXOut();
        break;
    default:
        break;
    }
}

// Translates list positions into commands, for example 3 ("= PLY") into button 13. Entry 5 is
// missing here because printing waits for the release of the key.
void TFPGraf::HotkeyAction(THotkey& hk)
{
    QComboBox* combo = ControlBar->TB_Combo;
    switch (hk.ListIndex()) {
    case 1:
        ButtonClick(1);
        break;
    case 2:
        ButtonClick(2);
        break;
    case 3:
        ButtonClick(13);
        break;
    case 4:
        Chart->CopyToClipboard();
        break;
    case 6:
        Chart->ZoomYIn();
        break;
    case 7:
        Chart->ZoomYOut();
        break;
    case 8:
        ZoomAll();
        break;
    case 9:
        ZoomReset();
        break;
    case 10:
        PagePlus();
        break;
    case 11:
        PageMinus();
        break;
    case 12:
        // Steps the time base while the selector is enabled, thus not during a run, and stops at
        // the last entry. From no selection (-1) it goes to entry 0. Setting the index in code
        // sends no activated signal, hence the explicit call.
        if (combo->isEnabled() && combo->currentIndex() < combo->count() - 1) {
            combo->setCurrentIndex(combo->currentIndex() + 1);
            TimebaseComboChange();
        }
        break;
    case 13:
        // Requires an index above 0, so neither the first entry nor an empty selection steps back.
        if (combo->isEnabled() && combo->currentIndex() > 0) {
            combo->setCurrentIndex(combo->currentIndex() - 1);
            TimebaseComboChange();
        }
        break;
    default:
        break;
    }
}

void TFPGraf::HotkeyRelease(THotkey& hk)
{
    if (hk.ListIndex() == 5)
        Chart->Print();
}

// ---- property page
// ------------------------------------------------------------------------------------------

int TFPGraf::EditElementProperties()
{
    // Works on local copies, so leaving the page with anything but OK changes none of the copied
    // values. The hot keys are passed as the recorder's own and are not assigned afterwards.
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 0;
    // The numbers apply on OK, and only as edited: a range typed with more digits keeps them.
    Extended low = yRangeLow, high = yRangeHigh, window = TimeWindow;
    AnsiString unit = yRangeUnit;
    int timebase = TimebaseIndex;
    // "Relativ" and "Absolut" are the time modes 1 and 2; a chart of plain x values (0) shows neither and
    // keeps its mode unless one is chosen.
    int display = int(Chart->TimeMode()) - 1;
    TColor curveColours[kGrafChannels];
    int penWidths[kGrafChannels];
    for (int i = 0; i < kGrafChannels; ++i) {
        curveColours[i] = Chart->Curves[std::size_t(i)]->Color;
        penWidths[i] = Chart->Curves[std::size_t(i)]->PenWidth;
    }
    TColor background = HintergrundFarbe();
    TColor grid = Chart->Raster->GridColor;
    TColor zero = Chart->Raster->ZeroLineColor;
    TColor text = m_textColour;
    AnsiString prefix = FilePrefix, import = ImportFile, hint = Hint;
    bool overwrite = OverwriteFile, soft = Chart->SoftScrolling, autoZoom = Chart->AutoZoom;

    page.AddCaptionRow(TranslateU("Bereich"));
    page.AddRangeRow(TranslateU("Bereich"), EditedFloat(low), EditedFloat(high));
    page.AddEditRow(TranslateU("Einheit"), unit, 10, 64);
    page.AddCaptionRow(TranslateU("Zeitbasis"));
    // Kept in table order, so the number the page returns is a time base index.
    std::vector<AnsiString> texts;
    for (const TimebaseEntry& e : kTimebase)
        texts.emplace_back(e.text);
    page.AddComboRow(TranslateU("Abtastrate"), timebase, texts, 120);
    page.AddComboRow(TranslateU("Anzeige"), display, {"Relativ", "Absolut"}, 120);
    page.AddEditRow(TranslateU("Zeitfenster") + " [s]", EditedFloat(window), 10, 64);
    page.AddCaptionRow(TranslateU("Farbe"));
    for (int i = 0; i < kGrafChannels; ++i)
        page.AddColorRow(TranslateU("Kanal") + " " + std::to_string(i + 1), curveColours[i]);
    page.AddCaptionRow(TranslateU("Stiftbreite"));
    for (int i = 0; i < kGrafChannels; ++i)
        page.AddSpinRow(TranslateU("Kanal") + " " + std::to_string(i + 1), penWidths[i], 0, 10, 64);
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Hintergrund"), background);
    page.AddColorRow(TranslateU("Raster"), grid);
    page.AddColorRow(TranslateU("Nulllinien"), zero);
    page.AddColorRow(TranslateU("Text"), text);
    page.AddCaptionRow(TranslateU("Export"));
    page.AddEditRow(TranslateU("Dateipräfix"), prefix, 0, 120);
    page.AddCheckRow(TranslateU("Datei überschreiben"), overwrite);
    page.AddCaptionRow(TranslateU("Import"));
    page.AddFileRow(TranslateU("Datei"), import, 0, 200, "Graph (*.GRF)|*.GRF", "GRF");
    page.AddCaptionRow(TranslateU("Hotkeys"));
    for (std::size_t i = 0; i < Hotkeys.size(); ++i)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(i + 1), Hotkeys[i], HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddCheckRow("Soft-Scrolling", soft);
    page.AddCheckRow("Auto-Zoom", autoZoom);
    page.AddEditRow(TranslateU("Hinweistext"), hint, 0, 200);

    const int result = page.ShowModal();
    if (result != kPropOk)
        return result;
    Chart->SetTimeMode(TTimeMode(display + 1));
    // Applying a time base clears the samples, so it happens just for a real change; otherwise
    // confirming a new colour would erase a recording.
    if (timebase != TimebaseIndex) {
        TimebaseIndex = std::int16_t(timebase);
        ApplyTimebase();
    }
    yRangeUnit = unit.substr(0, 10);
    yRangeLow = low;
    yRangeHigh = high;
    TimeWindow = window;
    for (int i = 0; i < kGrafChannels; ++i) {
        Chart->Curves[std::size_t(i)]->Color = curveColours[i];
        Chart->Curves[std::size_t(i)]->PenWidth = penWidths[i];
    }
    SetHintergrundFarbe(background);
    Chart->Raster->GridColor = grid;
    Chart->Raster->ZeroLineColor = zero;
    SetTextColour(text);
    FilePrefix = prefix;
    OverwriteFile = overwrite;
    ImportFile = import;
    Chart->SoftScrolling = soft;
    Chart->AutoZoom = autoZoom;
    Hint = hint;
    ShowAsTyped(*Chart->YUnitLabel, AnsiToQ(yRangeUnit));
    Chart->YUnitLabel->adjustSize();
    // Follows the assignment of the value range and the time window, from which it builds the
    // view.
    resetView();
    repaintChart(true);
    return result;
}

// ---- element record
// -----------------------------------------------------------------------------------------

void TFPGraf::SaveElementData(TWriter& w)
{
    // The sequence and the field widths are the format that LoadElementData reads back. Later
    // additions stand at the end, where the version number tells whether they are present.
    TFP_Element::SaveElementData(w);
    writeRaw(w, std::uint16_t(std::int16_t(width())), 2);
    writeRaw(w, std::uint16_t(std::int16_t(height())), 2);
    WriteRawReal48(w, Period);
    WriteRawReal48(w, yRangeLow);
    WriteRawReal48(w, yRangeHigh);
    WriteCountedString(w, yRangeUnit, 11);
    writeRaw(w, Chart->SoftScrolling ? 1 : 0, 1);
    writeRaw(w, std::uint16_t(TimebaseIndex), 2);
    w.WriteBoolean(Chart->AutoZoom);
    // The number of curves is not stored; reading relies on the same number having been created in
    // the constructor.
    for (const auto& c : Chart->Curves)
        w.WriteInteger(std::int32_t(c->Color));
    w.WriteInteger(std::int32_t(Chart->Raster->GridColor));
    w.WriteInteger(std::int32_t(Chart->Raster->ZeroLineColor));
    w.WriteInteger(std::int32_t(m_textColour));
    for (const auto& c : Chart->Curves)
        w.WriteInteger(std::int32_t(c->PenWidth));
    w.WriteString(FilePrefix);
    w.WriteString(ImportFile);
    w.WriteBoolean(OverwriteFile);
    w.WriteBoolean(m_controlsVisible);
    w.WriteInteger(std::int32_t(Chart->TimeMode()));
    WriteChartPrintSettings(w, *Chart);
    w.WriteFloat(TimeWindow);
}

void TFPGraf::LoadElementData(TReader& r, int version)
{
    // Reads the fields in the order SaveElementData writes them. Fields a record's version lacks
    // keep their present values.
    TFP_Element::LoadElementData(r, version);
    const int w = int(readRawSigned(r, 2));
    const int h = int(readRawSigned(r, 2));
    // Read before ApplyTimebase on purpose: a listed time base replaces this value, an unlisted
    // one leaves it in force.
    Period = ReadRawReal48(r);
    yRangeLow = ReadRawReal48(r);
    yRangeHigh = ReadRawReal48(r);
    yRangeUnit = ReadCountedString(r, 11);
    ShowAsTyped(*Chart->YUnitLabel, AnsiToQ(yRangeUnit));
    Chart->YUnitLabel->adjustSize();
    Chart->SoftScrolling = readRawSigned(r, 1) != 0;
    // A rate the list lacks stays the recorder's: its period stays, the list shows none.
    TimebaseIndex = std::int16_t(StoredChoice(readRawSigned(r, 2), 0, kGrafTimebaseCount - 1,
                                              UnknownChoice::Keep, TranslateU("Abtastrate")));
    // Before version 3 the indexes counted from a later start of the list: a stored 0 becomes 6,
    // "100 ms".
    if (version < 3)
        TimebaseIndex = std::int16_t(TimebaseIndex + 6);
    ApplyTimebase();
    resize(std::max(1, w), std::max(1, h));
    if (version >= 40) {
        Chart->AutoZoom = r.ReadBoolean();
        for (auto& c : Chart->Curves)
            c->Color = TColor(r.ReadInteger());
        Chart->Raster->GridColor = TColor(r.ReadInteger());
        Chart->Raster->ZeroLineColor = TColor(r.ReadInteger());
        SetTextColour(TColor(r.ReadInteger()));
        // The range 0 to 10 is the same one the property page offers for pen widths.
        for (auto& c : Chart->Curves)
            c->PenWidth = ReadChoice(r, 0, 10, UnknownChoice::Refuse, TranslateU("Stiftbreite"));
        FilePrefix = r.ReadString();
        // The name stays as the user chose it; an import looks it up (ImportPath).
        ImportFile = r.ReadString();
        OverwriteFile = r.ReadBoolean();
        SetBedienteilSichtbar(r.ReadBoolean());
        Chart->SetTimeMode(TTimeMode(ReadChoice(r, 3, UnknownChoice::Refuse, TranslateU("Anzeige"))));
        ReadChartPrintSettings(r, *Chart);
    }
    // Stands behind the print settings, so a version 40 record ends before it and TimeWindow stays
    // as it was.
    if (version >= 41)
        TimeWindow = r.ReadFloat();
    // Layout first, then the view from the loaded ranges, then the repaint that shows both.
    layoutParts();
    resetView();
    repaintChart(true);
}

// ---- settings
// -----------------------------------------------------------------------------------------------

void TFPGraf::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    // Stores the index of the time base but not Period, which ApplyTimebase derives again on
    // loading. Colours, pens and file names belong to the element record alone.
    const QString s = AnsiToQ(prefix + "." + ElementName);
    file.WriteFloat(s, QStringLiteral("yRangeLow"), double(yRangeLow));
    file.WriteFloat(s, QStringLiteral("yRangeHigh"), double(yRangeHigh));
    file.WriteString(s, QStringLiteral("yRangeUnit"), AnsiToQ(yRangeUnit));
    file.WriteInteger(s, QStringLiteral("TimebaseIndex"), TimebaseIndex);
    file.WriteBool(s, QStringLiteral("Softscroll"), Chart->SoftScrolling);
    file.WriteBool(s, QStringLiteral("Autozoom"), Chart->AutoZoom);
    file.WriteBool(s, QStringLiteral("Controls"), m_controlsVisible);
}

bool TFPGraf::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString s = AnsiToQ(prefix + "." + ElementName);
    // The check needs all keys SaveSettings writes and changes nothing. It stands before the test
    // of ImportLoaded, so a mere check does not use up that flag.
    if (checkOnly) {
        for (const char* key :
             {"yRangeLow", "yRangeHigh", "yRangeUnit", "TimebaseIndex", "Softscroll", "Autozoom", "Controls"})
            if (!file.ValueExists(s, QString::fromLatin1(key)))
                return false;
        return true;
    }
    if (ImportLoaded) { // the import file loaded at this run start wins once
        ImportLoaded = false;
        return true;
    }
    yRangeLow = file.ReadFloat(s, QStringLiteral("yRangeLow"), double(yRangeLow));
    yRangeHigh = file.ReadFloat(s, QStringLiteral("yRangeHigh"), double(yRangeHigh));
    yRangeUnit = QToAnsi(file.ReadString(s, QStringLiteral("yRangeUnit"), AnsiToQ(yRangeUnit))).substr(0, 10);
    TimebaseIndex = std::int16_t(file.ReadInteger(s, QStringLiteral("TimebaseIndex"), TimebaseIndex));
    Chart->SoftScrolling = file.ReadBool(s, QStringLiteral("Softscroll"), Chart->SoftScrolling);
    Chart->AutoZoom = file.ReadBool(s, QStringLiteral("Autozoom"), Chart->AutoZoom);
    SetBedienteilSichtbar(file.ReadBool(s, QStringLiteral("Controls"), m_controlsVisible));
    // Sets Period from the index just read; for a listed entry this also clears the samples.
    ApplyTimebase();
    ShowAsTyped(*Chart->YUnitLabel, AnsiToQ(yRangeUnit));
    Chart->YUnitLabel->adjustSize();
    // The time range is left where it is; just the value range comes from the settings.
    const TChartView v = Chart->View();
    Chart->SetZoomWindow(v.XMin, v.XMax, yRangeLow, yRangeHigh);
    repaintChart(true);
    return true;
}

// ---- web
// ----------------------------------------------------------------------------------------------------

void TFPGraf::WriteHtmlDetails(QStringList& lines)
{
    WriteHtmlTitle(lines);
    lines << QStringLiteral("</BR>");
    // The companion server takes the form at its root.
    lines << QStringLiteral("<form action=\"/Submit\">");
    std::vector<AnsiString> items;
    for (const TimebaseEntry& e : kTimebase)
        items.emplace_back(e.text);
    // The letter T marks the value of this list, and WebSubmit looks for it at the start of what
    // the form sends.
    WriteHtmlSelect(lines, items, ControlBar->TB_Combo->currentIndex(), ControlBar->TB_Combo->width(),
                    QToAnsi(ControlBar->TB_Combo->toolTip()), 'T');
    lines << QStringLiteral("</BR>");
    lines << AnsiToQ("<input type=\"submit\" value=\"" + HtmlEscape(Translate("Absenden")) + "\">");
    lines << QStringLiteral("</form>");
}

void TFPGraf::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

void TFPGraf::WriteHtmlExtra(QStringList& lines)
{
    // The snapshot is written before the page that refers to it. The name without its extension
    // serves both as image name and as name of the click map, so "A.JPG" becomes "A" and the image
    // tag adds ".jpg" again.
    SaveWebSnapshot();
    QString name = SnapshotFileName();
    if (name.endsWith(QLatin1String(".JPG"), Qt::CaseInsensitive))
        name.chop(4);
    const AnsiString n = HtmlEscape(QToAnsi(name));
    const AnsiString hint = HtmlEscape(Hint);
    lines << AnsiToQ("<img src=\"\\TempFiles\\" + n + ".jpg\" border=\"0\" alt=\"" + hint + "\" usemap=\"#" +
                     n + "\">");
    lines << AnsiToQ("<map name=\"" + n + "\">");
    if (m_controlsVisible) {
        // These are the codes of WebAction, not the button tags: the start button sends 6, which
        // WebAction turns into ButtonClick(1). A hidden bar gets no areas, as its buttons are not
        // in the picture.
        const std::pair<QToolButton*, int> areas[] = {
            {ControlBar->SB_Start, 6},      {ControlBar->SB_Stop, 7},        {ControlBar->SB_Play, 13},
            {ControlBar->SB_ZoomPlus, 4},   {ControlBar->SB_ZoomMinus, 5},   {ControlBar->sb_ZoomReset, 3},
            {ControlBar->SB_ZoomAll, 11},   {ControlBar->sb_PagePlus, 10},   {ControlBar->sb_PageMinus, 9},
            {ControlBar->sb_ZoomXPlus, 14}, {ControlBar->sb_ZoomXMinus, 15},
        };
        for (const auto& [button, code] : areas)
            lines << AnsiToQ(HtmlAreaRect(code, ChildClientRect(button), QToAnsi(button->toolTip())));
    }
    lines << AnsiToQ(HtmlAreaRect(16, ChildClientRect(ToggleButton), QToAnsi(ToggleButton->toolTip())));
    // The area for the whole element comes last. Where areas of an image map overlap the first one
    // counts, so placed earlier it would cover the buttons.
    lines << AnsiToQ(HtmlAreaRect(1, rect(), Hint));
    lines << QStringLiteral("</map>");
}

void TFPGraf::WebAction(std::uint8_t code)
{
    // Turns the codes of the click map into the same commands the buttons give; code 16 toggles
    // the control bar as ToggleButton does. Other codes, such as 1 for the whole area, go to the
    // base class.
    switch (code) {
    case 3:
        ButtonClick(14);
        break;
    case 4:
        ButtonClick(11);
        break;
    case 5:
        ButtonClick(12);
        break;
    case 6:
        ButtonClick(1);
        break;
    case 7:
        ButtonClick(2);
        break;
    case 9:
        ButtonClick(15);
        break;
    case 10:
        ButtonClick(16);
        break;
    case 11:
        ButtonClick(5);
        break;
    case 13:
        ButtonClick(13);
        break;
    case 14:
        ButtonClick(17);
        break;
    case 15:
        ButtonClick(18);
        break;
    case 16:
        SetBedienteilSichtbar(!m_controlsVisible);
        break;
    default:
        TFP_Element::WebAction(code);
        break;
    }
}

void TFPGraf::WebSubmit(const AnsiString& value)
{
    // "T3" selects entry 3, "10 ms". Text that is no number counts as 0, and a number outside the
    // list clears the selection.
    if (!value.empty() && value[0] == 'T') {
        bool ok = false;
        int a = QString::fromLatin1(value.substr(1).c_str()).trimmed().toInt(&ok);
        if (!ok)
            a = 0;
        QComboBox* combo = ControlBar->TB_Combo;
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(a >= 0 && a < combo->count() ? a : -1);
        // Called directly, because the blocked selector reports nothing; as with a choice at the
        // panel, Period is not touched yet.
        TimebaseComboChange();
    }
    update();
}

} // namespace mx
