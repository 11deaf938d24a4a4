// The example project "Analog.prj" of each language: stepped in the test like a run, and run by the real
// program started in that language.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/example_projects.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "components/analog/bt_formula.h"
#include "components/analog/correction.h"
#include "components/analog/signal_blocks.h"
#include "core/project_file.h"
#include "core/run_requests.h"
#include "core/sheet.h"
#include "panel/bt_displays.h"
#include "panel/num_display.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

class AnalogExample : public ::testing::TestWithParam<int> {
protected:
    int language() const { return GetParam(); }
};

} // namespace

TEST_P(AnalogExample, CountsLimitsScalesAndHoldsWhileTheRunGoesOn)
{
    const ScopedLanguage scoped(language());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteAnalogProject(dir.filePath("Analog.prj"), language());
    PanelProject project(language());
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
        EXPECT_EQ(hold->Outputs[0]->Value, run == 1 ? 0 : 90);
        bool stopRequested = false;
        auto previous = SetRunStopHandler([&] { stopRequested = true; });
        // Steps without ticks: the count limited at 10, scaled by ten; the comparator falls in step 10.
        int fallStep = -1;
        for (int step = 1; step <= 100; ++step) {
            SCOPED_TRACE(step);
            sheet.StepSheet();
            EXPECT_EQ(formula->Outputs[0]->Value, step);
            const Extended limited = std::min(step, 10);
            EXPECT_EQ(limiter->Outputs[TBTLimiter::kOut]->Value, limited);
            EXPECT_EQ(limiter->Outputs[TBTLimiter::kClipHigh]->Value, step > 10 ? kHigh : kLow);
            EXPECT_EQ(table->Outputs[0]->Value, 10 * limited);
            if (fallStep < 0 && comparator->Outputs[TBTAnalogVgl::kLess]->Value < kThreshold)
                fallStep = step;
        }
        EXPECT_EQ(fallStep, 10);
        // Ten seconds of 50 ms ticks on: the run goes on, the panel shows 100 and the value of step 9.
        for (int tick = 0; tick < 200; ++tick) {
            fc.AdvanceMs(50);
            sheet.TickSheet();
            sheet.StepSheet();
            sheet.StepSheet();
        }
        SetRunStopHandler(previous);
        EXPECT_FALSE(stopRequested);
        EXPECT_EQ(hold->Outputs[0]->Value, 90);
        EXPECT_EQ(PanelNumbers(sheet), (std::vector<double>{100, 90}));
        {
            IniFile file(states);
            sheet.SaveStates(file);
        }
        sheet.FinishSimulation();
        EXPECT_EQ(IniFile(states).ReadFloat(AnsiToQ("MAIN." + hold->Designator()), "Hold", -1), 90);
    }
}

TEST_P(AnalogExample, TheProgramRunsItUntilTheStopRequestAndKeepsTheHeldValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("proj"));
    ASSERT_TRUE(QFile::copy(ShippedExample("Analog.prj", language()), dir.filePath("proj/Analog.prj")));
    {
        IniFile sprache(dir.filePath("SPRACHE.INI"));
        sprache.WriteInteger("Sprache", "Sprache", language());
        ASSERT_TRUE(sprache.UpdateFile());
    }
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    // The exit after five seconds stops the run as the user's stop request does.
    ASSERT_TRUE(program.Run({dir.filePath("proj/Analog.prj"), "/RUN"}, 60000, 5000))
        << program.Output().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0);
    const QString states = dir.filePath("proj/ANALOG_Default.set");
    ASSERT_TRUE(QFileInfo::exists(states)) << program.Output().toStdString();
    // The comparator fell in step 10: the sample and hold kept the value of step 9 through the rest of the
    // run.
    EXPECT_EQ(IniFile(states).ReadFloat("MAIN.S&H1", "Hold", -1), 90);
}

INSTANTIATE_TEST_SUITE_P(Examples, AnalogExample, ::testing::ValuesIn(kExampleLanguages),
                         [](const auto& info) { return std::string(LanguageName(info.param)); });
