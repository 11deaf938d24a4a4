#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "components/files/audio.h"
#include "core/registry.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/hw_backends.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

class AudioInput : public ::testing::Test {
protected:
    AudioInput() { fake.devices = {QStringLiteral("Card A"), QStringLiteral("Card B")}; }
    void AddFrames(int n, const std::function<std::pair<int, int>(int)>& sample)
    {
        for (int i = 0; i < n; ++i) {
            const auto [l, r] = sample(i);
            fake.AddFrame(std::int16_t(l), std::int16_t(r));
        }
    }

    FakeAudio fake;
    ScopedAudio scopedAudio{&fake};
    FakeClock clock;
    ScopedClock scopedClock{&clock};
};

} // namespace

TEST_F(AudioInput, DeviceRowsStartWithNoDeviceInTheLanguageOfCreation)
{
    const int language = LanguageIndex();
    for (auto [index, none] : {std::pair{0, "KEIN"}, std::pair{1, "NONE"}, std::pair{2, "Aucun"}}) {
        SetLanguageIndex(index);
        auto c = NewObject<TBTAudioTrigger>();
        ASSERT_EQ(c->Audio.DeviceNames.size(), 3u);
        EXPECT_EQ(c->Audio.DeviceNames[0], none);
        EXPECT_EQ(c->Audio.DeviceNames[2], "Card B");
    }
    SetLanguageIndex(language);

    auto c = NewObject<TBTAudioTrigger>();
    c->DeviceIndex = 2;
    c->PrepareRun();
    EXPECT_EQ(fake.openDevice, 1);
    EXPECT_TRUE(fake.started);
    c->StopRun();
    EXPECT_EQ(fake.openDevice, -1);
}

TEST_F(AudioInput, SampleFollowsTheTimeSinceTheBufferWasTaken)
{
    auto c = NewObject<TBTAudioTrigger>();
    c->DeviceIndex = 1;
    StepRunner run(*c);
    c->PrepareRun();
    AddFrames(TBTAudioTrigger::kFramesPerBuffer, [](int i) { return std::pair{i, -i}; });
    run.Step();
    EXPECT_EQ(run.Out(TBTAudioTrigger::kLeft), 0);
    clock.AdvanceMs(100); // 4410 frames later
    run.Step();
    EXPECT_NEAR(double(run.Out(TBTAudioTrigger::kLeft)), 4410 / 32767.0 * 100, 1e-9);
    EXPECT_NEAR(double(run.Out(TBTAudioTrigger::kRight)), -4410 / 32767.0 * 100, 1e-9);

    // The buffer is used up and no other one is full yet: the outputs keep their values.
    clock.AdvanceMs(200);
    run.Step();
    EXPECT_NEAR(double(run.Out(TBTAudioTrigger::kLeft)), 4410 / 32767.0 * 100, 1e-9);

    // The next full buffer becomes the source from its first frame on: full scale gives 100.
    AddFrames(TBTAudioTrigger::kFramesPerBuffer, [](int) { return std::pair{32767, -32768}; });
    run.Step();
    EXPECT_EQ(c->CurrentBuffer, 1);
    EXPECT_EQ(run.Out(TBTAudioTrigger::kLeft), 100);
    EXPECT_NEAR(double(run.Out(TBTAudioTrigger::kRight)), -100.003, 1e-3);
    // The released buffer goes back into the queue in the following step.
    EXPECT_FALSE(c->Buffers[0].flags & TBTAudioTrigger::kPrepared);
    run.Step();
    EXPECT_TRUE(c->Buffers[0].flags & TBTAudioTrigger::kPrepared);
}

TEST_F(AudioInput, WithoutDeviceTheOutputsStayZero)
{
    auto c = NewObject<TBTAudioTrigger>();
    StepRunner run(*c);
    c->PrepareRun();
    AddFrames(2 * TBTAudioTrigger::kFramesPerBuffer, [](int) { return std::pair{1000, 1000}; });
    for (int i = 0; i < 20; ++i) {
        run.Step();
        EXPECT_EQ(run.Out(TBTAudioTrigger::kLeft), 0);
        EXPECT_EQ(run.Out(TBTAudioTrigger::kRight), 0);
        clock.AdvanceMs(50);
    }
    EXPECT_EQ(fake.openDevice, -1);
}

TEST_F(AudioInput, DeviceThatDoesNotOpenIsShownAndTheRunGoesOn)
{
    MessageCapture messages;
    fake.openError = QStringLiteral("Device busy");
    auto c = NewObject<TBTAudioTrigger>();
    c->DeviceIndex = 1;
    StepRunner run(*c);
    c->PrepareRun();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].text, QStringLiteral("Device busy"));
    EXPECT_EQ(messages.messages()[0].caption, QStringLiteral("Audio Device"));
    run.Step();
    EXPECT_EQ(run.Out(TBTAudioTrigger::kLeft), 0);

    auto back = LoadRecordBytes<TBTAudioTrigger>(RecordBytes(*c));
    EXPECT_EQ(back->DeviceIndex, 1);
}

TEST_F(AudioInput, SoundPlaysOnTheFallingEdgeOnly)
{
    auto c = NewObject<TBTSound>();
    c->SetWaveFile("/sounds/ding.wav");
    StepRunner run(*c);
    run.Reset();
    run.Step(3); // open input: HIGH, never falls
    run.SetLogic(0, true);
    run.Step();
    EXPECT_TRUE(fake.played.empty());
    run.SetLogic(0, false);
    run.Step();
    run.Step();
    ASSERT_EQ(fake.played.size(), 1u);
    EXPECT_EQ(fake.played[0], QStringLiteral("/sounds/ding.wav"));
    // A name changed during the run plays from the next run on.
    c->SetWaveFile("/sounds/other.wav");
    run.SetLogic(0, true);
    run.Step();
    run.SetLogic(0, false);
    run.Step();
    EXPECT_EQ(fake.played.back(), QStringLiteral("/sounds/ding.wav"));
}

TEST_F(AudioInput, SoundNameIsARawBlockOf256Bytes)
{
    auto c = NewObject<TBTSound>();
    c->SetWaveFile("/" + std::string(299, 'x'));
    EXPECT_EQ(c->WaveFile.size(), 255u);
    const QByteArray plain = RecordBytes(*NewObject<TBTSound>());
    const QByteArray bytes = RecordBytes(*c);
    ASSERT_EQ(bytes.size(), plain.size());
    EXPECT_EQ(std::uint8_t(bytes[bytes.size() - 256]), 255);
    EXPECT_EQ(bytes.mid(bytes.size() - 255, 4), QByteArray("/xxx"));
    // Read back, the name of a file that is not there goes through the data-file look-up.
    auto back = LoadRecordBytes<TBTSound>(bytes);
    EXPECT_EQ(back->WaveFile.size(), 255u);
}

// A file that is there but is no PCM WAV file is refused from its head at the first edge of a run and told
// once; every edge then plays the default sound without looking at the file again. A missing file plays the
// default sound unasked, and a WAV file plays as it is.
TEST_F(AudioInput, AFileThatIsNoWaveIsToldOncePerRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile wave(dir.filePath("ding.wav"));
    ASSERT_TRUE(wave.open(QIODevice::WriteOnly));
    // RIFF, WAVE, a "fmt " chunk of 16-bit stereo PCM at 44,100 Hz and four bytes of samples.
    wave.write(QByteArray::fromHex("52494646" "28000000" "57415645"
                                   "666d7420" "10000000" "0100" "0200" "44ac0000" "10b10200" "0400" "1000"
                                   "64617461" "04000000" "00000000"));
    wave.close();
    QFile text(dir.filePath("notiz.wav"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Das ist kein Klang.\r\n");
    text.close();
    const struct {
        const char* what;
        QString file;
        QString played; // what the edges hand to the player
        bool told;
    } cases[] = {
        {"no WAV file", text.fileName(), QString(), true},
        {"a WAV file", wave.fileName(), wave.fileName(), false},
        {"a missing file", dir.filePath("fehlt.wav"), dir.filePath("fehlt.wav"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sound = NewObject<TBTSound>();
        sound->SetWaveFile(QToAnsi(c.file));
        for (int run = 0; run < 2; ++run) {
            MessageCapture messages;
            fake.played.clear();
            StepRunner r(*sound);
            r.Reset();
            for (int edge = 0; edge < 3; ++edge) {
                r.SetLogic(0, true);
                r.Step();
                r.SetLogic(0, false);
                r.Step();
            }
            EXPECT_EQ(fake.played, std::vector<QString>(3, c.played));
            ASSERT_EQ(messages.messages().size(), c.told ? 1u : 0u);
            if (c.told)
                EXPECT_TRUE(messages.lastText().contains(": Die Datei ist keine WAV-Datei, die abgespielt werden kann:\n" + c.file))
                    << messages.lastText().toStdString();
        }
    }
}
