// The USB multimeter as the program has it after its start-up: registered, listed with the multimeters, the
// legacy component name mapped to it, and a UT61E adapter read through the hardware component.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/library_categories.h"
#include "core/registry.h"
#include "drivers/instruments/meters/hid_dmm_interface.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "platform/hid_backend.h"
#include "platform/mm_timer.h"
#include "shell/main_window.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

TEST(HidMeterAtStartUp, Ut61eAdapterReadThroughTheComponent)
{
    RegisterComponentClasses();
    const auto& seeds = DefaultLibraryClasses(24);
    // Wrapping the C string in std::string compares its characters, not its address.
    EXPECT_NE(std::find_if(seeds.begin(), seeds.end(), [](const char* s) { return std::string(s) == "THID_DMM"; }),
              seeds.end());
    EXPECT_EQ(LegacyHardwareClass("TBTUSBDMM").value_or(""), "THID_DMM");

    // The fakes are declared before the scopes that install them and before the harness, so they
    // are destroyed after the device that uses them.
    ManualMMTimerBackend timers;
    ScopedMMTimerBackend useTimers(timers);
    FakeHid hid;
    hid.Add(0x1A86, 0xE008, "/dev/hidraw0", "USB-IR");
    hid.Add(0x1A86, 0xE008, "/dev/hidraw1", "USB-IR");
    ScopedHid useHid(&hid);
    const auto previousSleep = SetSleepHook([](int) {});

    std::unique_ptr<TPersistent> object = CreateObjectByName("THID_DMM");
    auto* device = dynamic_cast<THID_DMM*>(object.get());
    ASSERT_NE(device, nullptr);
    // Released only once the cast is checked, so a failed cast still frees the object; the harness
    // below takes ownership.
    object.release();
    device->getKonfigData();
    device->ModelChoice = 12; // "UNI-T UT61E"
    // Both adapters have the same IDs; choice 2 must open the second, /dev/hidraw1.
    device->DeviceChoice = 2;
    device->ApplyConfig();
    DeviceHarness run{std::unique_ptr<TIOInterface>(device)};
    run.Start();
    FakeHid::Device& adapter = *hid.Find("/dev/hidraw1");
    ASSERT_EQ(adapter.features.size(), 1u);
    run.Step();
    EXPECT_EQ(run.Out("ERR"), 5.0L);
    const auto send = [&](const std::string& frame) {
        // Each report is a zero byte, 0xF0 combined with the payload length, and up to seven
        // characters: a 14-character frame goes out as two reports, both marked 0xF7.
        for (std::size_t i = 0; i < frame.size(); i += 7) {
            std::string r = std::string(1, '\0') +
                            static_cast<char>(0xF0 | int(std::min<std::size_t>(7, frame.size() - i))) +
                            frame.substr(i, 7);
            adapter.input.push_back(r);
        }
        timers.AdvanceMs(400);
        run.Step();
    };
    send("012345;00000\r\n");
    EXPECT_DOUBLE_EQ(double(run.Out("K1")), 1.2345);
    EXPECT_EQ(run.Out("ERR"), 0.0L);
    // Underflow (option byte 2, bit 3) is shown as overload, never as a value.
    send("012345;00800\r\n");
    // The digits are the same as before, so K1 drops from 1.2345 to 0 because of the option byte
    // alone.
    EXPECT_EQ(run.Out("K1"), 0.0L);
    EXPECT_EQ(run.Out("OL"), 5.0L);
    EXPECT_EQ(run.Out("ERR"), 5.0L);
    run.Stop();
    // Checked while the harness still exists, so it is Stop that closes the adapter, not the
    // destructor.
    EXPECT_EQ(hid.OpenCount(), 0);
    SetSleepHook(previousSleep);
}
