// A run state belongs to its component or element, not to its name: in the program as it starts, in German,
// every kind whose run state the run-state file holds (its component's section, its element's section, or
// both) goes through every edit that gives objects new names or new objects old names: a delete (which
// renumbers the later members of the class), a new object placed or a macro imported after it, cut and
// paste, duplicate, a member put to the back (renumbered at the next read), a macro renamed, the panel's
// title, a move to another panel, the sheet saved as a macro (the project stays the file saved and run). The
// project holds three of every kind on the main sheet and three macros
// with one of every kind each; the last run left the kinds' values in the first and third (none in the
// second). Each edit comes right after the project was opened and after a run and its stop; F9 shows where
// each state went, Esc writes the file under the names the objects have now (and keeps the states of the
// objects removed since, until the project is saved without them), and the project saved and opened again
// starts the same. A cut object pasted back, on any sheet, starts with its state. Edits thrown away ("Nein"
// to the save question, a sheet emptied) and a project saved under another name leave each run-state file
// going with its project.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "app/run_state_kinds.h"
#include "app/sheet_builder.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/fp_element.h"
#include "panel/list_elements.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "shell/property_dlg.h"
#include "shell/sheet_tabs.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

// A class whose run state the file holds: the keys of its component's section and of its element's section
// (either may be absent) with the values the last run left, and whether the element's record in the project
// holds them too (the instruments' ranges, time bases and channels, the clocks' times): a copy of such an
// element shows what its source showed.
struct StateKind {
    const char* component;
    const Keys* componentKeys = nullptr;
    const Keys* elementKeys = nullptr;
    bool recordHolds = false;
};

const std::vector<StateKind>& StateKinds()
{
    static const std::vector<StateKind> kinds = [] {
        std::vector<StateKind> all;
        for (const Kind& k : ComponentKinds())
            all.push_back({k.component, &k.keys, nullptr});
        for (const Kind& k : ElementKinds()) {
            auto it = std::find_if(all.begin(), all.end(),
                                   [&k](const StateKind& s) { return std::string(s.component) == k.component; });
            if (it != all.end())
                it->elementKeys = &k.keys;
            else
                all.push_back({k.component, nullptr, &k.keys});
        }
        for (StateKind& k : all)
            for (const char* recorded : {"TBTGraf", "TBTXY", "TBT_Analyser", "TBTWochenSchaltuhr",
                                         "TBTTagesSchaltuhr", "TBTSchaltUhr", "TBT_Scope"})
                k.recordHolds = k.recordHolds || std::string(k.component) == recorded;
        return all;
    }();
    return kinds;
}

// Which places hold the last run's values after an edit: the main sheet's members of each kind and the
// macros, in object order. 'V': the kind's values; '-': not them; 'c': a copy of a first one, which is new
// (its component holds nothing) and whose element shows what its source showed.
struct Places {
    std::string main;
    std::string macros;
};

// The section holds the values (`all`), or not all of them (a key may hold what a reset object has too).
bool Holds(const IniFile& file, const QString& section, const Keys& keys, bool all)
{
    bool every = true;
    for (const auto& [key, value] : keys)
        every = every && HoldsKey(file, section, key, value);
    return every == all;
}

class RunStateRenames : public GermanNewProjectSession {
protected:
    void beforeStart() override
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return dialogAnswer; };
    }

    void SetUp() override
    {
        GermanNewProjectSession::SetUp();
        if (HasFatalFailure())
            return;
        // The settings files the set list offers.
        for (const char* name : {"Nacht.EST", "Tag.EST"}) {
            QFile file(program.dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // The macro: one of every kind, saved as a macro file from a project of its own.
        placeRound(0);
        macroFile = program.dir.filePath("Kessel.mak");
        ASSERT_TRUE(form->SaveMacro(macroFile));
        messages.answer(IDNO);
        form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
        ASSERT_EQ(form->MainSheet()->ObjectCount(), 0);
        for (int round = 0; round < 3; ++round)
            placeRound(round);
        for (int m = 0; m < 3; ++m)
            importMacro();
        ASSERT_EQ(macros().size(), 3u);
        // A macro pin, so that the sheet may be saved as a macro.
        SheetBuilder(*form->MainSheet()).Place("TBTPin", 100, 100);
        base = program.dir.filePath("Basis.prj");
        ASSERT_TRUE(form->SaveProject(base));
        messages.clear();
    }

    // One of every kind on the main sheet, in a row of the sheet of its own; the elements in a grid.
    void placeRound(int round)
    {
        TPlatine& sheet = *form->MainSheet();
        SheetBuilder b(sheet);
        int i = 0;
        for (const StateKind& k : StateKinds()) {
            TIOBauteil* c = b.Place(k.component, 300 + 700 * (i % 12), 300 + 900 * (6 * round + i / 12));
            sheet.OnObjectLoaded(c, kCurrentFileVersion);
            if (TFP_Element* e = ElementOf(*c))
                e->move(10 + 40 * (i % 16), 10 + 40 * (i / 16) + 200 * round);
            if (auto* list = dynamic_cast<TAuswahlliste*>(ElementOf(*c)))
                list->SetItems({"Aus", "Halb", "Voll"});
            ++i;
        }
    }
    // "Makro importieren" with the macro file, dropped on the sheet.
    void importMacro()
    {
        dialogAnswer = macroFile;
        form->Action(QStringLiteral("Makroimportieren1"))->trigger();
        dropAt(QPoint(1200, 1200));
        ASSERT_NE(dynamic_cast<TMakro*>(view().Sheet()->SingleSelected()), nullptr);
    }

    std::vector<TMakro*> macros() const
    {
        std::vector<TMakro*> found;
        for (const auto& obj : form->MainSheet()->Objects())
            if (auto* m = dynamic_cast<TMakro*>(obj.get()))
                found.push_back(m);
        return found;
    }
    // The members of the class on the sheet, in object order.
    static std::vector<TIOBauteil*> Members(const TPlatine& sheet, const char* component)
    {
        std::vector<TIOBauteil*> found;
        for (const auto& obj : sheet.Objects())
            if (obj->ClassName() == component)
                found.push_back(static_cast<TIOBauteil*>(obj.get()));
        return found;
    }

    // The sections of a component and its element at a place, named as the run-state file names them: sheet
    // path + "." + designator; "MainModul." + the panel title (+ "." + the macro's design, "Makro " + number +
    // ": " + its name) + "." + the designator. Numbers follow the places.
    QString componentSection(const TIOBauteil& c, int place, int macro) const
    {
        const QString sheet = macro ? QStringLiteral("MAIN_MCR%1").arg(macro) : QStringLiteral("MAIN");
        return sheet + "." + AnsiToQ(c.ShortName) + QString::number(place);
    }
    QString elementSection(const TIOBauteil& c, int place, int macro) const
    {
        QString section = QStringLiteral("MainModul.") + AnsiToQ(panel->Title);
        if (macro)
            section += QStringLiteral(".Makro %1: ").arg(macro) + AnsiToQ(macros()[std::size_t(macro - 1)]->Name);
        return section + "." + AnsiToQ(c.ShortName) + QString::number(place);
    }

    // Every component of every kind: on the main sheet (macro 0) and in each macro, with its place and
    // whether its component and its element are expected to hold the kind's values (a copy's element after
    // a run: its source showed them).
    struct At {
        const StateKind* kind;
        TIOBauteil* component;
        int place; // among the members of its class, from 1
        int macro; // from 1; 0 for the main sheet
        bool componentHolds;
        bool elementHolds;
    };
    std::vector<At> everyPlace(const Places& expected) const
    {
        std::vector<At> all;
        auto add = [&](const StateKind& k, TIOBauteil* c, int place, int macro, char held) {
            all.push_back({&k, c, place, macro, held == 'V', held == 'V' || (held == 'c' && k.recordHolds && ran)});
        };
        for (const StateKind& k : StateKinds()) {
            const std::vector<TIOBauteil*> main = Members(*form->MainSheet(), k.component);
            EXPECT_EQ(main.size(), expected.main.size()) << k.component;
            for (std::size_t i = 0; i < main.size() && i < expected.main.size(); ++i)
                add(k, main[i], int(i + 1), 0, expected.main[i]);
            const std::vector<TMakro*> ms = macros();
            EXPECT_EQ(ms.size(), expected.macros.size());
            for (std::size_t m = 0; m < ms.size() && m < expected.macros.size(); ++m) {
                const std::vector<TIOBauteil*> inner = Members(*ms[m]->InnerSheet(), k.component);
                EXPECT_EQ(inner.size(), 1u) << k.component;
                if (!inner.empty())
                    add(k, inner.front(), 1, int(m + 1), expected.macros[m]);
            }
        }
        return all;
    }

    // The run-state file a last run of the base project left: the kinds' values in the first and third of
    // every kind on the main sheet and in the first and third macro.
    void writeLastRun(const QString& project)
    {
        ASSERT_TRUE(form->OpenProject(project));
        IniFile file(RunStateFileName(project));
        for (const At& at : everyPlace({"V-V", "V-V"})) {
            if (!at.componentHolds)
                continue;
            if (at.kind->componentKeys)
                for (const auto& [key, value] : *at.kind->componentKeys)
                    file.WriteString(componentSection(*at.component, at.place, at.macro), key,
                                     QString::fromUtf8(value));
            if (at.kind->elementKeys)
                for (const auto& [key, value] : *at.kind->elementKeys)
                    file.WriteString(elementSection(*at.component, at.place, at.macro), key,
                                     QString::fromUtf8(value));
        }
        ASSERT_TRUE(file.UpdateFile());
    }
    // A copy of the base project with that last run's file, opened (as a macro file: the project is that file).
    QString openCopy(const QString& name, const char* suffix = ".prj")
    {
        const QString project = program.dir.filePath(name + suffix);
        QFile::remove(project);
        QFile::remove(RunStateFileName(project));
        EXPECT_TRUE(QFile::copy(base, project));
        writeLastRun(project);
        EXPECT_TRUE(form->OpenProject(project));
        return project;
    }

    // Each component and element holds the kind's values where expected and none of them elsewhere.
    void expectHeld(const std::string& when, const Places& expected)
    {
        for (const At& at : everyPlace(expected))
            ExpectHolds(when + ", " + at.kind->component + " " + std::to_string(at.place) +
                            (at.macro ? " in macro " + std::to_string(at.macro) : std::string()),
                        *at.kind, *at.component, at.componentHolds, at.elementHolds);
    }
    // The component's state and its element's hold the kind's values, or not all of them.
    static void ExpectHolds(const std::string& what, const StateKind& kind, TIOBauteil& c, bool componentHolds,
                            bool elementHolds)
    {
        if (kind.componentKeys) {
            IniFile own{QString()};
            c.SaveState(own, c.ListedOn->SheetPath);
            const QString section = AnsiToQ(c.ListedOn->SheetPath + "." + c.Designator());
            EXPECT_TRUE(Holds(own, section, *kind.componentKeys, componentHolds))
                << what << ": " << own.ReadSectionValues(section).join(' ').toStdString();
        }
        if (kind.elementKeys) {
            TFP_Element* e = ElementOf(c);
            ASSERT_NE(e, nullptr) << what;
            IniFile own{QString()};
            e->SaveSettings(own, "P");
            const QString section = "P." + AnsiToQ(e->ElementName);
            EXPECT_TRUE(Holds(own, section, *kind.elementKeys, elementHolds))
                << what << " (element): " << own.ReadSectionValues(section).join(' ').toStdString();
        }
    }
    // The run-state file holds each state under the name its object has now; any other section holds the
    // state of an object removed since the project was saved (`aside` of them, kept until the project is
    // saved without them).
    void expectFile(const std::string& when, const QString& project, const Places& expected, int aside = 0)
    {
        const IniFile file(RunStateFileName(project));
        QStringList names{QStringLiteral("marlivox")};
        for (const At& at : everyPlace(expected)) {
            const std::string what = when + ", " + at.kind->component + " " + std::to_string(at.place) +
                                     (at.macro ? " in macro " + std::to_string(at.macro) : std::string());
            const QString component = componentSection(*at.component, at.place, at.macro);
            const QString element = elementSection(*at.component, at.place, at.macro);
            names << IniFoldCase(component) << IniFoldCase(element);
            if (at.kind->componentKeys)
                EXPECT_TRUE(Holds(file, component, *at.kind->componentKeys, at.componentHolds))
                    << what << ": [" << component.toStdString() << "] "
                    << file.ReadSectionValues(component).join(' ').toStdString();
            if (at.kind->elementKeys)
                EXPECT_TRUE(Holds(file, element, *at.kind->elementKeys, at.elementHolds))
                    << what << ": [" << element.toStdString() << "] "
                    << file.ReadSectionValues(element).join(' ').toStdString();
        }
        int others = 0;
        for (const QString& section : file.ReadSections()) {
            if (names.contains(IniFoldCase(section)))
                continue;
            ++others;
            EXPECT_TRUE(HoldsAKind(file, section)) << when << ": [" << section.toStdString()
                                                   << "] belongs to no object and holds no last run's state";
        }
        EXPECT_EQ(others, aside) << when << ": sections of no object";
    }
    static bool HoldsAKind(const IniFile& file, const QString& section)
    {
        for (const StateKind& k : StateKinds())
            for (const Keys* keys : {k.componentKeys, k.elementKeys})
                if (keys && Holds(file, section, *keys, true))
                    return true;
        return false;
    }
    // The sections the last run left for one of every kind.
    static int RoundSections()
    {
        int n = 0;
        for (const StateKind& k : StateKinds())
            n += (k.componentKeys ? 1 : 0) + (k.elementKeys ? 1 : 0);
        return n;
    }

    // The first (or third) member of every kind on the main sheet, and the first (or third) macro, selected
    // as Shift and clicks select them.
    void selectPlace(int place, bool withMacro = true)
    {
        TPlatine& sheet = *form->MainSheet();
        sheet.SelectAllObjects(false);
        for (const StateKind& k : StateKinds())
            sheet.SelectObject(Members(sheet, k.component)[std::size_t(place - 1)], true);
        if (withMacro)
            sheet.SelectObject(macros()[std::size_t(place - 1)], true);
    }
    // One of every kind placed from the library, and a macro imported.
    void placeNew(QPoint drop)
    {
        for (const StateKind& k : StateKinds())
            ASSERT_NE(placeFromLibrary<TIOBauteil>(k.component, drop), nullptr) << k.component;
        importMacro();
    }
    // On the page that opens next: the row's text typed, OK.
    static void AtNextPageType(const char* row, const char* text, bool& done)
    {
        AtNextModalDialog([row, text, &done](QWidget& dialog) {
            auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
            ASSERT_NE(page, nullptr) << dialog.metaObject()->className();
            TPropEditor* editor = PageRow(*page, row);
            ASSERT_NE(editor, nullptr);
            QLineEdit* edit = nullptr;
            for (QWidget* control : editor->Controls())
                if (auto* e = qobject_cast<QLineEdit*>(control))
                    edit = e;
            ASSERT_NE(edit, nullptr) << row;
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            // Key by key as on a German keyboard, where the umlauts have keys of their own.
            for (const QChar c : QString::fromUtf8(text))
                if (c.unicode() < 0x80)
                    QTest::keyClick(edit, char(c.unicode()));
                else
                    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), QString(c), {});
            QTest::mouseClick(page->OKBtn, Qt::LeftButton);
            done = true;
        });
    }
    // The page of the macro at `place` (the sheet menu's "Eigenschaften"): "Bezeichnung" typed, OK.
    void renameMacro(int place, const char* name)
    {
        TPlatine& sheet = *form->MainSheet();
        sheet.SelectAllObjects(false);
        sheet.SelectObject(macros()[std::size_t(place - 1)], true);
        bool done = false;
        AtNextPageType("Bezeichnung", name, done);
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no page";
        ASSERT_EQ(macros()[std::size_t(place - 1)]->Name, name);
    }
    // Frontplatte → Eigenschaften...: "Titel" typed, OK; the title is `kept` (what the row took of it).
    void retitle(const char* typed, const char* kept)
    {
        bool done = false;
        AtNextPageType("Titel", typed, done);
        form->Action(QStringLiteral("Eigenschaften1"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no panel options";
        ASSERT_EQ(AnsiToQ(panel->Title), QString::fromUtf8(kept));
    }
    // The elements of the first members and the first macro's design selected on the panel; its menu's
    // "Auf andere Frontplatte setzen..." → "Neue Frontplatte hinzufügen".
    void moveToNewPanel()
    {
        TDesign* design = panel->RootDesign();
        design->DeselectElement(-1);
        for (const StateKind& k : StateKinds())
            if (TFP_Element* e = ElementOf(*Members(*form->MainSheet(), k.component).front()))
                design->SelectElement(design->IndexOfElement(e));
        design->SelectElement(design->IndexOfElement(dynamic_cast<TFP_Element*>(macros().front()->Design)));
        TDesignMenu* menu = DesignContextMenu(*design);
        ASSERT_NE(menu, nullptr);
        menu->Prepare();
        QAction* sub = nullptr;
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String("FPLSUB"))
                sub = a;
        ASSERT_TRUE(sub && sub->isEnabled() && sub->menu());
        const int tabs = panel->TabCount();
        sub->menu()->actions().front()->trigger();
        ASSERT_EQ(panel->TabCount(), tabs + 1);
        design->DeselectElement(-1);
    }

    // The second and third macro chosen, the sheet menu's "Eigenschaften", OK on the second's page, "Ja" to
    // "Sämtliche Eigenschaften für gewählte Objekte übernehmen?": the third one's inside is the second's.
    void copyMacroOver()
    {
        TPlatine& sheet = *form->MainSheet();
        sheet.SelectAllObjects(false);
        sheet.SelectObject(macros()[1], true);
        sheet.SelectObject(macros()[2], true);
        const TBauteil* inside = macros()[2]->InnerSheet()->Object(0);
        bool done = false;
        AtNextModalDialog([&done](QWidget& dialog) {
            auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
            ASSERT_NE(page, nullptr) << dialog.metaObject()->className();
            QTest::mouseClick(page->OKBtn, Qt::LeftButton);
            done = true;
        });
        messages.answer(IDYES);
        form->PrepareEditMenu();
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no page";
        ASSERT_EQ(messages.lastText(), "Sämtliche Eigenschaften für gewählte Objekte übernehmen?");
        ASSERT_NE(macros()[2]->InnerSheet()->Object(0), inside) << "the third macro's inside stayed";
        messages.clear();
    }

    // The first macro's sheet opened in its tab ("Makro bearbeiten").
    void openFirstMacro()
    {
        TPlatine& sheet = *form->MainSheet();
        sheet.SelectAllObjects(false);
        sheet.SelectObject(macros().front(), true);
        form->PrepareEditMenu();
        form->Action(QStringLiteral("Bearbeiten2"))->trigger();
        ASSERT_EQ(view().Sheet(), macros().front()->InnerSheet());
    }

    QString base;
    QString macroFile;
    QString dialogAnswer;
    bool ran = false; // a run came before the edit
};

// An edit that takes objects of the saved project out of it.
enum class Removal {
    Delete,      // the first of every kind and the first macro deleted (Entf)
    Cut,         // ... cut (Strg+X), not pasted
    CutPaste,    // ... cut and pasted (Strg+X, Strg+V)
    InsideMacro, // everything inside the first macro deleted in the macro's tab (Strg+A, Entf)
    Everything,  // every object deleted (Strg+A, Entf): nothing is asked then
    CopiedOver,  // the second and third macro chosen, "Eigenschaften", OK, "Ja" to take them all over: the
                 // third macro's inside is replaced by the second's
};
// How the edits are thrown away: "Nein" to the save question of closing the program (started again on the
// project), of Datei → Neu, or of Datei → Öffnen with another project.
enum class Leave { Close, CloseRunning, New, Open };

struct ThrowAway {
    const char* name;
    Removal removal;
    bool run; // a run and its stop after the edit
    Leave leave;
};

void PrintTo(const ThrowAway& row, std::ostream* os)
{
    *os << row.name;
}

class EveryThrowAway : public RunStateRenames, public ::testing::WithParamInterface<ThrowAway> {
protected:
    void remove(Removal removal)
    {
        switch (removal) {
        case Removal::Delete:
            selectPlace(1);
            key(Qt::Key_Delete);
            break;
        case Removal::Cut:
        case Removal::CutPaste:
            selectPlace(1);
            key(Qt::Key_X, Qt::ControlModifier);
            if (removal == Removal::CutPaste) {
                key(Qt::Key_V, Qt::ControlModifier);
                dropAt(QPoint(1200, 1200));
            }
            break;
        case Removal::InsideMacro: {
            openFirstMacro();
            ASSERT_FALSE(HasFatalFailure());
            key(Qt::Key_A, Qt::ControlModifier);
            key(Qt::Key_Delete);
            ASSERT_EQ(macros().front()->InnerSheet()->ObjectCount(), 0);
            form->SheetTabs()->SwitchSheet(0);
            break;
        }
        case Removal::Everything:
            key(Qt::Key_A, Qt::ControlModifier);
            key(Qt::Key_Delete);
            ASSERT_EQ(form->MainSheet()->ObjectCount(), 0);
            break;
        case Removal::CopiedOver:
            copyMacroOver();
            break;
        }
    }
};

// The edit, a run or none, the edits thrown away, the project opened again: its run-state file is as the
// saved project has it, every state under its name there (the removed ones' too), and F9 starts each where
// it was.
TEST_P(EveryThrowAway, TheFileStaysWithTheSavedProject)
{
    const ThrowAway& row = GetParam();
    const QString project = openCopy(QString::fromLatin1(row.name));
    ASSERT_FALSE(HasFatalFailure());
    const QString other = program.dir.filePath(QStringLiteral("Andere.prj"));
    ASSERT_TRUE(QFile::copy(base, other));
    remove(row.removal);
    ASSERT_FALSE(HasFatalFailure());
    if (row.run) {
        run();
        if (row.leave != Leave::CloseRunning)
            stop();
    }
    messages.clear();
    if (row.removal != Removal::Everything)
        messages.answer(IDNO);
    switch (row.leave) {
    case Leave::Close:
        form->close();
        break;
    case Leave::CloseRunning:
        // The close stops the run and asks when the stop is done.
        form->close();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, kLimitMs));
        break;
    case Leave::New:
        form->Action(QStringLiteral("DateiNeuBtn"))->trigger();
        ASSERT_EQ(form->MainSheet()->ObjectCount(), 0);
        break;
    case Leave::Open:
        dialogAnswer = other;
        form->Action(QStringLiteral("ffnen2"))->trigger();
        ASSERT_EQ(form->Project().FileName(), other);
        break;
    }
    if (row.removal == Removal::Everything) {
        EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    } else {
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages().front().text, "Möchten Sie die aktuelle Schaltung speichern?");
    }
    if (row.leave == Leave::Close || row.leave == Leave::CloseRunning) {
        ASSERT_FALSE(form->isVisible());
        form.reset();
        startEditor();
        panel = shownPanel();
        ASSERT_NE(panel, nullptr);
    }
    ASSERT_TRUE(form->OpenProject(project));
    expectFile("opened again", project, {"V-V", "V-V"});
    run();
    expectHeld("opened again, F9", {"V-V", "V-V"});
    stop();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EveryThrowAway,
    ::testing::Values(ThrowAway{"EntfSchliessen", Removal::Delete, false, Leave::Close},
                      ThrowAway{"EntfLaufSchliessen", Removal::Delete, true, Leave::Close},
                      ThrowAway{"EntfLaufNeu", Removal::Delete, true, Leave::New},
                      ThrowAway{"EntfLaufOeffnen", Removal::Delete, true, Leave::Open},
                      ThrowAway{"AusschneidenLaufNeu", Removal::Cut, true, Leave::New},
                      ThrowAway{"EinfuegenLaufSchliessen", Removal::CutPaste, true, Leave::Close},
                      ThrowAway{"ImMakroLaufOeffnen", Removal::InsideMacro, true, Leave::Open},
                      ThrowAway{"AllesLaufNeu", Removal::Everything, true, Leave::New},
                      ThrowAway{"AllesLaufSchliessen", Removal::Everything, true, Leave::Close},
                      ThrowAway{"EntfImLaufSchliessen", Removal::Delete, true, Leave::CloseRunning},
                      ThrowAway{"UebernommenLaufNeu", Removal::CopiedOver, true, Leave::New},
                      ThrowAway{"UebernommenImLaufSchliessen", Removal::CopiedOver, true, Leave::CloseRunning}),
    [](const ::testing::TestParamInfo<ThrowAway>& info) { return std::string(info.param.name); });

// The first ones deleted (or cut and pasted), a run, then Datei → Speichern unter: the copy's run-state file
// holds each state under the name the copy gives it and nothing of the objects the copy lacks; the project
// left keeps its own file whole, under its own names.
TEST_F(RunStateRenames, SavedUnderAnotherNameEachFileGoesWithItsProject)
{
    const struct {
        const char* name;
        bool paste;
        Places copy;
    } rows[] = {
        {"Entf", false, {"-V", "-V"}},
        {"Einfuegen", true, {"-VV", "-VV"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString project = openCopy(QStringLiteral("Alt") + QString::fromLatin1(row.name));
        ASSERT_FALSE(HasFatalFailure());
        selectPlace(1);
        if (row.paste) {
            key(Qt::Key_X, Qt::ControlModifier);
            key(Qt::Key_V, Qt::ControlModifier);
            dropAt(QPoint(1200, 1200));
        } else {
            key(Qt::Key_Delete);
        }
        run();
        stop();
        dialogAnswer = program.dir.filePath(QStringLiteral("Neu") + QString::fromLatin1(row.name) + ".prj");
        form->Action(QStringLiteral("Speichernals1"))->trigger();
        ASSERT_EQ(form->Project().FileName(), dialogAnswer);
        expectFile("the copy", dialogAnswer, row.copy);
        run();
        expectHeld("the copy, F9", row.copy);
        stop();
        ASSERT_TRUE(form->OpenProject(project));
        expectFile("the project left", project, {"V-V", "V-V"});
        run();
        expectHeld("the project left, F9", {"V-V", "V-V"});
        stop();
    }
}

// The first ones and the first macro cut and pasted into the sheet of another macro (one whose members hold
// none of the last run's values), right after opening and after a run: F9 starts the pasted components and
// those inside the pasted macro with their states, the macro's own ones without; saved and opened again, the
// same.
TEST_F(RunStateRenames, CutAndPastedIntoAMacroEachKeepsItsState)
{
    // The macro's own member of every kind, the pasted one, and the one inside the pasted macro.
    auto expectInside = [this](const std::string& when) {
        TMakro* target = macros().front();
        TMakro* nested = nullptr;
        for (const auto& obj : target->InnerSheet()->Objects())
            if (auto* m = dynamic_cast<TMakro*>(obj.get()))
                nested = m;
        ASSERT_NE(nested, nullptr) << when;
        for (const StateKind& k : StateKinds()) {
            const std::vector<TIOBauteil*> own = Members(*target->InnerSheet(), k.component);
            ASSERT_EQ(own.size(), 2u) << when << ", " << k.component;
            ExpectHolds(when + ", the macro's own " + k.component, k, *own[0], false, false);
            ExpectHolds(when + ", the pasted " + k.component, k, *own[1], true, true);
            const std::vector<TIOBauteil*> inner = Members(*nested->InnerSheet(), k.component);
            ASSERT_EQ(inner.size(), 1u) << when << ", " << k.component;
            ExpectHolds(when + ", " + k.component + " in the pasted macro", k, *inner[0], true, true);
        }
    };
    for (const bool ranBefore : {false, true}) {
        SCOPED_TRACE(ranBefore ? "after a run" : "after opening");
        const QString project = openCopy(ranBefore ? QStringLiteral("InsMakroLauf") : QStringLiteral("InsMakro"));
        ASSERT_FALSE(HasFatalFailure());
        if (ranBefore) {
            run();
            stop();
        }
        selectPlace(1);
        key(Qt::Key_X, Qt::ControlModifier);
        openFirstMacro();
        ASSERT_FALSE(HasFatalFailure());
        key(Qt::Key_V, Qt::ControlModifier);
        dropAt(QPoint(1200, 6000));
        form->SheetTabs()->SwitchSheet(0);
        run();
        expectInside("F9");
        stop();
        key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(form->OpenProject(project));
        run();
        expectInside("saved, opened again, F9");
        stop();
    }
}

// An edit that renames or renumbers, and where the last run's values are after it.
enum class Change {
    Delete,        // the first of every kind and the first macro deleted (Entf): the later ones move up a number
    DeleteAndNew,  // ... then one of every kind placed from the library and a macro imported: they take nothing
    CutPaste,      // the first ones cut (Strg+X) and pasted (Strg+V): they keep their states
    CutRunPaste,   // ... cut, a run, and pasted
    CopyDeletePaste, // ... copied (Strg+C), deleted (Entf) and pasted: as cut and pasted
    PasteTwice,    // ... cut and pasted twice: the second ones are new
    Duplicate,     // the first ones duplicated (Strg+D): the copies are new
    ToBack,        // the third ones put to the back (Umschalt+Bild ab): the next read numbers them 1
    RenameMacro,   // the third macro renamed on its page: its design's name, so its elements' sections
    Retitle,       // the panel's title: every element's section
    LongRetitle,   // ... a title longer than the project holds typed: the row takes what the project holds
    MovePanel,     // the first ones' elements and the first macro's design moved to a new panel
    ReplaceMacro,  // the third macro deleted, a macro imported: the new one takes nothing
    SaveAsMacro,   // Datei → Als Makro speichern: a macro file written, the project still the one run and saved
    CopyOver,      // the second macro's properties taken over by the third: its new inside takes nothing
};

struct Edit {
    const char* name;
    Change change;
    Places after;
    int aside = 0;             // rounds of removed objects' states kept at Esc until the project is saved
    const char* file = ".prj"; // the project's file: a macro file opened as the project saves as one
};

void PrintTo(const Edit& edit, std::ostream* os)
{
    *os << edit.name;
}

class EveryRename : public RunStateRenames, public ::testing::WithParamInterface<Edit> {
protected:
    void apply(Change change)
    {
        const QPoint drop(1200, 1200);
        switch (change) {
        case Change::Delete:
        case Change::DeleteAndNew:
            selectPlace(1);
            key(Qt::Key_Delete);
            if (change == Change::DeleteAndNew)
                placeNew(drop);
            break;
        case Change::CutPaste:
        case Change::CutRunPaste:
        case Change::PasteTwice:
            selectPlace(1);
            key(Qt::Key_X, Qt::ControlModifier);
            if (change == Change::CutRunPaste) {
                run();
                stop();
            }
            key(Qt::Key_V, Qt::ControlModifier);
            dropAt(drop);
            if (change == Change::PasteTwice) {
                key(Qt::Key_V, Qt::ControlModifier);
                dropAt(drop + QPoint(0, 1200));
            }
            break;
        case Change::CopyDeletePaste:
            selectPlace(1);
            key(Qt::Key_C, Qt::ControlModifier);
            key(Qt::Key_Delete);
            key(Qt::Key_V, Qt::ControlModifier);
            dropAt(drop);
            break;
        case Change::Duplicate:
            selectPlace(1);
            key(Qt::Key_D, Qt::ControlModifier);
            dropAt(drop);
            break;
        case Change::ToBack:
            selectPlace(3);
            // Bearbeiten → Nach hinten setzen
            form->PrepareEditMenu();
            ASSERT_TRUE(form->Action(QStringLiteral("Nachhintensetzen1"))->isEnabled());
            form->Action(QStringLiteral("Nachhintensetzen1"))->trigger();
            ASSERT_EQ(Members(*form->MainSheet(), StateKinds().front().component).front()->Number, 3);
            break;
        case Change::RenameMacro:
            renameMacro(3, "Pumpe");
            break;
        case Change::Retitle:
            retitle("Anlage", "Anlage");
            break;
        case Change::LongRetitle:
            retitle("Anlagensteuerung Halle Süd Wasseraufbereitung Linie Drei",
                    "Anlagensteuerung Halle Süd Wasseraufbereitung Lini");
            break;
        case Change::MovePanel:
            moveToNewPanel();
            break;
        case Change::SaveAsMacro: {
            const QString project = form->Project().FileName();
            dialogAnswer = program.dir.filePath(QStringLiteral("Anlage.mak"));
            form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
            ASSERT_TRUE(QFile::exists(dialogAnswer));
            ASSERT_EQ(form->Project().FileName(), project);
            break;
        }
        case Change::CopyOver:
            copyMacroOver();
            break;
        case Change::ReplaceMacro:
            form->MainSheet()->SelectAllObjects(false);
            form->MainSheet()->SelectObject(macros()[2], true);
            key(Qt::Key_Delete);
            importMacro();
            break;
        }
    }
};

// Right after the project was opened, and after a run and its stop: F9 starts every state where its object
// is, Esc writes it under the object's name, and the project saved and opened again starts the same.
TEST_P(EveryRename, EachStateStaysWithItsObject)
{
    const Edit& edit = GetParam();
    for (const bool ranBefore : {false, true}) {
        SCOPED_TRACE(ranBefore ? "after a run" : "after opening");
        ran = ranBefore;
        const QString project =
            openCopy(QString::fromLatin1(edit.name) + (ranBefore ? "Lauf" : "Offen"), edit.file);
        ASSERT_FALSE(HasFatalFailure());
        if (ranBefore) {
            run();
            stop();
            expectFile("the run before", project, {"V-V", "V-V"});
        }
        apply(edit.change);
        ASSERT_FALSE(HasFatalFailure());
        run();
        expectHeld("F9", edit.after);
        stop();
        expectFile("Esc", project, edit.after, edit.aside * RoundSections());
        key(Qt::Key_S, Qt::ControlModifier);
        messages.clear();
        ASSERT_TRUE(form->OpenProject(project));
        EXPECT_TRUE(messages.empty()) << "saved, yet asked: " << messages.lastText().toStdString();
        run();
        expectHeld("saved, opened again, F9", edit.after);
        stop();
        expectFile("saved, opened again, Esc", project, edit.after);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EveryRename,
    ::testing::Values(Edit{"Entf", Change::Delete, {"-V", "-V"}, 2},
                      Edit{"EntfNeu", Change::DeleteAndNew, {"-V-", "-V-"}, 2},
                      Edit{"Ausschneiden", Change::CutPaste, {"-VV", "-VV"}},
                      Edit{"AusschneidenLauf", Change::CutRunPaste, {"-VV", "-VV"}},
                      Edit{"KopierenEntf", Change::CopyDeletePaste, {"-VV", "-VV"}},
                      Edit{"ZweimalEinfuegen", Change::PasteTwice, {"-VVc", "-VVc"}},
                      Edit{"Duplizieren", Change::Duplicate, {"V-Vc", "V-Vc"}},
                      Edit{"NachHinten", Change::ToBack, {"VV-", "VV-"}},
                      Edit{"MakroName", Change::RenameMacro, {"V-V", "V-V"}},
                      Edit{"Titel", Change::Retitle, {"V-V", "V-V"}},
                      Edit{"LangerTitel", Change::LongRetitle, {"V-V", "V-V"}},
                      Edit{"Frontplatte", Change::MovePanel, {"V-V", "V-V"}},
                      Edit{"MakroNeu", Change::ReplaceMacro, {"V-V", "V--"}, 1},
                      Edit{"AlsMakro", Change::SaveAsMacro, {"V-V", "V-V"}},
                      Edit{"MakroUebernommen", Change::CopyOver, {"V-V", "V--"}, 1},
                      Edit{"MakroDateiEntf", Change::Delete, {"-V", "-V"}, 2, ".mak"}),
    [](const ::testing::TestParamInfo<Edit>& info) { return std::string(info.param.name); });

} // namespace
