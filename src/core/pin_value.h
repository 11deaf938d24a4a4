#pragma once
// Where a pin's value lives. Outside a run every pin keeps its value itself; a run moves the values of all
// outputs into one table in step order (core/pin_store.h), so that a step reads and writes dense memory
// instead of whole pin objects. Every write keeps the logic level (value ≥ 2.5) and its inverse cached beside
// the value, so a logic read, inverted or not, is one byte.

#include <cstdint>
#include <cstring>

#include "platform/types.h"

namespace mx {

static_assert(sizeof(Extended) == 16, "a pin slot keeps its level in the padding after the 80-bit value");

// One value with its cached level. The level and its inverse sit in the first two of the six padding bytes
// after the ten value bytes, so a slot is no bigger than the value; every write sets the value, then both.
struct alignas(16) PinSlot {
    static constexpr int kLevelByte = 10;
    static constexpr int kInvertedLevelByte = 11;

    Extended Value;

    PinSlot() { Set(0); }
    bool Level() const { return bytes()[kLevelByte] != 0; }
    void Set(Extended x)
    {
        Value = x;
        const bool level = x >= kThreshold;
        bytes()[kLevelByte] = level;
        bytes()[kInvertedLevelByte] = !level;
    }
    // 5.0 or 0.0 with both levels, as two integer stores (cheaper than an 80-bit store).
    void SetLogic(bool high);

    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(this); }
};

namespace detail {
// LOW and HIGH as slot images with both levels set and the rest of the padding zero: what a logic write
// stores. 5.0 = 1.25 * 2^2 in the x87 format: explicit integer bit, biased exponent 16383 + 2; level in byte 10,
// its inverse in byte 11.
struct alignas(16) SlotImage {
    std::uint64_t Low, High;
};
inline constexpr SlotImage kLogicImages[2] = {{0, 0x1000000ull}, {0xA000000000000000ull, 0x14001ull}};
} // namespace detail

inline void PinSlot::SetLogic(bool high)
{
    // Computed rather than loaded from the images: in a chain of gates each write feeds the next read, and a
    // load indexed by the level would lengthen that chain.
    const std::uint64_t mask = -std::uint64_t(high);
    const std::uint64_t low = mask & detail::kLogicImages[1].Low;
    const std::uint64_t high64 = (mask & (detail::kLogicImages[1].High ^ detail::kLogicImages[0].High)) ^
                                 detail::kLogicImages[0].High;
    std::memcpy(reinterpret_cast<unsigned char*>(this), &low, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(this) + 8, &high64, 8);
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

// Hot binding of one pin, one word (slots and group members are 16-byte aligned, so the low four bits are free).
//
// An input's entry is the address of the byte its logic read returns: the level byte of its source's slot, or
// the inverted level byte for an inverted input, so a logic read is one load. The offset within the slot tells
// the rest: bit 0 inverted, bit 1 clear for a cold input (it takes the general path through its pin object: a
// text source, or a source outside the table), bit 2 set for an open input (no source: the constant slot
// `OpenSlot` reads HIGH as a logic level, but an analog read is 0).
//
// An output's entry is its own slot, or its member of a shorted group, with flags in the low bits.
namespace hot {
inline constexpr std::uintptr_t kInverted = 1;
inline constexpr std::uintptr_t kFlags = 15;
// Input entry offsets within the slot.
inline constexpr std::uintptr_t kLevelAt = PinSlot::kLevelByte; // 10, inverted 11
inline constexpr std::uintptr_t kColdAt = 8;                    // 8, inverted 9
inline constexpr std::uintptr_t kOpenAt = 14;                   // 14, inverted 15
inline constexpr std::uintptr_t kWarmBit = 2;                   // clear only for cold entries
inline constexpr std::uintptr_t kOpenBit = 4;
static_assert(PinSlot::kInvertedLevelByte == kLevelAt + 1 && (kLevelAt & 6) == kWarmBit && (kColdAt & 6) == 0 &&
                  (kOpenAt & 6) == (kWarmBit | kOpenBit),
              "entry offsets and flags must agree");
// Output entry: the entry is the output's `ShortMember` (its net is shared by several outputs).
inline constexpr std::uintptr_t kShared = 2;

inline bool IsCold(std::uintptr_t e) { return !(e & kWarmBit); }
// Cold or open: the analog value is not in the slot.
inline bool HasNoValue(std::uintptr_t e) { return (e & (kWarmBit | kOpenBit)) != kWarmBit; }
inline const PinSlot* SlotOf(std::uintptr_t e)
{
    return reinterpret_cast<const PinSlot*>(e & ~kFlags);
}
inline PinSlot* MutableSlotOf(std::uintptr_t e)
{
    return reinterpret_cast<PinSlot*>(e & ~kFlags);
}
// The logic read of an input entry that is not cold, as 0 or 1 for combining levels without branches.
inline std::uintptr_t LogicBit(std::uintptr_t e) { return *reinterpret_cast<const unsigned char*>(e); }
inline bool Logic(std::uintptr_t e) { return LogicBit(e); }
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
    // A logic write of this member of a group in the table: every member then holds HIGH when any drives HIGH.
    void WriteLogic(bool high)
    {
        Drive = high ? kHigh : kLow;
        DriveHigh = high;
        // A member driving HIGH decides; reading the others only when needed also keeps this fast.
        bool any = high;
        for (const ShortMember *m = First, *end = First + Count; !any && m != end; ++m)
            any = m->DriveHigh;
        for (const ShortMember *m = First, *end = First + Count; m != end; ++m)
            m->Slot->SetLogic(any);
    }
};

namespace hot {
inline ShortMember* MemberOf(std::uintptr_t e)
{
    return reinterpret_cast<ShortMember*>(e & ~kFlags);
}
} // namespace hot

} // namespace mx
