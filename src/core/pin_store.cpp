#include "core/pin_store.h"

#include <functional>
#include <unordered_map>

#include "core/component.h"

namespace mx {

namespace {

// What an input without a source reads through the table: HIGH (analog reads see the open flag).
struct OpenSlot : PinSlot {
    OpenSlot() { Set(kHigh); }
};
const OpenSlot kOpenSlot;

// The entry of an output whose group reaches outside the table: writes take the general path.
ShortMember g_outsideGroup;

std::uintptr_t bits(const PinSlot* slot)
{
    return reinterpret_cast<std::uintptr_t>(slot);
}

// The record of a component that went away during the run.
void stepNothing(StepRecord&) {}

} // namespace

bool PinStore::holds(const PinSlot* slot) const
{
    const std::less<const PinSlot*> before;
    return !m_slots.empty() && !before(slot, m_slots.data()) && before(slot, m_slots.data() + m_slots.size());
}

PinStore::PinStore(const std::vector<TIOBauteil*>& components) : m_components(components)
{
    std::size_t inputs = 0, outputs = 0;
    for (TIOBauteil* c : components) {
        c->leavePinStore();
        inputs += c->Inputs.size();
        outputs += c->Outputs.size();
    }
    // One spare entry each, so that a component's entry pointer is never null.
    m_slots.resize(outputs);
    m_steps.resize(components.size());
    m_inputs.resize(inputs + 1);
    m_outputs.resize(outputs + 1);

    std::size_t k = 0;
    for (TIOBauteil* c : components)
        for (auto& out : c->Outputs)
            out->Value.Bind(&m_slots[k++]);

    // Shorted groups: one contiguous run of members per group, in the order of the shorted list.
    std::unordered_map<const TBauteilPin*, const std::vector<TBauteilPin*>*> groups; // by first member
    std::vector<const std::vector<TBauteilPin*>*> groupOrder;
    std::size_t memberCount = 0;
    for (TIOBauteil* c : components)
        for (auto& out : c->Outputs)
            if (out->Shorted.size() >= 2 && groups.emplace(out->Shorted.front(), &out->Shorted).second) {
                groupOrder.push_back(&out->Shorted);
                memberCount += out->Shorted.size();
            }
    m_members.resize(memberCount);
    std::unordered_map<const TBauteilPin*, ShortMember*> memberOf;
    std::size_t base = 0;
    for (const auto* list : groupOrder) {
        ShortMember* first = &m_members[base];
        const int n = int(list->size());
        bool inside = true;
        for (int j = 0; j < n; ++j) {
            ShortMember& m = first[j];
            m.SetDrive((*list)[std::size_t(j)]->Drive);
            m.Slot = (*list)[std::size_t(j)]->Value.Slot();
            m.Count = n;
            inside = inside && holds(m.Slot);
            memberOf.emplace((*list)[std::size_t(j)], &m);
        }
        for (int j = 0; j < n; ++j)
            first[j].First = inside ? first : nullptr;
        base += std::size_t(n);
    }

    std::size_t in = 0, out = 0;
    for (std::size_t ci = 0; ci < components.size(); ++ci) {
        TIOBauteil* c = components[ci];
        c->m_hotIn = &m_inputs[in];
        c->m_hotOut = &m_outputs[out];
        c->m_pinStore = this;
        c->m_pinStoreIndex = int(ci);
        for (auto& pin : c->Inputs) {
            std::uintptr_t e;
            if (!pin->Source)
                e = bits(&kOpenSlot) | hot::kOpen;
            else if (!pin->SourceIsText && holds(pin->Source->Value.Slot()))
                e = bits(pin->Source->Value.Slot());
            else
                e = bits(&kOpenSlot) | hot::kCold;
            m_inputs[in++] = e | (pin->Inverted ? hot::kInverted : 0);
        }
        for (auto& pin : c->Outputs) {
            HotOutput& o = m_outputs[out++];
            o.Slot = bits(pin->Value.Slot()) | (pin->Inverted ? hot::kInverted : 0);
            if (pin->Shorted.size() >= 2) {
                auto it = memberOf.find(pin);
                o.Shared = it != memberOf.end() ? it->second : &g_outsideGroup;
            }
        }
        StepRecord& r = m_steps[ci];
        r.Object = c;
        r.In = c->m_hotIn;
        r.Out = c->m_hotOut;
        const TableStep step = c->BindTableStep(r);
        r.Step = step ? step : &StepRecord::CallCalculate;
    }
}

std::size_t PinStore::TableStepCount() const
{
    std::size_t n = 0;
    for (const StepRecord& r : m_steps)
        n += r.Step != &StepRecord::CallCalculate && r.Step != &stepNothing;
    return n;
}

void PinStore::unbind(TIOBauteil& c)
{
    // In the destructor of TIOBauteil this reaches only the base class: the state fields are gone already.
    c.UnbindTableStep();
    const HotOutput* entries = c.m_hotOut;
    for (std::size_t i = 0; i < c.Outputs.size(); ++i) {
        TBauteilPin& pin = *c.Outputs[i];
        pin.Value.Unbind();
        if (ShortMember* m = entries[i].Shared; m && m->First)
            pin.Drive = m->Drive;
    }
    c.m_hotIn = nullptr;
    c.m_hotOut = nullptr;
    c.m_pinStore = nullptr;
    c.m_pinStoreIndex = -1;
}

void PinStore::ForgetInputs(TIOBauteil& component)
{
    const int i = component.m_pinStoreIndex;
    if (i >= 0 && std::size_t(i) < m_components.size() && m_components[std::size_t(i)] == &component) {
        component.UnbindTableStep();
        component.m_hotIn = nullptr;
        StepRecord& r = m_steps[std::size_t(i)];
        r.Step = &StepRecord::CallCalculate;
        r.In = nullptr;
    }
}

void PinStore::Forget(TIOBauteil& component, bool gone)
{
    const int i = component.m_pinStoreIndex;
    if (i >= 0 && std::size_t(i) < m_components.size() && m_components[std::size_t(i)] == &component) {
        unbind(component);
        StepRecord& r = m_steps[std::size_t(i)];
        r.Step = gone ? &stepNothing : &StepRecord::CallCalculate;
        r.In = nullptr;
        r.Out = nullptr;
        m_components[std::size_t(i)] = nullptr;
    }
}

void PinStore::Release()
{
    for (TIOBauteil*& c : m_components)
        if (c) {
            unbind(*c);
            c = nullptr;
        }
}

} // namespace mx
