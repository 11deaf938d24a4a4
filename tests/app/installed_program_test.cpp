// A compiled program installed where its user cannot write (another user's folder; when the tests run as
// root, for whom no permission bit stops a write, the program runs as "nobody"), as its user lives with it:
// run and closed again and again, then installed anew (compiled again elsewhere and copied in), and beside a
// second compiled program of the same name in another such folder. Each start runs the circuit installed
// with it and goes on from its own states: what the per-user folder keeps belongs to one program folder and
// one installed comp.mod.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/gates_project.h"
#include "app/program_folders.h"
#include "app/program_runner.h"
#include "components/files/file_components.h"
#include "core/project_file.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kProgramLimitMs = 120000;

class InstalledProgram : public ProgramFoldersTest {
protected:
    void TearDown() override
    {
        for (const QString& folder : installed)
            SetWritable(folder, true);
        ProgramFoldersTest::TearDown();
    }

    // The gates circuit with a stop after 20 steps and a byte writer that writes one byte into `written` as
    // it stops, saved as `project` (below the test folder) with the run-state file of the editor's last run
    // beside it, which left the counter at `count`, and compiled by the editor's compile command into its
    // default folder; the compiled program's folder.
    QString compile(const char* project, int count, const char* written)
    {
        const QString path = dir.filePath(QString::fromLatin1(project));
        QDir().mkpath(QFileInfo(path).absolutePath());
        form = std::make_unique<TForm1>();
        // A new project, as the editor starts with one: "Letzte Einstellung merken" on.
        form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
        EXPECT_TRUE(form->Frontplatte()->RememberLastSetting());
        BuildGatesCircuit(*form->MainSheet());
        AddStopAndByteWriter(*form->MainSheet());
        auto* writer = FindFirst<TBTFileWrite>(*form->MainSheet());
        EXPECT_NE(writer, nullptr);
        if (!writer)
            return {};
        writer->FileName = written;
        EXPECT_TRUE(form->SaveProject(path));
        {
            IniFile states(RunStateFileName(path));
            states.WriteInteger("MAIN.Z16BIN1", "Z", count);
            EXPECT_TRUE(states.UpdateFile());
        }
        SetProjectFolder(QFileInfo(path).absolutePath());
        TCompileCommand& command = form->CompileCommand();
        command.Compiler().Executable = ProgramBinary();
        command.Fill();
        const QString program = command.CompileFromDialog(false);
        EXPECT_EQ(command.Compiler().Failures(), 0) << command.Compiler().Log.join('\n').toStdString();
        form.reset();
        return QFileInfo(program).absolutePath() + "/";
    }

    // The folder made read-only for the program's user, who reaches it through the test's folders.
    void install(const QString& folder)
    {
        QDir(folder + "home").removeRecursively();
        for (QString path = QDir::cleanPath(folder); path.startsWith(dir.path());
             path = QFileInfo(path).absolutePath())
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::ExeOther);
        SetWritable(folder, false);
        installed << folder;
    }

    // The compiled program in `folder` run until its stop component ends it, with the user's home.
    void runProgram(const QString& folder)
    {
        ProgramRun program(QDir::cleanPath(folder), "station", ProgramRun::Binary::Existing);
        ASSERT_TRUE(program.Copied());
        // The constructor's home lies in the program folder (root may write there): the user's is elsewhere.
        QDir(folder + "home").removeRecursively();
        program.UseHome(dir.filePath("home"));
        program.AsUnprivilegedUser();
        ASSERT_TRUE(program.Run({}, kProgramLimitMs)) << program.Output().toStdString();
        const QString output = program.Output();
        EXPECT_EQ(program.Process().exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.contains("not written")) << output.toStdString();
    }

    // The per-user folder of the program installed in `folder`: its own.
    QString userFolder(const QString& folder) const
    {
        return dir.filePath("home/.local/share/marlivox40/programs") + QFileInfo(folder).canonicalFilePath() +
               "/";
    }
    // The counter's count in the run state its last run left.
    static int Count(const QString& user)
    {
        return IniFile(user + "COMP_Default.set").ReadInteger("MAIN.Z16BIN1", "Z", -1);
    }

    QStringList installed;
};

} // namespace

// Installed, run twice (its run state, the written-back comp.mod and the writer's bytes go to its per-user
// folder), then the new version installed over it: the next start runs the new circuit (its writer writes its
// own file) from the states compiled with it, and goes on from there at the start after.
TEST_F(InstalledProgram, ANewInstallationRunsItsCircuitFromItsStates)
{
    const QString folder = compile("work/eins/Station.prj", 1000, "DATA\\BYTES.TXT");
    const QString newer = compile("work/zwei/Station.prj", 5000, "DATA\\NEU.TXT");
    ASSERT_FALSE(HasFatalFailure());
    install(folder);
    const QString user = userFolder(folder);

    int counted = 1000;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        runProgram(folder);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_GT(Count(user), counted) << "goes on from where it stopped";
        EXPECT_LT(Count(user), 1100);
        counted = Count(user);
        EXPECT_EQ(ReadFileBytes(user + "Data/BYTES.TXT"), QByteArray(start, '\xFF'));
        EXPECT_TRUE(QFileInfo(user + "comp.mod").isFile());
    }

    // The new version installed: its comp.mod, run state and connections copied over the old ones.
    SetWritable(folder, true);
    for (const char* file : {"comp.mod", "COMP_Default.set", "Settings/HARDWARE.INI"}) {
        QFile::remove(folder + file);
        ASSERT_TRUE(QFile::copy(newer + file, folder + file)) << file;
    }
    SetWritable(folder, false);

    counted = 5000;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        runProgram(folder);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_GT(Count(user), counted) << "the new version's count, going on from where it stopped";
        EXPECT_LT(Count(user), 5100);
        counted = Count(user);
        EXPECT_EQ(ReadFileBytes(user + "Data/NEU.TXT"), QByteArray(start, '\xFF')) << "the new circuit";
        EXPECT_EQ(ReadFileBytes(user + "Data/BYTES.TXT"), QByteArray(2, '\xFF')) << "the old circuit ran";
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// Two compiled programs named "station" in two read-only folders, started in turn by one user: each runs its
// own circuit and goes on from its own count.
TEST_F(InstalledProgram, TwoProgramsOfOneNameKeepTheirOwnCircuitsAndStates)
{
    const QString first = compile("work/eins/Station.prj", 1000, "DATA\\BYTES.TXT");
    const QString second = compile("work/zwei/Station.prj", 5000, "DATA\\NEU.TXT");
    ASSERT_FALSE(HasFatalFailure());
    install(first);
    install(second);
    struct Program {
        QString folder;
        int count;
        const char* written;
        const char* notWritten;
    };
    Program programs[] = {{first, 1000, "Data/BYTES.TXT", "Data/NEU.TXT"},
                          {second, 5000, "Data/NEU.TXT", "Data/BYTES.TXT"}};
    for (int start = 1; start <= 2; ++start)
        for (Program& p : programs) {
            SCOPED_TRACE(p.written + std::string(" start ") + std::to_string(start));
            runProgram(p.folder);
            ASSERT_FALSE(HasFatalFailure());
            const QString user = userFolder(p.folder);
            EXPECT_GT(Count(user), p.count);
            EXPECT_LT(Count(user), p.count + 100);
            p.count = Count(user);
            EXPECT_EQ(ReadFileBytes(user + p.written), QByteArray(start, '\xFF'));
            EXPECT_FALSE(QFileInfo::exists(user + p.notWritten)) << "the other program's circuit ran";
        }
    EXPECT_NE(userFolder(first), userFolder(second));
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
