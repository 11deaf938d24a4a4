#pragma once
// What an output device got through to its hardware, and the edges of its command inputs, for one run.
//
// Devices write on change only, so a wrong record holds an output wrong for good. The rule every device
// follows: a record is unknown at each run start and whenever the link to the device comes back, so the first
// step of a run (and the first after a reconnect) writes every output with the value the circuit computed in
// that step; a write counts as sent only once the device took it, so a closed, absent, failed, timed-out or
// refused write is made again at the next step. Edges count only inside the running run: no level the last
// run left acts in this one. A device whose run start sets the last level itself (`ResetTo`) acts on the
// circuit's level in the first step; the others only remember the first level a run sees.

#include <utility>

namespace mx {

template <class T> class SentRecord {
public:
    // True when `value` still has to go out: nothing got through yet, or something else did.
    bool Differs(const T& value) const { return !m_known || !(m_value == value); }
    // The device took `value`.
    void Took(const T& value)
    {
        m_value = value;
        m_known = true;
    }
    // The device's state is unknown again (run start, reconnect, a write whose outcome is unknown).
    void Forget() { m_known = false; }
    bool Known() const { return m_known; }
    const T& Value() const { return m_value; }

    // Calls `write(value)` when the value differs; `write` returns true once the device took it. Returns
    // whether a write was tried.
    template <class W> bool Update(const T& value, W&& write)
    {
        if (!Differs(value))
            return false;
        if (std::forward<W>(write)(value))
            Took(value);
        return true;
    }

private:
    T m_value{};
    bool m_known = false;
};

// A logic level watched for edges within one run. The first level after Reset is only remembered, so neither
// the last run's final level nor a stored pin value makes an edge at a run start. After ResetTo the run starts
// from the given level, so a first level that differs from it is an edge of the first step.
class RunEdge {
public:
    enum Kind { None = 0, Rising = 1, Falling = -1 };

    void Reset() { m_known = false; }
    void ResetTo(bool level)
    {
        m_level = level;
        m_known = true;
    }
    // The edge between the level of the last call and this one.
    Kind Feed(bool level)
    {
        const bool known = m_known;
        const bool last = m_level;
        m_level = level;
        m_known = true;
        if (!known || last == level)
            return None;
        return level ? Rising : Falling;
    }
    bool Known() const { return m_known; }
    bool Level() const { return m_level; }

private:
    bool m_level = false;
    bool m_known = false;
};

} // namespace mx
