// The real program on the example projects of each language, started in that language: started with
// " /RUN", the run goes on until the stop request of the exit ends it as the user's Esc would, the run state
// lands beside the project, and the next start continues from it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/example_projects.h"
#include "app/program_runner.h"
#include "components/counters/counters.h"
#include "components/counters/shift_registers.h"
#include "components/sequential/flip_flops.h"
#include "core/project_file.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

// The examples run until they are stopped: the exit stops the run after this time, then ends the program.
constexpr int kExitAfterMs = 5000;

// The program folder `dir` with "SPRACHE.INI" naming the test's language, and the shipped example of that
// language in its "proj" folder.
class ExampleProgram : public ::testing::TestWithParam<int> {
protected:
    // The designators are taken from the circuit as the builder makes it, with the program's classes.
    void SetUp() override { RegisterComponentClasses(); }
    int language() const { return GetParam(); }
    QString shipped(const char* file)
    {
        EXPECT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("proj"));
        IniFile sprache(dir.filePath("SPRACHE.INI"));
        sprache.WriteInteger("Sprache", "Sprache", language());
        EXPECT_TRUE(sprache.UpdateFile());
        const QString project = dir.filePath(QStringLiteral("proj/") + file);
        EXPECT_TRUE(QFile::copy(ShippedExample(file, language()), project));
        return project;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_P(ExampleProgram, CounterRunsUntilTheStopRequestAndKeepsItsCount)
{
    shipped("Counter.prj");
    const QString states = dir.filePath("proj/COUNTER_Default.set");
    const QString section = QStringLiteral("MAIN.") + kCounterDesignator;

    // The second start reads the first one's file.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ProgramRun program(dir.path(), "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(program.Run({dir.filePath("proj/Counter.prj"), "/RUN"}, 60000, kExitAfterMs))
            << program.Output().toStdString();
        EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.Process().exitCode(), 0);
        ASSERT_TRUE(QFileInfo::exists(states)) << program.Output().toStdString();
        // The decade counter's count, wherever the stop found it.
        IniFile file(states);
        EXPECT_EQ(file.ReadSections().filter(QStringLiteral("MAIN.")), QStringList{section});
        const int count = file.ReadInteger(section, "Z", -1);
        EXPECT_GE(count, 0);
        EXPECT_LE(count, 9);
        QFile::remove(dir.filePath("marlivox40"));
    }
}

TEST_P(ExampleProgram, FlipFlopsRunsUntilTheStopRequestAndKeepsItsStates)
{
    shipped("FlipFlops.prj");
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    ASSERT_TRUE(program.Run({dir.filePath("proj/FlipFlops.prj"), "/RUN"}, 60000, kExitAfterMs))
        << program.Output().toStdString();
    EXPECT_EQ(program.Process().exitCode(), 0);
    // The designators the file gives its components.
    QString counter, flipFlop, shift;
    {
        TProject scratch;
        BuildFlipFlopsCircuit(*scratch.MainSheet(), language());
        const TPlatine& sheet = *scratch.MainSheet();
        counter = AnsiToQ("MAIN." + FindFirst<TBTCounterBase>(sheet)->Designator());
        flipFlop = AnsiToQ("MAIN." + FindFirst<TBTJKFF>(sheet)->Designator());
        shift = AnsiToQ("MAIN." + FindFirst<TBTShiftRegisterBase>(sheet)->Designator());
    }
    IniFile file(dir.filePath("proj/FLIPFLOPS_Default.set"));
    // The counter, flip-flop and shift register keep their states for the next run.
    const int count = file.ReadInteger(counter, "Z", -1);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 15);
    EXPECT_TRUE(file.SectionExists(flipFlop));
    EXPECT_TRUE(file.SectionExists(shift));
}

// No stop component here: the exit ends the run, which saves the states. The loop rises towards its set point
// without overshoot, and the second start continues from the integral and lag state of the first.
TEST_P(ExampleProgram, ControllerLoopContinuesFromTheRunStateFile)
{
    shipped("Controller.prj");
    const QString states = dir.filePath("proj/CONTROLLER_Default.set");
    double lastIntegral = 0;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ProgramRun program(dir.path(), "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(program.Run({dir.filePath("proj/Controller.prj"), "/RUN"}, 60000, kExitAfterMs))
            << program.Output().toStdString();
        EXPECT_EQ(program.Process().exitCode(), 0);
        ASSERT_TRUE(QFileInfo::exists(states)) << program.Output().toStdString();
        IniFile file(states);
        const double integral = file.ReadFloat("MAIN.PI-1", "Value", -1);
        const double lag = file.ReadFloat("MAIN.PT1-1", "Value", -1);
        EXPECT_GT(integral, lastIntegral);
        EXPECT_LT(integral, double(kControllerSetPoint) * 1.02);
        EXPECT_GT(lag, 0);
        EXPECT_LT(lag, double(kControllerSetPoint) * 1.02);
        lastIntegral = integral;
        QFile::remove(dir.filePath("marlivox40"));
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleProgram, ::testing::ValuesIn(kExampleLanguages),
                         [](const auto& info) { return std::string(LanguageName(info.param)); });
