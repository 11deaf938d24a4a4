#pragma once
// Run control: starts and stops the run of the main sheet and paces it. "Fast" steps in a loop and lets
// pending events through every half millisecond, so that every timer down to 1 ms keeps its period (the clock
// is looked at after a number of steps that follows their cost, and after any step in which the clock beat,
// a step that took long, so that windows paint and a stop acts as soon as it returned; the 1 ms timer stays on
// but its ticks inside the loop do nothing); "Slow" runs one step per tick of a 1 ms timer (a pass, a step, a
// pass); a 50 ms timer drives the components' ticks, the live views and the steps-per-second display. The timers
// tick once for every period that passed on the clock, a pause made up at once, so both keep time. Everything
// runs on the main thread.
// The run's own event pass never steps the circuit, however long it or a step before it took: the periods a long
// step held up are the run loop's to make up, each after a pass. A click or key the pass handles may open a
// dialog, a menu or a question, whose event loop then stands inside the pass; so may one a device's wait inside
// a step lets through. A 1 ms tick that comes in such an event loop (the thread's loop level grew since the loop
// went away from its steps) once the loop has been away for longer than a period steps the circuit itself
// ("Fast" a slice of half a millisecond, "Slow" one step), without a pass of its own and never inside a step
// begun where the loop stands (a device's wait in a step steps the circuit at each pass, so its steps go on; one
// in a device's start or stop steps nothing), so that nothing a user opens holds the run.
// The timers are injected, so tests drive the ticks themselves.

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>

namespace mx {

class TProject;
class TPlatine;
class TBauteilPin;

// A periodic timer whose ticks arrive on the main thread, one for every period that passed since it was
// enabled (ticks a pause held up come at once, one after the other); a disabled timer delivers no further ticks.
class IRunTimer {
public:
    virtual ~IRunTimer() = default;
    // Enabling a disabled timer starts its periods from now.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    // During a tick: more ticks are due at once (the timer makes up a pause).
    virtual bool CatchingUp() const { return false; }
    // Called on every tick; set by the run control.
    std::function<void()> OnTimer;
    // A tick falling due while the handler of an earlier one has not returned (it let events through and a
    // dialog's event loop runs there) comes at once, inside that handler, when `wanted` says so; otherwise once
    // the handler returned. The run control asks for it on its 1 ms timer.
    virtual void SetNestedTicks(std::function<bool()> wanted) { (void)wanted; }
};

inline constexpr int kDisplayTimerMs = 50;
inline constexpr int kSimTimerMs = 1;
// Fast loop: events once this much time has passed; below the shortest timer period (1 ms), so that no tick
// is lost between two passes.
inline constexpr int kFastEventsUs = 500;
// Fast loop: the clock is looked at about this often, after at most this many steps.
inline constexpr int kFastCheckMinUs = 50;
inline constexpr int kFastCheckMaxUs = 200;
inline constexpr int kFastMaxStepsPerCheck = 16384;
// A tick inside a nested event loop (a dialog or a menu opened from the run's own event pass) steps for at most
// this long, the ticks of a pause made up at once included, so that the loop's window keeps the rest.
inline constexpr int kNestedStepsUs = 500;
// Slow tick: a pass, a step, a pass. One pass handles every pending event; more only cost time (at a few
// microseconds each, a hundred before and after each step kept the slow mode at half its rate).
inline constexpr int kSlowEventPasses = 1;
inline constexpr int kDisplayTicksPerRate = 20; // 20 × 50 ms: the rate display once a second

class TRunControl {
public:
    TRunControl(TProject& project, IRunTimer& displayTimer, IRunTimer& simTimer);
    ~TRunControl();
    TRunControl(const TRunControl&) = delete;
    TRunControl& operator=(const TRunControl&) = delete;

    // ---- hooks (all optional) ----
    // Processes pending events once (the shell: QCoreApplication::processEvents).
    std::function<void()> ProcessEvents;
    // True while the main window's close timer runs: the timers then do nothing.
    std::function<bool()> IsClosing;
    std::function<void(const QString&)> OnStatusText;
    std::function<void(bool enabled)> SetEditingEnabled;
    // Runtime mode: read "Settings\HARDWARE.INI" into the hardware components before a start.
    std::function<void()> ReadHardwareIni;
    // The window's part of a start (after the panel went into run mode) and of a stop (after
    // FinishSimulation): cursors, buttons, repaints.
    std::function<void()> OnRunStarted;
    std::function<void()> OnRunStopped;
    // After each 50 ms tick of a run: live views and the hint box of the hover pin.
    std::function<void()> OnDisplayTick;
    // The start and stop buttons follow F9 and Esc.
    std::function<void()> OnShowStartPressed;
    std::function<void()> OnShowStopPressed;

    // ---- commands ----
    // The start button: a click only arms the start; the next mouse move over the button starts.
    void StartClick() { m_startPending = true; }
    void StartMouseMove();
    bool StartPending() const { return m_startPending; }
    // F9, the panel's start request, " /RUN".
    void StartRunFromKey();
    // Esc, the panel's stop request, the stop component.
    void StopRunFromKey();
    // Start: backup save (editor) or hardware read (runtime) on every request; the rest only when idle.
    // In "Fast" mode it returns when the run stops or the mode changes to "Slow".
    void StartSimulation();
    void RunFastLoop();
    // The stop button. Every stop asked for from inside a step, a tick, the start or the stop (a device that
    // waits lets events through) happens once that returned; one asked for inside the stop leaves the stop's
    // waits alone.
    void Stop();
    // A stop asked for from anywhere, as Esc asks for it.
    void RequestStop() { stopRequested(); }

    // The speed box: true "Fast", false "Slow"; persisted in "Settings\SPEED.INI" [Speed] Fast.
    bool FastMode() const { return m_fast; }
    void SetSpeedMode(bool fast);
    // Reads the speed mode (default "Fast") without entering the loop.
    void LoadSpeedMode();

    // Timer handlers.
    void SimTimerTick();
    void DisplayTimerTick();

    // Run states of every component in the project's run-state file.
    void SaveComponentStates();
    void LoadComponentStates();

    int StepsPerSecond() const { return m_stepsPerSecond; }
    // "9999 Hz"; from 10000 on the rate in kHz with one decimal and the locale's separator ("12.3 kHz").
    static QString RateText(int stepsPerSecond);
    // "<pin name> = <value>": the text of a "$" pin, the number of any other.
    static QString PinHintText(const TBauteilPin& pin);

private:
    TPlatine* sheet() const;
    bool closing() const { return IsClosing && IsClosing(); }
    // The run's own event pass; the loop is away from its steps meanwhile. It steps nothing itself; repeated
    // while a component tick, or a step under a dialog it opened, ran inside it.
    void events();
    // Runs a step or tick; what was asked for inside it that tears the run down runs once it returned.
    template <class F> void guarded(F&& work);
    // The work that waited for a step or the start (a dialog among it); the loop is away meanwhile.
    void workAfterStep();
    // The run's loop has been away from its steps (in its event pass, in work that waited for a step, or in a
    // device's wait) for longer than a period, and a dialog's or a menu's event loop runs there.
    bool loopHeld() const;
    // A 1 ms tick inside such an event loop steps the circuit itself: "Fast" a slice, "Slow" one step.
    void nestedTick();
    // Asked for inside a step, a start or a stop: the command runs once that returned; true then.
    bool later(void (TRunControl::*command)());
    void stopRequested();
    void deferStop();
    // Fast loop: called when the steps between two looks at the clock are done, or the clock beat; true when
    // events are due.
    bool fastEventsDue();
    // The components' 50 ms ticks: each needs a step after the one before (a clock toggled twice between two
    // steps shows no edge), so a tick with no step since the last one is owed and runs after the next step.
    void componentTick(TPlatine* main);
    void payOwedTick()
    {
        if (m_ticksOwed > 0)
            payOwedTickNow();
    }
    void payOwedTickNow();

    TProject& m_project;
    IRunTimer& m_display;
    IRunTimer& m_sim;
    bool m_fast = true;
    bool m_startPending = false;
    bool m_inSlowTick = false;
    bool m_fastLoopDue = false; // "Fast" chosen inside a step: the next 1 ms tick enters the loop
    int m_fastLoops = 0; // fast loops running (a speed change inside one enters another)
    // The ticks inside a nested event loop: a burst (a pause made up at once) under way, and when it began.
    bool m_nestedBurst = false;
    std::int64_t m_burstStart = 0;
    // Steps and ticks run since the last event pass began: a pass in which one ran is followed by another.
    int m_stepsSincePass = 0;
    int m_displayTicks = 0;
    std::int64_t m_tickedAtStep = -1; // the main sheet's step count at the last component tick, -1 none
    int m_ticksOwed = 0;
    int m_stepsPerSecond = 0;
    bool m_deferredStop = false;
    // The deferred stop is queued program-wide; it does nothing once this run control is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Fast loop pacing, in performance-counter counts: the last event pass, the last look at the clock (and the
    // clock's beat then), the steps between looks and those left until the next, and the thresholds.
    std::int64_t m_lastEvents = 0;
    std::int64_t m_lastCheck = 0;
    std::uint32_t m_beatAtCheck = 0;
    int m_checkEvery = 1;
    int m_stepsLeft = 1;
    std::int64_t m_eventCounts = 0;
    std::int64_t m_checkSoonCounts = 0;
    std::int64_t m_checkLateCounts = 0;
};

} // namespace mx
