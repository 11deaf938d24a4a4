// The main window's commands, keys, wheel, library area, sheet tabs, recent files, editor settings, compile
// command and languages, driven through the window as the user would.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "components/logic/bt_gates.h"
#include "core/folders.h"
#include "core/library_categories.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/run_state.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/compile_dlg.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"
#include "shell/main_language.h"
#include "shell/main_window.h"
#include "shell/sheet_tabs.h"
#include "shell/sheet_view.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// A timer that only remembers whether it is on. It has no tick of its own, so a run started in a
// test is not advanced by the clock.
class FakeTimer : public IRunTimer {
public:
    void SetEnabled(bool enabled) override { on = enabled; }
    bool IsEnabled() const override { return on; }
    bool on = false;
};

// Counts the objects of exactly this class in the sheet's own object list.
int countOf(const TPlatine* sheet, const TClassInfo& cls)
{
    int n = 0;
    // Class infos are compared by address, which relies on one static instance per class. An
    // object of a derived class has its own info and is not counted.
    for (const auto& obj : sheet->Objects())
        n += &obj->ClassInfo() == &cls;
    return n;
}

// The caption of a menu item without the key shown after it.
QString caption(const QAction* action)
{
    // "&Copy\tCtrl+C" gives "&Copy", and a text without a tab comes back whole. The ampersand
    // stays, so the tests compare the mnemonic as well.
    return action->text().section(QLatin1Char('\t'), 0, 0);
}

// Each test gets a temporary folder that serves as program folder and, below it, as user folder.
// The window is not made in SetUp, so a test can first write files, choose the language or switch
// to runtime mode and then call makeForm.
class MainCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so nothing is written outside the
        // temporary folder.
        ASSERT_TRUE(dir.isValid());
        // The working folder belongs to the whole process. It is kept here and restored in
        // TearDown so that no later test starts in a folder that has been removed.
        previousDir = QDir::currentPath();
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        // Run state and mode are global, so both are set before and after each test rather than
        // relying on the test that ran earlier.
        SetRuntimeMode(false);
        SetRunActive(false);
        // Written before a window exists, so every window a test makes finds this setting in
        // place.
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
        RegisterTestComponents();
    }
    void TearDown() override
    {
        // The window goes first, while the mode and folders it worked with still stand. It also
        // holds callbacks into this fixture, and some members they use are declared after it and
        // would otherwise be destroyed before it.
        form.reset();
        other.reset();
        SetRuntimeMode(false);
        SetRunActive(false);
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
    }

    // Makes the window with its timers, file dialogs and context menus replaced. For a second
    // start call form.reset() first: the assignment builds the new window before it destroys the
    // old one, so both would exist at once and share the same settings file.
    void makeForm()
    {
        MainWindowOptions options;
        options.displayTimer = &display;
        options.simTimer = &sim;
        // No real dialog opens. The request is kept for later checks and the answer is whatever
        // the test put in dialogAnswer before the command.
        options.fileDialog = [this](const FileDialogRequest& request) {
            requests.push_back(request);
            return dialogAnswer;
        };
        // A real context menu would wait for the user, so the call is only counted.
        options.popupMenu = [this](QMenu&, const QPoint&) { ++popups; };
        form = std::make_unique<TForm1>(options);
    }

    // The window shown and active, as when the user works in it.
    void showActive(QWidget* window)
    {
        window->show();
        window->activateWindow();
        // Activation comes from the window system some time after the request, hence the wait. The
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    QString path(const QString& name) const { return dir.path() + "/" + name; }
    // Follows the selected tab, so it can be a macro's inner sheet. Tests that open macros use
    // MainSheet() where they mean the project's circuit.
    TPlatine* sheet() const { return form->CurrentSheet(); }
    // The viewport is the widget inside a scroll area that receives the mouse and wheel events, so
    // simulated input is sent there.
    QWidget* view() const { return form->SheetView()->viewport(); }

    // Ends placing pasted objects where they are.
    void dropPlaced() { sheet()->EndDrag(true); }

    // Declared first and therefore destroyed last. The folder and its files are deleted after
    // everything that may use them.
    QTemporaryDir dir;
    QString previousDir;
    // The window gets plain pointers to these two, so they must outlive it.
    FakeTimer display, sim;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QWidget> other;
    std::vector<FileDialogRequest> requests;
    QString dialogAnswer;
    int popups = 0;
    MessageCapture messages;
    // Language 0 holds for every test unless it opens a further scope of its own, as the language
    // test does.
    ScopedLanguage german{0};
};

} // namespace

TEST_F(MainCommands, CtrlKeysCopyPasteDuplicateAndAHeldKeyRepeatsNothing)
{
    makeForm();
    showActive(form.get());
    auto* counter = sheet()->AddNew<TestCounter>();
    sheet()->SelectObject(counter, true);
    const TClassInfo& cls = TestCounter::StaticClassInfo();

    EXPECT_TRUE(form->ClipboardStream().isEmpty());
    // Only a press, without the release that keyClick would add, so the key counts as held from
    // here on.
    QTest::keyPress(view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(form->ClipboardStream().isEmpty());
    EXPECT_TRUE(form->KeyHeld());
    // Still held: Ctrl+V does nothing until the release.
    QTest::keyPress(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(countOf(sheet(), cls), 1);
    // The held state does not depend on which key goes up: C was pressed, and the release of V
    // ends it.
    QTest::keyRelease(view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(form->KeyHeld());

    QTest::keyClick(view(), Qt::Key_V, Qt::ControlModifier);
    // The original and its copy make 2. Below, Ctrl+D raises this to 3 and not 4, so the paste
    // left only the new counter selected.
    EXPECT_EQ(countOf(sheet(), cls), 2);
    EXPECT_EQ(sheet()->Mode, TPlatine::kModePlace); // the copy follows the mouse
    // The pasted counter is still being placed. Putting it down ends that mode before the next
    // command.
    dropPlaced();

    QTest::keyClick(view(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(countOf(sheet(), cls), 3);
    dropPlaced();

    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(sheet()->SelectedNonWireCount(), 3);
    QTest::keyClick(view(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(countOf(sheet(), cls), 0);

    // Any other Ctrl key leaves nothing held (its own short-cut may act).
    QTest::keyPress(view(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_FALSE(form->KeyHeld());
}

TEST_F(MainCommands, DeleteActsOnlyWhileTheMainWindowIsActive)
{
    makeForm();
    showActive(form.get());
    auto* counter = sheet()->AddNew<TestCounter>();
    sheet()->SelectObject(counter, true);

    // Another window (the front panel's place) has the focus: Del is not the circuit's.
    other = std::make_unique<QWidget>();
    other->resize(100, 100);
    showActive(other.get());
    // QTest hands the key straight to this widget although another window is active, so the main
    // window has to check for itself whether it is the active one.
    QTest::keyClick(view(), Qt::Key_Delete);
    // The menu command is held to the same condition as the key.
    form->Lschen1Click();
    EXPECT_EQ(countOf(sheet(), TestCounter::StaticClassInfo()), 1);

    showActive(form.get());
    QTest::keyClick(view(), Qt::Key_Delete);
    EXPECT_EQ(countOf(sheet(), TestCounter::StaticClassInfo()), 0);
}

TEST_F(MainCommands, EditKeysDoNothingDuringARun)
{
    makeForm();
    showActive(form.get());
    auto* counter = sheet()->AddNew<TestCounter>();
    sheet()->SelectObject(counter, true);
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    // The handler is called directly, and both calls return true although the counter stays on the
    // sheet.
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_Delete, Qt::NoModifier));
    EXPECT_TRUE(form->FormKeyDown(Qt::Key_X, Qt::ControlModifier));
    // Ends any hold left by Ctrl+X, as a real key release would.
    form->FormKeyUp();
    EXPECT_EQ(countOf(sheet(), TestCounter::StaticClassInfo()), 1);
    form->StopRunFromKey();
}

TEST_F(MainCommands, WheelZoomsOnlyInZoomAndStandardMode)
{
    makeForm();
    showActive(form.get());
    // Sends a wheel event with the given vertical angle. In Qt 120 is one notch of a usual wheel,
    // and a positive value means turning away from the user.
    auto wheel = [this](int delta) {
        const QPointF at(50, 50);
        QWheelEvent event(at, view()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent returns after the event has been handled, so the zoom can be read at once.
        QApplication::sendEvent(view(), &event);
    };
    const double before = sheet()->Zoom;
    wheel(120);
    EXPECT_NEAR(sheet()->Zoom, before * 1.1, 1e-9);
    wheel(-120);
    // The step back divides by the same factor: 1.0 becomes 1.1 and then 1.0 again. Multiplying by
    // 0.9 instead would end at 0.99 and fail here.
    EXPECT_NEAR(sheet()->Zoom, before, 1e-9);

    form->SpeedBtnClick(3); // wiring
    // Confirms the mode first, so that an unchanged zoom below really is the result of wiring
    // mode.
    EXPECT_EQ(sheet()->Mode, TPlatine::kModeWire);
    wheel(120);
    EXPECT_NEAR(sheet()->Zoom, before, 1e-9);

    // Zoom buttons work around the centre of the view.
    form->SpeedBtnClick(1);
    form->tb_ZoomPlusClick();
    // A button step is larger than a wheel step, 1.4 against 1.1, and the minus button undoes it
    // exactly.
    EXPECT_NEAR(sheet()->Zoom, before * 1.4, 1e-9);
    form->tb_ZoomMinusClick();
    EXPECT_NEAR(sheet()->Zoom, before, 1e-9);
}

TEST_F(MainCommands, EditButtonsAndMenusFollowTheSelectionAndTheClipboard)
{
    makeForm();
    // Looks the command up by its object name. The name must exist, since the result is used
    // without a null check.
    auto enabled = [this](const char* name) { return form->Action(QLatin1String(name))->isEnabled(); };
    EXPECT_FALSE(enabled("ToolButton7"));
    EXPECT_FALSE(enabled("ToolButton8"));
    EXPECT_FALSE(enabled("tb_ZoomObjects"));
    // Commands whose tools exist are on whatever the selection.
    EXPECT_TRUE(enabled("ToolButton4"));
    EXPECT_TRUE(enabled("Stueckliste"));

    auto* counter = sheet()->AddNew<TestCounter>();
    // The sheet was changed from code, so the buttons are brought up to date by hand. One object
    // is enough for tb_ZoomObjects, while ToolButton6 still waits for a selection.
    form->UpdateEditButtons();
    EXPECT_TRUE(enabled("tb_ZoomObjects"));
    EXPECT_FALSE(enabled("ToolButton6"));
    sheet()->SelectObject(counter, true);
    sheet()->NotifySelectionChanged();
    form->UpdateEditButtons();
    for (const char* name : {"ToolButton6", "ToolButton7", "ToolButton9", "ToolButton12", "tb_ZoomMarked"})
        EXPECT_TRUE(enabled(name)) << name;
    // A selection does not enable this one. It depends on the clipboard, which is still empty, and
    // comes on after the copy below.
    EXPECT_FALSE(enabled("ToolButton8"));

    // Called directly, since no menu is opened here. It sets the states of the menu items from the
    // selection and the clipboard.
    form->PrepareEditMenu();
    EXPECT_FALSE(enabled("Einfgen1"));
    EXPECT_TRUE(enabled("Allesauswhlen1"));
    form->Kopieren1Click();
    form->PrepareEditMenu();
    EXPECT_TRUE(enabled("Einfgen1"));
    EXPECT_TRUE(enabled("ToolButton8"));

    form->PrepareWindowMenu();
    EXPECT_FALSE(enabled("Makrofensterschliessen1"));
    EXPECT_FALSE(enabled("naechstes1"));

    // The context menu: help for exactly one component with pins.
    form->ShowComponentMenu(QPoint(10, 10));
    EXPECT_EQ(popups, 1);
    QAction* help = form->Action("Hilfe2");
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->text(),
              QString::fromUtf8("Hilfe zu ´") + AnsiToQ(counter->GetDisplayName()) + QString::fromUtf8("´"));
    EXPECT_FALSE(form->Action("HerstellerDatenblattVertrieb1")->isVisible());
    auto* second = sheet()->AddNew<TestCounter>();
    // Adds to the selection, so two components are now marked and the help item has no single one
    // to name.
    sheet()->SelectObject(second, true);
    form->ShowComponentMenu(QPoint(10, 10));
    EXPECT_FALSE(help->isVisible());
}

TEST_F(MainCommands, CleanUpRemovesLooseWiresAndGridToggles)
{
    makeForm();
    // Two wires meeting at (300, 100) with no component at either outer end. Being joined to each
    // other does not keep them, so clean up takes the count from 2 to 0.
    sheet()->AddSegment(QPoint(100, 100), QPoint(300, 100));
    sheet()->AddSegment(QPoint(300, 100), QPoint(300, 300));
    ASSERT_EQ(sheet()->ObjectCount(), 2);
    form->Aufrumen1Click();
    EXPECT_EQ(sheet()->ObjectCount(), 0);

    EXPECT_FALSE(form->GridOn());
    EXPECT_FALSE(sheet()->ShowGrid);
    form->Action("SB_Raster")->trigger();
    EXPECT_TRUE(form->GridOn());
    EXPECT_TRUE(sheet()->ShowGrid);
    EXPECT_TRUE(form->Action("SB_Raster")->isChecked());
    // The menu item and the tool button share one state. Switching through the menu must also
    // clear the check mark on the button.
    form->Action("Raster")->trigger();
    EXPECT_FALSE(form->GridOn());
    EXPECT_FALSE(form->Action("SB_Raster")->isChecked());
}

TEST_F(MainCommands, StatusAndHintButtonsAreNeverBothDown)
{
    makeForm();
    auto* status = qobject_cast<QToolButton*>(form->Control("SB_Status"));
    auto* hint = qobject_cast<QToolButton*>(form->Control("HintBtn"));
    // The casts give null for a missing control or one of another type, so both are checked before
    // use.
    ASSERT_TRUE(status && hint);
    EXPECT_TRUE(hint->isChecked());
    EXPECT_TRUE(sheet()->HintsEnabled);
    // click() acts like the user's click, so the handler that releases the other button runs too.
    // Calling setChecked would not send the clicked signal.
    status->click();
    EXPECT_TRUE(status->isChecked());
    EXPECT_FALSE(hint->isChecked());
    EXPECT_FALSE(sheet()->HintsEnabled);
    EXPECT_TRUE(form->MainSheet()->ShowLiveStates);
    hint->click();
    EXPECT_FALSE(status->isChecked());
    EXPECT_FALSE(form->MainSheet()->ShowLiveStates);
    EXPECT_TRUE(form->ComponentHintsOn());
}

TEST_F(MainCommands, LibraryAreaIsSeededAndQuickSearchAddsTheAndGate)
{
    makeForm();
    form->FormShow({});
    TLibraryBrowser* browser = form->LibraryBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->parentWidget()->objectName(), "P_Bibo");
    EXPECT_TRUE(QFileInfo(path("EXP_BIBO")).isDir());
    browser->SelectLibraryCategory(2); // "Gatter"
    EXPECT_GT(browser->LibraryPanel()->Library().Count(), 0);
    EXPECT_EQ(browser->MacroFolder(), form->MacroFolder());

    browser->SearchBtnClick();
    browser->SearchEdit()->setText("and");
    QStringList names;
    for (int i = 0; i < browser->SearchResults()->count(); ++i)
        names << browser->SearchResults()->item(i)->text();
    ASSERT_FALSE(names.isEmpty());
    // The first hit is taken, so the count of one TBTAnd below also shows that "and" puts this
    // gate at the top of the list.
    browser->SearchResults()->setCurrentRow(0);
    browser->SearchAddClick();
    EXPECT_EQ(countOf(sheet(), TBTAnd::StaticClassInfo()), 1);
    EXPECT_FALSE(sheet()->PlacingFromLibrary);

    // The CloseBibo button hides and shows the library area.
    auto* closeBibo = form->findChild<QToolButton*>("CloseBibo");
    closeBibo->click();
    // isVisibleTo asks whether the area would be seen if the window were shown, so the answer does
    // not depend on the window being on the screen.
    EXPECT_FALSE(form->findChild<QWidget*>("P_Bibo")->isVisibleTo(form.get()));
    EXPECT_EQ(closeBibo->text(), ">>>");
    closeBibo->click();
    EXPECT_TRUE(form->findChild<QWidget*>("P_Bibo")->isVisibleTo(form.get()));
}

TEST_F(MainCommands, MacroSheetsOpenInTabsAndCloseWithTheirMacro)
{
    makeForm();
    showActive(form.get());
    {
        // The inner sheet is needed only to write the file. The macro imported below is built from
        // Blink.mak alone.
        TPlatine inner;
        inner.AddNew<TestCounter>();
        inner.AddNew<TBTPin>();
        WriteProjectFile(path("Blink.mak"), inner, FileKind::Macro, {});
    }
    ASSERT_TRUE(form->ImportMacroFile(path("Blink.mak"), form->MainSheet()));
    TMakro* macro = nullptr;
    for (const auto& obj : form->MainSheet()->Objects())
        if (auto* m = dynamic_cast<TMakro*>(obj.get()))
            macro = m;
    ASSERT_NE(macro, nullptr);
    // The window puts this hook on the macro, and calling it opens the inner sheet in a tab.
    ASSERT_TRUE(macro->OnOpen);

    form->Bearbeiten2Click(); // the imported macro is selected
    EXPECT_EQ(form->SheetTabs()->count(), 2);
    // The tab shows the macro's own inner sheet and not a copy, so edits there act on the macro
    // itself.
    EXPECT_EQ(form->CurrentSheet(), macro->InnerSheet());
    EXPECT_EQ(form->SheetView()->Sheet(), macro->InnerSheet());
    EXPECT_FALSE(form->Action("ToolButton3")->isEnabled());
    form->PrepareFileMenu();
    EXPECT_FALSE(form->ActionSave()->isEnabled());
    form->PrepareWindowMenu();
    EXPECT_TRUE(form->Action("Makrofensterschliessen1")->isEnabled());

    // The view changes with the tab: the key goes up where the view was, the release to the window.
    auto ctrlKey = [this](Qt::Key key) {
        QTest::keyPress(view(), key, Qt::ControlModifier);
        QTest::keyRelease(form.get(), key, Qt::ControlModifier);
    };
    // With two tabs Ctrl+Tab goes from the macro to the main sheet, and the second press wraps
    // round to the macro.
    ctrlKey(Qt::Key_Tab);
    EXPECT_EQ(form->CurrentSheet(), form->MainSheet());
    EXPECT_TRUE(form->Action("ToolButton3")->isEnabled());
    ctrlKey(Qt::Key_Tab);
    EXPECT_EQ(form->CurrentSheet(), macro->InnerSheet());
    ctrlKey(Qt::Key_F4);
    EXPECT_EQ(form->SheetTabs()->count(), 1);
    EXPECT_EQ(form->CurrentSheet(), form->MainSheet());

    // Deleting the macro while its sheet is shown closes the tab first.
    macro->OnOpen(macro);
    EXPECT_EQ(form->CurrentSheet(), macro->InnerSheet());
    // Clears the selection first, so that DeleteSelected takes the macro and nothing else.
    form->MainSheet()->SelectAllObjects(false);
    form->MainSheet()->SelectObject(macro, true);
    // Treat macro as gone from here on. The view and the current sheet must have left its inner
    // sheet, which the next checks confirm by comparing with the main sheet.
    form->MainSheet()->DeleteSelected();
    EXPECT_EQ(form->SheetTabs()->count(), 1);
    EXPECT_EQ(form->CurrentSheet(), form->MainSheet());
    EXPECT_EQ(form->SheetView()->Sheet(), form->MainSheet());

    // A macro read with a project gets the hooks as well.
    ASSERT_TRUE(form->ImportMacroFile(path("Blink.mak"), form->MainSheet()));
    dialogAnswer = path("WithMacro.prj");
    ASSERT_TRUE(form->Speichernals1Click());
    // Loading builds new macro objects from the file. A hook is not part of the file, so the
    // window has to attach it again to each macro it reads.
    ASSERT_TRUE(form->OpenProject(path("WithMacro.prj")));
    for (const auto& obj : form->MainSheet()->Objects())
        if (auto* m = dynamic_cast<TMakro*>(obj.get())) {
            ASSERT_TRUE(m->OnOpen);
            m->OnOpen(m);
            EXPECT_EQ(form->CurrentSheet(), m->InnerSheet());
        }
}

TEST_F(MainCommands, RecentFilesKeepTheirPlaceAndOnlyProjectsEnter)
{
    makeForm();
    form->MainSheet()->AddNew<TestCounter>();
    ASSERT_TRUE(form->SaveProject(path("A.prj")));
    ASSERT_TRUE(form->SaveProject(path("B.prj")));
    // The newest entry comes first: saving A and then B gives B, A.
    EXPECT_EQ(form->History(), (QStringList{path("B.prj"), path("A.prj")}));
    // Saved again under a listed name (another case): no move to the top.
    ASSERT_TRUE(form->SaveProject(path("A.prj")));
    // Names are compared without regard to case, so A.PRJ matches the listed A.prj and neither
    // adds an entry nor moves one.
    form->AddToHistory(path("A.PRJ"));
    EXPECT_EQ(form->History(), (QStringList{path("B.prj"), path("A.prj")}));
    form->MainSheet()->AddNew<TBTPin>();
    ASSERT_TRUE(form->SaveProject(path("M.mak")));
    // Saving M.mak succeeded, yet the list still has 2 entries, because a macro file is not taken
    // in.
    EXPECT_EQ(form->History().size(), 2);

    form->PrepareFileMenu();
    EXPECT_TRUE(form->Action("History1")->isVisible());
    // The number is the mnemonic, so pressing 1 in the open menu picks this entry. With two files
    // in the list the third item stays hidden.
    EXPECT_EQ(form->Action("History1")->text(), "&1 " + path("B.prj"));
    EXPECT_FALSE(form->Action("History3")->isVisible());

    // The run's backup enters too.
    form->StartRunFromKey();
    form->StopRunFromKey();
    // Starting the run saved Backup.prj and put it on top, so the list is now Backup, B, A. After
    // the restart B is therefore expected at index 1.
    EXPECT_EQ(form->History().value(0), QDir(dir.path()).absoluteFilePath("Backup.prj"));

    // Kept in the editor settings for the next start.
    form.reset();
    makeForm();
    EXPECT_EQ(form->History().size(), 3);
    EXPECT_EQ(form->History().value(1), path("B.prj"));

    // A compiled program keeps no list.
    SetRuntimeMode(true);
    form->AddToHistory(path("C.prj"));
    EXPECT_EQ(form->History().size(), 3);
}

TEST_F(MainCommands, HistoryItemOpensItsProject)
{
    makeForm();
    form->MainSheet()->AddNew<TestCounter>();
    ASSERT_TRUE(form->SaveProject(path("Old.prj")));
    form->NewProject();
    form.reset();
    // Removed only after the window is gone, so that nothing it writes on closing brings the list
    // back. The next window then starts with an empty history.
    QFile::remove(path("Settings/EXPVOX.INI"));
    makeForm();
    ASSERT_TRUE(form->History().isEmpty());
    form->AddToHistory(path("Old.prj"));
    ASSERT_EQ(form->History(), QStringList{path("Old.prj")});
    // A disabled action ignores trigger(). PrepareFileMenu is not called here, so AddToHistory
    // itself must have made the item usable.
    ASSERT_TRUE(form->Action("History1")->isEnabled());
    form->Action("History1")->trigger();
    EXPECT_EQ(form->Project().FileName(), path("Old.prj"));
    EXPECT_EQ(countOf(form->MainSheet(), TestCounter::StaticClassInfo()), 1);
}

TEST_F(MainCommands, EditorSettingsPersistAcrossTwoStarts)
{
    makeForm();
    form->FormShow({});
    // A first start: maximised, hints on, grid off.
    EXPECT_TRUE(form->EditorSettings().MainMax);
    EXPECT_TRUE(form->ToolTipsOn());
    EXPECT_TRUE(form->ComponentHintsOn());
    EXPECT_FALSE(form->GridOn());
    EXPECT_TRUE(form->Action("Compilieren")->isVisible());
    EXPECT_TRUE(form->Action("tb_Compile")->isVisible());

    // Each setting is moved away from its first-start value, so a second start that merely used
    // the defaults would fail the checks below.
    form->SB_RasterClick();
    form->HinweistexteClick();
    qobject_cast<QToolButton*>(form->Control("HintBtn"))->click();
    form->LibraryBrowser()->TextOnlyButton()->click();
    ASSERT_TRUE(form->close());
    form.reset();

    IniFile ini(path("Settings/EXPVOX.INI"));
    // The default passed to each read differs from the expected value, so a missing entry fails as
    // well. FPGrid was not touched by the test and must still be written, as 16.
    EXPECT_TRUE(ini.ReadBool("OPTIONS", "RASTER", false));
    EXPECT_FALSE(ini.ReadBool("OPTIONS", "HINT", true));
    EXPECT_EQ(ini.ReadInteger("OPTIONS", "FPGrid", 0), 16);

    makeForm();
    form->FormShow({});
    EXPECT_TRUE(form->GridOn());
    EXPECT_TRUE(form->MainSheet()->ShowGrid);
    EXPECT_TRUE(form->Action("SB_Raster")->isChecked());
    EXPECT_FALSE(form->ToolTipsOn());
    EXPECT_FALSE(form->ComponentHintsOn());
    EXPECT_FALSE(qobject_cast<QToolButton*>(form->Control("HintBtn"))->isChecked());
    EXPECT_TRUE(form->LibraryBrowser()->TextOnly());
}

TEST_F(MainCommands, CompiledProgramsWriteNoEditorSettings)
{
    // The mode has to be set before the window is made, so that it starts as a compiled program
    // from the outset.
    SetRuntimeMode(true);
    makeForm();
    form->FormShow({}); // no comp.mod: closes
    form.reset();
    EXPECT_FALSE(QFileInfo::exists(path("Settings/EXPVOX.INI")));
}

TEST_F(MainCommands, CompileCommandCompilesAndStartsTheResult)
{
    QFile exe(path("marlivox40"));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.write("#!/bin/sh\n");
    exe.close();
    exe.setPermissions(exe.permissions() | QFileDevice::ExeOwner);

    makeForm();
    form->FormShow({});
    form->MainSheet()->AddNew<TestCounter>();
    // The project needs a name before compiling, since the output is named after it.
    ASSERT_TRUE(form->SaveProject(path("Demo.prj")));
    TCompileCommand& compile = form->CompileCommand();
    compile.Compiler().Executable = path("marlivox40");
    QStringList started;
    // Records what would be started and reports success. It refers to a local variable, so it must
    // not be called once the test body has ended.
    compile.StartProgram = [&](const QString& program, const QString& folder) {
        started << program << folder;
        return true;
    };
    // Presses the start button in place of the user, so the dialog never waits for input.
    compile.ShowModal = [](TCompiler& dlg) {
        QTest::mouseClick(dlg.StartBtn, Qt::LeftButton);
        return 2;
    };
    form->Action("tb_Compile")->trigger();
    const QString folder = path("compilation_demo/");
    // Demo.prj gives the folder compilation_demo and the program demo, both in lower case. The
    // second value, the folder to start in, has no slash at the end.
    EXPECT_EQ(started, (QStringList{folder + "demo", path("compilation_demo")}));
    EXPECT_TRUE(QFileInfo(folder + "comp.mod").isFile());
    EXPECT_TRUE(QFileInfo(folder + "Settings/HARDWARE.INI").isFile());
    EXPECT_EQ(form->StatusText(), "---");
}

// ---- languages

namespace {

// The texts expected for one language. Each pair holds a control's object name and its text in
// UTF-8, which is why the test decodes them with fromUtf8 before comparing.
struct LanguageCase {
    int language;
    std::vector<std::pair<const char*, const char*>> captions; // menu items and menus
    std::vector<std::pair<const char*, const char*>> hints;    // tool bar and buttons
    const char* speed0;
    const char* tab0;
    const char* hardwareHint;
    const char* internetUpdate;
};

} // namespace

TEST_F(MainCommands, CaptionsFollowTheLanguageOfSprachIni)
{
    const LanguageCase cases[] = {
        {1,
         {{"Datei1", "&File"},
          {"ffnen2", "&Open..."},
          {"Kopieren1", "&Copy"},
          {"Nachvornesetzen1", "&To front"},
          {"Frontplatte1", "&Front panel"},
          {"Hardware2", "&Hardware..."},
          {"Anwendung1", "&Application..."},
          {"Tauschen", "Flip"},
          {"Hilfe2", "Help..."},
          {"Makrofensterschliessen1", "&Close macro"}},
         {{"ToolButton15", "Label"},
          {"tb_ZoomAll", "Zoom (page)"},
          {"SB_HILO", "Show wire status"},
          {"SB_Stop", "Stop (ESC)"},
          {"StandardBtn", "Edit"},
          {"CloseBibo", "Hide/show library"}},
         "Fast",
         " Main circuit ",
         "Configuration: Hardware...",
         "Internet &Update..."},
        {2,
         {{"Datei1", "&Fichier"},
          {"Speichernals1", "Sauvegarder &comme..."},
          {"Nachhintensetzen1", "Vers &l´arrière"},
          {"Aufrumen1", "&Éclaircir"},
          {"Allesauswhlen1", "&Tout sélectionner"},
          {"Hardware2", "&Matériel..."},
          {"Fenster1", "&Fenêtre"},
          {"HerstellerDatenblattVertrieb1", "Plus d´information..."}},
         {{"tb_ZoomMarked", "Zoom (Objets sélectionnés)"},
          {"SB_Start", "Début (F9)"},
          {"SB_Stop", "Fin (ESC)"},
          {"SB_Status", "Montrer état de la broche"},
          {"ToolButton3", "Sauvegarder"}},
         "Rapide",
         " Circuit principal ",
         "Configuration: Matériel...",
         "&Mise à jour Internet..."},
    };
    for (const LanguageCase& c : cases) {
        // The index takes the same way as in a real start: it is written to the file, read back by
        // ReadLanguageIndex and only then made current.
        IniFile language(path("SPRACHE.INI"));
        language.WriteInteger("Sprache", "Sprache", c.language);
        language.UpdateFile();
        // Must be in force before makeForm, because the window is expected to have its texts right
        // after it is made. The former language returns at the end of each pass.
        ScopedLanguage scoped(ReadLanguageIndex());
        ASSERT_EQ(LanguageIndex(), c.language);
        makeForm();
        for (const auto& [name, text] : c.captions) {
            const QString expected = QString::fromUtf8(text);
            // A name may belong to an action or a menu, and the hints below to an action or a
            // widget. An unknown name is reported and the loop goes on, so one pass lists every
            // mismatch.
            if (QAction* a = form->Action(QLatin1String(name)))
                EXPECT_EQ(caption(a), expected) << name;
            else if (QMenu* m = form->Menu(QLatin1String(name)))
                EXPECT_EQ(m->title(), expected) << name;
            else
                ADD_FAILURE() << "no control " << name;
        }
        for (const auto& [name, text] : c.hints) {
            const QString expected = QString::fromUtf8(text);
            if (QAction* a = form->Action(QLatin1String(name)))
                EXPECT_EQ(a->toolTip(), expected) << name;
            else if (auto* w = form->Control(QLatin1String(name)))
                EXPECT_EQ(w->toolTip(), expected) << name;
            else
                ADD_FAILURE() << "no control " << name;
        }
        EXPECT_EQ(form->SpeedBox()->itemText(0), QString::fromUtf8(c.speed0));
        EXPECT_EQ(form->SheetTabs()->tabText(0), QString::fromUtf8(c.tab0));
        EXPECT_EQ(form->Action("tb_ConfigHW")->toolTip(), QString::fromUtf8(c.hardwareHint));
        EXPECT_EQ(caption(form->Action("InternetUpdate1")), QString::fromUtf8(c.internetUpdate));
        // The edit keys stay shown beside their captions.
        EXPECT_TRUE(form->Action("Kopieren1")->text().contains('\t'));

        // Every control the table names exists and carries its text.
        int count = 0;
        // The pairs above are samples with fixed texts. This walk goes through the window's whole
        // table and checks that each text reaches a control.
        const MainWindowText* texts = MainWindowTexts(&count);
        for (int i = 0; i < count; ++i) {
            const char* text = c.language == 1 ? texts[i].english : texts[i].french;
            // A null text means the table has no entry for this language, so there is nothing to
            // compare.
            if (!text)
                continue;
            const QString name = QLatin1String(texts[i].control);
            // Stays empty when no control has this name, so a table row without its control fails
            // the comparison.
            QString shown;
            if (QAction* a = form->Action(name))
                shown = texts[i].kind == MainTextKind::Caption ? caption(a) : a->toolTip();
            else if (QMenu* m = form->Menu(name))
                shown = m->title();
            else if (auto* w = form->Control(name))
                shown = w->toolTip();
            EXPECT_EQ(shown, QString::fromUtf8(text)) << texts[i].control;
        }
        dialogAnswer.clear();
        form->ffnen2Click();
        ASSERT_FALSE(requests.empty());
        // The requests of both passes collect in one list, so the newest one is read.
        EXPECT_EQ(requests.back().filter,
                  c.language == 1 ? "Project (*.prj);;Macro (*.mak)" : "Projet (*.prj);;Macro (*.mak)");
        // Destroyed while its language is still set, and before the next pass makes a window of
        // its own.
        form.reset();
    }
}

TEST_F(MainCommands, GermanKeepsTheFormTextsAndBuildsTheTableTexts)
{
    makeForm();
    EXPECT_EQ(form->Menu("Datei1")->title(), "&Datei");
    EXPECT_EQ(caption(form->Action("Einfgen1")), QString::fromUtf8("&Einfügen"));
    EXPECT_EQ(form->Action("tb_ConfigHW")->toolTip(), "Konfiguration: Hardware...");
    EXPECT_EQ(form->Action("tb_Frontplatte")->toolTip(), "Konfiguration: Frontplatte...");
    EXPECT_EQ(caption(form->Action("Anwendung1")), "&Anwendung...");
    // The speed names are not translated in German: "Slow" stays as it is.
    EXPECT_EQ(form->SpeedBox()->itemText(1), "Slow");
    dialogAnswer.clear();
    form->MainSheet()->AddNew<TBTPin>();
    form->MakroSpeichern1Click();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().filter, "Makro (*.mak)");
    EXPECT_EQ(requests.back().caption, "Makro speichern");
}

TEST_F(MainCommands, QuickSearchNamesHardwareByItsDevice)
{
    makeForm(); // registers the hardware layer
    // A global hook that is set once a window has been made. It takes any object and returns the
    // class name of the device inside it.
    ASSERT_TRUE(HardwareDeviceClassName());
    auto hw = NewObject<TBTHardware>();
    // Emptied by hand to reach the case without a device, which must give an empty name.
    hw->Device.reset();
    EXPECT_EQ(HardwareDeviceClassName()(hw.get()), "");
    hw->SetDevice(NewObject<TIOInterface>());
    EXPECT_EQ(HardwareDeviceClassName()(hw.get()), "TIOInterface");
    auto counter = NewObject<TestCounter>();
    // An object that is not a hardware component also gives an empty name, so the caller can pass
    // any component.
    EXPECT_EQ(HardwareDeviceClassName()(counter.get()), "");
}
