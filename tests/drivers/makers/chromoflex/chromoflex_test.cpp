// USP3 frames: layout, CRC, escaping, clamping and the data limit; one frame per falling Clock on a pty.

#include <gtest/gtest.h>

#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/chromoflex/chromoflex.h"
#include "drivers/makers/record_roundtrip.h"
#include "io/device_helpers.h"

using namespace mx;
using namespace mx::test;

namespace {

// Undoes the escapes after the start byte.
std::string Unescaped(const std::string& line)
{
    std::string out(line.substr(0, 1));
    for (std::size_t i = 1; i < line.size(); ++i)
        if (std::uint8_t(line[i]) == 203 && i + 1 < line.size())
            out += char(202 + line[++i]);
        else
            out += line[i];
    return out;
}

} // namespace

TEST(Usp3Frames, LayoutCrcAndEscapes)
{
    struct Case {
        const char* what;
        std::uint32_t address;
        std::uint8_t command;
        std::string data;
        std::string line;
    };
    const Case cases[] = {
        {"empty data", 1, 3, "", Bytes({202, 0, 0, 1, 0, 0, 3, 241, 48})},
        {"address byte 202", 202, 3, "", {}},
        {"command 203", 1, 203, "", {}},
        {"data", 0x0A0B0C, 1, "ab", {}},
    };
    for (const auto& c : cases) {
        const auto frame = Usp3Frame(c.address, c.command, c.data);
        ASSERT_TRUE(frame) << c.what;
        if (!c.line.empty())
            EXPECT_EQ(*frame, c.line) << c.what;
        // No unescaped 202 after the start; the CRC over the plain frame, high byte first.
        EXPECT_EQ(frame->find(char(202), 1), std::string::npos) << c.what;
        const std::string plain = Unescaped(*frame);
        ASSERT_EQ(plain.size(), 9 + c.data.size()) << c.what;
        EXPECT_EQ(std::uint8_t(plain[3]), std::uint8_t(c.address)) << c.what;
        EXPECT_EQ(std::uint8_t(plain[6]), c.command) << c.what;
        EXPECT_EQ(plain.substr(7, c.data.size()), c.data) << c.what;
        std::uint16_t crc = 0xFFFF;
        for (std::size_t i = 0; i + 2 < plain.size(); ++i)
            Crc16Step(std::uint8_t(plain[i]), crc);
        EXPECT_EQ(std::uint8_t(plain[plain.size() - 2]), crc >> 8) << c.what;
        EXPECT_EQ(std::uint8_t(plain.back()), crc & 0xFF) << c.what;
    }
    EXPECT_EQ(Usp3Frame(202, 3, "")->substr(0, 6), Bytes({202, 0, 0, 203, 0, 0}));
    EXPECT_EQ(Usp3Frame(1, 203, "")->substr(6, 2), Bytes({203, 1}));
    EXPECT_TRUE(Usp3Frame(1, 1, std::string(992, 'x')));
    EXPECT_FALSE(Usp3Frame(1, 1, std::string(993, 'x')));
}

TEST(ChromoFlex, OneFramePerFallingClock)
{
    PtyDevice<TChromoFlex> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    const int clock = h.InputIndex("CLK");
    h.SetLogic(clock, false);
    h.Start();
    h.Set(h.InputIndex("ADR"), 20000000);
    h.Set(h.InputIndex("CMD"), 3);
    h.SetText(h.InputIndex("$DTA"), "");
    h.Step(2);
    EXPECT_EQ(p.sent(0), ""); // LOW from the start: no fall
    h.SetLogic(clock, true);
    h.Step();
    EXPECT_EQ(p.sent(0), "");
    h.SetLogic(clock, false);
    h.Step();
    const std::string line = p.sent(9);
    EXPECT_EQ(line.substr(0, 4), Bytes({202, 255, 255, 255}));
    EXPECT_EQ(line, *Usp3Frame(16777215, 3, ""));
    h.Step(3);
    EXPECT_EQ(p.sent(0), ""); // staying LOW sends nothing more

    // A data string over the limit is refused; the next fall with a valid one sends.
    h.SetText(h.InputIndex("$DTA"), std::string(1000, 'x'));
    h.SetLogic(clock, true);
    h.Step();
    h.SetLogic(clock, false);
    h.Step();
    EXPECT_EQ(p.sent(0), "");
    h.SetText(h.InputIndex("$DTA"), "rgb");
    h.SetLogic(clock, true);
    h.Step();
    h.SetLogic(clock, false);
    h.Step();
    EXPECT_EQ(p.sent(12), *Usp3Frame(16777215, 3, "rgb"));
    h.Stop();

    const auto back = ReadDeviceRecord<TChromoFlex>(DeviceRecord(p.dev()));
    EXPECT_EQ(back->ComNumber(), 4);
}
