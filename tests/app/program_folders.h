#pragma once
// The program's folders inside a temporary folder ("prog/" with its settings, "user/", and "work/" for the
// user's projects) and an editor window made in it, torn down afterwards.

#include <memory>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/gates_project.h"
#include "app/program_runner.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "platform/paths.h"
#include "shell/compile_dlg.h"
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

    // The gates circuit in the editor, saved as "work/Station.prj" and compiled through the compile command; the
    // compiled program's path, empty when the compilation failed (its log says why).
    QString compileStation()
    {
        BuildGatesCircuit(*form->MainSheet());
        if (!form->SaveProject(dir.filePath("work/Station.prj")))
            return QString();
        SetProjectFolder(dir.filePath("work/"));
        TCompileCommand& command = form->CompileCommand();
        command.Compiler().Executable = ProgramBinary();
        command.Fill();
        return command.CompileFromDialog(false);
    }
    const QStringList& compileLog() { return form->CompileCommand().Compiler().Log; }

    QTemporaryDir dir;
    QString previousDir;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
};

} // namespace mx::test
