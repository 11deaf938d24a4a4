#pragma once
// The program's folders inside a temporary folder ("prog/" with its settings, "user/", and "work/" for the
// user's projects) and an editor window made in it, torn down afterwards; the editor's compile command.

#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/gates_project.h"
#include "app/program_runner.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "platform/paths.h"
#include "shell/compile_dlg.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

namespace mx::test {

// The main window's compile command (its tool button), its dialog answered with "Compilieren"; the compiled
// program's path.
inline QString CompileThroughTheCommand(TForm1& form)
{
    TCompileCommand& command = form.CompileCommand();
    command.Compiler().Executable = ProgramBinary();
    QString program;
    command.ShowModal = [&program](TCompiler& dlg) {
        program = IncludeBackslash(dlg.CompilePath->text()) + dlg.FileEdit->text();
        QTest::mouseClick(dlg.CompileBtn, Qt::LeftButton);
        return 2;
    };
    form.Action(QStringLiteral("tb_Compile"))->trigger();
    return program;
}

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
