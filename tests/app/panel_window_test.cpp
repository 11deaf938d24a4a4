// The front-panel window as the program builds it: its help key while designing, the display-change
// notification, and its frame on the screen (Qt's offscreen windows have a frame, and the window system
// answers a show later, as a window manager does).

#include <gtest/gtest.h>

#include <string>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>

#include "app/panel_project.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Window bounds as left,top width x height (readable in a failure).
std::string BoundsText(const QRect& r)
{
    return std::to_string(r.x()) + ',' + std::to_string(r.y()) + ' ' + std::to_string(r.width()) + 'x' +
           std::to_string(r.height());
}

class PanelWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetRuntimeMode(false);
        SetRunActive(false);
        InstallHelpViewer([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        form = std::make_unique<TForm1>();
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        form.reset();
        SetHelpViewer(nullptr);
        SetProgramFolder(QString());
    }
    // Lets the window system's events through until the panel is on the screen (or a generous limit).
    bool waitUntilExposed()
    {
        QElapsedTimer t;
        t.start();
        while (!(panel->windowHandle() && panel->windowHandle()->isExposed()) && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        return panel->windowHandle() && panel->windowHandle()->isExposed();
    }
    void pressF1()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &release);
    }

    QTemporaryDir dir;
    MessageCapture messages;
    std::vector<QUrl> opened;
    std::unique_ptr<TForm1> form;
    TFrontplatte* panel = nullptr;
};

} // namespace

TEST_F(PanelWindow, F1WhileDesigningOpensTheProgramHelpFromTheProgramFolder)
{
    QFile help(dir.filePath(kHelpFileName));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly) && help.write("help") == 4);
    help.close();
    pressF1();
    ASSERT_EQ(opened.size(), 1u) << messages.lastText().toStdString();
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(dir.filePath(kHelpFileName)));
    EXPECT_TRUE(messages.empty());

    // Running, F1 is the help button's, which the panel shows only when its option is on.
    panel->SetRunMode(true);
    pressF1();
    panel->SetRunMode(false);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(PanelWindow, DisplayChangeResizesTheFullScreenRootDesign)
{
    TDesign* root = panel->RootDesign();
    panel->Options.FullScreen = true;
    panel->ShowDesign(root);
    root->resize(300, 200);
    QScreen* screen = panel->screen();
    ASSERT_NE(screen, nullptr);
    emit screen->geometryChanged(screen->geometry());
    EXPECT_EQ(root->size(), screen->geometry().size());
}

// A project's window block gives the panel's frame on the screen, and what is saved again, whether the
// project is read before the panel was first shown (the command line) or while it is shown (Datei > Öffnen).
TEST_F(PanelWindow, StoredBoundsAreTheFrameOnTheScreenWhateverTheOrderOfReadAndShow)
{
    const QRect stored(40, 60, 500, 350);
    const std::string expected = "40,60 500x350";
    const QString path = dir.filePath("Window.prj");
    {
        PanelProject project;
        project.Save(path, stored);
    }
    form->show(); // the editor shows an opened project's panel
    ASSERT_TRUE(form->OpenProject(path));
    EXPECT_EQ(BoundsText(panel->Bounds()), expected);
    ASSERT_TRUE(waitUntilExposed());
    EXPECT_EQ(BoundsText(panel->frameGeometry()), expected);
    EXPECT_EQ(BoundsText(panel->Bounds()), expected);

    panel->SetBounds(QRect(100, 120, 300, 200));
    ASSERT_TRUE(form->OpenProject(path));
    QCoreApplication::processEvents();
    EXPECT_EQ(BoundsText(panel->frameGeometry()), expected);
    EXPECT_EQ(BoundsText(panel->Bounds()), expected);
}

// A run started right after the panel was shown (a project opened with " /RUN"): the run's border does not
// withdraw the window before the window system has put it on the screen (a window manager may then leave it
// unmapped); the panel ends on the screen in the run's border, its frame where it was.
TEST_F(PanelWindow, RunBorderWaitsUntilTheShownPanelIsOnTheScreen)
{
    // Counts the window's hides before it was first on the screen.
    struct EarlyHides : QObject {
        QWidget* window = nullptr;
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide && !(window->windowHandle() && window->windowHandle()->isExposed()))
                ++count;
            return false;
        }
    } early;
    early.window = panel;
    panel->SetBounds(QRect(40, 60, 500, 350));
    panel->show();
    panel->installEventFilter(&early);
    panel->SetRunMode(true);
    EXPECT_EQ(panel->BorderStyle(), TFormBorderStyle::Single);
    ASSERT_TRUE(waitUntilExposed());
    EXPECT_EQ(early.count, 0);
    // Then the border changes (the window system takes the window back and shows it again).
    QElapsedTimer t;
    t.start();
    while (panel->windowFlags().testFlag(Qt::WindowMaximizeButtonHint) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(panel->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(panel->isVisible());
    ASSERT_TRUE(waitUntilExposed());
    EXPECT_EQ(BoundsText(panel->frameGeometry()), "40,60 500x350");
    panel->removeEventFilter(&early);
    panel->SetRunMode(false);
}
