// The output rule over the Quancom devices on the fake QLIB library (card handle 77): the USBREL8LC relays, the
// Write DO block with 8 and with 64 lines, Write DA and the clocked Special Function. An absent card does not
// open; a refusing library answers an error for the write.

#include "drivers/makers/meilhaus/me_fixture.h"
#include "drivers/makers/output_rule_library.h"
#include "drivers/makers/quancom/qlib_binding.h"
#include "drivers/makers/quancom/qlib_blocks.h"
#include "drivers/makers/quancom/quancom_usbrel8.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// Fits one Quancom device class D to the shared output check. `prepare` configures the device,
// `set` drives its inputs to a level, `edge` moves its clock, and `writes` lists the beginnings of
// the logged calls that count as output.
template <class D> class QlibRig : public Rig {
public:
    QlibRig(std::vector<std::string> writes, std::function<void(D&)> prepare,
            std::function<void(DeviceHarness&, Level)> set, std::function<void(DeviceHarness&, bool)> edge = {})
        : m_writes(std::move(writes)), m_set(std::move(set)), m_edge(std::move(edge))
    {
        // Reset here and again in the destructor, so that one rig's binding is not carried into
        // the next.
        ResetQLibBindingForTest();
        env.Install(mx::test::FakeLibPath("mx_fake_qlib32"), "QLIB32");
        auto device = NewObject<D>();
        // The module type or function chosen here decides which pins exist, so it has to be set
        // before the pin list is built and the harness takes the device.
        prepare(*device);
        device->BuildFlatPinList();
        h = std::make_unique<DeviceHarness>(std::move(device));
        // Every input starts at 0, which also fixes the values a row never sets, such as the
        // parameters of the special function.
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->Set(i, 0);
    }
    ~QlibRig() override
    {
        // The harness belongs to the base class and would otherwise outlive `env` and `fake`,
        // which are destroyed first. The device has to go while the fake and the binding are still
        // there.
        h.reset();
        ResetQLibBindingForTest();
    }
    void Set(Level level) override { m_set(H(), level); }
    // Calling an empty std::function throws, so a row whose edges are used must pass `edge`; here
    // that is the special function alone.
    void Edge(bool high) override { m_edge(H(), high); }
    Writes Take() override
    {
        Writes kept;
        // rfind(w, 0) == 0 tests for a beginning: "WriteDO" keeps WriteDO8 and WriteDO64 and drops
        // OpenCard. A call that matched two entries would be kept twice, so the entries of a row
        // must not overlap.
        for (const std::string& call : fake.Take())
            for (const std::string& w : m_writes)
                if (call.rfind(w, 0) == 0)
                    kept.push_back(call);
        return kept;
    }
    // The 77 has to agree with the handle written into the expected lines of kKinds.
    void Absent(bool absent) override { fake.Set("handle", absent ? 0 : 77); }
    void Drop(bool dropped) override { fake.Set("error", dropped ? 1 : 0); }

    LibraryEnv env;
    FakeMe fake{mx::test::FakeLibPath("mx_fake_qlib32")};

private:
    std::vector<std::string> m_writes;
    std::function<void(DeviceHarness&, Level)> m_set;
    std::function<void(DeviceHarness&, bool)> m_edge;
};

// `prefix` is captured as a bare pointer and must outlive the returned function; string literals
// do. Pins count from 1, and `a` is the pattern for level a.
std::function<void(DeviceHarness&, Level)> Bits(const char* prefix, int count, std::uint64_t a)
{
    return [=](DeviceHarness& h, Level l) { SetBits(h, Numbered(prefix, 1, count), PatternOf(l, a, count)); };
}

const Kind kKinds[] = {
    {.name = "USBREL8LC",
     .make =
         [] {
             return std::make_unique<QlibRig<TQuancom_USBREL8>>(
                 std::vector<std::string>{"WriteDO8"},
                 [](TQuancom_USBREL8& d) {
                     // Type and card do not show in the expected lines, because a write carries
                     // only the handle.
                     d.SetModuleType(1);
                     d.BaseAddress = 2;
                 },
                 Bits("R", 8, 0x0F));
         },
     .off = {"WriteDO8(77,0,0,0)"},
     .on = {"WriteDO8(77,0,255,0)"},
     .a = {"WriteDO8(77,0,15,0)"},
     .b = {"WriteDO8(77,0,240,0)"}},
    {.name = "QLIB Write DO 8",
     .make =
         [] {
             // The entry "WriteDO" leaves the width open, so a write through the wrong width is
             // kept and fails the comparison.
             return std::make_unique<QlibRig<TQuancom_WriteDO>>(std::vector<std::string>{"WriteDO"},
                                                                [](TQuancom_WriteDO& d) { d.SetFunction(1); },
                                                                Bits("DO", 8, 0x0F));
         },
     .off = {"WriteDO8(77,0,0,0)"},
     .on = {"WriteDO8(77,0,255,0)"},
     .a = {"WriteDO8(77,0,15,0)"},
     .b = {"WriteDO8(77,0,240,0)"}},
    {.name = "QLIB Write DO 64",
     .make =
         [] {
             // The log splits the 64 lines into two words: 0x0F0F0F0F is 252645135, its complement
             // 0xF0F0F0F0 is 4042322160, and all on is 4294967295 twice.
             return std::make_unique<QlibRig<TQuancom_WriteDO>>(std::vector<std::string>{"WriteDO"},
                                                                [](TQuancom_WriteDO& d) { d.SetFunction(4); },
                                                                Bits("DO", 64, 0x0F0F0F0F0F0F0F0FULL));
         },
     .off = {"WriteDO64(77,0,0,0,0)"},
     .on = {"WriteDO64(77,0,4294967295,4294967295,0)"},
     .a = {"WriteDO64(77,0,252645135,252645135,0)"},
     .b = {"WriteDO64(77,0,4042322160,4042322160,0)"}},
    {.name = "QLIB Write DA",
     .make =
         [] {
             // The four numbers are the values for off, on, a and b. A LatchDA call would not be
             // kept, as it does not begin with "WriteDA".
             return std::make_unique<QlibRig<TQuancom_WriteDA>>(
                 std::vector<std::string>{"WriteDA"}, [](TQuancom_WriteDA& d) { d.SetFunction(0); },
                 [](DeviceHarness& h, Level l) { SetInputs(h, {"DA"}, ValueOf(l, 0, 4095, 2, 3)); });
         },
     .off = {"WriteDA(77,0,0,0)"},
     .on = {"WriteDA(77,0,4095,0)"},
     .a = {"WriteDA(77,0,2,0)"},
     .b = {"WriteDA(77,0,3,0)"}},
    {.name = "QLIB Special Function",
     .make =
         [] {
             // The level callback does nothing, so job and parameters keep the 0 from the rig's
             // constructor and the edge gives "Special(77,0,0,0)".
             return std::make_unique<QlibRig<TQuancom_SpecialFunc>>(
                 std::vector<std::string>{"Special("}, [](TQuancom_SpecialFunc&) {}, [](DeviceHarness&, Level) {},
                 [](DeviceHarness& h, bool high) { SetInputs(h, {"|CLK"}, high ? kHigh : kLow); });
         },
     .noLevels = "calls its function on the clock only",
     .edge = {"Special(77,0,0,0)"}},
};

class QuancomOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(QuancomOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(QuancomDevices, QuancomOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
