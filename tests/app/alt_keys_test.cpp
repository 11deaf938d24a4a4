// Alt combinations typed into the real program's windows under openbox, one at a time through the X server
// with a person's pauses, in German, English and French: in the front panel (a tool window of the main
// window) an Alt combination reaches the elements' hot keys during a run and does nothing while the panel is
// edited; it never opens a menu of the main window, whichever letter of the main window's menu bar it is.
// The same holds in the floating instrument windows and in the parts list window. The main window's menu
// letters open its menus, and its Ctrl shortcuts act from the panel as before, except the commands on the
// circuit sheet itself, whose keys typed into the panel leave the sheet alone.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/scope_places.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "core/component.h"
#include "core/hotkey.h"
#include "core/project_file.h"
#include "panel/fp_element.h"
#include "platform/ini_file.h"

using namespace mx;
using namespace mx::test;

namespace {

// Generous limits for a busy machine; every wait ends as soon as its condition holds.
constexpr int kLimitMs = 30000;
// The pause a person leaves between two keys; a menu that comes meanwhile is seen.
constexpr int kPauseMs = 400;
const QRect kPanelBounds(40, 60, 560, 360);

struct Language {
    const char* name;
    int index; // [Sprache] Sprache of SPRACHE.INI
    // The letters of the main window's menu bar: "&Datei", "&Bearbeiten", "&Frontplatte", "&Optionen",
    // "&Fenster"; "&File", "&Edit", "&Front panel", "&Configuration", "&Options", "&Window"; "&Fichier",
    // "&Editer", "&Panneau de contrôle", "&Configuration", "&Options", "&Fenêtre". "&?" in each.
    std::string letters;
    // The edit menu's letter: its first item cuts ("A&usschneiden", "&Cut", "&Couper").
    char edit;
    // The options menu's letter and its parts list item's ("&Stückliste erstellen...", "&Components
    // list...", "&Liste de composants..."), and the parts list window's caption.
    char options;
    char partsList;
    const char* partsListCaption;
};

const Language kLanguages[] = {
    {"German", 0, "dbfo", 'b', 'o', 's', "^Stückliste$"},
    {"English", 1, "fecow", 'e', 'o', 'c', "^Components list$"},
    {"French", 2, "fepco", 'e', 'o', 'l', "^Liste de composants$"},
};

// The key xdotool types for a menu letter with Alt held.
QString AltKey(char letter)
{
    return letter == '?' ? QStringLiteral("alt+question") : QStringLiteral("alt+") + QChar(letter);
}

// A project of switches, one for each letter, whose first hot key is Alt+letter "= TOG", and an AND gate (and
// an instrument, the panel's first element); "Remember last setting" on, so that the switches' states are in
// the run-state file after the run.
struct KeysProject {
    QString path;
    int objects = 0;
    // Each letter's switch by its number (the designator's prefix is the language's: S1, SW1, IN1).
    std::vector<std::pair<char, int>> switches;
};

// The state of switch number `number` in the run-state file: its section is the panel's title and its
// designator below "MainModul" (an oscilloscope of the same number keeps no "Status"); empty while there is
// none.
QString SwitchStatus(const QString& project, int number)
{
    const IniFile file(RunStateFileName(project));
    const QRegularExpression name(QStringLiteral("^MainModul\\.[^.]*\\.\\D+%1$").arg(number));
    for (const QString& section : file.ReadSections())
        if (name.match(section).hasMatch() && file.ValueExists(section, "Status"))
            return file.ReadString(section, "Status");
    return QString();
}

KeysProject WriteKeysProject(const QString& path, const std::string& letters,
                             const char* instrument = nullptr)
{
    KeysProject written;
    written.path = path;
    PanelProject project;
    SheetBuilder build(project.Sheet());
    if (instrument)
        project.Show(build.Place(instrument, 2000, 2000), QRect(20, 40, 420, 240));
    int y = 3000;
    for (const char letter : letters) {
        TIOBauteil* component = build.Place("TBTSchalter", 2000, y += 600);
        EXPECT_NE(component, nullptr);
        if (!component)
            return written;
        TFP_Element* element =
            project.Show(component, QRect(20 + 70 * int(written.switches.size()), 300, 0, 0));
        EXPECT_TRUE(element && !element->Hotkeys.empty());
        if (!element || element->Hotkeys.empty())
            return written;
        element->Hotkeys[0].SetKey(std::uint16_t(std::toupper(letter)));
        element->Hotkeys[0].SetShiftState(kAltBit);
        element->Hotkeys[0].SetListIndex(1); // "= TOG"
        written.switches.emplace_back(letter, component->Number);
    }
    build.Place("TBTAnd", 4000, 2000);
    project.Save(path, kPanelBounds);
    written.objects = project.Sheet().ObjectCount();
    return written;
}

class AltKeys : public WindowManagerTest {
protected:
    QString activeWindow() const { return session.ActiveWindow(); }
    // The program copied into its folder, started on the display with `args`.
    bool start(ProgramRun& program, const QStringList& args) const
    {
        program.Process().setProcessEnvironment(
            session.ProgramEnvironment(program.Process().processEnvironment()));
        return program.Copied() && program.Start(args);
    }
    void type(const QString& key) const { session.Tool("xdotool", {"key", key}); }
    void typeInto(const QString& window, const QString& key) const
    {
        session.Tool("xdotool", {"windowactivate", "--sync", window, "key", key});
    }
    bool waitActive(const std::function<QString()>& window) const
    {
        return session.WaitActive(window, kLimitMs);
    }
    // The menus of the program on the screen (its menu bar's, a context menu).
    int menus(ProgramRun& program) const
    {
        const QStringList windows = session
                                        .Tool("xdotool", {"search", "--onlyvisible", "--pid",
                                                          QString::number(program.Process().processId())})
                                        .value_or(QString())
                                        .split('\n', Qt::SkipEmptyParts);
        int found = 0;
        for (const QString& w : windows)
            found += session.Tool("xprop", {"-id", w, "_NET_WM_WINDOW_TYPE"})
                         .value_or(QString())
                         .contains("_MENU");
        return found;
    }
    // A person's pause after a key: false when a menu of the program came on the screen meanwhile.
    bool pauseWithoutMenu(ProgramRun& program) const
    {
        QElapsedTimer t;
        t.start();
        bool none = true;
        do {
            none = menus(program) == 0;
            QThread::msleep(50);
        } while (none && t.elapsed() < kPauseMs);
        return none;
    }
    // Types each letter with Alt into the active window, a person's pause after each, and Return after the
    // letter `then` as the user goes on (it takes the first item of a menu that came); the letters that
    // brought up a menu, which is closed then.
    std::string typeLetters(ProgramRun& program, const std::string& letters, char then = 0) const
    {
        std::string opened;
        for (const char letter : letters) {
            type(AltKey(letter));
            bool none = pauseWithoutMenu(program);
            if (letter == then) {
                type(QStringLiteral("Return"));
                none = pauseWithoutMenu(program) && none;
            }
            if (!none) {
                opened += letter;
                if (menus(program) > 0)
                    type(QStringLiteral("Escape"));
                WaitFor([&] { return menus(program) == 0; }, kLimitMs);
            }
        }
        return opened;
    }
    std::string describe(ProgramRun& program) const
    {
        const QString active = activeWindow();
        return "the active window is \"" +
               session.Tool("xdotool", {"getwindowname", active})
                   .value_or(QString())
                   .trimmed()
                   .toStdString() +
               "\"\n" + session.Describe() + program.Output().toStdString();
    }
};

} // namespace

// A run of switches whose hot keys are Alt and a letter of the main window's menu bar: each toggles its
// switch, and no menu comes. Esc stops the run. While the panel is edited, the AND gate and the switches
// chosen on the sheet (Ctrl+A in the main window), the letters with Return after the edit menu's letter cut
// nothing: the project saved with Ctrl+S typed into the panel holds every object. In the main window the
// options menu's letter and its item's open the parts list window, where the letters open no menu either.
TEST_F(AltKeys, InThePanelTheyReachTheHotKeysAndOpenNoMenuOfTheMainWindow)
{
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        const QString folder = dir.filePath(QString::fromLatin1(language.name));
        QDir().mkpath(folder);
        {
            IniFile sprache(folder + "/SPRACHE.INI");
            sprache.WriteInteger("Sprache", "Sprache", language.index);
            ASSERT_TRUE(sprache.UpdateFile());
        }
        const KeysProject project = WriteKeysProject(folder + "/Keys.prj", language.letters);
        ASSERT_EQ(project.switches.size(), language.letters.size());
        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(start(program, {project.path, "/RUN"}));
        const auto running = [this] { return session.Panel(true); };
        const auto editing = [this] { return session.Panel(false); };
        ASSERT_TRUE(session.WaitActive(running, kProgramStartLimitMs)) << describe(program);

        EXPECT_EQ(typeLetters(program, language.letters + "?"), "") << "menus came in the run";
        const std::string afterLetters = describe(program);
        EXPECT_EQ(activeWindow(), running()) << afterLetters;
        ASSERT_TRUE(session.PressUntil(
            running, QStringLiteral("Escape"), [&] { return !editing().isEmpty(); }, kLimitMs))
            << describe(program);
        for (const auto& [letter, number] : project.switches) {
            SCOPED_TRACE(std::string("the switch of Alt+") + letter);
            EXPECT_TRUE(WaitFor([&] { return SwitchStatus(project.path, number) == "1"; }, kLimitMs))
                << "not toggled; after the letters " << afterLetters << "\nthe run-state file:\n"
                << ReadFileBytes(RunStateFileName(project.path)).toStdString();
        }

        // Everything on the sheet chosen; the letters typed into the panel being edited.
        typeInto(session.MainWindow(), QStringLiteral("ctrl+a"));
        QThread::msleep(kPauseMs);
        session.Tool("xdotool", {"windowactivate", "--sync", editing()});
        ASSERT_TRUE(waitActive(editing)) << describe(program);
        EXPECT_EQ(typeLetters(program, language.letters + "?", language.edit), "") << "menus came in design";
        EXPECT_EQ(activeWindow(), editing()) << describe(program);
        // Ctrl+S typed into the panel saves, as the main window's shortcut does.
        ASSERT_TRUE(QFile::remove(project.path));
        EXPECT_TRUE(session.PressUntil(
            editing, QStringLiteral("ctrl+s"), [&] { return QFile::exists(project.path); }, kLimitMs))
            << describe(program);

        // The main window's own letters open its menus: the parts list window.
        const auto partsList = [&] {
            const QStringList found = session.VisibleWindows(QString::fromUtf8(language.partsListCaption));
            return found.size() == 1 ? found.first() : QString();
        };
        typeInto(session.MainWindow(), AltKey(language.options));
        EXPECT_TRUE(WaitFor([&] { return menus(program) == 1; }, kLimitMs)) << "no options menu";
        QThread::msleep(kPauseMs);
        type(QString(QChar(language.partsList)));
        ASSERT_TRUE(waitActive(partsList)) << describe(program);
        EXPECT_EQ(typeLetters(program, language.letters + "?"), "") << "menus came in the parts list";
        type(QStringLiteral("Escape"));
        EXPECT_TRUE(WaitFor([&] { return partsList().isEmpty(); }, kLimitMs)) << describe(program);
        closeWith(program.Process(), [this] { return session.MainWindow(); });

        PanelProject reader;
        reader.Open(project.path);
        EXPECT_EQ(reader.Sheet().ObjectCount(), project.objects) << "something was cut";
    }
}

// The floating instrument windows (an oscilloscope's, a logic analyser's; tool windows of their own): the
// German menu letters typed into one during a run open no menu and stay in it (the panel's switch of Alt+D
// stays off); after Esc on the panel, the sheet chosen in the main window, the letters with Return after the
// edit menu's letter typed into the floating window open no menu and cut nothing.
TEST_F(AltKeys, AFloatingInstrumentWindowKeepsThemInARunAndInDesign)
{
    const struct Instrument {
        const char* component;
        const char* caption;
    } instruments[] = {
        {"TBT_Scope", "^2-Kanal-Scope \\["},
        {"TBT_Analyser", "^8-Kanal-Analyser \\["},
    };
    for (const Instrument& instrument : instruments) {
        SCOPED_TRACE(instrument.component);
        const QString folder = dir.filePath(QString::fromLatin1(instrument.component));
        QDir().mkpath(folder);
        const KeysProject project = WriteKeysProject(folder + "/Instrument.prj", "d", instrument.component);
        ASSERT_EQ(project.switches.size(), 1u);
        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(start(program, {project.path, "/RUN"}));
        const auto running = [this] { return session.Panel(true); };
        const auto mainWindow = [this] { return session.MainWindow(); };
        ASSERT_TRUE(session.WaitActive(running, kProgramStartLimitMs)) << describe(program);
        const std::optional<ScopePlaces> at = ScopePlacesOf(project.path, ClientSize(session, running()));
        ASSERT_TRUE(at);
        const auto floating = [&] {
            const QStringList found = session.VisibleWindows(QString::fromLatin1(instrument.caption));
            return found.size() == 1 ? found.first() : QString();
        };
        const auto click = [this](const QString& window, QPoint p, int clicks) {
            session.Tool("xdotool",
                         {"mousemove", "--window", window, QString::number(p.x()), QString::number(p.y()),
                          "click", "--repeat", QString::number(clicks), "--delay", "80", "1"});
        };
        click(running(), at->strip, 2);
        ASSERT_TRUE(WaitFor([&] { return !floating().isEmpty(); }, kLimitMs)) << describe(program);
        click(floating(), FromRightEdge(session, floating(), at->stripFree), 1);
        ASSERT_TRUE(waitActive(floating)) << describe(program);
        EXPECT_EQ(typeLetters(program, "dbfo?"), "") << "menus came in the run";
        EXPECT_EQ(activeWindow(), floating()) << describe(program);
        ASSERT_TRUE(session.PressUntil(
            running, QStringLiteral("Escape"), [this] { return !session.Panel(false).isEmpty(); }, kLimitMs))
            << describe(program);
        const auto status = [&] { return SwitchStatus(project.path, project.switches[0].second); };
        EXPECT_TRUE(WaitFor([&] { return !status().isEmpty(); }, kLimitMs)) << "no run state";
        EXPECT_EQ(status(), "0") << "Alt+D typed into the floating window reached the panel";

        typeInto(mainWindow(), QStringLiteral("ctrl+a"));
        QThread::msleep(kPauseMs);
        ASSERT_FALSE(floating().isEmpty()) << describe(program);
        // The main window may cover it now: brought to the front as through the task bar.
        session.Tool("xdotool", {"windowactivate", "--sync", floating()});
        ASSERT_TRUE(waitActive(floating)) << describe(program);
        EXPECT_EQ(typeLetters(program, "dbfo?", 'b'), "") << "menus came in design";
        EXPECT_EQ(activeWindow(), floating()) << describe(program);
        // Taken out of its element, the window changed the project: saved, the program closes without a
        // question.
        ASSERT_TRUE(QFile::remove(project.path));
        EXPECT_TRUE(session.PressUntil(mainWindow, QStringLiteral("ctrl+s"),
                                       [&] { return QFile::exists(project.path); }, kLimitMs))
            << describe(program);
        closeWith(program.Process(), mainWindow);
        PanelProject reader;
        reader.Open(project.path);
        EXPECT_EQ(reader.Sheet().ObjectCount(), project.objects) << "something was cut";
    }
}

// The commands on the circuit sheet itself, whose keys are shortcuts of the main window ("Aufräumen"
// Ctrl+Del, "Nach vorne setzen" Shift+PgUp, "Nach hinten setzen" Shift+PgDn, "Raster" Ctrl+G), typed into the
// panel being edited (a tool window of the main window) with everything on the sheet chosen, leave the sheet
// alone: the loose wire stays, the project is unchanged (the program closes without a question, the file
// keeps its bytes) and the sheet's grid setting stays. Typed into the main window, they act there.
TEST_F(AltKeys, TheSheetsOwnShortcutsTypedInThePanelLeaveTheSheet)
{
    const char* const keys[] = {"ctrl+Delete", "shift+Prior", "shift+Next", "ctrl+g"};
    const auto raster = [](const QString& folder) {
        return IniFile(folder + "/Settings/EXPVOX.INI").ReadString("OPTIONS", "RASTER");
    };
    for (const bool inPanel : {true, false})
        for (const char* key : keys) {
            SCOPED_TRACE(std::string(key) + (inPanel ? " in the panel" : " in the main window"));
            const QString folder =
                dir.filePath(QString::fromLatin1(key).remove('+') + (inPanel ? "Panel" : "Main"));
            QDir().mkpath(folder);
            const QString path = folder + "/Sheet.prj";
            int objects = 0;
            {
                PanelProject project;
                SheetBuilder build(project.Sheet());
                TIOBauteil* component = build.Place("TBTSchalter", 2000, 3000);
                ASSERT_NE(component, nullptr);
                project.Show(component, QRect(20, 40, 0, 0));
                build.Place("TBTAnd", 4000, 2000);
                build.Wire({QPoint(6000, 6000), QPoint(7000, 6000)});
                project.Save(path, kPanelBounds);
                objects = project.Sheet().ObjectCount();
            }
            const QByteArray saved = ReadFileBytes(path);
            ProgramRun program(folder, "marlivox40");
            ASSERT_TRUE(start(program, {path}));
            const auto editing = [this] { return session.Panel(false); };
            const auto mainWindow = [this] { return session.MainWindow(); };
            ASSERT_TRUE(WaitFor([&] { return !mainWindow().isEmpty(); }, kProgramStartLimitMs))
                << describe(program);
            // F12 shows the panel (it may have come with the project already).
            ASSERT_TRUE(session.PressUntil(
                mainWindow, QStringLiteral("F12"), [&] { return !editing().isEmpty(); }, kLimitMs))
                << describe(program);
            typeInto(mainWindow(), QStringLiteral("ctrl+a"));
            QThread::msleep(kPauseMs);
            const QString into = inPanel ? editing() : mainWindow();
            session.Tool("xdotool", {"windowactivate", "--sync", into});
            ASSERT_TRUE(waitActive([&] { return into; })) << describe(program);
            QThread::msleep(kPauseMs);
            type(QString::fromLatin1(key));
            QThread::msleep(kPauseMs);
            EXPECT_EQ(activeWindow(), into) << describe(program);
            if (inPanel) {
                closeWith(program.Process(), mainWindow);
                EXPECT_EQ(ReadFileBytes(path), saved) << "the project changed";
            } else {
                // The main window's own keys act: the sheet changes (saved with Ctrl+S) or its grid does.
                ASSERT_TRUE(QFile::remove(path));
                EXPECT_TRUE(session.PressUntil(
                    mainWindow, QStringLiteral("ctrl+s"), [&] { return QFile::exists(path); }, kLimitMs))
                    << describe(program);
                closeWith(program.Process(), mainWindow);
                if (QString::fromLatin1(key) == "ctrl+Delete") {
                    PanelProject reader;
                    reader.Open(path);
                    EXPECT_EQ(reader.Sheet().ObjectCount(), objects - 1) << "the loose wire stayed";
                }
            }
            EXPECT_EQ(raster(folder),
                      QString::fromLatin1(!inPanel && QString::fromLatin1(key) == "ctrl+g" ? "1" : "0"))
                << "the sheet's grid";
        }
}
