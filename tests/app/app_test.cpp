#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "app/gates_project.h"
#include "app/panel_project.h"
#include "core/project_file.h"
#include "core/run_requests.h"
#include "core/sheet.h"
#include "platform/ini_file.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

QString programBinary()
{
    const QString fromEnv = qEnvironmentVariable("MX_APP_BINARY");
    return fromEnv.isEmpty() ? QStringLiteral(MX_APP_BINARY_DEFAULT) : fromEnv;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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

// The example in the repository is what the generator writes with the current classes. Set
// MX_UPDATE_EXAMPLES=1 to rewrite it after a deliberate format change.
TEST(ExampleProject, MatchesTheCode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteGatesProject(dir.filePath("Gates.prj"));
    const QString example = QStringLiteral(MX_SOURCE_DIR "/examples/Gates.prj");
    if (qEnvironmentVariableIntValue("MX_UPDATE_EXAMPLES") == 1) {
        QFile::remove(example);
        ASSERT_TRUE(QFile::copy(dir.filePath("Gates.prj"), example));
    }
    EXPECT_EQ(readAll(example), readAll(dir.filePath("Gates.prj")))
        << "examples/Gates.prj is stale; rerun with MX_UPDATE_EXAMPLES=1";
}

// The circuit itself: the stop component requests the end once the counter's top bit falls.
TEST(ExampleProject, StopComponentEndsTheRunAfter131072Steps)
{
    QTemporaryDir dir;
    WriteGatesProject(dir.filePath("Gates.prj"));
    PanelProject project;
    project.Open(dir.filePath("Gates.prj"));
    TPlatine& sheet = project.Sheet();
    long long stopAt = -1;
    long long step = 0;
    auto previous = SetRunStopHandler([&] {
        if (stopAt < 0)
            stopAt = step;
    });
    sheet.PrepareSimulation();
    for (step = 1; step <= 140000 && stopAt < 0; ++step)
        sheet.StepSheet();
    sheet.FinishSimulation();
    SetRunStopHandler(previous);
    // The inverter toggles every step; the counter counts every second step; 65536 counts wrap the top bit.
    EXPECT_EQ(stopAt, 131072);
}

TEST(Program, EditorOpensRunsAndStopsThroughTheStopComponent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Program program(dir.path(), "marlivox40");
    QDir().mkpath(dir.filePath("proj"));
    WriteGatesProject(dir.filePath("proj/Gates.prj"));
    // The editor stays open after the run; the exit hook ends it.
    ASSERT_TRUE(program.run({dir.filePath("proj/Gates.prj"), "/RUN"}, 60000, "2500"))
        << program.process.readAll().toStdString();
    EXPECT_EQ(program.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.process.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Backup.prj")));
    const QString states = dir.filePath("proj/GATES_Default.set");
    ASSERT_TRUE(QFileInfo::exists(states)) << program.process.readAll().toStdString();
    // Stopped by the stop component exactly when the counter wrapped to 0.
    IniFile file(states);
    EXPECT_EQ(file.ReadInteger("MAIN.Z16BIN1", "Z", -1), 0);
}

TEST(Program, CompiledProgramRunsCompModAndEndsWithItsRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Program program(dir.path(), "demo");
    {
        RegisterComponentClasses();
        TProject project;
        BuildGatesCircuit(*project.MainSheet());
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
