#include "platform/clock.h"

#include <chrono>

#include <time.h>

namespace mx {

namespace {

class SystemClock final : public Clock {
public:
    std::int64_t PerformanceCounter() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t PerformanceFrequency() override { return 1000000000; }
    // The steady clock's own source (CLOCK_MONOTONIC) as of the last timer interrupt.
    std::int64_t CoarseCounter() override
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    std::uint32_t TickCount() override
    {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    QDateTime Now() override { return QDateTime::currentDateTime(); }
};

SystemClock g_system;
Clock* g_active = &g_system;
std::int64_t g_frequency = 1000000000;

} // namespace

Clock& GetClock() { return *g_active; }

Clock* SetClock(Clock* clock)
{
    Clock* old = g_active == &g_system ? nullptr : g_active;
    g_active = clock ? clock : &g_system;
    return old;
}

std::int64_t PerfFrequency() { return g_frequency; }
void ReadPerfFrequency() { g_frequency = g_active->PerformanceFrequency(); }

} // namespace mx
