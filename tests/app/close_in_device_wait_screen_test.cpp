// Closing the real program while an AVR-NET-IO waits in a step for its board, as a user closes it: the program
// started in German with " /RUN" (or a compiled program), under openbox, and a close given through the X server
// once the board has the connection and the step waits for its answer: Alt+F4 or the close box of the main
// window, Alt+F4 or the close box of a compiled program's panel (its only window). The close asks the stop at
// once, as Esc does: the wait ends and the program has ended within the promised 3 s (more on a busy machine),
// far below the board's read time-out, which a close that only waited for the step would run out read by read.
// The board either takes the connection and never answers, or never takes it (its SYN is dropped).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "core/project_file.h"
#include "io/hardware_component.h"
#include "net/avr_net_io.h"
#include "support/held_back.h"

using namespace mx;
using namespace mx::test;

namespace {

// The board's read time-out: each of the step's reads would wait this long.
constexpr int kBoardTimeoutMs = 20000;
// The promise is 3 s from the close, less what a machine busy with other work held the program, the X server
// and the window manager back meanwhile; a read time-out waited out fails however busy it is.
constexpr int kPromiseMs = 3000;
static_assert(kPromiseMs < kBoardTimeoutMs);
// A person closes a moment after the run hangs.
constexpr int kHangsForMs = 700;

// A board on loopback that takes the connection (the kernel completes it) and never answers.
class SilentBoard {
public:
    SilentBoard() { m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return m_server.serverPort(); }
    // The program has connected.
    bool Connected()
    {
        if (m_server.waitForNewConnection(50))
            while (QTcpSocket* s = m_server.nextPendingConnection())
                m_taken.push_back(std::unique_ptr<QTcpSocket>(s));
        return !m_taken.empty();
    }

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_taken;
};

// A board whose accept queue is full: the kernel drops every further SYN, so a connection never comes.
class DroppingBoard {
public:
    DroppingBoard()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&at), size) != 0 ||
            ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        m_port = ntohs(at.sin_port);
        // Two connections nobody accepts fill the queue of a backlog of 0.
        for (int i = 0; i < 2; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at);
            m_fillers.push_back(filler);
        }
    }
    ~DroppingBoard()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_listener >= 0)
            ::close(m_listener);
    }
    quint16 Port() const { return m_port; }

private:
    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_fillers;
};

struct Board {
    const char* name;
    int tries;
    // The board for one try: its port, and when the run waits for it.
    std::function<std::pair<std::shared_ptr<void>, quint16>(std::function<bool()>& hangs)> make;
};

const Board kBoards[] = {
    {"a board that never answers", 3,
     [](std::function<bool()>& hangs) {
         auto board = std::make_shared<SilentBoard>();
         hangs = [board] { return board->Connected(); };
         return std::pair<std::shared_ptr<void>, quint16>(board, board->Port());
     }},
    {"a board whose SYN is dropped", 1,
     [](std::function<bool()>& hangs) {
         auto board = std::make_shared<DroppingBoard>();
         hangs = [] { return true; }; // the run is on: the connection is being tried
         return std::pair<std::shared_ptr<void>, quint16>(board, board->Port());
     }},
};

class ClosingWhileADeviceWaits : public WindowManagerTest {
protected:
    bool clickCloseBox(const QString& window)
    {
        const std::optional<QPoint> at = session.CloseBox(window);
        return at && session.ClickAt(*at);
    }
};

struct Way {
    const char* name;
    bool compiled;
    bool closeBox; // else Alt+F4
};

const Way kWays[] = {
    {"Alt+F4 in the main window", false, false},
    {"the close box of the main window", false, true},
    {"Alt+F4 on a compiled program's panel", true, false},
    {"the close box of a compiled program's panel", true, true},
};

} // namespace

TEST_F(ClosingWhileADeviceWaits, TheProgramEndsWithinThreeSecondsOfTheClose)
{
    int tryNumber = 0;
    for (const Board& board : kBoards) {
        for (const Way& way : kWays) {
            for (int attempt = 1; attempt <= board.tries; ++attempt) {
                SCOPED_TRACE(std::string(board.name) + ", " + way.name + ", try " + std::to_string(attempt));
                std::function<bool()> hangs;
                const auto [keep, port] = board.make(hangs);
                ASSERT_NE(port, 0);
                const QString folder = dir.filePath(QStringLiteral("try-%1").arg(++tryNumber));
                ASSERT_TRUE(QDir().mkpath(folder));
                const QString path = folder + (way.compiled ? "/comp.mod" : "/Anlage.prj");
                {
                    PanelProject project;
                    SheetBuilder build(project.Sheet());
                    build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
                    TBTHardware* hw = PlaceHardware(project.Sheet(), "TNetAVRTCP", 6000, 0);
                    auto* avr = hw ? dynamic_cast<TNetAVRTCP*>(hw->Device.get()) : nullptr;
                    ASSERT_NE(avr, nullptr);
                    avr->Host = "127.0.0.1";
                    avr->TcpPort = port;
                    avr->ResponseTimeout = kBoardTimeoutMs;
                    project.ShowInRow(20, 40, 80);
                    ScopedCompModMode compMod(way.compiled);
                    project.Save(path, QRect(40, 60, 500, 350));
                }
                ProgramRun program(folder, way.compiled ? "anlage" : "marlivox40");
                ASSERT_TRUE(program.Copied());
                program.Process().setProcessEnvironment(
                    session.ProgramEnvironment(program.Process().processEnvironment()));
                ASSERT_TRUE(program.Start(way.compiled ? QStringList{} : QStringList{path, "/RUN"}));
                const auto window = [&] { return way.compiled ? session.Panel(true) : session.MainWindow(); };
                ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty() && !window().isEmpty(); }, 60000))
                    << session.Describe() << program.Output().toStdString();
                ASSERT_TRUE(WaitFor(hangs, 60000)) << "the board was never asked";
                QThread::msleep(kHangsForMs);
                ASSERT_EQ(program.Process().state(), QProcess::Running) << program.Output().toStdString();

                const QString target = window();
                ASSERT_TRUE(session.Tool("xdotool", {"windowactivate", "--sync", target}).has_value());
                QThread::msleep(300);
                std::vector<qint64> chain = session.DisplayProcesses();
                chain.push_back(program.Process().processId());
                chain.push_back(QCoreApplication::applicationPid());
                if (way.closeBox)
                    ASSERT_TRUE(clickCloseBox(target));
                else
                    ASSERT_TRUE(session.Tool("xdotool", {"key", "alt+F4"}).has_value());
                // The tool returned: the X server has the click or the key.
                QElapsedTimer closing;
                closing.start();
                HeldBack held = HeldBack::Processes(chain);
                bool ended = false;
                while (!(ended = program.Process().waitForFinished(20)) && closing.elapsed() < 2 * kBoardTimeoutMs)
                    held.Sample();
                const qint64 tookMs = closing.elapsed();
                if (!ended) {
                    ADD_FAILURE() << "the program did not end\n"
                                  << session.Describe() << "\n"
                                  << program.Output().toStdString() << "\n"
                                  << program.Stacks().toStdString();
                    program.Process().kill();
                    program.Process().waitForFinished(5000);
                    continue;
                }
                held.Sample();
                EXPECT_LT(tookMs - held.Ms(), kPromiseMs)
                    << "ms from the close to the program's end, of which the busy machine held it, the X server, "
                    << "the window manager and the test back " << held.Ms() << " ms\n"
                    << program.Output().toStdString();
                EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(program.Process().exitCode(), 0);
                RecordProperty(("ms-" + std::to_string(tryNumber)).c_str(), int(tookMs));
                RecordProperty(("held-back-ms-" + std::to_string(tryNumber)).c_str(), int(held.Ms()));
            }
        }
    }
}
