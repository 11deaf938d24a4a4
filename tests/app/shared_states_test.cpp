// Run states that more than one program works on, in the program as it starts, in German. The project holds
// three 16-bit counters, each driven by a clock of its own and counting while its switch on the front panel
// is on; each keeps its count in the run-state file. A stop component ends a run after 20 steps (a compiled
// program ends with it).
// - Compiled and run, the first counter deleted in the editor and the project compiled again into the same
//   folder ("Ja"): the compiled program starts each counter from its own count, and nothing of the deleted
//   one stays in its run-state file.
// - Two programs on one project: a delete and a run in the editor, a run of the real program on the saved
//   project (its third counter counts), then "Nein" in the editor: the other program's count stays.
// - Two programs with unsaved projects: the other's start leaves the editor's run state alone; two real
//   programs on one program folder likewise, and the name the first held is free once it ended.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "app/editor_session.h"
#include "app/gates_project.h"
#include "app/program_folders.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "core/project_file.h"
#include "panel/panel_binding.h"
#include "panel/switch_element.h"
#include "platform/ini_file.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kProgramLimitMs = 120000;
// When the real editor closes by itself (as its user would close it), its run long ended.
constexpr int kEditorMs = 20000;

class SharedStates : public GermanNewProjectSession {
protected:
    void SetUp() override
    {
        GermanNewProjectSession::SetUp();
        if (HasFatalFailure())
            return;
        TPlatine& sheet = *form->MainSheet();
        AddStopAndByteWriter(sheet);
        SheetBuilder b(sheet);
        for (int i = 0; i < 3; ++i) {
            const int y = 400 + 1600 * i;
            TIOBauteil* toggle = b.Place("TBTSchalter", 4200, y);
            sheet.OnObjectLoaded(toggle, kCurrentFileVersion);
            // The switch enables counting ("/ENT").
            TIOBauteil* counter = b.Attach("TBTCNT16", 6400, toggle, 0, 3);
            // The clock: an inverter whose output goes back to its input over the top, on the row of the
            // counter's clock input.
            TIOBauteil* clock = b.Place("TBTInverter", 5200, y);
            clock->Y += counter->Inputs[0]->Position.y() - clock->Outputs[0]->Position.y();
            b.Relayout(clock);
            const QPoint node = b.FeedBack(clock);
            b.Wire({node, counter->Inputs[0]->Position});
            auto* element = dynamic_cast<TSchalter*>(ElementOf(*toggle));
            ASSERT_NE(element, nullptr);
            element->move(10 + 80 * i, 10);
            element->raise();
            toggles.push_back(element);
            counters.push_back(counter);
        }
        sheet.SelectAll(false);
        project = program.dir.filePath("Zaehler.prj");
    }

    // F9, and two steps in which the clocks get going.
    void run()
    {
        GermanNewProjectSession::run();
        for (int i = 0; i < 2; ++i)
            program.sim.Fire();
    }
    // A click on the counter's switch.
    void flip(int counter)
    {
        TSchalter* toggle = toggles[std::size_t(counter)];
        const bool was = toggle->GetEingeschaltet();
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        ASSERT_NE(toggle->GetEingeschaltet(), was);
    }
    // During a run: the counter's switch on for 2n steps, then off and a step: its clock falls n times while
    // counting is on.
    void count(int counter, int n)
    {
        flip(counter);
        for (int i = 0; i < 2 * n; ++i)
            program.sim.Fire();
        flip(counter);
        program.sim.Fire();
    }
    // The first counter deleted as the user deletes it: a click on it, Entf.
    void deleteFirstCounter()
    {
        const auto& body = counters.front()->Body;
        click(QPoint((body.Left + body.Right) / 2, (body.Top + body.Bottom) / 2));
        ASSERT_EQ(view().Sheet()->SingleSelected(), counters.front());
        key(Qt::Key_Delete);
        counters.erase(counters.begin());
        int left = 0;
        for (const auto& obj : form->MainSheet()->Objects())
            left += obj->ClassName() == std::string("TBTCNT16") ? 1 : 0;
        ASSERT_EQ(left, 2);
    }

    // The counts a run-state file holds for the counters named "Z16BIN1" ... (-1: none).
    static std::vector<int> Counts(const QString& file, int n = 3)
    {
        const IniFile states(file);
        std::vector<int> counts;
        for (int i = 1; i <= n; ++i)
            counts.push_back(states.ReadInteger(QStringLiteral("MAIN.Z16BIN%1").arg(i), "Z", -1));
        return counts;
    }
    // The sections of objects removed since (a name no object has).
    static QStringList Removed(const QString& file)
    {
        QStringList removed;
        for (const QString& section : IniFile(file).ReadSections())
            if (section.startsWith("Removed.", Qt::CaseInsensitive))
                removed << section;
        return removed;
    }

    std::vector<TSchalter*> toggles;
    std::vector<TIOBauteil*> counters;
    QString project;
};

} // namespace

// The counts 5 and 1 the editor's run left go with the compiled program, whose own run keeps them; the first
// counter deleted and the project compiled again into the folder: the compiled program's counters (the second
// and third before) start from their own counts, 1 and 0, and the deleted one's count is gone.
TEST_F(SharedStates, CompiledAgainAfterADeleteEachCounterStartsFromItsOwnCount)
{
    ASSERT_TRUE(form->SaveProject(project));
    run();
    count(0, 5);
    count(1, 1);
    stop();
    ASSERT_EQ(Counts(RunStateFileName(project)), (std::vector<int>{5, 1, 0}));

    const QString compiled = CompileThroughTheCommand(*form);
    ASSERT_FALSE(compiled.isEmpty());
    const QString folder = QFileInfo(compiled).absolutePath() + "/";
    ProgramRun started(folder, QFileInfo(compiled).fileName(), ProgramRun::Binary::Existing);
    ASSERT_TRUE(started.Copied());
    ASSERT_TRUE(started.Run({}, kProgramLimitMs)) << started.Output().toStdString();
    EXPECT_EQ(started.Process().exitCode(), 0);
    EXPECT_EQ(Counts(folder + "COMP_Default.set"), (std::vector<int>{5, 1, 0}));

    deleteFirstCounter();
    ASSERT_FALSE(HasFatalFailure());
    messages.clear();
    messages.answer(IDYES);
    ASSERT_EQ(CompileThroughTheCommand(*form), compiled);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.lastText().startsWith("Das Zielerzeichnis existiert schon."));
    EXPECT_EQ(Counts(folder + "COMP_Default.set"), (std::vector<int>{1, 0, -1}));
    EXPECT_EQ(Removed(folder + "COMP_Default.set"), QStringList());

    ASSERT_TRUE(started.Run({}, kProgramLimitMs)) << started.Output().toStdString();
    EXPECT_EQ(started.Process().exitCode(), 0);
    EXPECT_EQ(Counts(folder + "COMP_Default.set"), (std::vector<int>{1, 0, -1}));
}

// The editor counts 5 and 1, deletes the first counter and runs again with the third switch on (its run
// state keeps the switch on). The real program, started on the saved project to run, turns it on too: its
// third counter counts. "Nein" in the editor then leaves that count where the other program wrote it, and
// the first two counters get theirs back.
TEST_F(SharedStates, TwoProgramsOnOneProjectKeepTheOthersCount)
{
    ASSERT_TRUE(form->SaveProject(project));
    run();
    count(0, 5);
    count(1, 1);
    stop();
    deleteFirstCounter();
    ASSERT_FALSE(HasFatalFailure());
    run();
    flip(2);
    stop();
    const QString states = RunStateFileName(project);
    ASSERT_EQ(Counts(states), (std::vector<int>{1, 0, -1}));

    const QString folder = program.dir.filePath("andere");
    {
        IniFile speed(folder + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        ASSERT_TRUE(speed.UpdateFile());
    }
    ProgramRun other(folder, "marlivox40");
    ASSERT_TRUE(other.Copied());
    ASSERT_TRUE(other.Run({project, "/RUN"}, kProgramLimitMs, kEditorMs)) << other.Output().toStdString();
    EXPECT_EQ(other.Process().exitCode(), 0);
    const std::vector<int> written = Counts(states);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], 1);
    EXPECT_EQ(written[1], 0);
    ASSERT_GT(written[2], 0) << "the other program's third counter counted";

    messages.clear();
    messages.answer(IDNO);
    form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), "Möchten Sie die aktuelle Schaltung speichern?");
    EXPECT_EQ(Counts(states), (std::vector<int>{5, 1, written[2]}));
    EXPECT_EQ(Removed(states), QStringList());
}

// An unsaved project counts 3; the real program started in the same program folder (with an unsaved project
// of its own) and ended: F9 starts the counter from 3, which the run-state file of the unsaved project keeps.
TEST_F(SharedStates, AnotherProgramsStartLeavesTheUnsavedProjectsRunState)
{
    run();
    count(0, 3);
    stop();
    const QString states = RunStateFileName(QString());
    ASSERT_EQ(states, program.dir.filePath("UNSAVED_Default.set"));
    ASSERT_EQ(Counts(states), (std::vector<int>{3, 0, 0}));

    ProgramRun other(program.dir.path(), "marlivox40");
    ASSERT_TRUE(other.Copied());
    ASSERT_TRUE(other.Run({}, kProgramLimitMs, 3000)) << other.Output().toStdString();
    EXPECT_EQ(other.Process().exitCode(), 0);
    EXPECT_EQ(Counts(states), (std::vector<int>{3, 0, 0}));

    run();
    stop();
    EXPECT_EQ(Counts(states), (std::vector<int>{3, 0, 0}));
}

// Two real programs on one program folder, each with an unsaved project (as each starts): the second one's
// start, which begins a new project, leaves the run state of the first one's unsaved project; once the first
// one ended, a program started after it takes that name again, and begins its new project without it.
TEST(TwoPrograms, TheSecondOnesStartLeavesTheFirstOnesUnsavedRunState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("prog");
    QDir().mkpath(folder);
    const QString states = folder + "/UNSAVED_Default.set";
    const QString held = states + ".lock";

    ProgramRun first(folder, "marlivox40");
    ASSERT_TRUE(first.Copied());
    constexpr int kFirstOpenMs = 45000;
    ASSERT_TRUE(first.Start({}, kFirstOpenMs));
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(held) && waited.elapsed() < kFirstOpenMs &&
           first.Process().state() == QProcess::Running)
        first.Process().waitForFinished(100);
    ASSERT_TRUE(QFileInfo::exists(held))
        << "the first program's unsaved project " << first.Output().toStdString();
    // What a run of the first program's unsaved project left.
    {
        IniFile file(states);
        file.WriteInteger("MAIN.Z16BIN1", "Z", 3);
        ASSERT_TRUE(file.UpdateFile());
    }
    const QByteArray left = ReadFileBytes(states);

    ProgramRun second(folder, "marlivox40", ProgramRun::Binary::Existing);
    ASSERT_TRUE(second.Copied());
    ASSERT_TRUE(second.Run({}, kProgramLimitMs, 3000)) << second.Output().toStdString();
    EXPECT_EQ(second.Process().exitCode(), 0) << second.Output().toStdString();
    ASSERT_EQ(first.Process().state(), QProcess::Running)
        << "the first program ended before the second started";
    EXPECT_EQ(ReadFileBytes(states), left);
    EXPECT_FALSE(QFileInfo::exists(folder + "/UNSAVED2_Default.set.lock"))
        << "the second one's name released";

    ASSERT_TRUE(first.Process().waitForFinished(kProgramLimitMs));
    EXPECT_EQ(first.Process().exitCode(), 0) << first.Output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(held)) << "released as it ended";
    EXPECT_EQ(ReadFileBytes(states), left) << "the first one's end keeps its unsaved project's run state";

    ProgramRun third(folder, "marlivox40", ProgramRun::Binary::Existing);
    ASSERT_TRUE(third.Run({}, kProgramLimitMs, 3000)) << third.Output().toStdString();
    EXPECT_EQ(third.Process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(states)) << "a new project begins without the states of the one before";
}
