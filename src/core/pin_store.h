#pragma once
// The pin table of a run: the values of all outputs of the whole hierarchy in step order, and one step record
// per component (its step, its small state and the entries of its pins), built at run start. A step then walks dense memory in the order it calls the components, instead of
// objects and pins spread over the heap; names, texts, geometry and the pins' editing data stay in the pins.
//
// Semantics do not change: each output still has its own 80-bit value (members of a shorted group hold the
// same value after every write), an input reads its driver's current value, and a component outside the table
// (or a text source) takes the general path through the pin objects.

#include <cstdint>
#include <vector>

#include "core/component.h"

namespace mx {

class PinStore {
public:
    // Binds the pins of the components, in this order, to a new table. Inputs must be bound to their
    // sources and outputs linked to their shorted groups already.
    explicit PinStore(const std::vector<TIOBauteil*>& components);
    ~PinStore() { Release(); }
    PinStore(const PinStore&) = delete;
    PinStore& operator=(const PinStore&) = delete;

    // Moves every value and contribution back into its pin; the components take the general path again.
    void Release();
    // One component leaves the table (its pins are about to change, or it goes away: `gone`); its record
    // calls Calculate from then on, or nothing once it is gone.
    void Forget(TIOBauteil& component, bool gone);
    // The component's inputs leave the table (they are about to be recreated); its outputs stay, and its
    // record calls Calculate from then on.
    void ForgetInputs(TIOBauteil& component);

    std::size_t SlotCount() const { return m_slots.size(); }
    // The step records, one per component in the order given.
    StepRecord* Records() { return m_steps.data(); }
    // Records that step from the table without calling Calculate.
    std::size_t TableStepCount() const;
    // The memory a step walks through: records, values, group members and the entries kept apart.
    std::size_t TableBytes() const;

private:
    bool holds(const PinSlot* slot) const;
    void unbind(TIOBauteil& component);

    std::vector<PinSlot> m_slots;
    // Entries of components whose pins do not fit their record.
    std::vector<std::uintptr_t> m_entries;
    std::vector<ShortMember> m_members;
    std::vector<StepRecord> m_steps;
    std::vector<TIOBauteil*> m_components; // nullptr once a component left
};

} // namespace mx
