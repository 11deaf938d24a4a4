#pragma once
// Whether a run is on, program-wide. Property pages hide their options section during a run, symbols draw live
// states only while one is on.

namespace mx {

bool RunActive();
void SetRunActive(bool active);

// The run uses the "Fast" speed mode (steps in a loop without timer); device waits then poll without sleeping.
bool FastMode();
void SetFastMode(bool fast);

} // namespace mx
