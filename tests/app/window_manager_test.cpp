// The real program's front-panel window under a real window manager (openbox on a private Xvfb display): a
// run started with the project shows the panel at every start, and the panel window's stored size comes back
// exactly as stored, in the editor and in a compiled program; the run's keys are the panel's however the run
// starts.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/gates_project.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/files/recorder.h"
#include "core/compiler.h"
#include "core/folders.h"
#include "core/project_file.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/compile_dlg.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Generous limits for a busy machine (with every core busy a start of the program took 16 s and more); every
// wait ends as soon as its condition holds.
constexpr int kPanelLimitMs = 90000;
constexpr int kStopLimitMs = 20000;
// A stored window block of 40,60 500x350.
const QRect kStoredRect(40, 60, 500, 350);
const std::string kStored = "40,60 500x350";

// Window bounds as left,top width x height (readable in a failure).
std::string BoundsText(const QRect& r)
{
    return std::to_string(r.x()) + ',' + std::to_string(r.y()) + ' ' + std::to_string(r.width()) + 'x' +
           std::to_string(r.height());
}

QDateTime ModifiedAt(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

// The window section's bounds of a run-state file.
QRect StoredBounds(const QString& runStateFile)
{
    IniFile file(runStateFile);
    return QRect(file.ReadInteger("Marlivox", "Left", -1), file.ReadInteger("Marlivox", "Top", -1),
                 file.ReadInteger("Marlivox", "Width", -1), file.ReadInteger("Marlivox", "Height", -1));
}

// The window block's bounds of a project file (comp.mod in its own mode).
QRect ProjectBounds(const QString& path, bool compMod = false)
{
    PanelProject reader;
    ScopedCompModMode mode(compMod);
    reader.Open(path);
    return reader.Window().Bounds();
}

class WindowManager : public WindowManagerTest {
protected:
    // Esc typed into the running panel stops the run: the panel takes its design border again.
    bool stopWithEscape()
    {
        return session.PressUntil([this] { return session.Panel(true); }, QStringLiteral("Escape"),
                                  [this] { return !session.Panel(false).isEmpty(); }, kStopLimitMs);
    }
    void expectMainWindowOnTheScreen(const char* scale, const QRect& screen);
    // The program started on this display at the desktop scale `scale` ("1", "2").
    bool startAtScale(ProgramRun& program, const char* scale, const QStringList& args)
    {
        QProcessEnvironment env = session.ProgramEnvironment(program.Process().processEnvironment());
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(scale));
        program.Process().setProcessEnvironment(env);
        return program.Start(args);
    }
};

// A small panel project (a switch and its LED) with "Remember last setting" on, the window at `bounds`.
void WritePanelProject(const QString& path, const QRect& bounds, PanelProject& project)
{
    SheetBuilder build(project.Sheet());
    build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
    project.ShowInRow(20, 40, 80);
    ASSERT_TRUE(project.Window().RememberLastSetting());
    project.Save(path, bounds);
}

} // namespace

// The README's command, started again and again: every start shows the front panel in its run form, and Esc
// typed into it stops the run.
TEST_F(WindowManager, DemoStartedWithRunShowsItsPanelEveryTime)
{
    constexpr int kStarts = 25;
    QDir().mkpath(dir.filePath("prog"));
    const QString project = dir.filePath("prog/Demo.prj");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(mx::test::SourcePath("examples/Demo.prj")), project));
    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));

    int missing = 0;
    for (int start = 1; start <= kStarts; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(program.Start({project, "/RUN"}));
        if (!WaitFor([&] { return !session.Panel(true).isEmpty(); }, kPanelLimitMs)) {
            ++missing;
            ADD_FAILURE() << "no front panel on the screen during the run";
            program.Process().kill();
            program.Process().waitForFinished(5000);
            continue;
        }
        EXPECT_TRUE(stopWithEscape()) << session.Describe();
        closeWith(program.Process(), [this] { return session.MainWindow(); });
        EXPECT_EQ(program.Process().exitCode(), 0) << program.Output().toStdString();
    }
    EXPECT_EQ(missing, 0);
}

// A project opened from the command line, run, stopped and closed again and again keeps its panel window's
// place and size in the run-state file (and in the backup each start writes).
TEST_F(WindowManager, EditorKeepsThePanelWindowsStoredBoundsThroughRuns)
{
    QDir().mkpath(dir.filePath("prog"));
    const QString path = dir.filePath("prog/Window.prj");
    {
        PanelProject project;
        WritePanelProject(path, kStoredRect, project);
    }
    ASSERT_EQ(BoundsText(ProjectBounds(path)), kStored);
    const QString runState = dir.filePath("prog/WINDOW_Default.set");
    const QString backup = dir.filePath("prog/Backup.prj");
    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const QDateTime before = ModifiedAt(backup);
        ASSERT_TRUE(program.Start({path, "/RUN"}));
        ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty(); }, kPanelLimitMs))
            << program.Output().toStdString();
        ASSERT_TRUE(stopWithEscape()) << session.Describe();
        closeWith(program.Process(), [this] { return session.MainWindow(); });
        EXPECT_EQ(BoundsText(StoredBounds(runState)), kStored);
        // Each start saves the project as the backup.
        EXPECT_NE(ModifiedAt(backup), before);
        EXPECT_EQ(BoundsText(ProjectBounds(backup)), kStored);
    }
}

// The same project compiled: the program that reads "comp.mod" keeps the window's place and size in its
// run-state file and in the "comp.mod" it writes back at its end.
TEST_F(WindowManager, CompiledProgramKeepsThePanelWindowsStoredBoundsThroughRuns)
{
    MessageCapture messages;
    QString folder, exe;
    {
        QDir().mkpath(dir.filePath("prog"));
        QDir().mkpath(dir.filePath("work"));
        SetProgramFolder(dir.filePath("prog/"));
        SetUserDataFolder(dir.filePath("user/"));
        PanelProject project;
        WritePanelProject(dir.filePath("work/Window.prj"), kStoredRect, project);
        SetProjectFolder(dir.filePath("work/"));
        // The compiler writes the panel's state as the editor's panel window holds it.
        TProgramCompilerServices services(&project.Window());
        TProjectCompiler compiler(project.Project(), &services);
        compiler.Executable = ProgramBinary();
        folder = DefaultCompileFolder(project.Project().FileName(), ProjectFolder());
        exe = compiler.Compile(folder, DefaultExecutableName(project.Project().FileName()));
        EXPECT_EQ(compiler.Failures(), 0) << compiler.Log.join('\n').toStdString();
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
    }
    ASSERT_FALSE(exe.isEmpty());
    const QString runState = folder + "COMP_Default.set";
    EXPECT_EQ(BoundsText(StoredBounds(runState)), kStored);

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        QProcess program;
        QProcessEnvironment env = session.ProgramEnvironment(QProcessEnvironment::systemEnvironment());
        env.insert("HOME", dir.filePath("home"));
        env.insert("XDG_DATA_HOME", dir.filePath("home/.local/share"));
        env.insert("XDG_RUNTIME_DIR", dir.filePath("home/run"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setWorkingDirectory(dir.filePath("home"));
        const QDateTime before = ModifiedAt(folder + "comp.mod");
        program.start(exe, {});
        ASSERT_TRUE(program.waitForStarted(kToolLimitMs));
        ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty(); }, kPanelLimitMs))
            << program.readAll().toStdString();
        // Closing the panel ends a compiled program: the run stops and "comp.mod" is written back.
        closeWith(program, [this] { return session.Panel(true); });
        EXPECT_EQ(program.exitCode(), 0) << program.readAll().toStdString();
        EXPECT_NE(ModifiedAt(folder + "comp.mod"), before);
        EXPECT_EQ(BoundsText(StoredBounds(runState)), kStored);
        EXPECT_EQ(BoundsText(ProjectBounds(folder + "comp.mod", true)), kStored);
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// A compiled program in a folder its user cannot write (another user's when the tests run as root, for whom
// no permission bit stops a write), with "Letzte Einstellung merken" on, ended by its stop component: no box
// comes up while it closes, its own folder stays as compiled, and what it keeps goes to its per-user folder,
// made when first needed: the run and panel state ("COMP_Default.set"), comp.mod and the byte writer's Data
// file. The next start reads them back: the counter goes on from where it stopped, the writer appends.
TEST_F(WindowManager, ReadOnlyCompiledProgramKeepsItsStateInThePerUserFolder)
{
    MessageCapture messages;
    QString exe;
    {
        QDir().mkpath(dir.filePath("prog"));
        QDir().mkpath(dir.filePath("work"));
        SetProgramFolder(dir.filePath("prog/"));
        SetUserDataFolder(dir.filePath("user/"));
        PanelProject project;
        BuildGatesCircuit(project.Sheet());
        AddStopAndByteWriter(project.Sheet());
        project.ShowInRow(20, 40, 40);
        ASSERT_TRUE(project.Window().RememberLastSetting());
        project.Save(dir.filePath("work/Station.prj"), kStoredRect);
        SetProjectFolder(dir.filePath("work/"));
        TProgramCompilerServices services(&project.Window());
        TProjectCompiler compiler(project.Project(), &services);
        compiler.Executable = ProgramBinary();
        exe =
            compiler.Compile(DefaultCompileFolder(project.Project().FileName(), ProjectFolder()), "station");
        EXPECT_EQ(compiler.Failures(), 0) << compiler.Log.join('\n').toStdString();
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
    }
    ASSERT_EQ(exe, dir.filePath("work/compilation_station/station"));
    const QString folder = QFileInfo(exe).absolutePath();
    // Its per-user folder is its program folder's own.
    const QString user =
        dir.filePath("user-home/.local/share/marlivox40/programs") + QFileInfo(folder).canonicalFilePath() + "/";

    ProgramRun program(folder, "station", ProgramRun::Binary::Existing);
    ASSERT_TRUE(program.Copied());
    QDir(folder + "/home").removeRecursively(); // its home lies outside its folder
    program.UseHome(dir.filePath("user-home"));
    program.AsUnprivilegedUser();
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));
    // Its user reaches it through the test's folders.
    for (QString path = folder; path.startsWith(dir.path()); path = QFileInfo(path).absolutePath())
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ReadGroup |
                                        QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
    const auto compiled = FilesBelow(folder);
    ASSERT_EQ(compiled.count("comp.mod"), 1u);
    ASSERT_EQ(compiled.count("COMP_Default.set"), 1u);
    SetWritable(folder, false);
    struct Restore {
        QString folder;
        ~Restore() { SetWritable(folder, true); }
    } restore{folder};

    int counted = 0;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start == 1 ? "first start" : "second start");
        ASSERT_TRUE(program.Start({}));
        // Every window that comes up besides the panel, until the program has ended.
        QStringList others;
        const bool ended = WaitFor(
            [&] {
                for (const QString& w : session.VisibleWindows(QStringLiteral(".")))
                    if (const QString name =
                            session.Tool("xdotool", {"getwindowname", w}).value_or(QString()).trimmed();
                        name != QLatin1String("Frontplatte") && !others.contains(name))
                        others << name;
                return program.Process().state() == QProcess::NotRunning ||
                       program.Process().waitForFinished(1);
            },
            kSessionLimitMs);
        const std::string screen = ended ? std::string() : session.Describe();
        if (!ended) {
            program.Process().kill();
            program.Process().waitForFinished(5000);
        }
        const QString output = program.Output();
        ASSERT_TRUE(ended) << "held at a box? " << screen << "\n" << output.toStdString();
        EXPECT_EQ(program.Process().exitCode(), 0) << output.toStdString();
        EXPECT_EQ(others.join(", ").toStdString(), "") << "a box came up";
        EXPECT_FALSE(
            output.contains(QRegularExpression("cannot be written|could not be written|not written")))
            << output.toStdString();
        EXPECT_TRUE(FilesBelow(folder) == compiled) << "its own folder changed";

        IniFile states(user + "COMP_Default.set");
        const int count = states.ReadInteger("MAIN.Z16BIN1", "Z", -1);
        EXPECT_GT(count, counted) << "the counter goes on from where it stopped";
        counted = count;
        EXPECT_TRUE(states.SectionExists("Marlivox")) << "the panel state";
        EXPECT_GT(QFileInfo(user + "comp.mod").size(), 0);
        EXPECT_EQ(ReadFileBytes(user + "Data/BYTES.TXT"), QByteArray(start, '\xFF'));
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// A run in full screen ("Vollbild"): the panel fills the screen without a border while the run lasts; after
// Esc it is a normal window again (not maximised) at its place and size, with "Letzte Einstellung merken" on
// and off, run after run.
TEST_F(WindowManager, AFullScreenRunGivesThePanelItsPlaceBack)
{
    for (const bool remember : {true, false}) {
        SCOPED_TRACE(remember ? "Letzte Einstellung merken" : "without Letzte Einstellung merken");
        const QString folder = dir.filePath(remember ? "remember" : "forget");
        QDir().mkpath(folder);
        const QString path = folder + "/Window.prj";
        {
            PanelProject project;
            SheetBuilder build(project.Sheet());
            build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
            project.ShowInRow(20, 40, 80);
            project.Window().Options.FullScreen = true;
            project.Window().Options.AutoSave = remember;
            project.Save(path, kStoredRect);
        }
        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(program.Copied());
        program.Process().setProcessEnvironment(
            session.ProgramEnvironment(program.Process().processEnvironment()));
        ASSERT_TRUE(program.Start({path, "/RUN"}));
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            std::optional<OnScreen> full;
            ASSERT_TRUE(WaitFor(
                [&] {
                    const QString panel = session.Panel(true);
                    full = panel.isEmpty() ? std::nullopt : session.Seen(panel);
                    return full && full->frame == QRect(0, 0, 1280, 1024);
                },
                kPanelLimitMs))
                << "the panel did not fill the screen: "
                << (full ? BoundsText(full->frame) + " " + full->state.toStdString()
                         : std::string("no panel"))
                << "\n"
                << session.Describe() << program.Output().toStdString();
            ASSERT_TRUE(stopWithEscape()) << session.Describe();
            std::optional<OnScreen> seen;
            const bool back = WaitFor(
                [&] {
                    const QString design = session.Panel(false);
                    seen = design.isEmpty() ? std::nullopt : session.Seen(design);
                    return seen && seen->frame == kStoredRect && !seen->state.contains("MAXIMIZED");
                },
                kPanelLimitMs);
            EXPECT_TRUE(back) << (seen ? BoundsText(seen->frame) + " " + seen->state.toStdString()
                                       : std::string("no panel"))
                              << "\n" << session.Describe();
            if (run == 1)
                ASSERT_TRUE(session.PressUntil([this] { return session.Panel(false); }, QStringLiteral("F9"),
                                               [this] { return !session.Panel(true).isEmpty(); }, kPanelLimitMs))
                    << session.Describe();
        }
        closeWith(program.Process(), [this] { return session.MainWindow(); });
    }
}

namespace {

// The point in the middle of a window's title bar, where a double click maximises it or gives it its place
// back (openbox).
std::optional<QPoint> TitleBar(const WindowManagerSession& session, const QString& window)
{
    const std::optional<QString> props = session.Tool("xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
    const std::optional<OnScreen> seen = session.Seen(window);
    if (!props || !seen)
        return std::nullopt;
    const QRegularExpressionMatch extents =
        QRegularExpression("_NET_FRAME_EXTENTS\\(CARDINAL\\) = \\d+, \\d+, (\\d+), \\d+").match(*props);
    if (!extents.hasMatch() || extents.captured(1).toInt() < 4)
        return std::nullopt;
    return QPoint(seen->frame.center().x(), seen->frame.top() + extents.captured(1).toInt() / 2);
}

// The panel's stored window state (0 normal, 1 minimised, 2 maximised), as a reader of the project has it.
int ProjectWindowState(const QString& path)
{
    PanelProject reader;
    reader.Open(path);
    const Qt::WindowStates state = reader.Window().windowState();
    return (state & Qt::WindowMinimized) ? 1 : (state & Qt::WindowMaximized) ? 2 : 0;
}

} // namespace

// The panel window maximised with a double click on its title bar and the project saved with Ctrl+S: the file
// keeps the window's normal place and the maximised state. Opened again, as the program's project and with
// "Öffnen..." (Ctrl+L) in the running program, the panel comes up maximised, and a double click on its title bar
// gives it its normal place back; maximised again, run and saved, it keeps that place, time after time.
TEST_F(WindowManager, AMaximisedPanelReopensMaximisedAndGoesBackToItsPlace)
{
    const QString folder = dir.filePath("maximised");
    QDir().mkpath(folder);
    const QString path = folder + "/Window.prj";
    {
        PanelProject project;
        WritePanelProject(path, kStoredRect, project);
    }
    ProgramRun program(folder, "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(session.ProgramEnvironment(program.Process().processEnvironment()));
    std::optional<OnScreen> seen;
    const auto panelIs = [&](const std::function<bool(const OnScreen&)>& condition,
                             int limitMs = kPanelLimitMs) {
        return WaitFor(
            [&] {
                const QString panel = session.Panel(false);
                seen = panel.isEmpty() ? std::nullopt : session.Seen(panel);
                return seen && condition(*seen);
            },
            limitMs);
    };
    const auto where = [&] {
        return (seen ? BoundsText(seen->frame) + " " + seen->state.toStdString() : std::string("no panel")) +
               "\n" + session.Describe() + program.Output().toStdString();
    };
    const auto atItsPlace = [](const OnScreen& s) { return s.frame == kStoredRect && !s.Maximised(); };
    const auto maximised = [](const OnScreen& s) { return s.Maximised(); };
    // A double click on the panel's title bar until the panel is as `done` says. The window manager answers
    // a double click at once; one it took for two single clicks (seen with every core busy) the user gives
    // again, long after the window would have answered.
    const auto doubleClickTitle = [&](const std::function<bool(const OnScreen&)>& done) {
        constexpr int kClickAgainAfterMs = 10000;
        QElapsedTimer t;
        t.start();
        do {
            const QString panel = session.Panel(false);
            const std::optional<QPoint> title = panel.isEmpty() ? std::nullopt : TitleBar(session, panel);
            if (title)
                session.Tool("xdotool",
                             {"mousemove", QString::number(title->x()), QString::number(title->y()), "click",
                              "--repeat", "2", "--delay", "80", "1"});
            if (panelIs(done, title ? kClickAgainAfterMs : 0))
                return true;
        } while (t.elapsed() < kPanelLimitMs);
        return false;
    };
    // Maximised, run with F9 and stopped with Esc ("Letzte Einstellung merken" keeps the normal place in the
    // run-state file), saved with Ctrl+S in the main window; the program closed.
    const QString runState = folder + "/WINDOW_Default.set";
    const auto maximiseAndSave = [&] {
        ASSERT_TRUE(doubleClickTitle(maximised)) << "not maximised: " << where();
        ASSERT_TRUE(session.PressUntil([this] { return session.Panel(false); }, QStringLiteral("F9"),
                                       [this] { return !session.Panel(true).isEmpty(); }, kPanelLimitMs))
            << session.Describe();
        ASSERT_TRUE(stopWithEscape()) << session.Describe();
        EXPECT_TRUE(panelIs(maximised)) << "after the run: " << where();
        EXPECT_TRUE(WaitFor([&] { return BoundsText(StoredBounds(runState)) == kStored; }, kPanelLimitMs))
            << "the run-state file's place: " << BoundsText(StoredBounds(runState));
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(session.PressUntil([this] { return session.MainWindow(); }, QStringLiteral("ctrl+s"),
                                       [&] { return QFile::exists(path); }, kPanelLimitMs))
            << session.Describe();
        closeWith(program.Process(), [this] { return session.MainWindow(); });
        EXPECT_EQ(BoundsText(ProjectBounds(path)), kStored) << "the normal place";
        EXPECT_EQ(ProjectWindowState(path), 2);
    };

    ASSERT_TRUE(program.Start({path}));
    ASSERT_TRUE(panelIs(atItsPlace)) << where();
    ASSERT_NO_FATAL_FAILURE(maximiseAndSave());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        for (const bool fromTheMenu : {false, true}) {
            SCOPED_TRACE(fromTheMenu ? "opened with Ctrl+L" : "the program's project");
            if (!fromTheMenu) {
                ASSERT_TRUE(program.Start({path}));
            } else {
                // The program started without a project; Ctrl+L ("Öffnen...") asks for the file, typed into the dialog.
                ASSERT_TRUE(program.Start({}));
                const auto fresh = [this] {
                    const QStringList found = session.VisibleWindows(QStringLiteral("^Marlivox 4\\.0$"));
                    return found.size() == 1 ? found.first() : QString();
                };
                const auto openDialog = [this] {
                    const QStringList found = session.VisibleWindows(QStringLiteral("ffnen"));
                    return found.size() == 1 ? found.first() : QString();
                };
                ASSERT_TRUE(WaitFor([&] { return !fresh().isEmpty(); }, kPanelLimitMs)) << session.Describe();
                ASSERT_TRUE(session.PressUntil(fresh, QStringLiteral("ctrl+l"),
                                               [&] { return !openDialog().isEmpty(); }, kPanelLimitMs))
                    << session.Describe();
                ASSERT_TRUE(session
                                .Tool("xdotool", {"windowactivate", "--sync", openDialog(), "type", "--delay",
                                                  "20", path})
                                .has_value());
                ASSERT_TRUE(session.PressUntil(openDialog, QStringLiteral("Return"),
                                               [this] { return !session.MainWindow().isEmpty(); }, kPanelLimitMs))
                    << session.Describe();
            }
            EXPECT_TRUE(panelIs(maximised)) << "opened: " << where();
            EXPECT_TRUE(doubleClickTitle(atItsPlace)) << "restored: " << where();
            ASSERT_NO_FATAL_FAILURE(maximiseAndSave());
        }
    }
}

namespace {

// A laptop's screen.
class WindowManagerOnALaptop : public WindowManager {
protected:
    WindowManagerOnALaptop() { session.Screen = QStringLiteral("1280x800x24"); }
};

} // namespace

// A project whose panel window is stored at 30, 20, 1268 x 965, larger than the 1280 x 800 screen, opened at
// the toolkit's own scale and at scale 2: the panel's frame lies on the screen, its title bar and top-left
// corner included, in design mode, in a run started with F9 and after Esc.
TEST_F(WindowManagerOnALaptop, APanelStoredLargerThanTheScreenStaysOnIt)
{
    const QRect screen(0, 0, 1280, 800);
    for (const char* scale : {"1", "2"}) {
        SCOPED_TRACE(std::string("scale ") + scale);
        const QString folder = dir.filePath(QStringLiteral("scale") + QLatin1String(scale));
        QDir().mkpath(folder);
        const QString path = folder + "/Window.prj";
        {
            PanelProject project;
            WritePanelProject(path, QRect(30, 20, 1268, 965), project);
        }
        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(startAtScale(program, scale, {path}));
        std::optional<OnScreen> seen;
        const auto onScreen = [&](bool running) {
            return WaitFor(
                [&] {
                    const QString panel = session.Panel(running);
                    seen = panel.isEmpty() ? std::nullopt : session.Seen(panel);
                    return seen && screen.contains(seen->frame);
                },
                kPanelLimitMs);
        };
        const auto where = [&] { return seen ? BoundsText(seen->frame) : std::string("no panel"); };
        EXPECT_TRUE(onScreen(false)) << "opened: " << where() << "\n" << session.Describe();
        ASSERT_TRUE(session.PressUntil([this] { return session.Panel(false); }, QStringLiteral("F9"),
                                       [this] { return !session.Panel(true).isEmpty(); }, kPanelLimitMs))
            << session.Describe();
        EXPECT_TRUE(onScreen(true)) << "running: " << where() << "\n" << session.Describe();
        ASSERT_TRUE(stopWithEscape()) << session.Describe();
        EXPECT_TRUE(onScreen(false)) << "stopped: " << where() << "\n" << session.Describe();
        closeWith(program.Process(), [this] { return session.MainWindow(); });
    }
}

namespace {

// A laptop's screen of twice the density, which a desktop shows at scale 2.
class WindowManagerOnAHiDpiLaptop : public WindowManager {
protected:
    WindowManagerOnAHiDpiLaptop() { session.Screen = QStringLiteral("2560x1600x24"); }
};

// The editor's main window as a session on a larger screen, or on a screen left of this one that is gone,
// left it ("Settings\\EXPVOX.INI": not maximised, its place and size, in the desktop's pixels), started with a
// project at `scale`: its frame lies on the screen, its title bar and top-left corner included.
void WindowManager::expectMainWindowOnTheScreen(const char* scale, const QRect& screen)
{
    const struct {
        const char* what;
        QRect stored;
    } places[] = {
        {"right of and below the screen", QRect(1400, 900, 900, 600)},
        {"on a screen left of this one", QRect(-1500, 40, 1000, 600)},
        {"larger than the screen", QRect(20, 30, 1900, 1150)},
    };
    int n = 0;
    for (const auto& place : places) {
        SCOPED_TRACE(std::string("scale ") + scale + ", " + place.what);
        const QString folder = dir.filePath(QStringLiteral("main%1").arg(++n));
        QDir().mkpath(folder + QStringLiteral("/Settings"));
        {
            IniFile settings(folder + QStringLiteral("/Settings/EXPVOX.INI"));
            settings.WriteBool("HAUPTFENSTER", "MAX", false);
            settings.WriteInteger("HAUPTFENSTER", "X", place.stored.x());
            settings.WriteInteger("HAUPTFENSTER", "Y", place.stored.y());
            settings.WriteInteger("HAUPTFENSTER", "W", place.stored.width());
            settings.WriteInteger("HAUPTFENSTER", "H", place.stored.height());
            settings.UpdateFile();
        }
        const QString path = folder + QStringLiteral("/Window.prj");
        {
            PanelProject project;
            WritePanelProject(path, kStoredRect, project);
        }
        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(program.Copied());
        ASSERT_TRUE(startAtScale(program, scale, {path}));
        std::optional<OnScreen> seen;
        const bool onScreen = WaitFor(
            [&] {
                const QString main = session.MainWindow();
                seen = main.isEmpty() ? std::nullopt : session.Seen(main);
                return seen && screen.contains(seen->frame);
            },
            kPanelLimitMs);
        EXPECT_TRUE(onScreen) << (seen ? BoundsText(seen->frame) : std::string("no main window")) << "\n"
                              << session.Describe();
        closeWith(program.Process(), [this] { return session.MainWindow(); });
    }
}

} // namespace

// On the 1280 x 800 screen at the toolkit's own scale.
TEST_F(WindowManagerOnALaptop, AMainWindowLeftBeyondTheScreenOpensOnIt)
{
    expectMainWindowOnTheScreen("1", QRect(0, 0, 1280, 800));
}

// On a 2560 x 1600 screen at scale 2.
TEST_F(WindowManagerOnAHiDpiLaptop, AMainWindowLeftBeyondTheScreenOpensOnIt)
{
    expectMainWindowOnTheScreen("2", QRect(0, 0, 2560, 1600));
}

namespace {

// Which window has the keys.
enum class Keys { Main, RunningPanel, Panel };

const char* KeysName(Keys keys)
{
    switch (keys) {
    case Keys::Main:
        return "the main window";
    case Keys::RunningPanel:
        return "the running panel";
    case Keys::Panel:
        return "the panel being edited";
    }
    return "";
}

// One thing the user does (typed into whichever window has the keys, as the next key is), and the window that
// has the keys afterwards.
struct KeysStep {
    const char* what;
    std::function<void()> act;
    Keys keys;
};

struct KeysStart {
    const char* what;
    QString project; // in the program's folder
    QStringList args;
    std::vector<KeysStep> steps;
};

} // namespace

// Every way a run starts or stops, typed into whichever window has the keys: the run's keys are the panel's
// (F9 typed into the main window or into the panel, a project started with "/RUN", a full-screen run), Esc
// gives the panel being edited the keys, and a box of the run's start hands them back to the panel. The
// editor's first key is the sheet's: Down typed after each step leaves the run's speed ("Fast") as it was.
TEST_F(WindowManager, TheRunsWindowHasTheKeys)
{
    const QString folder = dir.filePath("prog");
    QDir().mkpath(folder);
    ASSERT_TRUE(
        QFile::copy(QString::fromUtf8(mx::test::SourcePath("examples/Demo.prj")), folder + "/Demo.prj"));
    {
        PanelProject project;
        WritePanelProject(folder + "/Full.prj", kStoredRect, project);
        project.Window().Options.FullScreen = true;
        project.Save(folder + "/Full.prj", kStoredRect);
    }
    {
        // A recorder that cannot make its file tells it at the run's start.
        PanelProject project;
        SheetBuilder build(project.Sheet());
        auto* recorder = dynamic_cast<TBTMesswertRecorder*>(build.Place("TBTMesswertRecorder", 2000, 2000));
        ASSERT_NE(recorder, nullptr);
        recorder->FilePrefix = "Fehler";
        WritePanelProject(folder + "/Record.prj", kStoredRect, project);
        ASSERT_TRUE(QDir(folder).mkpath("Data/Fehler.TXT"));
    }
    const auto activeWindow = [this] {
        return session.Tool("xdotool", {"getactivewindow"}).value_or(QString()).trimmed();
    };
    const auto type = [this](const char* key) { session.Tool("xdotool", {"key", key}); };
    const auto typeInto = [this, type](const QString& window, const char* key) {
        session.Tool("xdotool", {"windowactivate", "--sync", window});
        type(key);
    };
    const auto nothing = [] {};
    const auto f9 = [type] { type("F9"); };
    const auto escape = [type] { type("Escape"); };
    const std::vector<KeysStart> starts{
        {"Demo.prj opened",
         "Demo.prj",
         {},
         {{"the program started", nothing, Keys::Main},
          {"F9 typed into the main window", f9, Keys::RunningPanel},
          {"Esc typed into the panel", escape, Keys::Panel},
          {"F9 typed into the panel", f9, Keys::RunningPanel},
          {"Esc", escape, Keys::Panel},
          {"F9 typed into the main window again", [this, typeInto] { typeInto(session.MainWindow(), "F9"); },
           Keys::RunningPanel},
          {"Esc", escape, Keys::Panel}}},
        {"Demo.prj started with /RUN",
         "Demo.prj",
         {"/RUN"},
         {{"the program started", nothing, Keys::RunningPanel}, {"Esc", escape, Keys::Panel}}},
        {"a full-screen run started with /RUN",
         "Full.prj",
         {"/RUN"},
         {{"the program started", nothing, Keys::RunningPanel},
          {"Esc", escape, Keys::Panel},
          {"F9 typed into the main window", [this, typeInto] { typeInto(session.MainWindow(), "F9"); },
           Keys::RunningPanel},
          {"Esc", escape, Keys::Panel}}},
        {"a run whose start tells a failure, started with /RUN",
         "Record.prj",
         {"/RUN"},
         {{"the box of the start on the screen, the user in it, closed with Enter",
           [this, typeInto] {
               QString box;
               ASSERT_TRUE(WaitFor(
                   [&] {
                       const QStringList found = session.VisibleWindows(QStringLiteral("^Marlivox 4\\.0$"));
                       box = found.size() == 1 ? found.first() : QString();
                       return !box.isEmpty();
                   },
                   kPanelLimitMs))
                   << "no box\n"
                   << session.Describe();
               typeInto(box, "Return");
               EXPECT_TRUE(WaitFor(
                   [this] { return session.VisibleWindows(QStringLiteral("^Marlivox 4\\.0$")).isEmpty(); },
                   kPanelLimitMs))
                   << session.Describe();
           },
           Keys::RunningPanel},
          {"Esc", escape, Keys::Panel}}},
    };
    ProgramRun program(folder, "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));
    for (const KeysStart& start : starts) {
        SCOPED_TRACE(start.what);
        ASSERT_TRUE(program.Start(QStringList{folder + "/" + start.project} + start.args));
        ASSERT_TRUE(WaitFor([this] { return !session.MainWindow().isEmpty(); }, kPanelLimitMs))
            << program.Output().toStdString() << session.Describe();
        for (const KeysStep& step : start.steps) {
            SCOPED_TRACE(step.what);
            step.act();
            if (HasFatalFailure())
                break;
            const auto expected = [&] {
                return step.keys == Keys::Main ? session.MainWindow()
                                               : session.Panel(step.keys == Keys::RunningPanel);
            };
            EXPECT_TRUE(WaitFor(
                [&] {
                    const QString window = expected();
                    return !window.isEmpty() && activeWindow() == window;
                },
                kPanelLimitMs))
                << "not " << KeysName(step.keys) << " but "
                << session.Tool("xdotool", {"getactivewindow", "getwindowname"})
                       .value_or(QString())
                       .toStdString()
                << session.Describe();
            type("Down");
        }
        closeWith(program.Process(), [this] { return session.MainWindow(); });
        IniFile speed(folder + "/Settings/SPEED.INI");
        EXPECT_TRUE(speed.ReadBool("Speed", "Fast", true)) << "Down reached the speed box";
    }
}
