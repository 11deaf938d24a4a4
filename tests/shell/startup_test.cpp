// The program's own start-up installers.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "core/folders.h"
#include "core/run_state.h"
#include "platform/paths.h"
#include "shell/startup.h"
#include "support/message_box_user.h"
#include "support/message_capture.h"
#include "support/scoped_temp_folder.h"

using namespace mx;
using namespace mx::test;

TEST(HelpViewer, OpensTheHelpCopyThroughTheDesktopOrSaysThatItIsMissing)
{
    ScopedTempFolder temp;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProgramFolder(dir.path() + "/");
    SetRuntimeMode(false);
    std::vector<QUrl> opened;
    InstallHelpViewer([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    MessageCapture messages;

    // No help file: a clear message, nothing opened.
    QFile::remove(GetTempFolder() + kHelpFileName);
    ShowHelpTopic(0);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.lastText().contains(kHelpFileName)) << messages.lastText().toStdString();

    // With the file: its fresh copy in the private temporary folder is handed over as a local file.
    QFile help(dir.filePath(kHelpFileName));
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.write("help");
    help.close();
    messages.clear();
    ShowHelpTopic(4711);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(), GetTempFolder() + kHelpFileName);
    EXPECT_TRUE(messages.empty());

    // A compiled program has no help.
    SetRuntimeMode(true);
    ShowHelpTopic(0);
    EXPECT_EQ(opened.size(), 1u);
    SetRuntimeMode(false);

    QFile::remove(GetTempFolder() + kHelpFileName);
    SetHelpViewer(nullptr);
    SetProgramFolder(QString());
}

// The boxes the start-up installs: what the run's own work tells stands on the screen without a modal loop,
// so the caller (a step) goes on at once and the stop stays within reach; any other message is a modal box.
TEST(MessageBoxes, ARunsMessageStandsWithoutHoldingItsCaller)
{
    const MessageHandler previous = SetMessageHandler({});
    InstallMessageBoxes();
    ForgetRunMessages();
    SetRunActive(true);
    auto runBoxes = [] {
        std::vector<QMessageBox*> boxes;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                boxes.push_back(box);
        return boxes;
    };
    ShowRunMessage(QStringLiteral("Der Drucker ist nicht bereit.\rZeile 2"), QStringLiteral("FPL"),
                   MB_ICONERROR);
    std::vector<QMessageBox*> boxes = runBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(boxes[0]->windowTitle(), "FPL");
    EXPECT_EQ(boxes[0]->text(), "Der Drucker ist nicht bereit.\nZeile 2");
    EXPECT_EQ(boxes[0]->icon(), QMessageBox::Critical);
    // Told again in the same run: no second box.
    ShowRunMessage(QStringLiteral("Der Drucker ist nicht bereit.\rZeile 2"), QStringLiteral("FPL"),
                   MB_ICONERROR);
    EXPECT_EQ(runBoxes().size(), 1u);
    // OK closes it for good.
    QTest::mouseClick(boxes[0]->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runBoxes().empty(); }, 30000));

    // Outside a run the box is modal: the user answers it before the call returns.
    SetRunActive(false);
    {
        MessageBoxUser user;
        ShowRunMessage(QStringLiteral("Der Drucker ist nicht bereit."), QStringLiteral("FPL"), MB_ICONERROR);
        ASSERT_EQ(user.boxes().size(), 1u);
        EXPECT_EQ(user.boxes()[0].title, "FPL");
    }
    SetMessageHandler(previous);
}
