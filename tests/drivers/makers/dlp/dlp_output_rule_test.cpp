// The output rule over the DLP boxes on ptys: the DLP-IOR4 relays and the DLP-IO8 with every channel a digital
// output, each serving one channel per step.

#include <gtest/gtest.h>

#include "drivers/makers/dlp/dlp.h"
#include "drivers/output_rule_rows.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// Channels n = 1..count: HIGH letters "1".."8", LOW letters "QWERTYUI"; "other" has the odd channels on.
template <class D> class DlpRig : public SerialRig<D> {
public:
    using SerialRig<D>::H;
    DlpRig(int count, const char* label, std::function<void(D&)> setup = {})
        : SerialRig<D>(4, std::move(setup)), m_count(count), m_label(label)
    {
    }
    void Drive(Pattern p) override
    {
        for (int n = 1; n <= m_count; ++n)
            H().SetLogic(H().InputIndex(m_label + std::to_string(n)),
                         p == Pattern::On || (p == Pattern::Other && n % 2 == 1));
    }
    std::string Expect(Pattern p) override
    {
        const std::string high = std::string("12345678").substr(0, std::size_t(m_count));
        const std::string low = std::string("QWERTYUI").substr(0, std::size_t(m_count));
        if (p == Pattern::On)
            return high;
        if (p == Pattern::Off)
            return low;
        std::string mixed;
        for (int n = 0; n < m_count; ++n)
            mixed += n % 2 == 0 ? high[std::size_t(n)] : low[std::size_t(n)];
        return mixed;
    }
    void Round() override { H().Step(m_count); }

protected:
    // The run-start byte of the DLP-IO8 is no output.
    std::string outputs(const std::string& bytes) override
    {
        std::string out;
        for (char c : bytes)
            if (c != '\\')
                out += c;
        return out;
    }

private:
    int m_count;
    std::string m_label;
};

} // namespace

TEST(OutputRule, EveryDlpBox)
{
    RunTable({
        {"DLP-IOR4", [] { return std::make_unique<DlpRig<TDLP_IOR4>>(4, "RL"); }, {{NoEdgeAtStart, kNoEdgeInput}}},
        {"DLP-IO8, all digital outputs",
         [] {
             return std::make_unique<DlpRig<TDLP_IO8>>(8, "CH", [](TDLP_IO8& d) {
                 for (auto& pin : d.Ports[0]->Pins) {
                     SetDlpChannelMode(*pin, DlpMode::Digital);
                     pin->IsOutput = true;
                 }
                 d.BuildFlatPinList();
             });
         },
         {{NoEdgeAtStart, kNoEdgeInput}}},
    });
}
