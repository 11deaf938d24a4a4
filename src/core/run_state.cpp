#include "core/run_state.h"

namespace mx {

namespace {
bool g_runActive = false;
bool g_fastMode = false;
int g_timerHolds = 0;
} // namespace

bool RunActive() { return g_runActive; }
void SetRunActive(bool active) { g_runActive = active; }
bool FastMode() { return g_fastMode; }
void SetFastMode(bool fast) { g_fastMode = fast; }
bool RunTimersHeld() { return g_timerHolds > 0; }
ScopedRunTimerHold::ScopedRunTimerHold() { ++g_timerHolds; }
ScopedRunTimerHold::~ScopedRunTimerHold() { --g_timerHolds; }

} // namespace mx
