// The run-state file ("<NAME>_Default.set") across saves, options and new projects, in the program as it
// starts, in German, with the file dialog answered:
// - A project saved under another name (Datei → Speichern unter, Strg+S of a new project, "Ja" to the save
//   question) keeps the run state its last run left: every component kind with run-state keys and every panel
//   element kind whose settings the run-state file holds, in the copy's run-state file and at F9 on the copy.
//   The stop has reset the components by then and a project opened afresh shows the panel's presets, so
//   neither may be what the copy gets. So does the backup every F9 writes ("Backup.prj").
// - The panel's options are the project's: a run-state file left by an options dialog whose change was not
//   saved switches none of them at F9, and a new project takes nothing an earlier unsaved one left.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/editor_session.h"
#include "app/program_runner.h"
#include "app/run_state_kinds.h"
#include "app/sheet_builder.h"
#include "core/project_file.h"
#include "instruments/stopwatch.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/slider.h"
#include "panel/switch_element.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/text.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

class RunStateFiles : public GermanNewProjectSession {
protected:
    void beforeStart() override
    {
        program.options.fileDialog = [this](const FileDialogRequest& request) {
            requests.push_back(request.kind);
            return dialogAnswer;
        };
    }

    void SetUp() override
    {
        GermanNewProjectSession::SetUp();
        if (HasFatalFailure())
            return;
        build(true);
        base = program.dir.filePath("Basis.prj");
        ASSERT_TRUE(form->SaveProject(base));
    }

    // The switch clocking the 8-bit counter; with `allKinds` every other kind too, each element on the panel.
    void build(bool allKinds)
    {
        TPlatine& sheet = *form->MainSheet();
        SheetBuilder b(sheet);
        int place = 0;
        auto put = [&](const char* component, QPoint at) {
            TIOBauteil* c = b.Place(component, at.x(), at.y());
            sheet.OnObjectLoaded(c, kCurrentFileVersion);
            if (TFP_Element* e = ElementOf(*c))
                e->move(10 + 60 * (place % 8), 60 + 40 * (place / 8));
            ++place;
            return c;
        };
        TIOBauteil* toggle = put("TBTSchalter", QPoint(0, 0));
        TIOBauteil* counter = put("TBTCNT8", QPoint(800, 0));
        b.Net(toggle, 0, {{counter, 0}}, 400);
        counterSection = "MAIN." + AnsiToQ(counter->Designator());
        TFP_Element* button = ElementOf(*toggle);
        ASSERT_NE(button, nullptr);
        if (allKinds) {
            int cell = 0;
            auto next = [&cell] {
                const QPoint at(700 * (cell % 8), 900 + 700 * (cell / 8));
                ++cell;
                return at;
            };
            for (const Kind& k : ComponentKinds())
                if (std::string(k.component) != "TBTCNT8")
                    put(k.component, next());
            for (const Kind& k : ElementKinds())
                if (std::string(k.component) != "TBTSchalter" && std::string(k.component) != "TBTSchaltUhr")
                    put(k.component, next());
            auto* list = dynamic_cast<TAuswahlliste*>(ElementOf(*component("TBTAuswahlliste")));
            ASSERT_NE(list, nullptr);
            list->SetItems({"Aus", "Halb", "Voll"});
            // The settings files the set list offers.
            for (const char* name : {"Nacht.EST", "Tag.EST"}) {
                QFile file(program.dir.filePath(QString::fromLatin1(name)));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        }
        // The switch where the hand finds it, above the other elements.
        button->move(10, 10);
        button->raise();
    }

    TIOBauteil* component(const char* className) const
    {
        for (const auto& obj : form->MainSheet()->Objects())
            if (obj->ClassName() == className)
                return dynamic_cast<TIOBauteil*>(obj.get());
        ADD_FAILURE() << "no " << className;
        return nullptr;
    }
    QString componentSection(const char* className) const
    {
        TIOBauteil* c = component(className);
        return c ? "MAIN." + AnsiToQ(c->Designator()) : QString();
    }
    QString elementSection(const char* className) const
    {
        TIOBauteil* c = component(className);
        TFP_Element* e = c ? ElementOf(*c) : nullptr;
        if (!e)
            return {};
        const QString title = AnsiToQ(panel->RootDesign()->ElementName);
        return QStringLiteral("MainModul") + (title.isEmpty() ? QString() : "." + title) + "." +
               AnsiToQ(e->ElementName);
    }

    // The run-state file a last run of the project left: every kind's keys.
    void writeLastRun(const QString& project)
    {
        IniFile file(RunStateFileName(project));
        for (const Kind& k : ComponentKinds())
            for (const auto& [key, value] : k.keys)
                file.WriteString(componentSection(k.component), key, QString::fromUtf8(value));
        for (const Kind& k : ElementKinds())
            for (const auto& [key, value] : k.keys)
                file.WriteString(elementSection(k.component), key, QString::fromUtf8(value));
        ASSERT_TRUE(file.UpdateFile());
    }

    // The project's run-state file holds every kind's keys.
    void expectStates(const std::string& what, const QString& project)
    {
        const IniFile file(RunStateFileName(project));
        for (const Kind& k : ComponentKinds())
            for (const auto& [key, value] : k.keys)
                ExpectKey(file, componentSection(k.component), key, value, what + ", " + k.component);
        for (const Kind& k : ElementKinds())
            for (const auto& [key, value] : k.keys)
                ExpectKey(file, elementSection(k.component), key, value, what + ", " + k.component);
    }
    // Every element shows what the keys say (its section as the run-state file would get it now).
    void expectElements(const std::string& what)
    {
        for (const Kind& k : ElementKinds()) {
            TIOBauteil* c = component(k.component);
            TFP_Element* e = c ? ElementOf(*c) : nullptr;
            ASSERT_NE(e, nullptr) << k.component;
            IniFile memory{QString()};
            e->SaveSettings(memory, "P");
            for (const auto& [key, value] : k.keys)
                ExpectKey(memory, "P." + AnsiToQ(e->ElementName), key, value, what + ", " + k.component);
        }
    }

    // Datei → Speichern unter, the file dialog answered with `name` in the program's folder.
    QString saveAs(const char* name)
    {
        dialogAnswer = program.dir.filePath(QString::fromUtf8(name));
        requests.clear();
        form->Action(QStringLiteral("Speichernals1"))->trigger();
        EXPECT_EQ(requests, std::vector<FileDialogKind>{FileDialogKind::SaveProject});
        EXPECT_EQ(form->Project().FileName(), dialogAnswer);
        return dialogAnswer;
    }

    // F9 and Esc as the user presses them in the main window, with `steps` steps between.
    void runSteps(int steps)
    {
        key(Qt::Key_F9);
        ASSERT_TRUE(RunActive());
        for (int i = 0; i < steps; ++i)
            program.sim.Fire();
    }
    void stopRun()
    {
        key(Qt::Key_Escape);
        ASSERT_FALSE(RunActive());
    }
    // The panel switch clicked on and off, a step after each: one falling edge at the counter's clock.
    void countOnce()
    {
        TSchalter* toggle = button();
        ASSERT_NE(toggle, nullptr);
        for (bool on : {true, false}) {
            QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
            ASSERT_EQ(toggle->GetEingeschaltet(), on);
            program.sim.Fire();
        }
    }
    int storedCount(const QString& project) const
    {
        return IniFile(RunStateFileName(project)).ReadInteger(counterSection, "Z", -1);
    }

    // "Letzte Einstellung merken" set in the panel options dialog (the window's options button), OK.
    void remember(bool on)
    {
        bool done = false;
        AtNextModalDialog([&](QWidget& dialog) {
            auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
            ASSERT_NE(page, nullptr) << dialog.metaObject()->className();
            QCheckBox* box = nullptr;
            for (TPropEditor* editor : page->PropScrollbox->Editors())
                if (editor->Prop().RowCaption == "Letzte Einstellung merken")
                    for (QWidget* control : editor->Controls())
                        if (auto* check = qobject_cast<QCheckBox*>(control))
                            box = check;
            ASSERT_NE(box, nullptr) << "no row \"Letzte Einstellung merken\"";
            if (box->isChecked() != on)
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
            QTest::mouseClick(page->OKBtn, Qt::LeftButton);
            done = true;
        });
        QTest::mouseClick(panel->Button("DlgBtn"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000)) << "no options dialog";
        ASSERT_EQ(panel->RememberLastSetting(), on);
    }

    TSlider* slider() const { return dynamic_cast<TSlider*>(ElementOf(*component("TBTSlider"))); }
    TSchalter* button() const { return dynamic_cast<TSchalter*>(ElementOf(*component("TBTSchalter"))); }

    QString base;
    QString dialogAnswer;
    std::vector<FileDialogKind> requests;
    QString counterSection; // the 8-bit counter's run-state section
};

} // namespace

// The project opened afresh (its panel shows the presets) beside the run-state file of its last run, saved
// under another name: the copy's run-state file is that file, and F9 on the copy starts every component and
// element from it.
TEST_F(RunStateFiles, TheCopyOfAProjectOpenedAfreshStartsWhereItsLastRunStopped)
{
    writeLastRun(base);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray lastRun = FileBytes(RunStateFileName(base));
    ASSERT_TRUE(form->OpenProject(base));
    const QString copy = saveAs("Kopie.prj");
    EXPECT_EQ(RunStateFileName(copy), program.dir.filePath("KOPIE_Default.set"));
    EXPECT_EQ(FileBytes(RunStateFileName(copy)), lastRun) << "the copy's run-state file";
    expectStates("the copy's run-state file", copy);
    EXPECT_EQ(FileBytes(RunStateFileName(base)), lastRun) << "the project's own file";

    runSteps(0);
    expectElements("F9 on the copy");
    stopRun();
    expectStates("Esc on the copy", copy);
}

// Saved under another name onto the run-state file the project already has (the same file, the same name in
// other letters): the run states stay as the last run left them.
TEST_F(RunStateFiles, SavedOntoTheSameBaseNameTheRunStatesStay)
{
    for (const char* name : {"Basis.prj", "basis.prj", "BASIS.PRJ"}) {
        SCOPED_TRACE(name);
        writeLastRun(base);
        ASSERT_FALSE(HasFatalFailure());
        const QByteArray lastRun = FileBytes(RunStateFileName(base));
        ASSERT_TRUE(form->OpenProject(base));
        const QString saved = saveAs(name);
        EXPECT_EQ(RunStateFileName(saved), RunStateFileName(base));
        EXPECT_EQ(FileBytes(RunStateFileName(base)), lastRun);
        runSteps(0);
        expectElements("F9");
        stopRun();
        expectStates("Esc", saved);
        ASSERT_TRUE(form->SaveProject(base)); // back to the project for the next name
    }
}

// The clocked counter counts in a run and Esc stores the count; saved under another name, the copy holds
// that count (and the stopwatch still running) and F9 on the copy counts on from it.
TEST_F(RunStateFiles, ACountLeftByARunGoesWithTheCopy)
{
    runSteps(1);
    for (int i = 0; i < 5; ++i)
        countOnce();
    auto* watch = dynamic_cast<TBTStopUhr*>(component("TBTStopUhr"));
    ASSERT_NE(watch, nullptr);
    ASSERT_NE(watch->Watch(), nullptr);
    watch->Watch()->HotkeyAction(1); // "Start" from the panel
    program.display.Fire();
    program.sim.Fire();
    stopRun();
    ASSERT_EQ(storedCount(base), 5);
    const QByteArray lastRun = FileBytes(RunStateFileName(base));

    const QString copy = saveAs("Kopie.prj");
    EXPECT_EQ(FileBytes(RunStateFileName(copy)), lastRun);
    EXPECT_EQ(storedCount(copy), 5);
    const IniFile states(RunStateFileName(copy));
    EXPECT_TRUE(states.ReadBool(componentSection("TBTStopUhr"), "Running", false));

    runSteps(1);
    countOnce();
    stopRun();
    EXPECT_EQ(storedCount(copy), 6);
    EXPECT_EQ(storedCount(base), 5) << "the project's own file";
}

// A switch and a stopwatch placed since the project was saved: a run leaves the switch on and the watch
// running. Saved under another name, the copy's run-state file holds both and F9 on the copy starts them so;
// the file of the project left, which has neither, holds nothing of them.
TEST_F(RunStateFiles, WhatARunLeftInObjectsPlacedSinceTheSaveGoesWithTheCopy)
{
    auto* toggle = placeFromLibrary<TIOBauteil>("TBTSchalter", QPoint(1800, 100));
    auto* watch = placeFromLibrary<TBTStopUhr>("TBTStopUhr", QPoint(2600, 100));
    ASSERT_TRUE(toggle && watch);
    auto* toggleButton = dynamic_cast<TSchalter*>(ElementOf(*toggle));
    ASSERT_NE(toggleButton, nullptr);
    toggleButton->move(300, 10);
    toggleButton->raise();
    const QString switchSection = "MainModul." + AnsiToQ(panel->RootDesign()->ElementName) + "." +
                                  AnsiToQ(toggleButton->ElementName);
    const QString watchSection = "MAIN." + AnsiToQ(watch->Designator());

    runSteps(1);
    QTest::mouseClick(toggleButton, Qt::LeftButton, {}, toggleButton->rect().center());
    ASSERT_TRUE(toggleButton->GetEingeschaltet());
    ASSERT_NE(watch->Watch(), nullptr);
    watch->Watch()->HotkeyAction(1); // "Start" from the panel
    program.display.Fire();
    program.sim.Fire();
    stopRun();
    ExpectKey(IniFile(RunStateFileName(base)), switchSection, "Status", "1", "Esc");
    ExpectKey(IniFile(RunStateFileName(base)), watchSection, "Running", "1", "Esc");

    const QString copy = saveAs("Kopie.prj");
    const IniFile copied(RunStateFileName(copy));
    ExpectKey(copied, switchSection, "Status", "1", "the copy's run-state file");
    ExpectKey(copied, watchSection, "Running", "1", "the copy's run-state file");
    const IniFile left(RunStateFileName(base));
    EXPECT_FALSE(left.SectionExists(switchSection)) << "the project left";
    EXPECT_FALSE(left.SectionExists(watchSection)) << "the project left";

    ASSERT_TRUE(form->OpenProject(copy));
    runSteps(1);
    // The ones placed since are the last of their classes.
    auto last = [this](const char* className) {
        TIOBauteil* found = nullptr;
        for (const auto& obj : form->MainSheet()->Objects())
            if (obj->ClassName() == className)
                found = dynamic_cast<TIOBauteil*>(obj.get());
        return found;
    };
    auto* watchAgain = dynamic_cast<TBTStopUhr*>(last("TBTStopUhr"));
    ASSERT_TRUE(watchAgain && watchAgain->Watch());
    EXPECT_TRUE(watchAgain->Watch()->Running) << "F9 on the copy";
    auto* toggleAgain = dynamic_cast<TSchalter*>(ElementOf(*last("TBTSchalter")));
    ASSERT_NE(toggleAgain, nullptr);
    EXPECT_TRUE(toggleAgain->GetEingeschaltet()) << "F9 on the copy";
    stopRun();
}

// The clocked counter counts to 5 and is deleted; a run; a new counter placed takes its name, runs and is
// deleted too; a run. "Nein" to Datei → Neu's save question: the saved project, opened again, has its count
// of 5 in its file (not the new counter's 0), and F9 counts on from there.
TEST_F(RunStateFiles, TwoCountersDeletedUnderOneNameTheSavedOneComesBack)
{
    runSteps(1);
    for (int i = 0; i < 5; ++i)
        countOnce();
    stopRun();
    ASSERT_EQ(storedCount(base), 5);
    TPlatine& sheet = *form->MainSheet();
    const AnsiString designator = component("TBTCNT8")->Designator();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        TIOBauteil* counter = round == 0 ? component("TBTCNT8")
                                         : placeFromLibrary<TIOBauteil>("TBTCNT8", QPoint(1800, 100));
        ASSERT_NE(counter, nullptr);
        ASSERT_EQ(counter->Designator(), designator);
        if (round == 1) {
            runSteps(1);
            stopRun();
            ASSERT_EQ(storedCount(base), 0) << "the new counter's run";
        }
        sheet.SelectAllObjects(false);
        sheet.SelectObject(counter, true);
        key(Qt::Key_Delete);
        runSteps(1);
        stopRun();
    }
    messages.clear();
    messages.answer(IDNO);
    form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
    ASSERT_EQ(messages.messages().size(), 1u);
    ASSERT_TRUE(form->OpenProject(base));
    EXPECT_EQ(storedCount(base), 5) << "opened again";
    runSteps(1);
    countOnce();
    stopRun();
    EXPECT_EQ(storedCount(base), 6) << "F9 on the project opened again";
}

// A new project run and then saved, by each way that reaches the file dialog: Strg+S, Datei → Speichern
// unter, and "Ja" to the save question of Datei → Neu and of closing the window. The saved project's run-state
// file is the one the run left, and F9 on it starts from there.
TEST_F(RunStateFiles, ANewProjectSavedKeepsWhatItsRunLeft)
{
    const struct {
        const char* how;
        const char* file;
        std::function<void()> save;
    } rows[] = {
        {"Strg+S", "Neu1.prj", [this] { key(Qt::Key_S, Qt::ControlModifier); }},
        {"Datei → Speichern unter", "Neu2.prj", [this] { form->Action(QStringLiteral("Speichernals1"))->trigger(); }},
        {"Datei → Neu, Ja", "Neu3.prj",
         [this] {
             messages.answer(IDYES);
             form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
         }},
        {"Schliessen, Ja", "Neu4.prj",
         [this] {
             messages.answer(IDYES);
             form->close();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        messages.clear();
        form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
        EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        ASSERT_TRUE(form->Project().FileName().isEmpty());
        build(false);
        ASSERT_FALSE(HasFatalFailure());
        runSteps(1);
        for (int i = 0; i < 3; ++i)
            countOnce();
        stopRun();
        const QString unsaved = RunStateFileName(QString());
        ASSERT_EQ(storedCount(QString()), 3);
        const QByteArray lastRun = FileBytes(unsaved);

        dialogAnswer = program.dir.filePath(QString::fromUtf8(row.file));
        requests.clear();
        messages.clear();
        row.save();
        EXPECT_EQ(requests, std::vector<FileDialogKind>{FileDialogKind::SaveProject});
        ASSERT_TRUE(QFile::exists(dialogAnswer));
        EXPECT_EQ(FileBytes(RunStateFileName(dialogAnswer)), lastRun);
        EXPECT_EQ(storedCount(dialogAnswer), 3);

        if (!form->isVisible()) {
            // Closed: the program started again.
            form.reset();
            startEditor();
            panel = shownPanel();
            ASSERT_NE(panel, nullptr);
        }
        ASSERT_TRUE(form->OpenProject(dialogAnswer));
        runSteps(1);
        stopRun();
        EXPECT_EQ(storedCount(dialogAnswer), 3) << "F9 on the saved project";
    }
}

// Run; the option unticked in the panel options dialog (its run-state file now says so); closed with "Nein"
// to the save question and started again on the project, whose option is on: F9, the slider moved, Esc keep
// the option on, and the slider's value is what the panel keeps and the run-state file holds.
TEST_F(RunStateFiles, AnOptionUntickedButNotSavedStaysOnAtTheNextStart)
{
    runSteps(1);
    ASSERT_NE(slider(), nullptr);
    slider()->SetWert(200);
    program.sim.Fire();
    stopRun();
    remember(false);
    EXPECT_FALSE(IniFile(RunStateFileName(base)).ReadBool("Marlivox", "AutoSave", true));
    messages.clear();
    messages.answer(IDNO);
    form->close();
    ASSERT_FALSE(messages.empty()) << "no save question";
    EXPECT_EQ(messages.messages().front().text, "Möchten Sie die aktuelle Schaltung speichern?");

    form.reset();
    startEditor();
    panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(form->OpenProject(base));
    ASSERT_TRUE(panel->RememberLastSetting()) << "the project's option";
    runSteps(1);
    EXPECT_TRUE(panel->RememberLastSetting()) << "F9";
    slider()->SetWert(150);
    program.sim.Fire();
    stopRun();
    EXPECT_TRUE(panel->RememberLastSetting()) << "Esc";
    EXPECT_EQ(slider()->GetWert(), 150) << "the panel keeps what the run left";
    const IniFile file(RunStateFileName(base));
    EXPECT_TRUE(file.ReadBool("Marlivox", "AutoSave", false));
    ExpectKey(file, elementSection("TBTSlider"), "Value", "150", "Esc");
}

// An unsaved project runs (the counter counts, the switch is left on) and its option is unticked; Datei →
// Neu, "Nein": the new project, built the same, starts with its option on, the switch at its preset and the
// count at 0, and keeps the option through the stop.
TEST_F(RunStateFiles, ANewProjectTakesNothingAnEarlierUnsavedOneLeft)
{
    form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
    build(false);
    ASSERT_FALSE(HasFatalFailure());
    const AnsiString designator = component("TBTCNT8")->Designator();
    const AnsiString switchName = button()->ElementName;
    runSteps(1);
    countOnce();
    countOnce();
    QTest::mouseClick(button(), Qt::LeftButton, {}, button()->rect().center());
    program.sim.Fire();
    stopRun();
    const QString unsaved = RunStateFileName(QString());
    ASSERT_EQ(storedCount(QString()), 2);
    remember(false);
    EXPECT_FALSE(IniFile(unsaved).ReadBool("Marlivox", "AutoSave", true));

    messages.clear();
    messages.answer(IDNO);
    form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
    ASSERT_FALSE(messages.empty()) << "no save question";
    ASSERT_TRUE(panel->RememberLastSetting()) << "the option of a new project";
    build(false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(component("TBTCNT8")->Designator(), designator) << "the same names as before";
    ASSERT_EQ(button()->ElementName, switchName);
    runSteps(1);
    EXPECT_TRUE(panel->RememberLastSetting()) << "F9";
    EXPECT_FALSE(button()->GetEingeschaltet()) << "the switch's preset";
    stopRun();
    EXPECT_TRUE(panel->RememberLastSetting()) << "Esc";
    EXPECT_EQ(storedCount(QString()), 0);
    const IniFile file(unsaved);
    EXPECT_TRUE(file.ReadBool("Marlivox", "AutoSave", false));
    ExpectKey(file, elementSection("TBTSchalter"), "Status", "0", "Esc");
}

// A run-state file whose window section says otherwise for every option of the project (as an options dialog
// whose change was not saved leaves it): F9 keeps each option as the project has it and takes the window's
// place from the file; Esc writes the project's options back.
TEST_F(RunStateFiles, AStateFileSwitchesNoOptionOfTheProject)
{
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(program.dir.filePath("Anlage.ico"), "ICO"));
    using Get = std::function<QString(TFrontplatte&)>;
    auto flag = [](bool FrontOptions::*member) -> Get {
        return [member](TFrontplatte& p) { return QString::number(int(p.Options.*member)); };
    };
    const struct {
        const char* key;
        const char* file;
        Get project;
    } rows[] = {
        {"InternalBtn", "1", flag(&FrontOptions::InternalBtn)},
        {"OpenBtn", "0", flag(&FrontOptions::OpenBtn)},
        {"SaveBtn", "0", flag(&FrontOptions::SaveBtn)},
        {"HelpBtn", "1", flag(&FrontOptions::HelpBtn)},
        {"ToolTitel", "1", flag(&FrontOptions::ToolTitel)},
        {"ToolbarMode", "2", [](TFrontplatte& p) { return QString::number(p.Options.ToolbarMode); }},
        {"Skalierbar", "1", flag(&FrontOptions::Skalierbar)},
        {"AutoSave", "0", flag(&FrontOptions::AutoSave)},
        {"HelpFile", "hilfe.pdf", [](TFrontplatte& p) { return AnsiToQ(p.Options.HelpFile); }},
        {"ShowHint", "0", flag(&FrontOptions::ShowHint)},
        {"HintBtn", "1", flag(&FrontOptions::HintBtn)},
        {"PrintBtn", "0", flag(&FrontOptions::PrintBtn)},
        {"CopyBtn", "0", flag(&FrontOptions::CopyBtn)},
        {"IconFile", "Anlage.ico", [](TFrontplatte& p) { return AnsiToQ(p.Options.IconFile); }},
        {"HWBtn", "1", flag(&FrontOptions::HWBtn)},
        {"Color", "255", [](TFrontplatte&) { return QString::number(Panel().PanelColour); }},
        {"FullScreen", "1", flag(&FrontOptions::FullScreen)},
    };
    ASSERT_TRUE(form->OpenProject(base));
    std::vector<QString> project;
    {
        IniFile file(RunStateFileName(base));
        for (const auto& row : rows) {
            project.push_back(row.project(*panel));
            ASSERT_NE(project.back().toStdString(), row.file) << row.key << ": the file must say otherwise";
            file.WriteString("Marlivox", row.key, QString::fromUtf8(row.file));
        }
        file.WriteInteger("Marlivox", "Window state", 0);
        file.WriteInteger("Marlivox", "Left", 100);
        file.WriteInteger("Marlivox", "Top", 80);
        file.WriteInteger("Marlivox", "Width", panel->Bounds().width());
        file.WriteInteger("Marlivox", "Height", panel->Bounds().height());
        ASSERT_TRUE(file.UpdateFile());
    }

    runSteps(1);
    for (std::size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(rows[i].project(*panel).toStdString(), project[i].toStdString()) << "F9: " << rows[i].key;
    EXPECT_EQ(panel->Bounds().topLeft(), QPoint(100, 80)) << "the window's place";
    stopRun();
    const IniFile file(RunStateFileName(base));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(rows[i].project(*panel).toStdString(), project[i].toStdString()) << "Esc: " << rows[i].key;
        EXPECT_EQ(file.ReadString("Marlivox", rows[i].key).toStdString(), project[i].toStdString())
            << "the file after Esc: " << rows[i].key;
    }
}

// "Backup.prj", which every F9 writes, carries the run state of the project it backs up: its run-state file
// held the count of an earlier backup's run (another project's). F9 on the project gives the backup the
// project's count, and the backup opened and run counts on from that. The real program on the saved project
// does the same, and a project whose runs left nothing leaves the backup nothing.
TEST_F(RunStateFiles, TheBackupStartsFromItsProjectsRunState)
{
    const QString backup = program.dir.filePath("Backup.prj");
    const auto earlierBackupRun = [&] {
        IniFile file(RunStateFileName(backup));
        file.WriteInteger(counterSection, "Z", 42);
        ASSERT_TRUE(file.UpdateFile());
    };
    earlierBackupRun();
    ASSERT_FALSE(HasFatalFailure());
    runSteps(1);
    for (int i = 0; i < 3; ++i)
        countOnce();
    stopRun();
    ASSERT_EQ(storedCount(base), 3);
    runSteps(1);
    stopRun();
    EXPECT_EQ(storedCount(backup), 3) << "F9 on the project";
    ASSERT_TRUE(form->OpenProject(backup));
    runSteps(1);
    countOnce();
    stopRun();
    EXPECT_EQ(storedCount(backup), 4) << "the backup run on";
    EXPECT_EQ(storedCount(base), 3) << "the project's own file";
    ASSERT_TRUE(form->OpenProject(base));

    struct Case {
        const char* what;
        int left; // the count the project's last run left, -1: no run-state file
    };
    bool copied = false;
    for (const Case& c : {Case{"a project with a run state", 7}, Case{"a project without one", -1}}) {
        SCOPED_TRACE(c.what);
        earlierBackupRun();
        ASSERT_FALSE(HasFatalFailure());
        QFile::remove(RunStateFileName(base));
        if (c.left >= 0) {
            IniFile file(RunStateFileName(base));
            file.WriteInteger(counterSection, "Z", c.left);
            ASSERT_TRUE(file.UpdateFile());
        }
        ProgramRun real(program.dir.path(), "marlivox40",
                        copied ? ProgramRun::Binary::Existing : ProgramRun::Binary::Copy);
        copied = true;
        ASSERT_TRUE(real.Copied());
        // It ends by itself, as its user would close it, long after its run started.
        ASSERT_TRUE(real.Run({base, "/RUN"}, 120000, 10000)) << real.Output().toStdString();
        EXPECT_EQ(real.Process().exitCode(), 0) << real.Output().toStdString();
        if (c.left >= 0)
            EXPECT_EQ(storedCount(backup), c.left);
        else
            EXPECT_FALSE(QFileInfo::exists(RunStateFileName(backup)));
    }
}
