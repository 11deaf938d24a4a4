// The ADS12 and LTC2400 converters against models on the simulated lines and the simulated 16550.

#include <gtest/gtest.h>

#include "drivers/makers/elv_serial/line_adc.h"
#include "drivers/makers/line_models.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Bursts between break off and break on alternate: a command (DTR sampled at RTS rising edges) and a read
// (the 16 answer bits on CTS after each falling edge, CTS off for a 1).
class Ads12Model : public LineConverter {
public:
    std::uint16_t answer = 0; // bit n = the data bit clocked at n (15 first)
    std::vector<std::string> commands;

protected:
    // Break off starts a burst with a cleared count; break on judges it by its length. Eight
    // clocks store a command and make the next burst a read, sixteen clocks of a read make the
    // next one a command. Any other length leaves the mode as it was.
    void Break(bool on) override
    {
        if (!on) {
            m_clock = 0;
            m_bits.clear();
            return;
        }
        if (m_clock == 8 && !m_reading) {
            commands.push_back(m_bits);
            m_reading = true;
        } else if (m_reading && m_clock == 16) {
            m_reading = false;
        }
    }
    void RtsRise() override
    {
        if (!lines().brk && !m_reading)
            m_bits += lines().dtr ? '1' : '0';
    }
    void RtsFall() override
    {
        // The count is raised after the bit is put out, so the first falling edge shows bit 15 and
        // the sixteenth bit 0. The shift needs a count of 0 to 15, hence at most sixteen clocks in
        // a read.
        if (!lines().brk && m_reading)
            cts = ((answer >> (15 - m_clock)) & 1) == 0;
        if (!lines().brk)
            ++m_clock;
    }

private:
    int m_clock = 0;
    bool m_reading = false;
    std::string m_bits;
};

// After an RTS pulse, CTS shows bit 0 of the 32; each DTR pulse moves to the next; idle CTS is off.
class Ltc2400Model : public LineConverter {
public:
    std::string bits = std::string(32, '0');

protected:
    void RtsFall() override
    {
        m_bit = 0;
        cts = bits[0] == '1';
    }
    // A full read is one RTS pulse and 31 DTR pulses, with CTS sampled after each; past bit 31 CTS
    // goes off.
    void DtrFall() override
    {
        ++m_bit;
        cts = m_bit < 32 && bits[std::size_t(m_bit)] == '1';
    }

private:
    // Starts past the last bit, so a DTR pulse before the first RTS pulse shows no data.
    int m_bit = 32;
};

template <class D> std::unique_ptr<DeviceHarness> OnCom(int com)
{
    // The port is chosen before the harness takes the device over, and the callers map the COM
    // number before they come here.
    auto device = NewObject<D>();
    device->SelectComPort(com);
    device->UpdatePorts();
    return std::make_unique<DeviceHarness>(std::move(device));
}

} // namespace

TEST(Ads12, CommandBytes)
{
    // Bit 6 is the lowest bit of the channel and bits 5 and 4 are the upper two; the rest is
    // fixed. Channel 5 (101) gives 1 1 10 1110 = EE.
    const int expected[8] = {0x8E, 0xCE, 0x9E, 0xDE, 0xAE, 0xEE, 0xBE, 0xFE};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(Ads12Command(c), expected[c]) << c;
}

TEST(Ads12, ApiVariantClocksCommandsAndDecodesResults)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok() && map.map(2, pty.path()));
    struct Case {
        std::uint16_t answer;
        double value;
    };
    // The upper twelve bits count thousandths: 0x8010 >> 4 = 0x801 = 2049, so 2.049. In 0x0004
    // they are zero, and bit 2 makes the result 10.0.
    for (const Case c : {Case{0x8010, 2.049}, Case{0x0004, 10.0}, Case{0xFFF0, 4.095}}) {
        Ads12Model model;
        model.answer = c.answer;
        ModelOnLines wired(model);
        auto h = OnCom<TADS12_API>(2);
        h->Start();
        h->Step();
        // One Step goes through all eight channels in order, so the index of a command is its
        // channel. The model gives each the same answer, which is why IN0 and IN5 must agree.
        ASSERT_EQ(model.commands.size(), 8u);
        EXPECT_EQ(model.commands[5], "11101110"); // 0xEE
        EXPECT_NEAR(double(h->Out("IN5")), c.value, 1e-9) << c.answer;
        EXPECT_NEAR(double(h->Out("IN0")), c.value, 1e-9) << c.answer;
        h->Stop();
        ClearSharedComPorts();
    }
}

TEST(Ads12, RegisterVariantOnTheUart)
{
    // An empty pump stands in while the test runs; the former one is kept and put back at the end.
    auto pump = SetMessagePump([] {});
    FakePortIo io;
    ScopedPortIo scoped(&io);
    MessageCapture messages;
    Ads12Model model;
    model.answer = 0x8010;
    UartWithModel uart(0x2F8, model);
    io.models.push_back(&uart);
    auto h = DeviceHarness::Make<TADS12>();
    h->Device().BaseAddress = 0x2F8;
    h->Device().UpdatePorts();
    h->Start();
    h->Step();
    ASSERT_EQ(model.commands.size(), 8u);
    EXPECT_EQ(model.commands[1], "11001110"); // 0xCE
    EXPECT_NEAR(double(h->Out("IN3")), 2.049, 1e-9);
    h->Stop();
    SetMessagePump(pump);
}

TEST(Ltc2400, DecodesSignAndExtendedRange)
{
    struct Case {
        std::string bits;
        std::int64_t value;
    };
    const std::string ones(28, '1');
    // Four leading bits precede 28 data bits. With the third bit 0 the value is lowered by 2^28,
    // so 28 ones give -1. With the third and fourth both 1, data of 1 gives 0x10000000, one above
    // the largest 28-bit number.
    const Case cases[] = {
        {"00101" + std::string(27, '0'), 0x08000000},
        {"0000" + ones, -1},
        {"0011" + std::string(27, '0') + "1", 0x10000000},
        {"0010" + std::string(28, '0'), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ltc2400Value(c.bits), c.value) << c.bits;
}

TEST(Ltc2400, RunStartBreaksWithoutPurgingAndReadsWhenCtsIsOff)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok() && map.map(2, pty.path()));
    Ltc2400Model model;
    model.bits = "00101" + std::string(27, '0');
    ModelOnLines wired(model);
    auto h = OnCom<TLTC2400>(2);
    h->Start();
    std::vector<bool> breaks;
    // Repeated break states are folded, so the list holds the changes alone and not the other line
    // activity between them.
    for (const auto& o : wired.lines().OutputLog())
        if (breaks.empty() || breaks.back() != o.brk)
            breaks.push_back(o.brk);
    EXPECT_EQ(breaks, (std::vector<bool>{false, true, false, true}));
    h->Step();
    // Full scale 268435455 stands for 5 V, so 0x08000000 reads as about 2.5 V.
    EXPECT_NEAR(double(h->Out("E1")), 0x08000000 * 5.0 / 268435455, 1e-12);
    model.bits = "0011" + std::string(27, '0') + "1";
    h->Step();
    EXPECT_GT(double(h->Out("E1")), 5.0);
    model.cts = true; // converting: nothing is read
    wired.lines().SetInput(kModemCts, true);
    // All zeros would decode to a negative value, so E1 staying above 5.0 shows that no read took
    // place.
    model.bits = std::string(32, '0');
    h->Step();
    EXPECT_GT(double(h->Out("E1")), 5.0);
    h->Stop();
    ClearSharedComPorts();
}
