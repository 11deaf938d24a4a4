#include <gtest/gtest.h>

#include <cstring>

#include <QDir>
#include <QFileInfo>

#include "components/files/files_fixture.h"
#include "components/files/sampler.h"
#include "core/registry.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

QByteArray Frames(std::initializer_list<float> values)
{
    QByteArray bytes;
    for (float v : values) {
        char b[4];
        std::memcpy(b, &v, 4);
        bytes.append(b, 4);
    }
    return bytes;
}

class Sampler : public FilesFixture {
protected:
    void SetUp() override
    {
        FilesFixture::SetUp();
        c = NewObject<TBTSampler>();
        run = std::make_unique<StepRunner>(*c);
        run->Reset();
    }
    void Start(bool record)
    {
        run->SetLogic(TBTSampler::kPlayRecord, record);
        run->SetLogic(TBTSampler::kRun, true);
        run->Step();
    }
    void Stop()
    {
        run->SetLogic(TBTSampler::kRun, false);
        run->Step();
    }
    void SetInputs(float first)
    {
        for (int k = 0; k < c->ChannelCount; ++k)
            run->Set(TBTSampler::kFirstData + k, first + float(k));
    }
    Extended Out(int channel) const { return run->Out(c->DataOutput(channel)); }

    FakeClock clock;
    ScopedClock scopedClock{&clock};
    std::unique_ptr<TBTSampler> c;
    std::unique_ptr<StepRunner> run;
};

} // namespace

TEST_F(Sampler, RecordsAFrameAtTheStartEdgeAndThenEachInterval)
{
    SetInputs(1);
    Start(true);
    EXPECT_TRUE(run->OutLogic(c->RecOutput()));
    EXPECT_FALSE(run->OutLogic(c->PlyOutput()));
    EXPECT_EQ(ReadFile(c->TempFileName), Frames({1, 2, 3, 4}));
    SetInputs(10);
    clock.AdvanceMs(999);
    run->Step();
    EXPECT_EQ(ReadFile(c->TempFileName).size(), 16);
    EXPECT_EQ(Out(0), 10); // inputs pass through while recording
    clock.AdvanceMs(1);
    run->Step();
    EXPECT_EQ(ReadFile(c->TempFileName), Frames({1, 2, 3, 4, 10, 11, 12, 13}));
    Stop();
    EXPECT_FALSE(run->OutLogic(c->RecOutput()));
}

// The frames keep their due times, one interval after the last one's: a step that comes late takes its frame
// late, and the steps after it catch up, one frame each, so a recording at 1 ms holds a frame for every
// millisecond whatever the steps' spacing. Recording and playing alike.
TEST_F(Sampler, ALateStepCostsNoFrame)
{
    c->SetChannelCount(1);
    c->SampleInterval = 1;
    // Microseconds after the start edge of each later step, and whether it takes a frame.
    const std::pair<int, bool> steps[] = {
        {700, false}, {1000, true}, {3100, true}, {3200, true}, {3300, false}, {3400, false}, {4000, true},
    };
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record ? "recording" : "playing");
        if (!record)
            WriteFile(c->TempFileName, Frames({1, 2, 3, 4, 5, 6, 7}));
        SetInputs(1);
        Start(record);
        int frames = 1, at = 0;
        for (const auto& [us, takes] : steps) {
            SCOPED_TRACE(us);
            clock.AdvanceUs(us - at);
            at = us;
            SetInputs(float(us));
            run->Step();
            frames += takes;
            if (record)
                EXPECT_EQ(ReadFile(c->TempFileName).size(), 4 * frames);
            else
                EXPECT_EQ(Out(0), frames);
        }
        EXPECT_EQ(frames, 5); // due at 0, 1, 2, 3 and 4 ms
        Stop();
    }
}

TEST_F(Sampler, PlaysOnceThenFollowsTheInputsAgain)
{
    c->Loop = false;
    c->SetChannelCount(2);
    run = std::make_unique<StepRunner>(*c);
    run->Reset();
    WriteFile(c->TempFileName, Frames({1, 2, 3, 4, 5, 6}));
    SetInputs(100);
    Start(false);
    EXPECT_TRUE(run->OutLogic(c->PlyOutput()));
    for (float first : {1.f, 3.f, 5.f}) {
        EXPECT_EQ(Out(0), first);
        EXPECT_EQ(Out(1), first + 1);
        clock.AdvanceMs(1000);
        run->Step();
    }
    EXPECT_FALSE(run->OutLogic(c->PlyOutput()));
    run->Step();
    EXPECT_EQ(Out(0), 100);
}

// More channels than were recorded read on through the data without regard to frames; the loop starts over.
TEST_F(Sampler, LoopingPlaybackWithTheCurrentChannelCount)
{
    c->SetChannelCount(2);
    run = std::make_unique<StepRunner>(*c);
    run->Reset();
    WriteFile(c->TempFileName, Frames({1, 2, 3}));
    Start(false);
    EXPECT_EQ(Out(0), 1);
    EXPECT_EQ(Out(1), 2);
    clock.AdvanceMs(1000);
    run->Step(); // 3, then the end: back to the start
    EXPECT_EQ(Out(0), 3);
    EXPECT_TRUE(run->OutLogic(c->PlyOutput()));
    clock.AdvanceMs(1000);
    run->Step();
    EXPECT_EQ(Out(0), 1);
}

TEST_F(Sampler, SampleFileTakesTheRecordingOnlyAtTheFallingRunEdge)
{
    c->UseFile = true;
    c->SampleFileName = QToAnsi(ProjectPath("keep.smp"));
    SetInputs(1);
    Start(true);
    Stop();
    EXPECT_EQ(ReadFile(ProjectPath("keep.smp")), Frames({1, 2, 3, 4}));

    // A run that ends while recording leaves the sample file as it was.
    SetInputs(7);
    Start(true);
    c->StopRun();
    EXPECT_EQ(ReadFile(ProjectPath("keep.smp")), Frames({1, 2, 3, 4}));
    EXPECT_EQ(ReadFile(c->TempFileName), Frames({7, 8, 9, 10}));

    // Playback reloads the sample file into the working file.
    run->Reset();
    Start(false);
    EXPECT_EQ(Out(0), 1);
    EXPECT_EQ(Out(3), 4);
}

// Where the sample file lands, as the byte writer's file does: a fresh program folder gets its Data folder,
// Windows-style names map into it, and a read-only program folder gives way to the per-user one (a folder
// that does not exist stands for it: permission bits do not stop root). The name comes through a project
// record and stays as stored, so a playback finds the file again and a compiled program uses its own folder.
// Older versions stored the default as their program folder + "DATA/SAMPLE.SMP": that name, of this program
// or of another installation still on this machine, is the default; the same name in a folder of the user's
// is the user's choice.
TEST_F(Sampler, SampleFileLandsInTheDataFolderOfTheProgramThatRuns)
{
    const QString editor = ProjectPath("editor/"); // an older installation, still on this machine
    ASSERT_TRUE(QDir().mkpath(editor + "Data"));
    WriteFile(editor + "marlivox40", "#!/bin/sh\n");
    const QString other = ProjectPath("other/"); // the user's own data folders
    ASSERT_TRUE(QDir().mkpath(other + "DATA") && QDir().mkpath(other + "Data"));
    struct Case {
        QString stored; // empty: the default
        bool readOnly;
        QString expected; // where the file lands
        QString kept;     // the name afterwards
    };
    const QString user = m_program.filePath("user/Data/");
    const Case cases[] = {
        {"", false, DataPath("SAMPLE.SMP"), "DATA\\SAMPLE.SMP"},
        {"data\\s1.smp", false, DataPath("s1.smp"), "data\\s1.smp"},
        {"C:\\Daten\\s2.smp", false, DataPath("s2.smp"), "C:\\Daten\\s2.smp"},
        {"", true, user + "SAMPLE.SMP", "DATA\\SAMPLE.SMP"},
        {"C:\\Daten\\s2.smp", true, user + "s2.smp", "C:\\Daten\\s2.smp"},
        // The default as older versions stored it: their program folder.
        {editor + "DATA/SAMPLE.SMP", false, DataPath("SAMPLE.SMP"), "DATA\\SAMPLE.SMP"},
        {m_program.path() + "/DATA/SAMPLE.SMP", false, DataPath("SAMPLE.SMP"), "DATA\\SAMPLE.SMP"},
        // Files the user picked.
        {other + "DATA/SAMPLE.SMP", false, other + "DATA/SAMPLE.SMP", other + "DATA/SAMPLE.SMP"},
        {other + "Data/Sample.smp", false, other + "Data/Sample.smp", other + "Data/Sample.smp"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored.toStdString() + (k.readOnly ? " read-only" : ""));
        ASSERT_TRUE(QDir(DataPath(QString())).removeRecursively() && QDir(user).removeRecursively());
        SetProgramFolder(k.readOnly ? m_program.filePath("missing") : m_program.path());
        MessageCapture messages;
        WarningCapture log;
        run.reset();
        c = NewObject<TBTSampler>();
        c->UseFile = true;
        if (!k.stored.isEmpty())
            c->SampleFileName = QToAnsi(k.stored);
        c = LoadRecordBytes<TBTSampler>(RecordBytes(*c));
        run = std::make_unique<StepRunner>(*c);
        run->Reset();
        SetInputs(1);
        Start(true);
        Stop();
        EXPECT_EQ(ReadFile(k.expected), Frames({1, 2, 3, 4}));

        WriteFile(c->TempFileName, QByteArray());
        SetInputs(100);
        run->Reset();
        Start(false);
        EXPECT_EQ(Out(0), 1);
        EXPECT_EQ(Out(3), 4);
        EXPECT_EQ(c->SampleFileName, QToAnsi(k.kept));
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(log.lines().empty()) << log.lines().join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(editor + "Data/SAMPLE.SMP"));
    }
}

// A save that fails is told once a run. A sample file that is nowhere leaves the working file, which holds
// the last recording, and tells nothing: nothing was recorded into it yet.
TEST_F(Sampler, AFailedSaveIsToldOncePerRunAndAMissingFileKeepsTheRecording)
{
    ASSERT_TRUE(QDir().mkpath(ProjectPath("taken.smp"))); // a folder: the save cannot write the file
    MessageCapture messages;
    c->UseFile = true;
    c->SampleFileName = QToAnsi(ProjectPath("taken.smp"));
    for (float first : {1.f, 5.f}) {
        SetInputs(first);
        Start(true);
        Stop();
    }
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_TRUE(messages.lastText().contains(": Die Sample-Datei kann nicht geschrieben werden:\n" +
                                               ProjectPath("taken.smp")))
        << messages.lastText().toStdString();
    EXPECT_EQ(ReadFile(c->TempFileName), Frames({5, 6, 7, 8}));

    // The next run: a sample file that is nowhere.
    c->SampleFileName = QToAnsi(ProjectPath("missing/none.smp"));
    run->Reset();
    SetInputs(100);
    Start(false);
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(ReadFile(c->TempFileName), Frames({5, 6, 7, 8}));
    EXPECT_EQ(Out(0), 5);
    EXPECT_EQ(Out(3), 8);
}

TEST(SamplerWorkFile, PrivateAndRemovedWithTheComponent)
{
    QString path;
    {
        auto c = NewObject<TBTSampler>();
        path = c->TempFileName;
        ASSERT_FALSE(path.isEmpty());
        const QFileInfo info(path);
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("SMP")));
        EXPECT_EQ(info.absolutePath() + QLatin1Char('/'), GetTempFolder());
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                  QFileDevice::Permissions());
        auto other = NewObject<TBTSampler>();
        EXPECT_NE(other->TempFileName, path);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(SamplerRecord, ChannelCountSetsBothSides)
{
    auto c = NewObject<TBTSampler>();
    c->SetChannelCount(16);
    c->SampleInterval = 20;
    c->UseFile = true;
    c->SampleFileName = "x.smp";
    auto back = LoadRecordBytes<TBTSampler>(RecordBytes(*c));
    EXPECT_EQ(back->ChannelCount, 16);
    EXPECT_EQ(back->InputCount, 18);
    EXPECT_EQ(back->OutputCount, 18);
    // From the top (the last output of the list): "REC", "PLY", "A1" ... "A16".
    EXPECT_EQ(back->Outputs[17]->Name, "REC");
    EXPECT_EQ(back->Outputs[16]->Name, "PLY");
    EXPECT_EQ(back->Outputs[15]->Name, "A1");
    EXPECT_EQ(back->Outputs[0]->Name, "A16");
    EXPECT_EQ(back->SampleInterval, 20);
    EXPECT_TRUE(back->UseFile);
    EXPECT_EQ(back->SampleFileName, "x.smp");
    EXPECT_NE(back->GetInfoText().find("\rx.smp\rT = 20 ms"), AnsiString::npos);

    c->ChannelCount = 17;
    EXPECT_THROW(LoadRecordBytes<TBTSampler>(RecordBytes(*c)), EStreamError);
}
