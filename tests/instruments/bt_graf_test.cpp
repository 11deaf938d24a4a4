/*
 * Drives the recorder component and its bound front element together through recording, stopping,
 * automatic saving, playback, import and streaming. make() has to run before a test touches comp,
 * graf or runner. Control edges then enter through the step runner, samples are taken by firing
 * the element's timer by hand, and results are read from the channels, the state flags and the
 * files in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/stream.h"
#include "instruments/bt_graf.h"
#include "instruments/grf_file.h"
#include "instruments/register_instruments.h"
#include "instruments/yt_recorder.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// Input pin indices: channel ch sits at kE1 + ch, and kPly exists only while playback is allowed,
// because the component has just six inputs otherwise.
constexpr int kRec = 0, kStp = 1, kE1 = 2, kPly = 6;

// The timer drive mode and the save folder are static settings shared by all recorders, so SetUp
// keeps what their setters return and TearDown hands it back; otherwise one test would change the
// conditions of the next.
class BtGrafTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        Panel() = PanelSettings{};
        // With manual drive a recording advances only when tick() fires the timer, so the tests
        // need no waiting and give exact sample counts.
        m_manual = TSampleTimer::SetManualDrive(true);
        ASSERT_TRUE(dir.isValid());
        m_folder = TBTGraf::SetAutoSaveFolder(dir.path());
    }
    void TearDown() override
    {
        TBTGraf::SetAutoSaveFolder(m_folder);
        TSampleTimer::SetManualDrive(m_manual);
    }

    // A recorder component bound to its element on the design; `wired` inputs E1..E4 count as connected.
    void make(bool playback, std::initializer_list<int> wired = {0})
    {
        comp = NewObject<TBTGraf>();
        if (playback)
            comp->SetAllowPlayback(true);
        for (int ch : wired)
            comp->Inputs[std::size_t(kE1 + ch)]->Connected = true;
        graf = dynamic_cast<TFPGraf*>(BindFrontElement(design, *comp));
        ASSERT_NE(graf, nullptr);
        ASSERT_EQ(comp->Graf(), graf);
        runner = std::make_unique<StepRunner>(*comp);
        runner->Reset();
    }

    // The high level needs a step of its own: the pin may already be low, and then setting it low
    // would give the component no change to react to.
    void fallingEdge(int input)
    {
        runner->SetLogic(input, true);
        runner->Step();
        runner->SetLogic(input, false);
        runner->Step();
    }

    // One Fire stands for one elapsed timer interval, which is not always one sample: at a period
    // of two minutes it takes two.
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            graf->Timer.Fire();
    }

    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }

    // Declaration order matters here. The clock must exist before scoped takes its address, and as
    // members are destroyed in reverse, the runner goes before the component it refers to, and the
    // component before the design. graf is a plain pointer that the fixture does not delete.
    FakeClock clock;
    ScopedClock scoped{&clock};
    QTemporaryDir dir;
    TDesign design;
    std::unique_ptr<TBTGraf> comp;
    TFPGraf* graf = nullptr;
    std::unique_ptr<StepRunner> runner;

private:
    bool m_manual = false;
    QString m_folder;
};

} // namespace

TEST_F(BtGrafTest, PinsFollowThePlaybackOption)
{
    make(false);
    EXPECT_EQ(comp->InputCount, 6);
    EXPECT_EQ(comp->OutputCount, 0);
    EXPECT_EQ(comp->Inputs[0]->Name, "|REC");
    EXPECT_EQ(comp->Inputs[5]->Name, "E4");
    EXPECT_EQ(comp->ElementClassName, "TFPGraf");
    EXPECT_EQ(comp->Designator().substr(0, 2), "YT");
    comp->SetAllowPlayback(true);
    EXPECT_EQ(comp->InputCount, 7);
    EXPECT_EQ(comp->OutputCount, 6);
    EXPECT_EQ(comp->Inputs[6]->Name, "|PLY");
    EXPECT_EQ(comp->Outputs[0]->Name, "REC");
    EXPECT_EQ(comp->Outputs[1]->Name, "PLY");
    // The channel outputs run backwards, from O4 at index 2 to O1 at index 5, so the replay of
    // channel 0 is read from output 5.
    EXPECT_EQ(comp->Outputs[2]->Name, "O4");
    EXPECT_EQ(comp->Outputs[5]->Name, "O1");
    // The option can be switched at any time, so turning it off has to take the extra pins away
    // again.
    comp->SetAllowPlayback(false);
    EXPECT_EQ(comp->InputCount, 6);
    EXPECT_EQ(comp->OutputCount, 0);
}

TEST_F(BtGrafTest, RecordsTheWiredChannelsOnTheSamplingTimer)
{
    make(false, {0, 2});
    graf->TimebaseIndex = 6; // 100 ms
    runner->Set(kE1, 1.5);
    runner->Set(kE1 + 2, -2);
    runner->Set(kE1 + 1, 9); // driven, but no wire ends at the pin
    fallingEdge(kRec);
    ASSERT_TRUE(comp->Recording);
    EXPECT_TRUE(graf->Recording);
    EXPECT_TRUE(graf->Timer.Enabled());
    EXPECT_EQ(graf->Timer.Interval(), 100);
    EXPECT_EQ(graf->StatusText(), QStringLiteral("REC"));
    // The timebase is locked during a recording, as a change would break the even spacing of the
    // samples.
    EXPECT_FALSE(graf->ControlBar->TB_Combo->isEnabled());

    for (int i = 0; i < 3; ++i) {
        // No step runs between setting the pin and the tick, so the sample shows that the timer
        // handler reads the current input value itself.
        runner->Set(kE1, 1.5 + i);
        tick();
    }
    // The first sample is stamped 0, not one period: three ticks at 100 ms give 0, 0.1 and 0.2 s.
    const std::vector<TSample> expected0 = {{0, 1.5}, {0.1, 2.5}, {0.2, 3.5}};
    ASSERT_EQ(graf->Channel(0).Count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(graf->Channel(0)[i].t, expected0[i].t, 1e-12);
        EXPECT_EQ(graf->Channel(0)[i].y, expected0[i].y);
    }
    EXPECT_EQ(graf->Channel(1).Count(), 0u);
    EXPECT_EQ(graf->Channel(2).Count(), 3u);
    EXPECT_EQ(graf->Channel(2)[2].y, -2);
    EXPECT_EQ(comp->SampleCount, 3);

    fallingEdge(kStp);
    EXPECT_FALSE(comp->Recording);
    EXPECT_FALSE(graf->Recording);
    EXPECT_FALSE(graf->Timer.Enabled());
    EXPECT_EQ(graf->StatusText(), QStringLiteral("STOP"));
    EXPECT_EQ(graf->Channel(0).Count(), 3u); // kept for viewing
    EXPECT_TRUE(files().isEmpty());          // no prefix, no file
    // A tick arriving after the stop must not add a sample to the finished recording.
    tick();
    EXPECT_EQ(graf->Channel(0).Count(), 3u);
}

TEST_F(BtGrafTest, DisplayDecimationFollowsThePeriod)
{
    make(false);
    // The display is refreshed about every 0.1 s: a period of 0.002 s gives 0.1 / 0.002 = 50
    // samples per refresh. From 0.1 s upwards the quotient is 1 or less, and every sample is
    // shown.
    const struct {
        double period;
        int every;
    } cases[] = {{0.001, 100}, {0.002, 50}, {0.01, 10}, {0.05, 2}, {0.1, 1}, {1, 1}, {120, 1}};
    for (const auto& c : cases) {
        graf->Period = c.period;
        comp->TimebaseChanged();
        EXPECT_EQ(comp->DisplayEvery, c.every) << c.period;
        // The counter is preset to one below the refresh count, for example 99 of 100 at 1 ms.
        EXPECT_EQ(comp->DisplayCounter, c.every - 1) << c.period;
    }
}

// The timer interval stays at one minute and ticks are counted instead. At 2 min, ticks 2 and 4
// take a sample and ticks 1 and 3 do not; the sample times still start at 0, so the second one is
// stamped 120.
TEST_F(BtGrafTest, LongPeriodsSampleOnEveryNthMinuteTick)
{
    make(false);
    graf->TimebaseIndex = 15; // 2 min
    runner->Set(kE1, 4);
    fallingEdge(kRec);
    EXPECT_EQ(graf->Timer.Interval(), 60000);
    tick();
    EXPECT_EQ(graf->Channel(0).Count(), 0u);
    tick();
    ASSERT_EQ(graf->Channel(0).Count(), 1u);
    EXPECT_EQ(graf->Channel(0)[0].t, 0);
    tick();
    EXPECT_EQ(graf->Channel(0).Count(), 1u);
    tick();
    ASSERT_EQ(graf->Channel(0).Count(), 2u);
    EXPECT_EQ(graf->Channel(0)[1].t, 120);
}

TEST_F(BtGrafTest, StopAndRecordEdgesInOneStepSaveAndRestart)
{
    make(false);
    graf->TimebaseIndex = 6;
    graf->FilePrefix = "A:B";
    graf->OverwriteFile = true;
    runner->Set(kE1, 2);
    fallingEdge(kRec);
    tick(2);
    // Both pins go high and then low in the same steps, so the component sees two edges at once.
    // The stop must be handled first: it saves the two samples already taken, and the record edge
    // then starts an empty recording. In the reverse order the new recording would be stopped at
    // once.
    runner->SetLogic(kRec, true);
    runner->SetLogic(kStp, true);
    runner->Step();
    runner->SetLogic(kRec, false);
    runner->SetLogic(kStp, false);
    runner->Step();
    EXPECT_TRUE(comp->Recording); // a new recording runs
    EXPECT_EQ(graf->Channel(0).Count(), 0u);
    ASSERT_EQ(files(), QStringList{QStringLiteral("A.B.GRF")});
    TGrfDocument doc;
    QString error;
    ASSERT_TRUE(LoadGrfFile(dir.filePath(QStringLiteral("A.B.GRF")), 4, doc, error)) << error.toStdString();
    EXPECT_EQ(doc.TimebaseIndex, 6);
    // All four curves are in the file although only E1 is wired; the first holds the samples of
    // the two ticks before the stop.
    ASSERT_EQ(doc.Curves.size(), 4u);
    EXPECT_EQ(doc.Curves[0].Samples.size(), 2u);
}

TEST_F(BtGrafTest, FullBufferWritesAReadableFile)
{
    make(false);
    graf->TimebaseIndex = 0; // 1 ms
    graf->FilePrefix = "Full";
    // The file name takes its date and time from the clock, because overwriting is not switched on
    // here.
    clock.now = QDateTime(QDate(2026, 12, 10), QTime(23, 30, 5));
    runner->Set(kE1, 1);
    fallingEdge(kRec);
    EXPECT_EQ(comp->DisplayEvery, 100);
    // Stops one sample short of the limit to show that nothing is saved early; the next tick fills
    // the channel, and that tick alone ends the recording and writes the file without a stop edge.
    tick(int(kGrafChannelFull) - 1);
    EXPECT_TRUE(comp->Recording);
    EXPECT_TRUE(files().isEmpty());
    tick();
    EXPECT_FALSE(comp->Recording);
    EXPECT_FALSE(graf->Timer.Enabled());
    const QStringList written = files();
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].startsWith(QStringLiteral("Full ")));
    EXPECT_TRUE(written[0].endsWith(QStringLiteral(".GRF")));
    EXPECT_FALSE(written[0].contains(QLatin1Char(':')));

    // A separate element reads the file, so the samples can come only from what was written.
    TFPGraf other;
    QString error;
    ASSERT_TRUE(other.LoadGraphFile(dir.filePath(written[0]), &error)) << error.toStdString();
    EXPECT_EQ(other.SampleCount(0), kGrafChannelFull);
    EXPECT_EQ(other.TimebaseIndex, 0);
}

TEST_F(BtGrafTest, FailedAutoSaveLeavesTheRecorderIdleAndSaysWhy)
{
    // A plain file stands where the save path needs a folder, so "blocker/Data" cannot be created
    // whatever rights the test runs with.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TBTGraf::SetAutoSaveFolder(dir.filePath(QStringLiteral("blocker/Data")));

    make(false);
    graf->TimebaseIndex = 6;
    graf->FilePrefix = "Test";
    graf->OverwriteFile = true;
    runner->Set(kE1, 3);
    fallingEdge(kRec);
    tick(4);
    fallingEdge(kStp);

    EXPECT_FALSE(comp->Recording);
    EXPECT_FALSE(comp->Playing);
    EXPECT_FALSE(graf->Recording);
    EXPECT_FALSE(graf->Timer.Enabled());
    EXPECT_TRUE(graf->ControlBar->TB_Combo->isEnabled());
    EXPECT_FALSE(comp->LastSaveError.isEmpty());
    // The reason for the failure takes the place of the usual STOP text, so the user sees that the
    // recording was not written.
    EXPECT_TRUE(graf->StatusText().contains(comp->LastSaveError)) << graf->StatusText().toStdString();
    EXPECT_NE(graf->StatusText(), QStringLiteral("STOP"));
    EXPECT_EQ(graf->Channel(0).Count(), 4u); // the recording stays to be saved by hand

    // The recorder works on: a new recording starts and, with a usable folder, saves.
    TBTGraf::SetAutoSaveFolder(dir.path());
    // Starting again needs no reset in between, and the successful save afterwards must also clear
    // the old error.
    fallingEdge(kRec);
    EXPECT_TRUE(comp->Recording);
    EXPECT_EQ(graf->StatusText(), QStringLiteral("REC"));
    tick();
    fallingEdge(kStp);
    EXPECT_TRUE(comp->LastSaveError.isEmpty());
    // The blocker file lies in the same folder, so the test looks for the name instead of
    // comparing the whole list.
    EXPECT_TRUE(files().contains(QStringLiteral("Test.GRF")));
}

TEST_F(BtGrafTest, PlaybackReplaysTheVisibleWindowAndNeverSaves)
{
    make(true);
    graf->TimebaseIndex = 6;
    graf->FilePrefix = "Never";
    graf->OverwriteFile = true;
    // The samples are added directly and no recording start sets the period, so the test sets it
    // to match their 0.1 s spacing.
    graf->Period = 0.1;
    for (int i = 0; i < 10; ++i)
        graf->AddSample(0, i * 0.1, i + 0.5);
    graf->Chart->SetZoomWindow(0, 0.4, -10, 10);
    ASSERT_EQ(graf->FirstVisibleIndex(), 0);
    ASSERT_EQ(graf->LastVisibleIndex(), 4);

    fallingEdge(kPly);
    ASSERT_TRUE(comp->Playing);
    EXPECT_EQ(graf->StatusText(), QStringLiteral("PLAY"));
    EXPECT_EQ(graf->Channel(0).Count(), 10u); // playing keeps the samples
    runner->Step();
    EXPECT_TRUE(runner->OutLogic(1));  // PLY
    EXPECT_FALSE(runner->OutLogic(0)); // REC

    std::vector<double> replayed;
    // Playback should end by itself; the limit of 8 keeps the loop finite if it does not, and the
    // extra values would then fail the comparison.
    for (int i = 0; i < 8 && comp->Playing; ++i) {
        tick();
        replayed.push_back(double(runner->Out(5)));
    }
    // The replay runs one sample past the last visible index: the window covers indices 0 to 4,
    // and six values come out, from 0.5 at index 0 to 5.5 at index 5.
    EXPECT_EQ(replayed, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
    EXPECT_FALSE(comp->Recording);
    EXPECT_FALSE(graf->Playing);
    // A prefix and the overwrite flag are set, so a recording would have been saved here; playback
    // must not write one.
    EXPECT_TRUE(files().isEmpty());
    runner->Step();
    EXPECT_FALSE(runner->OutLogic(1));
}

TEST_F(BtGrafTest, RunStopSavesARunningRecording)
{
    make(false);
    graf->TimebaseIndex = 6;
    graf->FilePrefix = "Stop";
    graf->OverwriteFile = true;
    fallingEdge(kRec);
    tick(3);
    // Stopping the run ends the recording without an edge on the stop pin. The file has to be
    // written before the reset, which empties the channels.
    comp->StopRun();
    EXPECT_FALSE(comp->Recording);
    EXPECT_TRUE(files().contains(QStringLiteral("Stop.GRF")));
    EXPECT_EQ(graf->Channel(0).Count(), 0u); // the reset clears the samples
}

TEST_F(BtGrafTest, ImportFileIsLoadedAtRunStartAndKept)
{
    make(false);
    graf->TimebaseIndex = 8;
    graf->ApplyTimebase();
    for (int i = 0; i < 3; ++i)
        graf->AddSample(1, i * 0.5, i);
    const QString path = dir.filePath(QStringLiteral("import.GRF"));
    ASSERT_TRUE(graf->SaveGraphFile(path));
    // Emptied first, so that the three samples found later can come only from the file.
    graf->ClearSamples();
    graf->ImportFile = QToAnsi(path);

    // The order is that of a run start: preparing loads the file, and the reset after it must
    // spare the imported samples, though it clears recorded ones.
    comp->PrepareRun();
    EXPECT_TRUE(graf->ImportLoaded);
    comp->ResetRun();
    EXPECT_EQ(graf->Channel(1).Count(), 3u);

    // A missing import file leaves the element as it is, its name included.
    graf->ImportFile = QToAnsi(dir.filePath(QStringLiteral("missing.GRF")));
    comp->PrepareRun();
    EXPECT_FALSE(graf->ImportLoaded);
    EXPECT_EQ(graf->Channel(1).Count(), 3u);
    EXPECT_EQ(AnsiToQ(graf->ImportFile), dir.filePath(QStringLiteral("missing.GRF")));
}

TEST_F(BtGrafTest, ComponentRecordCarriesThePlaybackOption)
{
    make(true);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The writer's scope ends before the buffer is read, so anything it still holds is written
        // out first.
        TWriter w(buf, kFileBufferSize);
        comp->SaveToStream(w);
    }
    const QByteArray bytes = buf.data();
    // The playback option is the last byte of the record: 9 for true and, as checked at the end, 8
    // for false.
    EXPECT_EQ(bytes.right(1), QByteArray("\x09", 1)); // Boolean true

    auto other = NewObject<TBTGraf>();
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    {
        TReader r(in, kFileBufferSize);
        other->LoadFromStream(r, 46);
        // The reader must stop exactly at the end of the record; a byte too few or too many would
        // shift whatever follows it in a stream.
        EXPECT_EQ(r.GetPosition(), bytes.size());
    }
    EXPECT_TRUE(other->AllowPlayback());
    // Loading must rebuild the pins too, not just set the flag.
    EXPECT_EQ(other->InputCount, 7);
    EXPECT_EQ(other->OutputCount, 6);
    EXPECT_EQ(other->Inputs[6]->Name, "|PLY");
    EXPECT_EQ(other->Outputs[5]->Name, "O1");

    comp->SetAllowPlayback(false);
    QBuffer buf2;
    buf2.open(QIODevice::WriteOnly);
    {
        TWriter w(buf2, kFileBufferSize);
        comp->SaveToStream(w);
    }
    EXPECT_EQ(buf2.data().right(1), QByteArray("\x08", 1));
}

TEST_F(BtGrafTest, WithoutWiredChannelsTheRecordingOnlyCounts)
{
    make(false, {});
    graf->TimebaseIndex = 6;
    runner->Set(kE1, 7); // driven without a wire: not sampled
    fallingEdge(kRec);
    tick(5);
    EXPECT_TRUE(comp->Recording);
    // SampleCount follows the sampling ticks, not the stored values, so it reaches 5 while the
    // channels stay empty.
    EXPECT_EQ(comp->SampleCount, 5);
    EXPECT_EQ(graf->MaxSampleCount(), 0u);
}

TEST_F(BtGrafTest, PlayButtonOnlyWithThePlaybackOption)
{
    make(false);
    // isHidden tells the button's own state; isVisible would also be false merely because the
    // surrounding bar is not on screen.
    EXPECT_TRUE(graf->ControlBar->SB_Play->isHidden());
    EXPECT_FALSE(graf->MenuEntries[1]->isVisible());
    comp->SetAllowPlayback(true);
    EXPECT_FALSE(graf->ControlBar->SB_Play->isHidden());
    EXPECT_TRUE(graf->MenuEntries[1]->isVisible());
    // Without the option a play request does nothing.
    comp->SetAllowPlayback(false);
    graf->ButtonClick(13);
    EXPECT_FALSE(comp->Recording);
}

TEST_F(BtGrafTest, SymbolPaintsInsideItsBody)
{
    make(false);
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    comp->SetSelected(true);
    comp->PaintSymbol(p);
    // The painter has to finish before the image is read. The pixel tested lies 26 to the left of
    // the body's centre and must no longer have the white fill.
    p.end();
    EXPECT_NE(img.pixel(comp->Body.Left + (comp->Body.Right - comp->Body.Left) / 2 - 26,
                        comp->Body.Top + (comp->Body.Bottom - comp->Body.Top) / 2),
              QColor(Qt::white).rgb());
}
