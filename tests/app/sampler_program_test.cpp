// The sampler run by the real program in a fresh program folder: one run records two constants and stops the
// recording at the falling "RUN" edge, which keeps it in the sample file; the next run plays that file back.
// A recorder writes the sampler's outputs and the step count to a text file, so the test sees what was
// played and that the run went on past the copy: a message box would hold the run there.

#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "components/analog/bt_formula.h"
#include "components/analog/signal_blocks.h"
#include "components/files/recorder.h"
#include "components/files/sampler.h"
#include "core/project_file.h"
#include "core/translation.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

struct SamplerProject {
    bool play;            // P/R LOW: play back; HIGH (open): record
    const char* sample;   // the sample file's name; empty: the default
    Extended a, b;        // the constants on "E1" and "E2"
    const char* recorded; // the recorder's file prefix
};

// Steps are counted by a formula fed back on itself. While the count is below the first limit "RUN" is HIGH;
// when it reaches the second the stop component ends the run. An inverter fed back on itself clocks the
// recorder, whose channels are "A1", "A2" and the count.
void WriteSamplerProject(const QString& path, const SamplerProject& p)
{
    RegisterComponentClasses();
    ScopedLanguage german(0);
    TProject project;
    TPlatine& sheet = *project.MainSheet();
    SheetBuilder b(sheet);
    auto* count = dynamic_cast<TBTFormel*>(b.Place("TBTFormel", 200, 0));
    count->Formula = "E0+1";
    auto constant = [&b](int y, Extended value) {
        auto* c = dynamic_cast<TBTFest*>(b.Place("TBTFest", 200, y));
        c->Value = value;
        return c;
    };
    // Recording: "RUN" falls at 10 and the run goes on to 20. Playing: "RUN" stays HIGH, the run ends at 10.
    TBTFest* runLimit = constant(200, p.play ? 1000 : 10);
    TBTFest* stopLimit = constant(400, p.play ? 10 : 20);
    TBTFest* first = constant(800, p.a);
    TBTFest* second = constant(1000, p.b);
    TIOBauteil* low = p.play ? b.Place("TBTMasse", 200, 1200) : nullptr;
    TIOBauteil* inverter = b.Place("TBTInverter", 200, 1800);
    TIOBauteil* runCompare = b.Place("TBTAnalogVgl", 800, 0);
    TIOBauteil* stopCompare = b.Place("TBTAnalogVgl", 800, 300);
    auto* sampler = dynamic_cast<TBTSampler*>(b.Place("TBTSampler", 1400, 600));
    sampler->SetChannelCount(2);
    sampler->SampleInterval = 1;
    sampler->UseFile = true;
    if (*p.sample)
        sampler->SampleFileName = p.sample;
    b.Relayout(sampler);
    TIOBauteil* stop = b.Place("TBTStop", 1400, 1400);
    auto* recorder = dynamic_cast<TBTMesswertRecorder*>(b.Place("TBTMesswertRecorder", 2200, 1000));
    recorder->ChannelCount = 3;
    recorder->SetInputCount(5);
    recorder->RecordTime = false;
    recorder->FilePrefix = p.recorded;
    b.Relayout(recorder);

    // From a node down its own column to each input's row.
    auto fanOut = [&b](QPoint node, const std::vector<QPoint>& inputs) {
        int bottom = node.y(), top = node.y();
        for (const QPoint& in : inputs) {
            bottom = std::max(bottom, in.y());
            top = std::min(top, in.y());
        }
        b.Wire({QPoint(node.x(), top), QPoint(node.x(), bottom)});
        for (const QPoint& in : inputs)
            b.Wire({QPoint(node.x(), in.y()), in});
    };
    fanOut(b.FeedBack(count), {runCompare->Inputs[0]->Position, stopCompare->Inputs[0]->Position,
                               recorder->Inputs[2]->Position});
    fanOut(b.FeedBack(inverter, true), {recorder->Inputs[3]->Position});
    b.Net(runLimit, 0, {{runCompare, 1}}, 650);
    b.Net(stopLimit, 0, {{stopCompare, 1}}, 700);
    b.Net(runCompare, TBTAnalogVgl::kLess, {{sampler, TBTSampler::kRun}}, 1250);
    b.Net(stopCompare, TBTAnalogVgl::kLess, {{stop, 0}}, 1300);
    b.Net(first, 0, {{sampler, TBTSampler::kFirstData}}, 1100);
    b.Net(second, 0, {{sampler, TBTSampler::kFirstData + 1}}, 1150);
    if (low)
        b.Net(low, 0, {{sampler, TBTSampler::kPlayRecord}}, 1200);
    b.Net(sampler, sampler->DataOutput(0), {{recorder, 0}}, 1800);
    b.Net(sampler, sampler->DataOutput(1), {{recorder, 1}}, 1850);
    sheet.SelectAll(false);
    project.SaveProject(path);
}

// The recorder's lines as numbers: "A1", "A2", the count.
std::vector<std::vector<double>> RecordedLines(const QString& file)
{
    std::vector<std::vector<double>> lines;
    for (const QByteArray& line : ReadFileBytes(file).split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        std::vector<double> fields;
        for (QByteArray field : line.trimmed().split(';'))
            fields.push_back(field.trimmed().replace(',', '.').toDouble());
        lines.push_back(fields);
    }
    return lines;
}

QByteArray Frame(float a, float b)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &a, 4);
    std::memcpy(bytes.data() + 4, &b, 4);
    return bytes;
}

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
        const QString lines = dir.filePath(QStringLiteral("Data/%1.TXT").arg(p.recorded));
        QFile::remove(lines); // an earlier run's
        if (!program.Start({project, "/RUN"}))
            return false;
        const bool reached = QTest::qWaitFor(
            [&] {
                const auto seen = RecordedLines(lines);
                return (!seen.empty() && seen.back().size() == 3 && seen.back()[2] >= count) ||
                       program.Process().state() == QProcess::NotRunning;
            },
            90000);
        const bool running = program.Process().state() != QProcess::NotRunning;
        program.Process().kill();
        program.Process().waitForFinished(10000);
        return reached && running;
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
        EXPECT_EQ(sample, Frame(k.a, k.b).repeated(sample.size() / 8));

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
