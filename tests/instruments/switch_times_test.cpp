/*
 * Checks the switch-time list from its data up to its editor: ordering and deletion, the binary
 * record, the text submitted from the web, the language-dependent wording and the dialog. An entry
 * holds a day, a time and an on/off action; days run from 1 for Sunday to 7 for Saturday, and 0
 * marks a daily entry without a weekday. The list tests build entries with one helper and compare
 * whole lists as a compact string from another, while the dialog tests compare the lines shown in
 * the list box.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "instruments/switch_times.h"
#include "instruments/switch_times_dlg.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

std::unique_ptr<TSchaltZeit> entry(int day, int h, int m, int s, bool on)
{
    auto e = std::make_unique<TSchaltZeit>();
    e->Day = std::uint16_t(day);
    e->Hour = std::uint16_t(h);
    e->Minute = std::uint16_t(m);
    e->Second = std::uint16_t(s);
    e->Action = on;
    return e;
}

// Gives each entry as day/hour:minute:second, unpadded, with + for on or - for off and a trailing
// space: Monday 08:00:00 on becomes "2/8:0:0+ ". An empty list gives an empty string.
AnsiString describe(const SwitchTimeList& list)
{
    AnsiString s;
    for (const auto& e : list)
        s += std::to_string(e->Day) + "/" + std::to_string(e->Hour) + ":" + std::to_string(e->Minute) + ":" +
             std::to_string(e->Second) + (e->Action ? "+" : "-") + " ";
    return s;
}

} // namespace

TEST(SwitchTimes, SortRunsByDayThenTimeWithOffBeforeOn)
{
    SwitchTimeList list;
    list.push_back(entry(6, 18, 0, 0, false));
    list.push_back(entry(2, 8, 0, 0, true));
    list.push_back(entry(2, 8, 0, 0, false));
    list.push_back(entry(1, 23, 0, 0, true));
    list.push_back(entry(2, 7, 59, 59, true));
    SortSwitchTimes(list);
    EXPECT_EQ(describe(list), "1/23:0:0+ 2/7:59:59+ 2/8:0:0- 2/8:0:0+ 6/18:0:0- ");

    // The current time (action off) counts as before an entry of the same second.
    EXPECT_TRUE(CompareSwitchTimes(*entry(2, 8, 0, 0, false), *entry(2, 8, 0, 0, true)));
    // Equal entries also give true, so the comparison means "not later than" and is not the strict
    // less-than that std::sort requires.
    EXPECT_TRUE(CompareSwitchTimes(*entry(2, 8, 0, 0, false), *entry(2, 8, 0, 0, false)));
    EXPECT_FALSE(CompareSwitchTimes(*entry(2, 8, 0, 0, true), *entry(2, 8, 0, 0, false)));

    DeleteSwitchTime(list, 7); // beyond the end: nothing
    EXPECT_EQ(list.size(), 5u);
    DeleteSwitchTime(list, 0);
    EXPECT_EQ(describe(list), "2/7:59:59+ 2/8:0:0- 2/8:0:0+ 6/18:0:0- ");
}

TEST(SwitchTimes, RecordIsNineRawBytes)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer's life before the buffer's bytes are taken.
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(2));
        entry(2, 7, 30, 5, true)->WriteSwitchTime(w);
        entry(6, 18, 0, 0, false)->WriteSwitchTime(w);
    }
    const QByteArray bytes = buf.data();
    ASSERT_EQ(bytes.size(), 2 + 18); // tag 2 with one byte, then two records
    // Four little-endian 16-bit values and one byte: hour 7, minute 30 (1e), second 5, day 2, then
    // 1 for on. The day comes after the time, unlike in the helper's arguments.
    EXPECT_EQ(bytes.mid(2, 9), QByteArray::fromHex("07001e000500020001"));
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    TReader r(in, kFileBufferSize);
    // The records carry no tags of their own, so the count has to be read first to put the reader
    // at the first hour.
    EXPECT_EQ(r.ReadInteger(), 2);
    TSchaltZeit a, b;
    a.ReadSwitchTime(r);
    b.ReadSwitchTime(r);
    EXPECT_EQ(a.Hour, 7);
    EXPECT_EQ(a.Minute, 30);
    EXPECT_EQ(a.Second, 5);
    EXPECT_EQ(a.Day, 2);
    EXPECT_TRUE(a.Action);
    // The second record comes out right only if reading the first consumed exactly nine bytes.
    EXPECT_EQ(b.Hour, 18);
    EXPECT_FALSE(b.Action);
}

TEST(SwitchTimes, WebTextIsTakenWholeOrNotAtAll)
{
    struct Case {
        const char* text;
        bool weekly;
        const char* expected; // nullptr: refused
    };
    // A weekly line is hour;minute;second;day;action and a daily one leaves out the day. Spaces
    // around numbers and blank lines are accepted, and a nonzero action such as 5 means on. One
    // bad line refuses the whole text, even after a good one, whereas an empty text is a valid
    // empty list.
    const Case cases[] = {
        {"7;30;0;2;1\r\n18;0;0;6;0\r\n", true, "2/7:30:0+ 6/18:0:0- "},
        {"7 ; 30 ;0; 2;1\r\n\r\n18;0;0;6;0", true, "2/7:30:0+ 6/18:0:0- "},
        {"", true, ""},
        {"24;0;0;2;1\r\n", true, nullptr},
        {"7;30;0;2;1\r\n24;0;0;2;1\r\n", true, nullptr},
        {"7;60;0;2;1\r\n", true, nullptr},
        {"7;0;60;2;1\r\n", true, nullptr},
        {"7;30;0;0;1\r\n", true, nullptr},
        {"7;30;0;8;1\r\n", true, nullptr},
        {"7;30;0;1\r\n", true, nullptr},       // four parts on the weekly timer
        {"7;30;0;2;1;1\r\n", true, nullptr},   // six parts
        {"7;3x;0;2;1\r\n", true, nullptr},     // not an integer
        {"-1;0;0;2;1\r\n", true, nullptr},     // 65535 as 16 bits
        {"7;30;0;1\r\n", false, "0/7:30:0+ "}, // the daily form of the example
        {"7;30;0;0\r\n22;15;30;5\r\n", false, "0/7:30:0- 0/22:15:30+ "},
        {"24;0;0;1\r\n", false, nullptr},
        {"7;30;0;2;1\r\n", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ParseSwitchTimesSubmit(c.text, c.weekly);
        if (!c.expected) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(describe(*parsed), c.expected);
    }
}

TEST(SwitchTimes, TextsFollowTheLanguage)
{
    const auto monday = entry(2, 7, 30, 0, true);
    {
        ScopedLanguage de(kGerman);
        EXPECT_EQ(WeekdayAbbrev(*monday), "Mo");
        EXPECT_EQ(SwitchActionText(*monday), "einschalten");
    }
    {
        ScopedLanguage fr(kFrench);
        // Day 1 is dimanche, hence "Di", which in German would be Tuesday; the abbreviation can't
        // be read without knowing the language.
        EXPECT_EQ(WeekdayAbbrevOf(1), "Di");
        EXPECT_EQ(WeekdayAbbrevOf(5), "Je");
        EXPECT_EQ(SwitchActionText(*monday), "ON");
    }
    EXPECT_EQ(WeekdayAbbrevOf(0), "");
    // Qt counts Monday as 1 and Sunday as 7, so the numbering is shifted here to start on Sunday.
    EXPECT_EQ(WindowsDayOfWeek(QDate(2026, 12, 13)), 1); // a Sunday
    EXPECT_EQ(WindowsDayOfWeek(QDate(2026, 12, 19)), 7); // a Saturday
}

// Works the dialog through its widgets and click handlers, starting in weekly mode. The language,
// number locale, clock and message capture are declared before the dialog, so they are in place
// when it is built and outlive it.
class SwitchTimesEditor : public ::testing::Test {
protected:
    void SetUp() override { dlg.SetWeekly(true); }
    // A new entry from the editor's fields; no line is selected meanwhile, so no entry is edited.
    void add(int dayIndex, int h, int m, int s, bool on)
    {
        // Changing a field while a line is selected rewrites that entry, so the selection has to
        // be cleared before the fields are filled.
        dlg.ZeitenListbox->setCurrentRow(-1);
        dlg.TagCombo->setCurrentIndex(dayIndex);
        dlg.STD->setValue(h);
        dlg.MIN->setValue(m);
        dlg.SEK->setValue(s);
        (on ? dlg.RB_Ein : dlg.RB_Aus)->setChecked(true);
        dlg.NeuBtnClick();
    }
    QStringList lines() const
    {
        QStringList l;
        for (int i = 0; i < dlg.ZeitenListbox->count(); ++i)
            l << dlg.ZeitenListbox->item(i)->text();
        return l;
    }

    ScopedLanguage language{kGerman};
    ScopedNumberLocale locale{QLocale(QStringLiteral("de_DE"))};
    FakeClock clock;
    ScopedClock scoped{&clock};
    MessageCapture messages;
    TWochenUhr_Dlg dlg;
};

TEST_F(SwitchTimesEditor, AddsSortsEditsAndDeletes)
{
    dlg.show();
    EXPECT_FALSE(dlg.DeleteBtn->isEnabled());
    EXPECT_FALSE(dlg.DeleteAllBtn->isEnabled());
    add(1, 8, 0, 0, true);
    // Same second as the entry before but off, so it must sort ahead of it. The combo index is one
    // less than the stored day: index 1 is Monday, day 2.
    add(1, 8, 0, 0, false);
    add(5, 18, 0, 0, false);
    EXPECT_EQ(lines(), (QStringList{"Mo. 08:00:00 ausschalten", "Mo. 08:00:00 einschalten",
                                    "Fr. 18:00:00 ausschalten"}));
    EXPECT_EQ(dlg.ZeitenListbox->currentRow(), 2); // the new entry is selected
    EXPECT_TRUE(dlg.DeleteBtn->isEnabled());

    // Editing a clicked line re-sorts; the line stays selected at its new place.
    dlg.ZeitenListboxClick(2);
    EXPECT_EQ(dlg.TagCombo->currentIndex(), 5);
    EXPECT_TRUE(dlg.RB_Aus->isChecked());
    // No button is pressed: each field change goes straight into the selected entry. Friday 18:00
    // becomes Sunday 18:00, then Sunday 07:00, and moves from the last row to the first.
    dlg.TagCombo->setCurrentIndex(0);
    dlg.STD->setValue(7);
    EXPECT_EQ(lines(), (QStringList{"So. 07:00:00 ausschalten", "Mo. 08:00:00 ausschalten",
                                    "Mo. 08:00:00 einschalten"}));
    EXPECT_EQ(dlg.ZeitenListbox->currentRow(), 0);

    dlg.DeleteBtnClick();
    EXPECT_EQ(lines().size(), 2);
    // The answer is set before the click because the handler asks for confirmation while it runs;
    // with No the list stays as it was.
    messages.answer(IDNO);
    dlg.DeleteAllBtnClick();
    EXPECT_EQ(lines().size(), 2);
    messages.answer(IDYES);
    dlg.DeleteAllBtnClick();
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_EQ(messages.lastText(), QStringLiteral("Liste mit Schaltzeiten komplett löschen?"));
    EXPECT_FALSE(dlg.DeleteAllBtn->isEnabled());
}

TEST_F(SwitchTimesEditor, DailyEntriesHaveNoDay)
{
    // Switches the weekly mode from SetUp to daily before any entry is added.
    dlg.SetWeekly(false);
    dlg.show();
    add(3, 18, 0, 0, false);
    add(0, 8, 0, 0, true);
    EXPECT_EQ(lines(), (QStringList{"08:00:00 einschalten", "18:00:00 ausschalten"}));
    // The combo indexes 3 and 0 given above are ignored: both entries store day 0, so the time
    // alone decides their order.
    EXPECT_EQ(dlg.Entries[0]->Day, 0);
    EXPECT_EQ(dlg.Entries[1]->Day, 0);
}
