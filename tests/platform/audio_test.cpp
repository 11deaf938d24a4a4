#include <gtest/gtest.h>

#include "platform/hw_backends.h"

using namespace mx;

// The machine's sound backend on a computer that may have no sound card: listing, a refused device and a
// sound without a player all come back at once with an answer instead of failing.
TEST(AlsaAudioTest, WorksWithoutASoundCard)
{
    AlsaAudio audio;
    const std::vector<QString> devices = audio.InputDevices();
    EXPECT_FALSE(audio.OpenInput(int(devices.size())).isEmpty());
    char buffer[64];
    EXPECT_EQ(audio.ReadInput(buffer, sizeof buffer), 0u);
    audio.StartInput();
    audio.StopInput();
    audio.CloseInput();
    audio.PlaySound(QStringLiteral("/nonexistent/ding.wav"));
}

TEST(AlsaAudioTest, ScopedBackendIsRestored)
{
    AudioBackend* before = &GetAudioBackend();
    {
        FakeAudio fake;
        ScopedAudio scoped(&fake);
        EXPECT_EQ(&GetAudioBackend(), &fake);
        fake.AddFrame(1, -1);
        fake.OpenInput(0);
        fake.StartInput();
        char b[8] = {};
        EXPECT_EQ(GetAudioBackend().ReadInput(b, sizeof b), 4u);
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(std::uint8_t(b[2]), 0xFF);
    }
    EXPECT_EQ(&GetAudioBackend(), before);
}
