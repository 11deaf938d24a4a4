#pragma once
// The program's folders inside a temporary folder ("prog/" with its settings, "user/", and "work/" for the
// user's projects) and an editor window made in it, torn down afterwards.

#include <memory>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/folders.h"
#include "core/run_state.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

namespace mx::test {

class ProgramFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        SetProgramFolder(dir.filePath("prog/"));
        SetUserDataFolder(dir.filePath("user/"));
        QDir().mkpath(dir.filePath("prog/Settings"));
        QDir().mkpath(dir.filePath("work"));
        SetRuntimeMode(false);
        SetRunActive(false);
    }
    void TearDown() override
    {
        form.reset();
        SetRuntimeMode(false);
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
    }

    QTemporaryDir dir;
    QString previousDir;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
};

} // namespace mx::test
