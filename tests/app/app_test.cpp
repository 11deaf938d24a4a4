#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/gates_project.h"
#include "app/panel_project.h"
#include "app/sheet_builder.h"
#include "components/counters/counters.h"
#include "core/project_file.h"
#include "core/run_requests.h"
#include "core/sheet.h"
#include "panel/bt_leds.h"
#include "panel/leds.h"
#include "platform/ini_file.h"
#include "shell/main_window.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

QString programBinary()
{
    const QString fromEnv = qEnvironmentVariable("MX_APP_BINARY");
    return fromEnv.isEmpty() ? QString::fromUtf8(mx::test::BuildPath("bin/marlivox40")) : fromEnv;
}

// Starts a copy of the program offscreen, with its own home so nothing lands in the user's folders.
struct Program {
    explicit Program(const QString& folder, const QString& name) : binary(folder + "/" + name)
    {
        EXPECT_TRUE(QFile::copy(programBinary(), binary)) << programBinary().toStdString();
        QFile::setPermissions(binary, QFile::permissions(binary) | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", folder + "/home");
        env.insert("XDG_DATA_HOME", folder + "/home/.local/share");
        env.insert("XDG_RUNTIME_DIR", folder + "/home/run");
        QDir().mkpath(folder + "/home/run");
        QFile::setPermissions(folder + "/home/run",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::MergedChannels);
    }
    // Runs to its end; false when it did not end in time.
    bool run(const QStringList& args, int timeoutMs, const QString& exitAfterMs = QString())
    {
        if (!exitAfterMs.isEmpty()) {
            QProcessEnvironment env = process.processEnvironment();
            env.insert("MX_EXIT_AFTER_MS", exitAfterMs);
            process.setProcessEnvironment(env);
        }
        process.start(binary, args);
        if (!process.waitForStarted(10000))
            return false;
        if (process.waitForFinished(timeoutMs))
            return true;
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    QString binary;
    QProcess process;
};

} // namespace

// The circuit itself: the inverter toggles every step and the counter counts every second step, on and on
// (wrapping after 65536 counts); the panel's LEDs show the gates' outputs and three of the counter's bits.
TEST(ExampleProject, CountsOnWithoutEndAndThePanelShowsTheCount)
{
    QTemporaryDir dir;
    WriteGatesProject(dir.filePath("Gates.prj"));
    PanelProject project;
    project.Open(dir.filePath("Gates.prj"));
    TPlatine& sheet = project.Sheet();
    auto* counter = FindFirst<TBTCounterBase>(sheet);
    ASSERT_NE(counter, nullptr);
    std::vector<TBTLed*> leds;
    for (const auto& obj : sheet.Objects())
        if (auto* led = dynamic_cast<TBTLed*>(obj.get()))
            leds.push_back(led);
    ASSERT_EQ(leds.size(), 5u);
    bool stopRequested = false;
    auto previous = SetRunStopHandler([&] { stopRequested = true; });
    sheet.PrepareSimulation();
    for (long long step = 1; step <= 140000; ++step) {
        sheet.StepSheet();
        if (step % 9973 != 0)
            continue;
        // The EXOR's and the AND's LEDs, then "Q13", "Q11" and "Q9".
        const int count = counter->Count;
        const bool shown[] = {true, true, ((count >> 13) & 1) != 0, ((count >> 11) & 1) != 0,
                              ((count >> 9) & 1) != 0};
        for (std::size_t i = 0; i < leds.size(); ++i)
            EXPECT_EQ(leds[i]->Led()->Eingeschaltet(), shown[i]) << "step " << step << ", LED " << i;
    }
    EXPECT_EQ(counter->Count, (140000 / 2) % 65536);
    sheet.FinishSimulation();
    SetRunStopHandler(previous);
    EXPECT_FALSE(stopRequested);
}

TEST(Program, EditorOpensRunsAndStopsAtTheStopRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Program program(dir.path(), "marlivox40");
    QDir().mkpath(dir.filePath("proj"));
    WriteGatesProject(dir.filePath("proj/Gates.prj"));
    // The editor stays open after the run; the exit hook stops the run as the user's Esc does and ends it.
    ASSERT_TRUE(program.run({dir.filePath("proj/Gates.prj"), "/RUN"}, 60000, "5000"))
        << program.process.readAll().toStdString();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Backup.prj")));
    const QString states = dir.filePath("proj/GATES_Default.set");
    ASSERT_TRUE(QFileInfo::exists(states)) << program.process.readAll().toStdString();
    // The count wherever the stop found it.
    IniFile file(states);
    const int count = file.ReadInteger("MAIN.Z16BIN1", "Z", -1);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 65535);
}

// A compiled program's stop component closes the program once its run stopped.
TEST(Program, CompiledProgramRunsCompModAndEndsWithItsRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Program program(dir.path(), "demo");
    {
        RegisterComponentClasses();
        TProject project;
        BuildGatesCircuit(*project.MainSheet());
        // The gates example runs until it is stopped: here the counter's top bit ("Q15") stops it when it
        // falls, after 65536 counts.
        SheetBuilder b(*project.MainSheet());
        TIOBauteil* counter = FindFirst<TBTCounterBase>(*project.MainSheet());
        ASSERT_NE(counter, nullptr);
        TIOBauteil* stop = b.Place("TBTStop", 2000, 320);
        const QPoint q15 = counter->Outputs[1]->Position;
        const QPoint in = stop->Inputs[0]->Position;
        b.Route(counter, 1, {QPoint(in.x() - 100, q15.y()), QPoint(in.x() - 100, in.y())}, stop, 0);
        ScopedCompModMode compMod;
        project.SaveProject(dir.filePath("comp.mod"));
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // The safety exit lies far beyond the expected end (the run, then the one-second close delay).
    ASSERT_TRUE(program.run({}, 60000, "30000")) << program.process.readAll().toStdString();
    EXPECT_LT(elapsed.elapsed(), 25000);
    EXPECT_EQ(program.process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Backup.prj")));
    IniFile file(dir.filePath("COMP_Default.set"));
    EXPECT_EQ(file.ReadInteger("MAIN.Z16BIN1", "Z", -1), 0);
}

TEST(Program, CompiledProgramWithoutCompModEndsAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Program program(dir.path(), "demo");
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(program.run({}, 30000, "20000"));
    EXPECT_LT(elapsed.elapsed(), 15000);
    EXPECT_EQ(program.process.exitCode(), 0);
}

// A project named with "/RUN" that cannot be opened: the message names it, and no run starts (a run would
// write "Backup.prj" first).
TEST(Program, UnopenableProjectWithRunStartsNoRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Program program(dir.path(), "marlivox40");
    QFile broken(dir.filePath("Kaputt.prj"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray("\x02\x00\x00\x2E\x00\x13", 6)); // a header, then a value the sheet cannot take
    broken.close();
    for (const QString& name : {dir.filePath("Fehlt.prj"), dir.filePath("Kaputt.prj")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(program.run({name, "/RUN"}, 60000, "3000")) << program.process.readAll().toStdString();
        EXPECT_EQ(program.process.exitCode(), 0);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("Backup.prj")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("UNSAVED_Default.set")));
    }
}
