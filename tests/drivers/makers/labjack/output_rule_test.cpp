// The output rule over the LabJack devices' outputs: the U3 and U6 (both DACs and the four CIO lines as digital
// outputs; the counter 0 reset as an edge) and the UE9's DACs on the fake UD library, where a refused
// write answers an error for its request; and the U12 on the fake control, every output in each exchange.

#include <QFile>

#include "drivers/makers/labjack/labjack_binding.h"
#include "drivers/makers/labjack/labjack_flexible.h"
#include "drivers/makers/labjack/labjack_u12.h"
#include "drivers/makers/labjack/labjack_ue9.h"
#include "drivers/makers/output_rule_control.h"
#include "fake_labjackud.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// A device on the fake UD library; `writes` are the (io, channel) pairs of its output requests.
class UdRig : public Rig {
public:
    explicit UdRig(std::vector<std::pair<std::int32_t, std::int32_t>> writes) : m_writes(std::move(writes))
    {
        ResetLabJackBindingForTest();
        env.Install(mx::test::FakeLibPath("mx_fake_labjackud"), "LabJackUD");
    }
    ~UdRig() override
    {
        h.reset();
        ResetLabJackBindingForTest();
    }
    void Place(std::unique_ptr<TIOInterface> device)
    {
        device->BuildFlatPinList();
        h = std::make_unique<DeviceHarness>(std::move(device));
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->Set(i, 0); // open inputs read high
    }
    Writes Take() override { return Only(fake.Take(), {"AddRequest(7,20,", "AddRequest(7,40,", "AddRequest(7,2012,"}); }
    Writes Commands() override { return Only(fake.Take(), {"AddRequest(7,2012,"}); }
    // The device answers an error for every output request from the next run start on.
    void Absent(bool absent) override { Drop(absent); }
    void Drop(bool dropped) override
    {
        for (const auto& [io, channel] : m_writes)
            fake.setValue(io, channel, 0, dropped ? 1 : 0);
    }

    LibraryEnv env;
    FakeLabJackUD fake{mx::test::FakeLibPath("mx_fake_labjackud")};

private:
    std::vector<std::pair<std::int32_t, std::int32_t>> m_writes;
};

// A U3 or U6 with CIO0..CIO3 as outputs, counting on counter 0.
template <class D> class FlexibleRig : public UdRig {
public:
    FlexibleRig() : UdRig({{lj::ioPutDAC, 0}, {lj::ioPutDAC, 1}, {lj::ioPutDigitalBit, 16}, {lj::ioPutDigitalBit, 17},
                           {lj::ioPutDigitalBit, 18}, {lj::ioPutDigitalBit, 19}})
    {
        auto device = NewObject<D>();
        for (auto& pin : device->PortByLetter('C')->Pins)
            pin->IsOutput = true;
        device->CounterEnabled = {true, false};
        Place(std::move(device));
        SetInputs(H(), {"|RST0"}, kHigh);
    }
    void Set(Level level) override
    {
        SetInputs(H(), {"DAC0", "DAC1"}, ValueOf(level, 0, 4, 2, 3));
        SetBits(H(), Numbered("CIO", 0, 4), PatternOf(level, 0x3, 4));
    }
    void Edge(bool high) override { SetInputs(H(), {"|RST0"}, high ? kHigh : kLow); }
};

class Ue9Rig : public UdRig {
public:
    Ue9Rig() : UdRig({{lj::ioPutDAC, 0}, {lj::ioPutDAC, 1}}) { Place(NewObject<TLabJack_UE9>()); }
    void Set(Level level) override { SetInputs(H(), {"DA0", "DA1"}, ValueOf(level, 0, 4, 2, 3)); }
};

// The U12: analogue outputs, D0..D15 and IO0..IO3 in one update call every exchange (more than 100 ms apart);
// every direction pin low keeps the lines as the box has them, /RES high resets nothing.
class U12Rig : public ControlRig<TLabJack_U12> {
public:
    U12Rig() : ControlRig<TLabJack_U12>("ljackuwx", 6)
    {
        env.clock.stepUs = 0;
        SetInputs(H(), {"/RES"}, kHigh);
    }
    void Set(Level level) override
    {
        SetInputs(H(), {"AO0", "AO1"}, ValueOf(level, 0, 5, 2, 3));
        SetBits(H(), Numbered("DO", 0, 16), PatternOf(level, 0x0F0F, 16));
        SetBits(H(), Numbered("IO", 0, 4), PatternOf(level, 0x3, 4));
    }
    Writes Take() override { return Calls("method 6"); }
    void Exchange() override
    {
        H().Step();
        env.clock.AdvanceMs(101);
    }
};

Writes Flexible(const std::string& dac, const char* lines)
{
    Writes w{"AddRequest(7,20,0," + dac + ",0)", "AddRequest(7,20,1," + dac + ",0)"};
    for (int n = 0; n < 4; ++n)
        w.push_back("AddRequest(7,40," + std::to_string(16 + n) + "," + lines[n] + ",0)");
    return w;
}

std::string U12Update(int d, int io, const char* volts)
{
    return "method 6 (0,0,65535,15," + std::to_string(d) + "," + std::to_string(io) + ",1,0,d0," + volts + "," +
           volts + ")";
}

const Kind kKinds[] = {
    {.name = "LabJack U3",
     .make = [] { return std::make_unique<FlexibleRig<TLabJack_U3>>(); },
     .off = Flexible("0", "0000"),
     .on = Flexible("4", "1111"),
     .a = Flexible("2", "1100"),
     .b = Flexible("3", "0011"),
     .edge = {"AddRequest(7,2012,0,1,0)"}},
    {.name = "LabJack U6",
     .make = [] { return std::make_unique<FlexibleRig<TLabJack_U6>>(); },
     .off = Flexible("0", "0000"),
     .on = Flexible("4", "1111"),
     .a = Flexible("2", "1100"),
     .b = Flexible("3", "0011"),
     .edge = {"AddRequest(7,2012,0,1,0)"}},
    {.name = "LabJack UE9 DACs",
     .make = [] { return std::make_unique<Ue9Rig>(); },
     .off = {"AddRequest(7,20,0,0,0)", "AddRequest(7,20,1,0,0)"},
     .on = {"AddRequest(7,20,0,4,0)", "AddRequest(7,20,1,4,0)"},
     .a = {"AddRequest(7,20,0,2,0)", "AddRequest(7,20,1,2,0)"},
     .b = {"AddRequest(7,20,0,3,0)", "AddRequest(7,20,1,3,0)"}},
    {.name = "LabJack U12",
     .make = [] { return std::make_unique<U12Rig>(); },
     .off = {U12Update(0, 0, "f0")},
     .on = {U12Update(65535, 15, "f5")},
     .a = {U12Update(3855, 3, "f2")},
     .b = {U12Update(61680, 12, "f3")}},
};

class LabJackOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(LabJackOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(LabJackDevices, LabJackOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
