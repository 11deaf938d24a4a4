#pragma once
// Whether a run is on, program-wide. Property pages hide their options section during a run, symbols draw live
// states only while one is on.

namespace mx {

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

} // namespace mx
