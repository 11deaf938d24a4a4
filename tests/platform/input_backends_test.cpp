// The MIDI byte parser and the Linux joystick and MIDI backends on a machine without such devices.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/hw_backends.h"
#include "platform/input_backends.h"

using namespace mx;

TEST(MidiParser, RunningStatusRealTimeAndSystemExclusive)
{
    const std::vector<std::uint8_t> bytes = {0x90, 60, 100, 61, 0xF8, 0,   0xF0, 1,    2,   0xF7,
                                             0xC3, 5,  6,   0xF2, 1,   2,  0xB0, 0xFE, 7,   8};
    // Messages are packed with the status in the low byte: 90 3C 64 becomes 0x00643C90. The 61
    // that follows reuses status 0x90, and F8 is reported at once without disturbing it. The F0 to
    // F7 block yields nothing, and C3 takes one data byte, so 5 and 6 make two messages.
    const std::vector<std::uint32_t> expected = {0x00643C90, 0xF8,       0x00003D90, 0x000005C3,
                                                 0x000006C3, 0x000201F2, 0xFE,       0x000807B0};
    MidiParser parser;
    std::vector<std::uint32_t> got;
    std::uint32_t m;
    for (std::uint8_t b : bytes)
        if (parser.Feed(b, m))
            got.push_back(m);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(MidiMessageLength(0xC0), 2);
    EXPECT_EQ(MidiMessageLength(0xF6), 1);
}

TEST(LinuxInputBackends, NoDeviceIsReportedCleanly)
{
    QTemporaryDir dir;
    LinuxJoysticks sticks;
    sticks.inputFolder = dir.path();
    JoystickState s;
    EXPECT_FALSE(sticks.Read(1, s));
    EXPECT_FALSE(sticks.Read(0, s));

    FakeDeviceInventory inventory;
    inventory.midiInputs = {QStringLiteral("midiC99D9")};
    ScopedDeviceInventory scoped(&inventory);
    LinuxMidi midi;
    // Zero means not opened. Entry 0 is in the inventory but has no device behind it; entry 3 is
    // past the end of the list.
    EXPECT_EQ(midi.OpenIn(0, [](std::uint32_t) {}), 0);
    EXPECT_EQ(midi.OpenIn(3, [](std::uint32_t) {}), 0);
    EXPECT_EQ(midi.OpenOut(0), 0);
    EXPECT_FALSE(midi.ShortMsg(1, 0x90));
}
