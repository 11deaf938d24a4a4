/*
 * Supplies the system clock from the steady clock and keeps the pointer to the active clock. Its
 * beat comes from one background thread that counts only while Begin calls outnumber End calls.
 * The performance frequency is cached apart from the active clock, so ReadPerfFrequency has to
 * follow a SetClock.
 */
#include "platform/clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace mx {

namespace detail {
// Relaxed access is enough, as the count announces no other data.
std::atomic<std::uint32_t> g_clockBeats{0};
}

namespace {

// Moves the beat every kBeatUs while a loop asks for it, and sleeps on its condition otherwise. Made once and
// never destroyed: a loop may still ask while the program exits.
class BeatThread {
public:
    void Begin()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the step from 0 to 1 has to start or wake the thread; further callers share the
        // running beat.
        if (m_wanted++ > 0)
            return;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { beat(); });
        m_wake.notify_one();
    }
    void End()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_wanted;
    }

private:
    void beat()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_wanted > 0; });
            // Unlocked while sleeping, so that Begin and End never wait out a beat. An End during
            // the sleep still lets this one beat through.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(kBeatUs));
            detail::g_clockBeats.fetch_add(1, std::memory_order_relaxed);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_wanted = 0;
    std::thread m_thread;
};

BeatThread& beatThread()
{
    static BeatThread* const beats = new BeatThread;
    return *beats;
}

class SystemClock final : public Clock {
public:
    std::int64_t PerformanceCounter() override
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t PerformanceFrequency() override { return 1000000000; }
    std::uint32_t TickCount() override
    {
        // The cast keeps the low 32 bits, which gives the wrap: 4294967301 ms reads as 5.
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    QDateTime Now() override { return QDateTime::currentDateTime(); }
    void BeginBeats() override { beatThread().Begin(); }
    void EndBeats() override { beatThread().End(); }
};

SystemClock g_system;
Clock* g_active = &g_system;
std::int64_t g_frequency = 1000000000;

} // namespace

Clock& GetClock() { return *g_active; }

Clock* SetClock(Clock* clock)
{
    // The system clock is reported as null, which SetClock takes as the request to restore it.
    Clock* old = g_active == &g_system ? nullptr : g_active;
    g_active = clock ? clock : &g_system;
    return old;
}

std::int64_t PerfFrequency() { return g_frequency; }
void ReadPerfFrequency() { g_frequency = g_active->PerformanceFrequency(); }

} // namespace mx
