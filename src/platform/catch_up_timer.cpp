#include "platform/catch_up_timer.h"

#include <algorithm>
#include <chrono>

namespace mx {

namespace {

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kNsPerMs = 1000000;

} // namespace

void PeriodicDeadlines::Start(std::int64_t start, std::int64_t interval, std::int64_t limit)
{
    m_start = start;
    m_interval = std::max<std::int64_t>(1, interval);
    m_taken = 0;
    m_maxBacklog = std::max<std::int64_t>(1, limit / m_interval);
}

std::int64_t PeriodicDeadlines::Due(std::int64_t now)
{
    if (now < m_start)
        return 0;
    const std::int64_t passed = (now - m_start) / m_interval;
    if (passed - m_taken > m_maxBacklog)
        m_taken = passed - m_maxBacklog;
    return passed - m_taken;
}

bool PeriodPassed(std::int64_t& last, std::int64_t interval, std::int64_t now, std::int64_t limit)
{
    if (now - last < interval)
        return false;
    last += interval;
    if (now - last > limit)
        last = now;
    return true;
}

CatchUpTimer::CatchUpTimer(int intervalMs) : m_interval(std::max(1, intervalMs))
{
    // Precise: a coarse timer may come up to 5 % late, and the lateness would only be made up at the next tick.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(m_interval);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { deliver(); });
}

CatchUpTimer::~CatchUpTimer()
{
    *m_alive = false;
}

void CatchUpTimer::SetNestedTicks(std::function<bool()> wanted)
{
    m_nestedWanted = std::move(wanted);
    if (m_nestedWanted && m_nestedTimers.empty())
        addNestedTimer();
}

void CatchUpTimer::addNestedTimer()
{
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(m_interval);
    QObject::connect(timer.get(), &QTimer::timeout, [this] { deliver(); });
    if (m_enabled)
        timer->start();
    m_nestedTimers.push_back(std::move(timer));
}

void CatchUpTimer::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        restart();
    } else {
        m_timer.stop();
        for (const auto& timer : m_nestedTimers)
            timer->stop();
    }
}

void CatchUpTimer::SetInterval(int ms)
{
    m_interval = std::max(1, ms);
    m_timer.setInterval(m_interval);
    for (const auto& timer : m_nestedTimers)
        timer->setInterval(m_interval);
    if (m_enabled)
        restart();
}

void CatchUpTimer::restart()
{
    m_deadlines.Start(steadyNs(), std::int64_t(m_interval) * kNsPerMs, std::int64_t(kCatchUpLimitMs) * kNsPerMs);
    m_timer.start();
    for (const auto& timer : m_nestedTimers)
        timer->start();
}

void CatchUpTimer::deliver()
{
    // Ticks falling due while a handler lets events through are handed out by this loop once it returned,
    // unless the handler wants them at once.
    if (m_delivering > 0 && !(m_nestedWanted && m_nestedWanted()))
        return;
    struct Delivering {
        CatchUpTimer& timer;
        std::shared_ptr<bool> alive;
        int outerDelivering;
        bool outerCatchingUp;
        ~Delivering()
        {
            if (*alive) { // a handler may have freed the timer
                timer.m_delivering = outerDelivering;
                timer.m_catchingUp = outerCatchingUp;
            }
        }
    } delivering{*this, m_alive, m_delivering, m_catchingUp};
    ++m_delivering;
    // Each timer whose tick is being handled is out of use until the handler returned: one stays free for a
    // tick wanted inside this one.
    if (m_nestedWanted && std::size_t(m_delivering) > m_nestedTimers.size())
        addNestedTimer();
    std::int64_t due = 0;
    while (m_enabled && (due = m_deadlines.Due(steadyNs())) > 0) {
        m_deadlines.Take();
        m_catchingUp = due > 1;
        if (const std::function<void()> tick = OnTick)
            tick();
        if (!*delivering.alive)
            return;
    }
}

} // namespace mx
