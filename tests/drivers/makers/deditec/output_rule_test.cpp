// The output rule over the DEDITEC and ETDL blocks that drive outputs, each on its fake library: Write DO,
// Write DA (DASetVolt), the time-out's enable, ETDL Write DO, and the clocked Special Command and Get Counter.
// The module of type 14, device number 0, opens with handle 1014.

#include "drivers/makers/deditec/deditec.h"
#include "drivers/makers/deditec/delib_binding.h"
#include "drivers/makers/deditec/etdl.h"
#include "drivers/makers/deditec/etdl_binding.h"
#include "drivers/makers/meilhaus/me_fixture.h"
#include "drivers/makers/output_rule_library.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

constexpr std::uint32_t kAddress = 0xC0A8010Au; // 192.168.1.10

// A DEDITEC block of class D on module type 14, device number 0; `prepare` sets its function and port.
template <class D> class DelibRig : public Rig {
public:
    explicit DelibRig(const std::function<void(D&)>& prepare)
    {
        ResetDelibBindingForTest();
        DelibHandles().fill(0);
        DelibRunList().clear();
        env.Install(mx::test::FakeLibPath("mx_fake_delib"), "delib");
        auto device = NewObject<D>();
        device->ModuleType = 14;
        device->DevNo = 0;
        prepare(*device);
        device->BuildFlatPinList();
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~DelibRig() override
    {
        h.reset();
        ResetDelibBindingForTest();
        DelibHandles().fill(0);
        DelibRunList().clear();
    }
    // The module does not open (its handle is 0) from the next run start on.
    void Absent(bool absent) override { fake.Set("refuse_open", absent ? 1 : 0); }
    // The library refuses every call.
    void Drop(bool dropped) override { fake.Set("error", dropped ? 1 : 0); }

    LibraryEnv env;
    FakeMe fake{mx::test::FakeLibPath("mx_fake_delib")};
};

class WriteDoRig : public DelibRig<TDEDITEC_WriteDO> {
public:
    WriteDoRig() : DelibRig([](TDEDITEC_WriteDO& d) { d.SetFunction(1); }) {}
    void Set(Level level) override { SetBits(H(), Numbered("DO", 1, 8), PatternOf(level, 0x0F, 8)); }
    Writes Take() override { return fake.Take({"DOSet"}); }
};

class WriteDaRig : public DelibRig<TDEDITEC_WriteDA> {
public:
    WriteDaRig() : DelibRig([](TDEDITEC_WriteDA& d) { d.SetFunction(1); }) {}
    void Set(Level level) override { SetInputs(H(), {"DA"}, ValueOf(level, 0, 10, 2, 3)); }
    // The range set at run start (DASetMode) is configuration.
    Writes Take() override { return fake.Take({"DASetVolt"}); }
};

class TimeoutRig : public DelibRig<TDEDITEC_Timeout> {
public:
    TimeoutRig() : DelibRig([](TDEDITEC_Timeout& d) { static_cast<TDEDITEC_TimeoutPort&>(d.Port()).TimeoutSeconds = 10; }) {}
    void Set(Level level) override { SetInputs(H(), {"EN"}, level == Level::On || level == Level::A ? kHigh : kLow); }
    // The enable (2, 2) and disable (2, 3) commands; the run start's time-out setting (2, 1) and the disable
    // that follows it are the module's configuration.
    Writes Take() override
    {
        Writes kept;
        for (const std::string& call : fake.Take({"SpecialCommand"})) {
            const bool setting = call.find(",2,1,") != std::string::npos;
            if (!setting && !m_afterSetting)
                kept.push_back(call);
            m_afterSetting = setting;
        }
        return kept;
    }

private:
    bool m_afterSetting = false;
};

class SpecialCmdRig : public DelibRig<TDEDITEC_SpecialCmd> {
public:
    SpecialCmdRig() : DelibRig([](TDEDITEC_SpecialCmd&) {}) {}
    void Set(Level) override { SetInputs(H(), {"cmd", "par1", "par2", "par3"}, 0); }
    void Edge(bool high) override { SetInputs(H(), {"|clk"}, high ? kHigh : kLow); }
    Writes Take() override { return fake.Take({"SpecialCommand"}); }
};

class GetCounterRig : public DelibRig<TDEDITEC_GetCounter> {
public:
    GetCounterRig() : DelibRig([](TDEDITEC_GetCounter& d) { d.Port().Channel = 4; }) {}
    void Set(Level) override {}
    void Edge(bool high) override { SetInputs(H(), {"|clk"}, high ? kHigh : kLow); }
    Writes Take() override { return fake.Take({"DIGetCounter"}); }
};

// ETDL Write DO on 192.168.1.10, module 2: each byte goes twice.
class EtdlWriteDoRig : public Rig {
public:
    EtdlWriteDoRig()
    {
        UnloadETDLLibrary();
        EtdlBusy() = false;
        env.clock.stepUs = 0;
        env.Install(mx::test::FakeLibPath("mx_fake_etdl"), "ETDL");
        auto device = NewObject<TETDL_WriteDO>();
        device->Port().Address = kAddress;
        device->Port().Module = 2;
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~EtdlWriteDoRig() override
    {
        h.reset();
        UnloadETDLLibrary();
        EtdlBusy() = false;
    }
    void Set(Level level) override { SetBits(H(), Numbered("DO", 0, 8), PatternOf(level, 0x0F, 8)); }
    Writes Take() override { return fake.Take({"WriteDigital"}); }
    // The module does not connect at the next run start.
    void Absent(bool absent) override { fake.Set("connect", absent ? 1 : 0); }
    // The module refuses every write.
    void Drop(bool dropped) override { fake.Set("write_answer", dropped ? 1 : 0); }

    LibraryEnv env;
    FakeMe fake{mx::test::FakeLibPath("mx_fake_etdl")};
};

Writes Twice(const std::string& call)
{
    return {call, call};
}

const std::string kEtdl = "WriteDigital(" + std::to_string(kAddress) + ",0,2,";

const Kind kKinds[] = {
    {.name = "DELIB Write DO",
     .make = [] { return std::make_unique<WriteDoRig>(); },
     .off = {"DOSet8(1014,0,0)"},
     .on = {"DOSet8(1014,0,255)"},
     .a = {"DOSet8(1014,0,15)"},
     .b = {"DOSet8(1014,0,240)"}},
    {.name = "DELIB Write DA",
     .make = [] { return std::make_unique<WriteDaRig>(); },
     .off = {"DASetVolt(1014,0,0)"},
     .on = {"DASetVolt(1014,0,10)"},
     .a = {"DASetVolt(1014,0,2)"},
     .b = {"DASetVolt(1014,0,3)"}},
    {.name = "DELIB Timeout enable",
     .make = [] { return std::make_unique<TimeoutRig>(); },
     .off = {"SpecialCommand(1014,2,3,0,0)"},
     .on = {"SpecialCommand(1014,2,2,0,0)"},
     .a = {"SpecialCommand(1014,2,2,0,0)"},
     .b = {"SpecialCommand(1014,2,3,0,0)"}},
    {.name = "DELIB Special Command",
     .make = [] { return std::make_unique<SpecialCmdRig>(); },
     .noLevels = "a command on the clock only",
     .edge = {"SpecialCommand(1014,0,0,0,0)"}},
    {.name = "DELIB Get Counter",
     .make = [] { return std::make_unique<GetCounterRig>(); },
     .noLevels = "a counter read on the clock only",
     .edge = {"DIGetCounter(1014,4,0)"}},
    {.name = "ETDL Write DO",
     .make = [] { return std::make_unique<EtdlWriteDoRig>(); },
     .off = Twice(kEtdl + "0)"),
     .on = Twice(kEtdl + "255)"),
     .a = Twice(kEtdl + "15)"),
     .b = Twice(kEtdl + "240)")},
};

class DeditecOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(DeditecOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(DeditecBlocks, DeditecOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
