/*
 * Drives the two switch timers, the alarm clock and their front elements through days and weeks
 * without waiting, by setting a fake clock and then sending timer ticks. The timer and alarm
 * fixtures bind a component to its element in a TDesign; the settings lie in the element, while
 * the output is read from the component. ResetRun works out the state for the current time, and a
 * second's worth of TimerTick calls compares the clock with the settings, so a test sets clock.now
 * first and ticks afterwards. Further tests send settings through the web form, the binary record,
 * the settings file and the editor dialog.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "core/numtext.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/chart_dialogs.h"
#include "instruments/clock_elements.h"
#include "instruments/switch_times_dlg.h"
#include "panel/switch_dlg.h"

#include "instruments/register_instruments.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/step_runner.h"
#include "support/symbol_pixels.h"
#include <QCheckBox>
#include <QLineEdit>

using namespace mx;
using namespace mx::test;

namespace {

// 2026-12-13 is a Sunday.
QDateTime at(int day, int h, int m, int s = 0)
{
    // The day counts within December 2026, so at(14, ...) is a Monday, at(19, ...) a Saturday and
    // at(20, ...) the Sunday after it.
    return QDateTime(QDate(2026, 12, day), QTime(h, m, s));
}

// Weekly entries number their days from 1 for Sunday to 7 for Saturday; the daily tests pass 0.
// There is no parameter for seconds, so these entries fall on the full minute.
std::unique_ptr<TSchaltZeit> entry(int day, int h, int m, bool on)
{
    auto e = std::make_unique<TSchaltZeit>();
    e->Day = std::uint16_t(day);
    e->Hour = std::uint16_t(h);
    e->Minute = std::uint16_t(m);
    e->Action = on;
    return e;
}

// Gives each test its own clock and design. Members of derived fixtures are destroyed before
// these, so a bound component goes while the design and the clock still exist.
class ClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        // The panel settings outlive a single test, so they are overwritten with defaults before
        // each one.
        Panel() = PanelSettings{};
    }

    // Creates the component in the caller's pointer, which owns it, and returns the element bound
    // to it. An element of another type shows as a failed expectation and a null result.
    template <class C, class E> E* bind(std::unique_ptr<C>& comp)
    {
        comp = NewObject<C>();
        auto* e = dynamic_cast<E*>(BindFrontElement(design, *comp));
        EXPECT_NE(e, nullptr);
        return e;
    }

    // One second of 50 ms ticks.
    template <class C> void second(C& comp)
    {
        // The fake clock stands still during the loop; only the tick count moves. The caller must
        // set clock.now beforehand.
        for (int i = 0; i < 20; ++i)
            comp.TimerTick();
    }

    FakeClock clock;
    // Takes the address of clock, so it must stay declared after it: members are destroyed in
    // reverse order, and clock then outlives it.
    ScopedClock scoped{&clock};
    TDesign design;
};

// Runs the weekly and the daily timer through the same helpers. comp and timer are plain pointers
// to the base classes; wcomp or dcomp owns the component, and weekly() or daily() must run before
// any other helper.
class SwitchTimerTest : public ClockTest {
protected:
    void weekly()
    {
        auto* e = bind<TBTWochenSchaltuhr, TWochenSchaltuhr>(wcomp);
        timer = e;
        comp = wcomp.get();
    }
    // May follow weekly() in one test: comp and timer then point at the daily pair, while the
    // weekly component lives on in wcomp.
    void daily()
    {
        auto* e = bind<TBTTagesSchaltuhr, TTagesSchaltuhr>(dcomp);
        timer = e;
        comp = dcomp.get();
    }
    // Sorts after each insertion, so indexes in the tests refer to the sorted list and not to the
    // order of the calls. Tests that look at the output call resetAt afterwards to settle the
    // state and NextIndex.
    void add(int day, int h, int m, bool on)
    {
        timer->SwitchTimes.push_back(entry(day, h, m, on));
        SortSwitchTimes(timer->SwitchTimes);
    }
    // A level equal to kThreshold already counts as high.
    bool q() const { return comp->Outputs[0]->Value >= kThreshold; }
    // Resets the run at `now`.
    void resetAt(const QDateTime& now)
    {
        clock.now = now;
        comp->ResetRun();
    }
    // One once-a-second check at `now`.
    void checkAt(const QDateTime& now)
    {
        clock.now = now;
        // A full twenty ticks leave the tick count where it was within its cycle, so loose ticks
        // sent afterwards start a new second.
        second(*comp);
    }

    std::unique_ptr<TBTWochenSchaltuhr> wcomp;
    std::unique_ptr<TBTTagesSchaltuhr> dcomp;
    TBTSwitchTimer* comp = nullptr;
    TSwitchTimerElement* timer = nullptr;
};

} // namespace

TEST_F(SwitchTimerTest, DailyTimerFiresOneSecondAfterItsEntries)
{
    daily();
    EXPECT_EQ(comp->OutputCount, 1);
    EXPECT_EQ(comp->Outputs[0]->Name, "Q");
    EXPECT_EQ(comp->Designator().substr(0, 3), "DTi");
    add(0, 8, 0, true);
    add(0, 18, 0, false);

    resetAt(at(14, 7, 0));
    EXPECT_FALSE(q()); // the last entry's state
    EXPECT_EQ(timer->NextIndex, 0);

    resetAt(at(14, 12, 0));
    EXPECT_TRUE(q());
    EXPECT_EQ(timer->NextIndex, 1);

    // The entry's own second is not enough: at 18:00:00 the output is still on, at 18:00:01 it is
    // off.
    checkAt(at(14, 18, 0, 0));
    EXPECT_TRUE(q());
    checkAt(at(14, 18, 0, 1));
    EXPECT_FALSE(q());

    // Nineteen ticks do nothing; the twentieth checks.
    clock.now = at(15, 8, 0, 1);
    // The clock already stands past the 08:00 entry of the next day, so only the tick count holds
    // the output back.
    for (int i = 0; i < 19; ++i)
        comp->TimerTick();
    EXPECT_FALSE(q());
    comp->TimerTick();
    EXPECT_TRUE(q());
}

TEST_F(SwitchTimerTest, WeeklyTimerWaitsForItsDay)
{
    weekly();
    add(2, 8, 0, true);     // Monday
    add(6, 18, 0, false);   // Friday
    resetAt(at(19, 10, 0)); // Saturday
    EXPECT_FALSE(q());
    // Both entries of the week have passed by Saturday, yet the index stays on the last one, 1,
    // and does not run on to 2.
    EXPECT_EQ(timer->NextIndex, 1);
    checkAt(at(19, 23, 59, 59));
    EXPECT_FALSE(q());
    checkAt(at(20, 9, 0)); // Sunday: the weekday change resynchronises
    EXPECT_FALSE(q());
    // Sunday is day 1, so Monday's entry lies ahead again at index 0, and the output still shows
    // Friday's off.
    EXPECT_EQ(timer->NextIndex, 0);
    checkAt(at(21, 8, 0, 0)); // Monday, at the entry's own second
    EXPECT_FALSE(q());
    checkAt(at(21, 8, 0, 1));
    EXPECT_TRUE(q());
    checkAt(at(25, 18, 0, 5)); // Friday evening
    EXPECT_FALSE(q());
}

TEST_F(SwitchTimerTest, ClockSetBackFiresEntriesAgain)
{
    daily();
    add(0, 8, 0, true);
    add(0, 18, 0, false);
    resetAt(at(14, 18, 30));
    EXPECT_FALSE(q());
    checkAt(at(14, 17, 30)); // an hour back
    EXPECT_TRUE(q());
    // At 17:30 the 08:00 entry is the last one passed, which turns the output on again; index 1
    // waits for 18:00 a second time.
    EXPECT_EQ(timer->NextIndex, 1);
    checkAt(at(14, 18, 0, 1));
    EXPECT_FALSE(q());
}

TEST_F(SwitchTimerTest, EntriesOfOneSecondFireInOneTick)
{
    daily();
    add(0, 8, 0, true);
    // Added after the on entry of the same minute but sorted ahead of it, which is why the output
    // ends on.
    add(0, 8, 0, false);
    add(0, 20, 0, false);
    resetAt(at(14, 7, 0));
    EXPECT_FALSE(q());
    checkAt(at(14, 8, 0, 3));
    EXPECT_TRUE(q()); // off, then on, in list order
    // One check works through both 08:00 entries, so the index moves from 0 to 2 and now points at
    // 20:00.
    EXPECT_EQ(timer->NextIndex, 2);
    EXPECT_TRUE(timer->SwitchTimes[0]->Done);
    EXPECT_TRUE(timer->SwitchTimes[1]->Done);
}

TEST_F(SwitchTimerTest, EmptyListLeavesTheOutput)
{
    daily();
    resetAt(at(14, 7, 0));
    EXPECT_FALSE(q());
    // With no entry to take a state from, the check leaves this value alone and the output follows
    // it.
    timer->OutputState = true;
    checkAt(at(14, 7, 0, 1));
    EXPECT_TRUE(q());
}

TEST_F(SwitchTimerTest, WebFormAndSubmit)
{
    ScopedLanguage de(kGerman);
    ScopedNumberLocale locale(QLocale(QStringLiteral("de_DE")));
    weekly();
    comp->Number = 1;
    timer->ElementName = "WTi1";
    timer->QualifiedName = "WTi1";
    clock.now = at(14, 12, 0);
    // Each row holds hour, minute, second, day and state: Monday 07:30:00 on, then Friday 18:00:00
    // off.
    timer->WebSubmit("7;30;0;2;1\r\n18;0;0;6;0\r\n");
    ASSERT_EQ(timer->SwitchTimes.size(), 2u);
    EXPECT_EQ(timer->SwitchTimes[0]->Hour, 7);
    EXPECT_TRUE(timer->SwitchTimes[0]->Action);
    EXPECT_TRUE(timer->OutputState); // Monday noon lies after Monday 07:30 on
    // Hour 24 is out of range. The list still counts two entries, where taking only the good row
    // would have left one.
    timer->WebSubmit("7;30;0;2;1\r\n24;0;0;2;1\r\n");
    EXPECT_EQ(timer->SwitchTimes.size(), 2u);

    QStringList page;
    timer->WriteHtmlDetails(page);
    // The form's position anchors the checks below: the column heading stands one item before it,
    // the text area one after, and the first row's fields follow as separate items.
    const int form = int(page.indexOf(QStringLiteral("<form action=\"/Submit\">")));
    ASSERT_GT(form, 0);
    EXPECT_TRUE(page.contains(QStringLiteral("Mo. 07:30:00 einschalten</BR>")));
    EXPECT_EQ(page[form - 1], QStringLiteral("H;M;S;D;STAT</BR>"));
    EXPECT_TRUE(page[form + 1].startsWith(QStringLiteral("<textarea name=\"Client0.FPL0.")));
    EXPECT_EQ(page.mid(form + 2, 6), (QStringList{"7;  ", "30;  ", "0;  ", "2;  ", "1", "\r"}));

    timer->SetRunTimeAdjustable(false);
    // Emptied so that the search below can find a form only if the second call wrote one.
    page.clear();
    timer->WriteHtmlDetails(page);
    EXPECT_FALSE(page.join(QString()).contains(QStringLiteral("<form")));
}

TEST_F(SwitchTimerTest, RecordAndSettingsComeBack)
{
    weekly();
    add(2, 8, 0, true);
    add(6, 18, 30, false);
    timer->TextColour = 0x123456;
    timer->Tag = 7;
    timer->resize(140, 50);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The block ends the writer's life before the buffer is closed and reopened for reading.
        TWriter w(buf, kFileBufferSize);
        timer->SaveElementData(w);
    }
    TWochenSchaltuhr back;
    buf.close();
    // Reopening without Append puts the position back at the start, where the record begins.
    buf.open(QIODevice::ReadOnly);
    {
        TReader r(buf, kFileBufferSize);
        back.LoadElementData(r, 46);
    }
    EXPECT_EQ(back.size(), QSize(140, 50));
    EXPECT_EQ(back.TextColour, 0x123456);
    EXPECT_EQ(back.Tag, 7);
    ASSERT_EQ(back.SwitchTimes.size(), 2u);
    EXPECT_EQ(back.SwitchTimes[1]->Minute, 30);
    EXPECT_EQ(back.SwitchTimes[1]->Day, 6);

    QTemporaryDir dir;
    IniFile ini(dir.filePath("s.ini"));
    // The section name is made of the prefix and ElementName, here FP.WTi1, so both elements need
    // the same name for one to read what the other saved.
    timer->ElementName = "WTi1";
    back.ElementName = "WTi1";
    timer->SaveSettings(ini, "FP");
    EXPECT_EQ(ini.ReadInteger("FP.WTi1", "ActionCount", 0), 2);
    // Keys are numbered from 1 while the list counts from 0: Minute2 belongs to SwitchTimes[1].
    EXPECT_EQ(ini.ReadInteger("FP.WTi1", "Minute2", 0), 30);
    EXPECT_TRUE(ini.ReadBool("FP.WTi1", "Action1", false));
    back.SwitchTimes.clear();
    EXPECT_TRUE(back.LoadSettings(ini, "FP", true));
    EXPECT_TRUE(back.LoadSettings(ini, "FP", false));
    ASSERT_EQ(back.SwitchTimes.size(), 2u);
    EXPECT_EQ(back.SwitchTimes[0]->Day, 2);

    // An hour out of range is refused; the list stays.
    ini.WriteInteger("FP.WTi1", "Hour2", 24);
    EXPECT_TRUE(back.LoadSettings(ini, "FP", false));
    EXPECT_EQ(back.SwitchTimes[1]->Hour, 18);
    // A missing key is treated differently from a bad value: the call with true returns false
    // without Day2, whereas the call with false above returned true although Hour2 was refused.
    ini.DeleteKey("FP.WTi1", "Day2");
    EXPECT_FALSE(back.LoadSettings(ini, "FP", true));

    // The daily timer has no day keys.
    daily();
    add(0, 6, 0, true);
    timer->ElementName = "DTi1";
    timer->SaveSettings(ini, "FP");
    EXPECT_FALSE(ini.ValueExists("FP.DTi1", "Day1"));
    // The absent day keys do not count as missing for a daily timer.
    EXPECT_TRUE(timer->LoadSettings(ini, "FP", true));
}

// ---- alarm clock

namespace {

// Binds an alarm component in SetUp and adds a StepRunner for tests that drive its input.
class AlarmTest : public ClockTest {
protected:
    void SetUp() override
    {
        // The base part comes first because bind relies on the registered classes.
        ClockTest::SetUp();
        alarm = bind<TBTSchaltUhr, TSchaltUhr>(comp);
        runner = std::make_unique<StepRunner>(*comp);
    }
    bool q() const { return comp->Outputs[0]->Value >= kThreshold; }

    std::unique_ptr<TBTSchaltUhr> comp;
    TSchaltUhr* alarm = nullptr;
    std::unique_ptr<StepRunner> runner;
};

} // namespace

// The watched span runs from just after the last check up to and including the current one. An
// alarm at 07:00:00 therefore fires at 07:00:00 itself, a second earlier than an entry of the
// switch timers would.
TEST_F(AlarmTest, FiresWhenItsTimeLiesBetweenTwoChecks)
{
    struct Case {
        const char* name;
        int alarmDay;
        QTime alarm;
        QDateTime reset;
        std::vector<QDateTime> checks;
        bool fired;
    };
    // The midnight cases share one span, 23:59:50 to 00:00:40 of the next day: 00:00:30 and
    // 23:59:55 lie in it, 12:00 does not. Day 3 is Tuesday the 15th and day 4 Wednesday, while the
    // resets are on Monday the 14th.
    const Case cases[] = {
        {"at the second check", 0, QTime(7, 0), at(14, 6, 59, 59), {at(14, 7, 0, 0)}, true},
        {"not yet", 0, QTime(7, 0), at(14, 6, 59, 58), {at(14, 6, 59, 59)}, false},
        {"across midnight", 0, QTime(0, 0, 30), at(14, 23, 59, 50), {at(15, 0, 0, 40)}, true},
        {"before midnight", 0, QTime(23, 59, 55), at(14, 23, 59, 50), {at(15, 0, 0, 40)}, true},
        {"past both", 0, QTime(12, 0), at(14, 23, 59, 50), {at(15, 0, 0, 40)}, false},
        {"weekday not watched", 3, QTime(9, 0), at(14, 10, 0), {at(14, 23, 0), at(15, 0, 0, 1)}, false},
        {"weekday reached",
         3,
         QTime(9, 0),
         at(14, 10, 0),
         {at(14, 23, 0), at(15, 0, 0, 1), at(15, 9, 0)},
         true},
        {"other weekday only", 4, QTime(9, 0), at(14, 8, 0), {at(15, 9, 0, 1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alarm->AlarmDay = c.alarmDay;
        alarm->AlarmTime = EncodeTimeOfDay(c.alarm.hour(), c.alarm.minute(), c.alarm.second());
        clock.now = c.reset;
        // Clears the trigger left by the case before and starts the watched span at c.reset.
        comp->ResetRun();
        for (const QDateTime& t : c.checks) {
            clock.now = t;
            second(*comp);
        }
        EXPECT_EQ(q(), c.fired);
        EXPECT_EQ(comp->Triggered, c.fired);
    }
}

TEST_F(AlarmTest, StaysHighUntilAReset)
{
    alarm->AlarmTime = EncodeTimeOfDay(7, 0, 0);
    clock.now = at(14, 6, 59, 59);
    runner->Reset();
    clock.now = at(14, 7, 0, 0);
    second(*comp);
    EXPECT_TRUE(q());
    second(*comp); // the same second again
    EXPECT_TRUE(q());
    // A high input alone does not reset the alarm; the output drops only when the input returns to
    // low.
    runner->SetLogic(0, true);
    runner->Step();
    EXPECT_TRUE(q());
    runner->SetLogic(0, false);
    runner->Step();
    EXPECT_FALSE(q());
    EXPECT_FALSE(comp->Triggered);

    // The element's "= RST" hot key resets too.
    clock.now = at(14, 6, 59, 59);
    comp->ResetRun();
    clock.now = at(14, 7, 0, 1);
    second(*comp);
    ASSERT_TRUE(q());
    // List index 1 selects the reset key for this hot key slot.
    alarm->Hotkeys[0].SetListIndex(1);
    alarm->HotkeyAction(alarm->Hotkeys[0]);
    EXPECT_FALSE(q());
}

TEST_F(AlarmTest, RunStateSettingsAndWebValues)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("state.ini"));
    // The number completes the designator, Ti1, which in turn names the section Main.Ti1.
    comp->Number = 1;
    comp->Triggered = true;
    comp->SaveState(ini, "Main");
    EXPECT_TRUE(ini.ReadBool("Main.Ti1", "Triggered", false));
    comp->ResetRun();
    comp->LoadState(ini, "Main", 0);
    EXPECT_TRUE(comp->Triggered);
    EXPECT_TRUE(q());

    alarm->ElementName = "Ti1";
    alarm->AlarmTime = EncodeTimeOfDay(6, 45, 10);
    alarm->AlarmDay = 3;
    alarm->SaveSettings(ini, "FP");
    EXPECT_EQ(ini.ReadInteger("FP.Ti1", "Minute", 0), 45);
    EXPECT_TRUE(alarm->LoadSettings(ini, "FP", true));
    ini.WriteInteger("FP.Ti1", "Hour", 25);
    // Changed so that the load has something to restore: the day returns to 3 even though the hour
    // in the same section is refused.
    alarm->AlarmDay = 0;
    EXPECT_TRUE(alarm->LoadSettings(ini, "FP", false));
    EXPECT_EQ(alarm->AlarmDay, 3);
    EXPECT_DOUBLE_EQ(alarm->AlarmTime, EncodeTimeOfDay(6, 45, 10)); // 25 hours refused

    // The expected values are the whole state after the submit, and each row builds on the one
    // before. From 06:45:10 on day 3, H7 gives 07:45:10 and M0 then 07:00:10; H24, M60 and Hx
    // change nothing.
    struct Submit {
        const char* value;
        int h, m, s, day;
    };
    const Submit submits[] = {
        {"H7", 7, 45, 10, 3}, {"M0", 7, 0, 10, 3},  {"S59", 7, 0, 59, 3}, {"D0", 7, 0, 59, 0},
        {"H24", 7, 0, 59, 0}, {"M60", 7, 0, 59, 0}, {"Hx", 7, 0, 59, 0},  {"D5", 7, 0, 59, 5},
    };
    for (const Submit& s : submits) {
        SCOPED_TRACE(s.value);
        alarm->WebSubmit(s.value);
        int h = 0, m = 0, sec = 0;
        DecodeTimeOfDay(alarm->AlarmTime, h, m, sec);
        EXPECT_EQ(h, s.h);
        EXPECT_EQ(m, s.m);
        EXPECT_EQ(sec, s.s);
        EXPECT_EQ(alarm->AlarmDay, s.day);
    }

    QStringList page;
    alarm->WriteHtmlDetails(page);
    // The option values have the same form that WebSubmit takes, a letter followed by a number.
    // There is no space before selected, and the comparison is exact.
    EXPECT_TRUE(page.contains(QStringLiteral("<option VALUE=\"H7\"selected>7")));
    EXPECT_TRUE(page.contains(QStringLiteral("<option VALUE=\"H8\">8")));
    EXPECT_TRUE(page.contains(QStringLiteral("<form action=\"/Submit\">")));
}

// A day outside 1..7, from a crafted web value or an edited settings file, is no weekday: that alarm never
// fires, on no day of the week; day 0 fires every day.
TEST_F(AlarmTest, DayOutsideTheWeekNeverFires)
{
    QTemporaryDir dir;
    alarm->ElementName = "Ti1";
    struct Case {
        int day;
        bool fires;
    };
    const Case cases[] = {{-1, false}, {0, true}, {8, false}};
    for (const Case& c : cases) {
        for (const bool fromWeb : {true, false}) {
            SCOPED_TRACE(std::to_string(c.day) + (fromWeb ? " from the web" : " from the settings file"));
            // Starts from a valid day and from midnight, so the values checked below must have
            // come in by the way under test.
            alarm->AlarmDay = 3;
            alarm->AlarmTime = 0;
            if (fromWeb) {
                for (const std::string& value :
                     {std::string("H7"), std::string("M0"), std::string("S0"), "D" + std::to_string(c.day)})
                    alarm->WebSubmit(value);
            } else {
                // Both file cases use this one path; Truncate removes the earlier content, and the
                // file is closed before IniFile opens it.
                const QString path = dir.filePath("edited.set");
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write("[FP.Ti1]\r\nHour=7\r\nMinute=0\r\nSecond=0\r\nDay=" + QByteArray::number(c.day) +
                           "\r\n");
                file.close();
                IniFile ini(path);
                ASSERT_TRUE(alarm->LoadSettings(ini, "FP", false));
            }
            // The day is stored as given, neither refused nor moved into range; it is the
            // comparison with the weekday that never matches.
            ASSERT_EQ(alarm->AlarmDay, c.day);
            for (int day = 13; day <= 19; ++day) { // Sunday .. Saturday
                clock.now = at(day, 6, 59, 59);
                // Resetting one second before the alarm clears the previous day's trigger and
                // leaves just 07:00:00 for the next check to cover.
                comp->ResetRun();
                clock.now = at(day, 7, 0, 0);
                second(*comp);
                EXPECT_EQ(q(), c.fires) << "on the " << day << "th";
            }
        }
    }
}

TEST_F(AlarmTest, RecordKeepsTheAlarm)
{
    alarm->AlarmTime = EncodeTimeOfDay(23, 59, 55);
    alarm->AlarmDay = 7;
    alarm->AlarmColour = 0x00FF00;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        alarm->SaveElementData(w);
    }
    TSchaltUhr back;
    buf.close();
    buf.open(QIODevice::ReadOnly);
    {
        TReader r(buf, kFileBufferSize);
        back.LoadElementData(r, 46);
    }
    EXPECT_EQ(back.AlarmColour, 0x00FF00);
    EXPECT_DOUBLE_EQ(back.AlarmTime, alarm->AlarmTime);
    EXPECT_EQ(back.AlarmDay, 7);
    ScopedLanguage de(kGerman);
    ScopedNumberLocale locale(QLocale(QStringLiteral("de_DE")));
    // Day 7 appears as Saturday, in its German short form because of the language set above.
    EXPECT_NE(comp->GetInfoText().find("\rSa. 23:59:55"), AnsiString::npos);
}

// The clock and table symbols draw in the symbol colour, and every element paints its face offscreen.
TEST_F(ClockTest, SymbolsAndElementsPaint)
{
    for (const char* name :
         {"TBTWochenSchaltuhr", "TBTTagesSchaltuhr", "TBTSchaltUhr", "TBTStopUhr", "TBTTabelle"}) {
        SCOPED_TRACE(name);
        // Counts only pixels that pass for green, so a symbol drawn in some other colour fails
        // even if its shape is right.
        EXPECT_GT(CountSymbolPixels(name, 0x00FF00, false, IsGreenInk), 20);
        EXPECT_GT(CountSymbolPixels(name, 0x00FF00, true, IsGreenInk), 20);
    }
    for (const char* name : {"TWochenSchaltuhr", "TTagesSchaltuhr", "TSchaltUhr", "TStopUhr", "TTabelle"}) {
        SCOPED_TRACE(name);
        // obj keeps ownership; e is only another view of the same object and must not be deleted.
        std::unique_ptr<TPersistent> obj(CreateObjectByName(name));
        TFP_Element* e = ElementFromObject(obj.get());
        ASSERT_NE(e, nullptr);
        const QImage img = e->grab().toImage();
        EXPECT_FALSE(img.isNull());
        // grab() renders without showing the widget. Its image is measured in device pixels, so
        // the sizes agree at a device pixel ratio of 1.
        EXPECT_EQ(img.size(), e->size());
    }
}

// The editor works on copies: Cancel leaves the timer as it was, OK takes the entries, hint and colours.
TEST_F(SwitchTimerTest, EditorChangesReachTheTimerOnlyOnOk)
{
    daily();
    add(0, 8, 0, true);
    timer->userEdit = true;
    clock.now = at(14, 12, 0);
    // 2 stands for Cancel and 1 for OK. Cancel has to go first: the runner expects a single entry
    // each time, and only OK adds to the timer's list.
    for (int answer : {2, 1}) {
        SCOPED_TRACE(answer);
        // The runner takes the place of the user: it receives the dialog, edits it and returns the
        // answer. The previous runner is put back after each pass.
        const DialogRunner previous = SetDialogRunner([answer](QDialog& d) {
            auto& dlg = dynamic_cast<TWochenUhr_Dlg&>(d);
            EXPECT_FALSE(dlg.Weekly());
            EXPECT_EQ(dlg.HelpContext, 18210);
            EXPECT_EQ(dlg.Entries.size(), 1u);
            // isVisibleTo asks whether the box would show if the dialog did, so the dialog need
            // not be on screen.
            EXPECT_TRUE(dlg.cb_Editierbar->isVisibleTo(&dlg));
            dlg.Entries.push_back(entry(0, 18, 0, false));
            dlg.HintEdit->setText(QStringLiteral("Licht"));
            dlg.S_Zeichen->SetColour(0x0000FF);
            return answer;
        });
        EXPECT_EQ(timer->EditElementProperties(), answer);
        SetDialogRunner(previous);
        EXPECT_EQ(timer->SwitchTimes.size(), answer == 1 ? 2u : 1u);
    }
    ASSERT_EQ(timer->SwitchTimes.size(), 2u);
    EXPECT_EQ(timer->Hint, "Licht");
    EXPECT_EQ(timer->TextColour, 0x0000FF);
    EXPECT_TRUE(timer->OutputState); // resynchronised at noon
}
