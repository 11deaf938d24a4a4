/*
 * Drives the stopwatch through its three logic inputs, its hotkeys and its saved state, with a
 * fake clock so that every elapsed time is exact. The fixture binds the component to a panel
 * element in a design; inputs reach the component through the step runner, and the results are
 * read from both sides: the runner's outputs and the element's text. Time moves when a test
 * advances the clock, and a step or a hotkey then carries it to the watch.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "instruments/register_instruments.h"
#include "instruments/stopwatch.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kRun = 0, kStp = 1, kRst = 2;

class StopwatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        Panel() = PanelSettings{};
        clock.frequency = 1000000000; // the program's counter frequency
        ReadPerfFrequency();
        comp = NewObject<TBTStopUhr>();
        // A failed bind or cast gives null, and the fatal assertion in SetUp keeps the test body
        // from running with it.
        watch = dynamic_cast<TStopUhr*>(BindFrontElement(design, *comp));
        ASSERT_NE(watch, nullptr);
        runner = std::make_unique<StepRunner>(*comp);
        // The inputs idle high and act on going low, so one step with all three high sets the
        // level from which later edges count.
        for (int i : {kRun, kStp, kRst})
            runner->SetLogic(i, true);
        runner->Reset();
        runner->Step();
    }
    // Pulls the inputs low for one step, then raises them without a further step; the next step is
    // the first to see them high again.
    void edge(std::initializer_list<int> inputs)
    {
        for (int i : inputs)
            runner->SetLogic(i, false);
        runner->Step();
        for (int i : inputs)
            runner->SetLogic(i, true);
    }

    FakeClock clock;
    ScopedClock scoped{&clock};
    TDesign design;
    std::unique_ptr<TBTStopUhr> comp;
    TStopUhr* watch = nullptr;
    std::unique_ptr<StepRunner> runner;
};

} // namespace

TEST_F(StopwatchTest, StartStopAndContinue)
{
    EXPECT_EQ(comp->Outputs[0]->Name, "T");
    EXPECT_EQ(comp->Outputs[1]->Name, "$T");
    EXPECT_EQ(runner->OutText(1), "00:00:00:000");
    edge({kRun});
    EXPECT_TRUE(watch->Running);
    clock.AdvanceUs(1234500);
    runner->Step();
    EXPECT_EQ(runner->OutText(1), "00:00:01:200"); // tenths while running
    EXPECT_EQ(watch->TimeText, "00:00:01:200");
    edge({kStp});
    EXPECT_FALSE(watch->Running);
    // The same 1.2345 s is rounded to 1.235 as a number but cut to 234 in the text.
    EXPECT_DOUBLE_EQ(double(runner->Out(0)), 1.235);
    EXPECT_EQ(runner->OutText(1), "00:00:01:234");

    clock.AdvanceMs(5000); // stopped: no time passes for the watch
    edge({kRun});
    clock.AdvanceMs(1000);
    edge({kStp});
    EXPECT_EQ(watch->TimeText, "00:00:02:234");

    // A reset while running stops the watch at zero.
    edge({kRun});
    clock.AdvanceMs(700);
    edge({kRst});
    EXPECT_FALSE(watch->Running);
    EXPECT_EQ(watch->TimeText, "00:00:00:000");
    EXPECT_EQ(runner->Out(0), 0);
}

TEST_F(StopwatchTest, EdgesInOneStepAndHotkeys)
{
    // When run and stop fall in the same step, stop wins.
    edge({kRun, kStp});
    EXPECT_FALSE(watch->Running);
    watch->HotkeyAction(1);
    EXPECT_TRUE(watch->Running);
    clock.AdvanceMs(61001);
    watch->HotkeyAction(2);
    EXPECT_EQ(watch->TimeText, "00:01:01:001");
    watch->HotkeyAction(3);
    EXPECT_EQ(watch->TimeText, "00:00:00:000");
}

TEST_F(StopwatchTest, StopsItselfAtNinetyNineHours)
{
    edge({kRun});
    // This is 98:59:59, one second short of the limit.
    clock.AdvanceMs(98LL * 3600000 + 3599000);
    runner->Step();
    EXPECT_TRUE(watch->Running);
    clock.AdvanceMs(1000);
    runner->Step();
    EXPECT_FALSE(watch->Running);
    EXPECT_EQ(watch->TimeText, "99:00:00:000");
}

TEST_F(StopwatchTest, RunStateKeepsTheTime)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("state.ini"));
    comp->Number = 2;
    edge({kRun});
    clock.AdvanceMs(3000); // 3e9 ticks: the low half has its top bit set
    runner->Step();
    comp->SaveState(ini, "Main");
    // 3e9 fits in 32 bits, so the high half is 0, and the low half read as signed is 3e9 -
    // 4294967296 = -1294967296. The defaults -1 and 0 would fail these checks if a key were
    // absent.
    EXPECT_EQ(ini.ReadInteger("Main.Stp2", "TimeH", -1), 0);
    EXPECT_LT(ini.ReadInteger("Main.Stp2", "TimeL", 0), 0);
    EXPECT_TRUE(ini.ReadBool("Main.Stp2", "Running", false));

    comp->StopRun();
    EXPECT_EQ(watch->TimeText, "00:00:00:000");
    // These ten seconds must not count: the load resumes from the stored 3 s.
    clock.AdvanceMs(10000);
    comp->LoadState(ini, "Main", 0);
    EXPECT_TRUE(watch->Running);
    EXPECT_DOUBLE_EQ(double(runner->Out(0)), 3.0);
    clock.AdvanceMs(500);
    edge({kStp});
    EXPECT_EQ(watch->TimeText, "00:00:03:500");
}

TEST_F(StopwatchTest, OneOutputNeverGetsTheText)
{
    comp->SetOutputCount(1);
    runner = std::make_unique<StepRunner>(*comp);
    for (int i : {kRun, kStp, kRst})
        runner->SetLogic(i, true);
    runner->Reset();
    edge({kRun});
    clock.AdvanceMs(100);
    edge({kStp});
    EXPECT_EQ(comp->OutputCount, 1);
    EXPECT_DOUBLE_EQ(double(runner->Out(0)), 0.1);
}

TEST_F(StopwatchTest, RefreshInvalidatesOnlyChangedCells)
{
    watch->resize(128, 32);
    watch->ShownText = "00:00:00:000";
    watch->Running = true;
    watch->CurrentCount = watch->StartCount + 100000000; // 0.1 s
    watch->RefreshDisplay();
    EXPECT_EQ(watch->TimeText, "00:00:00:100");
    ASSERT_FALSE(watch->LastInvalidated.isEmpty());
    EXPECT_EQ(watch->LastInvalidated.rectCount(), 1); // the tenths digit alone
    watch->RefreshDisplay();
    EXPECT_TRUE(watch->LastInvalidated.isEmpty());
}
