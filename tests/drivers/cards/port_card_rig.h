#pragma once
// A port-I/O card as a rig of the output rule (drivers/output_rule_rows.h) on the simulated backend: absent
// means the run's port access is refused; Take shows the card's register writes as "+offset=value|" (both in
// hexadecimal, the offset from the card's base), or as a card-specific rendering of them.

#include <cstdio>

#include "drivers/output_rule_rows.h"
#include "platform/hw_backends.h"
#include "support/message_capture.h"

namespace mx::test::outputs {

using PortWrites = std::vector<FakePortIo::Access>;

// Shows the writes to the given offsets from `base`.
inline std::function<std::string(const PortWrites&)> WritesAt(int base, std::vector<int> offsets)
{
    return [base, offsets](const PortWrites& writes) {
        std::string out;
        for (const auto& w : writes)
            if (std::find(offsets.begin(), offsets.end(), int(w.port) - base) != offsets.end()) {
                char text[32];
                std::snprintf(text, sizeof text, "+%X=%X|", unsigned(int(w.port) - base), unsigned(w.value));
                out += text;
            }
        return out;
    };
}

// Digital inputs: every label HIGH for "on", those at even positions for "other", none for "off".
inline void DriveDigital(DeviceHarness& h, const std::vector<std::string>& labels, Pattern p)
{
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const int input = h.InputIndex(labels[i]);
        EXPECT_GE(input, 0) << labels[i];
        h.SetLogic(input, p == Pattern::On || (p == Pattern::Other && i % 2 == 0));
    }
}

// The labels prefix + n for n = first..last.
inline std::vector<std::string> Labels(const std::string& prefix, int first, int last)
{
    std::vector<std::string> out;
    for (int n = first; n <= last; ++n)
        out.push_back(prefix + std::to_string(n));
    return out;
}

struct PortCard {
    std::function<std::unique_ptr<TIOInterface>()> make; // the card, its base set
    std::function<void(DeviceHarness&, Pattern)> drive;
    std::function<std::string(const PortWrites&)> show;
    std::string on, other, off;
    int round = 1; // steps in which every output is written once
    std::string edgeInput = {}, edgeCommand = {};
};

class PortCardRig : public Rig {
public:
    explicit PortCardRig(PortCard card) : m_card(std::move(card))
    {
        m_pump = SetMessagePump([] {});
        m_sleep = SetSleepHook([this](int ms) { m_clock.AdvanceMs(ms); });
        m_h = std::make_unique<DeviceHarness>(m_card.make());
    }
    ~PortCardRig() override
    {
        m_h.reset();
        SetMessagePump(m_pump);
        SetSleepHook(m_sleep);
    }
    DeviceHarness& H() override { return *m_h; }
    void Drive(Pattern p) override { m_card.drive(*m_h, p); }
    std::string Expect(Pattern p) override
    {
        return p == Pattern::On ? m_card.on : p == Pattern::Other ? m_card.other : m_card.off;
    }
    std::string Take(const std::string& = {}) override
    {
        PortWrites writes;
        for (; m_taken < m_io.log.size(); ++m_taken)
            if (m_io.log[m_taken].write)
                writes.push_back(m_io.log[m_taken]);
        return m_card.show(writes);
    }
    // Steps a few milliseconds apart (cards that pace their writes by the tick count).
    void Round() override
    {
        for (int i = 0; i < m_card.round; ++i) {
            m_clock.AdvanceMs(10);
            m_h->Step();
        }
    }
    void Present(bool present) override { m_io.refuseGrant = !present; }
    void Edge(bool high) override { m_h->SetLogic(m_h->InputIndex(m_card.edgeInput), high); }
    std::string EdgeCommand() override { return m_card.edgeCommand; }

private:
    PortCard m_card;
    SteppingClock m_clock;
    ScopedClock m_scoped{&m_clock};
    FakePortIo m_io;
    ScopedPortIo m_scopedIo{&m_io};
    MessageCapture m_messages; // "Port access failed!" while absent
    std::function<void()> m_pump;
    std::function<void(int)> m_sleep;
    std::size_t m_taken = 0;
    std::unique_ptr<DeviceHarness> m_h;
};

// A table row of a port card that writes its outputs in every step.
inline Kind PortCardKind(std::string name, PortCard card)
{
    const bool edgeOnly = !card.edgeInput.empty();
    std::vector<std::pair<Row, std::string>> without = EdgeOnlyRows();
    if (!edgeOnly)
        without = {{DropsAndReturns, kWritesEveryStep}, {NoEdgeAtStart, kNoEdgeInput}};
    return {std::move(name), [card] { return std::make_unique<PortCardRig>(card); }, std::move(without)};
}

// A card of class D at `base`, made as a user places it; `setup` changes it before it goes into its component
// (and rebuilds the flat pin list when it changes pins).
template <class D>
std::function<std::unique_ptr<TIOInterface>()> CardAt(int base, std::function<void(D&)> setup = {})
{
    return [base, setup] {
        auto d = NewObject<D>();
        d->BaseAddress = base;
        d->UpdatePorts();
        if (setup)
            setup(*d);
        return std::unique_ptr<TIOInterface>(std::move(d));
    };
}

} // namespace mx::test::outputs
