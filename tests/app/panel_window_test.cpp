// The front-panel window as the program builds it: its help key while designing and the display-change
// notification.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>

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
