// A compiled program, running from what its own last close kept, while the editor compiles another project
// into its folder ("Ja" to the question); its user closes it (Alt+F4 under openbox) before the new one starts,
// after the new one ran and closed, or while the new one runs (from its folder, or from the copy its user's
// last run kept). On a folder its user can write, and on one installed read-only (the programs run as "nobody"
// when the tests run as root): the old program writes nothing over the new compilation, its per-user copies
// go, and every later start runs the new circuit from its own states.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/signal_blocks.h"
#include "components/files/file_components.h"
#include "core/folders.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/compile_dlg.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 90000;

// When the first program, A, is closed, against the second one, B, compiled into its folder meanwhile.
enum class Order {
    BeforeBStarts,      // A closed; then B starts
    AfterBClosed,       // B started and closed; then A closed
    WhileBRuns,         // B started; A closed while B runs; B closed
    WhileBRunsItsCopy,  // B started and closed, started again (reading what its last close kept); A closed
};

struct Case {
    const char* name;
    bool readOnly;
    Order order;
    int bRuns; // B's runs up to and with the start that checks what runs
};

// A station that counts its starts: a step count whose comparison with 20 goes HIGH at the first step and LOW
// at the 20th; the first edge makes the byte writer write one byte into `written`, the second counts the
// 16-bit counter up by one. The first station also holds an 8-bit counter of its own.
void BuildStation(TPlatine& sheet, const char* written, bool ownCounter)
{
    ScopedLanguage german(0);
    SheetBuilder b(sheet);
    auto* count = dynamic_cast<TBTFormel*>(b.Place("TBTFormel", 200, 2000));
    count->Formula = "E0+1";
    auto* limit = dynamic_cast<TBTFest*>(b.Place("TBTFest", 200, 2400));
    limit->Value = 20;
    TIOBauteil* compare = b.Place("TBTAnalogVgl", 800, 2000);
    TIOBauteil* counter = b.Place("TBTCNT16", 2200, 1400);
    auto* writer = dynamic_cast<TBTFileWrite*>(b.Place("TBTFileWrite", 1400, 2400));
    writer->FileName = written;
    const QPoint node = b.FeedBack(count);
    const QPoint in = compare->Inputs[0]->Position;
    b.Wire({QPoint(node.x(), std::min(node.y(), in.y())), QPoint(node.x(), std::max(node.y(), in.y()))});
    b.Wire({QPoint(node.x(), in.y()), in});
    b.Net(limit, 0, {{compare, 1}}, 700);
    b.Net(compare, TBTAnalogVgl::kLess, {{counter, 0}, {writer, TBTFileWrite::kClk}}, 1300);
    if (ownCounter)
        b.Place("TBTCNT8", 3400, 1400);
    sheet.SelectAll(false);
}

class CompiledAnew : public WindowManagerTest {
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        if (HasFatalFailure())
            return;
        previousDir = QDir::currentPath();
        SetProgramFolder(dir.filePath("prog/"));
        SetUserDataFolder(dir.filePath("user/"));
        QDir().mkpath(dir.filePath("prog/Settings"));
        SetRuntimeMode(false);
        SetRunActive(false);
    }
    void TearDown() override
    {
        for (auto& p : running)
            if (p->Process().state() != QProcess::NotRunning) {
                p->Process().kill();
                p->Process().waitForFinished(5000);
            }
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
    }

    // The station saved as `project` with the run-state file of the editor's last run beside it (the 16-bit
    // counter at `count`, the first station's own counter at 7), compiled by the editor's compile command into
    // `folder` (its default folder when empty); the program folder.
    QString compile(const QString& project, int count, const char* written, bool first, QString folder = {})
    {
        QDir().mkpath(QFileInfo(project).absolutePath());
        TForm1 form;
        form.Action(QStringLiteral("DateiNeuBtn"))->trigger();
        EXPECT_TRUE(form.Frontplatte()->RememberLastSetting());
        BuildStation(*form.MainSheet(), written, first);
        EXPECT_TRUE(form.SaveProject(project));
        {
            IniFile states(RunStateFileName(project));
            states.WriteInteger("MAIN.Z16BIN1", "Z", count);
            if (first)
                states.WriteInteger("MAIN.Z8BIN1", "Z", 7);
            EXPECT_TRUE(states.UpdateFile());
        }
        SetProjectFolder(QFileInfo(project).absolutePath());
        TCompileCommand& command = form.CompileCommand();
        command.Compiler().Executable = ProgramBinary();
        command.Fill();
        if (!folder.isEmpty())
            command.Dialog().CompilePath->setText(folder);
        command.Dialog().FileEdit->setText("station");
        const QString program = command.CompileFromDialog(false);
        EXPECT_EQ(command.Compiler().Failures(), 0) << command.Compiler().Log.join('\n').toStdString();
        return QFileInfo(program).absolutePath() + "/";
    }

    // The program of `folder` started on the display by its user; null when it did not start.
    ProgramRun* start(const QString& folder, bool readOnly)
    {
        auto program = std::make_unique<ProgramRun>(QDir::cleanPath(folder), "station", ProgramRun::Binary::Existing);
        EXPECT_TRUE(program->Copied());
        QDir(folder + "home").removeRecursively();
        program->UseHome(dir.filePath("home"));
        if (readOnly)
            program->AsUnprivilegedUser();
        program->Process().setProcessEnvironment(
            session.ProgramEnvironment(program->Process().processEnvironment()));
        if (!program->Start({}))
            return nullptr;
        running.push_back(std::move(program));
        return running.back().get();
    }

    // The program's front panel on the screen, found by its process.
    QString panel(ProgramRun& program) const
    {
        const QString pid = QString::number(program.Process().processId());
        const QStringList found = session.Tool("xdotool", {"search", "--onlyvisible", "--pid", pid})
                                      .value_or(QString())
                                      .split('\n', Qt::SkipEmptyParts);
        return found.isEmpty() ? QString() : found.first();
    }

    // Waits until the program's run wrote its byte (`data`: the writer's file grows to `bytes`), then closes
    // it with Alt+F4 in its panel.
    void runAndClose(ProgramRun& program, const QString& data, int bytes)
    {
        ASSERT_TRUE(WaitFor([&] { return !panel(program).isEmpty(); }, kLimitMs))
            << session.Describe() << program.Output().toStdString();
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(data).size() >= bytes; }, kLimitMs))
            << data.toStdString() << "\n" << program.Output().toStdString();
        closeWith(program.Process(), [&] { return panel(program); });
        const QString output = program.Output();
        EXPECT_EQ(program.Process().exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.contains("not written")) << output.toStdString();
    }

    QString previousDir;
    std::vector<std::unique_ptr<ProgramRun>> running;
};

} // namespace

TEST_F(CompiledAnew, EveryLaterStartRunsTheNewCompilationFromItsOwnStates)
{
    const Case cases[] = {
        {"writable, A closed before B starts", false, Order::BeforeBStarts, 1},
        {"writable, B ran and closed, then A closed", false, Order::AfterBClosed, 2},
        {"writable, A closed while B runs", false, Order::WhileBRuns, 2},
        {"writable, A closed while B runs again", false, Order::WhileBRunsItsCopy, 3},
        {"read-only, A closed before B starts", true, Order::BeforeBStarts, 1},
        {"read-only, B ran and closed, then A closed", true, Order::AfterBClosed, 2},
        {"read-only, A closed while B runs", true, Order::WhileBRuns, 2},
        {"read-only, A closed while B runs from its user's copy", true, Order::WhileBRunsItsCopy, 3},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture messages;
        const QString work = dir.filePath(QStringLiteral("work%1/").arg(++n));
        const QString folder = compile(work + "eins/Station.prj", 1000, "DATA\\EINS.TXT", true);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QFileInfo(folder + "comp.mod").isFile());
        QDir(dir.filePath("home")).removeRecursively();
        QDir().mkpath(dir.filePath("home/run"));
        if (c.readOnly) {
            // The folder stays root's: its user ("nobody") reaches it but cannot write in it.
            for (QString path = QDir::cleanPath(folder); path.startsWith(dir.path());
                 path = QFileInfo(path).absolutePath())
                QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
        }
        // Where the programs keep what they write: beside themselves, or in their user's per-user folder.
        const QString kept = c.readOnly ? dir.filePath("home/.local/share/marlivox40/programs") +
                                              QFileInfo(folder).canonicalFilePath() + "/"
                                        : folder;

        // A ran once before and its close kept its setting (read-only: in its user's copy, which it reads now).
        ProgramRun* earlier = start(folder, c.readOnly);
        ASSERT_NE(earlier, nullptr);
        runAndClose(*earlier, kept + "Data/EINS.TXT", 1);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QFileInfo(kept + "comp.mod").isFile());
        ProgramRun* a = start(folder, c.readOnly);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(WaitFor([&] { return !panel(*a).isEmpty(); }, kLimitMs)) << session.Describe();
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(kept + "Data/EINS.TXT").size() >= 2; }, kLimitMs));

        // The editor compiles the other project into A's folder, under the same program name.
        messages.clear();
        ASSERT_EQ(compile(work + "zwei/Station.prj", 5000, "DATA\\ZWEI.TXT", false, folder), folder);
        ASSERT_FALSE(messages.empty());
        EXPECT_TRUE(messages.messages().front().text.startsWith("Das Zielerzeichnis existiert schon."))
            << messages.messages().front().text.toStdString();

        int bRuns = 0;
        const QString zwei = kept + "Data/ZWEI.TXT";
        // B started, and run until its byte is written, then closed.
        auto runB = [&] {
            ProgramRun* b = start(folder, c.readOnly);
            EXPECT_NE(b, nullptr);
            ++bRuns;
            return b;
        };
        auto runAndCloseB = [&] {
            ProgramRun* b = runB();
            if (b)
                runAndClose(*b, zwei, bRuns);
        };
        switch (c.order) {
        case Order::BeforeBStarts:
            closeWith(a->Process(), [&] { return panel(*a); });
            if (c.readOnly)
                for (const char* copy : {"comp.mod", "COMP_Default.set"})
                    EXPECT_FALSE(QFileInfo::exists(kept + copy)) << copy << ": A's per-user copy stays";
            break;
        case Order::AfterBClosed:
            runAndCloseB();
            closeWith(a->Process(), [&] { return panel(*a); });
            break;
        case Order::WhileBRuns:
        case Order::WhileBRunsItsCopy: {
            if (c.order == Order::WhileBRunsItsCopy)
                runAndCloseB();
            ProgramRun* b = runB();
            ASSERT_NE(b, nullptr);
            ASSERT_TRUE(WaitFor([&] { return QFileInfo(zwei).size() >= bRuns; }, kLimitMs));
            closeWith(a->Process(), [&] { return panel(*a); });
            runAndClose(*b, zwei, bRuns);
            break;
        }
        }
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(a->Process().exitCode(), 0) << a->Output().toStdString();

        // The next start runs B from B's own states.
        runAndCloseB();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(bRuns, c.bRuns);
        EXPECT_EQ(ReadFileBytes(zwei), QByteArray(c.bRuns, '\xFF')) << "B ran at every start after A's";
        EXPECT_EQ(ReadFileBytes(kept + "Data/EINS.TXT"), QByteArray(2, '\xFF')) << "A ran again";
        const IniFile states(kept + "COMP_Default.set");
        EXPECT_EQ(states.ReadInteger("MAIN.Z16BIN1", "Z", -1), 5000 + c.bRuns) << "B's count, one per start";
        EXPECT_FALSE(states.SectionExists("MAIN.Z8BIN1")) << "A's counter in B's run state";
        EXPECT_TRUE(messages.messages().size() == 1) << messages.lastText().toStdString();
        running.clear();
    }
}
