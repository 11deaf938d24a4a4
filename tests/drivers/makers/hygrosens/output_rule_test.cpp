// The output rule over the Hygrosens USB cards on their fake libraries: the relay card (the output byte goes
// with each read of the inputs), IN32-OUT32 (a six-byte block) and OUT8-IN8-AD4-DA (output byte and the D/A's
// control and value bytes), every exchange 100 ms apart. An absent card answers no search; a refusing one reports
// an error for its calls.

#include "drivers/makers/hygrosens/hygrosens.h"
#include "drivers/makers/output_rule_library.h"
#include "fake_hygrosens.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// Card 1 of a family in slot `slot`, answering with the family's id; `calls` are its output calls.
template <class D> class CardRig : public Rig {
public:
    CardRig(const char* built, const char* name, int slot, int id, std::vector<std::string> calls,
            std::function<void(DeviceHarness&, Level)> set)
        : fake(built), m_slot(slot), m_id(id), m_calls(std::move(calls)), m_set(std::move(set))
    {
        ResetHygrosensBindingsForTest();
        env.clock.stepUs = 0;
        env.Install(built, name);
        fake.setCard(slot, id);
        h = DeviceHarness::Make<D>();
        h->Device().BaseAddress = 1;
        h->Device().UpdatePorts();
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->SetLogic(i, false);
    }
    ~CardRig() override
    {
        h.reset();
        ResetHygrosensBindingsForTest();
    }
    void Set(Level level) override { m_set(H(), level); }
    Writes Take() override
    {
        Writes kept;
        for (const std::string& call : fake.Take())
            for (const std::string& c : m_calls)
                if (call.rfind(c, 0) == 0)
                    kept.push_back(call);
        return kept;
    }
    void Absent(bool absent) override { fake.setCard(m_slot, absent ? 0 : m_id); }
    void Drop(bool dropped) override { fake.failSlot(m_slot, dropped ? 6 : 0); }
    // 150 ms on, then a step for each port that takes turns.
    void Exchange() override
    {
        env.clock.AdvanceMs(150);
        H().Step(std::is_same_v<D, THT_USB_32In32Out> ? 2 : 1);
    }

    LibraryEnv env;
    FakeHygrosens fake;

private:
    int m_slot, m_id;
    std::vector<std::string> m_calls;
    std::function<void(DeviceHarness&, Level)> m_set;
};

std::function<void(DeviceHarness&, Level)> Bits(const char* prefix, int first, int count, std::uint64_t a)
{
    return [=](DeviceHarness& h, Level l) { SetBits(h, Numbered(prefix, first, count), PatternOf(l, a, count)); };
}

const Kind kKinds[] = {
    {.name = "USB relay card",
     .make =
         [] {
             return std::make_unique<CardRig<THT_USB_REL>>(mx::test::FakeLibPath("mx_fake_usb8io"), "usb8io", 2, 0x101,
                                                            std::vector<std::string>{"PB_ReadByte"}, Bits("R", 1, 8, 0x0F));
         },
     .off = {"PB_ReadByte(2,0)"},
     .on = {"PB_ReadByte(2,255)"},
     .a = {"PB_ReadByte(2,15)"},
     .b = {"PB_ReadByte(2,240)"}},
    {.name = "USB IN32-OUT32",
     .make =
         [] {
             return std::make_unique<CardRig<THT_USB_32In32Out>>(mx::test::FakeLibPath("mx_fake_usb32io"), "usb32io", 4, 0x201,
                                                                  std::vector<std::string>{"PB_WriteBlockInc"},
                                                                  Bits("DO", 1, 32, 0x0F0F0F0F));
         },
     .off = {"PB_WriteBlockInc(4,0,0 0 0 0 0 0)"},
     .on = {"PB_WriteBlockInc(4,0,255 255 255 255 0 0)"},
     .a = {"PB_WriteBlockInc(4,0,15 15 15 15 0 0)"},
     .b = {"PB_WriteBlockInc(4,0,240 240 240 240 0 0)"}},
    {.name = "OUT8-IN8-AD4-DA",
     .make =
         [] {
             return std::make_unique<CardRig<THT_USB_8841>>(
                 mx::test::FakeLibPath("mx_fake_usb8ioadd"), "usb8ioadd", 1, 0x401,
                 std::vector<std::string>{"PB_ReadByte", "I2C_WriteBlock"}, [](DeviceHarness& h, Level l) {
                     SetBits(h, Numbered("DO", 1, 8), PatternOf(l, 0x0F, 8));
                     SetInputs(h, {"DA"}, ValueOf(l, 0, 2.5L, 1, 2));
                 });
         },
     .off = {"PB_ReadByte(1,0)", "I2C_WriteBlock(1,144,68 0)"},
     .on = {"PB_ReadByte(1,255)", "I2C_WriteBlock(1,144,68 255)"},
     .a = {"PB_ReadByte(1,15)", "I2C_WriteBlock(1,144,68 102)"},
     .b = {"PB_ReadByte(1,240)", "I2C_WriteBlock(1,144,68 204)"}},
};

class HygrosensOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(HygrosensOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(HygrosensCards, HygrosensOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
