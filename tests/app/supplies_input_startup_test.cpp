// The laboratory supplies, the controllers and MIDI as the program has them after its start-up: registered,
// seeded into their libraries, the older component names mapped, and devices made by name run against a pty
// and the fake MIDI backend.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/library_categories.h"
#include "core/registry.h"
#include "drivers/input/midi.h"
#include "drivers/instruments/supplies/lab_supplies.h"
#include "drivers/instruments/supplies/supplies_support.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "platform/input_backends.h"
#include "shell/main_window.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

bool seeded(int category, const std::string& name)
{
    const auto& seeds = DefaultLibraryClasses(category);
    return std::any_of(seeds.begin(), seeds.end(), [&](const char* s) { return name == s; });
}

template <class D> std::unique_ptr<D> byName(const char* name)
{
    std::unique_ptr<TPersistent> object = CreateObjectByName(name);
    auto* device = dynamic_cast<D*>(object.get());
    if (device)
        object.release();
    return std::unique_ptr<D>(device);
}

} // namespace

TEST(SuppliesAndInputAtStartUp, RegisteredSeededAndRunning)
{
    RegisterComponentClasses();
    EXPECT_EQ(LegacyHardwareClass("TBTMotech300").value_or(""), "TMotech_LPS305");
    EXPECT_EQ(LegacyHardwareClass("TBTVoltcraft_DIGI_35_CPU").value_or(""), "TVoltcraft_Digi35CPU");
    EXPECT_EQ(LegacyHardwareClass("TBTJoystick").value_or(""), "TJoystick");
    for (const char* name : {"TMotech_LPS305", "TVoltcraft_Digi35CPU", "TPSVC", "TIBP", "TBK1856D", "TELV_BAT"})
        EXPECT_NE(CreateObjectByName(name), nullptr) << name;
    EXPECT_TRUE(seeded(24, "TPSVC"));
    EXPECT_TRUE(seeded(12, "TGamePad"));
    EXPECT_TRUE(seeded(43, "TMIDIThruInterface"));

    // A DIGI 35 made by name sends the circuit's settings at the first step of the run, nothing before it.
    {
        FastWaits waits(true);
        ScopedComMap map;
        Pty pty;
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(map.map(6, pty.path()));
        auto digi = byName<TVoltcraft_Digi35CPU>("TVoltcraft_Digi35CPU");
        ASSERT_NE(digi, nullptr);
        digi->SelectComPort(6);
        DeviceHarness h(std::move(digi));
        h.Set(0, 12);
        h.Set(1, 0);
        h.Set(2, 0);
        h.Start();
        h.Step();
        EXPECT_EQ(pty.receive(14), "V120\r\nC000\r\nL\r");
        waits.farEnd = pty.master();
        h.Stop();
        waits.farEnd = -1;
        EXPECT_EQ(pty.receive(2), "E\r");
        ClearSharedComPorts();
    }

    // A MIDI IN device made by name takes a message of its input.
    FakeMidi midi;
    ScopedMidiBackend backend(&midi);
    auto in = byName<TMIDIReceiveInterface>("TMIDIReceiveInterface");
    ASSERT_NE(in, nullptr);
    in->BaseAddress = 1;
    DeviceHarness h(std::move(in));
    h.Start();
    midi.Inject(0, 0x00403C90);
    EXPECT_EQ(h.DeviceAs<TMIDIInterface>().Port()->Queued(), 1u);
    h.Stop();
    EXPECT_EQ(midi.openIns, 0);
}
