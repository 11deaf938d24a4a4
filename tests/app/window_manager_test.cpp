// The real program's front-panel window under a real window manager (openbox on a private Xvfb display): a
// run started with the project shows the panel at every start, and the panel window's stored size comes back
// exactly as stored, in the editor and in a compiled program.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "core/compiler.h"
#include "core/folders.h"
#include "core/project_file.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/compile_dlg.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Generous limits for a busy machine; every wait ends as soon as its condition holds.
constexpr int kPanelLimitMs = 30000;
constexpr int kStopLimitMs = 20000;
constexpr int kEndLimitMs = 20000;
constexpr int kToolLimitMs = 15000;
constexpr int kRetypeAfterMs = 5000;
constexpr int kSessionLimitMs = 60000;
// A stored window block of 40,60 500x350.
const QRect kStoredRect(40, 60, 500, 350);
const std::string kStored = "40,60 500x350";

bool WaitFor(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (condition())
            return true;
        if (t.elapsed() > limitMs)
            return false;
        QThread::msleep(50);
    }
}

// Runs a command to its end; its standard output, or nothing when it failed or did not end in time.
std::optional<QString> RunTool(const QString& program, const QStringList& args,
                               const QProcessEnvironment& env, int limitMs = kToolLimitMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(limitMs))
        return std::nullopt;
    if (!p.waitForFinished(limitMs)) {
        p.kill();
        p.waitForFinished(5000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// A private X display (Xvfb) with openbox managing it.
class WindowManagerSession {
public:
    explicit WindowManagerSession(const QString& home) : m_home(home) {}
    ~WindowManagerSession()
    {
        for (QProcess* p : {&m_openbox, &m_xvfb}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // Empty when the session runs; otherwise why not.
    QString Start()
    {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                return QStringLiteral("%1 is missing (scripts/setup.sh installs Xvfb, openbox, xdotool and "
                                      "x11-utils)")
                    .arg(QLatin1String(tool));
        // Xvfb names the free display it took on its standard output once it accepts clients.
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        if (!m_xvfb.waitForStarted(kToolLimitMs))
            return QStringLiteral("Xvfb did not start");
        QByteArray number;
        if (!WaitFor(
                [&] {
                    m_xvfb.waitForReadyRead(100);
                    number += m_xvfb.readAllStandardOutput();
                    return number.contains('\n') || m_xvfb.state() == QProcess::NotRunning;
                },
                kSessionLimitMs) ||
            number.trimmed().isEmpty())
            return QStringLiteral("Xvfb named no display: ") +
                   QString::fromLocal8Bit(m_xvfb.readAllStandardError());
        m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("DISPLAY", m_display);
        m_env.remove("WAYLAND_DISPLAY");
        m_env.remove("XAUTHORITY");
        m_env.insert("HOME", m_home);
        m_openbox.setProcessEnvironment(m_env);
        m_openbox.setProcessChannelMode(QProcess::MergedChannels);
        // openbox owns the screen once it names its check window and what it supports. It ends at once when
        // it cannot open the display, which happens while a display of the same number that another session
        // just gave up still holds its socket: then it is started again.
        std::optional<QString> root;
        QString said;
        int starts = 0;
        const bool managing = WaitFor(
            [&] {
                if (m_openbox.state() == QProcess::NotRunning || m_openbox.waitForFinished(1)) {
                    said += QString::fromLocal8Bit(m_openbox.readAll());
                    ++starts;
                    m_openbox.start(QStringLiteral("openbox"), {"--sm-disable"});
                    if (!m_openbox.waitForStarted(kToolLimitMs))
                        return false;
                }
                root = RunTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED"}, m_env);
                return root && root->contains("window id") && root->contains("_NET_FRAME_EXTENTS");
            },
            kSessionLimitMs);
        if (managing)
            return QString();
        said += QString::fromLocal8Bit(m_openbox.readAll());
        return QStringLiteral("openbox did not take the screen %1 (%2 starts; it said: %3; the root window: %4)")
            .arg(m_display, QString::number(starts), said, root.value_or(QStringLiteral("(no answer)")));
    }

    // The environment of a program on this display (Qt's X11 platform).
    QProcessEnvironment ProgramEnvironment(QProcessEnvironment env) const
    {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", m_display);
        env.remove("WAYLAND_DISPLAY");
        env.remove("XAUTHORITY");
        return env;
    }

    std::optional<QString> Tool(const QString& program, const QStringList& args) const
    {
        return RunTool(program, args, m_env);
    }

    // The windows on the screen (mapped, managed) whose title matches the pattern.
    QStringList VisibleWindows(const QString& titlePattern) const
    {
        // xdotool answers 1 when nothing matches.
        const std::optional<QString> ids =
            Tool("xdotool", {"search", "--onlyvisible", "--name", titlePattern});
        return ids ? ids->split('\n', Qt::SkipEmptyParts) : QStringList();
    }

    // What is on the screen, for a failure's message.
    std::string Describe() const
    {
        QStringList lines;
        for (const QString& w : VisibleWindows(QStringLiteral(".")))
            lines << w + ": " + Tool("xdotool", {"getwindowname", w}).value_or(QString()).trimmed();
        return ("windows on the screen:\n" + lines.join('\n')).toStdString();
    }

    // The window's border has a maximise button: the panel's border in design mode, not the one of a run
    // (the panel is not sizeable while running).
    bool HasMaximizeButton(const QString& window) const
    {
        // _MOTIF_WM_HINTS = flags, functions, decorations, ...; decoration bit 0x40 is the maximise button.
        const std::optional<QString> hints = Tool("xprop", {"-id", window, "_MOTIF_WM_HINTS"});
        if (!hints || !hints->contains('='))
            return false;
        const QStringList values = hints->section('=', 1).split(',', Qt::SkipEmptyParts);
        if (values.size() < 3)
            return false;
        bool ok = false;
        const uint decorations = values[2].trimmed().toUInt(&ok, 16);
        return ok && (decorations & 0x40) != 0;
    }

    // The panel window (the project's panel title) on the screen with the border of a run or of design
    // mode; empty when it is not (yet).
    QString Panel(bool running) const
    {
        for (const QString& w : VisibleWindows(QStringLiteral("^Frontplatte$")))
            if (HasMaximizeButton(w) != running)
                return w;
        return QString();
    }

    // The editor's main window (captioned with the program's title and the project); empty when it is not on
    // the screen.
    QString MainWindow() const
    {
        const QStringList found = VisibleWindows(QStringLiteral("^Marlivox 4\\.0 - "));
        return found.size() == 1 ? found.first() : QString();
    }

    // Types the key into the window (activated through the window manager, as a click on it would) until
    // `done` holds. The program may put another of its windows to the front meanwhile (the panel after a
    // stop, a progress box), which then gets the key: the user would type it again.
    bool PressUntil(const std::function<QString()>& window, const QString& key,
                    const std::function<bool()>& done, int limitMs) const
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > limitMs)
                return false;
            if (const QString w = window(); !w.isEmpty())
                Tool("xdotool", {"windowactivate", "--sync", w, "key", key});
            WaitFor(done, kRetypeAfterMs);
        }
        return true;
    }

private:
    QString m_home;
    QString m_display;
    QProcessEnvironment m_env;
    QProcess m_xvfb;
    QProcess m_openbox;
};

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

class WindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("home/run"));
        QFile::setPermissions(dir.filePath("home/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString why = session.Start();
        // Not a skip: without the window manager this behaviour goes untested.
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    }

    // Esc typed into the running panel stops the run: the panel takes its design border again.
    bool stopWithEscape()
    {
        return session.PressUntil([this] { return session.Panel(true); }, QStringLiteral("Escape"),
                                  [this] { return !session.Panel(false).isEmpty(); }, kStopLimitMs);
    }

    // Ends the program the way a user does: Alt+F4 in its window (the window manager closes it).
    void closeWith(QProcess& process, const std::function<QString()>& window)
    {
        const bool ended = session.PressUntil(
            window, QStringLiteral("alt+F4"),
            [&] { return process.state() == QProcess::NotRunning || process.waitForFinished(100); },
            kEndLimitMs);
        if (!ended) {
            ADD_FAILURE() << "the program did not end after Alt+F4\n" << session.Describe();
            process.kill();
            process.waitForFinished(5000);
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    }

    QTemporaryDir dir;
    WindowManagerSession session{dir.filePath("home")};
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
    ASSERT_TRUE(QFile::copy(QStringLiteral(MX_SOURCE_DIR "/examples/Demo.prj"), project));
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
