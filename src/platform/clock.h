#pragma once
// The program's time sources behind one seam, so every timed behaviour can be driven by a fake clock.

#include <atomic>
#include <cstdint>

#include <QDateTime>

namespace mx {

// The clock's beat: a count that moves once every kBeatUs while a loop asks for it (ScopedClockBeats), read
// at the cost of a memory load, so that a loop of short pieces of work can tell after each one whether it took
// long without reading a clock.
inline constexpr int kBeatUs = 1000;
namespace detail {
extern std::atomic<std::uint32_t> g_clockBeats;
}
inline std::uint32_t ClockBeats() { return detail::g_clockBeats.load(std::memory_order_relaxed); }

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic high-resolution counter and its (constant) frequency in counts per second.
    virtual std::int64_t PerformanceCounter() = 0;
    virtual std::int64_t PerformanceFrequency() = 0;
    // Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick count.
    virtual std::uint32_t TickCount() = 0;
    // Local wall-clock time.
    virtual QDateTime Now() = 0;
    // A loop asks for the beat, and no longer (counted): the system clock beats on a thread of its own
    // meanwhile.
    virtual void BeginBeats() {}
    virtual void EndBeats() {}
};

// The active clock (the system clock unless a test installed another one).
Clock& GetClock();
// Installs a clock (nullptr restores the system clock) and returns the previous one.
Clock* SetClock(Clock* clock);

// The performance-counter frequency, read once at start-up and kept.
std::int64_t PerfFrequency();
void ReadPerfFrequency();

// A loop asks for the clock's beat while one stands.
class ScopedClockBeats {
public:
    ScopedClockBeats() : m_clock(GetClock()) { m_clock.BeginBeats(); }
    ~ScopedClockBeats() { m_clock.EndBeats(); }
    ScopedClockBeats(const ScopedClockBeats&) = delete;
    ScopedClockBeats& operator=(const ScopedClockBeats&) = delete;

private:
    Clock& m_clock;
};

// A clock that only moves when told to. It beats as its counter passes each multiple of `beatUs`.
class FakeClock : public Clock {
public:
    std::int64_t PerformanceCounter() override { return counter; }
    std::int64_t PerformanceFrequency() override { return frequency; }
    std::uint32_t TickCount() override { return tick; }
    QDateTime Now() override { return now; }

    // Moves every source forward by the same time.
    void AdvanceMs(std::int64_t ms)
    {
        counter += ms * frequency / 1000;
        tick += static_cast<std::uint32_t>(ms);
        now = now.addMSecs(ms);
        beat();
    }
    void AdvanceUs(std::int64_t us)
    {
        counter += us * frequency / 1000000;
        tickRemainderUs += us;
        tick += static_cast<std::uint32_t>(tickRemainderUs / 1000);
        tickRemainderUs %= 1000;
        // The date and time move only with AdvanceMs: every change of a local time asks the system for its zone
        // (a file look-up), which a test of a million short steps cannot afford.
        beat();
    }

    std::int64_t counter = 1000000;
    std::int64_t frequency = 10000000;
    std::uint32_t tick = 100000;
    std::int64_t tickRemainderUs = 0;
    std::int64_t beatUs = kBeatUs;
    QDateTime now = QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0));

private:
    void beat()
    {
        const std::int64_t step = beatUs * frequency / 1000000;
        if (step > 0)
            detail::g_clockBeats.store(std::uint32_t(counter / step), std::memory_order_relaxed);
    }
};

// Installs a fake clock for the lifetime of the guard.
class ScopedClock {
public:
    explicit ScopedClock(Clock* clock) : m_previous(SetClock(clock)) { ReadPerfFrequency(); }
    ~ScopedClock()
    {
        SetClock(m_previous);
        ReadPerfFrequency();
    }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_previous;
};

} // namespace mx
