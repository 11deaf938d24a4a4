/*
 * Gives device waits their event processing, sleeping and polling. Pumping and sleeping each go
 * through a replaceable global function, with Qt and the thread sleep as fallbacks; the setters
 * return the previous function so a caller can restore it. The answer wait pumps through that hook
 * but sleeps on the thread directly, so a sleep hook does not shorten it.
 */
#include "io/io_services.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QCoreApplication>

namespace mx {

namespace {
std::function<void()> g_pump;
std::function<void(int)> g_sleep;
} // namespace


void PumpMessages()
{
    if (g_pump) {
        g_pump();
        return;
    }
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

std::function<void()> SetMessagePump(std::function<void()> pump)
{
    auto previous = std::move(g_pump);
    g_pump = std::move(pump);
    return previous;
}

bool WaitForAnswer(int ms, const std::function<bool()>& ready)
{
    using Steady = std::chrono::steady_clock;
    constexpr auto kPumpEvery = std::chrono::milliseconds(5);
    // A peer on the same network answers within a few hundred microseconds: looked for that often at first.
    constexpr auto kSoon = std::chrono::milliseconds(10);
    const Steady::time_point start = Steady::now();
    const Steady::time_point deadline = start + std::chrono::milliseconds(std::max(ms, 0));
    Steady::time_point pumped = start;
    for (;;) {
        if (ready())
            return true;
        const Steady::time_point now = Steady::now();
        // Tested after ready, so an answer present at the deadline still counts, and a wait of 0
        // ms or less asks exactly once.
        if (RunStopAsked() || now >= deadline)
            return false;
        // Outside the run's work (a dialog's own exchange) the caller's window waits as it did.
        if (StepUnderWay() && now - pumped >= kPumpEvery) {
            PumpMessages();
            pumped = Steady::now();
            // Pumping may have taken a while, so ready is asked again without a further sleep.
            continue;
        }
        std::this_thread::sleep_for(now - start < kSoon ? std::chrono::microseconds(100)
                                                        : std::chrono::microseconds(1000));
    }
}

void SleepMs(int ms)
{
    // The hook also receives zero and negative times; only the thread sleep skips them.
    if (g_sleep) {
        g_sleep(ms);
        return;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::function<void(int)> SetSleepHook(std::function<void(int)> hook)
{
    auto previous = std::move(g_sleep);
    g_sleep = std::move(hook);
    return previous;
}

} // namespace mx
