/*
 * Checks the multimedia timer against two services that can be installed in turn. The manual
 * service has a clock that moves only when a test advances it, so tick times can be compared
 * exactly. The thread service delivers real ticks on another thread; there the tests wait for a
 * count with a time limit and then watch that nothing more arrives. In both, a scope object
 * installs the service before the timers start.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/mm_timer.h"

namespace mx {
namespace {

using namespace std::chrono_literals;

// ---- manual service: exact timing -------------------------------------------------------------------------

class ManualTimerTest : public ::testing::Test {
protected:
    // Declared before the scope that refers to it, so it is destroyed after it.
    ManualMMTimerBackend service;
    ScopedMMTimerBackend scope{service};
};

TEST_F(ManualTimerTest, DefaultsAndNoTickUntilEnabled)
{
    TMMTimer timer;
    int ticks = 0;
    timer.SetOnTimer([&](TMMTimer*) { ++ticks; });
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 100u);
    EXPECT_EQ(timer.Resolution(), 10u);
    timer.SetInterval(20); // stored only while disabled
    EXPECT_EQ(service.ActiveCount(), 0);
    service.AdvanceMs(1000);
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(timer.Running());
}

TEST_F(ManualTimerTest, PeriodicTicksAndRestartOnChange)
{
    TMMTimer timer;
    // Records the service time of each tick, so a shifted period shows up and not just a wrong
    // count.
    std::vector<std::uint64_t> at;
    TMMTimer* sender = nullptr;
    timer.SetOnTimer([&](TMMTimer* s) {
        sender = s;
        at.push_back(service.NowMs());
    });
    timer.SetEnabled(true);
    timer.SetEnabled(true); // twice: still one timer
    EXPECT_EQ(service.ActiveCount(), 1);
    service.AdvanceMs(350);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{100, 200, 300}));
    EXPECT_EQ(sender, &timer);

    timer.SetInterval(200); // restarts from now (350)
    EXPECT_EQ(service.ActiveCount(), 1);
    // From 350 the new period gives ticks at 550 and 750. The advance ends exactly at 750, so a
    // tick due at the end of an advance is included.
    service.AdvanceMs(400);
    EXPECT_EQ(at, (std::vector<std::uint64_t>{100, 200, 300, 550, 750}));
    timer.SetResolution(1);
    EXPECT_EQ(service.ActiveCount(), 1);

    timer.SetEnabled(false);
    EXPECT_EQ(service.ActiveCount(), 0);
    service.AdvanceMs(1000);
    EXPECT_EQ(at.size(), 5u);
}

TEST_F(ManualTimerTest, StopFromOwnTickAndOneShot)
{
    TMMTimer gather;
    gather.SetInterval(200);
    int ticks = 0;
    gather.SetOnTimer([&](TMMTimer* t) {
        ++ticks;
        t->Stop(); // the meter's gather end stops its own timer
    });
    gather.Start();
    // Five periods pass, but the stop inside the first tick must also cancel the ticks that this
    // same advance would still deliver.
    service.AdvanceMs(1000);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(gather.Running());

    TMMTimer once;
    once.SetPeriodic(false);
    once.SetInterval(400);
    int fired = 0;
    once.SetOnTimer([&](TMMTimer*) { ++fired; });
    once.Start();
    // One millisecond short of the interval nothing may fire. The following 1000 ms would hold
    // further ticks if the timer were periodic.
    service.AdvanceMs(399);
    EXPECT_EQ(fired, 0);
    service.AdvanceMs(1000);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(service.PendingCount(), 0);
}

TEST_F(ManualTimerTest, RestartFromTickDelaysTheRequest)
{
    // A request sent 400 ms after the last call: calls within the delay push it back.
    TMMTimer delay;
    delay.SetInterval(400);
    std::vector<std::uint64_t> sent;
    delay.SetOnTimer([&](TMMTimer* t) {
        t->Stop();
        sent.push_back(service.NowMs());
    });
    delay.Start();
    service.AdvanceMs(300);
    // Start on a running timer begins the interval anew: the tick due at 400 is dropped and the
    // next one is due at 300 + 400 = 700. At 600 nothing has been sent yet.
    delay.Start();
    service.AdvanceMs(300);
    EXPECT_TRUE(sent.empty());
    service.AdvanceMs(200);
    EXPECT_EQ(sent, (std::vector<std::uint64_t>{700}));
}

TEST_F(ManualTimerTest, RefusedStartThrowsAndDesignModeDoesNothing)
{
    TMMTimer timer;
    // An interval of 0 is stored without complaint; it is refused when the timer is started.
    timer.SetInterval(0);
    EXPECT_THROW(timer.SetEnabled(true), EMMTimer);
    EXPECT_TRUE(timer.Enabled()); // stored before the start failed
    EXPECT_FALSE(timer.Running());
    try {
        timer.Start();
    } catch (const EMMTimer& e) {
        EXPECT_STREQ(e.what(), "Unable to start multimedia timer.");
    }
    timer.SetEnabled(false);

    TMMTimer designed;
    // In design mode enabling stores the setting but asks the service for no timer.
    designed.SetDesigning(true);
    designed.SetEnabled(true);
    EXPECT_FALSE(designed.Running());
    EXPECT_EQ(service.ActiveCount(), 0);
}

// ---- thread service: real ticks on their own thread -------------------------------------------------------

template <typename Pred> bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 20000ms)
{
    // Polls every millisecond and returns as soon as the condition holds. The limit turns a timer
    // that never ticks into a failed test instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(ThreadTimerTest, TicksOnItsOwnThreadAndStopsForGood)
{
    ThreadMMTimerBackend service;
    ScopedMMTimerBackend scope(service);
    TMMTimer timer;
    timer.SetInterval(5);
    // Atomic because the tick thread writes these while the test thread reads them.
    std::atomic<int> ticks{0};
    std::atomic<bool> otherThread{true};
    const auto mainId = std::this_thread::get_id();
    timer.SetOnTimer([&](TMMTimer*) {
        // Once false it stays false, so a single tick on the test's own thread is enough to fail.
        otherThread = otherThread && std::this_thread::get_id() != mainId;
        ++ticks;
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= 5; }));
    EXPECT_TRUE(otherThread);
    // No tick may still be running when this returns, otherwise the count could rise after it is
    // read. The 30 ms wait covers six periods.
    timer.SetEnabled(false);
    const int after = ticks.load();
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(ticks.load(), after);
}

TEST(ThreadTimerTest, StopFromTickAndDestroyDuringASlowTick)
{
    ThreadMMTimerBackend service;
    ScopedMMTimerBackend scope(service);
    {
        TMMTimer timer;
        timer.SetInterval(2);
        std::atomic<int> ticks{0};
        timer.SetOnTimer([&](TMMTimer* t) {
            ++ticks;
            // Runs inside the tick itself, so stopping here must not wait for the tick to end;
            // that would block forever.
            t->Stop();
        });
        timer.Start();
        ASSERT_TRUE(WaitUntil([&] { return ticks.load() == 1; }));
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(ticks.load(), 1);
        EXPECT_FALSE(timer.Running());
    }
    // These flags live outside the block because they are read after the timer is gone.
    std::atomic<bool> inTick{false};
    std::atomic<bool> finished{false};
    {
        TMMTimer timer;
        timer.SetInterval(1);
        timer.SetOnTimer([&](TMMTimer*) {
            inTick = true;
            std::this_thread::sleep_for(20ms);
            finished = true;
        });
        timer.Start();
        // Makes sure the callback has been entered, so that the timer is destroyed during its 20
        // ms sleep.
        ASSERT_TRUE(WaitUntil([&] { return inTick.load(); }));
    } // the destructor waits for the tick in progress
    EXPECT_TRUE(finished.load());
}

TEST(ThreadTimerTest, RestartFromOwnTickKeepsOneTimer)
{
    ThreadMMTimerBackend service;
    ScopedMMTimerBackend scope(service);
    TMMTimer timer;
    timer.SetInterval(3);
    std::atomic<int> ticks{0};
    timer.SetOnTimer([&](TMMTimer* t) {
        // Ticks 1 to 3 restart the timer from within its own callback and the fourth stops it. If
        // a restart left the old timer running, its ticks would push the count past 4 during the
        // wait below.
        if (++ticks < 4)
            t->Start();
        else
            t->Stop();
    });
    timer.Start();
    ASSERT_TRUE(WaitUntil([&] { return ticks.load() >= 4; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks.load(), 4);
    EXPECT_FALSE(timer.Running());
}

} // namespace
} // namespace mx
