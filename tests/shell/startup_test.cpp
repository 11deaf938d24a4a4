// The program's own start-up installers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "core/folders.h"
#include "core/run_state.h"
#include "platform/paths.h"
#include "shell/startup.h"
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
