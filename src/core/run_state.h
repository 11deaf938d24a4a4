#pragma once
// Whether a run is on, program-wide. Property pages hide their options section during a run, symbols draw live
// states only while one is on.

namespace mx {

bool RunActive();
void SetRunActive(bool active);

} // namespace mx
