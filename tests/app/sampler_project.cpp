/*
 * Builds the sampler test project, starts the program on it and reads back what it wrote. In the
 * project a counting formula feeds two comparators: one drives the sampler's run input, the other
 * the stop block. The sampler's two data outputs and the count go to a recorder, whose text file
 * is the channel back to the test. RunUntilCounted polls that file through RecordedLines while the
 * program runs, so the project must be saved before it is called. SampleFrame gives the bytes to
 * hold against the sample file.
 */
#include "app/sampler_project.h"

#include <algorithm>
#include <cstring>

#include <QFile>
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

namespace mx::test {

// Blocks are placed and configured first and wired last, because the wires are drawn to pin
// positions read from the finished blocks.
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
    // When recording, count < 10 holds up to 9 and falls at 10, well before the stop limit of 20,
    // so a caller can wait for 18. When playing, 1000 lies far beyond the stop limit of 10, so the
    // run input sees no falling edge before that limit. A count waited for has to stay below the
    // stop limit.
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
    // With an empty name the block keeps the file name it was created with.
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
        // Starting from the node's own row keeps the column joined to the node even when all
        // inputs lie above or below it.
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
    // The inverter fed back on itself changes level again and again, which gives recorder input 3
    // its edges.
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

// Blank lines are dropped and a decimal comma is accepted: "3,5;7;12" gives {3.5, 7, 12}. A field
// that is no number becomes 0.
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

QByteArray SampleFrame(float a, float b)
{
    // Two 4-byte floats in the machine's own byte order, a first.
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &a, 4);
    std::memcpy(bytes.data() + 4, &b, 4);
    return bytes;
}

bool RunUntilCounted(ProgramRun& program, const QStringList& args, const QString& lines, int count)
{
    QFile::remove(lines); // an earlier run's
    if (!program.Start(args))
        return false;
    // The last line counts only once it has three fields, as the file may be read while a line is
    // half written. The wait also ends when the program exits, which saves sitting out the 90
    // seconds.
    const bool reached = QTest::qWaitFor(
        [&] {
            const auto seen = RecordedLines(lines);
            return (!seen.empty() && seen.back().size() == 3 && seen.back()[2] >= count) ||
                   program.Process().state() == QProcess::NotRunning;
        },
        90000);
    // Taken before the kill, so that a program that ended by itself yields false even if the count
    // was reached.
    const bool running = program.Process().state() != QProcess::NotRunning;
    program.Process().kill();
    program.Process().waitForFinished(10000);
    return reached && running;
}

} // namespace mx::test
