#include "core/run_state.h"

#include <algorithm>
#include <deque>
#include <utility>

#include <QThread>

#include "core/component.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

namespace {
bool g_runActive = false;
unsigned g_runsStarted = 0;
bool g_fastMode = false;
int g_timerHolds = 0;
// The AwayFromSteps scopes open, and the innermost's start and the steps under way then.
int g_awayDepth = 0;
std::int64_t g_awaySince = 0;
int g_awaySteps = 0;
int g_awayLoops = 0; // the event loops running on the main thread when the innermost began
int g_runsOnTheirWay = 0;
bool g_stopAsked = false;
int g_windowsWait = 0;
using WorkQueue = std::deque<std::function<void()>>;
WorkQueue& queuedWork()
{
    static WorkQueue work;
    return work;
}
WorkQueue& queuedWindows()
{
    static WorkQueue windows;
    return windows;
}
bool workQueued()
{
    return !queuedWork().empty() || !queuedWindows().empty();
}
} // namespace

namespace detail {
int g_stepsUnderWay = 0;
int g_stopsUnderWay = 0;
bool g_workAfterStep = false;

void RunQueuedWork()
{
    // Taken one at a time: a piece of work may run steps itself (a dialog's event loop lets ticks through),
    // and what comes after it keeps its place. A window waits while other work waits, and while windows wait.
    while (g_stepsUnderWay == 0) {
        WorkQueue& plain = queuedWork();
        WorkQueue& windows = queuedWindows();
        const bool window = plain.empty();
        if (window && (windows.empty() || g_windowsWait > 0))
            break;
        WorkQueue& queue = window ? windows : plain;
        const std::function<void()> work = std::move(queue.front());
        queue.pop_front();
        g_workAfterStep = workQueued();
        if (window) {
            ScopedWindowsWait standing;
            work();
        } else {
            work();
        }
    }
}
} // namespace detail

bool RunActive() { return g_runActive; }
void SetRunActive(bool active)
{
    if (active && !g_runActive)
        ++g_runsStarted;
    g_runActive = active;
}
unsigned RunsStarted()
{
    return g_runsStarted;
}
bool RunStopAsked() { return g_stopAsked; }
void SetRunStopAsked(bool asked) { g_stopAsked = asked; }
bool RunOnItsWay() { return g_runsOnTheirWay > 0; }
ScopedRunOnItsWay::ScopedRunOnItsWay() { ++g_runsOnTheirWay; }
ScopedRunOnItsWay::~ScopedRunOnItsWay() { --g_runsOnTheirWay; }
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

void WindowAfterStep(std::function<void()> open)
{
    if (!open)
        return;
    if (StepUnderWay() || g_windowsWait > 0) {
        queuedWindows().push_back(std::move(open));
        detail::g_workAfterStep = true;
        return;
    }
    open();
}

void ForgetWindowsAfterStep()
{
    queuedWindows().clear();
    detail::g_workAfterStep = workQueued();
}

ScopedWindowsWait::ScopedWindowsWait() { ++g_windowsWait; }
ScopedWindowsWait::~ScopedWindowsWait() { --g_windowsWait; }

namespace {
// Each QEventLoop::exec (a dialog's, a menu's) adds one; a pass of events (processEvents) adds none.
int eventLoopsRunning()
{
    return QThread::currentThread()->loopLevel();
}
} // namespace

AwayFromSteps::AwayFromSteps() : m_outerSince(g_awaySince), m_outerSteps(g_awaySteps), m_outerLoops(g_awayLoops)
{
    g_awaySince = GetClock().PerformanceCounter();
    g_awaySteps = detail::g_stepsUnderWay;
    g_awayLoops = eventLoopsRunning();
    ++g_awayDepth;
}

AwayFromSteps::~AwayFromSteps()
{
    --g_awayDepth;
    g_awaySince = m_outerSince;
    g_awaySteps = m_outerSteps;
    g_awayLoops = m_outerLoops;
}

bool EventLoopStandsAway()
{
    return g_awayDepth > 0 && eventLoopsRunning() > g_awayLoops;
}

std::int64_t AwayFromStepsFor()
{
    return g_awayDepth > 0 ? GetClock().PerformanceCounter() - g_awaySince : -1;
}

bool StepMayRunWhereAway()
{
    return g_awayDepth > 0 && detail::g_stepsUnderWay == g_awaySteps;
}

void ShowRunMessage(const QString& text, const QString& caption, unsigned flags)
{
    ShowRunMessage(MessageRequest{text, caption, flags});
}

void ShowRunMessage(MessageRequest request)
{
    request.flags &= ~0xFu;
    if (!RunActive() && !StepUnderWay()) {
        request.cause.clear();
        ShowMessage(request);
        return;
    }
    TellRunMessage(std::move(request));
}

QString ProgramNotStartedText(const QString& who, const QString& program)
{
    const QString text = Lang3Q("Das Programm konnte nicht gestartet werden: ", "The program could not be started: ",
                                "Le programme n´a pas pu être démarré : ") +
                         program;
    return who.isEmpty() ? text : who + QStringLiteral(": ") + text;
}

QString ReporterName(const TIOBauteil& component)
{
    AnsiString name = component.GetLabel();
    // A label left as the type name holds its line break as a blank: the type name is joined as below.
    AnsiString typeName = component.GetDisplayName();
    std::replace(typeName.begin(), typeName.end(), '\r', ' ');
    if (name.empty() || name == typeName)
        name = component.GetDisplayName();
    // A two-line type name reads on one line: "Messwert-\rRekorder" as "Messwert-Rekorder", "Enregistreur\rde
    // données" as "Enregistreur de données".
    for (std::size_t at = name.find_first_of("\r\n"); at != AnsiString::npos; at = name.find_first_of("\r\n", at)) {
        const std::size_t end = name.find_first_not_of("\r\n", at);
        const std::size_t length = (end == AnsiString::npos ? name.size() : end) - at;
        if (at > 0 && name[at - 1] == '-')
            name.erase(at, length);
        else
            name.replace(at, length, " ");
    }
    const AnsiString designator = component.Designator();
    if (designator.empty() || designator == name)
        return AnsiToQ(name);
    return AnsiToQ(name.empty() ? designator : name + " (" + designator + ")");
}

void ForgetRunMessages()
{
    ForgetToldRunMessages();
}

void InstallRunMessages()
{
    SetRunMomentQuery([] {
        if (StepUnderWay() || RunOnItsWay())
            return RunMoment::Inside;
        return RunActive() ? RunMoment::Between : RunMoment::None;
    });
    SetMessageReporterQuery([] { return ReporterAtWork(); });
}

} // namespace mx
