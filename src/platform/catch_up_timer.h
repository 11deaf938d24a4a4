#pragma once
// Periodic timers that keep their period against the clock. A plain Qt timer schedules its next tick one
// interval after it handled the last one, so every pause (a slow paint, a long step, a busy machine) is lost
// for good: a 1 ms timer gets 600 to 800 ticks a second. Here tick n falls due at start + n intervals, and
// every tick that fell due is handed out, a pause made up at once as a periodic multimedia timer makes it up.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QTimer>

namespace mx {

// A backlog longer than this is given up rather than rushed through (a modal dialog held the program).
inline constexpr int kCatchUpLimitMs = 1000;

// The deadline arithmetic on any counter (times and interval in one unit).
class PeriodicDeadlines {
public:
    // Tick n (n = 1, 2, ...) falls due at start + n · interval; a backlog beyond `limit` is dropped.
    void Start(std::int64_t start, std::int64_t interval, std::int64_t limit);
    // Ticks due at `now` and not yet taken.
    std::int64_t Due(std::int64_t now);
    void Take() { ++m_taken; }

private:
    std::int64_t m_start = 0;
    std::int64_t m_interval = 1;
    std::int64_t m_taken = 0;
    std::int64_t m_maxBacklog = 1;
};

// For work that runs at most once a step (samplers): true when a whole interval passed since `last`, the due
// time of the previous run, which then moves on by one interval, so that a late step does not delay the ones
// after it; a backlog beyond `limit` is given up (`last` becomes now).
bool PeriodPassed(std::int64_t& last, std::int64_t interval, std::int64_t now, std::int64_t limit);

// A timer on the main thread that calls OnTick once for every interval that passed on the steady clock.
class CatchUpTimer {
public:
    explicit CatchUpTimer(int intervalMs);
    ~CatchUpTimer();
    CatchUpTimer(const CatchUpTimer&) = delete;
    CatchUpTimer& operator=(const CatchUpTimer&) = delete;

    // Each tick on its own: a handler that lets events through gets the ticks falling due meanwhile after it
    // returned, not nested inside itself (unless SetNestedTicks says otherwise).
    std::function<void()> OnTick;
    // Asked when a tick falls due while the handler of an earlier one has not returned (it let events through,
    // and a dialog's or a menu's event loop runs inside it): true hands the tick out there and then. Qt never
    // fires a timer inside its own handler, so further timers of the same interval serve these ticks, one for
    // each handler that stands (a dialog opened inside a nested tick gets its ticks too).
    void SetNestedTicks(std::function<bool()> wanted);
    // Enabling a stopped timer starts the schedule: the first tick falls due one interval later. A disabled
    // timer hands out no further tick, not even one that was due.
    void SetEnabled(bool enabled);
    bool Enabled() const { return m_enabled; }
    // During a tick: more ticks are due at once (the timer makes up a pause).
    bool CatchingUp() const { return m_catchingUp; }
    // A running timer starts a new schedule.
    void SetInterval(int ms);
    int Interval() const { return m_interval; }

private:
    void restart();
    void deliver();

    void addNestedTimer();

    QTimer m_timer;
    std::vector<std::unique_ptr<QTimer>> m_nestedTimers;
    std::function<bool()> m_nestedWanted;
    PeriodicDeadlines m_deadlines;
    int m_interval;
    bool m_enabled = false;
    int m_delivering = 0; // handlers of ticks under way
    bool m_catchingUp = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace mx
