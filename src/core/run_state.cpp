#include "core/run_state.h"

namespace mx {

namespace {
bool g_runActive = false;
}

bool RunActive() { return g_runActive; }
void SetRunActive(bool active) { g_runActive = active; }

} // namespace mx
