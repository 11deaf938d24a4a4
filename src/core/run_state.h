#pragma once
// Whether a run is on, program-wide. Property pages hide their options section during a run, symbols draw live
// states only while one is on.

#include <cstdint>
#include <functional>

#include <QString>

#include "platform/message.h"

namespace mx {

class TIOBauteil;

bool RunActive();
void SetRunActive(bool active);

// The run uses the "Fast" speed mode (steps in a loop without timer); device waits then poll without sleeping.
bool FastMode();
void SetFastMode(bool fast);

// While held (holds count), the run's timers step nothing: a device's window that lets window events through
// while it talks to its hardware keeps the run from stepping meanwhile.
bool RunTimersHeld();
class ScopedRunTimerHold {
public:
    ScopedRunTimerHold();
    ~ScopedRunTimerHold();
    ScopedRunTimerHold(const ScopedRunTimerHold&) = delete;
    ScopedRunTimerHold& operator=(const ScopedRunTimerHold&) = delete;
};

// A step or tick of the run, or the run's start or stop, is under way (the run control makes each inside a
// StepScope). A device that waits inside its step, its start or its stop lets events through; whatever they
// ask for that tears the run down or frees the project (a stop, a start, closing, a dialog that releases the
// devices) must wait until that returned: the rest of it would run on what was freed.
// Inline: the fast loop passes here at every step.
namespace detail {
extern int g_stepsUnderWay;
extern int g_stopsUnderWay;
extern bool g_workAfterStep;
void RunQueuedWork();
} // namespace detail
inline bool StepUnderWay() { return detail::g_stepsUnderWay > 0; }
class StepScope {
public:
    StepScope() { ++detail::g_stepsUnderWay; }
    ~StepScope() { --detail::g_stepsUnderWay; }
    StepScope(const StepScope&) = delete;
    StepScope& operator=(const StepScope&) = delete;
};
// The devices are being stopped: the run's stop, or their release around a dialog during the run. Their waits
// there are the stop's work (a relay card's pause after it switched its outputs off, a peer's answer to a last
// frame): a stop asked for meanwhile is the one under way and ends none of them (RunStopAsked stays as it is).
inline bool StopUnderWay() { return detail::g_stopsUnderWay > 0; }
class StopScope {
public:
    StopScope() { ++detail::g_stopsUnderWay; }
    ~StopScope() { --detail::g_stopsUnderWay; }
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    StepScope m_step;
};
// Runs work at once when nothing is under way, otherwise once the outermost scope returned, in the order
// asked.
void AfterStep(std::function<void()> work);
// Work that opens a window (a dialog, a page, a file dialog): once the step under way returned, after all other
// work that waits (a stop asked for meanwhile comes first), and never inside an event loop that stands in the
// run's work, a window such work opened or a pass in which the run control steps the circuit under a dialog
// (ScopedWindowsWait): there it waits for the run's own loop, so that one window never opens over another.
void WindowAfterStep(std::function<void()> open);
// The run stopped: a window still waiting (the stop came where windows wait) was the run's, and goes.
void ForgetWindowsAfterStep();
// While one stands, work that opens a window waits.
class ScopedWindowsWait {
public:
    ScopedWindowsWait();
    ~ScopedWindowsWait();
    ScopedWindowsWait(const ScopedWindowsWait&) = delete;
    ScopedWindowsWait& operator=(const ScopedWindowsWait&) = delete;
};

// Events let through away from the run's steps: the run's own event pass, the work that waited for a step, and
// a device's wait inside a step that steps the circuit itself. A dialog, a menu or a question opened there runs
// its event loop inside the scope, and the run control's 1 ms timer steps the circuit while it stands; the
// scope's own passes step nothing, however long they are held up (a step that took long is the run loop's to
// make up).
class AwayFromSteps {
public:
    AwayFromSteps();
    ~AwayFromSteps();
    AwayFromSteps(const AwayFromSteps&) = delete;
    AwayFromSteps& operator=(const AwayFromSteps&) = delete;

private:
    std::int64_t m_outerSince;
    int m_outerSteps;
    int m_outerLoops;
};
// How long the innermost of these scopes has stood (performance-counter counts); -1 outside every one.
std::int64_t AwayFromStepsFor();
// An event loop entered inside the innermost of these scopes runs now (a dialog's, a menu's, a question's:
// each runs one, a pass of events does not).
bool EventLoopStandsAway();
// The circuit may step where the innermost scope stands: no step began inside it since (a device's wait
// stands inside the step it waits in).
bool StepMayRunWhereAway();
// A message of the run's own work (a step or tick, the run's start or stop, a hot key during the run, a
// device's result): while a run is on, starting or stopping it is shown without holding the run (a box that
// is not modal; an unattended program goes on) and each cause once per run, from its start to the end of its
// stop; otherwise it is an ordinary message. Notices only: nothing in a run waits for an answer. A request's
// `cause` names one failing operation of one element or device (its texts may differ, by a time or a file
// name); without one the caption and the text are the cause.
void ShowRunMessage(const QString& text, const QString& caption = QString(), unsigned flags = 0);
void ShowRunMessage(MessageRequest request);
// What a run tells when a program it starts (a table's export, a program-start component) does not start;
// `who` is the element that started it (ReporterName).
QString ProgramNotStartedText(const QString& who, const QString& program);
// A component as a message names it: its label (else its type) and its designator, "Tabelle (TAB1)".
QString ReporterName(const TIOBauteil& component);
// A run starts: its messages are told again (the run control calls it before the circuit is prepared).
void ForgetRunMessages();
// The message layer asks the run where it is and who is at work (start-up installs both with the message
// boxes): any notice asked for while a run is on, on its way, starting or stopping is told as the run's
// message, the reporter at work (ReporterAtWork) its cause when it names none, and a question stands without
// holding the run.
void InstallRunMessages();
// Runs started in this program so far: work asked for during one run can tell whether that run is still on.
unsigned RunsStarted();

// A run the program was launched for (" /RUN", a compiled program) is on its way: while the program reads what
// that run needs (its libraries, the project) a notice is the run's message, as during the run's start, so the
// start waits for nobody. The scope ends before the run starts.
bool RunOnItsWay();
class ScopedRunOnItsWay {
public:
    ScopedRunOnItsWay();
    ~ScopedRunOnItsWay();
    ScopedRunOnItsWay(const ScopedRunOnItsWay&) = delete;
    ScopedRunOnItsWay& operator=(const ScopedRunOnItsWay&) = delete;
};

// A stop of the run was asked for while a step or the run's start was under way; it comes once that returned.
// A wait inside a step or the start (an answer from a peer, a device's pause) ends at once then, so that the stop
// waits for no peer. The run control sets it and clears it when the run stops; a stop asked for while one is
// under way (StopUnderWay) leaves it alone.
bool RunStopAsked();
void SetRunStopAsked(bool asked);

// Work waits for the step under way (or the start or stop).
inline bool WorkWaitsForStep() { return detail::g_workAfterStep; }
// Runs the work that waited for the step; does nothing while a step is under way (the run control calls it
// after each step and tick).
inline void RunWorkAfterStep()
{
    if (detail::g_workAfterStep && detail::g_stepsUnderWay == 0)
        detail::RunQueuedWork();
}

} // namespace mx
