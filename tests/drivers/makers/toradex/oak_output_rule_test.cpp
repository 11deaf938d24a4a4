// The output rule over the Oak modules with outputs (the relay module and the digital-IO module) on the fake
// HID backend; the sensors have no outputs.

#include <gtest/gtest.h>

#include "drivers/makers/toradex/oak.h"
#include "drivers/output_rule_rows.h"
#include "io/pin_edit.h"
#include "platform/hid_backend.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// An Oak module of class D on a fake HID device with product id `product`. Take shows each output report in
// hexadecimal.
template <class D> class OakRig : public Rig {
public:
    explicit OakRig(std::uint16_t product) : m_product(product), m_sleep(SetSleepHook([](int) {}))
    {
        m_module = &m_hid.Add(kOakVendor, product, "/dev/hidraw4", "Oak");
        auto device = NewObject<D>();
        device->getKonfigData();
        device->DeviceChoice = 1;
        device->ApplyConfig();
        PinEditor().DeviceDialogClosed();
        m_h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~OakRig() override
    {
        m_h.reset();
        SetSleepHook(m_sleep);
    }
    DeviceHarness& H() override { return *m_h; }
    std::string Take(const std::string& = {}) override
    {
        std::string out;
        for (; m_taken < m_module->writes.size(); ++m_taken) {
            for (char c : m_module->writes[m_taken]) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", unsigned(std::uint8_t(c)));
                out += hex;
            }
            out += "|";
        }
        return out;
    }
    // Absent: no attached module has the ids.
    void Present(bool present) override { m_module->entry.productId = present ? m_product : 99; }
    void Taking(bool taking) override { m_module->failWrites = !taking; }

private:
    std::uint16_t m_product;
    SteppingClock m_clock;
    ScopedClock m_scoped{&m_clock};
    FakeHid m_hid;
    ScopedHid m_scopedHid{&m_hid};
    std::function<void(int)> m_sleep;
    FakeHid::Device* m_module = nullptr;
    std::size_t m_taken = 0;
    std::unique_ptr<DeviceHarness> m_h;
};

// Four relays: report 0, then one byte per relay.
class RelayRig : public OakRig<TOak_Relais> {
public:
    RelayRig() : OakRig(13) {}
    void Drive(Pattern p) override
    {
        for (int n = 0; n < 4; ++n)
            H().SetLogic(H().InputIndex("RL" + std::to_string(n)),
                         p == Pattern::On || (p == Pattern::Other && n % 2 == 0));
    }
    std::string Expect(Pattern p) override
    {
        return p == Pattern::On ? "0001010101|" : p == Pattern::Other ? "0001000100|" : "0000000000|";
    }
};

// Digital IO: outputs A4..A7 and C0..C7; the report carries port A in byte 1, B in byte 3, C in byte 5.
class DioRig : public OakRig<TOak_DIO> {
public:
    DioRig() : OakRig(16) {}
    void Drive(Pattern p) override
    {
        for (const char* pin : {"A4", "A5", "A6", "A7", "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7"})
            H().SetLogic(H().InputIndex(pin), p == Pattern::On || (p == Pattern::Other && pin[0] == 'C'));
    }
    std::string Expect(Pattern p) override
    {
        return p == Pattern::On ? "00F0000000FF00|" : p == Pattern::Other ? "0000000000FF00|" : "00000000000000|";
    }
};

} // namespace

TEST(OutputRule, EveryOakModuleWithOutputs)
{
    RunTable({
        {"Oak relays", RigOf<RelayRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"Oak digital IO", RigOf<DioRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
    });
}
