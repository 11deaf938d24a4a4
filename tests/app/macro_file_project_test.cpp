// A macro file opened as the project ("Datei → Öffnen", "Makro|*.mak") with its macro's tab shown
// ("Makro bearbeiten"): every way the project reaches a file writes the whole project, as a save from the main
// tab writes it; opening the tab is no edit, and an edit inside the macro asks and is kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "app/editor_session.h"
#include "app/program_runner.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/segment.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/macro_design.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/compile_dlg.h"
#include "shell/library_browser.h"
#include "shell/library_panel.h"

using namespace mx;
using namespace mx::test;

namespace {

const QString kQuestion = QStringLiteral("Möchten Sie die aktuelle Schaltung speichern?");

// The class names of the sheet's objects, sorted, less the wire segments.
std::vector<std::string> Classes(const TPlatine& sheet)
{
    std::vector<std::string> names;
    for (const auto& object : sheet.Objects())
        if (!dynamic_cast<const TSegment*>(object.get()))
            names.emplace_back(object->ClassName());
    std::sort(names.begin(), names.end());
    return names;
}

TMakro* FirstMacro(const TPlatine& sheet)
{
    for (const auto& object : sheet.Objects())
        if (auto* macro = dynamic_cast<TMakro*>(object.get()))
            return macro;
    return nullptr;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Where the bytes of a path go.
enum class Target {
    Project, // the project's own file "Anlage.mak"
    Copy,    // "Kopie.prj" (Speichern unter)
    Backup,  // "Backup.prj" in the program folder (a run's start)
    CompMod, // "comp.mod" of the compiled program, after its prefix
};

struct SavePath {
    const char* name;
    std::function<void()> act;
    Target target;
    bool asks;      // after an edit inside the macro: the question comes, answered "Ja"
    bool writes;    // also without an edit the path writes its target
    bool keepsOpen; // the project stays open afterwards
};

class MacroFileProject : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return dialogAnswer; };
    }

    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        project = program.dir.filePath(QStringLiteral("Anlage.mak"));
        other = program.dir.filePath(QStringLiteral("Andere.prj"));
        copy = program.dir.filePath(QStringLiteral("Kopie.prj"));
        makeFiles();
        if (HasFatalFailure())
            return;
        openProject();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Classes(*form->MainSheet()), kMainObjects);
        ASSERT_EQ(Classes(*FirstMacro(*form->MainSheet())->InnerSheet()), kMacroObjects);
        // A save from the main tab writes the project as it was opened.
        const QByteArray opened = FileBytes(project);
        key(Qt::Key_S, Qt::ControlModifier);
        ASSERT_EQ(questions(), 0);
        reference = FileBytes(project);
        ASSERT_TRUE(reference == opened) << SavedDifference(reference, opened);
        // A macro file's header: edition 2, edition code 0, version 46.
        ASSERT_EQ(reference.left(5), QByteArray::fromHex("020000" "2e00"));
        // The same edit inside the macro, saved from the main tab.
        editMacro();
        if (HasFatalFailure())
            return;
        form->Action(QStringLiteral("naechstes1"))->trigger(); // Strg+Tab: back to the main tab
        ASSERT_EQ(view().Sheet(), form->MainSheet());
        key(Qt::Key_S, Qt::ControlModifier);
        edited = FileBytes(project);
        ASSERT_NE(edited, reference);
        ASSERT_EQ(questions(), 0);
        ASSERT_TRUE(WriteBytes(project, reference));
    }

    // As a user makes them: the macro "Gatter" (an AND gate, an LED and a macro pin) saved with "Als Makro
    // speichern"; a new project with that macro imported, an AND gate, an OR gate and a macro pin, saved with
    // "Als Makro speichern" as "Anlage.mak"; another project "Andere.prj", also among the examples.
    void makeFiles()
    {
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(800, 800)), nullptr);
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTLed", QPoint(1400, 800)), nullptr);
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTPin", QPoint(800, 1400)), nullptr);
        dialogAnswer = program.dir.filePath(QStringLiteral("Gatter.mak"));
        form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
        ASSERT_TRUE(QFile::exists(dialogAnswer));
        messages.answer(IDNO);
        key(Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(form->MainSheet()->ObjectCount(), 0);
        messages.clear();
        form->Action(QStringLiteral("Makroimportieren1"))->trigger();
        dropAt(QPoint(1000, 1000));
        ASSERT_NE(dynamic_cast<TMakro*>(form->MainSheet()->SingleSelected()), nullptr);
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTAnd", QPoint(800, 2000)), nullptr);
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTOr", QPoint(1600, 2000)), nullptr);
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTPin", QPoint(2400, 2000)), nullptr);
        dialogAnswer = project;
        form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
        ASSERT_TRUE(QFile::exists(project));
        ASSERT_EQ(questions(), 0);

        messages.answer(IDNO);
        key(Qt::Key_N, Qt::ControlModifier);
        messages.clear();
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTExor", QPoint(800, 800)), nullptr);
        dialogAnswer = other;
        form->Action(QStringLiteral("Speichernals1"))->trigger();
        ASSERT_TRUE(QFile::exists(other));
        ASSERT_TRUE(QDir(program.dir.path()).mkpath(QStringLiteral("Beispiele")));
        ASSERT_TRUE(QFile::copy(other, program.dir.filePath(QStringLiteral("Beispiele/Beispiel.prj"))));
    }

    // The save questions asked since the last clear.
    int questions() const
    {
        return int(std::count_if(messages.messages().begin(), messages.messages().end(),
                                 [](const MessageRequest& m) { return m.text == kQuestion; }));
    }

    // "Datei → Öffnen" of "Anlage.mak" (in a new program when the last one was closed).
    void openProject()
    {
        if (!form) {
            startEditor();
            ASSERT_FALSE(HasFatalFailure());
        }
        form->NewProject(); // whatever the last row left, unasked
        messages.clear();
        dialogAnswer = project;
        key(Qt::Key_L, Qt::ControlModifier);
        ASSERT_EQ(form->Project().FileName(), project);
        ASSERT_EQ(questions(), 0);
    }

    // "Makro bearbeiten" on the project's macro: its sheet and its design are shown.
    void editMacroSheet()
    {
        TPlatine& main = *form->MainSheet();
        TMakro* macro = FirstMacro(main);
        ASSERT_NE(macro, nullptr);
        main.SelectAllObjects(false);
        main.SelectObject(macro, true);
        form->PrepareEditMenu();
        form->Action(QStringLiteral("Bearbeiten2"))->trigger();
        ASSERT_EQ(view().Sheet(), macro->InnerSheet());
        ASSERT_EQ(form->Frontplatte()->CurrentDesign(), DesignOf(*macro));
    }

    // An edit inside the macro: an OR gate placed on its sheet.
    void editMacro()
    {
        editMacroSheet();
        ASSERT_FALSE(HasFatalFailure());
        TMakro* macro = FirstMacro(*form->MainSheet());
        ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTOr", QPoint(2000, 1400)), nullptr);
        ASSERT_EQ(Classes(*macro->InnerSheet()).size(), 4u);
    }

    // The objects a file holds, read as the project (and the file read back into the project it was).
    void expectObjects(const QString& file, bool withEdit)
    {
        form->NewProject();
        ASSERT_TRUE(form->OpenProject(file)) << messages.lastText().toStdString();
        EXPECT_EQ(Classes(*form->MainSheet()), kMainObjects) << file.toStdString();
        std::vector<std::string> inside = kMacroObjects;
        if (withEdit)
            inside.push_back("TBTOr");
        std::sort(inside.begin(), inside.end());
        if (TMakro* macro = FirstMacro(*form->MainSheet()))
            EXPECT_EQ(Classes(*macro->InnerSheet()), inside) << file.toStdString();
    }

    // The closing request as the window system hands it over (Alt+F4, the close box).
    void closeRequest()
    {
        QCloseEvent request;
        QCoreApplication::sendEvent(form->windowHandle(), &request);
    }

    QString compModFile() const
    {
        return program.dir.filePath(QStringLiteral("compilation_anlage/comp.mod"));
    }

    // "Compilieren..." answered with "Compilieren" into the proposed folder.
    void compile()
    {
        QDir(program.dir.filePath(QStringLiteral("compilation_anlage"))).removeRecursively();
        TCompileCommand& command = form->CompileCommand();
        command.Compiler().Executable = ProgramBinary();
        command.ShowModal = [](TCompiler& dlg) {
            QTest::mouseClick(dlg.CompileBtn, Qt::LeftButton);
            return 2;
        };
        form->Action(QStringLiteral("tb_Compile"))->trigger();
    }

    // Every path that writes the project, given with the macro's tab shown.
    std::vector<SavePath> paths()
    {
        return {
            {"Speichern (Strg+S)", [this] { key(Qt::Key_S, Qt::ControlModifier); }, Target::Project, false, true,
             true},
            {"Alt+F4", [this] { closeRequest(); }, Target::Project, true, false, false},
            {"Neu (Strg+N)", [this] { key(Qt::Key_N, Qt::ControlModifier); }, Target::Project, true, false, false},
            {"Öffnen (Strg+L)",
             [this] {
                 dialogAnswer = other;
                 key(Qt::Key_L, Qt::ControlModifier);
             },
             Target::Project, true, false, false},
            {"the recent file", [this] { form->Action(QStringLiteral("History1"))->trigger(); }, Target::Project,
             true, false, false},
            {"Beispiele (Strg+B)",
             [this] {
                 dialogAnswer = program.dir.filePath(QStringLiteral("Beispiele/Beispiel.prj"));
                 key(Qt::Key_B, Qt::ControlModifier);
             },
             Target::Project, true, false, false},
            // The menu offers it on the main tab; the command itself, as a macro's tab leaves it.
            {"Speichern unter",
             [this] {
                 dialogAnswer = copy;
                 form->Action(QStringLiteral("Speichernals1"))->trigger();
             },
             Target::Copy, false, true, true},
            {"F9, Esc",
             [this] {
                 run();
                 stop();
             },
             Target::Backup, false, true, true},
            {"Compilieren", [this] { compile(); }, Target::CompMod, false, true, true},
        };
    }

    const std::vector<std::string> kMainObjects{"TBTAnd", "TBTOr", "TBTPin", "TMakro"};
    const std::vector<std::string> kMacroObjects{"TBTAnd", "TBTLed", "TBTPin"};
    QString dialogAnswer;
    QString project, other, copy;
    QByteArray reference; // the project saved from the main tab
    QByteArray edited;    // ... with the OR gate placed inside the macro
};

} // namespace

// Each path with the macro's tab shown, right after "Makro bearbeiten" and after an edit inside the macro:
// the file it writes is the whole project as a save from the main tab writes it, and opens again with all
// four objects; a question comes only after the edit, and the edit is kept.
TEST_F(MacroFileProject, EveryPathWithTheMacroTabShownWritesTheWholeProject)
{
    for (const SavePath& path : paths())
        for (const bool withEdit : {false, true}) {
            SCOPED_TRACE(std::string(path.name) + (withEdit ? ", after an edit inside the macro" : ""));
            ASSERT_TRUE(WriteBytes(project, reference));
            QFile::remove(copy);
            QFile::remove(WritableProgramPath(QLatin1String(kBackupFileName)));
            openProject();
            ASSERT_FALSE(HasFatalFailure());
            if (withEdit)
                editMacro();
            else
                editMacroSheet();
            ASSERT_FALSE(HasFatalFailure());
            messages.clear();

            path.act();
            ASSERT_FALSE(HasFatalFailure());
            const bool asked = withEdit && path.asks;
            EXPECT_EQ(questions(), asked ? 1 : 0);
            messages.clear();
            const QByteArray expected = withEdit ? edited : reference;
            QString written;
            switch (path.target) {
            case Target::Project:
                written = project;
                break;
            case Target::Copy:
                written = copy;
                break;
            case Target::Backup:
                written = WritableProgramPath(QLatin1String(kBackupFileName));
                break;
            case Target::CompMod: {
                // 59 Integers of one or two bytes each with their kind byte come before the project.
                const QByteArray compMod = FileBytes(compModFile());
                EXPECT_TRUE(compMod.endsWith(expected)) << compMod.size() << " bytes";
                EXPECT_GE(compMod.size() - expected.size(), 59 * 2);
                EXPECT_LE(compMod.size() - expected.size(), 59 * 3);
                break;
            }
            }
            if (!written.isEmpty() && (path.writes || asked)) {
                const QByteArray bytes = FileBytes(written);
                EXPECT_TRUE(bytes == expected) << SavedDifference(bytes, expected);
            }
            // The project's own file changed only where the project was saved to it.
            const bool projectSaved = path.target == Target::Project && (path.writes || asked);
            const QByteArray own = FileBytes(project);
            const QByteArray ownExpected = projectSaved ? expected : reference;
            EXPECT_TRUE(own == ownExpected) << SavedDifference(own, ownExpected);

            if (path.keepsOpen) {
                // Back on the main tab: what was saved asks nothing; an edit not saved (a run's backup, a
                // compilation) still asks.
                form->Action(QStringLiteral("naechstes1"))->trigger();
                ASSERT_EQ(view().Sheet(), form->MainSheet());
                const bool unsaved = withEdit && (path.target == Target::Backup || path.target == Target::CompMod);
                if (unsaved)
                    messages.answer(IDNO);
                key(Qt::Key_N, Qt::ControlModifier);
                EXPECT_EQ(questions(), unsaved ? 1 : 0);
                messages.clear();
            } else if (!form->isVisible()) {
                form.reset();
                startEditor();
                ASSERT_FALSE(HasFatalFailure());
            }
            if (path.target != Target::CompMod) {
                expectObjects(written.isEmpty() ? project : written, withEdit && (path.writes || asked));
            }
        }
}

// "Als Makro speichern" on the macro's tab writes the macro's inside as a macro file (the sheet shown, its
// design): it opens as a project with the macro's objects. The project stays "Anlage.mak", unchanged on disk,
// and the copy leaves nothing to ask.
TEST_F(MacroFileProject, SaveAsMacroOnTheMacroTabWritesTheMacro)
{
    openProject();
    editMacroSheet();
    ASSERT_FALSE(HasFatalFailure());
    const QString macroFile = program.dir.filePath(QStringLiteral("Innen.mak"));
    dialogAnswer = macroFile;
    form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
    ASSERT_TRUE(QFile::exists(macroFile));
    EXPECT_EQ(form->Project().FileName(), project);
    const QByteArray bytes = FileBytes(macroFile);
    // Edition 2, edition code 0, version 46.
    EXPECT_EQ(bytes.left(5), QByteArray::fromHex("020000" "2e00"));
    EXPECT_TRUE(FileBytes(project) == reference);
    form->Action(QStringLiteral("naechstes1"))->trigger();
    ASSERT_EQ(view().Sheet(), form->MainSheet());
    messages.clear();
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(questions(), 0);
    ASSERT_TRUE(form->OpenProject(macroFile));
    EXPECT_EQ(Classes(*form->MainSheet()), kMacroObjects);
}

// A macro file that holds a macro, saved into the macro browser's folder, is shown by the browser with no box:
// "Als Makro speichern" of the project's main tab (its macro inside), of a sheet holding a macro that holds
// another, and Speichern of the project opened from "Anlage.mak". What each file stores is the project as
// Speichern writes it: the bytes it wrote before.
TEST_F(MacroFileProject, TheMacroBrowserShowsMacroFilesHoldingMacros)
{
    TLibraryBrowser* browser = form->LibraryBrowser();
    const auto entries = [this] {
        QStringList names;
        const TLibrary& library = form->LibraryPanel()->Library();
        for (int i = 0; i < library.Count(); ++i)
            if (auto* macro = dynamic_cast<TMakro*>(library.Entry(i)))
                names << AnsiToQ(macro->Name);
        return names;
    };
    struct Case {
        const char* name;
        std::function<void()> save;
        QStringList entries; // the browser's entries after the save
    };
    // The project as the fixture saved it from the main tab, opened from its file.
    openProject();
    ASSERT_FALSE(HasFatalFailure());
    const QString second = program.dir.filePath(QStringLiteral("Zweite.mak"));
    const QString deep = program.dir.filePath(QStringLiteral("Tief.mak"));
    const std::vector<Case> cases = {
        {"Als Makro speichern of the project holding a macro",
         [&] {
             dialogAnswer = second;
             form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
             ASSERT_TRUE(QFile::exists(second));
             EXPECT_TRUE(FileBytes(second) == reference) << SavedDifference(FileBytes(second), reference);
         },
         {"Anlage", "Gatter", "Zweite"}},
        {"Speichern of the project opened from its macro file",
         [&] {
             key(Qt::Key_S, Qt::ControlModifier);
             EXPECT_TRUE(FileBytes(project) == reference) << SavedDifference(FileBytes(project), reference);
         },
         {"Anlage", "Gatter", "Zweite"}},
        {"Als Makro speichern of a macro holding a macro that holds another",
         [&] {
             // Saved just before: Neu asks nothing.
             key(Qt::Key_N, Qt::ControlModifier);
             ASSERT_EQ(questions(), 0);
             dialogAnswer = project;
             form->Action(QStringLiteral("Makroimportieren1"))->trigger();
             dropAt(QPoint(1000, 1000));
             ASSERT_NE(dynamic_cast<TMakro*>(form->MainSheet()->SingleSelected()), nullptr);
             ASSERT_NE(placeFromLibrary<TIOBauteil>("TBTPin", QPoint(2400, 2000)), nullptr);
             messages.clear();
             dialogAnswer = deep;
             form->Action(QStringLiteral("MakroSpeichern1"))->trigger();
             ASSERT_TRUE(QFile::exists(deep));
         },
         {"Anlage", "Gatter", "Tief", "Zweite"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        c.save();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        EXPECT_EQ(browser->CategoryCaption(), QStringLiteral("Makros"));
        EXPECT_EQ(QDir(browser->MacroFolder()), QDir(program.dir.path()));
        EXPECT_EQ(entries(), c.entries);
    }
    // The files open as they were saved: the deepest macro's inside is the first macro's.
    form->NewProject();
    ASSERT_TRUE(form->OpenProject(deep)) << messages.lastText().toStdString();
    TMakro* outer = FirstMacro(*form->MainSheet());
    ASSERT_NE(outer, nullptr);
    TMakro* inner = FirstMacro(*outer->InnerSheet());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(Classes(*outer->InnerSheet()), kMainObjects);
    EXPECT_EQ(Classes(*inner->InnerSheet()), kMacroObjects);
}
