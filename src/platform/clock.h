#pragma once
// The program's time sources behind one seam, so every timed behaviour can be driven by a fake clock.

#include <cstdint>

#include <QDateTime>

namespace mx {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic high-resolution counter and its (constant) frequency in counts per second.
    virtual std::int64_t PerformanceCounter() = 0;
    virtual std::int64_t PerformanceFrequency() = 0;
    // The same counter as the system keeps it at its timer interrupt: it moves in steps of a few milliseconds
    // but costs a fraction of a precise read, so that a loop can tell after every short piece of work whether
    // one of them took long.
    virtual std::int64_t CoarseCounter() { return PerformanceCounter(); }
    // Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick count.
    virtual std::uint32_t TickCount() = 0;
    // Local wall-clock time.
    virtual QDateTime Now() = 0;
};

// The active clock (the system clock unless a test installed another one).
Clock& GetClock();
// Installs a clock (nullptr restores the system clock) and returns the previous one.
Clock* SetClock(Clock* clock);

// The performance-counter frequency, read once at start-up and kept.
std::int64_t PerfFrequency();
void ReadPerfFrequency();

// A clock that only moves when told to.
class FakeClock : public Clock {
public:
    std::int64_t PerformanceCounter() override { return counter; }
    std::int64_t PerformanceFrequency() override { return frequency; }
    // In steps of `coarseUs`, as the system's.
    std::int64_t CoarseCounter() override
    {
        const std::int64_t step = coarseUs * frequency / 1000000;
        return step > 0 ? counter - counter % step : counter;
    }
    std::uint32_t TickCount() override { return tick; }
    QDateTime Now() override { return now; }

    // Moves every source forward by the same time.
    void AdvanceMs(std::int64_t ms)
    {
        counter += ms * frequency / 1000;
        tick += static_cast<std::uint32_t>(ms);
        now = now.addMSecs(ms);
    }
    void AdvanceUs(std::int64_t us)
    {
        counter += us * frequency / 1000000;
        tickRemainderUs += us;
        tick += static_cast<std::uint32_t>(tickRemainderUs / 1000);
        tickRemainderUs %= 1000;
        now = now.addMSecs(0);
    }

    std::int64_t counter = 1000000;
    std::int64_t frequency = 10000000;
    std::uint32_t tick = 100000;
    std::int64_t tickRemainderUs = 0;
    std::int64_t coarseUs = 4000;
    QDateTime now = QDateTime(QDate(2024, 1, 1), QTime(12, 0, 0));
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
