/*
 * Drives the main window through whole workflows: command line, opening and saving, runs, closing,
 * macros, menus and the front panel. Fixture tests prepare files or modes in a temporary folder,
 * build the window with makeForm and then call its handlers directly. Manual timers step the
 * simulation and the display, a lambda answers and records file dialogs, and a capture object
 * answers and records messages. Program folder, user folder, runtime mode and run flag belong to
 * the process, so SetUp sets them and TearDown puts them back once the window is gone.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include "core/folders.h"
#include "core/macro.h"
#include "core/numtext.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/run_requests.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "panel/frontplatte.h"
#include "panel/panel_globals.h"
#include "shell/main_window.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

using FakeTimer = test::ManualRunTimer;

// A file that cannot be opened and an empty one both give an empty array, so a test comparing
// contents has to check for emptiness first.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Components on a sheet (wires and pin stubs left out).
int componentCount(const TPlatine* sheet)
{
    int n = 0;
    // The comparison is a bool that adds 0 or 1, so an object that is not a TIOBauteil leaves the
    // count as it is.
    for (const auto& obj : sheet->Objects())
        n += dynamic_cast<const TIOBauteil*>(obj.get()) != nullptr;
    return n;
}

// SetUp does not build the window. A test can therefore first write INI files or projects or
// switch the runtime mode, and let the window find them when it is created or shown.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Opening a project from the command line changes the current folder of the process, so
        // the old one is kept for TearDown.
        previousDir = QDir::currentPath();
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        // Slow, so that a start returns at once and the test drives the steps.
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
        RegisterTestComponents();
    }
    void TearDown() override
    {
        // messages is declared after form and would be destroyed before it. Resetting here makes
        // the window go while the capture, the timers and the dialog lambda still exist.
        form.reset();
        SetRuntimeMode(false);
        SetRunActive(false);
        // Leaves the temporary folder before the destructor of dir deletes it.
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // The window gets pointers to the fixture's timers and a lambda that captures the fixture, so
    // it must not outlive them.
    void makeForm()
    {
        MainWindowOptions options;
        options.displayTimer = &display;
        options.simTimer = &sim;
        // dialogAnswer is read when the dialog is asked for, so a test can change it between two
        // dialogs. An empty answer stands for a cancelled dialog.
        options.fileDialog = [this](const FileDialogRequest& request) {
            requests.push_back(request);
            return dialogAnswer;
        };
        form = std::make_unique<TForm1>(options);
    }

    // A run started and the window closed during it: the run stops at once.
    void closeDuringARun()
    {
        form->StartRunFromKey();
        // A failing ASSERT leaves just this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(RunActive());
        // Drops what the start may have reported, so that later checks count the messages of
        // closing alone.
        messages.clear();
        form->close();
        EXPECT_FALSE(RunActive());
    }

    QString path(const QString& name) const { return dir.path() + "/" + name; }

    // A saved project with one counter.
    QString savedProject(const QString& name)
    {
        // This project is separate from the one in the window and ends with the function. The
        // window can get at the counter through the file alone.
        TProject project;
        project.MainSheet()->AddNew<TestCounter>();
        project.SaveProject(path(name));
        return path(name);
    }

    // Declared first and so destroyed last, after the members that may still work with files in
    // it.
    QTemporaryDir dir;
    QString previousDir;
    // Time stands still until a test calls Fire: sim advances the run by hand, display refreshes
    // what the window shows, such as the hover hint.
    FakeTimer display, sim;
    std::unique_ptr<TForm1> form;
    std::vector<FileDialogRequest> requests;
    QString dialogAnswer;
    MessageCapture messages;
};

} // namespace

// The parameters are joined with blanks before the switch is looked for, so a path that was split
// at its blanks comes together again. "My", "Project.prj", "/RUN" becomes "My Project.prj /RUN",
// and taking out " /RUN" leaves the file name.
TEST(CommandLineTest, JoinsParametersAndFindsRun)
{
    struct Case {
        QStringList params;
        bool present;
        QString file;
        bool run;
    };
    // The switch counts in either case and with text behind it: "Straße.prj /RUN x" starts a run
    // and leaves "Straße.prj x" as the file. Without a blank in front it stays part of the name.
    const Case cases[] = {
        {{}, false, "", false},
        {{"a.prj"}, true, "a.prj", false},
        {{"a.prj", "/RUN"}, true, "a.prj", true},
        {{"a.prj", "/run"}, true, "a.prj", true},
        {{"/RUN", "a.prj"}, true, "/RUN a.prj", false}, // no blank in front once joined
        {{"My", "Project.prj", "/RUN"}, true, "My Project.prj", true},
        {{"a.prj", "", "/RUN"}, true, "a.prj", false}, // joining ends at the first empty parameter
        // Letters that Unicode's upper case would lengthen or change stand where they stand.
        {{"/home/ute/Maße/Straße.prj", "/RUN"}, true, "/home/ute/Maße/Straße.prj", true},
        {{"/home/ute/Maße/Straße.prj", "/run"}, true, "/home/ute/Maße/Straße.prj", true},
        {{"/home/ute/Fuß ß/Grüße µ ½.prj", "/Run"}, true, "/home/ute/Fuß ß/Grüße µ ½.prj", true},
        {{"/home/ute/Maße/Straße.prj", "/RUN", "x"}, true, "/home/ute/Maße/Straße.prj x", true},
        // "/Run" inside a folder's name has no blank in front: a file, not a start request.
        {{"/home/ute/Maße/Rundgang/Straße.prj"}, true, "/home/ute/Maße/Rundgang/Straße.prj", false},
        {{"/home/ute/Maße/Rundgang/Straße.prj", "/run"}, true, "/home/ute/Maße/Rundgang/Straße.prj", true},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.params);
        // The parameters are printed with a bar between them, because a failing case may differ
        // from another just in where they are split.
        EXPECT_EQ(line.present, c.present) << c.params.join('|').toStdString();
        EXPECT_EQ(line.file, c.file) << c.params.join('|').toStdString();
        EXPECT_EQ(line.run, c.run) << c.params.join('|').toStdString();
    }
}

// Case and an .EXE ending do not matter, but the rest has to match in full: one character less or
// a suffix such as "-copy" makes it another program.
TEST(ExecutableNameTest, OnlyTheEditorsNameIsTheEditor)
{
    EXPECT_TRUE(IsEditorExecutableName("marlivox40"));
    EXPECT_TRUE(IsEditorExecutableName("MARLIVOX40"));
    EXPECT_TRUE(IsEditorExecutableName("Marlivox40.EXE"));
    EXPECT_FALSE(IsEditorExecutableName("demo"));
    EXPECT_FALSE(IsEditorExecutableName("marlivox40-copy"));
    EXPECT_FALSE(IsEditorExecutableName("marlivox4"));
}

TEST_F(MainWindow, CreationRegistersClassesAndShowsTheCaption)
{
    makeForm();
    EXPECT_NE(FindClass("TMakro"), nullptr);
    EXPECT_NE(FindClass("TBTStop"), nullptr);
    EXPECT_EQ(form->windowTitle(), "Marlivox 4.0");
    // Three dashes are the status text while no run is active; the stop test expects them back
    // after its run.
    EXPECT_EQ(form->StatusText(), "---");
    EXPECT_EQ(form->SpeedBox()->currentIndex(), 1); // "Slow" from SPEED.INI
    EXPECT_EQ(form->MainSheet()->SheetPath, "MAIN");
    EXPECT_EQ(form->CurrentSheet(), form->MainSheet());
    // Registering again changes nothing.
    const auto before = RegisteredClasses().size();
    RegisterComponentClasses();
    EXPECT_EQ(RegisteredClasses().size(), before);
}

// Panel code reaches the project through a process-wide hook that the window sets. The hook has to
// be cleared when the window is destroyed, or a later panel edit would call into a deleted object.
TEST_F(MainWindow, PanelEditsMarkTheProjectOnlyWhileTheWindowLives)
{
    makeForm();
    // Cleared first, so that the flag checked below can come from the hook call alone.
    form->MainSheet()->Modified = false;
    MarkProjectModified();
    EXPECT_TRUE(form->MainSheet()->Modified);
    form.reset();
    // A panel edit after the window is gone reaches nothing.
    EXPECT_FALSE(GetPanelHooks().setProjectModified);
    // There is no value to check from here on: the test passes if neither this call nor the panel
    // edits below touch the destroyed window.
    MarkProjectModified();
    TFrontplatte panel;
    panel.SetTitle("Anlage 1");
    panel.AddPanel();
}

TEST_F(MainWindow, CommandLineOpensAndRuns)
{
    const QString file = savedProject("Cmd Test.prj");
    makeForm();
    // The path arrives split at its blank, as a command line without quotes delivers it. Joined
    // again it names "Cmd Test.prj", and the switch starts the run.
    form->FormShow({path("Cmd"), "Test.prj", "/RUN"});
    EXPECT_EQ(form->Project().FileName(), file);
    EXPECT_EQ(form->windowTitle(), "Marlivox 4.0 - [" + file + "]");
    // Opening from the command line makes the project's folder the current one; both sides are
    // absolute paths, so a trailing slash does not matter.
    EXPECT_EQ(QDir::currentPath(), QDir(dir.path()).absolutePath());
    EXPECT_TRUE(RunActive());
    EXPECT_FALSE(form->EditingEnabled());
    // Starting a run in the editor writes a backup of the project. The compiled-program test below
    // checks that none appears there.
    EXPECT_TRUE(QFileInfo::exists(path("Backup.prj")));
    sim.Fire();
    form->StopRunFromKey();
    EXPECT_FALSE(RunActive());
    EXPECT_TRUE(form->EditingEnabled());
    // Stopping the run writes its states under the project's base name in upper case: "Cmd Test"
    // gives "CMD TEST_Default.set".
    EXPECT_TRUE(QFileInfo::exists(path("CMD TEST_Default.set")));
}

// Paths are shown as they are on disk, also when named in another case; upper-case letters, blanks and
// umlauts stay.
TEST_F(MainWindow, PathsKeepTheirCaseInTitleAndRecentFiles)
{
    QDir().mkpath(path("Meine Prüfstände"));
    const QString file = savedProject("Meine Prüfstände/Blinker ü1.prj");
    makeForm();
    // The second name is the same file in lower case, folder included. On a disk that tells case
    // apart it has to be matched to the real entry first.
    for (const QString& named : {file, path("meine prüfstände/blinker ü1.prj")}) {
        SCOPED_TRACE(named.toStdString());
        // Clears the name left by the previous pass, so the title checked below must come from
        // this open.
        form->NewProject();
        ASSERT_TRUE(form->OpenProject(named));
        EXPECT_EQ(form->windowTitle(), "Marlivox 4.0 - [" + file + "]");
        EXPECT_EQ(form->History().value(0), file);
        // The history entries take their texts when the menu is prepared, so this comes before the
        // text is read. The "&1" makes the digit the menu key.
        form->PrepareFileMenu();
        EXPECT_EQ(form->Action("History1")->text(), "&1 " + file);
    }
    // Both spellings lead to one entry, because the list holds the path as found on disk and
    // opening it again adds no duplicate.
    EXPECT_EQ(form->History().size(), 1);
}

// A project named with "/RUN" that does not open is named in the message, and no run starts.
TEST_F(MainWindow, CommandLineProjectThatDoesNotOpenStartsNoRun)
{
    makeForm();
    // Joined, the parameters name "Fehlt Nicht.prj", which was never written. The message has to
    // show that joined name, not its first part.
    form->FormShow({path("Fehlt"), "Nicht.prj", "/RUN"});
    EXPECT_FALSE(RunActive());
    EXPECT_TRUE(form->EditingEnabled());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.lastText().contains(path("Fehlt Nicht.prj"))) << messages.lastText().toStdString();
    EXPECT_EQ(form->windowTitle(), "Marlivox 4.0");
}

// The answer decides whether the work may be replaced. Yes leads to the save dialog, and
// cancelling that counts as cancelling the whole action; Cancel keeps the sheet; No lets it be
// emptied.
TEST_F(MainWindow, CancelledSaveDialogCancelsNewAndOpen)
{
    makeForm();
    form->MainSheet()->AddNew<TestCounter>();
    form->MainSheet()->SetModified(); // an edit: only a changed project asks
    const QString other = savedProject("other.prj");

    messages.answer(IDYES); // "save changes?" → Yes, then the save dialog is cancelled
    dialogAnswer.clear();
    form->DateiNeuBtnClick();
    EXPECT_EQ(form->MainSheet()->ObjectCount() > 0, true);
    // The recorded request proves that Yes went as far as the save dialog and that the sheet was
    // not kept for some other reason.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogKind::SaveProject);

    messages.answer(IDYES);
    // The question comes before the other file replaces anything, so after the cancelled save the
    // project is still the unnamed one.
    EXPECT_FALSE(form->OpenProject(other));
    EXPECT_TRUE(form->Project().FileName().isEmpty());

    messages.answer(IDCANCEL);
    form->DateiNeuBtnClick();
    EXPECT_GT(form->MainSheet()->ObjectCount(), 0);

    messages.answer(IDNO);
    form->DateiNeuBtnClick();
    EXPECT_EQ(form->MainSheet()->ObjectCount(), 0);
    EXPECT_EQ(messages.messages().back().text, "Möchten Sie die aktuelle Schaltung speichern?");
    EXPECT_EQ(messages.messages().back().caption, "Marlivox");
}

// One window goes through a whole life of files, and the steps build on each other: an unsaved
// run, save as, a failed open that must leave the saved project in place, and a new project
// without states.
TEST_F(MainWindow, SaveAsWritesProjectAndStatesAndOpenReportsErrors)
{
    makeForm();
    form->MainSheet()->AddNew<TestCounter>();
    // The unsaved project's run leaves its states in UNSAVED_Default.set; the saved project takes them along.
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    sim.Fire();
    form->StopRunFromKey();
    const QByteArray states = FileBytes(path("UNSAVED_Default.set"));
    ASSERT_FALSE(states.isEmpty());
    dialogAnswer = path("Saved.prj");
    EXPECT_TRUE(form->Speichern1Click()); // no name yet: save as
    EXPECT_EQ(form->Project().FileName(), path("Saved.prj"));
    // The states file is carried over byte for byte under the new name: "Saved.prj" gives
    // "SAVED_Default.set".
    EXPECT_EQ(FileBytes(path("SAVED_Default.set")), states);
    EXPECT_EQ(requests.back().defaultSuffix, "prj");

    QFile bad(path("bad.prj"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The length is passed because the data contains zero bytes, at which a plain C string would
    // end. The byte 0x2F is the 47.
    bad.write(QByteArray("\x02\x00\x00\x2F\x00\x02\x00", 7)); // version 47
    bad.close();
    messages.clear();
    // With No the open goes on past a save question, should one come, so the last message is the
    // reader's error either way.
    messages.answer(IDNO);
    EXPECT_FALSE(form->OpenProject(path("bad.prj")));
    ASSERT_FALSE(messages.empty());
    // The reader's text first, then the file it failed on.
    EXPECT_EQ(messages.lastText(), "Falsches Dateiformat!\n\n" + path("bad.prj"));
    EXPECT_EQ(messages.messages().back().caption, "Schaltung öffnen");
    // A failed open leaves the project as it was, both its file name and its one counter.
    EXPECT_EQ(form->Project().FileName(), path("Saved.prj"));
    EXPECT_EQ(componentCount(form->MainSheet()), 1);

    // A new project that never ran has no run-state file, and neither has the file it is saved as.
    messages.clear();
    form->DateiNeuBtnClick();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    form->MainSheet()->AddNew<TestCounter>();
    dialogAnswer = path("Fresh.prj");
    EXPECT_TRUE(form->Speichernals1Click());
    EXPECT_TRUE(QFileInfo::exists(path("Fresh.prj")));
    // There was no run since the new project, so no states may appear here; those of "Saved" must
    // not be taken along.
    EXPECT_FALSE(QFileInfo::exists(path("FRESH_Default.set")));
}

// A sheet can be written out as a macro when it holds a TBTPin. The first half checks the refusal,
// the second writes the file and reads it back as a macro on the same sheet.
TEST_F(MainWindow, MacroSaveNeedsMacroPinsAndImportAddsAMacro)
{
    makeForm();
    form->MainSheet()->AddNew<TestCounter>();
    form->MakroSpeichern1Click();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.lastText().startsWith("Diese Schaltung hat keine Pins"));
    EXPECT_EQ(messages.messages().back().caption, "Als Makro speichern ( Hauptschaltung )");
    // The refusal comes before the file dialog, so the user is not asked for a name that would go
    // unused.
    EXPECT_TRUE(requests.empty());

    form->MainSheet()->AddNew<TBTPin>();
    dialogAnswer = path("LongMacroName.mak");
    form->MakroSpeichern1Click();
    ASSERT_TRUE(QFileInfo::exists(path("LongMacroName.mak")));
    EXPECT_TRUE(form->Project().FileName().isEmpty()) << "a macro written out leaves the project its file";
    // Saving a macro also makes its folder the macro folder. Both sides go through QDir, so a
    // trailing slash makes no difference.
    EXPECT_EQ(QDir(form->MacroFolder()).absolutePath(), QDir(dir.path()).absolutePath());

    const int before = componentCount(form->MainSheet());
    EXPECT_TRUE(form->ImportMacroFile(path("LongMacroName.mak"), form->MainSheet()));
    ASSERT_EQ(componentCount(form->MainSheet()), before + 1);
    TMakro* macro = nullptr;
    for (const auto& obj : form->MainSheet()->Objects())
        if (auto* m = dynamic_cast<TMakro*>(obj.get()))
            macro = m;
    ASSERT_NE(macro, nullptr);
    EXPECT_TRUE(macro->GetSelected());
    // The name is taken from the file and cut to ten characters: "LongMacroName" becomes
    // "LongMacroN".
    EXPECT_EQ(macro->Name, "LongMacroN");
    bool hasPin = false;
    for (const auto& obj : macro->InnerSheet()->Objects())
        hasPin = hasPin || dynamic_cast<TBTPin*>(obj.get()) != nullptr;
    EXPECT_TRUE(hasPin);
    // The inner sheet has to point back to the sheet the macro was put on, not to one from the
    // time it was saved.
    EXPECT_EQ(macro->InnerSheet()->Parent, form->MainSheet());
}

// Closing during a run has two stages: close() stops the run and starts the close timer, and the
// timer's handler closes the window. The signal count shows which stage has been reached.
TEST_F(MainWindow, ClosingDuringARunStopsAndClosesASecondLater)
{
    makeForm();
    ASSERT_TRUE(form->OpenProject(savedProject("Saved.prj")));
    QSignalSpy closed(form.get(), &TForm1::closed);
    ASSERT_NO_FATAL_FAILURE(closeDuringARun());
    EXPECT_TRUE(form->CloseTimerActive());
    EXPECT_EQ(closed.count(), 0);
    // Calls the timer's handler directly, so the test does not wait out the second.
    form->CloseTimerTimer();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(messages.empty()); // the project is as saved: no "save changes?"
}

// Work not saved is not lost by closing during a run: the question comes once the run has stopped.
TEST_F(MainWindow, ClosingDuringARunAsksForUnsavedWorkOnceTheRunStopped)
{
    makeForm();
    form->MainSheet()->AddNew<TestCounter>();
    QSignalSpy closed(form.get(), &TForm1::closed);
    ASSERT_NO_FATAL_FAILURE(closeDuringARun());
    EXPECT_TRUE(messages.empty()) << "nothing is asked while the run stops";
    // The answer is set before the handler runs, because the question is asked and answered inside
    // that call.
    messages.answer(IDCANCEL);
    form->CloseTimerTimer();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), "Möchten Sie die aktuelle Schaltung speichern?");
    EXPECT_EQ(closed.count(), 0) << "Abbrechen keeps the window";
    messages.answer(IDNO);
    // No run is active any more, so this close asks at once and takes effect without the timer.
    form->close();
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindow, StopComponentRequestStopsTheRun)
{
    makeForm();
    auto* counter = form->MainSheet()->AddNew<TestCounter>();
    // The callback runs while the sheet is being calculated, so the request comes from inside
    // sim.Fire. The run has to be over when Fire returns.
    counter->onCalculate = [] { RequestRunStop(); };
    form->StartRunFromKey();
    sim.Fire();
    EXPECT_FALSE(RunActive());
    EXPECT_EQ(form->StatusText(), "---");
}

TEST_F(MainWindow, CompiledProgramLoadsCompModAndRunsAtOnce)
{
    {
        TProject project;
        project.MainSheet()->AddNew<TestCounter>();
        // The mode is held for this block alone, so the CompModMode check further down sees what
        // the window left behind after loading.
        ScopedCompModMode compMod;
        project.SaveProject(path("comp.mod"));
    }
    SetRuntimeMode(true);
    makeForm();
    QSignalSpy closed(form.get(), &TForm1::closed);
    // Without parameters, runtime mode makes the window load comp.mod from the program folder and
    // start it.
    form->FormShow({});
    EXPECT_TRUE(RunActive());
    EXPECT_EQ(componentCount(form->MainSheet()), 1);
    EXPECT_FALSE(CompModMode());
    EXPECT_FALSE(QFileInfo::exists(path("Backup.prj")));
    sim.Fire();
    // The stop component of a compiled program closes the window: run stopped, then closed a second later.
    RequestApplicationClose();
    EXPECT_FALSE(RunActive());
    EXPECT_TRUE(QFileInfo::exists(path("COMP_Default.set")));
    // A compiled program never asks to save, whatever differs from its comp.mod.
    form->MainSheet()->AddNew<TestCounter>();
    messages.clear();
    form->CloseTimerTimer();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

TEST_F(MainWindow, CompiledProgramWithoutCompModCloses)
{
    SetRuntimeMode(true);
    makeForm();
    QSignalSpy closed(form.get(), &TForm1::closed);
    form->FormShow({});
    EXPECT_FALSE(RunActive());
    // With nothing to run there is no run to stop first, so the window closes within FormShow and
    // the close timer is not needed.
    EXPECT_EQ(closed.count(), 1);
}

// Every tool button of the main window and of its front-panel window shows a drawn icon and its hint.
TEST_F(MainWindow, EveryToolButtonHasAnIconAndAHint)
{
    makeForm();
    auto* bar = qobject_cast<QToolBar*>(form->Control("ToolBar1"));
    ASSERT_NE(bar, nullptr);
    int actions = 0;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator() || qobject_cast<QWidgetAction*>(a))
            continue; // the speed box and the status label
        ++actions;
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        EXPECT_FALSE(a->toolTip().isEmpty()) << a->objectName().toStdString();
    }
    // The fixed number guards the loop above: with an empty tool bar its checks would pass without
    // looking at anything.
    EXPECT_EQ(actions, 21);
    QWidget* column = form->Control("Panel7");
    ASSERT_NE(column, nullptr);
    for (QToolButton* b : column->findChildren<QToolButton*>()) {
        if (b->objectName() == "CloseBibo")
            continue; // its arrows turn with the library
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
    }
    TFrontplatte* panel = form->Frontplatte();
    // The cast gives both list entries the type QWidget*, which the braces need to form one list.
    for (QWidget* area :
         {static_cast<QWidget*>(panel->ToolPanel()->findChild<QToolBar*>()), panel->StatusBar()})
        for (QToolButton* b : area->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            if (b->objectName().startsWith("qt_"))
                continue; // the tool bar's own extension button
            if (!b->text().isEmpty() && b->icon().isNull()) {
                // The grid buttons carry their captions ("Raster", "4" .. "32").
                EXPECT_TRUE(b->objectName().startsWith("SB_R")) << b->objectName().toStdString();
                continue;
            }
            EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
            EXPECT_FALSE(b->toolTip().isEmpty()) << b->objectName().toStdString();
        }
}

TEST_F(MainWindow, OnlyAChangedProjectAsksBeforeItIsReplaced)
{
    const QString file = savedProject("Untouched.prj");
    makeForm();
    ASSERT_TRUE(form->OpenProject(file));
    messages.clear();
    // Opened and left alone: New, Open and Quit ask nothing.
    ASSERT_TRUE(form->OpenProject(file));
    // True tells the caller to go on, false to stop. An unchanged project gives true without a
    // question.
    EXPECT_TRUE(form->AskSaveChanges());
    EXPECT_TRUE(messages.empty());

    // An edit asks; saving it ends the question again.
    form->MainSheet()->SelectAllObjects(true);
    // Duplicating works on the selection, so the counter has to be selected first; the copy is the
    // edit that marks the project as changed.
    form->Duplizieren1Click();
    EXPECT_TRUE(form->ProjectModified());
    messages.answer(IDCANCEL);
    EXPECT_FALSE(form->AskSaveChanges());
    ASSERT_EQ(messages.messages().size(), 1u);
    // The project has had its name since it was opened, so saving needs no dialog; dialogAnswer is
    // still empty here.
    ASSERT_TRUE(form->Speichern1Click());
    EXPECT_FALSE(form->ProjectModified());
    messages.clear();
    form->DateiNeuBtnClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->MainSheet()->ObjectCount(), 0);
}

// Hovering over a wire finds the pin that drives it, the display timer shows that pin's value, and
// both the hint and the level colours have to go when the run ends.
TEST_F(MainWindow, HoveredWireShowsItsPinValueDuringARunAndLevelColoursEndWithIt)
{
    makeForm();
    TPlatine* sheet = form->MainSheet();
    auto* src = sheet->AddNew<TestSource>();
    // The layout has to come first: it sets the pin positions that the stubs, and below them the
    // wire, start from.
    src->DoLayout();
    sheet->RecreatePinStubs(src);
    auto* probe = sheet->AddNew<TestProbe>();
    probe->X = 600;
    probe->DoLayout();
    sheet->RecreatePinStubs(probe);
    const QPoint from = src->Outputs[0]->Position;
    const QPoint to(from.x() + 300, from.y());
    sheet->NormalizeWires(sheet->AddSegment(from, to));
    // 3.25 is exact in binary, so the text shows no rounding.
    src->value = 3.25L;
    sheet->ShowLevelColors = true;

    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    sim.Fire();
    // The hover search takes device coordinates, so the point is converted. At 150 of the wire's
    // 300 units it lies away from both ends.
    const QPoint middle = sheet->ToDevice(QPoint(from.x() + 150, from.y()));
    form->UpdateHoverPin(middle);
    ASSERT_EQ(form->HoverPin(), src->Outputs[0]);
    // Moving the mouse just picks the pin; the hint box appears, changes or hides at the next
    // display tick. That is why a Fire follows each move.
    display.Fire();
    EXPECT_FALSE(form->HintBox()->isHidden());
    EXPECT_EQ(form->HintBox()->text(), TRunControl::PinHintText(*src->Outputs[0]));
    // The expected text goes through the same separator conversion, so the check holds with a
    // decimal comma as well as a point.
    EXPECT_TRUE(form->HintBox()->text().endsWith(AnsiToQ(LocalizeDecimalSeparator("3.25"))))
        << form->HintBox()->text().toStdString();
    form->UpdateHoverPin(QPoint(-500, -500));
    display.Fire();
    EXPECT_TRUE(form->HintBox()->isHidden());

    bool colouredDuringRun = false;
    for (const auto& obj : sheet->Objects())
        colouredDuringRun |= obj->ShowLevels;
    EXPECT_TRUE(colouredDuringRun);
    form->StopRunFromKey();
    for (const auto& obj : sheet->Objects())
        EXPECT_FALSE(obj->ShowLevels);
    EXPECT_TRUE(sheet->ShowLevelColors); // the view stays on for the next run
    EXPECT_EQ(form->HoverPin(), nullptr);
}

TEST_F(MainWindow, PanelGridComesFromTheOptionsAndThePanelWindowIsWrittenBack)
{
    struct Case {
        int grid;
        const char* pressed; // the size button down, or none
        bool snap;
    };
    // A grid of 10 matches none of the sizes 4, 8, 16 and 32, so no size button is down and
    // snapping is off. A grid of 8 presses SB_R8 and turns snapping on.
    for (const Case& c : {Case{10, nullptr, false}, Case{8, "SB_R8", true}}) {
        SCOPED_TRACE(c.grid);
        {
            IniFile expvox(path("Settings/EXPVOX.INI"));
            expvox.WriteInteger("OPTIONS", "FPGrid", c.grid);
            expvox.WriteBool("OPTIONS", "FPGridVisible", true);
            expvox.WriteInteger("OPTIONS", "FPGridColor", 255);
            ASSERT_TRUE(expvox.UpdateFile());
        }
        makeForm();
        form->FormShow({});
        TFrontplatte* panel = form->Frontplatte();
        EXPECT_EQ(Panel().GridSize, c.grid);
        EXPECT_TRUE(Panel().GridVisible);
        EXPECT_EQ(Panel().GridColour, 255u);
        EXPECT_EQ(panel->Button("SB_Raster")->isChecked(), c.snap);
        for (const char* size : {"SB_R4", "SB_R8", "SB_R16", "SB_R32"})
            EXPECT_EQ(panel->Button(size)->isChecked(), c.pressed && QByteArray(size) == c.pressed) << size;

        panel->setGeometry(30, 40, 500, 300);
        ASSERT_TRUE(form->close());
        // makeForm builds the new window before its assignment destroys the old one, so the first
        // is dropped here to keep the two from overlapping.
        form.reset();
        // Reads the file afresh after the window is gone. The defaults given below differ from the
        // expected values, so a missing key fails the check.
        IniFile written(path("Settings/EXPVOX.INI"));
        EXPECT_EQ(written.ReadInteger("OPTIONS", "FPGrid", 0), c.grid);
        EXPECT_TRUE(written.ReadBool("OPTIONS", "FPGridVisible", false));
        EXPECT_FALSE(written.ReadBool("OPTIONS", "FPMAX", true));
        EXPECT_EQ(written.ReadInteger("OPTIONS", "FPX", 0), 30);
        EXPECT_EQ(written.ReadInteger("OPTIONS", "FPW", 0), 500);
    }
    // The panel settings are global and outlive the window, so they go back to their defaults for
    // the tests that follow.
    Panel() = PanelSettings{};
}

TEST_F(MainWindow, FrontMenuFollowsTheShownDesignAndTheTabCount)
{
    makeForm();
    TFrontplatte* panel = form->Frontplatte();
    QAction* add = form->Action("NeueFrontplatteerzeugen1");
    QAction* remove = form->Action("Lschen3");
    // Enabled states are worked out when the menu is prepared, so it has to be prepared again
    // after the tab count changes.
    form->PrepareFrontMenu();
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(remove->isEnabled()); // one panel only
    add->trigger();
    EXPECT_EQ(panel->TabCount(), 2);
    EXPECT_FALSE(panel->isHidden()) << "adding a panel shows the window";
    form->PrepareFrontMenu();
    EXPECT_TRUE(remove->isEnabled());
}
