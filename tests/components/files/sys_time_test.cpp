/*
 * Steps the clock components under a fake clock and compares their number and text outputs with
 * the instant set. Each case changes the clock first and then steps, since the outputs are
 * refreshed by a step. The German locale fixes the form of the texts.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "components/files/sys_time.h"
#include "core/numtext.h"
#include "core/registry.h"
#include "platform/clock.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

TEST(SystemTime, NumbersAndTextComeFromOneReading)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    ScopedNumberLocale locale{QLocale(QLocale::German, QLocale::Germany)};
    auto c = NewObject<TBTSysTime>();
    StepRunner run(*c);
    struct Case {
        QTime time;
        const char* text;
    };
    // The first case gives every field a different value, so swapped outputs would show, and its
    // 123 ms must not appear in the text. Midnight checks that zeros keep two digits.
    for (const Case& k : {Case{QTime(14, 5, 9, 123), "14:05:09"}, Case{QTime(0, 0, 0, 0), "00:00:00"}}) {
        SCOPED_TRACE(k.text);
        clock.now = QDateTime(QDate(2024, 3, 10), k.time);
        run.Step();
        EXPECT_EQ(run.Out(TBTSysTime::kMs), k.time.msec());
        EXPECT_EQ(run.Out(TBTSysTime::kSeconds), k.time.second());
        EXPECT_EQ(run.Out(TBTSysTime::kMinutes), k.time.minute());
        EXPECT_EQ(run.Out(TBTSysTime::kHours), k.time.hour());
        EXPECT_EQ(run.OutText(TBTSysTime::kText), k.text);
    }
}

TEST(SystemDate, SundayIsDayOne)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    ScopedNumberLocale locale{QLocale(QLocale::German, QLocale::Germany)};
    auto c = NewObject<TBTSysDate>();
    StepRunner run(*c);
    struct Case {
        QDate date;
        int dayOfWeek;
    };
    // Qt numbers Monday 1 to Sunday 7, so the expected value is dayOfWeek() % 7 + 1: Sunday 7
    // gives 1, Saturday 6 gives 7 and Monday 1 gives 2.
    for (const Case& k :
         {Case{QDate(2024, 3, 10), 1}, Case{QDate(2024, 3, 16), 7}, Case{QDate(2024, 3, 11), 2}}) {
        SCOPED_TRACE(k.date.toString().toStdString());
        clock.now = QDateTime(k.date, QTime(0, 0));
        run.Step();
        EXPECT_EQ(run.Out(TBTSysDate::kDayOfWeek), k.dayOfWeek);
        EXPECT_EQ(run.Out(TBTSysDate::kDay), k.date.day());
        EXPECT_EQ(run.Out(TBTSysDate::kMonth), 3);
        EXPECT_EQ(run.Out(TBTSysDate::kYear), 2024);
        EXPECT_EQ(run.OutText(TBTSysDate::kText), ShortDateText(k.date));
    }
}

// A component from before the text output has 4 outputs and writes no text; other counts are refused.
TEST(SystemDate, OlderRecordsWithoutTheTextOutput)
{
    auto c = NewObject<TBTSysDate>();
    c->SetOutputCount(4);
    auto old = LoadRecordBytes<TBTSysDate>(RecordBytes(*c));
    ASSERT_EQ(old->OutputCount, 4);
    StepRunner run(*old);
    // Must run through without the text output being there.
    run.Step();
    c->SetOutputCount(2);
    EXPECT_THROW(LoadRecordBytes<TBTSysDate>(RecordBytes(*c)), EStreamError);
}
