// A box the run shows by itself over the panel (a recorder whose file cannot be made at the start, a
// run-state file that cannot be written at the stop), closed by the person in each way, in the real program
// in German under openbox, keys and clicks through xdotool: with nothing done next the panel has the keys
// again; a window of the program the person goes to 0.1 s, 0.2 s or 1 s after the close keeps them, and its
// next key acts there (Alt+F4 in the main window ends the program).

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QDir>
#include <QProcess>
#include <QThread>

#include "app/program_runner.h"
#include "app/run_boxes.h"
#include "app/window_manager_session.h"

using namespace mx;
using namespace mx::test;

namespace {

// Generous for a busy machine; each wait ends as soon as its condition holds.
constexpr int kLimitMs = 60000;

using Close = BoxClose;
enum class Move { TitleBar, AltTab, ClickIntoTheMainWindow, Nothing };

struct Closing {
    Close close;
    const char* name;
};
const Closing kCloses[] = {
    {Close::Return, "Return"},          {Close::Escape, "Escape"},          {Close::AltF4, "Alt+F4"},
    {Close::CloseBox, "its close box"}, {Close::OkButton, "a click on OK"},
};
struct Next {
    Move move;
    const char* name;
};
const Next kMoves[] = {
    {Move::TitleBar, "a click on the main window's title bar"},
    {Move::AltTab, "Alt+Tab"},
    {Move::ClickIntoTheMainWindow, "a click into the main window"},
    {Move::Nothing, "nothing"},
};
// How long after the close the person moves on.
constexpr int kAfterMs[] = {100, 200, 1000};

class KeysAfterARunBox : public WindowManagerTest {
protected:
    std::string active() const { return ActiveWindowText(session); }
    // The person's next move as xdotool's arguments, its spots taken beforehand.
    QStringList move(Move way) const
    {
        const QString main = session.MainWindow();
        switch (way) {
        case Move::TitleBar:
            return ClickArgs(session.TitleBar(main).value_or(QPoint()), 0);
        case Move::AltTab:
            return {"key", "alt+Tab"};
        case Move::ClickIntoTheMainWindow: {
            // The sheet at the main window's lower right, away from the panel (stored at 40,60 500x350).
            const QSize size = session.ClientSize(main);
            return ClickArgs(QPoint(size.width() - 60, size.height() - 60), 0, main);
        }
        case Move::Nothing:
            return {};
        }
        return {};
    }
};

bool Ended(QProcess& process)
{
    return process.state() == QProcess::NotRunning || process.waitForFinished(50);
}

} // namespace

TEST_F(KeysAfterARunBox, TheWindowThePersonGoesToKeepsTheKeys)
{
    const QString folder = dir.filePath("prog");
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteStartBoxProject(folder);
    WriteStopBoxProject(folder);
    ASSERT_FALSE(HasFatalFailure());
    ProgramRun program(folder, "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));

    // The title bar, whose click the program never sees, at each delay after each way of closing; Alt+Tab and
    // a click into the main window at one delay each, meeting every delay over the ways of closing. The box,
    // the start's or the stop's, alternates.
    struct Row {
        const Closing* closing;
        const Next* next;
        int afterMs;
        bool atStop;
    };
    std::vector<Row> rows;
    for (std::size_t c = 0; c < std::size(kCloses); ++c)
        for (std::size_t m = 0; m < std::size(kMoves); ++m)
            for (std::size_t d = 0; d < std::size(kAfterMs); ++d) {
                const Move move = kMoves[m].move;
                if (move == Move::TitleBar || (move == Move::Nothing ? d == 0 : d == (c + m) % 3))
                    rows.push_back({&kCloses[c], &kMoves[m], kAfterMs[d], (rows.size() + c) % 2 == 1});
            }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.atStop ? "the stop's box" : "the start's box") + " closed with " +
                     row.closing->name + ", then " + row.next->name + " " + std::to_string(row.afterMs) +
                     " ms later");
        const bool nothing = row.next->move == Move::Nothing;
        ASSERT_TRUE(program.Start({folder + (row.atStop ? "/Stop.prj" : "/Start.prj"), "/RUN"}));
        ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty() && !session.MainWindow().isEmpty(); },
                            kLimitMs))
            << program.Output().toStdString() << session.Describe();
        if (row.atStop) {
            ASSERT_TRUE(session.PressUntil([&] { return session.Panel(true); }, QStringLiteral("Escape"),
                                           [&] { return !session.Panel(false).isEmpty(); }, kLimitMs))
                << active();
        }
        const QString shown = EnterRunBox(session, kLimitMs);
        ASSERT_FALSE(shown.isEmpty()) << "no box with the keys\n"
                                      << program.Output().toStdString() << active();
        // The close, the person's pause and the next move in one command: each comes when it is meant to,
        // however busy the machine.
        QStringList acts = BoxCloseArgs(session, row.closing->close, shown);
        if (!nothing)
            acts << "sleep" << QString::number(row.afterMs / 1000.0) << move(row.next->move);
        QThread::msleep(kPersonsPauseMs);
        ASSERT_TRUE(session.Tool("xdotool", acts).has_value());
        EXPECT_TRUE(WaitFor([&] { return !session.Mapped(shown); }, kLimitMs)) << "the box stayed";
        // Looked up at each look: one search of a busy display may come back empty.
        const auto expected = [&] { return nothing ? session.Panel(!row.atStop) : session.MainWindow(); };
        EXPECT_TRUE(session.WaitActive(expected, kLimitMs)) << active();
        QThread::msleep(kPersonsPauseMs);
        ASSERT_TRUE(session.Tool("xdotool", {"key", "alt+F4"}).has_value());
        if (nothing) {
            // The panel's Alt+F4: a running panel stops, a stopped one goes; the program goes on.
            EXPECT_TRUE(WaitFor([&] { return session.Panel(false).isEmpty() == row.atStop; }, kLimitMs))
                << "Alt+F4 did not reach the panel; " << active();
            EXPECT_FALSE(Ended(program.Process())) << "Alt+F4 reached the main window";
            if (!Ended(program.Process()))
                closeWith(program.Process(), [this] { return session.MainWindow(); });
        } else {
            EXPECT_TRUE(WaitFor([&] { return Ended(program.Process()); }, kEndLimitMs))
                << "Alt+F4 meant for the main window did not end the program; " << active();
        }
        if (!Ended(program.Process())) {
            program.Process().kill();
            program.Process().waitForFinished(5000);
        }
    }
}
