#pragma once
// Where a pin's value lives. Outside a run every pin keeps its value itself; a run moves the values of all
// outputs into one table in step order (core/pin_store.h), so that a step reads and writes dense memory
// instead of whole pin objects. Every write keeps the logic level (value ≥ 2.5) cached beside the value, so
// a logic read is one byte.

#include <cstdint>
#include <cstring>

#include "platform/types.h"

namespace mx {

static_assert(sizeof(Extended) == 16, "a pin slot keeps its level in the padding after the 80-bit value");

// One value with its cached level. The level sits in the first of the six padding bytes after the ten value
// bytes, so a slot is no bigger than the value; every write sets the value first, then the level.
struct alignas(16) PinSlot {
    Extended Value;

    PinSlot() { Set(0); }
    bool Level() const { return bytes()[kLevelByte] != 0; }
    // The level as 0 or 1, for combining with flag bits.
    std::uintptr_t LevelBit() const { return bytes()[kLevelByte]; }
    void Set(Extended x)
    {
        Value = x;
        bytes()[kLevelByte] = x >= kThreshold;
    }
    // 5.0 or 0.0 with its level: one 16-byte copy of a prepared slot (cheaper than an 80-bit store).
    void SetLogic(bool high);

private:
    static constexpr int kLevelByte = 10;
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this); }
};

namespace detail {
// LOW and HIGH as slot images with the level set and the padding zero, so that a logic write is one aligned
// copy. 5.0 = 1.25 * 2^2 in the x87 format: explicit integer bit, biased exponent 16383 + 2; level in byte 10.
struct alignas(16) SlotImage {
    std::uint64_t Low, High;
};
inline constexpr SlotImage kLogicImages[2] = {{0, 0}, {0xA000000000000000ull, 0x14001ull}};
} // namespace detail

inline void PinSlot::SetLogic(bool high)
{
    std::memcpy(static_cast<void*>(this), &detail::kLogicImages[high], sizeof(PinSlot));
}

// A pin's `Value`: reads and writes like an Extended. It points at the pin's own slot, or, while a run has
// bound the pin, at the pin's slot in the run's table. A copy is a pin of its own with the same value.
class PinValue {
public:
    PinValue() : m_at(&m_own) {}
    PinValue(const PinValue& other) : m_at(&m_own) { m_own.Set(other.m_at->Value); }
    PinValue& operator=(const PinValue& other)
    {
        m_at->Set(other.m_at->Value);
        return *this;
    }
    PinValue& operator=(Extended x)
    {
        m_at->Set(x);
        return *this;
    }
    operator Extended() const { return m_at->Value; }
    bool Level() const { return m_at->Level(); }

    // The slot holding the value now.
    PinSlot* Slot() const { return m_at; }
    // Moves the value into a slot of a run's table, or back into the pin.
    void Bind(PinSlot* slot)
    {
        slot->Set(m_at->Value);
        m_at = slot;
    }
    void Unbind()
    {
        if (m_at != &m_own) {
            m_own.Set(m_at->Value);
            m_at = &m_own;
        }
    }

private:
    PinSlot m_own;
    PinSlot* m_at;
};

// A field of a component's step state that a run may keep in the component's record of the step table
// (core/component.h `StepRecord`), so that a step touches the record only. Reads and writes like a T
// wherever the value lives; a copy is a field of its own with the same value.
template <class T> class RunField {
public:
    RunField() : m_at(&m_own) {}
    RunField(T v) : m_own(v), m_at(&m_own) {}
    RunField(const RunField& other) : m_own(T(other)), m_at(&m_own) {}
    RunField& operator=(const RunField& other)
    {
        *m_at = T(other);
        return *this;
    }
    RunField& operator=(T v)
    {
        *m_at = v;
        return *this;
    }
    operator T() const { return *m_at; }

    // Moves the value into the record's state, or back into the field.
    void Bind(T* at)
    {
        *at = *m_at;
        m_at = at;
    }
    void Unbind()
    {
        if (m_at != &m_own) {
            m_own = *m_at;
            m_at = &m_own;
        }
    }

private:
    T m_own{};
    T* m_at;
};

// Hot binding of one pin, one word with flags in the low bits (slots and group members are 16-byte aligned).
// An input's entry is its source's slot; an output's entry is its own slot, or its member of a shorted group.
namespace hot {
inline constexpr std::uintptr_t kInverted = 1;
// Input: the pin takes the general path through its pin object (text source, or a source outside the table).
inline constexpr std::uintptr_t kCold = 2;
// Output: the entry is the output's `ShortMember` (its net is shared by several outputs).
inline constexpr std::uintptr_t kShared = 2;
// No source: the slot is a constant HIGH, which gives the right logic and level reads; analog reads need 0.
inline constexpr std::uintptr_t kOpen = 4;
inline constexpr std::uintptr_t kFlags = 15;
inline const PinSlot* SlotOf(std::uintptr_t e)
{
    return reinterpret_cast<const PinSlot*>(e & ~kFlags);
}
inline PinSlot* MutableSlotOf(std::uintptr_t e)
{
    return reinterpret_cast<PinSlot*>(e & ~kFlags);
}
// The logic read of a binding that is not cold.
inline bool Logic(std::uintptr_t e)
{
    return SlotOf(e)->LevelBit() ^ (e & kInverted);
}
} // namespace hot

// A member of a group of outputs on one net: its own contribution and its value slot. The members of a group
// are contiguous, in the order of the outputs' shorted list.
struct ShortMember {
    Extended Drive = 0;
    PinSlot* Slot = nullptr;
    ShortMember* First = nullptr; // nullptr: the group is not in the table, writes take the general path
    int Count = 0;
    bool DriveHigh = false; // Drive > 2.5, what a logic write combines

    void SetDrive(Extended v)
    {
        Drive = v;
        DriveHigh = v > kThreshold;
    }
};

namespace hot {
inline ShortMember* MemberOf(std::uintptr_t e)
{
    return reinterpret_cast<ShortMember*>(e & ~kFlags);
}
} // namespace hot

} // namespace mx
