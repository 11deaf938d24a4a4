// The output rule over the IO-Warriors on the fake IO-Warrior library: chip 1 (IO-Warrior 40, four output ports
// in one report, written on change) and chip 3 (IO-Warrior 56, seven ports in every step). An absent chip is not
// attached; a dropped one takes no report.

#include "drivers/makers/fake_call_log.h"
#include "drivers/makers/iowarrior/iowarrior.h"
#include "drivers/makers/iowarrior/iowkit_binding.h"
#include "drivers/makers/output_rule_library.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

template <class D> class WarriorRig : public Rig {
public:
    WarriorRig(int chip, int ports) : m_ports(ports)
    {
        ResetIowKitBindingForTest();
        env.Install(mx::test::FakeLibPath("mx_fake_iowkit"), "iowkit");
        h = DeviceHarness::Make<D>();
        h->Device().BaseAddress = chip;
        h->Device().UpdatePorts();
    }
    ~WarriorRig() override
    {
        h.reset();
        ResetIowKitBindingForTest();
    }
    void Set(Level level) override
    {
        for (int p = 0; p < m_ports; ++p)
            SetBits(H(), Numbered("W" + std::to_string(p) + ".", 0, 8), PatternOf(level, 0x0F, 8));
    }
    Writes Take() override { return Only(fake.Take(), {"Write("}); }
    void Absent(bool absent) override { fake.Sym<void (*)(int)>("FakeIow_SetCount")(absent ? 0 : 6); }
    void Drop(bool dropped) override { fake.Sym<void (*)(int)>("FakeIow_SetFailWrites")(dropped ? 1 : 0); }

    ScopedTranslationTable translations;
    LibraryEnv env;
    FakeCallLog fake{mx::test::FakeLibPath("mx_fake_iowkit"), "FakeIow"};

private:
    int m_ports;
};

// The report of `ports` bytes after the report id 00.
std::string Report(int chip, int ports, const char* byte)
{
    std::string hex = "00";
    for (int p = 0; p < ports; ++p)
        hex += byte;
    return "Write(" + std::to_string(chip) + ",0," + hex + ")";
}

const Kind kKinds[] = {
    {.name = "IO-Warrior 40",
     .make = [] { return std::make_unique<WarriorRig<TWarrior>>(1, 4); },
     .off = {Report(1, 4, "00")},
     .on = {Report(1, 4, "ff")},
     .a = {Report(1, 4, "0f")},
     .b = {Report(1, 4, "f0")}},
    {.name = "IO-Warrior 56",
     .make = [] { return std::make_unique<WarriorRig<TWarrior56>>(3, 7); },
     .off = {Report(3, 7, "00")},
     .on = {Report(3, 7, "ff")},
     .a = {Report(3, 7, "0f")},
     .b = {Report(3, 7, "f0")}},
};

class IoWarriorOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(IoWarriorOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(IoWarriors, IoWarriorOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
