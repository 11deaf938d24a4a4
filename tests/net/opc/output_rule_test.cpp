// The output rule (net/output_rule.h) over the OPC DA write client. The peer is the in-process OPC server of
// these tests with three numeric items and a string item; away, it refuses every write. The client keeps no
// link to the server beyond the results of its writes, so row 3 changes the values while writes are refused.

#include "core/run_state.h"
#include "core/translation.h"
#include "net/opc/opc_client_device.h"
#include "net/opc/opc_client_model.h"
#include "net/opc/register_opc.h"
#include "net/output_rule.h"
#include "platform/clock.h"
#include "platform/opc_backend.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kNumbers = 3;
// Serves both as the device's update rate and as the time Step adds to the clock, so one step
// spans one whole update interval.
constexpr int kRateMs = 100;

class OpcWriteRig : public OutputRig {
public:
    OpcWriteRig()
    {
        BuildTranslationTable();
        RegisterOpcDevices();
        QStringList ids;
        // Items and ids are added in the same order, so an id's place in the list is its output
        // number: Plant.Value0 to Plant.Value2 are 0 to 2, and the string item is 3.
        for (int i = 0; i < kNumbers; ++i) {
            ids << QStringLiteral("Plant.Value%1").arg(i);
            fake.items.push_back({ids.back(), 5, QStringLiteral("0")});
        }
        ids << QStringLiteral("Plant.Label");
        fake.items.push_back({ids.back(), kOpcTypeString, QStringLiteral("")});
        auto dev = NewObject<TOPC_DA2_WriteClient>();
        dev->CreateConfigDialog();
        dev->getKonfigData();
        TOPCclientModel& dlg = *dev->ConfigDialog();
        dlg.ServerText = QStringLiteral("Fake.OPC.1");
        dlg.Selected = ids;
        dlg.UpdateRate = kRateMs;
        dev->ApplyConfig();
        m_ids = ids;
        // The harness takes over the device only after ApplyConfig, so the pins looked up from
        // here on belong to the configured item list.
        h = std::make_unique<DeviceHarness>(std::move(dev));
        h->SetLogic(h->InputIndex("EN"), true);
    }
    ~OpcWriteRig() override
    {
        if (h->Running())
            h->Stop();
        SetRunActive(false);
    }
    DeviceHarness& H() override { return *h; }

    int Outputs() const override { return kNumbers + 1; }
    std::string ValueOf(Level level, int output) const override
    {
        // The texts follow the order of Level: Off, On, A, B.
        if (output == kNumbers) {
            const char* texts[] = {"off", "on", "alpha", "beta"};
            return texts[int(level)];
        }
        // For output 2 this gives 0, 5, 12 and 42.
        return LevelAmount(level, output, 5);
    }
    void Drive(Level level) override
    {
        for (int i = 0; i < kNumbers; ++i)
            h->Set(h->InputIndex("W" + std::to_string(i)), Extended(std::stoi(ValueOf(level, i))));
        h->SetText(h->InputIndex("$W" + std::to_string(kNumbers)), ValueOf(level, kNumbers));
    }
    std::vector<OutWrite> Writes() override
    {
        std::vector<OutWrite> out;
        // The fake's log is never cleared; Mark only remembers its length, and reading starts
        // there.
        for (std::size_t i = m_mark; i < fake.writes.size(); ++i)
            out.push_back({int(m_ids.indexOf(fake.writes[i].itemId)), fake.writes[i].text.toStdString()});
        return out;
    }
    void Mark() override { m_mark = fake.writes.size(); }
    void Present(bool present) override
    {
        // Refusal is set item by item, so it covers the string item too.
        for (auto& item : fake.items)
            item.failWrite = !present;
    }
    void Step() override
    {
        // The clock moves first, so the device sees the interval as elapsed within this very step.
        clock.AdvanceMs(kRateMs);
        h->Step();
    }

private:
    FakeOpcBackend fake;
    ScopedOpcBackend backend{&fake};
    FakeClock clock;
    ScopedClock scoped{&clock};
    MessageCapture messages;
    QStringList m_ids;
    std::size_t m_mark = 0;
    // Declared last and so destroyed first, while the backend and the clock that the device uses
    // still exist.
    std::unique_ptr<DeviceHarness> h;
};

OutputKind writeClient()
{
    OutputKind k{"WriteClient", [] { return std::make_unique<OpcWriteRig>(); },
                 {{6, "the device has no edge-triggered command: \"Write Enable\" gates held values"}}, 2};
    // Row 3 therefore drives pattern B during the refusal and afterwards accepts only 40, 41, 42
    // and "beta".
    k.changeWhileAway = true;
    return k;
}

const OutputKind kKinds[] = {writeClient()};

} // namespace

MX_OUTPUT_RULE_SUITES(OpcFolder, kKinds);
