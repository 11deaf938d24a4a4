// Projects whose names hold "ß", "µ", "ä" and "½", in the real program in German under openbox, keys through
// the X server at a person's pace:
// - Started with the project's path and " /RUN" (in any case, also from a folder whose name begins with
//   "Run"), the program runs it. F2 proposes the settings file under the project's name in the code page's
//   upper case ("ß" and "µ" stay, "ä" becomes "Ä"), the stop writes the run-state file under that name, and
//   the compile command proposes the same name in lower case.
// - "Straße.prj" and "Strasse.prj" in one folder keep their own run states through runs of each.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "core/component.h"
#include "core/hotkey.h"
#include "panel/fp_element.h"
#include "platform/ini_file.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;
// The pause a person leaves between two keys.
constexpr int kPauseMs = 400;

QString Utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// A switch on the panel whose hot key Alt+D toggles it during a run; "Remember last setting" on, so that its
// state is in the run-state file after the run.
void WriteSwitchProject(const QString& path)
{
    PanelProject project;
    SheetBuilder build(project.Sheet());
    TIOBauteil* component = build.Place("TBTSchalter", 2000, 2000);
    ASSERT_NE(component, nullptr);
    TFP_Element* element = project.Show(component, QRect(20, 40, 0, 0));
    ASSERT_TRUE(element && !element->Hotkeys.empty());
    element->Hotkeys[0].SetKey('D');
    element->Hotkeys[0].SetShiftState(kAltBit);
    element->Hotkeys[0].SetListIndex(1); // "= TOG"
    QDir().mkpath(QFileInfo(path).path());
    project.Save(path, QRect(40, 60, 400, 240));
}

// The switch's "Status" in a run-state file: its section is the panel's title and the designator below
// "MainModul"; empty while there is none.
QString SwitchStatus(const QString& stateFile)
{
    const IniFile file(stateFile);
    const QRegularExpression name(QStringLiteral("^MainModul\\.Frontplatte\\.\\D+1$"));
    for (const QString& section : file.ReadSections())
        if (name.match(section).hasMatch())
            return file.ReadString(section, "Status");
    return QString();
}

class ProjectNames : public WindowManagerTest {
protected:
    // The program copied into `folder`, German, started on the display with `args`.
    bool start(ProgramRun& program, const QString& folder, const QStringList& args) const
    {
        IniFile sprache(folder + "/SPRACHE.INI");
        sprache.WriteInteger("Sprache", "Sprache", 0);
        if (!sprache.UpdateFile())
            return false;
        QProcessEnvironment env = session.ProgramEnvironment(program.Process().processEnvironment());
        env.insert("LANG", "de_DE.UTF-8");
        env.insert("LC_ALL", "de_DE.UTF-8");
        program.Process().setProcessEnvironment(env);
        return program.Copied() && program.Start(args);
    }
    QString running() const { return session.Panel(true); }
    QString editing() const { return session.Panel(false); }
    QString activeWindow() const { return session.ActiveWindow(); }
    void type(const QString& key) const { session.Tool("xdotool", {"key", key}); }
    // A window of the program other than the panel and the main window has the keys: the dialog a key opened.
    QString dialog(const QString& from) const
    {
        const QString w = activeWindow();
        return !w.isEmpty() && w != from && w != session.MainWindow() && session.Mapped(w) ? w : QString();
    }
    std::string describe(ProgramRun& program) const
    {
        return "the active window is \"" +
               session.Tool("xdotool", {"getwindowname", activeWindow()}).value_or(QString()).trimmed().toStdString() +
               "\"\n" + session.Describe() + program.Output().toStdString();
    }
    // Started with `args`, the program runs the project; `during` acts in the run, Esc stops it, Alt+F4 ends
    // the program.
    void runOnce(const QString& folder, const QStringList& args, const std::function<void()>& during = {})
    {
        // The copy of an earlier run goes on.
        ProgramRun program(folder, "marlivox40",
                           QFileInfo::exists(folder + "/marlivox40") ? ProgramRun::Binary::Existing
                                                                     : ProgramRun::Binary::Copy);
        ASSERT_TRUE(start(program, folder, args));
        ASSERT_TRUE(session.WaitActive([this] { return running(); }, kProgramStartLimitMs))
            << "no run\n" << describe(program);
        if (during)
            during();
        ASSERT_TRUE(session.PressUntil([this] { return running(); }, QStringLiteral("Escape"),
                                       [this] { return !editing().isEmpty(); }, kLimitMs))
            << describe(program);
        closeWith(program.Process(), [this] { return session.MainWindow(); });
    }
};

} // namespace

// Each project in its folder, started with its path and the run parameter in the case given, runs; F2 and
// Return write the settings file under the proposed name, Esc writes the run-state file, and the compile
// command with Return compiles into the folder and under the name it proposes.
TEST_F(ProjectNames, StartedWithRunItRunsAndNamesItsFilesInTheCodePagesCase)
{
    const struct {
        const char* folder;  // below the program's folder
        const char* project; // the file's name without ".prj"
        const char* run;     // the parameter after the path
        const char* upper;   // the settings and run-state files' name
        const char* lower;   // the compiler's folder and executable name
    } cases[] = {
        {"Maße", "Straße", "/RUN", "STRAßE", "straße"},
        {"Maße", "Strom 5µA", "/run", "STROM 5µA", "strom 5µa"},
        {"Maße/Rundgang", "Übung Straße ½", "/Run", "ÜBUNG STRAßE ½", "übung straße ½"},
        {"Größe", "Gerät", "/RUN", "GERÄT", "gerät"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.project) + " " + c.run);
        const QString folder = dir.filePath(QString::number(++n));
        const QString projectFolder = folder + "/" + Utf8(c.folder) + "/";
        const QString project = projectFolder + Utf8(c.project) + ".prj";
        WriteSwitchProject(project);
        if (HasFatalFailure())
            return;
        const QString upper = Utf8(c.upper);
        const QString lower = Utf8(c.lower);

        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(start(program, folder, {project, Utf8(c.run)}));
        const auto inRun = [this] { return running(); };
        ASSERT_TRUE(session.WaitActive(inRun, kProgramStartLimitMs)) << "no run\n" << describe(program);

        // F2: the save dialog proposes the name; Return takes it.
        const QString settings = projectFolder + upper + ".EST";
        QString saveDialog;
        ASSERT_TRUE(session.PressUntil(inRun, QStringLiteral("F2"),
                                       [&] { return !(saveDialog = dialog(running())).isEmpty(); }, kLimitMs))
            << "no dialog\n" << describe(program);
        QThread::msleep(kPauseMs);
        EXPECT_TRUE(session.PressUntil([&] { return saveDialog; }, QStringLiteral("Return"),
                                       [&] { return QFileInfo::exists(settings); }, kLimitMs))
            << describe(program);
        EXPECT_EQ(QDir(projectFolder).entryList({"*.EST"}, QDir::Files), QStringList{upper + ".EST"});
        EXPECT_EQ(IniFile(settings).ReadString("Marlivox", "Project"), upper);
        ASSERT_TRUE(session.WaitActive(inRun, kLimitMs)) << describe(program);

        QThread::msleep(kPauseMs);
        ASSERT_TRUE(session.PressUntil(inRun, QStringLiteral("Escape"), [this] { return !editing().isEmpty(); },
                                       kLimitMs))
            << describe(program);
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(projectFolder + upper + "_Default.set"); }, kLimitMs));
        EXPECT_EQ(QDir(projectFolder).entryList({"*_Default.set"}, QDir::Files), QStringList{upper + "_Default.set"});

        // Datei → Compilieren..., Return on its proposal.
        const QString executable = projectFolder + "compilation_" + lower + "/" + lower;
        const auto main = [this] { return session.MainWindow(); };
        const auto compiler = [this] {
            const QStringList found = session.VisibleWindows(QStringLiteral("^Compiler$"));
            return found.size() == 1 ? found.first() : QString();
        };
        QElapsedTimer since;
        since.start();
        while (compiler().isEmpty() && since.elapsed() < kLimitMs) {
            session.Tool("xdotool", {"windowactivate", "--sync", main(), "key", "alt+d"});
            QThread::msleep(kPauseMs);
            type(QStringLiteral("c"));
            // A key the window system lost: the user closes what came and begins again.
            if (!WaitFor([&] { return !compiler().isEmpty(); }, kRetypeAfterMs))
                type(QStringLiteral("Escape"));
        }
        ASSERT_FALSE(compiler().isEmpty()) << "no compile dialog\n" << describe(program);
        QThread::msleep(kPauseMs);
        EXPECT_TRUE(session.PressUntil(compiler, QStringLiteral("Return"),
                                       [&] { return QFileInfo(executable).isExecutable(); }, kProgramStartLimitMs))
            << describe(program);
        EXPECT_EQ(QDir(projectFolder).entryList({"compilation_*"}, QDir::Dirs), QStringList{"compilation_" + lower});
        QThread::msleep(kPauseMs);
        EXPECT_TRUE(session.PressUntil(compiler, QStringLiteral("Escape"), [&] { return compiler().isEmpty(); },
                                       kLimitMs))
            << describe(program);
        closeWith(program.Process(), main);
    }
}

// Two projects whose names differ in "ß" and "ss", in one folder: the switch toggled in a run of "Straße"
// stays on for it, a run of "Strasse" starts with its own (off) and leaves "Straße"'s alone, and the next run
// of "Straße" starts with it on again.
TEST_F(ProjectNames, StrasseAndStrasseWithSharpSKeepTheirOwnStates)
{
    const QString folder = dir.filePath("prog");
    const QString sharp = folder + "/Maße/Straße.prj";
    const QString plain = folder + "/Maße/Strasse.prj";
    WriteSwitchProject(sharp);
    WriteSwitchProject(plain);
    if (HasFatalFailure())
        return;
    const QString sharpStates = folder + "/Maße/STRAßE_Default.set";
    const QString plainStates = folder + "/Maße/STRASSE_Default.set";

    // The switch turned on in a run of "Straße". A key the busy window system lost leaves it off: the user
    // sees that and does it again in the next run.
    for (int attempt = 0; attempt < 3 && SwitchStatus(sharpStates) != "1"; ++attempt) {
        runOnce(folder, {sharp, "/RUN"}, [this] {
            QThread::msleep(kPauseMs);
            type(QStringLiteral("alt+d"));
            QThread::msleep(kPauseMs);
        });
        if (HasFatalFailure())
            return;
    }
    ASSERT_EQ(SwitchStatus(sharpStates), "1");
    EXPECT_FALSE(QFileInfo::exists(plainStates));

    runOnce(folder, {plain, "/RUN"});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(SwitchStatus(plainStates), "0") << "Strasse started with Straße's state";
    EXPECT_EQ(SwitchStatus(sharpStates), "1");

    runOnce(folder, {sharp, "/run"});
    if (HasFatalFailure())
        return;
    EXPECT_EQ(SwitchStatus(sharpStates), "1") << "Straße lost its state";
    EXPECT_EQ(SwitchStatus(plainStates), "0");
}
