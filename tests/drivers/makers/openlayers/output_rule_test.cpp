// The output rule over the Open Layers output subsystems on the fake library, board "DT9812(00)": D/A (two
// channels, ranges read back as -5..5 V, two's complement), digital out (port 0) and the counter/timer's frequency
// and pulse width. An absent board does not initialise; a refusing subsystem answers an error code.

#include "drivers/makers/openlayers/oldaapi_binding.h"
#include "drivers/makers/openlayers/openlayers.h"
#include "drivers/makers/output_rule_library.h"
#include "fake_call_log.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// Adapts one Open Layers output device to the rule's Rig. `writes` lists the beginnings of the
// calls that carry output values, and `set` brings all outputs to a level. The rest of the log,
// such as Config, Start or ReadEvents, never reaches the rule.
template <class D> class SubsystemRig : public Rig {
public:
    SubsystemRig(std::vector<std::string> writes, std::function<void(DeviceHarness&, Level)> set)
        : m_writes(std::move(writes)), m_set(std::move(set))
    {
        // The rule builds a new rig for each row, so the binding must forget the library state of
        // the previous one before the fake is installed and the board looked up.
        ResetOpenLayersBindingForTest();
        env.Install(mx::test::FakeLibPath("mx_fake_oldaapi32"), "Oldaapi32");
        auto device = NewObject<D>();
        device->BaseEdit = 1;
        device->ChannelCount = device->Port().PinCount();
        device->ApplyConfig();
        h = std::make_unique<DeviceHarness>(std::move(device));
        for (int i = 0; i < h->Device().OutputCount; ++i)
            h->Set(i, kLow);
    }
    ~SubsystemRig() override
    {
        // The harness is a member of the base class and would outlive `env` and `fake`, which
        // belong to this class. Resetting it here destroys the device while both still exist.
        h.reset();
        ResetOpenLayersBindingForTest();
    }
    void Set(Level level) override { m_set(H(), level); }
    Writes Take() override
    {
        Writes kept;
        for (const std::string& call : fake.Take())
            for (const std::string& p : m_writes)
                if (call.rfind(p, 0) == 0)
                    kept.push_back(call);
        return kept;
    }
    void Absent(bool absent) override { fake.Sym<void (*)(int)>("FakeOlda_SetAbsent")(absent ? 1 : 0); }
    void Drop(bool dropped) override { fake.Sym<void (*)(int)>("FakeOlda_SetRefuse")(dropped ? 1 : 0); }

    ScopedTranslationTable translations;
    LibraryEnv env;
    FakeCallLog fake{mx::test::FakeLibPath("mx_fake_oldaapi32"), "FakeOlda"};

private:
    std::vector<std::string> m_writes;
    std::function<void(DeviceHarness&, Level)> m_set;
};

// The empty `noLevels`, `noAbsent` and `noDrop` let rows 1 to 5 run for all three kinds, and the
// empty `edge` skips row 6. `reconnectExchanges` stays 1, so held outputs must arrive in the first
// exchange after a refusal ends.
const Kind kKinds[] = {
    {.name = "Open Layers D/A",
     .make =
         [] {
             return std::make_unique<SubsystemRig<TOpenLayer_DA>>(
                 std::vector<std::string>{"PutSingleValue"},
                 [](DeviceHarness& h, Level l) { SetInputs(h, {"AO0", "AO1"}, ValueOf(l, 0, 5, 2, 3)); });
         },
     .off = {"PutSingleValue(101,0,0,1)", "PutSingleValue(101,0,1,1)"},
     .on = {"PutSingleValue(101,2047,0,1)", "PutSingleValue(101,2047,1,1)"},
     .a = {"PutSingleValue(101,818,0,1)", "PutSingleValue(101,818,1,1)"},
     .b = {"PutSingleValue(101,1228,0,1)", "PutSingleValue(101,1228,1,1)"}},
    {.name = "Open Layers digital out",
     .make =
         [] {
             // Level A is 0x0F, the word 15; level B is its complement within 8 bits, 240.
             return std::make_unique<SubsystemRig<TOpenLayer_DOUT>>(
                 std::vector<std::string>{"PutSingleValue"},
                 [](DeviceHarness& h, Level l) { SetBits(h, Numbered("DO", 0, 8), PatternOf(l, 0x0F, 8)); });
         },
     .off = {"PutSingleValue(103,0,0,1)"},
     .on = {"PutSingleValue(103,255,0,1)"},
     .a = {"PutSingleValue(103,15,0,1)"},
     .b = {"PutSingleValue(103,240,0,1)"}},
    {.name = "Open Layers counter/timer",
     .make =
         [] {
             return std::make_unique<SubsystemRig<TOpenLayer_CT>>(
                 std::vector<std::string>{"SetClockFrequency", "SetPulseWidth"}, [](DeviceHarness& h, Level l) {
                     // Frequency comes before pulse width in the expected writes because the
                     // device sends them in that order, not because it is set first here.
                     SetInputs(h, {"FRQ"}, ValueOf(l, 0, 1000, 200, 300));
                     SetInputs(h, {"PW"}, ValueOf(l, 0, 100, 20, 30));
                 });
         },
     .off = {"SetClockFrequency(105,0)", "SetPulseWidth(105,0)"},
     .on = {"SetClockFrequency(105,1000)", "SetPulseWidth(105,100)"},
     .a = {"SetClockFrequency(105,200)", "SetPulseWidth(105,20)"},
     .b = {"SetClockFrequency(105,300)", "SetPulseWidth(105,30)"}},
};

class OpenLayersOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(OpenLayersOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(OpenLayersSubsystems, OpenLayersOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
