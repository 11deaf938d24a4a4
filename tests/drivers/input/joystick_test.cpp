// Joystick and game pad on the fake joystick backend: raw conversion, Y negated, buttons, the hat, the 25 ms
// poll interval and the choice of the joystick by its number.

#include <gtest/gtest.h>

#include "core/translation.h"
#include "drivers/input/joystick.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "support/device_harness.h"

#include <QTemporaryDir>

using namespace mx;
using namespace mx::test;

namespace {

// Each fake is declared above the scope that points to it. Members are destroyed in reverse order,
// so a scope ends while its fake still exists; swapping the lines would break that.
struct Fixture {
    Fixture() { sticks.count = 4; }
    FakeClock clock;
    ScopedClock scoped{&clock};
    FakeJoysticks sticks;
    ScopedJoystickBackend backend{&sticks};
};

} // namespace

TEST(Joystick, AxesButtonsAndPollInterval)
{
    Fixture f;
    JoystickState s;
    // Raw 0 maps to -100 and 65535 to 100, so 32767 lies about 0.0015 below the middle, which is
    // why X is compared with a tolerance.
    s.axes = {32767, 0, 65535, 0, 0, 0};
    // Bits 1 and 3 are set, so B1 and B3 read high and B0 low.
    s.buttons = 0b1010;
    f.sticks.sticks[2] = s;
    auto device = NewObject<TJoystick>();
    device->BaseAddress = 2;
    device->UpdatePorts();
    DeviceHarness h(std::move(device));
    for (const char* name : {"X", "Y", "Z", "B0", "B1", "B3"})
        h.WireOutput(h.OutputIndex(name));
    h.Start();
    h.Step(); // within 25 ms of the start: no poll
    EXPECT_EQ(h.Out("Y"), 0);
    f.clock.AdvanceMs(25);
    h.Step();
    EXPECT_NEAR(double(h.Out("X")), 0, 0.01);
    EXPECT_EQ(h.Out("Y"), 100); // raw 0 is -100, reported with the opposite sign
    EXPECT_EQ(h.Out("Z"), 100);
    EXPECT_EQ(h.Out("B0"), kLow);
    EXPECT_EQ(h.Out("B1"), kHigh);
    EXPECT_EQ(h.Out("B3"), kHigh);

    f.sticks.sticks[2].buttons = 1;
    f.clock.AdvanceMs(10);
    h.Step(); // two polls within 25 ms: the second does nothing
    EXPECT_EQ(h.Out("B0"), kLow);
    // 10 + 15 ms make 25 ms since the last real poll, so the step that came too early must not
    // have restarted the interval.
    f.clock.AdvanceMs(15);
    h.Step();
    EXPECT_EQ(h.Out("B0"), kHigh);

    // Unplugged during the run: the last values stay.
    f.sticks.sticks.erase(2);
    // 30 ms make a poll due, so B0 keeps its level although this poll finds no stick 2.
    f.clock.AdvanceMs(30);
    h.Step();
    EXPECT_EQ(h.Out("B0"), kHigh);
    h.Stop();
}

TEST(Joystick, NoneOrUnreadableAtStartIsNeverPolled)
{
    // The fixture reports four sticks: 0 is below the first number, 3 is in range but has no
    // state, and 9 is beyond the count.
    for (int number : {0, 3, 9}) {
        Fixture f;
        auto device = NewObject<TJoystick>();
        device->BaseAddress = number;
        device->UpdatePorts();
        DeviceHarness h(std::move(device));
        h.Start();
        // Start may read the stick itself, so only reads after it are compared.
        const int readsAtStart = f.sticks.reads;
        f.clock.AdvanceMs(100);
        h.Step(3);
        EXPECT_EQ(f.sticks.reads, readsAtStart) << number;
        h.Stop();
    }
}

TEST(GamePad, SixAxesHatAndButtonMask)
{
    Fixture f;
    JoystickState s;
    // R is expected at 100, and of the last three entries only the sixth is 65535. Y also has raw
    // 65535 but reads -100 because of its negation.
    s.axes = {65535, 65535, 0, 32767, 0, 65535};
    s.buttons = 0b101;
    // The hat counts in hundredths of a degree: 4500 is 45 degrees, between up and right, so none
    // of the four direction pins goes high.
    s.pov = 4500;
    f.sticks.sticks[1] = s;
    auto device = NewObject<TGamePad>();
    device->BaseAddress = 1;
    device->UpdatePorts();
    DeviceHarness h(std::move(device));
    for (const char* name : {"X", "Y", "Z", "U", "V", "R", "PL", "PR", "PU", "PD", "POV", "BTN"})
        h.WireOutput(h.OutputIndex(name));
    h.Start();
    f.clock.AdvanceMs(25);
    h.Step();
    EXPECT_EQ(h.Out("X"), 100);
    EXPECT_EQ(h.Out("Y"), -100);
    EXPECT_EQ(h.Out("Z"), -100);
    EXPECT_EQ(h.Out("R"), 100);
    EXPECT_EQ(h.Out("BTN"), 5);
    for (const char* name : {"PL", "PR", "PU", "PD"})
        EXPECT_EQ(h.Out(name), kLow) << name; // diagonal
    EXPECT_EQ(h.Out("POV"), 45);

    // The 18000 entry must stay last: the check after the clock jump relies on PD still being high
    // from it.
    const std::pair<int, const char*> hats[] = {{27000, "PL"}, {9000, "PR"}, {0, "PU"}, {18000, "PD"}};
    for (const auto& [pov, pin] : hats) {
        f.sticks.sticks[1].pov = std::uint16_t(pov);
        f.clock.AdvanceMs(25);
        h.Step();
        EXPECT_EQ(h.Out(pin), kHigh) << pov;
    }
    f.sticks.sticks[1].pov = 65535;
    f.clock.tick -= 1000; // the tick count went backwards: the interval restarts
    h.Step();
    // PD is left over from the 18000 pass; the new raw value shows up 25 ms later as 65535 / 100 =
    // 655.35.
    EXPECT_EQ(h.Out("PD"), kHigh);
    f.clock.AdvanceMs(25);
    h.Step();
    EXPECT_EQ(h.Out("POV"), 655.35L);
    h.Stop();
}

TEST(Joystick, DialogKeepsTheNumberAndConnectionsFile)
{
    Fixture f;
    // Sticks 1 and 3 exist but 2 does not, so number 3 sits at list index 2 and the two cannot be
    // confused.
    f.sticks.sticks[1] = {};
    f.sticks.sticks[3] = {};
    PageRecorder pages;
    auto h = DeviceHarness::Make<TJoystick>();
    auto* device = &h->DeviceAs<TJoystick>();
    // An ASSERT in this lambda leaves only the lambda; the BaseAddress check after EditProperties
    // then still fails, because no row was chosen.
    pages.fill = [](TPropPage& page) {
        auto* row = PageRecorder::Find<TComboProp>(page, "Joystick");
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->Items.size(), 3u);
        EXPECT_EQ(row->Items[2], "Joystick #3");
        row->ItemIndex = 2;
    };
    h->Component().EditProperties();
    EXPECT_EQ(device->BaseAddress, 3); // the number, not the list position

    QTemporaryDir dir;
    IniFile ini(dir.filePath("HW.ini"));
    device->SaveConnection(ini, "A");
    EXPECT_EQ(ini.ReadInteger("A", "Joystick#", 0), 3);
    // A game pad loads what the joystick saved, so both must use the same key, and the number must
    // reach the port as well as the device.
    auto other = NewObject<TGamePad>();
    other->LoadConnection(ini, "A");
    EXPECT_EQ(other->BaseAddress, 3);
    EXPECT_EQ(other->Ports[0]->BaseAddress, 3);
}
