/*
 * Implements the clock elements of a front panel and the components that drive them: a week and a
 * day switch timer, and an alarm clock. A component counts timer ticks and on every twentieth
 * compares the clock with its element's stored times, then writes output 0. The switch timers keep
 * their list position and output state in the element, while the alarm clock keeps its trigger
 * state in the component. Switch times and alarm time can come from the stream, a settings file, a
 * dialog or a web form. After a settings file, an accepted dialog or a web form replaces a switch
 * list, ResyncSwitchTimes must run, since list position and output depend on the entries.
 */
#include "instruments/clock_elements.h"

#include <optional>

#include <QPainter>

#include "core/colors.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/chart_dialogs.h"
#include "instruments/switch_times_dlg.h"
#include "panel/fitted_text.h"
#include "panel/leds.h"
#include "panel/panel_globals.h"
#include "panel/switch_dlg.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

#include <QCheckBox>
#include <QLineEdit>

namespace mx {

MX_CLASS_IMPL(TClockElement)
MX_CLASS_IMPL(TSwitchTimerElement)
MX_CLASS_IMPL(TWochenSchaltuhr)
MX_CLASS_IMPL(TTagesSchaltuhr)
MX_CLASS_IMPL(TSchaltUhr)
MX_CLASS_IMPL(TBTSwitchTimer)
MX_CLASS_IMPL(TBTWochenSchaltuhr)
MX_CLASS_IMPL(TBTTagesSchaltuhr)
MX_CLASS_IMPL(TBTSchaltUhr)

namespace {

constexpr TColor kLightGrey = 12632256;

// Arial with a line `cellHeight` high, made smaller while `room`, the width its lines take from the element's
// left edge, reaches beyond the inner rectangle: the font that stands in for Arial may be wider.
// None where no readable size holds the lines: the clock shows dashes.
std::optional<QFont> clockFont(const TFP_Element& element, int cellHeight,
                               const std::function<int(const QFont&)>& room)
{
    QFont font(QStringLiteral("Arial"));
    FitFontToCell(font, cellHeight);
    if (!FitFontToWidth(font, element.width() - element.FrameWidth(), room))
        return std::nullopt;
    return font;
}

void drawNoFit(QPainter& p, const TFP_Element& element, TColor colour)
{
    const int f = element.FrameWidth();
    DrawNoFitDashes(p, element.rect().adjusted(f, f, -f, -f), WinColor(colour));
}

// The widest a time of day can be in the font: two hour digits, the widest digit everywhere.
int timeTextWidth(const QFontMetrics& fm)
{
    return fm.horizontalAdvance(WidestDigits(fm, AnsiToQ(LongTimeText(QTime(22, 58, 58)))));
}

// Text with its cell's top-left corner at (x, y), transparent background.
void drawTextAt(QPainter& p, int x, int y, const AnsiString& text)
{
    // QPainter::drawText takes the baseline for y, so the ascent turns the cell's top into that
    // baseline.
    p.drawText(x, y + p.fontMetrics().ascent(), AnsiToQ(text));
}

QTime timeOfDay(double dateTime)
{
    int h = 0, m = 0, s = 0;
    DecodeTimeOfDay(dateTime, h, m, s);
    return QTime(h, m, s);
}

// Gives 0..86399 for a valid time and drops the milliseconds: 07:30:15 becomes 27015. The alarm
// check compares times in this form.
int secondsOfDay(const QTime& t)
{
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

// Both web forms name their fields with this, so client number, panel number and element name
// together tell which element a submitted value is for.
QString webFieldName(const TFP_Element& e)
{
    return AnsiToQ("Client" + std::to_string(Panel().WebClientNo) + ".FPL" +
                   std::to_string(e.FrontplattenNR()) + "." + HtmlEscape(e.GetWebName()));
}

} // namespace

// ---- TClockElement
// ----------------------------------------------------------------------------------------------

void TClockElement::SaveElementData(TWriter& writer)
{
    // The order and widths of these fields are the stream format, and LoadElementData must read
    // them in the same order. Derived classes append their own fields after these.
    TFP_Element::SaveElementData(writer);
    WriteRaw16(writer, width());
    WriteRaw16(writer, height());
    WriteRaw32(writer, TextColour);
    WriteRaw32(writer, HintergrundFarbe());
}

void TClockElement::LoadElementData(TReader& reader, int version)
{
    TFP_Element::LoadElementData(reader, version);
    const int w = ReadRaw16(reader);
    const int h = ReadRaw16(reader);
    TextColour = ReadRaw32(reader);
    StoreHintergrundFarbe(ReadRaw32(reader));
    // A stored size with a zero side is ignored and the element keeps the size it has.
    if (w > 0 && h > 0)
        resize(w, h);
    update();
}

// Leaves a clip rectangle and the background mode set on the painter. The caller has to bracket
// this call and its own drawing with save() and restore(), as both Paint methods do.
void TClockElement::paintClockFace(QPainter& p)
{
    TFP_Element::Paint(p);
    const int f = FrameWidth();
    const TRect inner{f, f, width() - f, height() - f};
    if (!GetBisteTransparent() && !BackgroundFromPanel)
        FillGradientRect(p, inner, HintergrundFarbe(), GradientsEnabled(), true,
                         ScaleColor(HintergrundFarbe(), 0.92));
    // A QRect built from two points includes both of them, while Right and Bottom lie one past the
    // inner area, hence the -1. With width 128 and a frame of 4, Right is 124 and the last column
    // drawn is 123.
    p.setClipRect(QRect(QPoint(inner.Left, inner.Top), QPoint(inner.Right - 1, inner.Bottom - 1)));
    p.setBackgroundMode(Qt::TransparentMode);
}

void TClockElement::addPageTail(TPropPage& page)
{
    // The colour row appears under the same condition under which paintClockFace fills the
    // background; otherwise the colour would have no visible effect there.
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    page.AddCaptionRow(TranslateU("Hotkeys"));
    int n = 1;
    for (THotkey& hk : Hotkeys)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(n++), hk, HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
}

void TClockElement::invalidateInnerBand(int top, int bottom)
{
    // The band runs from top up to but not including bottom, between the left and right frame. An
    // empty or reversed band, as in a very low element, requests no repaint.
    const int f = FrameWidth();
    if (bottom > top)
        update(QRect(f, top, width() - 2 * f, bottom - top));
}

// ---- TSwitchTimerElement
// ----------------------------------------------------------------------------------------

TSwitchTimerElement::TSwitchTimerElement(bool weekly) : m_weekly(weekly)
{
    resize(128, 48);
    SetHintergrundFarbe(kLightGrey);
    BevelOuter = bvLowered;
    BevelWidth = 2;
    SetRunTimeAdjustable(true);
    // The count and the entries are one list.
    SettingsKeyGroup = [](const QString&) { return QString(); };
}

TWochenSchaltuhr::TWochenSchaltuhr() : TSwitchTimerElement(true)
{
    Hint = Lang3("Wochenschaltuhr", "Week timer", "Timer semaine");
}

TTagesSchaltuhr::TTagesSchaltuhr() : TSwitchTimerElement(false)
{
    Hint = Lang3("Tagesschaltuhr", "Day timer", "Timer journalier");
}

// Fills t with the current time in the form of a list entry so that the two can be compared. Day
// runs from 1 for Sunday to 7 for Saturday in the week timer and is 0 in the day timer, the same
// value LoadSettings gives the day timer's entries.
void TSwitchTimerElement::readNow(TSchaltZeit& t) const
{
    const QDateTime now = GetClock().Now();
    t.Hour = std::uint16_t(now.time().hour());
    t.Minute = std::uint16_t(now.time().minute());
    t.Second = std::uint16_t(now.time().second());
    t.Day = m_weekly ? std::uint16_t(WindowsDayOfWeek(now.date())) : 0;
    t.Action = false;
}

// Works out from the list alone what the output must be now and which entry comes next. It relies
// on the entries being in time order. With 06:00 on and 22:00 off, a call at 12:00 marks the first
// as done, turns the state on and leaves NextIndex at 1. A call at 03:00 takes the off state of
// the last entry and leaves NextIndex at 0.
void TSwitchTimerElement::ResyncSwitchTimes()
{
    for (auto& e : SwitchTimes)
        e->Done = false;
    // Set before the test for an empty list; otherwise a timer without entries would see a change
    // of day at each check.
    LastDay = std::uint16_t(WindowsDayOfWeek(GetClock().Now().date()));
    if (SwitchTimes.empty())
        return;
    readNow(NowTime);
    CopySwitchTime(PreviousTime, NowTime);
    NextIndex = 0;
    // CompareSwitchTimes is true when its first time is not later than its second, so an entry of
    // the current second already counts as passed here.
    if (CompareSwitchTimes(*SwitchTimes.front(), NowTime)) {
        for (std::size_t i = 0; i < SwitchTimes.size(); ++i) {
            // When each entry has passed, the loop ends with NextIndex on the last one, which is
            // marked done. SwitchTimeTick then returns at its Done test until the weekday changes.
            NextIndex = int(i);
            TSchaltZeit& e = *SwitchTimes[i];
            if (!CompareSwitchTimes(e, NowTime))
                break;
            OutputState = e.Action;
            e.Done = true;
        }
    } else {
        // Now lies before the first entry: the state the last entry left (the previous week, or day).
        OutputState = SwitchTimes.back()->Action;
        NextIndex = 0;
    }
}

// Brings OutputState up to date with the clock; the component calls it and then writes the state
// to its output. The loop ends at an entry that is done, belongs to another weekday or has not yet
// passed. After an entry has fired, a further pass within the same second goes through
// ResyncSwitchTimes, which settles the other entries already due.
void TSwitchTimerElement::SwitchTimeTick()
{
    // Several entries that are due fire in list order within one tick.
    while (true) {
        const QDate today = GetClock().Now().date();
        // The change of weekday clears the Done flags through the resync. Without it a day timer's
        // entries would fire on one day and then stay done.
        if (WindowsDayOfWeek(today) != LastDay)
            ResyncSwitchTimes();
        if (SwitchTimes.empty())
            return;
        readNow(NowTime);
        // Not later than the previous check: the clock went back, or this check falls in the same second.
        if (CompareSwitchTimes(NowTime, PreviousTime))
            ResyncSwitchTimes();
        CopySwitchTime(PreviousTime, NowTime);
        // LoadElementData replaces the list without touching NextIndex, so the index may still
        // belong to a longer list.
        if (NextIndex < 0 || NextIndex >= int(SwitchTimes.size()))
            NextIndex = 0;
        TSchaltZeit& e = *SwitchTimes[std::size_t(NextIndex)];
        if (e.Done)
            return;
        // The next entry of a week timer can lie days ahead; its time of day counts only once its
        // weekday has come.
        if (m_weekly && WindowsDayOfWeek(today) != e.Day)
            return;
        // An entry fires at the first check whose whole second lies after it.
        if (CompareSwitchTimes(NowTime, e))
            return;
        OutputState = e.Action;
        e.Done = true;
        // After the last entry the index wraps to the first. With a single entry, (0 + 1) % 1
        // gives 0 again, and the Done flag is what keeps that entry from firing twice.
        NextIndex = (NextIndex + 1) % int(SwitchTimes.size());
    }
}

void TSwitchTimerElement::InvalidateInner()
{
    const int f = FrameWidth();
    invalidateInnerBand(f, height() - f);
}

void TSwitchTimerElement::Paint(QPainter& p)
{
    p.save();
    paintClockFace(p);
    const int f = FrameWidth();
    const QDateTime now = GetClock().Now();
    // The left margin grows with the height: at height 48 and a frame of 2 the text starts at 2 +
    // 8 + 2 = 12.
    const int x = f + height() / 6 + 2;
    const QString date = AnsiToQ(ShortDateText(now.date()));
    // Two lines share the inner height less 4 pixels: height 48 and a frame of 2 give cells of 20.
    // The width test takes the wider of date and time, both measured with the widest digits, so
    // the font size does not change as the digits run.
    const std::optional<QFont> font = clockFont(*this, (height() - 2 * f - 4) / 2, [&](const QFont& candidate) {
        const QFontMetrics fm(candidate);
        return x + std::max(fm.horizontalAdvance(WidestDigits(fm, date)), timeTextWidth(fm));
    });
    if (!font) {
        drawNoFit(p, *this, TextColour);
        p.restore();
        return;
    }
    p.setFont(*font);
    p.setPen(WinColor(TextColour));
    drawTextAt(p, x, f + 2, ShortDateText(now.date()));
    drawTextAt(p, x, height() / 2, LongTimeText(now.time()));
    p.restore();
}

void TSwitchTimerElement::SaveElementData(TWriter& writer)
{
    TClockElement::SaveElementData(writer);
    writer.WriteInteger(Tag);
    // The count comes before the entries because LoadElementData uses it to know how many records
    // follow.
    writer.WriteInteger(std::int32_t(SwitchTimes.size()));
    for (const auto& e : SwitchTimes)
        e->WriteSwitchTime(writer);
}

void TSwitchTimerElement::LoadElementData(TReader& reader, int version)
{
    TClockElement::LoadElementData(reader, version);
    Tag = reader.ReadInteger();
    const std::int32_t n = reader.ReadInteger();
    if (n < 0)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    // One record at a time: a count beyond the stream's end ends in a read error, not in a huge allocation.
    SwitchTimeList read;
    for (std::int32_t i = 0; i < n; ++i) {
        auto e = std::make_unique<TSchaltZeit>();
        e->ReadSwitchTime(reader);
        read.push_back(std::move(e));
    }
    // The list is replaced only after each record has been read. An exception on the way leaves
    // the old entries in place, though Tag and the base fields have already been taken from the
    // stream.
    SwitchTimes = std::move(read);
}

int TSwitchTimerElement::EditElementProperties()
{
    TWochenUhr_Dlg dlg(this);
    dlg.SetWeekly(m_weekly);
    dlg.setWindowTitle(AnsiToQ(Hint));
    dlg.HelpContext = m_weekly ? 18215 : 18210;
    dlg.SetPreviewColours(TextColour, HintergrundFarbe());
    // The dialog works on a copy of the entries, so cancelling leaves the running list untouched.
    dlg.Entries = CopySwitchTimes(SwitchTimes);
    dlg.HintEdit->setText(AnsiToQ(Hint));
    dlg.cb_Editierbar->setChecked(RunTimeAdjustable());
    // When the box is hidden it still holds the current setting, so accepting the dialog writes
    // that setting back unchanged.
    dlg.cb_Editierbar->setVisible(userEdit);
    const int result = RunDialog(dlg);
    if (result == 1) {
        SetRunTimeAdjustable(dlg.cb_Editierbar->isChecked());
        Hint = QToAnsi(dlg.HintEdit->text());
        TextColour = dlg.S_Zeichen->Colour();
        SetHintergrundFarbe(dlg.S_BK->Colour());
        SwitchTimes = CopySwitchTimes(dlg.Entries);
        // NextIndex and the Done flags belong to the old entries, so position and output are
        // worked out again for the new list.
        ResyncSwitchTimes();
    }
    update();
    return result;
}

void TSwitchTimerElement::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    const QString s = AnsiToQ(prefix + "." + ElementName);
    file.WriteInteger(s, QStringLiteral("ActionCount"), int(SwitchTimes.size()));
    // Entries are numbered from 1: Hour1, Minute1, Second1, Action1, and Day1 in the week timer.
    // LoadSettings builds the same names and reads no number above ActionCount.
    int i = 1;
    for (const auto& e : SwitchTimes) {
        const QString n = QString::number(i++);
        file.WriteInteger(s, QStringLiteral("Hour") + n, e->Hour);
        file.WriteInteger(s, QStringLiteral("Minute") + n, e->Minute);
        file.WriteInteger(s, QStringLiteral("Second") + n, e->Second);
        if (m_weekly)
            file.WriteInteger(s, QStringLiteral("Day") + n, e->Day);
        file.WriteBool(s, QStringLiteral("Action") + n, e->Action);
    }
}

// With checkOnly it reports whether the file holds a complete list and changes nothing. Otherwise
// it takes the list if it is whole and valid, and returns true even when it keeps the old one.
bool TSwitchTimerElement::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString s = AnsiToQ(prefix + "." + ElementName);
    QStringList keys = {QStringLiteral("Hour"), QStringLiteral("Minute"), QStringLiteral("Second")};
    if (m_weekly)
        keys << QStringLiteral("Day");
    keys << QStringLiteral("Action");
    if (checkOnly) {
        if (!file.ValueExists(s, QStringLiteral("ActionCount")))
            return false;
        const int n = file.ReadInteger(s, QStringLiteral("ActionCount"), 0);
        // The check stops at the first missing key, so an exaggerated count costs no more than one
        // lookup past the last complete entry.
        for (int i = 1; i <= n; ++i)
            for (const QString& k : keys)
                if (!file.ValueExists(s, k + QString::number(i)))
                    return false;
        return true;
    }
    // A file without the list (none written yet, or another project's) leaves the timer's own list.
    if (!file.ValueExists(s, QStringLiteral("ActionCount")))
        return true;
    // No section can hold more entries than it has keys; a larger count is not taken as a size.
    const int n =
        std::min(file.ReadInteger(s, QStringLiteral("ActionCount"), 0), int(file.ReadSection(s).size()));
    // Entries are collected here first, so one bad entry refuses the whole list rather than
    // leaving half of it. Example for a week timer: three entries make 15 keys plus ActionCount,
    // 16 in all. A count of 1000 is cut to 16, entry 4 then lacks its keys, and the old list
    // stays. A count of 0 gives an empty list.
    SwitchTimeList read;
    bool valid = true;
    for (int i = 1; i <= n; ++i) {
        const QString k = QString::number(i);
        // An entry with a key missing is no entry the file can give: the timer keeps its list.
        for (const QString& key : keys)
            valid = valid && file.ValueExists(s, key + k);
        const int h = file.ReadInteger(s, QStringLiteral("Hour") + k, 0);
        const int m = file.ReadInteger(s, QStringLiteral("Minute") + k, 0);
        const int sec = file.ReadInteger(s, QStringLiteral("Second") + k, 0);
        valid = valid && ValidTimeOfDay(h, m, sec);
        auto e = std::make_unique<TSchaltZeit>();
        // An out-of-range number may change its value in this narrowing, but valid is already
        // false by then and the entry is never used.
        e->Hour = std::uint16_t(h);
        e->Minute = std::uint16_t(m);
        e->Second = std::uint16_t(sec);
        e->Day = m_weekly ? std::uint16_t(file.ReadInteger(s, QStringLiteral("Day") + k, 0)) : 0;
        e->Action = file.ReadBool(s, QStringLiteral("Action") + k, false);
        read.push_back(std::move(e));
    }
    // A time of day out of range, or an entry not whole, is refused: the timer keeps its list.
    if (valid)
        SwitchTimes = std::move(read);
    ResyncSwitchTimes();
    update();
    return true;
}

// Without run-time adjustment the page shows just the plain element. Otherwise it lists the
// entries as readable text and then once more as editable text in a form.
void TSwitchTimerElement::WriteHtmlDetails(QStringList& lines)
{
    if (!RunTimeAdjustable()) {
        WriteHtml(lines);
        return;
    }
    WriteHtmlTitle(lines);
    lines << QStringLiteral("</BR>");
    for (const auto& e : SwitchTimes) {
        AnsiString line;
        if (m_weekly)
            line = WeekdayAbbrev(*e) + ". ";
        // QTime is invalid outside its ranges, so the remainders fold such values into a
        // displayable time: hour 25 shows as 01.
        line +=
            LongTimeText(QTime(e->Hour % 24, e->Minute % 60, e->Second % 60)) + " " + SwitchActionText(*e);
        lines << AnsiToQ(HtmlEscape(line) + "</BR>");
    }
    lines << QStringLiteral("</BR>");
    lines << (m_weekly ? QStringLiteral("H;M;S;D;STAT</BR>") : QStringLiteral("H;M;S;STAT</BR>"));
    // The form base address of the web link is empty: the companion server takes the form at its root.
    lines << QStringLiteral("<form action=\"/Submit\">");
    lines << QStringLiteral("<textarea name=\"%1\" cols=\"20\" rows=\"10\" wrap=\"off\">")
                 .arg(webFieldName(*this));
    // The columns follow the heading written above, with the day only in the week timer. Monday
    // 07:30:00 switching on gives 7; 30; 0; 2; 1, and the carriage return ends the entry.
    for (const auto& e : SwitchTimes) {
        lines << QString::number(e->Hour) + QStringLiteral(";  ");
        lines << QString::number(e->Minute) + QStringLiteral(";  ");
        lines << QString::number(e->Second) + QStringLiteral(";  ");
        if (m_weekly)
            lines << QString::number(e->Day) + QStringLiteral(";  ");
        lines << (e->Action ? QStringLiteral("1") : QStringLiteral("0"));
        lines << QStringLiteral("\r");
    }
    lines << QStringLiteral("</textarea></BR>");
    lines << AnsiToQ("<input type=\"submit\" value=\"" + HtmlEscape(Translate("Absenden")) + "\">");
    lines << QStringLiteral("</form>");
}

// Replaces the whole list with the submitted one. If the text cannot be parsed, the timer keeps
// its list and its output state.
void TSwitchTimerElement::WebSubmit(const AnsiString& value)
{
    std::optional<SwitchTimeList> entries = ParseSwitchTimesSubmit(value, m_weekly);
    if (!entries)
        return;
    SwitchTimes = std::move(*entries);
    // A user may type the entries in any order, but ResyncSwitchTimes and SwitchTimeTick walk the
    // list by index and need it sorted.
    SortSwitchTimes(SwitchTimes);
    ResyncSwitchTimes();
    update();
}

// ---- TSchaltUhr
// -------------------------------------------------------------------------------------------------

AnsiString AlarmWeekdayAbbrev(int day)
{
    // Day 5 is Thursday, counted from 1 for Sunday; in French it gets its own text here instead of
    // the one from WeekdayAbbrevOf.
    if (day == 5 && LanguageIndex() == kFrench)
        return "Ju";
    return WeekdayAbbrevOf(day);
}

TSchaltUhr::TSchaltUhr()
{
    resize(128, 48);
    SetHintergrundFarbe(kLightGrey);
    BevelOuter = bvLowered;
    BevelWidth = 2;
    SetRunTimeAdjustable(true);
    Hint = Lang3("Wecker", "Alarm clock", "Heure d´alarme");
    CreateHotkeys(5, [this](THotkey& h) { HotkeyAction(h); });
    // The position in this list carries the meaning: HotkeyAction resets on index 1, the "= RST"
    // entry.
    HotkeyNames = {" ---", "= RST"};
    // Hour, minute and second are the one alarm time; the weekday is a value of its own.
    SettingsKeyGroup = [](const QString& key) {
        return key.compare(QLatin1String("Day"), Qt::CaseInsensitive) == 0 ? key : QStringLiteral("Time");
    };
}

// The index of a name is the value stored in AlarmDay: 0 for daily, 1 for Sunday up to 7 for
// Saturday. The property page and the web form both rely on this order.
std::vector<AnsiString> TSchaltUhr::DayNames()
{
    std::vector<AnsiString> names;
    for (const char* d :
         {"Täglich", "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"})
        names.push_back(TranslateU(d));
    return names;
}

void TSchaltUhr::HotkeyAction(THotkey& hotkey)
{
    // OnReset is set by the component the element is attached to and is empty without one, so the
    // key then does nothing.
    if (hotkey.ListIndex() == 1 && OnReset)
        OnReset();
}

// Only the current time in the upper half changes with the clock. The alarm line below changes
// through settings, and the methods that set it request a full repaint themselves.
void TSchaltUhr::InvalidateUpperHalf()
{
    const int f = FrameWidth();
    invalidateInnerBand(f, height() / 2);
}

void TSchaltUhr::Paint(QPainter& p)
{
    p.save();
    paintClockFace(p);
    const int f = FrameWidth();
    const int x0 = f + height() / 6 + 2;
    // Gives the left edge of the time column, 1.7 line heights right of the weekday: a line height
    // of 20 puts it 34 pixels after x0. The font search and the drawing share it, so the width
    // tested is the width drawn.
    const auto timeLeft = [x0](const QFontMetrics& fm) {
        return x0 + RoundEven32(Extended(fm.height()) * 1.7L);
    };
    const std::optional<QFont> font = clockFont(*this, (height() - 2 * f - 4) / 2, [&](const QFont& candidate) {
        const QFontMetrics fm(candidate);
        return timeLeft(fm) + timeTextWidth(fm);
    });
    if (!font) {
        drawNoFit(p, *this, TextColour);
        p.restore();
        return;
    }
    p.setFont(*font);
    const int x1 = timeLeft(QFontMetrics(*font));
    p.setPen(WinColor(AlarmColour));
    const AnsiString alarmDay = AlarmWeekdayAbbrev(AlarmDay);
    // The comma separates a weekday from the time, so it is left out for a daily alarm and for a
    // day without an abbreviation.
    drawTextAt(p, x0, height() / 2, AlarmDay > 0 && !alarmDay.empty() ? alarmDay + ", " : alarmDay);
    drawTextAt(p, x1, height() / 2, LongTimeText(timeOfDay(AlarmTime)));
    p.setPen(WinColor(TextColour));
    const QDateTime now = GetClock().Now();
    drawTextAt(p, x0, f + 2, AlarmWeekdayAbbrev(WindowsDayOfWeek(now.date())) + ", ");
    drawTextAt(p, x1, f + 2, LongTimeText(now.time()));
    p.restore();
}

void TSchaltUhr::SaveElementData(TWriter& writer)
{
    TClockElement::SaveElementData(writer);
    WriteRaw32(writer, AlarmColour);
    WriteRawDouble(writer, AlarmTime);
    writer.WriteInteger(AlarmDay);
}

void TSchaltUhr::LoadElementData(TReader& reader, int version)
{
    TClockElement::LoadElementData(reader, version);
    AlarmColour = ReadRaw32(reader);
    AlarmTime = ReadRawDouble(reader);
    // Streams of version 1 and below carry no weekday; AlarmDay then keeps the value it has.
    if (version > 1)
        AlarmDay =
            ReadChoice(reader, 8, UnknownChoice::Keep, TranslateU("Wochentag")); // another day: no alarm
}

int TSchaltUhr::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18205;
    page.AddCaptionRow(TranslateU("Alarm"));
    page.AddDayTimeRow(TranslateU("Zeit"), AlarmTime);
    // The weekday is edited in a local copy and taken over only on kPropOk. The row's index is the
    // day number itself because of the order of DayNames.
    int day = AlarmDay;
    page.AddComboRow(TranslateU("Wochentag"), day, DayNames(), 120);
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Zeit"), TextColour);
    page.AddColorRow(TranslateU("Alarm"), AlarmColour);
    addPageTail(page);
    const int result = page.ShowModal();
    if (result == kPropOk)
        AlarmDay = day;
    update();
    return result;
}

void TSchaltUhr::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    const QString s = AnsiToQ(prefix + "." + ElementName);
    int h = 0, m = 0, sec = 0;
    DecodeTimeOfDay(AlarmTime, h, m, sec);
    file.WriteInteger(s, QStringLiteral("Hour"), h);
    file.WriteInteger(s, QStringLiteral("Minute"), m);
    file.WriteInteger(s, QStringLiteral("Second"), sec);
    file.WriteInteger(s, QStringLiteral("Day"), AlarmDay);
}

bool TSchaltUhr::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString s = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly) {
        for (const char* k : {"Hour", "Minute", "Second", "Day"})
            if (!file.ValueExists(s, QString::fromLatin1(k)))
                return false;
        return true;
    }
    // A key the file lacks leaves that part of the alarm as it is.
    int h = 0, m = 0, sec = 0;
    DecodeTimeOfDay(AlarmTime, h, m, sec);
    // Example: with the alarm at 06:30:00, a file holding only Hour=7 gives 07:30:00. With Hour=25
    // the time as a whole is refused and 06:30:00 stays.
    h = file.ReadInteger(s, QStringLiteral("Hour"), h);
    m = file.ReadInteger(s, QStringLiteral("Minute"), m);
    sec = file.ReadInteger(s, QStringLiteral("Second"), sec);
    AlarmDay = file.ReadInteger(s, QStringLiteral("Day"), AlarmDay);
    // A time of day out of range is refused; the alarm keeps its time.
    if (ValidTimeOfDay(h, m, sec))
        AlarmTime = EncodeTimeOfDay(h, m, sec);
    update();
    return true;
}

void TSchaltUhr::WriteHtmlDetails(QStringList& lines)
{
    if (!RunTimeAdjustable()) {
        WriteHtml(lines);
        return;
    }
    WriteHtmlTitle(lines);
    lines << QStringLiteral("</BR>");
    lines << AnsiToQ(HtmlEscape(Translate("Alarm") + " (H:M:S-" +
                                Lang3("Wochentag", "Day of week", "Jour ouvrable") + ")"));
    lines << QStringLiteral("<form action=\"/Submit\">");
    const QString name = webFieldName(*this);
    int h = 0, m = 0, sec = 0;
    DecodeTimeOfDay(AlarmTime, h, m, sec);
    // Writes one drop-down list with the current value preselected. All four lists carry the same
    // field name, so the letter before the number tells them apart: H7 is hour 7, D2 is Monday.
    // The closing tag is left to the caller, which adds line breaks after the last list. A current
    // value outside the range leaves no option selected.
    auto select = [&lines, &name](const QString& lead, char letter, int count, int current,
                                  const std::vector<AnsiString>* texts) {
        lines << lead + QStringLiteral("<select name=\"%1\">").arg(name);
        for (int i = 0; i < count; ++i) {
            const QString value = QLatin1Char(letter) + QString::number(i);
            const QString text = texts ? AnsiToQ(HtmlEscape((*texts)[std::size_t(i)])) : QString::number(i);
            lines << QStringLiteral("<option VALUE=\"%1\"%2>%3")
                         .arg(value, i == current ? QStringLiteral("selected") : QString(), text);
        }
    };
    select(QString(), 'H', 24, h, nullptr);
    lines << QStringLiteral("</select>");
    select(QStringLiteral(":"), 'M', 60, m, nullptr);
    lines << QStringLiteral("</select>");
    select(QStringLiteral(":"), 'S', 60, sec, nullptr);
    lines << QStringLiteral("</select>");
    const std::vector<AnsiString> days = DayNames();
    select(QStringLiteral("-"), 'D', 8, AlarmDay, &days);
    lines << QStringLiteral("</select></BR></BR>");
    lines << AnsiToQ("<input type=\"submit\" value=\"" + HtmlEscape(Translate("Absenden")) + "\">");
    lines << QStringLiteral("</form>");
}

// Takes one part of the alarm per call, a letter and a number as written by the form's lists. The
// other parts come from the present alarm: M30 turns 06:15:00 into 06:30:00. Text that is too
// short, not a number or led by an unknown letter changes nothing.
void TSchaltUhr::WebSubmit(const AnsiString& value)
{
    if (value.size() < 2)
        return;
    bool ok = false;
    const int n = QString::fromLatin1(value.substr(1).c_str()).toInt(&ok);
    if (!ok)
        return;
    int h = 0, m = 0, s = 0;
    DecodeTimeOfDay(AlarmTime, h, m, s);
    switch (value[0]) {
    case 'D':
        AlarmDay = n;
        break;
    case 'H':
        h = n;
        break;
    case 'M':
        m = n;
        break;
    case 'S':
        s = n;
        break;
    default:
        return;
    }
    // Out-of-range parts are refused; the alarm keeps its time.
    if (ValidTimeOfDay(h, m, s))
        AlarmTime = EncodeTimeOfDay(h, m, s);
    update();
}

// ---- components
// -------------------------------------------------------------------------------------------------

QString ClockStateSection(const TIOBauteil& component, const AnsiString& sheetPath)
{
    // SaveState and LoadState both take the section name from here, so a saved state is found
    // again only under the same sheet path and designator.
    return AnsiToQ(sheetPath + "." + component.Designator());
}

// Draws an alarm clock around a point 12 above the body's centre: the dial, the two arcs, the dot
// and both hands share that point, so an offset changed in one must be changed in the others.
void PaintClockSymbol(QPainter& canvas, const TIOBauteil& c)
{
    const int cx = c.Body.Left + (c.Body.Right - c.Body.Left) / 2;
    const int cy = c.Body.Top + (c.Body.Bottom - c.Body.Top) / 2;
    const QColor pen = WinColor(c.Selected ? kClRed : c.SymbolColor);
    canvas.save();
    canvas.setPen(QPen(pen, 3));
    canvas.setBrush(Qt::white);
    canvas.drawEllipse(QRect(cx - 16, cy - 28, 32, 32));
    canvas.setPen(QPen(pen, 2));
    canvas.setBrush(Qt::NoBrush);
    const QRect outer(cx - 22, cy - 34, 44, 44);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. This arc
    // spans 45 to 135 degrees over the top of the dial, the next 225 to 315 below it.
    canvas.drawArc(outer, 45 * 16, 90 * 16);
    canvas.drawArc(outer, 225 * 16, 90 * 16);
    canvas.setBrush(pen);
    canvas.drawEllipse(QRect(cx - 2, cy - 14, 5, 5));
    canvas.drawLine(cx, cy - 12, cx, cy - 24);
    canvas.drawLine(cx, cy - 12, cx + 10, cy - 12);
    canvas.restore();
}

// The inherited Create runs first so that the settings here replace its defaults. The week and day
// timers build on this in the same way and add their names and help page.
void TBTSwitchTimer::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    WantsTick = true;
}

void TBTWochenSchaltuhr::Create()
{
    inherited::Create();
    ElementClassName = "TWochenSchaltuhr";
    ShortName = "WTi";
    HelpContext = 18215;
}

AnsiString TBTWochenSchaltuhr::GetDisplayName() const
{
    return Lang3("Wochenschaltuhr", "Week timer", "Timer semaine");
}

void TBTTagesSchaltuhr::Create()
{
    inherited::Create();
    ElementClassName = "TTagesSchaltuhr";
    ShortName = "DTi";
    HelpContext = 18210;
}

AnsiString TBTTagesSchaltuhr::GetDisplayName() const
{
    return Lang3("Tagesschaltuhr", "Day timer", "Timer journalier");
}

void TBTSwitchTimer::NameOutputs()
{
    SetOutputNames({"Q"});
}

void TBTSwitchTimer::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    // The cast gives null for a missing element or one of another type. ResetRun and TimerTick
    // test for that and then leave the output alone.
    m_timer = dynamic_cast<TSwitchTimerElement*>(element);
}

void TBTSwitchTimer::CheckStoredPins() const
{
    // The timer needs no input, but its output 0 is written at each check, so at least one output
    // has to exist.
    RequireFittingPins(*this, true, OutputCount >= 1);
}

void TBTSwitchTimer::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockSymbol(canvas, *this);
}

// Sets the output to the state that the switch times give for the present moment, so a run started
// between two entries need not wait for the next one.
void TBTSwitchTimer::ResetRun()
{
    TickCounter = 0;
    if (!m_timer)
        return;
    m_timer->ResyncSwitchTimes();
    WriteOutputLogic(0, m_timer->OutputState);
}

void TBTSwitchTimer::TimerTick()
{
    // Nineteen calls only count; the twentieth sets the counter back and does the check.
    if (TickCounter != 19) {
        ++TickCounter;
        return;
    }
    TickCounter = 0;
    if (!m_timer)
        return;
    m_timer->InvalidateInner();
    m_timer->SwitchTimeTick();
    WriteOutputLogic(0, m_timer->OutputState);
}

void TBTSchaltUhr::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    WantsTick = true;
    ElementClassName = "TSchaltUhr";
    ShortName = "Ti";
    HelpContext = 18205;
}

void TBTSchaltUhr::NameInputs()
{
    SetInputNames({"|RST"});
}

void TBTSchaltUhr::NameOutputs()
{
    SetOutputNames({"Q"});
}

AnsiString TBTSchaltUhr::GetDisplayName() const
{
    return Lang3("Wecker", "Alarm clock", "Alarme horloge");
}

void TBTSchaltUhr::CheckStoredPins() const
{
    // Calculate reads input 0 and the alarm writes output 0, so one pin of each kind is the
    // minimum.
    RequireFittingPins(*this, InputCount >= 1, OutputCount >= 1);
}

void TBTSchaltUhr::SetFrontElement(IFrontElement* element)
{
    // The callback holds a pointer to this component. It is removed from the old element first, so
    // that element can no longer reset a component it is not attached to.
    if (m_alarm)
        m_alarm->OnReset = nullptr;
    inherited::SetFrontElement(element);
    m_alarm = dynamic_cast<TSchaltUhr*>(element);
    if (m_alarm)
        m_alarm->OnReset = [this] { ResetRun(); };
}

void TBTSchaltUhr::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockSymbol(canvas, *this);
}

// Switches the alarm off and starts watching afresh. It runs from a reset key, from the reset
// input and on the start of a run.
void TBTSchaltUhr::ResetRun()
{
    if (m_alarm)
        m_alarm->OnReset = [this] { ResetRun(); };
    TickCounter = 0;
    WriteOutputLogic(0, false);
    LastResetLevel = false;
    // The watched interval begins now, so an alarm time that passed earlier today does not fire
    // afterwards.
    PreviousCheck = GetClock().Now();
    Triggered = false;
}

void TBTSchaltUhr::Calculate()
{
    const bool level = ReadInputLogic(0);
    // Resets on the falling edge, when the input goes from high to low. A level that stays low or
    // high causes no further reset.
    if (LastResetLevel && !level)
        ResetRun();
    LastResetLevel = level;
}

void TBTSchaltUhr::TimerTick()
{
    if (++TickCounter < 20)
        return;
    TickCounter = 0;
    if (!m_alarm)
        return;
    m_alarm->InvalidateUpperHalf();
    const QDateTime current = GetClock().Now();
    // On another weekday the clock is not watched; the previous check stays where it was. A day outside 1..7
    // (an edited settings file, a crafted web value) is no weekday: that alarm never fires.
    if (m_alarm->AlarmDay != 0 && WindowsDayOfWeek(current.date()) != m_alarm->AlarmDay)
        return;
    const int now = secondsOfDay(current.time());
    const int prev = secondsOfDay(PreviousCheck.time());
    const int alarm = secondsOfDay(timeOfDay(m_alarm->AlarmTime));
    // The interval excludes the previous check and includes the current one, so successive checks
    // neither miss nor repeat an alarm. For 07:30:00, which is 27000, a step from 26999 to 27000
    // fires, and the next one, from 27000 on, does not.
    const bool passed = prev < alarm && alarm <= now;
    // Past midnight the time of day is smaller than before, so the interval has two pieces. From
    // 86390 to 5, an alarm at 86395 matches as later than prev, and one at 3 matches as not later
    // than now.
    const bool acrossMidnight = now < prev && (alarm <= now || alarm > prev);
    if (passed || acrossMidnight) {
        // The output stays on after the alarm time has passed; in a running alarm clock ResetRun
        // is what switches it off.
        WriteOutputLogic(0, true);
        Triggered = true;
    }
    PreviousCheck = current;
}

AnsiString TBTSchaltUhr::GetInfoText() const
{
    AnsiString text = inherited::GetInfoText() + "\r";
    if (m_alarm) {
        const AnsiString day = AlarmWeekdayAbbrev(m_alarm->AlarmDay);
        // A day without an abbreviation adds nothing, leaving the time alone on the line.
        if (!day.empty())
            text += day + ". ";
        text += LongTimeText(timeOfDay(m_alarm->AlarmTime));
    }
    return text;
}

void TBTSchaltUhr::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(ClockStateSection(*this, sheetPath), QStringLiteral("Triggered"), Triggered);
}

void TBTSchaltUhr::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    // A file without the key counts as not triggered. The output is written along with the flag,
    // so an alarm that was still on when saved is on again after loading.
    Triggered = file.ReadBool(ClockStateSection(*this, sheetPath), QStringLiteral("Triggered"), false);
    WriteOutputLogic(0, Triggered);
}

} // namespace mx
