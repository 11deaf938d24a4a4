/*
 * Runs timers on exchangeable backends: one thread per timer against the steady clock, or a manual
 * clock that moves only when told to. TMMTimer registers a tick with the current backend in Start
 * and takes it back in Stop. Each start and stop raises a generation number, and a tick carrying
 * an older one returns without calling the handler. Stop also waits for handlers still running on
 * other threads. The timer's mutex is released around handler calls and backend calls, so a
 * handler may change or stop its own timer.
 */
#include "platform/mm_timer.h"

#include <chrono>
#include <system_error>
#include <vector>

namespace mx {

namespace {

bool ValidInterval(std::uint32_t ms)
{
    return ms >= 1 && ms <= kMMTimerMaxInterval;
}

std::atomic<MMTimerBackend*> g_backend{nullptr};

MMTimerBackend& ThreadBackend()
{
    static ThreadMMTimerBackend backend;
    return backend;
}

// The timer whose tick runs on this thread, so Stop from inside a tick does not wait for itself.
thread_local const TMMTimer* t_tickOf = nullptr;

} // namespace

MMTimerBackend& GetMMTimerBackend()
{
    MMTimerBackend* b = g_backend.load();
    return b ? *b : ThreadBackend();
}

// Timers already running stay with the backend that started them and are killed there, so a
// replaced backend must outlive them.
MMTimerBackend* SetMMTimerBackend(MMTimerBackend* backend)
{
    return g_backend.exchange(backend);
}

// ---- ThreadMMTimerBackend ---------------------------------------------------------------------------------

struct ThreadMMTimerBackend::Entry {
    std::mutex mutex;
    std::condition_variable cond;
    bool stop = false;
    std::thread thread;
};

ThreadMMTimerBackend::~ThreadMMTimerBackend()
{
    // The ids are copied first because KillEvent takes the same mutex and erases from the map.
    std::vector<std::uint32_t> ids;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, entry] : m_entries)
            ids.push_back(id);
    }
    for (std::uint32_t id : ids)
        KillEvent(id);
}

std::uint32_t ThreadMMTimerBackend::SetEvent(std::uint32_t intervalMs, std::uint32_t, bool periodic,
                                             std::function<void()> tick)
{
    // An interval outside 1 to kMMTimerMaxInterval or an empty tick gives 0, which TMMTimer::Start
    // turns into an exception. The resolution argument is not used.
    if (!ValidInterval(intervalMs) || !tick)
        return 0;
    auto entry = std::make_shared<Entry>();
    // The thread keeps only the entry, never the service, so a tick that kills its own timer can finish
    // after the service let go of it.
    auto loop = [entry, intervalMs, periodic, tick = std::move(tick)] {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::milliseconds(intervalMs);
        auto next = Clock::now() + period;
        for (;;) {
            {
                std::unique_lock lock(entry->mutex);
                // True only when stopped; reaching the deadline gives false and leads to the tick.
                // A stop set before the wait begins is noticed at once.
                if (entry->cond.wait_until(lock, next, [&] { return entry->stop; }))
                    return;
            }
            tick();
            // A one-shot's thread ends here, but its entry stays in the map until KillEvent joins
            // the thread.
            if (!periodic)
                return;
            // Counting from the planned time keeps the length of a tick from adding up. With a
            // period of 10 due at 100, a tick ending at 105 is followed by one at 110; one ending
            // at 135 by one at 145.
            next += period;
            const auto now = Clock::now();
            if (next < now)
                next = now + period; // behind by more than a period: skip, do not burst
        }
    };
    // Held from the thread's start until the entry is in the map, so a KillEvent from a very early
    // tick waits for a complete entry.
    std::lock_guard lock(m_mutex);
    try {
        entry->thread = std::thread(std::move(loop));
    } catch (const std::system_error&) {
        return 0;
    }
    // 0 means failure to the caller, so it is skipped when the counter wraps.
    std::uint32_t id = m_nextId++;
    if (id == 0)
        id = m_nextId++;
    m_entries.emplace(id, entry);
    return id;
}

void ThreadMMTimerBackend::KillEvent(std::uint32_t id)
{
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_entries.find(id);
        if (it == m_entries.end())
            return;
        // Taken out of the map under the lock, so a second kill of the same id finds nothing. The
        // join below happens without the lock, since the tick being waited for may itself set or
        // kill timers.
        entry = it->second;
        m_entries.erase(it);
    }
    {
        // Without this lock the notification could fall between the loop's check of `stop` and its
        // wait, and the join would last until the next deadline.
        std::lock_guard lock(entry->mutex);
        entry->stop = true;
    }
    entry->cond.notify_all();
    if (entry->thread.get_id() == std::this_thread::get_id())
        entry->thread.detach(); // killed from its own tick: the loop ends when the tick returns
    else if (entry->thread.joinable())
        entry->thread.join();
}

// ---- ManualMMTimerBackend ---------------------------------------------------------------------------------

std::uint32_t ManualMMTimerBackend::SetEvent(std::uint32_t intervalMs, std::uint32_t, bool periodic,
                                             std::function<void()> tick)
{
    if (!ValidInterval(intervalMs) || !tick)
        return 0;
    std::lock_guard lock(m_mutex);
    const std::uint32_t id = m_nextId++;
    m_entries.emplace(id, Entry{intervalMs, periodic, m_now + intervalMs, false,
                                std::make_shared<std::function<void()>>(std::move(tick))});
    return id;
}

void ManualMMTimerBackend::KillEvent(std::uint32_t id)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(id);
}

// Fires due ticks in order of time on the calling thread. With a periodic timer of 10 and a
// one-shot of 25, advancing from 0 by 30 ticks at 10, 20, 25 and 30.
void ManualMMTimerBackend::AdvanceMs(std::uint64_t ms)
{
    std::uint64_t target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now + ms;
    }
    for (;;) {
        std::shared_ptr<std::function<void()>> tick;
        {
            // The search starts afresh each round, so timers that a tick has set or killed count
            // within the same advance.
            std::lock_guard lock(m_mutex);
            auto best = m_entries.end();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (!it->second.fired && it->second.due <= target &&
                    (best == m_entries.end() || it->second.due < best->second.due))
                    best = it;
            if (best == m_entries.end()) {
                m_now = target;
                return;
            }
            // The clock stands at the due time during the tick, so NowMs and new timers count from
            // there and not from the target.
            m_now = best->second.due;
            // Sharing the function keeps it alive when the tick kills its own timer and the entry
            // goes.
            tick = best->second.tick;
            if (best->second.periodic)
                best->second.due += best->second.interval;
            else
                best->second.fired = true;
        }
        (*tick)(); // outside the lock: a tick may set or kill timers
    }
}

std::uint64_t ManualMMTimerBackend::NowMs() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

// Includes one-shots that have fired but were not killed; PendingCount leaves those out.
int ManualMMTimerBackend::ActiveCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

int ManualMMTimerBackend::PendingCount() const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& [id, e] : m_entries)
        if (!e.fired)
            ++n;
    return n;
}

// ---- TMMTimer ---------------------------------------------------------------------------------------------

TMMTimer::TMMTimer() = default;

// The registered tick captures `this`, so destruction has to wait until no other thread is inside
// it.
TMMTimer::~TMMTimer()
{
    Stop();
}

void TMMTimer::SetEnabled(bool enabled)
{
    m_enabled.store(enabled);
    if (enabled)
        Start();
    else
        Stop();
}

// While enabled, a change restarts the timer, and the wait begins again with a full interval.
void TMMTimer::SetInterval(std::uint32_t ms)
{
    m_interval.store(ms);
    if (m_enabled.load())
        Start();
}

void TMMTimer::SetResolution(std::uint32_t ms)
{
    m_resolution.store(ms);
    if (m_enabled.load())
        Start();
}

void TMMTimer::SetPeriodic(bool periodic)
{
    m_periodic.store(periodic);
    if (m_enabled.load())
        Start();
}

void TMMTimer::SetOnTimer(TimerEvent handler)
{
    // A tick under way keeps its own reference to the old handler; the next one takes the new. No
    // restart is needed.
    auto shared = handler ? std::make_shared<TimerEvent>(std::move(handler)) : nullptr;
    std::lock_guard lock(m_mutex);
    m_handler = std::move(shared);
}

void TMMTimer::Start()
{
    if (m_designing.load())
        return;
    Stop();
    MMTimerBackend& backend = GetMMTimerBackend();
    std::uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        // Fixed before SetEvent, because the first tick can arrive before SetEvent has returned
        // the id.
        generation = ++m_generation;
    }
    const std::uint32_t id = backend.SetEvent(m_interval.load(), m_resolution.load(), m_periodic.load(),
                                              [this, generation] { tick(generation); });
    if (id == 0)
        throw EMMTimer("Unable to start multimedia timer.");
    bool stale;
    {
        std::lock_guard lock(m_mutex);
        stale = generation != m_generation; // a Stop from another thread came in between
        if (!stale) {
            m_id = id;
            m_backend = &backend;
        }
    }
    // That Stop found no id to kill, so the registration is undone here.
    if (stale)
        backend.KillEvent(id);
}

void TMMTimer::Stop()
{
    MMTimerBackend* backend;
    std::uint32_t id;
    {
        std::lock_guard lock(m_mutex);
        ++m_generation; // ticks already on their way do not call the handler any more
        backend = m_backend;
        id = m_id;
        m_id = 0;
        m_backend = nullptr;
    }
    // Outside the mutex: KillEvent may join a thread whose tick is waiting for that mutex.
    if (id != 0 && backend)
        backend->KillEvent(id);
    // Called from its own handler, Stop leaves that one tick out of the count, or it would wait
    // for itself. The wait is still needed after KillEvent, since a backend may return from it
    // while a tick runs, as the manual one does.
    const int own = t_tickOf == this ? 1 : 0;
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [&] { return m_inTick <= own; });
}

bool TMMTimer::Running() const
{
    std::lock_guard lock(m_mutex);
    return m_id != 0;
}

void TMMTimer::tick(std::uint64_t generation)
{
    std::shared_ptr<TimerEvent> handler;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation)
            return;
        handler = m_handler;
        // Counted under the same lock as the generation check, so a Stop either turns this tick
        // away or sees it and waits.
        ++m_inTick;
    }
    // Restored afterwards because ticks can nest on one thread, as when a handler advances the
    // manual clock and another timer fires.
    const TMMTimer* outer = t_tickOf;
    t_tickOf = this;
    try {
        if (handler && *handler)
            (*handler)(this);
    } catch (...) {
        // A tick has nobody to report to; the timer keeps running.
    }
    t_tickOf = outer;
    // Notified under the lock: once it is released a waiting Stop may let the timer be destroyed.
    std::lock_guard lock(m_mutex);
    --m_inTick;
    m_idle.notify_all();
}

} // namespace mx
