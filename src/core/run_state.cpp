#include "core/run_state.h"

#include <deque>
#include <utility>

namespace mx {

namespace {
bool g_runActive = false;
bool g_fastMode = false;
int g_timerHolds = 0;
int g_steps = 0;
std::deque<std::function<void()>>& afterStep()
{
    static std::deque<std::function<void()>> work;
    return work;
}
} // namespace

bool RunActive() { return g_runActive; }
void SetRunActive(bool active) { g_runActive = active; }
bool FastMode() { return g_fastMode; }
void SetFastMode(bool fast) { g_fastMode = fast; }
bool RunTimersHeld() { return g_timerHolds > 0; }
ScopedRunTimerHold::ScopedRunTimerHold() { ++g_timerHolds; }
ScopedRunTimerHold::~ScopedRunTimerHold() { --g_timerHolds; }

bool StepUnderWay() { return g_steps > 0; }
StepScope::StepScope() { ++g_steps; }
StepScope::~StepScope() { --g_steps; }

void AfterStep(std::function<void()> work)
{
    if (!work)
        return;
    if (g_steps > 0) {
        afterStep().push_back(std::move(work));
        return;
    }
    work();
}

void RunWorkAfterStep()
{
    // Taken one at a time: a piece of work may run steps itself (a dialog's event loop lets ticks through),
    // and what comes after it keeps its place.
    auto& queue = afterStep();
    while (g_steps == 0 && !queue.empty()) {
        const std::function<void()> work = std::move(queue.front());
        queue.pop_front();
        work();
    }
}

} // namespace mx
