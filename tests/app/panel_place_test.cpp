// The front-panel window's place on the screen. A new project on a screen too small for the place the window
// is first given (645, 309, 415 x 309): the program starts the window on the screen, as it keeps a project's
// panel on the screen when it reads one. So a new project saved, opened again and saved again gives the same
// bytes, and neither the save nor the read makes closing ask: in the program started offscreen (an 800 x 600
// screen), and in the real program under a window manager on a 1024 x 768 screen, where Ctrl+S, the save
// dialog and Alt+F4 are typed as a user types them. A panel stored larger than the screen opens with its
// top-left corner on the screen, as large as the screen, and stays so through a run and the panel's page. A
// run in full screen leaves no maximised window to the next run without it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "app/dialog_texts.h"
#include "app/editor_session.h"
#include "app/manual_program.h"
#include "app/page_rows.h"
#include "app/program_runner.h"
#include "app/window_manager_session.h"
#include "core/project_file.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "support/modal_dialog.h"
#include "support/test_paths.h"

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

// The German editor on a new project ("Letzte Einstellung merken" on), saved as Anlage.prj.
class PanelOnTheScreen : public GermanNewProjectSession {
protected:
    void beforeStart() override
    {
        program.options.fileDialog = [this](const FileDialogRequest&) { return path; };
    }
    void SetUp() override
    {
        path = program.dir.filePath(QStringLiteral("Anlage.prj"));
        GermanNewProjectSession::SetUp();
    }
    // The panel's page (Strg+F): `act` works in it, then OK.
    void panelPage(const std::function<void(TDefault_Dlg&)>& act = {})
    {
        bool done = false;
        AtNextModalDialog([&](QWidget&) {
            if (act)
                act(propertyDialog);
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
            done = true;
        });
        key(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kWindowLimitMs)) << "no panel page";
    }
    bool maximised() const
    {
        return (panel->windowState() & Qt::WindowMaximized) ||
               (panel->windowHandle() && (panel->windowHandle()->windowStates() & Qt::WindowMaximized));
    }

    QString path;
};

} // namespace

// A panel window stored at 30, 20, 1268 x 965, larger than the screen: opened, its top-left corner is on the
// screen and it is no larger than the screen; so after a run (F9, Esc) and after the panel's page (Strg+F,
// OK).
TEST_F(PanelOnTheScreen, AStoredPanelLargerThanTheScreenOpensOnTheScreen)
{
    const QRect screen = panel->screen()->availableGeometry();
    const QRect stored(30, 20, 1268, 965);
    ASSERT_FALSE(screen.contains(stored)) << "the screen " << Text(screen) << " holds the panel";
    panel->SetBounds(stored);
    ASSERT_EQ(Text(panel->Bounds()), Text(stored));
    ASSERT_TRUE(form->SaveProject(path));
    ASSERT_TRUE(form->OpenProject(path));
    const auto onScreen = [&](const char* when) {
        const QRect bounds = panel->Bounds();
        EXPECT_TRUE(screen.contains(bounds.topLeft()))
            << when << ": " << Text(bounds) << " on " << Text(screen);
        EXPECT_LE(bounds.width(), screen.width()) << when;
        EXPECT_LE(bounds.height(), screen.height()) << when;
    };
    onScreen("opened");
    run();
    onScreen("running");
    stop();
    onScreen("stopped");
    ASSERT_NO_FATAL_FAILURE(panelPage());
    onScreen("after the panel's page");
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// "Vollbild" ticked on the panel's page (Strg+F, OK), a run (F9, Esc), the program closed without saving the
// project ("Nein"): started again, the project's run without full screen opens the panel where it was and not
// maximised, and its stop records the normal state again. The full-screen run's own stop records the place
// the window takes again, not a maximised window.
TEST_F(PanelOnTheScreen, AFullScreenRunLeavesNoMaximisedWindowToAWindowedRun)
{
    ASSERT_TRUE(form->SaveProject(path));
    const QRect place = panel->Bounds();
    const QString runState = RunStateFileName(path);
    ASSERT_NO_FATAL_FAILURE(panelPage([](TDefault_Dlg& page) {
        TPropEditor* row = PageRow(page, TranslateU("Vollbild"));
        ASSERT_NE(row, nullptr);
        page.PropScrollbox->ensureWidgetVisible(row);
        auto* box = qobject_cast<QCheckBox*>(row->MainControl());
        ASSERT_NE(box, nullptr);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        ASSERT_TRUE(box->isChecked());
    }));
    ASSERT_TRUE(panel->Options.FullScreen);
    run();
    EXPECT_TRUE(QTest::qWaitFor([&] { return maximised(); }, kWindowLimitMs)) << "the full-screen run";
    stop();
    {
        IniFile file(runState);
        EXPECT_EQ(file.ReadInteger("Marlivox", "Window state", -1), 0) << "the full-screen run's stop";
        EXPECT_EQ(Text(QRect(
                      file.ReadInteger("Marlivox", "Left", -1), file.ReadInteger("Marlivox", "Top", -1),
                      file.ReadInteger("Marlivox", "Width", -1), file.ReadInteger("Marlivox", "Height", -1))),
                  Text(place));
    }
    messages.answer(IDNO); // "Nein": the project is not saved
    form->Action(QStringLiteral("Beenden1"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, kWindowLimitMs));
    form.reset();

    ASSERT_NO_FATAL_FAILURE(startEditor());
    panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(form->OpenProject(path));
    ASSERT_FALSE(panel->Options.FullScreen) << "the project was not saved with it";
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        run();
        QCoreApplication::processEvents();
        EXPECT_FALSE(maximised()) << "a run without full screen";
        EXPECT_EQ(Text(panel->Bounds()), Text(place));
        stop();
        IniFile file(runState);
        EXPECT_EQ(file.ReadInteger("Marlivox", "Window state", -1), 0);
    }
}

// A run-state file a full-screen run of an earlier version left (its maximised window, no place) gives a run
// without full screen no maximised window; the panel stays where it is.
TEST_F(PanelOnTheScreen, AnOlderFullScreenRunsStateMaximisesNoWindowedRun)
{
    ASSERT_TRUE(form->SaveProject(path));
    const QRect place = panel->Bounds();
    {
        IniFile file(RunStateFileName(path));
        file.WriteBool("Marlivox", "FullScreen", true);
        file.WriteInteger("Marlivox", "Window state", 2);
        file.UpdateFile();
    }
    run();
    QCoreApplication::processEvents();
    EXPECT_FALSE(maximised());
    EXPECT_EQ(Text(panel->Bounds()), Text(place));
    stop();
    IniFile file(RunStateFileName(path));
    EXPECT_EQ(file.ReadInteger("Marlivox", "Window state", -1), 0);
}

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

// A settings file (F3 on the panel during a run, the file typed into the open dialog) whose window place has
// no room inside the panel's frame: the load is refused in a box on the panel, which stays on the screen for
// the rest of the run; before, the window system took it off the screen until the program was started again.
TEST_F(SmallScreenWindowManager, ASettingsFileWithNoRoomForThePanelIsRefusedAndThePanelStays)
{
    QDir().mkpath(dir.filePath("prog"));
    const QString demo = dir.filePath("prog/Demo.prj");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(SourcePath("examples/Demo.prj")), demo));
    QFile::setPermissions(demo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString settings = dir.filePath("prog/Klein.EST");
    const QByteArray lines = "[Marlivox]\r\nProject=DEMO\r\nLeft=80\r\nTop=80\r\nWidth=20\r\nHeight=20\r\n";
    {
        QFile file(settings);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
    }
    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));
    ASSERT_NO_FATAL_FAILURE(open(program, demo));

    const auto running = [this] { return session.Panel(true); };
    ASSERT_TRUE(session.PressUntil([this] { return session.MainWindow(); }, QStringLiteral("F9"),
                                   [&] { return !running().isEmpty(); }, kWindowLimitMs))
        << session.Describe();
    const QString panel = running();
    const auto openDialog = [this] { return window(QStringLiteral("^Öffnen$")); };
    ASSERT_TRUE(session.PressUntil([panel] { return panel; }, QStringLiteral("F3"),
                                   [&] { return !openDialog().isEmpty(); }, kWindowLimitMs))
        << session.Describe();
    ASSERT_TRUE(session.Tool("xdotool", {"windowactivate", "--sync", openDialog(), "key", "ctrl+a", "type",
                                         "--delay", "40", settings})
                    .has_value());
    // The box on the panel stands beside the panel, both captioned "Frontplatte".
    const auto captioned = [this] { return session.VisibleWindows(QStringLiteral("^Frontplatte$")); };
    ASSERT_TRUE(session.PressUntil(openDialog, QStringLiteral("Return"),
                                   [&] { return openDialog().isEmpty() && captioned().size() == 2; },
                                   kWindowLimitMs))
        << session.Describe();
    QString box;
    for (const QString& w : captioned())
        if (w != panel)
            box = w;
    ASSERT_FALSE(box.isEmpty()) << "the panel left the screen\n" << session.Describe();
    ASSERT_TRUE(session.PressUntil([box] { return box; }, QStringLiteral("Return"),
                                   [&] { return captioned() == QStringList{panel}; }, kWindowLimitMs))
        << session.Describe();
    // The panel keeps its place and size, and the file is as it was.
    const std::optional<QString> size = session.Tool("xdotool", {"getwindowgeometry", panel});
    ASSERT_TRUE(size.has_value());
    EXPECT_FALSE(size->contains(QStringLiteral("Geometry: 20x20"))) << size->toStdString();
    EXPECT_EQ(FileBytes(settings), lines);
    // The person reads the panel, then closes the program from the main window.
    QThread::msleep(500);
    closeWith(program.Process(), [this] { return session.MainWindow(); });
}
