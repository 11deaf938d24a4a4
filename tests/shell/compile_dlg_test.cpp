/*
 * Checks the compile dialog alone, then the command that fills it, compiles the project and starts
 * the result. The dialog tests drive a bare TCompiler whose folder picker is replaced by a lambda.
 * The command tests keep program folder, user folder and project paths in one temporary directory,
 * and put lambdas in place of the modal loop and the program start, so no process is launched. The
 * folders are set through free functions and outlive a fixture, so each test has to clear them.
 */
#include "shell/compile_dlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/core_classes.h"
#include "core/folders.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "platform/paths.h"
#include "support/message_capture.h"
#include "support/test_components.h"

namespace mx {
namespace {

using test::MessageCapture;

TEST(CompileDialog, TextsFollowTheLanguage)
{
    {
        // The language is set before the dialog is built, because the captions are read straight
        // after construction. At the end of the block the dialog goes first, then the language
        // scope.
        ScopedLanguage lang(kGerman);
        TCompiler dlg;
        EXPECT_EQ(dlg.windowTitle(), "Compiler");
        EXPECT_EQ(dlg.CompileBtn->text(), "&Compilieren");
        EXPECT_EQ(dlg.StartBtn->text(), "Compilieren + &Starten");
        EXPECT_EQ(dlg.CancelBtn->text(), "&Schliessen");
        // Enter presses the default button, so it compiles without starting the program.
        EXPECT_TRUE(dlg.CompileBtn->isDefault());
    }
    {
        ScopedLanguage lang(kEnglish);
        TCompiler dlg;
        EXPECT_EQ(dlg.CompileBtn->text(), "C&ompile");
        EXPECT_EQ(dlg.StartBtn->text(), "Compile + &Run");
        EXPECT_EQ(dlg.CancelBtn->text(), "&Close");
        EXPECT_EQ(dlg.Label2->text(), "Name of executable file. (without extension)");
    }
    {
        ScopedLanguage lang(kFrench);
        TCompiler dlg;
        EXPECT_EQ(dlg.StartBtn->text(), QString::fromUtf8("Compiler + &Exécuter"));
        EXPECT_EQ(dlg.CancelBtn->text(), "&Fermer");
    }
}

TEST(CompileDialog, BrowseAppendsTheProjectNameInLowerCase)
{
    TCompiler dlg;
    dlg.ProjectName = "Demo";
    dlg.CompilePath->setText("/home/ann/compilation_demo/");
    QString startedAt;
    QString answer = "/media/Out";
    // The picker captures by reference, so clearing `answer` later turns the same lambda into a
    // cancelled choice.
    dlg.BrowseFolder = [&](const QString& start) {
        startedAt = start;
        return answer;
    };
    dlg.show();
    QTest::mouseClick(dlg.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(startedAt, "/home/ann/compilation_demo/");
    // Only the project name is lowered: "/media/Out" and "Demo" give "/media/Out/demo/", closing
    // slash included.
    EXPECT_EQ(dlg.CompilePath->text(), "/media/Out/demo/");

    answer.clear(); // cancelled
    QTest::mouseClick(dlg.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(dlg.CompilePath->text(), "/media/Out/demo/");

    // Closing answers 2; showing again empties the status lines.
    dlg.SetStatusLine(0, "x ... ");
    // A second text for index 0 replaces the first, while index 1 adds a line, so three calls
    // leave two lines.
    dlg.SetStatusLine(0, "x ... OK");
    dlg.SetStatusLine(1, "y");
    EXPECT_EQ(dlg.StatusLines->count(), 2);
    EXPECT_EQ(dlg.StatusLines->item(0)->text(), "x ... OK");
    QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), 2);
    dlg.show();
    EXPECT_EQ(dlg.StatusLines->count(), 0);
}

class CompileCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        test::RegisterTestComponents();
        // A fatal failure here makes googletest skip the test body but still call TearDown, so the
        // folders are cleared either way.
        ASSERT_TRUE(dir.isValid());
        prog = dir.path() + "/prog/";
        QDir().mkpath(prog);
        SetProgramFolder(prog);
        SetUserDataFolder(dir.path() + "/user/");
        QFile exe(prog + "marlivox40");
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.write("#!/bin/sh\n");
        // Closing flushes the script to disk before a compilation copies it.
        exe.close();
        project.MainSheet()->AddNew<test::TestHardware>();
        // The base name Demo becomes the dialog's project name and, lowered, the file name "demo"
        // and the folder "compilation_demo".
        project.SetProjectFileName(dir.path() + "/Work/Demo.prj");
        SetProjectFolder(dir.path() + "/Work/");
    }
    // The temporary directory is deleted with the members, after TearDown, so folders left set
    // would point later tests at a path that is gone.
    void TearDown() override
    {
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
        SetProjectFolder(QString());
    }

    // Declared first and so destroyed last, after the project whose paths lie in it.
    QTemporaryDir dir;
    QString prog;
    TProject project;
};

TEST_F(CompileCommand, ButtonsCompileAndStartTheResultWithoutAShell)
{
    MessageCapture messages;
    TProgramCompilerServices services(nullptr);
    TCompileCommand cmd(project, services);
    cmd.Compiler().Executable = prog + "marlivox40";
    QStringList started;
    // Program and working folder arrive as two arguments, not as one command line, so there is
    // nothing for a shell to split or quote.
    cmd.StartProgram = [&](const QString& program, const QString& folder) {
        started << program << folder;
        return true;
    };
    QStringList status;
    cmd.OnStatus = [&](const QString& s) { status << s; };
    int shown = 0;
    // Runs inside Execute in place of the modal loop; its return value 2 is what Execute hands
    // back.
    cmd.ShowModal = [&](TCompiler& dlg) {
        ++shown;
        EXPECT_EQ(dlg.CompilePath->text(), dir.path() + "/Work/compilation_demo/");
        EXPECT_EQ(dlg.FileEdit->text(), "demo");
        EXPECT_EQ(dlg.ProjectName, "Demo");
        // "Compile": no start.
        QTest::mouseClick(dlg.CompileBtn, Qt::LeftButton);
        EXPECT_TRUE(started.isEmpty());
        EXPECT_EQ(dlg.StatusLines->item(dlg.StatusLines->count() - 1)->text(), "Fertig.");
        // "Compile + Run" into the existing folder: asked, then started.
        messages.answer(IDYES);
        // The answer has to be set before the click, because the question comes up while the click
        // is handled. The first compilation made the folder, so only this second one asks, which
        // gives one message in all.
        QTest::mouseClick(dlg.StartBtn, Qt::LeftButton);
        return 2;
    };
    EXPECT_EQ(cmd.Execute(), 2);
    EXPECT_EQ(shown, 1);
    const QString folder = dir.path() + "/Work/compilation_demo/";
    // The working folder is passed without the closing slash that the dialog's path carries.
    EXPECT_EQ(started, (QStringList{folder + "demo", dir.path() + "/Work/compilation_demo"}));
    EXPECT_EQ(messages.messages().size(), 1u);
    // Each compilation reports a start text and "---", so two runs give four entries.
    EXPECT_EQ(status, (QStringList{"Compilation...", "---", "Compilation...", "---"}));
    EXPECT_TRUE(QFileInfo(folder + "comp.mod").isFile());
    EXPECT_TRUE(QFileInfo(folder + "Settings/HARDWARE.INI").isFile());

    QStringList shownLines;
    for (int i = 0; i < cmd.Dialog().StatusLines->count(); ++i)
        shownLines << cmd.Dialog().StatusLines->item(i)->text();
    EXPECT_EQ(shownLines, cmd.Compiler().Log);
}

TEST_F(CompileCommand, UnsavedProjectAndFailedStart)
{
    MessageCapture messages;
    TProject unsaved;
    // The fixture has set a project folder; it is cleared so that Fill must fall back to the
    // program folder.
    SetProjectFolder(QString());
    TProgramCompilerServices services(nullptr);
    TCompileCommand cmd(unsaved, services);
    cmd.Fill();
    // Without a project name the prefix stands alone in the folder, and the file name becomes
    // plain "compilation".
    EXPECT_EQ(cmd.Dialog().CompilePath->text(), prog + "compilation_/");
    EXPECT_EQ(cmd.Dialog().FileEdit->text(), "compilation");
    EXPECT_EQ(ProjectFolder(), prog);

    // The executable could not be copied: nothing to start, the user is told.
    cmd.Compiler().Executable = prog + "missing";
    bool started = false;
    cmd.StartProgram = [&](const QString&, const QString&) { return started = true; };
    // This folder does not exist yet, so no question about overwriting adds to the one message
    // expected below.
    cmd.Dialog().CompilePath->setText(dir.path() + "/out/");
    cmd.CompileFromDialog(true);
    EXPECT_FALSE(started);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), "Das compilierte Programm konnte nicht gestartet werden.");
}

} // namespace
} // namespace mx
