/*
 * Builds the pin table at run start and takes it apart again. The constructor moves the outputs'
 * values into contiguous slots, copies each shorted group into a run of members, then gives each
 * pin a one-word entry and each component a record that runs a table step or Calculate. The
 * vectors get their final size before an address into them is taken; growing one later would leave
 * pins, entries and records pointing at freed memory. Forget and Release copy the values back into
 * the pins.
 */
#include "core/pin_store.h"

#include <functional>
#include <unordered_map>

#include "core/component.h"

namespace mx {

namespace {

// What an input without a source reads through the table: HIGH, also at the open entries' offsets (analog
// reads see the open flag).
struct OpenSlot : PinSlot {
    OpenSlot()
    {
        Set(kHigh);
        bytes()[hot::kOpenAt] = 1;
        bytes()[hot::kOpenAt + 1] = 0;
    }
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

void callCalculate(StepRecord& r, TIOBauteil& c)
{
    r.Step = c.TellsInStep() ? &StepRecord::CallCalculate : &StepRecord::CallQuietCalculate;
    r.Object = &c;
}

bool callsCalculate(const StepRecord& r)
{
    return r.Step == &StepRecord::CallCalculate || r.Step == &StepRecord::CallQuietCalculate;
}

} // namespace

bool PinStore::holds(const PinSlot* slot) const
{
    // The slot may be a pin's own, outside the vector; std::less orders such unrelated pointers,
    // which a plain < need not do.
    const std::less<const PinSlot*> before;
    return !m_slots.empty() && !before(slot, m_slots.data()) && before(slot, m_slots.data() + m_slots.size());
}

PinStore::PinStore(const std::vector<TIOBauteil*>& components) : m_components(components)
{
    std::size_t outputs = 0, external = 0;
    for (TIOBauteil* c : components) {
        c->leavePinStore();
        outputs += c->Outputs.size();
        if (c->Inputs.size() + c->Outputs.size() > std::size_t(StepRecord::kPins))
            external += c->Inputs.size() + c->Outputs.size();
    }
    m_slots.resize(outputs);
    // The spare records at the end keep an address up to kLookAhead records past the last
    // component's inside the vector.
    m_steps.resize(components.size() + StepRecord::kLookAhead);
    m_entries.resize(external);

    std::size_t k = 0;
    for (TIOBauteil* c : components)
        for (auto& out : c->Outputs)
            out->Value.Bind(&m_slots[k++]);

    // Shorted groups: one contiguous run of members per group, in the order of the shorted list.
    std::unordered_map<const TBauteilPin*, const std::vector<TBauteilPin*>*> groups; // by first member
    // Each output of a group carries the group's list, so the list's first pin serves as key and
    // only the first output met adds it. This vector keeps the order of discovery, which the
    // unordered map would lose.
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
        // Known only after the whole list was checked: one slot outside the table leaves First
        // null for all members, so the group is never half in the table.
        for (int j = 0; j < n; ++j)
            first[j].First = inside ? first : nullptr;
        base += std::size_t(n);
    }

    std::size_t ext = 0;
    for (std::size_t ci = 0; ci < components.size(); ++ci) {
        TIOBauteil* c = components[ci];
        StepRecord& r = m_steps[ci];
        const std::size_t pins = c->Inputs.size() + c->Outputs.size();
        const bool inRecord = pins <= std::size_t(StepRecord::kPins);
        std::uintptr_t* entry = inRecord ? r.Pins : &m_entries[ext];
        if (!inRecord)
            ext += pins;
        // Inputs come first, then outputs: with 3 inputs and 2 outputs, m_hotOut is entry + 3.
        c->m_hotIn = entry;
        c->m_hotOut = entry + c->Inputs.size();
        c->m_pinStore = this;
        c->m_pinStoreIndex = int(ci);
        // A table step needs every pin in the table.
        bool hot = inRecord;
        for (auto& pin : c->Inputs) {
            // Slots are 16-byte aligned, so the offset sits in the low four bits and OR-ing
            // kInverted selects the neighbouring byte: level 10 becomes 11, open 14 becomes 15.
            std::uintptr_t e;
            if (!pin->Source)
                e = bits(&kOpenSlot) + hot::kOpenAt;
            else if (!pin->SourceIsText && holds(pin->Source->Value.Slot()))
                e = bits(pin->Source->Value.Slot()) + hot::kLevelAt;
            else {
                // Offset 8 has the warm bit clear, which marks the entry as cold; the slot address
                // is only a placeholder. One such input denies the whole component a table step.
                e = bits(&kOpenSlot) + hot::kColdAt;
                hot = false;
            }
            *entry++ = e | (pin->Inverted ? hot::kInverted : 0);
        }
        for (auto& pin : c->Outputs) {
            std::uintptr_t e = bits(pin->Value.Slot());
            if (pin->Shorted.size() >= 2) {
                auto it = memberOf.find(pin);
                // An output missing from the list registered for its group gets the static member,
                // whose First is null, so it too counts as outside the table.
                ShortMember* m = it != memberOf.end() ? it->second : &g_outsideGroup;
                hot = hot && m->First;
                e = reinterpret_cast<std::uintptr_t>(m) | hot::kShared;
            }
            *entry++ = e | (pin->Inverted ? hot::kInverted : 0);
        }
        TableStep step = nullptr;
        if (hot) {
            // Index of the first output entry in r.Pins; hot implies that the entries are in the
            // record. BindTableStep may still return null, and the component then steps through
            // Calculate.
            r.Run.OutAt = std::uint8_t(c->Inputs.size());
            step = c->BindTableStep(r);
        }
        if (step)
            r.Step = step;
        else
            callCalculate(r, *c);
    }
}

std::size_t PinStore::TableStepCount() const
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < m_components.size(); ++i)
        n += !callsCalculate(m_steps[i]) && m_steps[i].Step != &stepNothing;
    return n;
}

std::size_t PinStore::TableBytes() const
{
    return m_steps.size() * sizeof(StepRecord) + m_slots.size() * sizeof(PinSlot) +
           m_members.size() * sizeof(ShortMember) + m_entries.size() * sizeof(std::uintptr_t);
}

void PinStore::unbind(TIOBauteil& c)
{
    // In the destructor of TIOBauteil this reaches only the base class: the state fields are gone already.
    c.UnbindTableStep();
    const std::uintptr_t* entries = c.m_hotOut;
    for (std::size_t i = 0; i < c.Outputs.size(); ++i) {
        TBauteilPin& pin = *c.Outputs[i];
        pin.Value.Unbind();
        // Writes to a group in the table update the member's Drive, so it goes back to the pin.
        // For a group outside, the pin's own Drive is current and the member has only the copy
        // from run start.
        if (entries[i] & hot::kShared)
            if (const ShortMember* m = hot::MemberOf(entries[i]); m->First)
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
    // The pointer comparison makes a repeated call harmless, since Forget nulls the entry.
    if (i >= 0 && std::size_t(i) < m_components.size() && m_components[std::size_t(i)] == &component) {
        component.UnbindTableStep();
        component.m_hotIn = nullptr;
        // Replaces a table step that would go on reading the old inputs' entries. m_components
        // keeps the component, so a later Forget or Release still unbinds its outputs.
        callCalculate(m_steps[std::size_t(i)], component);
    }
}

void PinStore::Forget(TIOBauteil& component, bool gone)
{
    const int i = component.m_pinStoreIndex;
    if (i >= 0 && std::size_t(i) < m_components.size() && m_components[std::size_t(i)] == &component) {
        unbind(component);
        // The record stays in place, as the indices of the others must not shift. stepNothing
        // never touches Object, which dangles once the component is gone.
        StepRecord& r = m_steps[std::size_t(i)];
        if (gone)
            r.Step = &stepNothing;
        else
            callCalculate(r, component);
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
