// The SERAI converters against converter models: on the simulated line backend for the API variants, on the
// simulated 16550's registers for the register variants.

#include <gtest/gtest.h>

#include "core/translation.h"
#include "drivers/makers/line_models.h"
#include "drivers/makers/serai/serai.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// SERAI 1-8: after the RTS pulse, CTS shows bit k before the k-th DTR pulse.
class Serai18Model : public LineConverter {
public:
    // The result to shift out, highest bit first: with 0x81, CTS is high for the first and the
    // last of the eight bits and low between them.
    std::uint8_t value = 0;

protected:
    void RtsFall() override
    {
        m_bit = 0;
        show();
    }
    void DtrFall() override
    {
        ++m_bit;
        show();
    }

private:
    // The index starts at 8 and ends there after eight DTR pulses, so CTS stays low until RTS
    // falls. The bound also keeps the shift count from going negative.
    void show() { cts = m_bit < 8 && ((value >> (7 - m_bit)) & 1) != 0; }
    int m_bit = 8;
};

// SERAI 6-10: a transfer clocks the address in on RTS at DTR's rising edges and gives the result of the
// previous address out on CTS, read while DTR is high.
class Serai610Model : public LineConverter {
public:
    std::vector<int> values = std::vector<int>(16, 0);
    int bits = 10;

protected:
    // The first four edges shift the address in, highest bit first, while the pending address's
    // result goes out from its top bit. After the last bit the new address becomes the pending
    // one, so its result appears one transfer later.
    void DtrRise() override
    {
        if (m_clock < 4)
            m_address = m_address << 1 | (lines().rts ? 1 : 0);
        cts = ((values[std::size_t(m_pending)] >> (bits - 1 - m_clock)) & 1) != 0;
        if (++m_clock == bits) {
            m_pending = m_address & 15;
            m_address = 0;
            m_clock = 0;
        }
    }

private:
    int m_clock = 0;
    int m_address = 0;
    // Address 0 is pending from the start, so the very first transfer returns values[0].
    int m_pending = 0;
};

// The scoped hook is declared after the fake ports and so is destroyed before them. The message
// pump does nothing during a test, and the former one is put back afterwards.
struct SeraiRegisters : ::testing::Test {
    void SetUp() override { previousPump = SetMessagePump([] {}); }
    void TearDown() override { SetMessagePump(previousPump); }
    FakePortIo io;
    ScopedPortIo scoped{&io};
    MessageCapture messages;
    std::function<void()> previousPump;
};

template <class D> std::unique_ptr<DeviceHarness> OnCom(int com)
{
    auto device = NewObject<D>();
    device->SelectComPort(com);
    device->UpdatePorts();
    return std::make_unique<DeviceHarness>(std::move(device));
}

} // namespace

// Bits 4 to 6 carry the channel inverted: channel 1 clears bit 6 (0xFE to 0xBE), channel 7 clears
// all three (0x8E). Channel 9 gives the byte of channel 7, so a number too high is limited, not
// wrapped to channel 1.
TEST(Serai, ControlBytesAndPipelinePins)
{
    EXPECT_EQ(Serai812Control(0), 0xFE);
    EXPECT_EQ(Serai812Control(1), 0xBE);
    EXPECT_EQ(Serai812Control(7), 0x8E);
    EXPECT_EQ(Serai812Control(9), 0x8E);
    EXPECT_EQ(Serai610Pin(0), 5); // "Klemme 7"
    EXPECT_EQ(Serai610Pin(3), 2); // "Klemme 4"
}

TEST(SeraiApi, Serai812ClocksTheControlByteAndReadsTwelveBits)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok() && map.map(2, pty.path()));
    CommandShiftConverter model;
    // The twelve result bits sit at the top of a 16-bit answer, hence the shift by 4. One count is
    // 1 mV, so 4095 reads 4.095.
    model.answer = 4095 << 4;
    ModelOnLines wired(model);
    auto h = OnCom<TSerai812_API>(2);
    h->Start();
    h->Step();
    ASSERT_EQ(model.commands.size(), 1u);
    EXPECT_EQ(model.commands[0], 0xFE);
    EXPECT_NEAR(double(h->Out("K1")), 4.095, 1e-9);
    model.answer = 1000 << 4;
    h->Step();
    ASSERT_EQ(model.commands.size(), 2u);
    // The second step asks for channel 1: one channel is converted per step.
    EXPECT_EQ(model.commands[1], 0xBE);
    EXPECT_NEAR(double(h->Out("K2")), 1.0, 1e-9);
    h->Stop();
    ClearSharedComPorts();
}

TEST(SeraiApi, Serai18SumsTheCtsBits)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok() && map.map(2, pty.path()));
    Serai18Model model;
    // With the outermost bits set, a clock too many or too few would change the sum: 128 + 1 =
    // 129, or about 2.53 of 5 V.
    model.value = 0x81;
    ModelOnLines wired(model);
    auto h = OnCom<TSerai18_API>(2);
    h->Start();
    EXPECT_TRUE(wired.lines().CurrentOutputs().brk);
    h->Step();
    EXPECT_NEAR(double(h->Out("E1")), 129 * 5.0 / 255, 1e-9);
    h->Stop();
    ClearSharedComPorts();
}

TEST(SeraiApi, Serai610RecognisesItsResolutionAndPipelines)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok() && map.map(2, pty.path()));
    struct Case {
        int bits;
        int expected;
    };
    for (const Case c : {Case{10, 10}, Case{8, 0}}) {
        Serai610Model model;
        model.bits = c.bits;
        const int full = (1 << c.bits) - 1;
        // For 10 bits these are 255 and 767; half their difference is 256, within one count of the
        // 255 given for address 11.
        model.values[12] = full / 4;     // below the middle
        model.values[13] = full * 3 / 4; // above the middle
        model.values[11] = full / 4;     // half their difference
        model.values[3] = full;
        ModelOnLines wired(model);
        auto h = OnCom<TSerai610_API>(2);
        h->Start();
        auto& port = static_cast<TSerai610_APIAInPort&>(*h->Device().Ports[0]);
        EXPECT_EQ(port.Bits, c.expected) << c.bits;
        // The raw range is the run's: 0 to 2^b - 1 (4095 when neither resolution answered).
        for (const auto& pin : port.Pins)
            EXPECT_EQ(pin->RawMax, c.expected == 10 ? 1023 : 4095) << c.bits << " " << pin->Name;
        if (c.expected == 10) {
            // Setting the counter by hand skips the transfers for channels 0 to 2, so two steps
            // are enough to see channel 3.
            port.Counter = 3;
            h->Step();
            // The transfer addressing 3 brings the value the recognition left pending; the next one gives 3's.
            PumpFor(std::chrono::milliseconds(4));
            h->Step();
            EXPECT_NEAR(double(h->Out("K5")), 10.0, 1e-9); // counter 4 stores channel 3 into "Klemme 5"
        }
        h->Stop();
        // The stop gives the pins the range the device was made with, so the run changed nothing it stores.
        for (const auto& pin : port.Pins)
            EXPECT_EQ(pin->RawMax, 1023) << c.bits << " " << pin->Name << " after the stop";
        ClearSharedComPorts();
    }
}

TEST_F(SeraiRegisters, Serai812OnTheUartRegisters)
{
    CommandShiftConverter model;
    // This is 4095 in the upper twelve bits, the same full-scale answer as in the API test.
    model.answer = 0xFFF0;
    UartWithModel uart(0x2F8, model);
    io.models.push_back(&uart);
    auto h = DeviceHarness::Make<TSerai812>();
    h->Device().BaseAddress = 0x2F8;
    h->Device().UpdatePorts();
    h->Start();
    // Bit 6 of the line control register is the break bit, which is set from run start on, before
    // the first step.
    EXPECT_EQ(uart.lcr, 0x40);
    h->Step();
    ASSERT_EQ(model.commands.size(), 1u);
    EXPECT_EQ(model.commands[0], 0xFE);
    EXPECT_NEAR(double(h->Out("CH1")), 4.095, 1e-9);
    // DTR and RTS are bits 0 and 1 of this register, so both lines are low again after the
    // transfer.
    EXPECT_EQ(uart.mcr, 0);
    h->Stop();
}

TEST_F(SeraiRegisters, Serai18AndSerai610OnTheUartRegisters)
{
    {
        Serai18Model model;
        model.value = 0x81;
        UartWithModel uart(0x3F8, model);
        io.models.push_back(&uart);
        auto h = DeviceHarness::Make<TSerai18>();
        h->Start();
        h->Step();
        EXPECT_NEAR(double(h->Out("E1")), 129 * 5.0 / 255, 1e-9);
        h->Stop();
        // The second block puts another UART at the same base address, and this one is about to go
        // out of scope, so its pointer has to leave the list first.
        io.models.clear();
    }
    {
        Serai610Model model;
        model.values[0] = 512;
        UartWithModel uart(0x3F8, model);
        io.models.push_back(&uart);
        auto h = DeviceHarness::Make<TSerai610>();
        h->Start();
        // On a standard PC UART a divisor of 12 means 9600 baud, and 0x43 is break together with 8
        // data bits, no parity and one stop bit.
        EXPECT_EQ(uart.Divisor(), 12);
        EXPECT_EQ(uart.lcr, 0x43);
        h->Step(); // counter 0: the pending (channel 0) result into "Klemme 7"
        EXPECT_NEAR(double(h->Out("K7")), -5 + 512 * 10.0 / 1023, 1e-9);
        // The wait below is the one that let the API variant make its next transfer, so the
        // missing DSR is what stops this step. The counter stays at 1, where the first step left
        // it.
        model.dsr = false;
        uart.msr = 0;
        PumpFor(std::chrono::milliseconds(4));
        h->Step(); // no DSR: nothing clocked
        EXPECT_EQ(static_cast<TSerai610AInPort&>(*h->Device().Ports[0]).Counter, 1);
        h->Stop();
        io.models.clear();
    }
}

TEST_F(SeraiRegisters, BasesBelow0x100StayIdle)
{
    auto h = DeviceHarness::Make<TSerai812>();
    h->Device().BaseAddress = 0x80;
    h->Device().UpdatePorts();
    h->Start();
    h->Step(2);
    h->Stop();
    // The range covers the UART's registers from the base up to base + 6, the modem status.
    // Neither start, two steps nor stop may touch one of them.
    for (const auto& a : io.log)
        EXPECT_FALSE(a.port >= 0x80 && a.port <= 0x86) << a.port;
}

TEST_F(SeraiRegisters, AddressRowMovesTheUart)
{
    BuildTranslationTable();
    auto h = DeviceHarness::Make<TSerai610>();
    PageRecorder pages;
    // The callback acts as the user: it checks the offered address as four hex digits, then types
    // another. An ASSERT in it leaves the callback alone, not the test.
    pages.fill = [](TPropPage& page) {
        auto* row = PageRecorder::Find<TEditProp>(page, "Adresse [COM]");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Text, "03F8");
        EXPECT_EQ(row->MaxLength, 4);
        row->Text = "02E8";
    };
    h->Component().EditProperties();
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_TRUE(pages.pages[0].HasRow("COM1=03F8 COM2=02F8 COM3=03E8 COM4=02E8"));
    // The new address has to reach the device's port as well as the device.
    EXPECT_EQ(h->Device().BaseAddress, 0x2E8);
    EXPECT_EQ(h->Device().Ports[0]->BaseAddress, 0x2E8);
    FreeTranslationTable();
}
