// The output rule on the EasyBus transmit block (its transmission is its only output): no transmission at a
// run start, one for a fall of the trigger within the run.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "drivers/makers/easybus/easybus.h"
#include "drivers/output_rule_rows.h"
#include "fake_bus.h"
#include "platform/vendor_library.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

class EasyBusRig : public Rig {
public:
    EasyBusRig()
    {
        EXPECT_TRUE(m_drivers.isValid());
        SetDriversFolder(m_drivers.path());
        ResetEasyBusBindingForTest();
        EXPECT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_b32e")), m_drivers.filePath("libB32E.so")));
        m_bus.release(100); // every transmission finishes at once
        auto device = NewObject<TEasyBus>();
        device->BaseAddress = 1;
        device->ComNumber = 3;
        device->UpdatePorts();
        m_h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~EasyBusRig() override
    {
        m_h.reset();
        ResetEasyBusBindingForTest();
        SetDriversFolder(QString());
    }
    DeviceHarness& H() override { return *m_h; }
    void Drive(Pattern) override
    {
        for (const char* pin : {"VAL", "INT", "PRI"})
            m_h->Set(m_h->InputIndex(pin), 0);
    }
    std::string Expect(Pattern) override { return ""; }
    // A step, and the steps until a transmission it started was taken back.
    void Round() override
    {
        m_h->Step();
        PumpUntil([&] {
            if (!m_h->DeviceAs<TEasyBus>().Transmitting())
                return true;
            m_h->Step();
            return false;
        });
    }
    // The transmissions since the last call.
    std::string Take(const std::string& = {}) override
    {
        const std::string log = m_bus.log();
        std::string out;
        std::size_t at = m_taken;
        for (std::size_t nl; (nl = log.find('\n', at)) != std::string::npos; at = nl + 1)
            if (log.compare(at, 8, "transmit") == 0)
                out += log.substr(at, nl - at) + "|";
        m_taken = at;
        return out;
    }
    void Edge(bool high) override { m_h->SetLogic(m_h->InputIndex("|TRG"), high); }
    std::string EdgeCommand() override { return "transmit 1 0 0 0 0|"; }

private:
    QTemporaryDir m_drivers;
    FakeBus m_bus;
    std::size_t m_taken = 0;
    std::unique_ptr<DeviceHarness> m_h;
};

} // namespace

TEST(OutputRule, EasyBusTransmitBlock)
{
    RunTable({{"EasyBus transmit block",
               [] { return std::make_unique<EasyBusRig>(); },
               EdgeOnlyRows()}});
}
