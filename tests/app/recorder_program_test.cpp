// A recorder project run by the real program: the count of a formula reaches the constant 3, the comparator's
// "A<B" falls, the recorder appends the constant to its file in the program's Data folder and the stop
// component ends the run in the same step. The second run writes the next numbered file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/program_runner.h"
#include "app/recorder_project.h"
#include "components/files/recorder.h"
#include "core/project_file.h"
#include "core/translation.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

void WriteRecorderProject(const QString& path)
{
    RegisterComponentClasses();
    ScopedLanguage german(0);
    TProject project;
    TBTMesswertRecorder* recorder = BuildRecorderCircuit(*project.MainSheet(), 1);
    recorder->OverwriteFile = false;
    recorder->RecordTime = false;
    recorder->FilePrefix = "Lauf";
    project.SaveProject(path);
}

} // namespace

TEST(RecorderProgram, EachRunAppendsToTheNextNumberedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("proj"));
    WriteRecorderProject(dir.filePath("proj/Record.prj"));
    ProgramRun program(dir.path(), "marlivox40");
    ASSERT_TRUE(program.Copied());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(program.Run({dir.filePath("proj/Record.prj"), "/RUN"}, 60000, 5000))
            << program.Output().toStdString();
        const QString file = dir.filePath(QStringLiteral("Data/Lauf%1.TXT").arg(run));
        ASSERT_TRUE(QFileInfo::exists(file)) << program.Output().toStdString();
        const QByteArray text = ReadFileBytes(file);
        EXPECT_EQ(text.count("\r\n"), 1) << text.toStdString();
        EXPECT_TRUE(text.contains("0003")) << text.toStdString();
    }
}
