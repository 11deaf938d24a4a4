#include <gtest/gtest.h>

#include "components/files/audio.h"
#include "core/registry.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/hw_backends.h"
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
