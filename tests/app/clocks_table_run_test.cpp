// The program's own start-up on a project with a daily timer, an alarm clock, a stopwatch and a table: the
// project comes back byte-identical, the run ticks the clocks, the timer's falling edge adds a table row, and
// the stopwatch's time survives a stop and start of the run.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/library_categories.h"
#include "core/numtext.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "instruments/clock_elements.h"
#include "instruments/stopwatch.h"
#include "instruments/table.h"
#include "manual_program.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "shell/main_window.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Hour, minute and second are narrowed to 16 bits with no range check, so a caller must pass a
// real time of day. The caller owns the entry until it is moved into a timer's SwitchTimes.
std::unique_ptr<TSchaltZeit> daily(int h, int m, int s, bool on)
{
    auto e = std::make_unique<TSchaltZeit>();
    e->Hour = std::uint16_t(h);
    e->Minute = std::uint16_t(m);
    e->Second = std::uint16_t(s);
    e->Action = on;
    return e;
}

} // namespace

// The elements are first built in one form's sheet and saved, then the same form reads the file
// back, so the run below works on loaded elements and not on those built by hand.
TEST(ClocksProject, TimersTableAndStopwatchRunThroughTheProgram)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    QTemporaryDir& dir = program.dir;
    const QString previous = QDir::currentPath();
    FakeClock clock;
    clock.frequency = 1000000000;
    // Two seconds before noon: the alarm at 12:00:01 and the switch-off at 12:00:02 both fall
    // within the few simulated seconds of the run.
    clock.now = QDateTime(QDate(2026, 12, 14), QTime(11, 59, 58));
    // Declared outside the inner block, so the form is created, run and destroyed under the fake
    // clock.
    ScopedClock scoped(&clock);
    MessageCapture messages;
    {
        TForm1 form(program.options);
        TDesign* root = form.Frontplatte()->RootDesign();
        form.Frontplatte()->SetBounds(QRect(40, 40, 600, 420));
        {
            SheetBuilder b(*form.MainSheet());
            TIOBauteil* timer = b.Place("TBTTagesSchaltuhr", 0, 0);
            TIOBauteil* table = b.Place("TBTTabelle", 600, 0);
            TIOBauteil* alarm = b.Place("TBTSchaltUhr", 0, 900);
            TIOBauteil* watch = b.Place("TBTStopUhr", 600, 900);
            // One timer output drives both table inputs, so a single falling edge reaches them
            // together.
            b.Net(timer, 0, {{table, 0}, {table, 1}}, 300);
            // Binding comes before the casts below, which read each element's FrontElement.
            for (TIOBauteil* c : {timer, table, alarm, watch})
                ASSERT_NE(BindFrontElement(*root, *c), nullptr) << c->ClassName();
            auto* t = dynamic_cast<TTagesSchaltuhr*>(timer->FrontElement);
            ASSERT_NE(t, nullptr);
            // At 11:59:58 the last entry passed is 08:00:00, so the output is high from the start;
            // the second entry then gives exactly one falling edge.
            t->SwitchTimes.push_back(daily(8, 0, 0, true));
            t->SwitchTimes.push_back(daily(12, 0, 2, false));
            auto* a = dynamic_cast<TSchaltUhr*>(alarm->FrontElement);
            ASSERT_NE(a, nullptr);
            a->AlarmTime = EncodeTimeOfDay(12, 0, 1);
            auto* tab = dynamic_cast<TTabelle*>(table->FrontElement);
            ASSERT_NE(tab, nullptr);
            tab->Grid->SetCell(0, 0, "Q");
        }
        const QString project = dir.filePath("Clocks.prj");
        ASSERT_TRUE(form.SaveProject(project));
        // The answer must be set before OpenProject, because a box shown inside that call could
        // not be answered from here.
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        ASSERT_TRUE(form.SaveProject(dir.filePath("Again.prj")));
        EXPECT_EQ(FileBytes(dir.filePath("Again.prj")), FileBytes(project));

        // Looked up again after the load; one of each class was placed, so the first match is the
        // right one.
        auto* timer = FindFirst<TBTTagesSchaltuhr>(*form.MainSheet());
        auto* table = FindFirst<TBTTabelle>(*form.MainSheet());
        auto* alarm = FindFirst<TBTSchaltUhr>(*form.MainSheet());
        auto* watch = FindFirst<TBTStopUhr>(*form.MainSheet());
        ASSERT_TRUE(timer && table && alarm && watch);
        ASSERT_NE(timer->Timer(), nullptr);
        ASSERT_EQ(timer->Timer()->SwitchTimes.size(), 2u);
        ASSERT_NE(table->Table(), nullptr);
        EXPECT_EQ(table->Table()->Grid->Cell(0, 0), "Q");
        ASSERT_NE(watch->Watch(), nullptr);
        ASSERT_NE(alarm->Alarm(), nullptr);

        // Five seconds of 50 ms ticks, a step after each.
        auto run = [&](int ticks) {
            for (int i = 0; i < ticks; ++i) {
                // Time moves first, so the display tick and the step after it both see the new
                // time.
                clock.AdvanceMs(50);
                program.display.Fire();
                program.sim.Fire();
            }
        };
        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        run(2);
        EXPECT_TRUE(timer->Outputs[0]->Value >= kThreshold);
        watch->Watch()->HotkeyAction(1); // "Start" from the panel
        // 11:59:58.1 plus 100 ticks of 50 ms is 12:00:03.1, just past the second expected in the
        // table row; 98 ticks are the least that reach it.
        run(100);
        EXPECT_FALSE(timer->Outputs[0]->Value >= kThreshold); // off since 12:00:03
        EXPECT_TRUE(alarm->Triggered);
        EXPECT_EQ(table->Table()->DataRows(), 1);
        EXPECT_EQ(table->Table()->Grid->Cell(1, 1), LongTimeText(QTime(12, 0, 3)));
        EXPECT_TRUE(watch->Watch()->Running);
        // Read before Escape, since stopping sets the shown time back to zero.
        const AnsiString before = watch->Watch()->TimeText;
        form.Frontplatte()->FormKeyDown(0x1B, 0);
        EXPECT_FALSE(RunActive());
        EXPECT_EQ(watch->Watch()->TimeText, "00:00:00:000");

        // Started again: the stopwatch goes on from the time it had, the alarm stays raised.
        clock.AdvanceMs(60000);
        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        EXPECT_TRUE(watch->Watch()->Running);
        // Compared before any further tick: the minute that passed while stopped must not be
        // counted.
        EXPECT_EQ(watch->Watch()->TimeText, before);
        EXPECT_TRUE(alarm->Triggered);
        EXPECT_TRUE(alarm->Outputs[0]->Value >= kThreshold);
        form.Frontplatte()->FormKeyDown(0x1B, 0);
    }
    // These settings outlive the form, so they are put back once it is gone, for the tests that
    // follow.
    SetRuntimeMode(false);
    SetRunActive(false);
    QDir::setCurrent(previous);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

TEST(ClocksProject, LibrariesSeedTheClocksAndTheTable)
{
    // An unknown file name leaves n at the category count and gives an empty list, so the checks
    // below fail instead of reading past the last category. The match is case-sensitive.
    auto seeds = [](const char* file) {
        int n = 0;
        while (n < kLibraryCategoryCount && std::string(LibraryCategory(n).FileName) != file)
            ++n;
        std::vector<std::string> names;
        if (n < kLibraryCategoryCount)
            for (const char* c : DefaultLibraryClasses(n))
                names.emplace_back(c);
        return names;
    };
    const auto clocks = seeds("uhren.bib");
    for (const char* name : {"TBTWochenSchaltuhr", "TBTTagesSchaltuhr", "TBTSchaltUhr", "TBTStopUhr"})
        EXPECT_NE(std::find(clocks.begin(), clocks.end(), name), clocks.end()) << name;
    const auto plots = seeds("Schreiber.bib");
    EXPECT_NE(std::find(plots.begin(), plots.end(), "TBTTabelle"), plots.end());
}
