#include <gtest/gtest.h>

#include <array>

#include "core/numtext.h"
#include "core/translation.h"
#include "drivers/instruments/meters/dmm_interface.h"
#include "drivers/instruments/meters/serial_meter_classes.h"
#include "io/serial/serial_test_support.h"
#include "platform/mm_timer.h"
#include "support/device_harness.h"

namespace mx {
namespace {

using test::DeviceHarness;
using test::InstrumentSim;
using test::PumpUntil;
using test::ScopedComMap;

// The meter models with a class of their own, on a pty through the serial engine.
class SerialMeterClassTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterMeterDevices();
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
    static bool Queued(TDMMInterface& d, int n)
    {
        return PumpUntil([&] { return d.Meter().Port().InQueCount() >= n; });
    }
    // One gather window after bytes arrived; with `bytes`, it ends once that many were read or queued.
    void Gather(TDMMInterface& d, int bytes = 0)
    {
        ASSERT_TRUE(PumpUntil([&] { return d.Meter().GatherTimer().Running(); }));
        if (bytes > 0)
            ASSERT_TRUE(PumpUntil([&] {
                return int(d.Meter().FrameText().size()) + d.Meter().Port().InQueCount() >= bytes;
            }));
        else
            test::PumpFor(std::chrono::milliseconds(30));
        timers.AdvanceMs(200);
    }

    ScopedLanguage english{kEnglish};
    ScopedNumberLocale locale{QLocale(QLocale::English, QLocale::UnitedStates)};
    ManualMMTimerBackend timers;
    ScopedMMTimerBackend useTimers{timers};
    ScopedComMap map;
    InstrumentSim sim{"D"};
};

std::string Nibbles(const std::vector<int>& low)
{
    std::string frame;
    for (std::size_t n = 1; n <= low.size(); ++n)
        frame += char((n << 4) | (low[n - 1] & 0x0F));
    return frame;
}
// 12.34 mV on the 7-bit digit codes; 12.81 A on the VA18B's 15-byte codes.
const std::vector<int> kMilliVolt{0, 0, 5, 5, 0xB, 1 | 8, 0xF, 2, 7, 0, 8, 0, 4, 0};
const std::vector<int> kAmpere15{0, 0, 0xA, 0xA, 0xD, 0xF, 0xF, 0, 0xA, 0, 0, 0, 1, 0, 0};

TEST_F(SerialMeterClassTest, Dt4000ZcSkipsToIndexOneAndTakesOneFramePerBurst)
{
    DeviceHarness h(Meter("DT 4000 ZC"));
    auto& d = h.DeviceAs<TDMMInterface>();
    h.Start();
    sim.pty.send("\x35\x47\x02" + Nibbles(kMilliVolt) + Nibbles(kMilliVolt).substr(0, 6));
    ASSERT_TRUE(PumpUntil([&] { return d.Meter().ReceiveFlag(); }));
    test::PumpFor(std::chrono::milliseconds(30));
    h.Step();
    EXPECT_NEAR(double(h.Out("CH1")), 0.01234, 1e-15);
    EXPECT_EQ(d.Meter().DisplayText(), "12.340 mV");
    EXPECT_EQ(h.Out("ERR"), 0.0L);
    h.Stop();
}

TEST_F(SerialMeterClassTest, Va18bFollowsTheFrameLengthAndFallsSilent)
{
    DeviceHarness h(Meter("VA18B"));
    auto& d = h.DeviceAs<TDMMInterface>();
    auto& meter = static_cast<TVA18B&>(d.Meter());
    h.Start();
    EXPECT_EQ(meter.Watchdog().Interval(), 300u);
    // A 15-byte frame is decoded when the first byte of the next arrives.
    sim.pty.send(Nibbles(kAmpere15) + "\x10");
    ASSERT_TRUE(Queued(d, 16));
    timers.AdvanceMs(300);
    h.Step();
    EXPECT_NEAR(double(h.Out("CH1")), 12.81, 1e-12);
    EXPECT_EQ(meter.Variant(), 2);
    EXPECT_EQ(meter.Watchdog().Interval(), 100u);
    // Back to 14 bytes: slots 2 … 14 are refreshed, the frame ends at 14.
    sim.pty.send(Nibbles(kMilliVolt).substr(1) + "\x10");
    ASSERT_TRUE(Queued(d, 14));
    timers.AdvanceMs(100);
    h.Step();
    EXPECT_EQ(meter.Variant(), 1);
    EXPECT_EQ(meter.Watchdog().Interval(), 300u);
    EXPECT_NEAR(double(h.Out("CH1")), 0.01234, 1e-15);
    // A frame that ends before index 14 is no reading; ten silent ticks zero the value.
    sim.pty.send(Nibbles(kMilliVolt).substr(1, 8) + "\x10");
    ASSERT_TRUE(Queued(d, 9));
    timers.AdvanceMs(300);
    EXPECT_EQ(meter.MissCounter(), 1);
    for (int i = 0; i < 9; ++i)
        timers.AdvanceMs(300);
    h.Step();
    EXPECT_EQ(h.Out("CH1"), 0.0L);
    EXPECT_EQ(h.Out("ERR"), 5.0L);
    h.Stop();
}

TEST_F(SerialMeterClassTest, Ms1280ReadsNineBytesAtTheEndOfTheWindow)
{
    sim.setReply(std::string{'\x01', '\x01', '\x14', '\x12', '\x34', '\x02', '\x56', '\x78', '\x0D'});
    DeviceHarness h(Meter("MS-1280"));
    auto& d = h.DeviceAs<TDMMInterface>();
    h.Start();
    EXPECT_EQ(h.Component().OutputCount, 4);
    // The port's opening and the run's start each ask once: when both answers wait at the window's end the
    // meter is out of step and asks again.
    for (int i = 0; i < 3 && d.Meter().DisplayText() != "-12.34 V"; ++i) {
        Gather(d, 9);
        h.Step();
    }
    EXPECT_NEAR(double(h.Out("CH1")), -12.34, 1e-12);
    EXPECT_NEAR(double(h.Out("CH2")), 567.8, 1e-12);
    EXPECT_EQ(h.Out("OL"), 0.0L);
    EXPECT_EQ(d.Meter().DisplayText(), "-12.34 V");
    EXPECT_TRUE(d.Meter().FrameText().empty());
    // Ten bytes: out of step, the input is purged and "----" shown.
    sim.setReply(std::string{'\x01', '\x01', '\x14', '\x12', '\x34', '\x02', '\x56', '\x78', '\x0D', '\x00'});
    for (int i = 0; i < 3 && d.Meter().DisplayText() != "----"; ++i)
        Gather(d, 9); // the answer to the request already out may still be the old one
    h.Step();
    EXPECT_EQ(d.Meter().DisplayText(), "----");
    EXPECT_FALSE(d.Meter().ReceiveFlag());
    h.Stop();
}

TEST_F(SerialMeterClassTest, BenningCutsBlocksOf11OnTheWatchdogTick)
{
    DeviceHarness h(Meter("Benning MM10"));
    auto& d = h.DeviceAs<TDMMInterface>();
    h.Start();
    // 22 characters (bit 7 set on some: kept are the low 7 bits) give two frames; the second counts.
    std::string first = "41234;0\r\n\r\n";
    first[1] = char(first[1] | 0x80);
    sim.pty.send(first + "11000100000");
    ASSERT_TRUE(Queued(d, 22));
    timers.AdvanceMs(300);
    h.Step();
    EXPECT_NEAR(double(h.Out("CH1")), 1.0, 1e-12);
    EXPECT_EQ(d.Meter().DisplayText(), "1.000 V");
    // 15 characters: one frame, 4 wait.
    sim.pty.send("41234;0\r\n\r\n4123");
    ASSERT_TRUE(Queued(d, 15));
    timers.AdvanceMs(300);
    h.Step();
    EXPECT_NEAR(double(h.Out("CH1")), 0.1234, 1e-12);
    EXPECT_EQ(d.Meter().DisplayText(), "123.400 mV");
    EXPECT_EQ(d.Meter().FrameText(), "4123");
    for (int i = 0; i < 20; ++i)
        timers.AdvanceMs(300);
    h.Step();
    EXPECT_EQ(h.Out("ERR"), 5.0L);
    h.Stop();
}

TEST_F(SerialMeterClassTest, PeakTechDropsTheFirstLineAfterARangeChange)
{
    DeviceHarness h(Meter("PeakTech 3430"));
    auto& d = h.DeviceAs<TDMMInterface>();
    h.Start();
    const auto line = [&](const std::string& text) {
        sim.pty.send(text);
        ASSERT_TRUE(Queued(d, int(text.size())));
        timers.AdvanceMs(300);
        h.Step();
    };
    line("0123451000000\n"); // range 0 was the start: taken
    EXPECT_NEAR(double(h.Out("CH1")), 1.2345, 1e-12);
    line("2543211000000\n"); // range 2: dropped
    EXPECT_NEAR(double(h.Out("CH1")), 1.2345, 1e-12);
    line("25432110000000\n"); // 15 characters: dropped
    line("2543211000000\n");
    EXPECT_NEAR(double(h.Out("CH1")), 5.4321, 1e-12);
    line("2543211100000\n"); // overload
    EXPECT_EQ(h.Out("OL"), 5.0L);
    EXPECT_NEAR(double(h.Out("CH1")), 5.4321, 1e-12);
    h.Stop();
}

TEST_F(SerialMeterClassTest, PceT390CollectsFourChannelsIntoOneText)
{
    auto device = NewObject<TPCEInterface>();
    device->SelectModel("PCE-T390");
    device->SelectComPort(3);
    DeviceHarness p(std::move(device));
    auto& d = p.DeviceAs<TDMMInterface>();
    p.Start();
    sim.pty.send("\x02" "41010100000234\r" "\x02" "42010100000235\r" "\x02" "4301");
    Gather(d);
    sim.pty.send("0100000000\r" "\x02" "440101" "0000\x18\x18\x18\x18" "\r");
    Gather(d);
    p.Step();
    EXPECT_EQ(d.Meter().DisplayText(), "23.400;23.500;0.000;-----;\xB0" "C");
    EXPECT_NEAR(double(p.Out("CH1")), 23.4, 1e-12);
    p.Stop();
}

} // namespace
} // namespace mx
