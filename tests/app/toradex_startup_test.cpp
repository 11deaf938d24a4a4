// The Toradex Oak devices as the program has them after its start-up: registered by name, seeded in their
// library category, and a pressure sensor read through the hardware component.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/library_categories.h"
#include "core/registry.h"
#include "drivers/makers/toradex/oak.h"
#include "io/io_services.h"
#include "platform/hid_backend.h"
#include "shell/main_window.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

// Looks up three device classes in the seed list and creates each by name, then runs a fourth
// against a fake HID bus. Clock, bus and sleep hook are replaced before that device exists, so its
// run needs no hardware or real waiting. One queued report must yield both outputs in a single
// step.
TEST(ToradexAtStartUp, PressureSensorReadThroughTheComponent)
{
    RegisterComponentClasses();
    const auto& seeds = DefaultLibraryClasses(55);
    for (const char* name : {"TOak_Feuchte", "TOak_DIO", "TOak_Acc"}) {
        EXPECT_NE(std::find_if(seeds.begin(), seeds.end(), [&](const char* s) { return std::string(s) == name; }),
                  seeds.end())
            << name;
        EXPECT_NE(CreateObjectByName(name), nullptr) << name;
    }

    SteppingClock clock;
    ScopedClock useClock(&clock);
    FakeHid hid;
    hid.Add(kOakVendor, 2, "/dev/hidraw0", "Pressure");
    ScopedHid useHid(&hid);
    const auto previousSleep = SetSleepHook([](int) {});

    std::unique_ptr<TPersistent> object = CreateObjectByName("TOak_Pressure");
    auto* device = dynamic_cast<THID_OAK*>(object.get());
    ASSERT_NE(device, nullptr);
    // Released only after the cast is checked, so a failed cast still frees the object; the
    // harness takes ownership below.
    object.release();
    device->getKonfigData();
    device->DeviceChoice = 1;
    device->ApplyConfig();
    DeviceHarness run{std::unique_ptr<TIOInterface>(device)};
    run.Start();
    FakeHid::Device& sensor = *hid.Find("/dev/hidraw0");
    // The explicit length 7 keeps the leading NULs. Low byte first, E8 03 is 1000 and gives P =
    // 10000; C2 0B is 3010 and gives T = 301.0.
    sensor.input.push_back(std::string("\0\0\0\xE8\x03\xC2\x0B", 7) + std::string(25, '\0'));
    run.Step();
    EXPECT_DOUBLE_EQ(double(run.Out("P")), 10000.0);
    EXPECT_DOUBLE_EQ(double(run.Out("T")), 301.0);
    run.Stop();
    EXPECT_EQ(sensor.features.size(), 2u);
    EXPECT_EQ(hid.OpenCount(), 0);
    SetSleepHook(previousSleep);
}
