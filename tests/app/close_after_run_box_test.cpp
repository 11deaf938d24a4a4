// A close the window manager asks right after a box the run showed by itself was closed is carried out where
// the person is, however busy the machine: the real program in German under openbox, beside processes
// spinning on every processor, keys and clicks through xdotool at a person's pace. The box stands over the
// panel (an e-mail the server refused after the stop, the run's start that cannot make a recorder's file, the
// run's stop that cannot write the run-state file); the person closes it (Return, Escape, its close box, a
// click on OK), clicks the main window's title bar 0.2 s later and types Alt+F4 0.1 s after that: the program
// ends. Alt+F4 typed with no click, once the panel has the keys again, is the panel's: a stopped panel goes,
// a running one stops, and the program goes on.
//
// A machine too busy to give the program and the window manager a processor for a while is made so by holding
// them (SIGSTOP) while the person acts: the window manager then takes in the click and the key together and
// closes the window it knew with the keys, the box, and the program closes the box and only then gets that
// close; or the program goes on first and hands the keys on to the panel while the window manager has still
// to take in the person's click on the main window, which keeps the keys all the same.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include <QDir>
#include <QProcess>
#include <QThread>

#include "app/program_runner.h"
#include "app/run_boxes.h"
#include "app/window_manager_session.h"
#include "support/busy_machine.h"
#include "support/smtp_peer.h"

using namespace mx;
using namespace mx::test;

namespace {

// Generous for a machine busy with other work; each wait ends as soon as its condition holds.
constexpr int kLimitMs = 120000;
// Processes spinning beside the program, more than the machine has processors.
constexpr int kBusyLoops = 12;

using Close = BoxClose;
// Where the person types Alt+F4: the main window after a click on its title bar, or (no click) the panel.
enum class Next { MainWindow, Panel };
// Who the busy machine holds while the person acts, and who goes on first: the window manager going on first
// takes in the click and the key together; the program going on first closes the box before the window
// manager has taken in the click, and the person types Alt+F4 once the main window has the keys.
enum class Held { Nobody, WindowManagerGoesOnFirst, ProgramGoesOnFirst };

struct Row {
    Close close;
    const char* closeName;
    Next next;
    Held held;
};
const Row kRows[] = {
    {Close::Return, "Return", Next::MainWindow, Held::Nobody},
    {Close::Escape, "Escape", Next::MainWindow, Held::Nobody},
    {Close::CloseBox, "its close box", Next::MainWindow, Held::Nobody},
    {Close::OkButton, "a click on OK", Next::MainWindow, Held::Nobody},
    {Close::Return, "Return", Next::Panel, Held::Nobody},
    {Close::Return, "Return", Next::MainWindow, Held::WindowManagerGoesOnFirst},
    {Close::Escape, "Escape", Next::MainWindow, Held::WindowManagerGoesOnFirst},
    {Close::CloseBox, "its close box", Next::MainWindow, Held::WindowManagerGoesOnFirst},
    {Close::Return, "Return", Next::MainWindow, Held::ProgramGoesOnFirst},
    {Close::Escape, "Escape", Next::MainWindow, Held::ProgramGoesOnFirst},
};

std::string Describe(const Row& row)
{
    const char* held = row.held == Held::Nobody                     ? ""
                       : row.held == Held::WindowManagerGoesOnFirst ? ", the window manager going on first"
                                                                    : ", the program going on first";
    return std::string("the box closed with ") + row.closeName + ", then Alt+F4 in the " +
           (row.next == Next::MainWindow ? "main window" : "panel") + held;
}

bool Ended(QProcess& process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(50);
}

// The program and the window manager held while it stands; each goes on at the latest when it goes.
class Hold {
public:
    Hold(qint64 program, const WindowManagerSession& session) : m_program(pid_t(program)), m_session(session)
    {
        ::kill(m_program, SIGSTOP);
        m_session.HoldWindowManager(true);
    }
    ~Hold()
    {
        goOn(m_program);
        m_session.HoldWindowManager(false);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void ProgramGoesOn() { goOn(m_program); }
    void WindowManagerGoesOn() { m_session.HoldWindowManager(false); }

private:
    static void goOn(pid_t& pid)
    {
        if (pid > 0)
            ::kill(pid, SIGCONT);
        pid = 0;
    }
    pid_t m_program;
    const WindowManagerSession& m_session;
};

class CloseAfterARunBox : public WindowManagerTest {
protected:
    void SetUp() override
    {
        WindowManagerTest::SetUp();
        m_busy = std::make_unique<BusyLoops>(kBusyLoops);
    }
    void TearDown() override { m_busy.reset(); }

    std::string active() const { return ActiveWindowText(session); }

    // Starts the program on the project, brings up the box (`showBox`: what the person does until it
    // stands) and walks the row: the program ends, or goes on after the panel's Alt+F4 (`runStops`: the
    // panel is a stopped one then).
    void walk(ProgramRun& program, const QStringList& args, const Row& row, bool runStops,
              const std::function<bool()>& showBox)
    {
        ASSERT_TRUE(program.Start(args));
        ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty() && !session.MainWindow().isEmpty(); },
                            kLimitMs))
            << program.Output().toStdString() << session.Describe();
        ASSERT_TRUE(showBox()) << active() << program.Output().toStdString();
        const QString shown = EnterRunBox(session, kLimitMs);
        ASSERT_FALSE(shown.isEmpty()) << "no box with the keys\n"
                                      << program.Output().toStdString() << active();
        const QString main = session.MainWindow();
        const bool inMain = row.next == Next::MainWindow;
        // The close, the person's pauses, the click and the key in one command: each comes when it is meant
        // to, however busy the machine. Without a hold the person types Alt+F4 once the window has the keys,
        // as they see it.
        QStringList acts = BoxCloseArgs(session, row.close, shown);
        if (inMain)
            acts += QStringList{"sleep", "0.2"} + ClickArgs(session.TitleBar(main).value_or(QPoint()), 0);
        if (row.held == Held::WindowManagerGoesOnFirst)
            acts += QStringList{"sleep", "0.1", "key", "alt+F4"};
        const auto target = [&] { return inMain ? main : session.Panel(!runStops); };
        QThread::msleep(kPersonsPauseMs);
        if (row.held == Held::WindowManagerGoesOnFirst) {
            Hold hold(program.Process().processId(), session);
            ASSERT_TRUE(session.Tool("xdotool", acts).has_value());
            hold.WindowManagerGoesOn();
            // It takes in the click before the key: once the main window is its active one it has sent its
            // close.
            ASSERT_TRUE(session.WaitActive(target, kLimitMs)) << active();
        } else {
            if (row.held == Held::ProgramGoesOnFirst) {
                Hold hold(program.Process().processId(), session);
                ASSERT_TRUE(session.Tool("xdotool", acts).has_value());
                hold.ProgramGoesOn();
                ASSERT_TRUE(WaitFor([&] { return !session.Mapped(shown); }, kLimitMs)) << "the box stayed";
            } else {
                ASSERT_TRUE(session.Tool("xdotool", acts).has_value());
            }
            ASSERT_TRUE(session.WaitActive(target, kLimitMs))
                << "the window the person went to has not the keys; " << active();
            ASSERT_TRUE(session.Tool("xdotool", {"sleep", "0.1", "key", "alt+F4"}).has_value());
        }
        if (inMain) {
            EXPECT_TRUE(WaitFor([&] { return Ended(program.Process()); }, kLimitMs))
                << "Alt+F4 in the main window did not end the program; " << active()
                << program.Output().toStdString();
            EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
        } else {
            // A stopped panel goes, a running one stops; the program goes on.
            EXPECT_TRUE(WaitFor([&] { return session.Panel(false).isEmpty() == runStops; }, kLimitMs))
                << "Alt+F4 did not reach the panel; " << active();
            EXPECT_FALSE(Ended(program.Process())) << "Alt+F4 reached the main window";
            if (!Ended(program.Process()))
                closeWith(program.Process(), [this] { return session.MainWindow(); });
        }
        if (!Ended(program.Process())) {
            program.Process().kill();
            program.Process().waitForFinished(5000);
        }
    }

    // The program in `folder` on the project with " /RUN", through every row.
    void walkAll(const QString& folder, const QString& project, bool runStops,
                 const std::function<bool()>& showBox)
    {
        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(program.Copied());
        program.Process().setProcessEnvironment(
            session.ProgramEnvironment(program.Process().processEnvironment()));
        for (const Row& row : kRows) {
            SCOPED_TRACE(Describe(row));
            walk(program, {project, "/RUN"}, row, runStops, showBox);
            if (HasFatalFailure())
                return;
        }
    }

    std::unique_ptr<BusyLoops> m_busy;
};

} // namespace

// The e-mail the run's first step handed over is refused by its server once the run was stopped (Esc in the
// panel): the box stands over the stopped panel.
TEST_F(CloseAfterARunBox, AfterTheBoxOfARefusedMail)
{
    int tryNumber = 0;
    for (const Row& row : kRows) {
        SCOPED_TRACE(Describe(row));
        const QString folder = dir.filePath(QStringLiteral("mail-%1").arg(++tryNumber));
        const QString out = folder + "/mail";
        ASSERT_TRUE(QDir().mkpath(out));
        // The server answers the greeting once told, and then refuses the recipient.
        SmtpServer server(
            out, {"--mode", "plain", "--answer-when-told", "--answer-after", "12", "--refuse-recipient"});
        ASSERT_NE(server.port, 0);
        WriteMailProject(folder + "/Anlage.prj", server.port, folder + "/Bericht.txt", false);
        ASSERT_FALSE(HasFatalFailure());
        ProgramRun program(folder, "marlivox40");
        ASSERT_TRUE(program.Copied());
        program.Process().setProcessEnvironment(
            session.ProgramEnvironment(program.Process().processEnvironment()));
        walk(program, {folder + "/Anlage.prj", "/RUN"}, row, true, [&] {
            if (!WaitFor([&] { return server.Said("EHLO", 50) > 0; }, kLimitMs) ||
                !session.PressUntil([&] { return session.Panel(true); }, QStringLiteral("Escape"),
                                    [&] { return !session.Panel(false).isEmpty(); }, kLimitMs))
                return false;
            server.Answer();
            return WaitFor([&] { return server.Said("REFUSED", 50) > 0; }, kLimitMs);
        });
        if (HasFatalFailure())
            return;
    }
}

// The run's start cannot make a recorder's file: the box stands over the running panel.
TEST_F(CloseAfterARunBox, AfterTheBoxOfTheRunsStart)
{
    const QString folder = dir.filePath("prog");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteStartBoxProject(folder);
    ASSERT_FALSE(HasFatalFailure());
    walkAll(folder, folder + "/Start.prj", false, [] { return true; });
}

// The run's stop (Esc in the panel) cannot write the run-state file: the box stands over the stopped panel.
TEST_F(CloseAfterARunBox, AfterTheBoxOfTheRunsStop)
{
    const QString folder = dir.filePath("prog");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteStopBoxProject(folder);
    ASSERT_FALSE(HasFatalFailure());
    walkAll(folder, folder + "/Stop.prj", true, [this] {
        return session.PressUntil([this] { return session.Panel(true); }, QStringLiteral("Escape"),
                                  [this] { return !session.Panel(false).isEmpty(); }, kLimitMs);
    });
}
