// The Conrad 8-channel converter against a model: on the simulated lines (API variant) and on the simulated
// 16550's registers (register variant).

#include <gtest/gtest.h>

#include "drivers/makers/conrad/conrad8.h"
#include "drivers/makers/line_models.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// From the first 1 bit on, samples RTS at each DTR rising edge and answers the result bit at once, inverted, most significant first.
class Conrad8Model : public LineConverter {
public:
    int value = 0;
    std::vector<std::string> commands;

protected:
    void DtrRise() override
    {
        if (m_clock == 0 && !lines().rts)
            return; // a command starts with its first 1 bit
        m_command += lines().rts ? '1' : '0';
        cts = ((value >> (11 - m_clock)) & 1) == 0;
        if (++m_clock == 12) {
            commands.push_back(m_command);
            m_command.clear();
            m_clock = 0;
        }
    }

private:
    int m_clock = 0;
    std::string m_command;
};

} // namespace

TEST(Conrad8, CommandSequences)
{
    const char* expected[8] = {"100011101111", "110011101111", "100111101111", "110111101111",
                               "101011101111", "111011101111", "101111101111", "111111101111"};
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(Conrad8Command(c), expected[c]) << c;
}

TEST(Conrad8, ApiVariantPutsChannelZerosResultOnK7)
{
    // The 2 ms between conversions on the test's own clock: a busy machine may take longer between steps.
    FakeClock clock;
    ScopedClock useClock{&clock};
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok() && map.map(2, pty.path()));
    Conrad8Model model;
    model.value = 2048;
    ModelOnLines wired(model);
    auto device = NewObject<T8KanalInterface_API>();
    device->SelectComPort(2);
    device->UpdatePorts();
    DeviceHarness h(std::move(device));
    h.Start();
    h.Step();
    ASSERT_EQ(model.commands.size(), 1u);
    EXPECT_EQ(model.commands[0], Conrad8Command(0));
    EXPECT_NEAR(double(h.Out("K7")), 2.5, 1e-9);
    EXPECT_TRUE(wired.lines().CurrentOutputs().rts); // RTS off, then on after the twelfth clock
    clock.AdvanceMs(1);
    h.Step(); // within 2 ms: nothing
    EXPECT_EQ(model.commands.size(), 1u);
    clock.AdvanceMs(1);
    model.value = 4096 - 1;
    h.Step();
    ASSERT_EQ(model.commands.size(), 2u);
    EXPECT_EQ(model.commands[1], Conrad8Command(1));
    EXPECT_NEAR(double(h.Out("K0")), 4095 * 5.0 / 4096, 1e-9);
    h.Stop();
    ClearSharedComPorts();
}

TEST(Conrad8, RegisterVariantWritesEachChangeTenTimes)
{
    auto pump = SetMessagePump([] {});
    FakePortIo io;
    ScopedPortIo scoped(&io);
    MessageCapture messages;
    Conrad8Model model;
    model.value = 1024;
    UartWithModel uart(0x3F8, model);
    io.models.push_back(&uart);
    auto h = DeviceHarness::Make<T8KanalInterface>();
    h->Start();
    h->Step();
    ASSERT_EQ(model.commands.size(), 1u);
    EXPECT_EQ(model.commands[0], Conrad8Command(0));
    EXPECT_NEAR(double(h->Out("K7")), 1.25, 1e-9);
    EXPECT_EQ(uart.writes, (12 * 3 + 2) * 10);
    h->Stop();
    SetMessagePump(pump);
}
