#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include "core/core_classes.h"
#include "core/folders.h"
#include "core/front_services.h"
#include "core/numtext.h"
#include "core/project_file.h"
#include "core/run_control.h"
#include "core/run_requests.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/state_sections.h"
#include "core/tcp_registries.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

using FakeTimer = test::ManualRunTimer;

// A component whose start and stop stand for a device's: a test hook runs inside each, as a wait that lets
// events through would run what the user asks for meanwhile.
class StartStopHook : public TestComponent {
    MX_CLASS(StartStopHook, TestComponent)
public:
    StartStopHook() = default;
    void ResetRun() override
    {
        if (onStart)
            onStart();
    }
    void StopRun() override
    {
        if (onStop)
            onStop();
    }
    std::function<void()> onStart, onStop;
};
MX_CLASS_IMPL(StartStopHook)

class FakePanel : public IFrontPanel {
public:
    void SetRunMode(bool run) override { calls.push_back(run ? "run mode" : "design mode"); }
    void SaveDefaultSettings(const QString& p) override
    {
        calls.push_back("save " + QFileInfo(p).fileName());
    }
    void LoadDefaultSettings(const QString& p) override
    {
        calls.push_back("load " + QFileInfo(p).fileName());
    }
    void SaveEditedSettings(const QString& p) override { calls.push_back("edits " + QFileInfo(p).fileName()); }
    void ConnectWebServer() override { calls.push_back("connect"); }
    void DisconnectWebServer() override { calls.push_back("disconnect"); }
    void ClearElements() override { calls.push_back("clear"); }
    void ResetElementsToDefault() override { calls.push_back("reset"); }
    bool RememberLastSetting() const override { return remember; }
    void WriteProjectPart(TWriter&) override {}
    void ReadProjectPart(TReader&, int) override {}
    bool remember = true;
    QStringList calls;
};

class FakeServer : public ITcpEndpoint {
public:
    void SetActive(bool active) override { states.push_back(active); }
    std::vector<bool> states;
};

class RunControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterTestComponents();
        ASSERT_TRUE(dir.isValid());
        previousDir = QDir::currentPath();
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRunActive(false);
        SetRuntimeMode(false);
        CreateTcpRegistries();
        counter = project.MainSheet()->AddNew<TestCounter>();
        run = std::make_unique<TRunControl>(project, display, sim);
        run->ProcessEvents = [this] {
            ++events;
            if (onEvents)
                onEvents();
        };
        run->OnStatusText = [this](const QString& text) { status = text; };
    }
    void TearDown() override
    {
        run.reset();
        SetFrontPanel(nullptr);
        FreeTcpRegistries();
        SetRunActive(false);
        SetRuntimeMode(false);
        QDir::setCurrent(previousDir);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // A dialog, a menu or a question opened where the test stands: `inside` runs in an event loop of its own,
    // as their exec runs one.
    static void inDialog(const std::function<void()>& inside)
    {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            inside();
            loop.quit();
        });
        loop.exec();
    }

    void startSlow()
    {
        run->SetSpeedMode(false);
        run->StartSimulation();
        ASSERT_TRUE(RunActive());
    }

    QTemporaryDir dir;
    QString previousDir;
    TProject project;
    FakeTimer display, sim;
    std::unique_ptr<TRunControl> run;
    TestCounter* counter = nullptr;
    int events = 0;
    std::function<void()> onEvents;
    QString status;
};

} // namespace

// A slow tick is an event pass, a step and a pass: one pass handles all that is pending, and a hundred on each
// side cost more than the millisecond between two ticks. The 1 ms timer stays on meanwhile, so that its periods
// run on and a long tick is made up.
TEST_F(RunControl, SlowTickIsAPassAStepAndAPass)
{
    startSlow();
    EXPECT_TRUE(display.on);
    EXPECT_TRUE(sim.on);
    EXPECT_TRUE(project.MainSheet()->Running);
    EXPECT_EQ(counter->resets, 1);
    events = 0;
    int eventsAtStep = -1;
    counter->onCalculate = [&] { eventsAtStep = events; };
    bool offDuringTick = false;
    onEvents = [&] { offDuringTick |= !sim.on; };
    sim.Fire();
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(eventsAtStep, 1);
    EXPECT_EQ(events, 2);
    EXPECT_FALSE(offDuringTick);
    EXPECT_TRUE(sim.on);
    EXPECT_EQ(project.MainSheet()->StepCounter, 1);
}

TEST_F(RunControl, SlowTickIgnoresReentryAndClosing)
{
    startSlow();
    int nested = 0;
    onEvents = [&] {
        if (nested++ == 0)
            sim.on = true, sim.Fire(); // a tick delivered during the tick's own event passes
    };
    sim.Fire();
    EXPECT_EQ(counter->count, 1);
    bool closing = true;
    run->IsClosing = [&] { return closing; };
    sim.Fire();
    display.Fire();
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(counter->ticks, 0);
}

// Every timer down to 1 ms keeps its period in "Fast": whatever a step costs, events come through before a
// millisecond has passed since the last pass (after every step when a step takes that long), and not more
// often than every half millisecond, so that they cost little. A stop takes effect at the next pass.
TEST_F(RunControl, FastLoopLetsEventsThroughWithinAMillisecondWhateverAStepCosts)
{
    for (const int stepUs : {1, 7, 40, 300, 1000, 2500}) {
        SCOPED_TRACE(stepUs);
        FakeClock clock;
        ScopedClock scoped(&clock);
        std::int64_t steps = 0;
        std::vector<std::int64_t> stepsAtEvents;
        counter->onCalculate = [&] {
            ++steps;
            clock.AdvanceUs(stepUs);
        };
        onEvents = [&] {
            stepsAtEvents.push_back(steps);
            if (stepsAtEvents.size() == 6)
                run->Stop();
        };
        run->StartSimulation(); // returns when the loop ends
        EXPECT_FALSE(RunActive());
        EXPECT_FALSE(sim.on);
        EXPECT_FALSE(display.on);
        EXPECT_EQ(status, "---");
        ASSERT_EQ(stepsAtEvents.size(), 6u);
        EXPECT_EQ(steps, stepsAtEvents.back());
        std::int64_t previous = 0;
        for (std::int64_t at : stepsAtEvents) {
            const std::int64_t gapUs = (at - previous) * stepUs;
            if (stepUs >= 1000) {
                EXPECT_EQ(at - previous, 1);
            } else {
                EXPECT_GE(gapUs, 500);
                EXPECT_LT(gapUs, 1000);
            }
            previous = at;
        }
    }
}

// A step that took long (a network wait, a large file read) after many short ones is followed by the event pass,
// not by the rest of the steps counted between two looks at the clock while they were short; each of those may
// take as long (a clock catching up makes each an edge). A stop asked for in that pass ends the run before the
// next step; a step shorter than the clock's beat (1 ms) may be followed by one more.
TEST_F(RunControl, AStepThatTookLongIsFollowedByTheEventPass)
{
    struct Case {
        const char* name;
        int shortSteps; // of 1 µs each, before the long ones
        int longUs;
        int stepsBeforePass; // at most, after the first long one
    };
    const Case cases[] = {
        {"300 ms steps after a second of short ones", 1000000, 300000, 0},
        {"5 ms steps after a second of short ones", 1000000, 5000, 0},
        {"2 ms steps after a second of short ones", 1000000, 2000, 0},
        {"0.6 ms steps after a second of short ones", 1000000, 600, 1},
        {"300 ms steps after a few short ones", 40, 300000, 0},
        {"300 ms steps from the start", 0, 300000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        ScopedClock scoped(&clock);
        std::int64_t steps = 0, stepsAtPass = -1;
        counter->onCalculate = [&] {
            ++steps;
            clock.AdvanceUs(steps <= c.shortSteps ? 1 : c.longUs);
        };
        onEvents = [&] {
            if (steps > c.shortSteps && stepsAtPass < 0) {
                stepsAtPass = steps;
                run->Stop();
            }
        };
        run->StartSimulation(); // returns when the loop ends
        EXPECT_FALSE(RunActive());
        ASSERT_GT(stepsAtPass, 0);
        EXPECT_LE(stepsAtPass - (c.shortSteps + 1), c.stepsBeforePass);
        EXPECT_EQ(steps, stepsAtPass);
    }
}

// The 1 ms timer stays on in fast mode and its ticks arrive in the fast loop's event pass: there they add no
// passes of their own (they would only spin); once the pass switched to slow, the tick is a slow tick again.
TEST_F(RunControl, RunTimerTickInsideTheFastLoop)
{
    struct Case {
        const char* name;
        bool switchToSlow;
        int passesAfterFirst;
        int steps;
    };
    // Steps of 1 ms: the first pass comes after the first step.
    const Case cases[] = {
        {"fast: only the loop's own passes", false, 1, 2},
        {"switched to slow: a pass, a step, a pass", true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run->SetSpeedMode(true);
        FakeClock clock;
        ScopedClock scoped(&clock);
        int steps = 0;
        counter->onCalculate = [&] {
            ++steps;
            clock.AdvanceMs(1);
        };
        events = 0;
        bool simOnInLoop = false;
        onEvents = [&] {
            if (events == 1) {
                simOnInLoop = sim.on;
                if (c.switchToSlow)
                    run->SetSpeedMode(false);
                sim.Fire();
            } else if (events == 2 && !c.switchToSlow) {
                run->Stop();
            }
        };
        run->StartSimulation(); // returns when the loop ends: on the stop, or after the switch to slow
        onEvents = nullptr;
        EXPECT_TRUE(simOnInLoop);
        EXPECT_EQ(events, 1 + c.passesAfterFirst);
        EXPECT_EQ(steps, c.steps);
        run->Stop();
        EXPECT_FALSE(RunActive());
    }
}

// A click or key that the run's own event pass handles may open a dialog, a menu or a question, whose event
// loop then stands inside the pass: the 1 ms ticks that come there once the pass has stood longer than a period
// step the circuit, in "Fast" for half a millisecond, in "Slow" one step, without an event pass of their own.
// A tick in a pass that has not stood that long, or in the pass itself however long a busy machine held it up
// (no dialog stands), is the pass's own and steps nothing.
TEST_F(RunControl, ATickInsideADialogThatStandsInTheRunsEventPassSteps)
{
    struct Case {
        const char* name;
        bool fast;
        bool dialog; // the tick comes in a dialog's event loop, not in the pass itself
        int standingUs; // how long the pass has stood when the tick comes
        int stepUs;
        int steps; // steps the tick makes
    };
    const Case cases[] = {
        {"Fast: half a millisecond of steps", true, true, 2000, 100, 5},
        {"Fast: a step longer than the slice", true, true, 2000, 3000, 1},
        {"Fast: a pass that stood less than a period", true, true, 900, 100, 0},
        {"Fast: the pass held up, no dialog", true, false, 2000, 100, 0},
        {"Fast: the pass held up long, no dialog", true, false, 300000, 100, 0},
        {"Slow: one step", false, true, 2000, 100, 1},
        {"Slow: a pass that stood less than a period", false, true, 900, 100, 0},
        {"Slow: the pass held up, no dialog", false, false, 2000, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        ScopedClock scoped(&clock);
        int steps = 0;
        counter->onCalculate = [&] {
            ++steps;
            clock.AdvanceUs(c.stepUs);
        };
        int stepsInDialog = -1, passesInDialog = -1;
        bool inDialog = false;
        onEvents = [&] {
            if (inDialog || stepsInDialog >= 0)
                return;
            inDialog = true;
            clock.AdvanceUs(c.standingUs);
            const int stepsBefore = steps, passesBefore = events;
            if (c.dialog)
                RunControl::inDialog([&] { sim.Fire(); });
            else
                sim.Fire();
            stepsInDialog = steps - stepsBefore;
            passesInDialog = events - passesBefore;
            inDialog = false;
            if (c.fast)
                run->Stop();
        };
        run->SetSpeedMode(c.fast);
        run->StartSimulation(); // "Fast": returns after the stop in the first pass
        if (!c.fast)
            sim.Fire();
        EXPECT_EQ(stepsInDialog, c.steps);
        EXPECT_EQ(passesInDialog, 0);
        onEvents = nullptr;
        counter->onCalculate = nullptr;
        run->Stop();
        EXPECT_FALSE(RunActive());
    }
}

// A busy machine holds the run's own event pass up for longer than a period, again and again, and a step takes
// long (a large file read) while the user presses Escape: the ticks in the passes (and those the long step held
// up, made up at once) step nothing, the run loop makes the steps, and the pass after the long step takes the
// user's stop before any further step, in "Fast" and in "Slow".
TEST_F(RunControl, TheRunsOwnPassStepsNothingAndTheStopActsAfterALongStep)
{
    constexpr int kLongStep = 20;
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "Fast" : "Slow");
        FakeClock clock;
        ScopedClock scoped(&clock);
        int steps = 0, stepsInPasses = 0, stepsAtStop = -1;
        bool inPass = false, userStopped = false;
        counter->onCalculate = [&] {
            ++steps;
            stepsInPasses += inPass;
            clock.AdvanceUs(100);
            if (steps == kLongStep) {
                clock.AdvanceMs(300);
                userStopped = true; // queued for the next pass
            }
        };
        onEvents = [&] {
            if (userStopped && RunActive()) {
                stepsAtStop = steps;
                run->Stop();
                return;
            }
            inPass = true;
            clock.AdvanceMs(2);
            sim.catchingUp = false;
            sim.Fire();
            sim.catchingUp = true;
            for (int i = 0; i < 3; ++i)
                sim.Fire();
            sim.catchingUp = false;
            sim.Fire();
            display.Fire();
            inPass = false;
        };
        run->SetSpeedMode(fast);
        run->StartSimulation(); // "Fast": returns once the run stopped
        for (int i = 0; i < 2 * kLongStep && RunActive(); ++i)
            sim.Fire();
        onEvents = nullptr;
        counter->onCalculate = nullptr;
        EXPECT_EQ(stepsInPasses, 0) << "steps inside the run's own pass";
        EXPECT_EQ(stepsAtStop, kLongStep) << "steps between the long step and the user's stop";
        EXPECT_FALSE(RunActive());
        run->Stop();
    }
}

// The ticks of a pause made up at once share one slice: the dialog's loop keeps the rest of the time. The next
// tick after them slices again. A tick inside a step under way (a device's wait inside a step of the dialog's
// tick), while the run timers are held or while the program closes steps nothing.
TEST_F(RunControl, TicksInsideADialogShareASliceAndNeverNest)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    int steps = 0;
    bool closing = false;
    run->IsClosing = [&] { return closing; };
    std::function<void()> inStep;
    counter->onCalculate = [&] {
        ++steps;
        clock.AdvanceUs(100);
        if (inStep)
            std::exchange(inStep, nullptr)();
    };
    std::vector<int> sliced;
    std::function<void()> dialogStands;
    auto tick = [&](bool catchingUp) {
        const int before = steps;
        sim.catchingUp = catchingUp;
        sim.Fire();
        sliced.push_back(steps - before);
    };
    onEvents = [&] {
        if (!sliced.empty())
            return;
        inDialog([&] { dialogStands(); });
        run->Stop();
    };
    dialogStands = [&] {
        clock.AdvanceMs(2);
        for (bool catchingUp : {true, true, false})
            tick(catchingUp);
        clock.AdvanceMs(1);
        tick(false);
        // A device's wait inside the step lets a tick through.
        int nested = -1;
        inStep = [&] {
            const int before = steps;
            sim.Fire();
            nested = steps - before;
        };
        clock.AdvanceMs(1);
        tick(false);
        EXPECT_EQ(nested, 0) << "a tick inside a step under way";
        {
            ScopedRunTimerHold hold;
            clock.AdvanceMs(1);
            tick(false);
        }
        closing = true;
        clock.AdvanceMs(1);
        tick(false);
        closing = false;
    };
    run->StartSimulation();
    EXPECT_EQ(sliced, (std::vector<int>{5, 0, 0, 5, 5, 0, 0}));
}

// What happens inside the dialog while the run steps there: a stop from a step ends the slice and, once the
// dialog closed, the fast loop; a switch to "Slow" makes one step per tick and ends the fast loop once the
// dialog closed, the run going on; a dialog opened by work that waited for a step stands outside the pass and
// steps just as well.
TEST_F(RunControl, WhatADialogThatStandsInTheRunLetsHappen)
{
    struct Case {
        const char* name;
        std::function<void(TRunControl&, int& stepsInDialog)> inDialog; // the dialog stands 2 ms by then
        bool runOn;        // after the fast loop returned
        int stepsInDialog; // as the dialog closes
    };
    FakeClock clock;
    ScopedClock scoped(&clock);
    std::function<void()> inStep;
    int steps = 0; // the counter's own count starts again when the run stops
    counter->onCalculate = [&] {
        ++steps;
        clock.AdvanceUs(100);
        if (inStep)
            std::exchange(inStep, nullptr)();
    };
    const Case cases[] = {
        {"the stop component in a step",
         [&](TRunControl&, int&) {
             inStep = [] { RequestRunStop(); };
             sim.Fire();
             EXPECT_FALSE(RunActive());
             EXPECT_FALSE(StepUnderWay());
             EXPECT_FALSE(sim.on);
             sim.on = true; // a tick already due
             sim.Fire();
         },
         false, 1},
        {"a switch to Slow",
         [&](TRunControl& run, int&) {
             run.SetSpeedMode(false);
             sim.Fire();
             clock.AdvanceMs(1);
             sim.Fire();
         },
         true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int stepsInDialog = -1;
        onEvents = [&] {
            if (stepsInDialog >= 0)
                return;
            clock.AdvanceMs(2);
            const int before = steps;
            stepsInDialog = 0;
            inDialog([&] { c.inDialog(*run, stepsInDialog); });
            stepsInDialog = steps - before;
        };
        run->SetSpeedMode(true);
        run->StartSimulation(); // returns once the fast loop ended
        EXPECT_EQ(RunActive(), c.runOn);
        EXPECT_EQ(stepsInDialog, c.stepsInDialog);
        onEvents = nullptr;
        run->Stop();
    }

    // A dialog opened by work that waited for the step (a configuration command asked for inside it).
    run->SetSpeedMode(true);
    int stepsInWork = -1;
    inStep = [&] {
        AfterStep([&] {
            clock.AdvanceMs(2);
            const int before = steps;
            inDialog([&] { sim.Fire(); });
            stepsInWork = steps - before;
            run->Stop();
        });
    };
    run->StartSimulation();
    EXPECT_EQ(stepsInWork, 5);
    EXPECT_FALSE(RunActive());
}

// A window a step asks for (a tool-bar key the circuit plays) opens once the step returned, after the other work
// that waits: a stop asked for in the same step comes first. It never opens inside a dialog that stands in the
// run's work: one asked for by a step under that dialog, or by its tick, and one that waited behind it open once
// it closed, in the order asked, while other work asked for under it comes at once; a stop there comes at once
// and takes the windows still waiting with the run.
TEST_F(RunControl, AWindowAskedForInAStepNeverOpensOverADialogThatStands)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    std::function<void()> inStep;
    counter->onCalculate = [&] {
        clock.AdvanceUs(100);
        if (inStep)
            std::exchange(inStep, nullptr)();
    };
    std::vector<std::string> order;
    run->SetSpeedMode(true);
    inStep = [&] {
        WindowAfterStep([&] {
            order.push_back("first opens");
            // Its event loop stands 2 ms: the run's ticks step the circuit there, and a step asks for more.
            inStep = [&] {
                WindowAfterStep([&] {
                    order.push_back("third");
                    run->Stop();
                });
                AfterStep([&] { order.push_back("work"); });
            };
            clock.AdvanceMs(2);
            inDialog([&] {
                sim.Fire();
                display.Fire();
            });
            order.push_back("first closes");
        });
        WindowAfterStep([&] { order.push_back("second"); });
    };
    run->StartSimulation(); // returns once the fast loop ended
    EXPECT_EQ(order, (std::vector<std::string>{"first opens", "work", "first closes", "second", "third"}));
    EXPECT_FALSE(RunActive());
    EXPECT_FALSE(WorkWaitsForStep());

    // The stop component after the key's sender in the same step.
    order.clear();
    inStep = [&] {
        WindowAfterStep([&] { order.push_back(RunActive() ? "window in the run" : "window after the stop"); });
        RequestRunStop();
    };
    run->StartSimulation();
    EXPECT_EQ(order, (std::vector<std::string>{"window after the stop"}));
    EXPECT_FALSE(RunActive());

    // A stop and a window asked for by a step under the dialog: the stop comes at once, and the window, the
    // stopped run's, never opens.
    order.clear();
    inStep = [&] {
        WindowAfterStep([&] {
            order.push_back("dialog opens");
            inStep = [&] {
                WindowAfterStep([&] { order.push_back("window of the stopped run"); });
                RequestRunStop();
            };
            clock.AdvanceMs(2);
            inDialog([&] { sim.Fire(); });
            order.push_back(RunActive() ? "dialog closes in the run" : "dialog closes after the stop");
        });
    };
    run->StartSimulation();
    EXPECT_EQ(order, (std::vector<std::string>{"dialog opens", "dialog closes after the stop"}));
    EXPECT_FALSE(WorkWaitsForStep());
}

TEST_F(RunControl, SwitchingSpeedDuringARunHandsOverWithoutStopping)
{
    startSlow();
    sim.Fire();
    // Slow → Fast: the loop runs inside the speed change until a later change back to Slow.
    onEvents = [&] {
        if (events == 2)
            run->SetSpeedMode(false);
    };
    events = 0;
    FakeClock clock;
    ScopedClock scoped(&clock);
    counter->onCalculate = [&] { clock.AdvanceMs(1); };
    run->SetSpeedMode(true);
    EXPECT_TRUE(RunActive());
    EXPECT_EQ(counter->count, 1 + 2); // the slow step, then a step of 1 ms before each of the two passes
    EXPECT_TRUE(sim.on);
    IniFile speed(WritableProgramPath("Settings\\SPEED.INI"));
    EXPECT_FALSE(speed.ReadBool("Speed", "Fast", true));
    TRunControl fresh(project, display, sim);
    fresh.LoadSpeedMode();
    EXPECT_FALSE(fresh.FastMode());
}

TEST_F(RunControl, DisplayTickDrivesTicksAndTheRateOncePerSecond)
{
    startSlow();
    for (int i = 0; i < 5; ++i)
        sim.Fire();
    for (int i = 0; i < kDisplayTicksPerRate - 1; ++i) {
        display.Fire();
        sim.Fire();
    }
    EXPECT_EQ(counter->ticks, kDisplayTicksPerRate - 1);
    EXPECT_EQ(status, "Start...");
    display.Fire();
    EXPECT_EQ(status, QString::number(5 + kDisplayTicksPerRate - 1) + " Hz");
    EXPECT_EQ(run->StepsPerSecond(), 5 + kDisplayTicksPerRate - 1);
    EXPECT_EQ(project.MainSheet()->StepRate, 5 + kDisplayTicksPerRate - 1);
    EXPECT_EQ(project.MainSheet()->StepCounter, 0);
}

// The 50 ms ticks that the timer makes up after a pause come one after the other, but a clock ticked twice
// between two steps would show no edge: a tick with no step since the last one waits for the next step, one
// after each step, also across the rate display's new count. The rate display counts every tick at once.
TEST_F(RunControl, TicksMadeUpAfterAPauseEachComeAfterAStep)
{
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "Fast" : "Slow");
        run->SetSpeedMode(false);
        run->StartSimulation();
        ASSERT_TRUE(RunActive());
        display.Fire(); // the run's first tick needs no step before it
        EXPECT_EQ(counter->ticks, 1);
        for (int i = 0; i < kDisplayTicksPerRate - 2; ++i)
            display.Fire();
        EXPECT_EQ(counter->ticks, 1);
        display.Fire(); // the rate display's second: it shows at once
        EXPECT_EQ(status, "0 Hz");
        std::vector<int> ticksAtSteps;
        counter->onCalculate = [&] { ticksAtSteps.push_back(counter->ticks); };
        if (fast) {
            // The loop steps until the owed ticks ran, one after each step.
            onEvents = [&] {
                if (counter->ticks == kDisplayTicksPerRate)
                    run->Stop();
            };
            FakeClock clock;
            ScopedClock scoped(&clock);
            counter->onCalculate = [&] {
                ticksAtSteps.push_back(counter->ticks);
                clock.AdvanceMs(1);
            };
            run->SetSpeedMode(true);
        } else {
            for (int i = 0; i < kDisplayTicksPerRate; ++i)
                sim.Fire();
        }
        std::vector<int> expected;
        for (int i = 1; i <= kDisplayTicksPerRate; ++i)
            expected.push_back(std::min(i, kDisplayTicksPerRate));
        expected.resize(ticksAtSteps.size(), kDisplayTicksPerRate);
        EXPECT_EQ(ticksAtSteps, expected);
        EXPECT_EQ(counter->ticks, kDisplayTicksPerRate);
        onEvents = nullptr;
        counter->onCalculate = nullptr;
        run->Stop();
        counter->ticks = 0;
        status.clear();
    }
}

// While the timer makes up a pause only its last tick draws the live views and the hint box: they show the
// state, and drawing them once for each tick made up would let painting hold up the run again.
TEST_F(RunControl, TicksMadeUpDrawTheViewsOnlyOnce)
{
    int drawn = 0;
    run->OnDisplayTick = [&] { ++drawn; };
    startSlow();
    display.catchingUp = true;
    for (int i = 0; i < 3; ++i) {
        sim.Fire();
        display.Fire();
    }
    EXPECT_EQ(counter->ticks, 3);
    EXPECT_EQ(drawn, 0);
    display.catchingUp = false;
    sim.Fire();
    display.Fire();
    EXPECT_EQ(counter->ticks, 4);
    EXPECT_EQ(drawn, 1);
}

TEST_F(RunControl, RateText)
{
    SetNumberLocale(QLocale::c());
    const std::pair<int, const char*> cases[] = {
        {0, "0 Hz"},         {9999, "9999 Hz"},     {10000, "10.0 kHz"},    {12345, "12.3 kHz"},
        {12350, "12.4 kHz"}, {999949, "999.9 kHz"}, {999950, "1000.0 kHz"}, {2147483647, "2147484.0 kHz"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(TRunControl::RateText(n), text) << n;
    SetNumberLocale(QLocale(QLocale::German));
    EXPECT_EQ(TRunControl::RateText(10000), "10,0 kHz");
    SetNumberLocale(QLocale::system());
}

// A device waiting inside its step lets events through: a stop asked for there, by the circuit, the stop
// button or Esc, waits until the step returned.
TEST_F(RunControl, StopRequestFromInsideAStepWaitsForTheStep)
{
    const std::pair<const char*, std::function<void(TRunControl&)>> cases[] = {
        {"the stop component", [](TRunControl&) { RequestRunStop(); }},
        {"the stop button", [](TRunControl& run) { run.Stop(); }},
        {"Esc", [](TRunControl& run) { run.StopRunFromKey(); }},
    };
    auto* second = project.MainSheet()->AddNew<TestCounter>();
    int secondSteps = 0;
    second->onCalculate = [&] { ++secondSteps; };
    for (const auto& [name, stop] : cases) {
        SCOPED_TRACE(name);
        secondSteps = 0;
        startSlow();
        int steps = 0;
        counter->onCalculate = [&] {
            if (++steps == 2) {
                stop(*run);
                stop(*run); // asked twice: one stop
            }
            EXPECT_TRUE(RunActive()); // never torn down inside the step
        };
        sim.Fire();
        sim.Fire();
        EXPECT_FALSE(RunActive());
        EXPECT_EQ(secondSteps, 2); // the rest of the step ran
        EXPECT_FALSE(project.MainSheet()->Running);
        EXPECT_FALSE(sim.on);
        EXPECT_FALSE(StepUnderWay());
        counter->onCalculate = nullptr;
    }
}

// A device that waits in its start or its stop lets events through: a stop or a start asked for there comes
// once that start or stop returned, and the circuit is locked from before the start until after the stop.
TEST_F(RunControl, RequestsInsideTheStartOrTheStopComeOnceItReturned)
{
    auto* device = project.MainSheet()->AddNew<StartStopHook>();
    std::vector<bool> editing;
    run->SetEditingEnabled = [&](bool on) { editing.push_back(on); };
    struct Case {
        const char* name;
        bool inStart; // asked in the start, else in the stop
        std::function<void(TRunControl&)> ask;
        bool onAfter; // the run is on once that start or stop returned
    };
    const Case cases[] = {
        {"the stop component in the start", true, [](TRunControl&) { RequestRunStop(); }, false},
        {"the stop button in the start", true, [](TRunControl& r) { r.Stop(); }, false},
        {"Esc in the start", true, [](TRunControl& r) { r.StopRunFromKey(); }, false},
        {"F9 in the start", true, [](TRunControl& r) { r.StartRunFromKey(); }, true},
        {"the start button in the start", true, [](TRunControl& r) { r.StartSimulation(); }, true},
        {"F9 in the stop", false, [](TRunControl& r) { r.StartRunFromKey(); }, true},
        {"the start button in the stop", false, [](TRunControl& r) { r.StartSimulation(); }, true},
        {"Esc in the stop", false, [](TRunControl& r) { r.StopRunFromKey(); }, false},
        {"the stop button in the stop", false, [](TRunControl& r) { r.Stop(); }, false},
    };
    run->SetSpeedMode(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editing.clear();
        int starts = 0, stops = 0;
        bool asked = false;
        const auto inside = [&](bool start) {
            start ? ++starts : ++stops;
            // Locked before the device starts, until after it stopped.
            ASSERT_FALSE(editing.empty());
            EXPECT_FALSE(editing.back());
            if (asked || start != c.inStart)
                return;
            asked = true;
            const bool wasOn = RunActive();
            c.ask(*run);
            c.ask(*run); // asked twice: once
            EXPECT_EQ(RunActive(), wasOn);
            EXPECT_EQ(status, start ? "Start..." : "---");
        };
        device->onStart = [&] { inside(true); };
        device->onStop = [&] { inside(false); };
        run->StartSimulation();
        if (!c.inStart) {
            ASSERT_TRUE(RunActive());
            run->Stop();
        }
        EXPECT_TRUE(asked);
        EXPECT_FALSE(StepUnderWay());
        EXPECT_EQ(RunActive(), c.onAfter);
        const bool again = !c.inStart && c.onAfter;
        EXPECT_EQ(starts, again ? 2 : 1);
        EXPECT_EQ(stops, c.inStart && !c.onAfter ? 1 : c.inStart ? 0 : 1);
        run->Stop();
        EXPECT_FALSE(RunActive());
        EXPECT_EQ(editing,
                  again ? (std::vector<bool>{false, true, false, true}) : (std::vector<bool>{false, true}));
        device->onStart = device->onStop = nullptr;
    }
}

TEST_F(RunControl, StartAndStopOrderWithPanelStatesAndServers)
{
    FakePanel panel;
    SetFrontPanel(&panel);
    auto server = std::make_shared<FakeServer>();
    auto pureServer = std::make_shared<FakeServer>();
    GetTcpRegistries()->Servers.Add(server);
    GetTcpRegistries()->PureServers.Add(pureServer);
    GetTcpRegistries()->Clients.Add(std::make_shared<FakeServer>());
    QDir().mkpath(dir.path() + "/p");
    project.SaveProject(dir.path() + "/p/Demo.prj");
    // As the program notes it once the project is saved: the counter's state is in the counter's section.
    NoteStoredStateSections(*project.MainSheet(), dir.path() + "/p/Demo.prj");

    // A state saved by an earlier run is restored at start.
    {
        IniFile states(dir.path() + "/p/DEMO_Default.set");
        states.WriteInteger("MAIN." + QString::fromLatin1(counter->Designator().c_str()), "Z", 40);
    }
    startSlow();
    EXPECT_EQ(counter->count, 40);
    EXPECT_EQ(server->states, std::vector<bool>{true});
    EXPECT_EQ(pureServer->states, std::vector<bool>{true});
    sim.Fire();
    run->Stop();
    // The user's edits since the last stop reach the file before the start touches the panel.
    EXPECT_EQ(panel.calls, (QStringList{"edits Demo.prj", "run mode", "load Demo.prj", "connect", "save Demo.prj",
                                        "design mode"}));
    IniFile states(dir.path() + "/p/DEMO_Default.set");
    EXPECT_EQ(states.ReadInteger("MAIN." + QString::fromLatin1(counter->Designator().c_str()), "Z", 0), 41);
    EXPECT_EQ(server->states, (std::vector<bool>{true, false}));
    EXPECT_EQ(GetTcpRegistries()->Servers.Count(), 0);
    EXPECT_EQ(GetTcpRegistries()->Clients.Count(), 0);
    EXPECT_EQ(GetTcpRegistries()->PureServers.Count(), 0);

    // Without "Remember last setting" the elements are reset at start and at stop.
    panel.remember = false;
    panel.calls.clear();
    startSlow();
    run->Stop();
    EXPECT_EQ(panel.calls, (QStringList{"run mode", "reset", "connect", "design mode", "reset"}));
}

TEST_F(RunControl, StartSavesBackupKeepsTheNameAndPreparesOnce)
{
    QStringList recent;
    project.OnAddRecentFile = [&](const QString& p) { recent << QFileInfo(p).fileName(); };
    startSlow();
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/Backup.prj"));
    EXPECT_TRUE(project.FileName().isEmpty());
    EXPECT_EQ(recent, QStringList{"Backup.prj"});
    sim.Fire();
    QFile::remove(dir.path() + "/Backup.prj");
    run->StartSimulation(); // a second start only saves the backup again
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/Backup.prj"));
    EXPECT_EQ(counter->resets, 1);
    EXPECT_EQ(counter->count, 1);
    run->Stop();
    // No project file: the states go to the unsaved stand-in in the program folder.
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/UNSAVED_Default.set"));
}

TEST_F(RunControl, RuntimeModeReadsHardwareInsteadOfBackupAndStaysLocked)
{
    SetRuntimeMode(true);
    int hardwareReads = 0;
    std::vector<bool> editing;
    run->ReadHardwareIni = [&] { ++hardwareReads; };
    run->SetEditingEnabled = [&](bool on) { editing.push_back(on); };
    startSlow();
    run->Stop();
    EXPECT_EQ(hardwareReads, 1);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/Backup.prj"));
    EXPECT_EQ(editing, std::vector<bool>{false});
}

TEST_F(RunControl, StopWithoutRunOnlyDisablesTheSimTimer)
{
    sim.on = true;
    display.on = true;
    run->Stop();
    EXPECT_FALSE(sim.on);
    EXPECT_TRUE(display.on);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/UNSAVED_Default.set"));
}

TEST_F(RunControl, StartButtonStartsOnTheMouseMoveAfterItsClick)
{
    run->SetSpeedMode(false);
    run->StartMouseMove();
    EXPECT_FALSE(RunActive());
    run->StartClick();
    EXPECT_TRUE(run->StartPending());
    run->StartMouseMove();
    EXPECT_TRUE(RunActive());
    EXPECT_FALSE(run->StartPending());
    run->StopRunFromKey();
    EXPECT_FALSE(RunActive());
}

TEST_F(RunControl, HintTextShowsNumbersAndTexts)
{
    SetNumberLocale(QLocale::c());
    TBauteilPin number;
    number.Name = "Q";
    number.Value = 2.5L;
    EXPECT_EQ(TRunControl::PinHintText(number), "Q = 2.5");
    TBauteilPin text;
    text.Name = "$T";
    text.Text = "abc";
    EXPECT_EQ(TRunControl::PinHintText(text), "$T = abc");
    SetNumberLocale(QLocale::system());
}

// What the run's own work tells the user (a failure in a step, the start or the stop) never waits for an
// answer while the run is on, starting or stopping, and each text comes once per run; outside a run it is an
// ordinary box.
TEST_F(RunControl, RunMessagesHoldNothingAndComeOncePerRun)
{
    MessageCapture messages;
    auto* device = project.MainSheet()->AddNew<StartStopHook>();
    auto tell = [](const char* text) {
        return [text] { ShowRunMessage(QString::fromLatin1(text), "Test"); };
    };
    device->onStart = tell("failed");
    device->onStop = tell("stop failed");
    counter->onCalculate = tell("failed");

    tell("failed")();
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_FALSE(messages.messages()[0].modeless) << "outside a run";
    messages.clear();

    for (int r = 1; r <= 2; ++r) {
        SCOPED_TRACE(r);
        startSlow();
        sim.Fire();
        sim.Fire();
        tell("other")(); // a hot key's failure during the run
        run->Stop();
        // The start's failure, the same in both steps, is told once; the stop's and the other one once each.
        std::vector<std::string> told;
        for (const MessageRequest& m : messages.messages()) {
            EXPECT_TRUE(m.modeless) << m.text.toStdString();
            EXPECT_EQ(m.caption, "Test");
            told.push_back(m.text.toStdString());
        }
        EXPECT_EQ(told, (std::vector<std::string>{"failed", "other", "stop failed"}));
        messages.clear();
    }
}
