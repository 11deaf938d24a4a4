#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "platform/catch_up_timer.h"

using namespace mx;

// Tick n falls due at start + n intervals; what a pause held up is due at once, up to the limit.
TEST(PeriodicDeadlines, TicksFallDueOnTheClockAndAPauseIsDueAtOnce)
{
    PeriodicDeadlines d;
    d.Start(1000, 10, 100);
    struct Case {
        std::int64_t now;
        int take;           // ticks taken after the look
        std::int64_t due;   // ticks due at the look
    };
    const Case cases[] = {
        {999, 0, 0},   // before the start
        {1009, 0, 0},  // not a whole interval yet
        {1010, 1, 1},  // the first tick
        {1019, 0, 0},
        {1035, 2, 2},  // a late look: two due at once
        {1040, 0, 1},  // one taken late is no tick lost
        {1040, 1, 1},
        {1095, 5, 5},  // a pause of 55: five due
        {1500, 0, 10}, // a pause of 4 s in the counter's units: cut to the limit (100 / 10)
        {1500, 10, 10},
        {1500, 0, 0},
        {1510, 1, 1}, // on time again from there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(d.Due(c.now), c.due);
        for (int i = 0; i < c.take; ++i)
            d.Take();
    }
}

// Work done at most once a step keeps its due times: a late step takes its turn late, the steps after it take
// theirs on time, so no turn is lost; a backlog beyond the limit starts anew.
TEST(PeriodPassed, ALateStepDelaysNoLaterTurn)
{
    struct Case {
        std::int64_t now;
        bool passed;
        std::int64_t last; // after the look
    };
    const Case cases[] = {
        {7, false, 0},  {10, true, 10},  {31, true, 20}, // a late step: its turn, and the next ones catch up
        {32, true, 30}, {33, false, 30}, {45, true, 40}, {46, false, 40},
        {400, true, 400}, // 350 behind, beyond the limit of 100: from now
        {409, false, 400}, {410, true, 410},
    };
    std::int64_t last = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(PeriodPassed(last, 10, c.now, 100), c.passed);
        EXPECT_EQ(last, c.last);
    }
}

namespace {

std::int64_t steadyUs(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// A 1 ms timer on a main thread that three slow paints of 30 ms hold up: every millisecond gets its tick, the
// held-up ones at once after each paint (all but the last of them say so), none comes early, and a handler that
// lets events through gets the ticks falling due meanwhile after it returned. A disabled timer stops at once.
TEST(CatchUpTimer, MakesUpWhatAPauseHeldUpAndNeverTicksEarly)
{
    CatchUpTimer timer(1);
    std::int64_t ticks = 0, early = 0, caughtUp = 0, depth = 0, deepest = 0;
    // The schedule starts inside the enable, between these two; a busy machine may stop this thread before or
    // after it for a while.
    std::chrono::steady_clock::time_point beforeEnable, afterEnable, lastTick;
    timer.OnTick = [&] {
        ++ticks;
        lastTick = std::chrono::steady_clock::now();
        // Tick n never comes before n ms.
        if (steadyUs(beforeEnable) < ticks * 1000)
            ++early;
        caughtUp += timer.CatchingUp();
        ++depth;
        deepest = std::max(deepest, depth);
        QCoreApplication::processEvents();
        --depth;
    };
    beforeEnable = std::chrono::steady_clock::now();
    timer.SetEnabled(true);
    afterEnable = std::chrono::steady_clock::now();
    for (int paint = 0; paint < 3; ++paint) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 70)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(30)); // a slow paint
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    timer.SetEnabled(false);
    const std::int64_t sinceEnabledUs = steadyUs(beforeEnable);
    const std::int64_t lastTickUs =
        std::chrono::duration_cast<std::chrono::microseconds>(lastTick - afterEnable).count();
    EXPECT_EQ(early, 0);
    EXPECT_EQ(deepest, 1);
    // Every whole millisecond up to the last tick had its tick (a plain 1 ms Qt timer loses the paints, and
    // more: its next tick comes a millisecond after the last one was handled).
    EXPECT_GE(ticks, lastTickUs / 1000 - 1);
    EXPECT_GE(ticks, 270) << "in " << sinceEnabledUs << " us";
    EXPECT_LE(ticks, sinceEnabledUs / 1000 + 1);
    EXPECT_GE(caughtUp, 3 * 20) << "the ticks a paint held up came at once";

    const std::int64_t stopped = ticks;
    t.restart();
    while (t.elapsed() < 20)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    EXPECT_EQ(ticks, stopped);
}

// Disabling the timer inside a tick ends the burst of ticks a pause left due.
TEST(CatchUpTimer, DisabledInsideATickHandsOutNoMore)
{
    CatchUpTimer timer(1);
    int ticks = 0;
    timer.OnTick = [&] {
        if (++ticks == 1)
            timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // twenty ticks due
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(timer.Enabled());
}

// A handler that runs an event loop of its own (a dialog opened inside it) gets the ticks falling due there
// when it asks for them (Qt never fires a timer inside its own handler: a second timer serves them); otherwise
// they come after it returned, made up at once. The loop stands for 30 ticks of another 1 ms timer.
TEST(CatchUpTimer, TicksInsideTheHandlersOwnEventLoopComeWhenAskedFor)
{
    for (const bool wanted : {true, false}) {
        SCOPED_TRACE(wanted ? "asked for" : "not asked for");
        CatchUpTimer timer(1);
        timer.SetNestedTicks([&] { return wanted; });
        int ticks = 0, nested = 0, depth = 0, afterLoop = -1, caughtUp = 0;
        timer.OnTick = [&] {
            ++ticks;
            caughtUp += afterLoop >= 0 && timer.CatchingUp();
            if (depth > 0) {
                ++nested;
                return;
            }
            if (ticks > 1)
                return;
            ++depth;
            QEventLoop dialog;
            QTimer other;
            int otherTicks = 0;
            QObject::connect(&other, &QTimer::timeout, [&] {
                if (++otherTicks == 30)
                    dialog.quit();
            });
            other.start(1);
            dialog.exec();
            --depth;
            afterLoop = ticks;
        };
        timer.SetEnabled(true);
        QElapsedTimer t;
        t.start();
        while ((afterLoop < 0 || ticks < afterLoop + 10) && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        timer.SetEnabled(false);
        ASSERT_GE(afterLoop, 1) << "the loop never ended";
        if (wanted) {
            EXPECT_GE(nested, 20);
        } else {
            EXPECT_EQ(nested, 0);
            EXPECT_EQ(afterLoop, 1);
            EXPECT_GE(caughtUp, 20) << "the ticks held up came at once after the handler returned";
        }
    }
}
