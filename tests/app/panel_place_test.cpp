// The front-panel window's place in a new project on a screen too small for the place the window is first
// given (645, 309, 415 x 309): the program starts the window on the screen, as it keeps a project's panel on
// the screen when it reads one. So a new project saved, opened again and saved again gives the same bytes,
// and neither the save nor the read makes closing ask: in the program started offscreen (an 800 x 600
// screen), and in the real program under a window manager on a 1024 x 768 screen, where Ctrl+S, the save
// dialog and Alt+F4 are typed as a user types them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScreen>

#include "app/dialog_texts.h"
#include "app/manual_program.h"
#include "app/program_runner.h"
#include "app/window_manager_session.h"
#include "panel/frontplatte.h"

using namespace mx;
using namespace mx::test;

namespace {

const QRect kFirstPlace(645, 309, 415, 309);

class NewProjectOnASmallScreen : public DialogSession {
protected:
    NewProjectOnASmallScreen()
    {
        // "Speichern" of a project without a name, and "Öffnen", ask for this file.
        program.options.fileDialog = [this](const FileDialogRequest&) { return path; };
    }
    TextLook look() const override { return {kGerman, 9}; }
    void SetUp() override
    {
        path = program.dir.filePath(QStringLiteral("Anlage.prj"));
        DialogSession::SetUp();
    }

    QString path;
};

constexpr int kWindowLimitMs = 30000;
constexpr int kSaveLimitMs = 20000;

class SmallScreenWindowManager : public WindowManagerTest {
protected:
    SmallScreenWindowManager() { session.Screen = QStringLiteral("1024x768x24"); }

    // The only window with a title of the pattern, or none.
    QString window(const QString& titlePattern) const
    {
        const QStringList found = session.VisibleWindows(titlePattern);
        return found.size() == 1 ? found.first() : QString();
    }

    // The program started with the project: its main window and its panel on the screen.
    void open(ProgramRun& program, const QString& path)
    {
        ASSERT_TRUE(program.Start({path}));
        ASSERT_TRUE(
            WaitFor([&] { return !session.MainWindow().isEmpty() && !session.Panel(false).isEmpty(); },
                    kWindowLimitMs))
            << session.Describe() << program.Output().toStdString();
    }
};

} // namespace

TEST_F(NewProjectOnASmallScreen, SavedReadAndSavedAgainGivesTheSameBytes)
{
    const QRect screen = panel->screen()->availableGeometry();
    ASSERT_FALSE(screen.contains(kFirstPlace)) << "the screen " << Text(screen) << " holds the first place";
    const QRect start = panel->Bounds();
    EXPECT_TRUE(screen.contains(start)) << Text(start) << " on the screen " << Text(screen);
    EXPECT_EQ(start.size(), kFirstPlace.size());

    form->Action(QStringLiteral("Speichern1"))->trigger();
    const QByteArray saved = FileBytes(path);
    ASSERT_FALSE(saved.isEmpty()) << "Speichern wrote no project";
    expectClosingAsksNothing("saved");

    form->Action(QStringLiteral("ffnen2"))->trigger();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    EXPECT_EQ(Text(panel->Bounds()), Text(start)) << "the panel window moved when the project was read";
    expectClosingAsksNothing("read");

    ASSERT_TRUE(QFile::remove(path));
    form->Action(QStringLiteral("Speichern1"))->trigger();
    EXPECT_EQ(SavedDifference(FileBytes(path), saved), "the same bytes") << "read and saved again";
    expectClosingAsksNothing("read and saved again");
}

TEST_F(SmallScreenWindowManager, NewProjectSavedOpenedAndSavedAgainGivesTheSameBytes)
{
    QDir().mkpath(dir.filePath("prog"));
    const QString path = dir.filePath("prog/Anlage.prj");
    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));

    // A new project: Ctrl+S asks for its name, typed into the save dialog.
    ASSERT_TRUE(program.Start({}));
    const auto fresh = [this] { return window(QStringLiteral("^Marlivox 4\\.0$")); };
    const auto saveDialog = [this] { return window(QStringLiteral("^Projekt speichern$")); };
    ASSERT_TRUE(WaitFor([&] { return !fresh().isEmpty(); }, kWindowLimitMs)) << session.Describe();
    ASSERT_TRUE(session.PressUntil(
        fresh, QStringLiteral("ctrl+s"), [&] { return !saveDialog().isEmpty(); }, kSaveLimitMs))
        << session.Describe();
    ASSERT_TRUE(
        session.Tool("xdotool", {"windowactivate", "--sync", saveDialog(), "type", "--delay", "20", path})
            .has_value());
    ASSERT_TRUE(session.PressUntil(
        saveDialog, QStringLiteral("Return"), [&] { return QFile::exists(path); }, kSaveLimitMs))
        << session.Describe();
    closeWith(program.Process(), [this] { return session.MainWindow(); });
    const QByteArray saved = FileBytes(path);
    ASSERT_FALSE(saved.isEmpty());

    // Opened and saved again with Ctrl+S.
    ASSERT_NO_FATAL_FAILURE(open(program, path));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(session.PressUntil([this] { return session.MainWindow(); }, QStringLiteral("ctrl+s"),
                                   [&] { return QFile::exists(path); }, kSaveLimitMs))
        << session.Describe();
    closeWith(program.Process(), [this] { return session.MainWindow(); });
    EXPECT_EQ(SavedDifference(FileBytes(path), saved), "the same bytes");

    // Opened and closed: nothing asks, nothing is written.
    ASSERT_NO_FATAL_FAILURE(open(program, path));
    closeWith(program.Process(), [this] { return session.MainWindow(); });
    EXPECT_EQ(SavedDifference(FileBytes(path), saved), "the same bytes");
}
