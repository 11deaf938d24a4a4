#include <gtest/gtest.h>

#include "platform/hw_backends.h"

using namespace mx;

namespace {
using MapOps = std::vector<std::tuple<bool, int, int>>; // write, offset, value

MapOps ops(const FakePortIo& io)
{
    MapOps out;
    for (const auto& a : io.mapLog)
        out.emplace_back(a.write, a.offset, a.value);
    return out;
}
} // namespace

TEST(PortGrantMap, OneReadModifyWritePerMapByte)
{
    struct Case {
        std::uint16_t first, last;
        MapOps expected;
    };
    const Case cases[] = {
        {0x378, 0x37B, {{false, 0x6F, 0xFF}, {true, 0x6F, 0xF0}}},
        {0x3FE, 0x401, {{false, 0x7F, 0xFF}, {true, 0x7F, 0x3F}, {false, 0x80, 0xFF}, {true, 0x80, 0xFC}}},
        {0x300, 0x30F, {{false, 0x60, 0xFF}, {true, 0x60, 0x00}, {false, 0x61, 0xFF}, {true, 0x61, 0x00}}},
        {5, 4, {}},
    };
    for (const Case& c : cases) {
        FakePortIo io;
        ASSERT_TRUE(io.Open());
        EXPECT_EQ(io.GrantRange(c.first, c.last), 0);
        EXPECT_EQ(ops(io), c.expected) << std::hex << c.first;
    }
}

TEST(PortGrantMap, MapDecidesAccessAndStopsAtAFailingCall)
{
    FakePortIo io;
    ASSERT_TRUE(io.Open());
    ASSERT_EQ(io.GrantRange(0x379, 0x379), 0);
    EXPECT_FALSE(io.InByte(0x378));
    EXPECT_TRUE(io.InByte(0x379));
    // A word needs both of its ports.
    EXPECT_FALSE(io.InWord(0x379));
    // Ports below 0x100 and the PCI configuration ports are never granted, the map stays untouched.
    io.mapLog.clear();
    EXPECT_EQ(io.GrantRange(0xF0, 0x103), kPortIoRefused);
    EXPECT_EQ(io.GrantRange(0xCF0, 0xCF8), kPortIoRefused);
    EXPECT_TRUE(io.mapLog.empty());
    // Ports above 0x3FF are granted like any other.
    EXPECT_EQ(io.GrantRange(0xE000, 0xE003), 0);
    EXPECT_TRUE(io.OutByte(0xE002, 7));

    // The second map byte cannot be read: the first was written, nothing after the failure.
    int reads = 0, writes = 0;
    const int rc = GrantPortRange(
        0x300, 0x317, true,
        [&](std::uint16_t, std::uint8_t& v) {
            v = 0xFF;
            return ++reads == 2 ? 9997 : 0;
        },
        [&](std::uint16_t, std::uint8_t) {
            ++writes;
            return 0;
        });
    EXPECT_EQ(rc, 9997);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(writes, 1);
}

TEST(PortGrantMap, SimulatedChips)
{
    FakePortIo io;
    LptRegisterModel lpt(0x378);
    Chip8255Model chip(0x300);
    io.models = {&lpt, &chip};
    ASSERT_TRUE(io.Open());
    ASSERT_EQ(io.GrantRange(0x378, 0x37B), 0);
    ASSERT_EQ(io.GrantRange(0x300, 0x303), 0);
    lpt.status = 0x5F;
    EXPECT_EQ(io.InByte(0x379), std::optional<std::uint8_t>(0x5F));
    io.OutByte(0x37A, 0x0B);
    EXPECT_EQ(io.InByte(0x37A), std::optional<std::uint8_t>((0xC4 & 0xF0) | 0x0B));
    // Mode word: A out, C low out, B and C high in; then bit set/reset commands on C.
    io.OutByte(0x303, 0x8A);
    chip.inputC = 0xF0;
    io.OutByte(0x303, 0x03); // set bit 1
    io.OutByte(0x303, 0x07); // set bit 3
    io.OutByte(0x303, 0x02); // reset bit 1
    EXPECT_EQ(io.InByte(0x302), std::optional<std::uint8_t>(0xF8));
    io.OutByte(0x300, 0x42);
    EXPECT_EQ(chip.latchA, 0x42);
    EXPECT_EQ(chip.controlWrites.size(), 4u);
}

TEST(PortGrantMap, SimulatedUart)
{
    FakePortIo io;
    Uart16550Model uart(0x2F8);
    io.models = {&uart};
    ASSERT_TRUE(io.Open());
    ASSERT_EQ(io.GrantRange(0x2F8, 0x2FF), 0);
    // 9600 baud: divisor 12 through the latch, then 8N1.
    io.OutByte(0x2FB, 0x80);
    io.OutByte(0x2F8, 12);
    io.OutByte(0x2F9, 0);
    io.OutByte(0x2FB, 0x03);
    EXPECT_EQ(uart.Divisor(), 12);
    io.OutByte(0x2F8, 'A');
    EXPECT_EQ(uart.sent, std::vector<std::uint8_t>{'A'});
    EXPECT_EQ(io.InByte(0x2FD), std::optional<std::uint8_t>(0x60));
    uart.received = {0x55, 0xAA};
    EXPECT_EQ(io.InByte(0x2FD), std::optional<std::uint8_t>(0x61));
    EXPECT_EQ(io.InByte(0x2F8), std::optional<std::uint8_t>(0x55));
    EXPECT_EQ(io.InByte(0x2F8), std::optional<std::uint8_t>(0xAA));
    EXPECT_EQ(io.InByte(0x2FD), std::optional<std::uint8_t>(0x60));
    uart.msr = 0xB0;
    EXPECT_EQ(io.InByte(0x2FE), std::optional<std::uint8_t>(0xB0));
}

TEST(PortGrantMap, LinuxBackendNeedsTheCapabilityToBeSwitchedOn)
{
    LinuxPortIo::SetEnabled(false);
    LinuxPortIo::EnableWhenPermitted();
    EXPECT_EQ(LinuxPortIo::Enabled(), LinuxPortIo::ProcessHoldsRawIo());
    LinuxPortIo::SetEnabled(false);
    LinuxPortIo io;
    EXPECT_FALSE(io.Open());
    EXPECT_EQ(io.GrantRange(0x1000, 0x1003), kPortIoNotOpen);
}
