#include "core/run_state.h"

#include <deque>
#include <set>
#include <utility>

#include "platform/message.h"

namespace mx {

namespace {
bool g_runActive = false;
bool g_fastMode = false;
int g_timerHolds = 0;
std::deque<std::function<void()>>& queuedWork()
{
    static std::deque<std::function<void()>> work;
    return work;
}
std::set<std::pair<QString, QString>>& runMessagesShown()
{
    static std::set<std::pair<QString, QString>> shown;
    return shown;
}
} // namespace

namespace detail {
int g_stepsUnderWay = 0;
bool g_workAfterStep = false;

void RunQueuedWork()
{
    // Taken one at a time: a piece of work may run steps itself (a dialog's event loop lets ticks through),
    // and what comes after it keeps its place.
    auto& queue = queuedWork();
    while (g_stepsUnderWay == 0 && !queue.empty()) {
        const std::function<void()> work = std::move(queue.front());
        queue.pop_front();
        g_workAfterStep = !queue.empty();
        work();
    }
}
} // namespace detail

bool RunActive() { return g_runActive; }
void SetRunActive(bool active)
{
    g_runActive = active;
}
bool FastMode() { return g_fastMode; }
void SetFastMode(bool fast) { g_fastMode = fast; }
bool RunTimersHeld() { return g_timerHolds > 0; }
ScopedRunTimerHold::ScopedRunTimerHold() { ++g_timerHolds; }
ScopedRunTimerHold::~ScopedRunTimerHold() { --g_timerHolds; }

void AfterStep(std::function<void()> work)
{
    if (!work)
        return;
    if (StepUnderWay()) {
        queuedWork().push_back(std::move(work));
        detail::g_workAfterStep = true;
        return;
    }
    work();
}

void ShowRunMessage(const QString& text, const QString& caption, unsigned flags)
{
    MessageRequest request{text, caption, flags & ~0xFu};
    if (!RunActive() && !StepUnderWay()) {
        ShowMessage(request);
        return;
    }
    if (!runMessagesShown().insert({caption, text}).second)
        return;
    request.modeless = true;
    ShowMessage(request);
}

void ForgetRunMessages()
{
    runMessagesShown().clear();
}

} // namespace mx
