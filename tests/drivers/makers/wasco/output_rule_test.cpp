// The output rule over the WASCO port block writing a byte (OPTO_OUT_A, board 1) on the fake library: the write
// goes out on a falling clock, and once in the first step of a run whose clock is LOW from the start.

#include <QFile>

#include "drivers/makers/fake_call_log.h"
#include "drivers/makers/output_rule_library.h"
#include "drivers/makers/wasco/wasco.h"
#include "drivers/makers/wasco/wasco_binding.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

class WascoRig : public Rig {
public:
    WascoRig()
    {
        ResetWascoBindingForTest();
        env.Install(mx::test::FakeLibPath("mx_fake_wasco"), "Wasco");
        auto device = NewObject<TWasco>();
        device->FunctionPort().SetFunction(3);
        for (std::size_t i = 0; i < WascoRegisters().size(); ++i)
            if (WascoRegisters()[i].name == "OPTO_OUT_A")
                device->FunctionPort().RegisterIndex = int(i);
        device->BaseAddress = 1;
        device->BuildFlatPinList();
        device->UpdatePorts();
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~WascoRig() override
    {
        h.reset();
        ResetWascoBindingForTest();
    }
    void Set(Level) override { SetBits(H(), Numbered("WB", 0, 8), 0x5A); }
    void Edge(bool high) override { SetInputs(H(), {"|CLK"}, high ? kHigh : kLow); }
    Writes Take() override { return Only(fake.Take(), {"outport"}); }

    ScopedTranslationTable translations;
    LibraryEnv env;
    FakeCallLog fake{mx::test::FakeLibPath("mx_fake_wasco"), "FakeWasco"};
};

const Kind kKinds[] = {
    {.name = "WASCO write byte",
     .make = [] { return std::make_unique<WascoRig>(); },
     .noLevels = "writes its register on the clock only",
     .edge = {"outportB(17,2,90)"},
     .lowActsAtStart = true},
};

class WascoOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(WascoOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Wasco, WascoOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
