/*
 * Counts elapsed time in clock ticks and shows it as hours, minutes, seconds and milliseconds. The
 * time is the difference between CurrentCount and StartCount, both held in the panel element
 * TStopUhr but moved by the component TBTStopUhr, which therefore counts nothing while no such
 * element is attached. Commands arrive as falling inputs in Calculate or as menu and hot key
 * actions through the element's three callbacks, and both routes end in the same StartWatch,
 * StopWatch and ResetWatch. RefreshDisplay turns the counts into TimeText, which the second output
 * copies, so it has to run before the outputs are written.
 */
#include "instruments/stopwatch.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "panel/fitted_text.h"
#include "panel/leds.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TStopUhr)
MX_CLASS_IMPL(TBTStopUhr)

namespace {

// The values double as hot key list indexes, so they have to keep the order of HotkeyNames: 1 is
// RUN, 2 is STP, 3 is RST.
enum WatchAction : int { waNone = 0, waStart = 1, waStop = 2, waReset = 3 };

// Pads with leading zeros up to a minimum width, so 7 with three digits becomes "007". A longer
// number is kept whole, which makes the text longer than usual.
AnsiString padded(std::int64_t v, int digits)
{
    AnsiString s = std::to_string(v);
    if (int(s.size()) < digits)
        s.insert(0, std::size_t(digits) - s.size(), '0');
    return s;
}

} // namespace

TStopUhr::TStopUhr()
{
    resize(128, 32);
    SetHintergrundFarbe(12632256);
    BevelOuter = bvLowered;
    BevelWidth = 2;
    Hint = Lang3("Stoppuhr", "Stop watch", "Chronomètre");
    CreateHotkeys(10, [this](THotkey& h) { HotkeyAction(h.ListIndex()); });
    HotkeyNames = {" ---", "= RUN", "= STP", "= RST"};
    PopupMenu = new QMenu(this);
    const std::pair<QString, int> entries[] = {{QStringLiteral("Start"), waStart},
                                               {QStringLiteral("Stop"), waStop},
                                               {QString(), waNone},
                                               {QStringLiteral("Reset"), waReset}};
    for (const auto& [text, action] : entries) {
        if (action == waNone) {
            PopupMenu->addSeparator();
            continue;
        }
        // A plain copy, because a structured binding cannot be captured by a lambda before C++20.
        const int a = action;
        connect(PopupMenu->addAction(text), &QAction::triggered, this, [this, a] { HotkeyAction(a); });
    }
}

void TStopUhr::contextMenuEvent(QContextMenuEvent* e)
{
    if (!ElementEnabled())
        return;
    PopupMenu->popup(e->globalPos());
    e->accept();
}

// Passes the action to the attached component. The entry without a function and unknown values
// select no handler, and an empty handler, as on an element without a component, is skipped.
void TStopUhr::HotkeyAction(int action)
{
    const std::function<void()>* handler = action == waStart   ? &OnStart
                                           : action == waStop  ? &OnStop
                                           : action == waReset ? &OnReset
                                                               : nullptr;
    if (handler && *handler)
        (*handler)();
}

Extended TStopUhr::ElapsedSeconds() const
{
    // Converted before dividing, since an integer division would lose the fraction of a second.
    return Extended(CurrentCount - StartCount) / Extended(PerfFrequency());
}

// Builds "HH:MM:SS:mmm" by taking off whole hours, minutes and seconds in turn; a part of a
// millisecond is cut off. 3723456 ms leave 123456 after one hour and 3456 after two minutes, which
// gives "01:02:03:456", or "01:02:03:400" while running.
AnsiString TStopUhr::FormatElapsed()
{
    // 128 bits for the product: a restored count may be far beyond 99 hours.
    const auto ms = std::int64_t(__int128(CurrentCount - StartCount) * 1000 / PerfFrequency());
    const std::int64_t hours = ms / 3600000;
    // From 99 hours on the watch stops itself. The handler leads back into this method through
    // StopWatch and RefreshDisplay; that ends because StopWatch has cleared Running by then and
    // returns at once when called again.
    if (hours > 98 && OnStop)
        OnStop();
    const std::int64_t minutes = (ms - hours * 3600000) / 60000;
    const std::int64_t rest = ms - hours * 3600000 - minutes * 60000;
    const std::int64_t seconds = rest / 1000;
    const std::int64_t millis = rest - seconds * 1000;
    AnsiString text =
        padded(hours, 2) + ":" + padded(minutes, 2) + ":" + padded(seconds, 2) + ":" + padded(millis, 3);
    // The hundredths and thousandths stay at zero during a run, so RefreshDisplay need not repaint
    // their cells on each step.
    if (Running)
        text.replace(text.size() - 2, 2, "00");
    return text;
}

std::optional<QFont> TStopUhr::largeFont() const
{
    // The line fills the height; a font that stands in for Arial and is wider gets smaller until the whole
    // time, milliseconds in the small font, lies inside the frame.
    QFont font(QStringLiteral("Arial"));
    FitFontToCell(font, height() - 2 * FrameWidth() - 4);
    // The function returns the right edge of the complete line for a candidate font. It has to add
    // up the same start, gap and small font as Paint, or the fit would be judged on a different
    // layout.
    if (!FitFontToWidth(font, width() - FrameWidth(), [this](const QFont& large) {
            const QFontMetrics fm(large), sm(smallFont(large));
            return x0() + fm.horizontalAdvance(WidestDigits(fm, QStringLiteral("00:00:00"))) +
                   fm.horizontalAdvance(QChar('l')) +
                   sm.horizontalAdvance(WidestDigits(sm, QStringLiteral(":000")));
        }))
        return std::nullopt;
    return font;
}

// Three quarters of the large pixel size, so 20 gives 15. Fitting, invalidating and painting share
// this method and so agree on the width of the milliseconds.
QFont TStopUhr::smallFont(const QFont& large)
{
    QFont small = large;
    ApplyWindowsFontHeight(small, RoundEven32(Extended(large.pixelSize()) * 3 / 4));
    return small;
}

int TStopUhr::x0() const
{
    // The margin grows with the height: at 32 pixels it is 32 / 12 = 2 plus the fixed 2, so the
    // text starts 4 pixels inside the frame.
    return FrameWidth() + height() / 12 + 2;
}

// Recomputes TimeText and requests a repaint of the cells that differ from ShownText, the text of
// the previous refresh. The last two digits are not covered; they change when the watch starts,
// stops, is reset or is loaded, and those callers update the whole element themselves.
void TStopUhr::RefreshDisplay()
{
    TimeText = FormatElapsed();
    LastInvalidated = QRegion();
    if (TimeText == ShownText)
        return;
    const std::optional<QFont> fitted = largeFont();
    if (!fitted) { // the dashes stand
        ShownText = TimeText;
        return;
    }
    const QFont& large = *fitted;
    const QFontMetrics fm(large), sm(smallFont(large));
    const QString text = AnsiToQ(TimeText);
    const QString shown = AnsiToQ(ShownText);
    const int y0 = FrameWidth() + 2;
    // Only the cells that changed: hours to seconds one by one, and the tenths digit in the small font.
    for (int i = 1; i <= int(text.size()); ++i) {
        const QChar c = text[i - 1];
        // Positions beyond the end of the old text count as changed, so an empty ShownText
        // invalidates each cell handled below.
        if (i <= int(shown.size()) && shown[i - 1] == c)
            continue;
        if (i <= 8) {
            const int x = x0() + fm.horizontalAdvance(text.left(i - 1));
            LastInvalidated += QRect(x, y0, fm.horizontalAdvance(c), fm.height());
        } else if (i == 10) {
            const int x = x0() + fm.horizontalAdvance(text.left(8)) + fm.horizontalAdvance(QChar('l')) +
                          sm.horizontalAdvance(QChar(':'));
            LastInvalidated += QRect(x, y0, sm.horizontalAdvance(c), sm.height());
        }
    }
    if (!LastInvalidated.isEmpty())
        update(LastInvalidated);
    ShownText = TimeText;
}

void TStopUhr::Paint(QPainter& p)
{
    p.save();
    paintClockFace(p);
    p.setPen(WinColor(TextColour));
    const std::optional<QFont> fitted = largeFont();
    if (!fitted) {
        const int f = FrameWidth();
        DrawNoFitDashes(p, rect().adjusted(f, f, -f, -f), WinColor(TextColour));
        // The early exit needs its own restore to balance the save above.
        p.restore();
        return;
    }
    const QFont& large = *fitted;
    const QFontMetrics fm(large);
    const QString text = AnsiToQ(TimeText);
    const int y0 = FrameWidth() + 2;
    p.setFont(large);
    // The first eight characters are "HH:MM:SS". The colon and the milliseconds follow in the
    // small font, each part placed by its own ascent so that both share the top line y0.
    p.drawText(x0(), y0 + fm.ascent(), text.left(8));
    const int x = x0() + fm.horizontalAdvance(text.left(8)) + fm.horizontalAdvance(QChar('l'));
    const QFont small = smallFont(large);
    p.setFont(small);
    p.drawText(x, y0 + QFontMetrics(small).ascent(), text.mid(8, 4));
    p.restore();
}

int TStopUhr::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18200;
    page.AddColorRow(TranslateU("Farbe"), TextColour);
    addPageTail(page);
    const int result = page.ShowModal();
    // Repaints whatever the result of the dialog.
    update();
    return result;
}

// ---- TBTStopUhr
// -------------------------------------------------------------------------------------------------

void TBTStopUhr::Create()
{
    inherited::Create();
    SetInputCount(3);
    SetOutputCount(2);
    ElementClassName = "TStopUhr";
    ShortName = "Stp";
    HelpContext = 18200;
}

void TBTStopUhr::NameInputs()
{
    // The order is fixed by Calculate, which reads run, stop and reset as inputs 0, 1 and 2.
    SetInputNames({"|RUN", "|STP", "|RST"});
}

void TBTStopUhr::NameOutputs()
{
    SetOutputNames({"T", "$T"});
}

AnsiString TBTStopUhr::GetDisplayName() const
{
    return Lang3("Stoppuhr", "Stop watch", "Chronomètre");
}

void TBTStopUhr::CheckStoredPins() const
{
    // Calculate needs three inputs, but a stored component may have a single output. This is why
    // each write of the text output first checks OutputCount.
    RequireFittingPins(*this, InputCount >= 3, OutputCount >= 1);
}

void TBTStopUhr::SetFrontElement(IFrontElement* element)
{
    // The handlers capture this component, so the previous element has to lose them before another
    // one takes its place.
    if (m_watch) {
        m_watch->OnStart = nullptr;
        m_watch->OnStop = nullptr;
        m_watch->OnReset = nullptr;
    }
    inherited::SetFrontElement(element);
    // An element of another type gives null here, and the component then works as if none were
    // attached.
    m_watch = dynamic_cast<TStopUhr*>(element);
    if (!m_watch)
        return;
    m_watch->OnStart = [this] { StartWatch(); };
    m_watch->OnStop = [this] { StopWatch(); };
    m_watch->OnReset = [this] { ResetWatch(); };
}

void TBTStopUhr::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int cx = Body.Left + (Body.Right - Body.Left) / 2;
    const int cy = Body.Top + (Body.Bottom - Body.Top) / 2;
    const QColor pen = WinColor(Selected ? kClRed : SymbolColor);
    canvas.save();
    canvas.setPen(QPen(pen, 3));
    canvas.setBrush(Qt::white);
    // The face reaches from cy - 44 to cy + 16, so its centre is at cy - 14, where the hub and
    // both hands meet.
    canvas.drawEllipse(QRect(cx - 30, cy - 44, 60, 60));
    canvas.setBrush(pen);
    canvas.drawEllipse(QRect(cx - 3, cy - 17, 7, 7));
    canvas.setPen(QPen(pen, 2));
    canvas.drawLine(cx, cy - 14, cx, cy - 40);
    canvas.drawLine(cx, cy - 14, cx + 20, cy - 14);
    canvas.restore();
}

// Writes the final values once the watch stands. The text is taken from TimeText as it is, so
// RefreshDisplay must have run after the last change of the counts.
void TBTStopUhr::writeRoundedOutputs()
{
    if (!m_watch)
        return;
    // Half a millisecond rounds up: a stop after 1.2345 s reads 1.235.
    WriteOutputAnalog(0, std::roundl(m_watch->ElapsedSeconds() * 1000) / 1000);
    if (OutputCount >= 2)
        WriteOutputString(1, m_watch->TimeText);
}

// Acts on falling edges: an input has to be high in one call and low in the next. If several fall
// together, they take effect in the order start, stop, reset, so a reset leaves the watch at zero
// and standing.
void TBTStopUhr::Calculate()
{
    const bool run = ReadInputLogic(0);
    const bool stop = ReadInputLogic(1);
    const bool reset = ReadInputLogic(2);
    if (LastRun && !run)
        StartWatch();
    if (LastStop && !stop)
        StopWatch();
    if (LastReset && !reset)
        ResetWatch();
    if (m_watch && m_watch->Running) {
        m_watch->CurrentCount = GetClock().PerformanceCounter();
        m_watch->RefreshDisplay();
        WriteOutputAnalog(0, m_watch->ElapsedSeconds());
        if (OutputCount >= 2)
            WriteOutputString(1, m_watch->TimeText);
    }
    // Stored last, because the edge tests above need the levels of the previous call.
    LastRun = run;
    LastStop = stop;
    LastReset = reset;
}

void TBTStopUhr::StartWatch()
{
    if (!m_watch)
        return;
    if (!m_watch->Running) {
        const std::int64_t now = GetClock().PerformanceCounter();
        // Shifts the start by the length of the pause. With start 1000, current 1500 and now 9000,
        // the start becomes 8500 and the 500 ticks counted so far remain.
        m_watch->StartCount += now - m_watch->CurrentCount; // the time already counted stays
        m_watch->CurrentCount = now;
    }
    m_watch->Running = true;
    m_watch->RefreshDisplay();
    m_watch->update();
}

void TBTStopUhr::StopWatch()
{
    if (!m_watch || !m_watch->Running)
        return;
    m_watch->CurrentCount = GetClock().PerformanceCounter();
    // Has to be cleared before the refresh: FormatElapsed then shows all three millisecond digits,
    // and at 99 hours it does not stop the watch over and over.
    m_watch->Running = false;
    m_watch->RefreshDisplay();
    m_watch->update();
    writeRoundedOutputs();
}

void TBTStopUhr::ResetWatch()
{
    ResetRun();
    if (m_watch) {
        m_watch->RefreshDisplay();
        m_watch->update();
    }
}

// Makes both counts equal, which is a time of zero, and stops the watch. Without an element the
// outputs are still set to zero, with a fixed text in place of TimeText.
void TBTStopUhr::ResetRun()
{
    if (m_watch) {
        m_watch->CurrentCount = m_watch->StartCount;
        m_watch->Running = false;
        m_watch->RefreshDisplay();
        m_watch->update();
    }
    WriteOutputAnalog(0, 0);
    if (OutputCount >= 2)
        WriteOutputString(1, m_watch ? m_watch->TimeText : AnsiString("00:00:00:000"));
}

void TBTStopUhr::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    if (!m_watch)
        return;
    const QString section = ClockStateSection(*this, sheetPath);
    // Saves the ticks counted rather than the two counter readings, split into two 32-bit halves.
    // 5000000000 ticks become TimeH 1 and TimeL 705032704, while 3000000000 become TimeH 0 and
    // TimeL -1294967296.
    const auto elapsed = std::uint64_t(m_watch->CurrentCount - m_watch->StartCount);
    file.WriteBool(section, QStringLiteral("Running"), m_watch->Running);
    file.WriteInteger(section, QStringLiteral("TimeH"), int(std::int32_t(std::uint32_t(elapsed >> 32))));
    file.WriteInteger(section, QStringLiteral("TimeL"), int(std::int32_t(std::uint32_t(elapsed))));
}

void TBTStopUhr::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    if (!m_watch)
        return;
    const QString section = ClockStateSection(*this, sheetPath);
    // The low half is a bit pattern: written as a signed integer, it counts as unsigned here.
    const auto high = std::uint32_t(file.ReadInteger(section, QStringLiteral("TimeH"), 0));
    const auto low = std::uint32_t(file.ReadInteger(section, QStringLiteral("TimeL"), 0));
    const auto elapsed = std::int64_t((std::uint64_t(high) << 32) | low);
    const std::int64_t now = GetClock().PerformanceCounter();
    // Places the start so far back that the difference is again the saved time; a single reading
    // serves both counts, so no tick is added. The time between saving and loading does not count,
    // even if the watch was running.
    m_watch->StartCount = now - elapsed;
    m_watch->CurrentCount = now;
    // Set before the refresh, because FormatElapsed picks the form of the milliseconds by it. A
    // watch loaded as running goes on with the next Calculate.
    m_watch->Running = file.ReadBool(section, QStringLiteral("Running"), false);
    m_watch->RefreshDisplay();
    writeRoundedOutputs();
    m_watch->update();
}

} // namespace mx
