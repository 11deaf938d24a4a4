#pragma once
// Millisecond timer whose ticks run on a thread of their own, independent of the window message loop (the
// Windows multimedia timer). A tick runs without synchronisation with the main thread: handlers share only
// what they guard themselves.
//
// The timer service is a seam: the program uses one thread per running timer; tests install the manual
// service and move time forward themselves, so gather windows and delays run without sleeping.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace mx {

class MMTimerBackend {
public:
    virtual ~MMTimerBackend() = default;
    // timeSetEvent: calls tick every intervalMs (once when not periodic) on the service's thread; the id, or
    // 0 when the timer cannot be started (interval outside 1 … 1000000 ms, no thread).
    virtual std::uint32_t SetEvent(std::uint32_t intervalMs, std::uint32_t resolutionMs, bool periodic,
                                   std::function<void()> tick) = 0;
    // timeKillEvent: no tick of id starts after the return. Unknown ids are ignored.
    virtual void KillEvent(std::uint32_t id) = 0;
};

constexpr std::uint32_t kMMTimerMaxInterval = 1000000;

// The active service (threads unless a test installed another one).
MMTimerBackend& GetMMTimerBackend();
// Installs a service (nullptr restores the thread service) and returns the previous one. Timers keep the
// service they were started on.
MMTimerBackend* SetMMTimerBackend(MMTimerBackend* backend);

// One thread per timer, sleeping on a steady clock until the next tick; late ticks are not made up in a
// burst.
class ThreadMMTimerBackend : public MMTimerBackend {
public:
    ~ThreadMMTimerBackend() override;
    std::uint32_t SetEvent(std::uint32_t intervalMs, std::uint32_t resolutionMs, bool periodic,
                           std::function<void()> tick) override;
    void KillEvent(std::uint32_t id) override;

private:
    struct Entry;
    std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<Entry>> m_entries;
    std::uint32_t m_nextId = 1;
};

// Time that moves only in AdvanceMs; due ticks run on the calling thread in time order.
class ManualMMTimerBackend : public MMTimerBackend {
public:
    std::uint32_t SetEvent(std::uint32_t intervalMs, std::uint32_t resolutionMs, bool periodic,
                           std::function<void()> tick) override;
    void KillEvent(std::uint32_t id) override;

    void AdvanceMs(std::uint64_t ms);
    std::uint64_t NowMs() const;
    // Timers set and not killed (a fired one-shot counts until killed).
    int ActiveCount() const;
    // Ticks that will still come (running periodic timers and one-shots not yet fired).
    int PendingCount() const;

private:
    struct Entry {
        std::uint32_t interval;
        bool periodic;
        std::uint64_t due;
        bool fired = false;
        std::shared_ptr<std::function<void()>> tick;
    };
    mutable std::mutex m_mutex;
    std::map<std::uint32_t, Entry> m_entries;
    std::uint32_t m_nextId = 1;
    std::uint64_t m_now = 0;
};

// Installs a service for its lifetime.
class ScopedMMTimerBackend {
public:
    explicit ScopedMMTimerBackend(MMTimerBackend& backend) : m_previous(SetMMTimerBackend(&backend)) {}
    ~ScopedMMTimerBackend() { SetMMTimerBackend(m_previous); }
    ScopedMMTimerBackend(const ScopedMMTimerBackend&) = delete;
    ScopedMMTimerBackend& operator=(const ScopedMMTimerBackend&) = delete;

private:
    MMTimerBackend* m_previous;
};

class EMMTimer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMMTimer {
public:
    using TimerEvent = std::function<void(TMMTimer* sender)>;

    TMMTimer(); // Enabled false, Interval 100, Resolution 10
    // Stops the timer and waits for a tick in progress on another thread (never destroy it from its own
    // tick).
    ~TMMTimer();
    TMMTimer(const TMMTimer&) = delete;
    TMMTimer& operator=(const TMMTimer&) = delete;

    bool Enabled() const { return m_enabled.load(); }
    // Stores the value, then starts or stops; a failed start throws EMMTimer with Enabled already true.
    void SetEnabled(bool enabled);
    std::uint32_t Interval() const { return m_interval.load(); }
    // Stores; restarts when enabled.
    void SetInterval(std::uint32_t ms);
    std::uint32_t Resolution() const { return m_resolution.load(); }
    void SetResolution(std::uint32_t ms);
    // One tick per start instead of periodic ticks (default periodic).
    bool Periodic() const { return m_periodic.load(); }
    void SetPeriodic(bool periodic);
    // While designing, Start does nothing.
    void SetDesigning(bool designing) { m_designing.store(designing); }

    // Runs on the timer's thread; may call Stop, Start or the setters of this timer.
    void SetOnTimer(TimerEvent handler);

    // Kills a running timer and sets a new one; throws EMMTimer "Unable to start multimedia timer." when the
    // service refuses.
    void Start();
    // Kills the running timer; from another thread than the tick's, waits until a tick in progress is done.
    void Stop();
    bool Running() const;

private:
    void tick(std::uint64_t generation);

    std::atomic<bool> m_enabled{false};
    std::atomic<std::uint32_t> m_interval{100};
    std::atomic<std::uint32_t> m_resolution{10};
    std::atomic<bool> m_periodic{true};
    std::atomic<bool> m_designing{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    MMTimerBackend* m_backend = nullptr; // service of the running timer
    std::uint32_t m_id = 0;
    std::uint64_t m_generation = 0;
    int m_inTick = 0;
    std::shared_ptr<TimerEvent> m_handler;
};

} // namespace mx
