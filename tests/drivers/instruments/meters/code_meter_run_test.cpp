#include <gtest/gtest.h>

#include <cmath>

#include "core/translation.h"
#include "drivers/instruments/meters/dmm_interface.h"
#include "drivers/instruments/meters/meter_models.h"
#include "io/serial/serial_test_support.h"
#include "platform/mm_timer.h"
#include "support/device_harness.h"

namespace mx {
namespace {

using test::DeviceHarness;
using test::InstrumentSim;
using test::PumpUntil;
using test::ScopedComMap;

// The meters that stream by themselves, on a pty through the serial engine.
class CodeMeterRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearSharedComPorts();
        ASSERT_TRUE(map.map(3, sim.pty.path()));
    }
    void TearDown() override { ClearSharedComPorts(); }

    static std::unique_ptr<TDMMInterface> Meter(const char* model)
    {
        auto device = NewObject<TDMMInterface>();
        device->SelectModel(model);
        device->SelectComPort(3);
        return device;
    }
    // One gather window after bytes arrived.
    void Gather(TDMMInterface& d)
    {
        ASSERT_TRUE(PumpUntil([&] { return d.Meter().GatherTimer().Running(); }));
        test::PumpFor(std::chrono::milliseconds(30)); // the rest of what was sent reaches the queue
        timers.AdvanceMs(200);
    }

    ScopedLanguage german{kGerman};
    ManualMMTimerBackend timers;
    ScopedMMTimerBackend useTimers{timers};
    ScopedComMap map;
    InstrumentSim sim{"\x01"}; // answers nothing: these meters are never asked
};

TEST_F(CodeMeterRunTest, Ut61eCutsBlocksOf14FromTheFirstCharacter)
{
    DeviceHarness h(Meter("UT61E"));
    h.Start();
    auto& d = h.DeviceAs<TDMMInterface>();
    EXPECT_EQ(h.Component().OutputCount, 3);
    const std::string first = "012345;00000\r\n";
    const std::string second = "054321;40000\r\n";

    // 20 characters: the first block is decoded, 6 wait.
    sim.pty.send(first + second.substr(0, 6));
    Gather(d);
    h.Step();
    EXPECT_DOUBLE_EQ(double(h.Out("K1")), 1.2345);
    EXPECT_EQ(d.Meter().FrameText(), second.substr(0, 6));

    // 8 + 14 more: 28 characters, the second block of them is decoded.
    sim.pty.send(second.substr(6) + "023456;00000\r\n");
    Gather(d);
    h.Step();
    EXPECT_DOUBLE_EQ(double(h.Out("K1")), 2.3456);
    EXPECT_EQ(d.Meter().FrameText(), "");
    EXPECT_EQ(h.Out("ERR"), 0.0L);
    h.Stop();
}

TEST_F(CodeMeterRunTest, Vc820SegmentFrameFromTheGatherWindow)
{
    DeviceHarness h(Meter("VC 820"));
    h.Start();
    auto& d = h.DeviceAs<TDMMInterface>();
    const std::string frame = {'\x14', '\x20', '\x35', '\x4D', '\x5B', '\x61', '\x7F',
                               '\x82', '\x97', '\xA0', '\xB0', '\xC0', '\xD4', '\xE8'};
    sim.pty.send(frame);
    Gather(d);
    h.Step();
    EXPECT_DOUBLE_EQ(double(h.Out("K1")), 1.234);
    EXPECT_EQ(h.Out("ERR"), 0.0L);
    EXPECT_EQ(d.Meter().DisplayText(), "DC  1.234 V");
    // A window that starts inside a frame is ignored.
    sim.pty.send(frame.substr(3) + frame.substr(0, 3));
    Gather(d);
    h.Step();
    EXPECT_DOUBLE_EQ(double(h.Out("K1")), 1.234);
    h.Stop();
}

TEST_F(CodeMeterRunTest, Vc850FrameArrivingWholeInOneWrite)
{
    DeviceHarness h(Meter("VC 850"));
    h.Start();
    auto& d = h.DeviceAs<TDMMInterface>();
    // Sign, digits 1234, point code 1, volts; the other flag bytes 0x00, as a USB serial adapter hands it on.
    std::string frame = {'\x02', '1', '2', '3', '4', '0', '\x01', '\x01', '\0', '\0', '\0', '\r', '\n'};
    sim.pty.send(frame);
    Gather(d);
    h.Step();
    EXPECT_DOUBLE_EQ(double(h.Out("K1")), 1.234);
    EXPECT_EQ(h.Out("OL"), 0.0L);
    EXPECT_EQ(h.Out("ERR"), 0.0L);
    // Overload in ohm: never a value, the overrange and error pins rise.
    frame = {'\x02', '?', '2', '3', '4', '0', '\0', '\0', '\0', '\0', '\x20', '\r', '\n'};
    sim.pty.send(frame);
    Gather(d);
    h.Step();
    EXPECT_EQ(h.Out("K1"), 0.0L);
    EXPECT_EQ(h.Out("OL"), 5.0L);
    EXPECT_EQ(h.Out("ERR"), 5.0L);
    EXPECT_EQ(d.Meter().DisplayText(), " O.L Ohm");
    h.Stop();
}

// A VC 608 frame: 15 bytes, bit n counted from 1, sent as character pairs (low nibble first) in brackets.
std::string Vc608Frame(std::initializer_list<int> bits)
{
    unsigned char bytes[15] = {};
    for (int n : bits)
        bytes[(n - 1) / 8] |= static_cast<unsigned char>(1u << ((n - 1) % 8));
    std::string text = "[";
    for (unsigned char b : bytes) {
        text += static_cast<char>(0x40 + (b & 0x0F)); // (hi × 16 + lo) mod 256 gives the byte back
        text += static_cast<char>(0x3C + (b >> 4));
    }
    return text + "]";
}

TEST_F(CodeMeterRunTest, Vc608CutsOneFramePerReceiveEvent)
{
    DeviceHarness h(Meter("VC 608"));
    h.Start();
    const std::string one = Vc608Frame({49, 51, 114});         // "1" then four dark digits, V
    const std::string two = Vc608Frame({45, 49, 50, 47, 48, 114}); // "2"
    sim.pty.send(one + two);
    const auto shows = [&](double v) {
        return PumpUntil([&] {
            h.Step();
            return std::abs(double(h.Out("K1")) - v) < 1e-9;
        });
    };
    ASSERT_TRUE(shows(10000.0));
    test::PumpFor(std::chrono::milliseconds(50));
    h.Step();
    EXPECT_DOUBLE_EQ(double(h.Out("K1")), 10000.0); // the second frame waits for the next event
    sim.pty.send(" ");
    EXPECT_TRUE(shows(20000.0));
    EXPECT_EQ(h.Out("ERR"), 0.0L);
    h.Stop();
}

} // namespace
} // namespace mx
