// A compiled program installed where its user cannot write (another user's folder; when the tests run as
// root, for whom no permission bit stops a write, the program runs as "nobody"), as its user lives with it:
// run and closed again and again, then installed anew (compiled again elsewhere and copied in), and beside a
// second compiled program of the same name in another such folder. Each start runs the circuit installed
// with it and goes on from its own states: what the per-user folder keeps belongs to one program folder and
// one installed comp.mod.

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include "app/gates_project.h"
#include "app/program_folders.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/signal_blocks.h"
#include "components/comm/email.h"
#include "components/files/file_components.h"
#include "components/files/program_start.h"
#include "components/memory/memory.h"
#include "components/text/text_convert.h"
#include "core/translation.h"
#include "core/project_file.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/smtp_peer.h"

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
    // `more` puts components of its own on the sheet first.
    QString compile(const char* project, int count, const char* written,
                    const std::function<void(TPlatine&)>& more = {})
    {
        const QString path = dir.filePath(QString::fromLatin1(project));
        QDir().mkpath(QFileInfo(path).absolutePath());
        form = std::make_unique<TForm1>();
        // A new project, as the editor starts with one: "Letzte Einstellung merken" on.
        form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
        EXPECT_TRUE(form->Frontplatte()->RememberLastSetting());
        if (more)
            more(*form->MainSheet());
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
        // Started from its user's home, as from a desktop.
        program.Process().setWorkingDirectory(dir.filePath("home"));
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

namespace {

void WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions extra = {})
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    f.close();
    f.setPermissions(f.permissions() | extra);
}

// The files the station reads, each named without a folder. On the compare's fall at the 20th step, before
// the stop: the program start runs "werkzeug.sh exe", the parameterised one "werkzeug.sh param" (both write
// their working folder and the "daten.txt" they find there into the user's home), and the e-mail goes with
// the attachment "data.txt". The line reader's first line and the ROM's bit go to text holds, whose texts the
// stop keeps in the run state.
void AddFileReaders(TPlatine& sheet, int mailPort)
{
    ScopedLanguage german(0);
    SheetBuilder b(sheet);
    auto* count = dynamic_cast<TBTFormel*>(b.Place("TBTFormel", 200, 4000));
    count->Formula = "E0+1";
    auto* limit = dynamic_cast<TBTFest*>(b.Place("TBTFest", 200, 4400));
    limit->Value = 20;
    TIOBauteil* compare = b.Place("TBTAnalogVgl", 800, 4000);
    auto* exe = dynamic_cast<TBTEXE*>(b.Place("TBTEXE", 2400, 4000));
    exe->FileName = "werkzeug.sh";
    exe->Parameters = "exe";
    auto* mail = dynamic_cast<TBTEmailSenden*>(b.Place("TBTEmailSenden", 2400, 4800));
    mail->Host = "127.0.0.1";
    mail->Port = mailPort;
    mail->SenderAddress = "anlage@example.org";
    mail->Recipients = {"leitstand@example.org"};
    mail->TextLines = {"Messwerte anbei"};
    mail->Attachments = {"data.txt"};
    auto* program = b.Place("TBTEXEPARAM", 4400, 6000);
    auto* name = dynamic_cast<TBT_Str_Fest*>(b.Place("TBT_Str_Fest", 3000, 7000));
    name->Text = "werkzeug.sh";
    auto* parameters = dynamic_cast<TBT_Str_Fest*>(b.Place("TBT_Str_Fest", 3000, 7600));
    parameters->Text = "param";
    const QPoint node = b.FeedBack(count);
    const QPoint in = compare->Inputs[0]->Position;
    b.Wire({QPoint(node.x(), std::min(node.y(), in.y())), QPoint(node.x(), std::max(node.y(), in.y()))});
    b.Wire({QPoint(node.x(), in.y()), in});
    b.Net(limit, 0, {{compare, 1}}, 700);
    b.Net(compare, TBTAnalogVgl::kLess, {{exe, 0}, {mail, 0}, {program, TBTEXEPARAM::kEnable}}, 1300);
    b.Net(name, 0, {{program, TBTEXEPARAM::kProgram}}, 3800);
    b.Net(parameters, 0, {{program, TBTEXEPARAM::kParameters}}, 3900);

    auto* lines = dynamic_cast<TBTFileReadLine*>(b.Place("TBTFileReadLine", 1400, 8000));
    lines->FileName = "zeilen.txt";
    auto* first = dynamic_cast<TBTFest*>(b.Place("TBTFest", 200, 8000));
    first->Value = 0;
    b.Net(first, 0, {{lines, TBTFileReadLine::kIndex}}, 1000);
    b.Attach("TBTStrHold", 2400, lines, TBTFileReadLine::kLine);
    // A 1 KB ROM; its open address inputs read HIGH: address 1023.
    auto* rom = dynamic_cast<TBTROM*>(b.Place("TBTROM", 1400, 9000));
    rom->LoadAtStart = true;
    rom->FileName = "rom.hex";
    b.Net(rom, 7, {{b.Place("TBTStrHold", 3000, 9400), 0}}, 2600); // "D0"
    sheet.SelectAll(false);
}

} // namespace

// Every file a component names by its bare name, beside a compiled program installed read-only: the lines it
// reads, the memory image, the program it starts (and the folder that program starts in), the program named on
// a pin, the e-mail's attachment. The first start reads comp.mod from the program folder, the second the copy
// the first one's close kept in the per-user folder: both find every file beside the program.
TEST_F(InstalledProgram, EveryFileNamedBesideTheProgramIsFoundAtEveryStart)
{
    QTemporaryDir mails;
    ASSERT_TRUE(mails.isValid());
    SmtpServer server(mails.path(), {"--mode", "plain"});
    ASSERT_NE(server.port, 0);
    const QString project = dir.filePath("work/dateien/");
    QDir().mkpath(project);
    WriteFile(project + "zeilen.txt", "aus dem Programmordner\r\n");
    QByteArray hex;
    for (int i = 0; i < 1023; ++i)
        hex += "00\r\n";
    WriteFile(project + "rom.hex", hex + "01\r\n");
    ASSERT_FALSE(HasFatalFailure());
    const QString folder = compile("work/dateien/Station.prj", 0, "DATA\\BYTES.TXT",
                                   [&](TPlatine& sheet) { AddFileReaders(sheet, server.port); });
    ASSERT_FALSE(HasFatalFailure());
    // Put beside the program by its author.
    WriteFile(folder + "werkzeug.sh", "#!/bin/sh\n{ pwd -P; cat daten.txt; } > \"$HOME/$1.txt\"\n",
              QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    WriteFile(folder + "daten.txt", "Daten des Programms\n");
    WriteFile(folder + "data.txt", "Messwerte 1 2 3\n");
    ASSERT_FALSE(HasFatalFailure());
    install(folder);
    const QString user = userFolder(folder);
    const QString started = QFileInfo(folder).canonicalFilePath() + "\nDaten des Programms\n";

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start == 1 ? "first start" : "second start, comp.mod from the per-user folder");
        for (const char* written : {"exe.txt", "param.txt"})
            QFile::remove(dir.filePath("home/") + written);
        runProgram(folder);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(QFileInfo(user + "comp.mod").isFile(), true);
        struct Row {
            const char* what;
            std::function<QByteArray()> found;
            QByteArray expected;
        } rows[] = {
            {"the line reader's line",
             [&] { return IniFile(user + "COMP_Default.set").ReadString("MAIN.$HLD1", "Hold").toUtf8(); },
             "aus dem Programmordner"},
            {"the ROM's bit at address 1023",
             [&] { return IniFile(user + "COMP_Default.set").ReadString("MAIN.$HLD2", "Hold").toUtf8(); }, "5"},
            {"the program started, in its folder",
             [&] { return ReadFileBytes(dir.filePath("home/exe.txt")); }, started.toUtf8()},
            {"the program named on a pin, in its folder",
             [&] { return ReadFileBytes(dir.filePath("home/param.txt")); }, started.toUtf8()},
            {"the e-mail's attachment",
             [&] {
                 return ReceivedMail(mails.path(), start)["attachments"].toObject()["data.txt"].toString().toUtf8();
             },
             "Messwerte 1 2 3\n"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.what);
            // The started programs and the mail's server answer in their own time.
            (void)WaitFor([&] { return row.found() == row.expected; }, 30000);
            EXPECT_EQ(row.found().toStdString(), row.expected.toStdString());
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
