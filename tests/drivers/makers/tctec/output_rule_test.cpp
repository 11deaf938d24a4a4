// The output rule over the TCTEC devices on the fake D2XX library: the Super-4 relay box (an inverted relay
// byte, the first write a second after the box's reset) and a TOP16DIO module's digital output (channel 3) and
// PWM output (channel 4), the module answering each command. An absent box is not attached; a dropped one takes
// no write.

#include "drivers/makers/ftdi/fake_d2xx.h"
#include "drivers/makers/output_rule_library.h"
#include "drivers/makers/tctec/tctec.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

class FtdiBoxRig : public Rig {
public:
    FtdiBoxRig()
    {
        forget();
        env.Install(mx::test::FakeLibPath("mx_fake_ftd2xx"), "ftd2xx");
        fake.addStandardDevices();
    }
    ~FtdiBoxRig() override
    {
        h.reset();
        Top16Pending().clear();
        Top16Handles().clear();
        forget();
    }
    Writes Take() override { return Only(fake.Take(), {"FT_Write"}); }
    void Absent(bool absent) override
    {
        if (!absent) {
            fake.addStandardDevices();
            answer();
            return;
        }
        for (int i = 6; i >= 0; --i)
            fake.removeDevice(i);
    }
    void Drop(bool dropped) override { fake.failWrites(dropped ? 1 : 0); }
    virtual void answer() {}

    LibraryEnv env;
    FakeD2xx fake{mx::test::FakeLibPath("mx_fake_ftd2xx")};

private:
    static void forget()
    {
        UnloadD2XXLibrary();
        FtdiDeviceList().clear();
        FtdiDeviceCount() = 0;
    }
};

class Super4Rig : public FtdiBoxRig {
public:
    Super4Rig()
    {
        auto device = NewObject<TSuper4Rel>();
        device->BaseAddress = 1;
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    void Set(Level level) override { SetBits(H(), Numbered("REL", 1, 4), PatternOf(level, 0x3, 4)); }
    // The first write comes a second after the run start, later ones at most every 5 ms.
    void Exchange() override
    {
        env.clock.AdvanceMs(1001);
        H().Step();
    }
};

// A TOP16DIO block on module 1 (D2XX index 2); the module echoes every command it is sent.
class Top16Rig : public FtdiBoxRig {
public:
    Top16Rig(int function, int channel, std::vector<std::string> commands) : m_commands(std::move(commands))
    {
        auto device = NewObject<TTop16>();
        device->FunctionIndex = function;
        device->Channel = channel;
        device->RebuildPins();
        device->BaseAddress = 1;
        h = std::make_unique<DeviceHarness>(std::move(device));
        answer();
    }
    void answer() override
    {
        for (const std::string& c : m_commands)
            fake.onWrite(2, c + "\r", c.substr(0, c.size() == 5 && c[1] != 'P' ? 5 : 3) + "\r");
    }
    // A send, then the step that reads the module's answer.
    void Exchange() override
    {
        env.clock.AdvanceMs(201);
        H().Step();
        env.clock.AdvanceMs(11);
        H().Step();
    }

private:
    std::vector<std::string> m_commands;
};

class Top16OutRig : public Top16Rig {
public:
    Top16OutRig() : Top16Rig(TTop16::kDigitalOut, 3, {"#0404", "#0004"}) {}
    void Set(Level level) override { SetInputs(H(), {"DO3"}, level == Level::On || level == Level::A ? kHigh : kLow); }
};

class Top16PwmRig : public Top16Rig {
public:
    Top16PwmRig() : Top16Rig(TTop16::kPwmOut, 4, {"#P400", "#P4FF", "#P464", "#P4C8"}) {}
    void Set(Level level) override { SetInputs(H(), {"PW4"}, ValueOf(level, 0, 255, 100, 200)); }
};

const Kind kKinds[] = {
    {.name = "Super-4",
     .make = [] { return std::make_unique<Super4Rig>(); },
     .off = {"FT_Write(1,FF)"},
     .on = {"FT_Write(1,F0)"},
     .a = {"FT_Write(1,FC)"},
     .b = {"FT_Write(1,F3)"}},
    {.name = "TOP16DIO digital output",
     .make = [] { return std::make_unique<Top16OutRig>(); },
     .off = {"FT_Write(2,23 30 30 30 34 0D)"},
     .on = {"FT_Write(2,23 30 34 30 34 0D)"},
     .a = {"FT_Write(2,23 30 34 30 34 0D)"},
     .b = {"FT_Write(2,23 30 30 30 34 0D)"}},
    {.name = "TOP16DIO PWM output",
     .make = [] { return std::make_unique<Top16PwmRig>(); },
     .off = {"FT_Write(2,23 50 34 30 30 0D)"},
     .on = {"FT_Write(2,23 50 34 46 46 0D)"},
     .a = {"FT_Write(2,23 50 34 36 34 0D)"},
     .b = {"FT_Write(2,23 50 34 43 38 0D)"}},
};

class TctecOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(TctecOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(TctecDevices, TctecOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
