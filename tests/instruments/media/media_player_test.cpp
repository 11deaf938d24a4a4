// The media player: the component's edges, seek arithmetic and position output through a fake player; no
// medium open; the element's record and web rules; and the real player loading a generated silent video and
// reporting its length.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/compiler.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "instruments/media/media_player.h"
#include "instruments/media/register_media.h"
#include "media_test_files.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/text.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

enum : int { kRun, kStop, kRewind, kPos };

struct FakeMedia : IMediaBackend {
    struct Log {
        std::vector<std::string> calls;
        QString file;
        qint64 length = 0, position = 0;
    };
    explicit FakeMedia(std::shared_ptr<Log> log) : log(std::move(log)) {}
    void Open(const QString& file, QRect, double startFraction) override
    {
        log->file = file;
        log->position = qint64(log->length * startFraction);
        log->calls.push_back("open");
    }
    void Close() override { log->calls.push_back("close"); }
    qint64 Length() const override { return log->length; }
    qint64 Position() const override { return log->position; }
    void Seek(qint64 ms) override
    {
        log->position = ms;
        log->calls.push_back("seek " + std::to_string(ms));
    }
    void Play() override { log->calls.push_back("play"); }
    void Stop() override { log->calls.push_back("stop"); }
    void SetDisplayRect(QRect) override {}
    std::shared_ptr<Log> log;
};

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterMediaClasses();
        Panel() = PanelSettings{};
        previous = SetMediaBackendFactory([this](QWidget*) { return std::make_unique<FakeMedia>(log); });
        design.resize(400, 300);
        comp = NewObject<TBTMediaPlayer>();
        el = dynamic_cast<TMediPlayer*>(BindFrontElement(design, *comp));
        ASSERT_NE(el, nullptr);
        runner = std::make_unique<StepRunner>(*comp);
        for (int i : {kRun, kStop, kRewind})
            runner->SetLogic(i, true);
        runner->Set(kPos, 0);
    }
    void TearDown() override { SetMediaBackendFactory(previous); }

    // A falling edge on one input (HIGH, step, LOW, step).
    void fall(int input)
    {
        runner->SetLogic(input, true);
        runner->Step();
        runner->SetLogic(input, false);
        runner->Step();
    }
    std::vector<std::string> take()
    {
        auto c = std::move(log->calls);
        log->calls.clear();
        return c;
    }

    std::shared_ptr<FakeMedia::Log> log = std::make_shared<FakeMedia::Log>();
    MediaBackendFactory previous;
    TDesign design;
    std::unique_ptr<TBTMediaPlayer> comp;
    TMediPlayer* el = nullptr;
    std::unique_ptr<StepRunner> runner;
};

} // namespace

TEST_F(MediaTest, EdgesPlayStopAndRewindToThePosition)
{
    log->length = 8000;
    runner->Reset();
    runner->Step();
    // The first step after the reset seeks to "POS" (0 %).
    EXPECT_EQ(take(), (std::vector<std::string>{"seek 0"}));
    fall(kRun);
    EXPECT_EQ(take(), (std::vector<std::string>{"play"}));
    fall(kStop);
    EXPECT_EQ(take(), (std::vector<std::string>{"stop"}));
    runner->Set(kPos, 25);
    runner->Step();
    EXPECT_EQ(take(), (std::vector<std::string>{"seek 2000"}));
    log->position = 5000;
    runner->Set(kPos, 40);
    fall(kRewind);
    // The rewind edge seeks and takes the position, so the change of "POS" seeks only once.
    EXPECT_EQ(take(), (std::vector<std::string>{"seek 3200", "stop", "seek 3200"}));
    runner->Step();
    EXPECT_TRUE(take().empty());
}

TEST_F(MediaTest, SeekArithmeticAndPositionOutput)
{
    log->length = 1001;
    runner->Reset();
    const struct {
        Extended pos;
        qint64 seek;
        Extended out;
    } cases[] = {{50, 500, 500 / 1001.0L * 100}, {150, 1001, 100}, {-3, 0, 0}, {12.5L, 125, 125 / 1001.0L * 100}};
    for (const auto& c : cases) {
        runner->Set(kPos, c.pos);
        runner->Step();
        EXPECT_EQ(log->position, c.seek) << double(c.pos);
        runner->Step();
        EXPECT_NEAR(double(runner->Out(0)), double(c.out), 1e-9) << double(c.pos);
    }
    // Half the length reads 50.
    log->length = 8000;
    log->position = 4000;
    runner->Step();
    EXPECT_NEAR(double(runner->Out(0)), 50, 1e-12);
}

TEST_F(MediaTest, NoMediumOutputsZeroAndIgnoresCommands)
{
    log->length = 0;
    runner->Reset();
    runner->Set(kPos, 30);
    fall(kRun);
    fall(kStop);
    fall(kRewind);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(runner->Out(0), 0);
    // Once the medium is there the next step seeks to "POS".
    log->length = 1000;
    runner->Step();
    EXPECT_EQ(take(), (std::vector<std::string>{"seek 300"}));
}

TEST_F(MediaTest, ResetTurnsTheStoredLevelsOverAndBindsTheHotKeyRewind)
{
    log->length = 1000;
    runner->SetLogic(kRun, false);
    runner->Reset();
    EXPECT_TRUE(comp->LastRun);
    runner->Step();
    // A LOW "|RUN" at the first step counts as a falling edge.
    EXPECT_EQ(take(), (std::vector<std::string>{"play", "seek 0"}));
    runner->Set(kPos, 70);
    ASSERT_TRUE(bool(el->OnReset));
    THotkey& hk = el->Hotkeys[0];
    hk.SetListIndex(3);
    el->HotkeyAction(hk);
    EXPECT_EQ(take(), (std::vector<std::string>{"stop", "seek 700"}));
    EXPECT_EQ(comp->LastPosition, 70);
    hk.SetListIndex(1);
    el->HotkeyAction(hk);
    EXPECT_EQ(take(), (std::vector<std::string>{"play"}));
}

// Abbrechen on the element's page, with another file typed, leaves the medium open where it plays; OK opens
// the file typed.
TEST_F(MediaTest, PageOpensTheMediumOnlyOnOk)
{
    for (const int answer : {kPropCancel, kPropOk}) {
        PropPageServices services = GetPropPageServices();
        services.showPage = [answer](TPropPage& page) {
            for (auto& row : page.RowList)
                if (auto* file = dynamic_cast<TFileProp*>(row.get()))
                    file->Text = "anderes.mp4";
            return answer;
        };
        const PropPageServices previousServices = SetPropPageServices(services);
        take();
        el->EditElementProperties();
        SetPropPageServices(previousServices);
        if (answer == kPropOk) {
            EXPECT_EQ(el->FileName, "anderes.mp4");
            EXPECT_EQ(take(), (std::vector<std::string>{"open"}));
        } else {
            EXPECT_EQ(el->FileName, "");
            EXPECT_EQ(take(), (std::vector<std::string>{}));
        }
    }
}

TEST_F(MediaTest, RecordWebAndCompiledFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("clip.avi"));
    QFile(file).open(QIODevice::WriteOnly);
    el->FileName = QToAnsi(file);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        el->SaveElementData(w);
    }
    TMediPlayer copy;
    take();
    QBuffer in;
    in.setData(buf.data());
    in.open(QIODevice::ReadOnly);
    {
        TReader r(in, kFileBufferSize);
        copy.LoadElementData(r, 46);
        EXPECT_EQ(r.GetPosition(), buf.data().size());
    }
    EXPECT_EQ(copy.FileName, el->FileName);
    EXPECT_EQ(log->file, file); // loading opens the medium
    EXPECT_FALSE(el->IsPublished());
    // The compiled program gets the medium and the player plugin from beside the program.
    EXPECT_EQ(CompileFilesOf(*comp),
              (QStringList{file, QCoreApplication::applicationDirPath() + QStringLiteral("/libmxplayer.so")}));
    EXPECT_EQ(comp->OutputCount, 1);
    EXPECT_EQ(comp->Outputs[0]->Name, "POS");
}

// The real player: Qt Multimedia opens a generated silent video and reports its length.
TEST(MediaPlayerReal, LoadsAGeneratedVideoAndReportsItsLength)
{
    RegisterMediaClasses();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("silent.avi"));
    ASSERT_TRUE(WriteSilentVideo(file, 25, 50)); // two seconds
    TDesign design;
    design.resize(300, 200);
    design.show();
    auto* el = new TMediPlayer;
    el->setParent(&design);
    el->show();
    el->FileName = QToAnsi(file);
    el->ReopenMedia();
    ASSERT_TRUE(QTest::qWaitFor([&] { return el->Player()->Length() > 0; }, 15000));
    EXPECT_NEAR(double(el->Player()->Length()), 2000, 100);
    // The element shows the middle of the video.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(el->Player()->Position() - 1000) < 100; }, 5000));
}

// The real player with a sound track on a machine that may have no audio output (no sound card, no sound
// server): it plays on, and opening, playing and stopping again never takes the program down.
TEST(MediaPlayerReal, PlaysASoundFileWithOrWithoutAnAudioOutput)
{
    RegisterMediaClasses();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(WriteToneWav(file, 44100, 3000));
    TDesign design;
    design.resize(300, 200);
    design.show();
    auto* el = new TMediPlayer;
    el->setParent(&design);
    el->show();
    el->FileName = QToAnsi(file);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        el->ReopenMedia();
        ASSERT_TRUE(QTest::qWaitFor([&] { return el->Player()->Length() > 0; }, 15000));
        EXPECT_NEAR(double(el->Player()->Length()), 3000, 100);
        el->Player()->Seek(0);
        QElapsedTimer wall;
        wall.start();
        el->Player()->Play();
        // The position moves on with the wall clock whether or not there is a sound output.
        EXPECT_TRUE(QTest::qWaitFor([&] { return el->Player()->Position() > 800; }, 20000));
        EXPECT_GE(wall.elapsed() + 100, 800);
        el->Player()->Stop();
        const qint64 held = el->Player()->Position();
        EXPECT_FALSE(QTest::qWaitFor([&] { return el->Player()->Position() > held + 100; }, 300))
            << "the position moved on after the stop";
    }
}
