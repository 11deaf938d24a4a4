// The example project "Analog.prj": stepped in the test like a run, and run by the real program.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/analog_project.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "components/analog/bt_formula.h"
#include "components/analog/correction.h"
#include "components/analog/signal_blocks.h"
#include "core/project_file.h"
#include "core/run_requests.h"
#include "core/sheet.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

// Steps a prepared sheet until the stop component asks for the end; answers the step, or -1.
int StepUntilStop(TPlatine& sheet, int maxSteps, const std::function<void(int step)>& afterStep)
{
    bool stopped = false;
    auto previous = SetRunStopHandler([&] { stopped = true; });
    int step = 0;
    while (!stopped && step < maxSteps) {
        sheet.StepSheet();
        ++step;
        if (afterStep)
            afterStep(step);
    }
    SetRunStopHandler(previous);
    return stopped ? step : -1;
}

} // namespace

TEST(AnalogExample, CountsLimitsScalesAndStopsWithTheHeldValueKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteAnalogProject(dir.filePath("Analog.prj"));
    PanelProject project;
    project.Open(dir.filePath("Analog.prj"));
    TPlatine& sheet = project.Sheet();
    auto* formula = FindFirst<TBTFormel>(sheet);
    auto* limiter = FindFirst<TBTLimiter>(sheet);
    auto* table = FindFirst<TBTKorrekturtabelle>(sheet);
    auto* hold = FindFirst<TBTSample>(sheet);
    auto* comparator = FindFirst<TBTAnalogVgl>(sheet);
    ASSERT_TRUE(formula && limiter && table && hold && comparator);
    EXPECT_EQ(formula->Formula, "E0+1");
    EXPECT_EQ(table->Points.Count(), 2);

    FakeClock fc;
    ScopedClock sc(&fc);
    const QString states = dir.filePath("ANALOG_Default.set");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        sheet.PrepareSimulation();
        {
            IniFile file(states);
            sheet.LoadStates(file);
        }
        // The held value of the last run shows before the first step.
        EXPECT_EQ(hold->Outputs[0]->Value, run == 1 ? 0 : kAnalogHeldValue);
        // Steps without ticks: the comparator falls in step 10, the stop waits for its delay.
        int fallStep = -1;
        const int stopStep = StepUntilStop(sheet, 100, [&](int step) {
            SCOPED_TRACE(step);
            EXPECT_EQ(formula->Outputs[0]->Value, step);
            const Extended limited = std::min(step, 10);
            EXPECT_EQ(limiter->Outputs[TBTLimiter::kOut]->Value, limited);
            EXPECT_EQ(limiter->Outputs[TBTLimiter::kClipHigh]->Value, step > 10 ? kHigh : kLow);
            EXPECT_EQ(table->Outputs[0]->Value, 10 * limited);
            if (fallStep < 0 && comparator->Outputs[TBTAnalogVgl::kLess]->Value < kThreshold)
                fallStep = step;
        });
        EXPECT_EQ(fallStep, kAnalogStopStep);
        EXPECT_EQ(stopStep, -1);
        EXPECT_EQ(hold->Outputs[0]->Value, kAnalogHeldValue);
        // With 50 ms ticks the stop comes after the delay; the held value stays.
        bool stopped = false;
        auto previous = SetRunStopHandler([&] { stopped = true; });
        int ticks = 0;
        while (!stopped && ticks < 2 * kAnalogStopDelayTicks) {
            ++ticks;
            sheet.TickSheet();
            sheet.StepSheet();
            sheet.StepSheet();
        }
        SetRunStopHandler(previous);
        EXPECT_TRUE(stopped);
        EXPECT_EQ(ticks, kAnalogStopDelayTicks);
        EXPECT_EQ(hold->Outputs[0]->Value, kAnalogHeldValue);
        {
            IniFile file(states);
            sheet.SaveStates(file);
        }
        sheet.FinishSimulation();
        EXPECT_EQ(IniFile(states).ReadFloat(AnsiToQ("MAIN." + hold->Designator()), "Hold", -1),
                  kAnalogHeldValue);
    }
}

TEST(AnalogExample, TheProgramRunsItUntilItsStop)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("proj"));
    WriteAnalogProject(dir.filePath("proj/Analog.prj"));
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    ASSERT_TRUE(program.Run({dir.filePath("proj/Analog.prj"), "/RUN"}, 60000, 5000))
        << program.Output().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0);
    const QString states = dir.filePath("proj/ANALOG_Default.set");
    ASSERT_TRUE(QFileInfo::exists(states)) << program.Output().toStdString();
    // Ended by the stop component after the comparator fell in step 10: the sample and hold kept the value
    // of step 9.
    EXPECT_EQ(IniFile(states).ReadFloat("MAIN.S&H1", "Hold", -1), kAnalogHeldValue);
}
