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

#include <QAbstractButton>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/files/recorder.h"
#include "core/project_file.h"

using namespace mx;
using namespace mx::test;

namespace {

// Generous for a busy machine; each wait ends as soon as its condition holds.
constexpr int kLimitMs = 60000;
// A person's pause before a key or a click in the box, and before the next key.
constexpr int kPauseMs = 300;

enum class Close { Return, Escape, AltF4, CloseBox, OkButton };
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

// Where a person clicks OK in a box with that button alone, from the box's lower right corner: the box laid
// out here as the program lays out its boxes (the text only widens it).
QPoint OkFromLowerRight()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Marlivox 4.0"), QStringLiteral("Datei"),
                    QMessageBox::Ok);
    box.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QAbstractButton* ok = box.button(QMessageBox::Ok);
    const QPoint centre = ok->mapTo(&box, ok->rect().center());
    return QPoint(box.width(), box.height()) - centre;
}

// A click as xdotool's arguments: at a spot of the screen, or of the window given, the pointer resting there
// first for `restMs`.
QStringList Click(QPoint at, int restMs, const QString& window = QString())
{
    QStringList args{"mousemove"};
    if (!window.isEmpty())
        args << "--window" << window;
    args << QString::number(at.x()) << QString::number(at.y());
    if (restMs > 0)
        args << "sleep" << QString::number(restMs / 1000.0);
    args << "click"
         << "1";
    return args;
}

class KeysAfterARunBox : public WindowManagerTest {
protected:
    QString box() const
    {
        const QStringList found = session.VisibleWindows(QStringLiteral("^Marlivox 4\\.0$"));
        return found.size() == 1 ? found.first() : QString();
    }
    std::string active() const
    {
        const QString w = session.ActiveWindow();
        return "the active window is " + w.toStdString() + " \"" +
               session.Tool("xdotool", {"getwindowname", w}).value_or(QString()).trimmed().toStdString() +
               "\"\n" + session.Describe();
    }
    // The person's close of the box as xdotool's arguments, its spots taken beforehand.
    QStringList close(Close way, const QString& window) const
    {
        switch (way) {
        case Close::Return:
            return {"key", "Return"};
        case Close::Escape:
            return {"key", "Escape"};
        case Close::AltF4:
            return {"key", "alt+F4"};
        case Close::CloseBox:
            return Click(session.CloseBox(window).value_or(QPoint()), kPauseMs);
        case Close::OkButton: {
            const QRect client = session.ClientGeometry(window);
            // xdotool's client corner counts the frame twice: the click is placed in the window's own terms.
            return Click(QPoint(client.width(), client.height()) - OkFromLowerRight(), kPauseMs, window);
        }
        }
        return {};
    }
    // The person's next move as xdotool's arguments, its spots taken beforehand.
    QStringList move(Move way) const
    {
        const QString main = session.MainWindow();
        switch (way) {
        case Move::TitleBar:
            return Click(session.TitleBar(main).value_or(QPoint()), 0);
        case Move::AltTab:
            return {"key", "alt+Tab"};
        case Move::ClickIntoTheMainWindow: {
            // The sheet at the main window's lower right, away from the panel (stored at 40,60 500x350).
            const QSize size = session.ClientSize(main);
            return Click(QPoint(size.width() - 60, size.height() - 60), 0, main);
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
    // The run's start cannot make the recorder's file: a folder stands in its place.
    {
        PanelProject project;
        SheetBuilder build(project.Sheet());
        build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
        auto* recorder = dynamic_cast<TBTMesswertRecorder*>(build.Place("TBTMesswertRecorder", 2000, 5000));
        ASSERT_NE(recorder, nullptr);
        recorder->FilePrefix = "Fehler";
        project.ShowInRow(20, 40, 80);
        project.Save(folder + "/Start.prj", QRect(40, 60, 500, 350));
        ASSERT_TRUE(QDir(folder).mkpath("Data/Fehler.TXT"));
    }
    // The run's stop cannot write the run-state file (a counter's count): a folder stands in its place.
    {
        PanelProject project;
        SheetBuilder build(project.Sheet());
        build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
        build.Net(build.Place("TBTTaktgeber", 2000, 5000), 0, {{build.Place("TBTCNT16", 5000, 5000), 0}},
                  4000);
        project.ShowInRow(20, 40, 80);
        project.Save(folder + "/Stop.prj", QRect(40, 60, 500, 350));
        ASSERT_TRUE(QDir().mkpath(RunStateFileName(folder + "/Stop.prj")));
    }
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
        // Kept from the look that found it: one search of a busy display may come back empty.
        QString shown;
        ASSERT_TRUE(WaitFor([&] { return !(shown = box()).isEmpty(); }, kLimitMs))
            << "no box\n"
            << program.Output().toStdString() << session.Describe();
        // The person in the box, as a click on it puts them.
        session.Tool("xdotool", {"windowactivate", "--sync", shown});
        ASSERT_TRUE(session.WaitActive([&] { return shown; }, kLimitMs)) << active();
        // The close, the person's pause and the next move in one command: each comes when it is meant to,
        // however busy the machine.
        QStringList acts = close(row.closing->close, shown);
        if (!nothing)
            acts << "sleep" << QString::number(row.afterMs / 1000.0) << move(row.next->move);
        QThread::msleep(kPauseMs);
        ASSERT_TRUE(session.Tool("xdotool", acts).has_value());
        EXPECT_TRUE(WaitFor([&] { return !session.Mapped(shown); }, kLimitMs)) << "the box stayed";
        // Looked up at each look: one search of a busy display may come back empty.
        const auto expected = [&] { return nothing ? session.Panel(!row.atStop) : session.MainWindow(); };
        EXPECT_TRUE(session.WaitActive(expected, kLimitMs)) << active();
        QThread::msleep(kPauseMs);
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
