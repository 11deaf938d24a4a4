// The compiler's output is a program: the copy starts as a compiled program and runs comp.mod until it is
// stopped.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "app/gates_project.h"
#include "core/compiler.h"
#include "core/folders.h"
#include "core/macro.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/compile_dlg.h"
#include "shell/main_window.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

QString editorBinary()
{
    const QString fromEnv = qEnvironmentVariable("MX_APP_BINARY");
    return fromEnv.isEmpty() ? QString::fromUtf8(mx::test::BuildPath("bin/marlivox40")) : fromEnv;
}

struct Compiled {
    QString folder, exe, log;
    int failures = 0;
};

// Saves the project as work/Gates.prj in `dir` and compiles it with the program's services into its default
// folder; the program and data folders lie in `dir` meanwhile.
Compiled compileGates(TProject& project, const QTemporaryDir& dir)
{
    const QString previousDir = QDir::currentPath();
    SetProgramFolder(dir.filePath("prog/"));
    SetUserDataFolder(dir.filePath("user/"));
    QDir().mkpath(dir.filePath("prog"));
    QDir().mkpath(dir.filePath("work"));
    project.SaveProject(dir.filePath("work/Gates.prj"));
    SetProjectFolder(dir.filePath("work/"));
    TProgramCompilerServices services(nullptr);
    TProjectCompiler compiler(project, &services);
    compiler.Executable = editorBinary();
    Compiled out;
    out.folder = DefaultCompileFolder(project.FileName(), ProjectFolder());
    out.exe = compiler.Compile(out.folder, DefaultExecutableName(project.FileName()));
    out.failures = compiler.Failures();
    out.log = compiler.Log.join('\n');
    QDir::setCurrent(previousDir);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
    SetProjectFolder(QString());
    return out;
}

} // namespace

TEST(CompiledCopy, StartsIntoTheRunOfItsProject)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MessageCapture messages;
    RegisterComponentClasses();
    TProject project;
    BuildGatesCircuit(*project.MainSheet());
    const Compiled compiled = compileGates(project, dir);
    const QString& folder = compiled.folder;
    const QString& exe = compiled.exe;
    ASSERT_EQ(exe, dir.filePath("work/compilation_gates/gates"));
    EXPECT_EQ(compiled.failures, 0) << compiled.log.toStdString();
    EXPECT_TRUE(messages.empty());

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_DATA_HOME", dir.filePath("home/.local/share"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("home/run"));
    // The gates example runs until it is stopped: the exit stops it as the user's close would.
    env.insert("MX_EXIT_AFTER_MS", "5000");
    QDir().mkpath(dir.filePath("home/run"));
    QFile::setPermissions(dir.filePath("home/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(dir.filePath("home"));
    process.start(exe, {});
    ASSERT_TRUE(process.waitForStarted(10000));
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        FAIL() << "the compiled program did not end: " << process.readAll().toStdString();
    }
    EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    // Its run state lands beside it under the compiled project's name: the count wherever the stop found it.
    IniFile states(folder + "COMP_Default.set");
    const int count = states.ReadInteger("MAIN.Z16BIN1", "Z", -1);
    EXPECT_GE(count, 0);
    EXPECT_LE(count, 65535);
}

// A compiled program gets the plugin of a media player or browser element beside it, and only when its
// project (a macro's sheet included) holds such an element.
TEST(CompiledCopy, TakesAMediaPluginOnlyWithItsElement)
{
    struct Case {
        const char* name;
        const char* element; // nullptr: the gates only
        bool inMacro;
        bool player, browser;
    };
    const Case cases[] = {
        {"gates only", nullptr, false, false, false},
        {"a media player", "TBTMediaPlayer", false, true, false},
        {"a browser inside a macro", "TBTBrowser", true, false, true},
    };
    RegisterComponentClasses();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        MessageCapture messages;
        TProject project;
        BuildGatesCircuit(*project.MainSheet());
        if (c.element) {
            TPlatine* sheet = project.MainSheet();
            if (c.inMacro) {
                auto macro = NewObject<TMakro>();
                macro->X = 4000;
                sheet = macro->InnerSheet();
                project.MainSheet()->Add(std::move(macro));
            }
            std::unique_ptr<TPersistent> made = CreateObjectByName(c.element);
            auto* component = dynamic_cast<TIOBauteil*>(made.get());
            ASSERT_NE(component, nullptr);
            made.release();
            component->X = 4000;
            component->Y = 2000;
            sheet->Add(std::unique_ptr<TBauteil>(component));
        }
        const Compiled compiled = compileGates(project, dir);
        ASSERT_FALSE(compiled.exe.isEmpty());
        EXPECT_EQ(compiled.failures, 0) << compiled.log.toStdString();
        EXPECT_EQ(QFileInfo(compiled.folder + "libmxplayer.so").isFile(), c.player);
        EXPECT_EQ(QFileInfo(compiled.folder + "libmxbrowser.so").isFile(), c.browser);
    }
}
