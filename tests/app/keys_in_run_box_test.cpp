// A box the run shows by itself at its start stands over the panel and is the active window: the
// person, who sees it active, reads it and presses Return without clicking it first. The Return closes the box
// (it does not go to the panel behind it), and the panel has the keys again. The real program in German under
// openbox, keys through xdotool with a person's pauses; the start's box over a panel in its window and over a
// full-screen one.

#include <gtest/gtest.h>

#include <string>

#include <QDir>
#include <QProcess>
#include <QThread>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/files/recorder.h"
#include "core/project_file.h"
#include "panel/frontplatte.h"

using namespace mx;
using namespace mx::test;

namespace {

// Generous for a busy machine; each wait ends as soon as its condition holds.
constexpr int kLimitMs = 60000;
// The person reads the box before the key.
constexpr int kReadMs = 600;

struct Case {
    const char* name;
    const char* project;
    bool fullScreen;
};
const Case kCases[] = {
    {"the start's box over the panel", "Start.prj", false},
    {"the start's box over the full-screen panel", "StartFull.prj", true},
};

class KeysInARunBox : public WindowManagerTest {
protected:
    QString box() const
    {
        const QStringList found = session.VisibleWindows(QStringLiteral("^Marlivox 4\\.0$"));
        return found.size() == 1 ? found.first() : QString();
    }
    QString panel() const
    {
        const QStringList found = session.VisibleWindows(QStringLiteral("^Frontplatte$"));
        return found.size() == 1 ? found.first() : QString();
    }
    std::string active() const
    {
        const QString w = session.ActiveWindow();
        return "the active window is " + w.toStdString() + " \"" +
               session.Tool("xdotool", {"getwindowname", w}).value_or(QString()).trimmed().toStdString() +
               "\"\n" + session.Describe();
    }
};

void Save(PanelProject& project, const QString& path, bool fullScreen)
{
    project.ShowInRow(20, 40, 80);
    project.Window().Options.FullScreen = fullScreen;
    project.Save(path, QRect(40, 60, 500, 350));
}

} // namespace

TEST_F(KeysInARunBox, ReturnTypedIntoTheBoxClosesItAndThePanelHasTheKeysAgain)
{
    const QString folder = dir.filePath("prog");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The start cannot make the recorder's file: a folder stands in its place.
    for (const bool fullScreen : {false, true}) {
        PanelProject project;
        SheetBuilder build(project.Sheet());
        build.Attach("TBTLed", 4000, build.Place("TBTSchalter", 2000, 2000), 0);
        auto* recorder = dynamic_cast<TBTMesswertRecorder*>(build.Place("TBTMesswertRecorder", 2000, 5000));
        ASSERT_NE(recorder, nullptr);
        recorder->FilePrefix = "Fehler";
        Save(project, folder + (fullScreen ? "/StartFull.prj" : "/Start.prj"), fullScreen);
    }
    ASSERT_TRUE(QDir(folder).mkpath("Data/Fehler.TXT"));
    ProgramRun program(folder, "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));

    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(program.Start({folder + "/" + c.project, "/RUN"}));
        ASSERT_TRUE(WaitFor([&] { return !panel().isEmpty() && !session.MainWindow().isEmpty(); }, kLimitMs))
            << program.Output().toStdString() << session.Describe();
        // Kept from the look that found it: one search of a busy display may come back empty.
        QString shown;
        ASSERT_TRUE(WaitFor([&] { return !(shown = box()).isEmpty(); }, kLimitMs))
            << "no box\n"
            << program.Output().toStdString() << session.Describe();
        // The box becomes the active window by itself; the person reads it and types into it.
        EXPECT_TRUE(session.WaitActive([&] { return shown; }, kLimitMs)) << active();
        QThread::msleep(kReadMs);
        EXPECT_EQ(session.ActiveWindow(), shown) << "the box lost the keys\n" << active();
        ASSERT_TRUE(session.Tool("xdotool", {"key", "Return"}).has_value());
        EXPECT_TRUE(WaitFor([&] { return !session.Mapped(shown); }, kLimitMs))
            << "Return did not close the box\n"
            << active();
        EXPECT_TRUE(session.WaitActive([&] { return panel(); }, kLimitMs)) << active();
        if (program.Process().state() != QProcess::NotRunning)
            closeWith(program.Process(), [this] { return session.MainWindow(); });
    }
}
