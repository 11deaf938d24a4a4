// The sampler run by the real program in a fresh program folder: one run records two constants and stops the
// recording at the falling "RUN" edge, which keeps it in the sample file; the next run plays that file back.
// A recorder writes the sampler's outputs and the step count to a text file, so the test sees what was
// played and that the run went on past the copy: a message box would hold the run there.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "app/program_runner.h"
#include "app/sampler_project.h"

using namespace mx;
using namespace mx::test;

namespace {

class SamplerProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("proj"));
        QDir().mkpath(dir.filePath("tmp"));
        // A run ended from outside leaves its working files here, not in the machine's temporary folder.
        QProcessEnvironment env = program.Process().processEnvironment();
        env.insert("TMPDIR", dir.filePath("tmp"));
        program.Process().setProcessEnvironment(env);
    }
    void TearDown() override
    {
        if (program.Process().state() != QProcess::NotRunning) {
            program.Process().kill();
            program.Process().waitForFinished(10000);
        }
    }
    // Runs the project until the recorder has seen the count reach `count`, then ends the program (the editor
    // stays open after a run); false when that never came.
    bool RunUntil(const SamplerProject& p, int count)
    {
        const QString project = dir.filePath(QStringLiteral("proj/%1.prj").arg(p.recorded));
        WriteSamplerProject(project, p);
        return RunUntilCounted(program, {project, "/RUN"},
                               dir.filePath(QStringLiteral("Data/%1.TXT").arg(p.recorded)), count);
    }

    QTemporaryDir dir;
    ProgramRun program{dir.path(), "marlivox40"};
};

} // namespace

TEST_F(SamplerProgram, RecordsIntoTheDataFolderAndPlaysBackFromThere)
{
    ASSERT_TRUE(program.Copied());
    ASSERT_FALSE(QFileInfo::exists(dir.filePath("Data")));
    struct Case {
        const char* sample;
        const char* file; // where it lands in the program's Data folder
        float a, b;
    };
    const Case cases[] = {
        {"", "SAMPLE.SMP", 3, 7},
        {"data\\s1.smp", "s1.smp", 4, 8},
        {"C:\\Daten\\s2.smp", "s2.smp", 5, 9},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        // RUN falls at 10; the run reaching 18 went on past the copy without waiting at a box.
        ASSERT_TRUE(RunUntil({false, k.sample, k.a, k.b, "Aufnahme"}, 18))
            << "the run stood still after the copy\n"
            << program.Output().toStdString();
        const QByteArray sample = ReadFileBytes(dir.filePath(QStringLiteral("Data/") + k.file));
        ASSERT_FALSE(sample.isEmpty()) << program.Output().toStdString();
        EXPECT_EQ(sample, SampleFrame(k.a, k.b).repeated(sample.size() / 8));

        // Played back over constants that differ from the recording.
        ASSERT_TRUE(RunUntil({true, k.sample, 100, 200, "Wiedergabe"}, 8))
            << "the run stood still after the copy\n"
            << program.Output().toStdString();
        const auto lines = RecordedLines(dir.filePath("Data/Wiedergabe.TXT"));
        ASSERT_FALSE(lines.empty());
        for (const auto& line : lines) {
            ASSERT_EQ(line.size(), 3u);
            EXPECT_EQ(line[0], k.a) << "count " << line[2];
            EXPECT_EQ(line[1], k.b) << "count " << line[2];
        }
    }
}
