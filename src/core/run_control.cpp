#include "core/run_control.h"

#include <QLatin1String>

#include "core/component.h"
#include "core/folders.h"
#include "core/front_services.h"
#include "core/numtext.h"
#include "core/project_file.h"
#include "core/run_requests.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/state_sections.h"
#include "core/stream.h"
#include "core/tcp_registries.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

namespace {

constexpr const char* kSpeedIni = "Settings\\SPEED.INI";

} // namespace

TRunControl::TRunControl(TProject& project, IRunTimer& displayTimer, IRunTimer& simTimer)
    : m_project(project), m_display(displayTimer), m_sim(simTimer)
{
    m_display.OnTimer = [this] { DisplayTimerTick(); };
    m_sim.OnTimer = [this] { SimTimerTick(); };
    m_sim.SetNestedTicks([this] { return loopHeld(); });
    SetRunStopHandler([this] { stopRequested(); });
}

TRunControl::~TRunControl()
{
    SetRunStopHandler(nullptr);
    m_display.OnTimer = nullptr;
    m_sim.OnTimer = nullptr;
    m_sim.SetNestedTicks(nullptr);
}

TPlatine* TRunControl::sheet() const
{
    return m_project.MainSheet();
}

namespace {

std::int64_t usToCounts(std::int64_t us)
{
    return PerfFrequency() * us / 1000000;
}

} // namespace

void TRunControl::events()
{
    if (!ProcessEvents)
        return;
    // The pass steps nothing itself, however long it is held up, so that the windows paint and a stop acts
    // after every step. A component tick in it, or steps under a dialog it opened, may take long: what the user
    // did meanwhile is queued behind them, and another pass takes it before the loop's next step.
    do {
        m_stepsSincePass = 0;
        AwayFromSteps away;
        ProcessEvents();
    } while (m_stepsSincePass > 0 && RunActive());
}

template <class F> void TRunControl::guarded(F&& work)
{
    {
        StepScope step;
        ++m_stepsSincePass;
        work();
    }
    workAfterStep();
}

void TRunControl::workAfterStep()
{
    // Read at every step of the fast loop: the clock only when work waits.
    if (!WorkWaitsForStep())
        return;
    AwayFromSteps away;
    RunWorkAfterStep();
}

bool TRunControl::loopHeld() const
{
    // A pass that stands no event loop of its own is the run's: its ticks step nothing, and what a long step
    // held up is made up by the run loop (the fast loop's next steps, the 1 ms timer's ticks made up at once).
    return EventLoopStandsAway() && AwayFromStepsFor() >= usToCounts(kSimTimerMs * 1000);
}

void TRunControl::stopRequested()
{
    StopRunFromKey();
}

void TRunControl::deferStop()
{
    // Tearing the run down from inside a step would free what the rest of that step still runs on (its
    // records, its pins, the stopped components): the stop waits until the step returned.
    if (m_deferredStop)
        return;
    m_deferredStop = true;
    // A wait in the step or the start ends at once; the stop's own waits are what was asked for.
    if (!StopUnderWay())
        SetRunStopAsked(true);
    AfterStep([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        m_deferredStop = false;
        StopRunFromKey();
    });
}

bool TRunControl::later(void (TRunControl::*command)())
{
    if (!StepUnderWay())
        return false;
    AfterStep([this, command, alive = std::weak_ptr<bool>(m_alive)] {
        if (!alive.expired())
            (this->*command)();
    });
    return true;
}

void TRunControl::StartMouseMove()
{
    if (m_startPending)
        StartSimulation();
}

void TRunControl::StartRunFromKey()
{
    if (RunActive())
        return;
    // Asked for while the run starts or stops (a device waits there and lets the key through): once that
    // returned, the run is on, or off and can start.
    if (later(&TRunControl::StartRunFromKey))
        return;
    if (OnShowStartPressed)
        OnShowStartPressed();
    StartSimulation();
}

void TRunControl::StopRunFromKey()
{
    // Also while the run starts: the stop comes once the start returned.
    if (StepUnderWay()) {
        deferStop();
        return;
    }
    if (!RunActive())
        return;
    Stop();
    if (OnShowStopPressed)
        OnShowStopPressed();
}

void TRunControl::StartSimulation()
{
    // A start nested in another start, or in a stop, would prepare the circuit under the devices that wait.
    if (later(&TRunControl::StartSimulation))
        return;
    IFrontPanel* panel = FrontPanel();
    // The backup is a copy: the project file is untouched whether it could be written or not, and the run
    // starts. A failure is told as the run's message.
    QString backupError;
    if (!IsRuntimeMode()) {
        const QString previous = m_project.FileName();
        const QString backup = WritableProgramPath(QLatin1String(kBackupFileName));
        try {
            m_project.SaveProject(backup);
            // The backup is the project with its run state: opened and run, it starts from what this project
            // left, never from what an earlier backup's runs (another project's) left in its file.
            backupError = CopyRunStateFile(previous, backup);
        } catch (const std::exception& e) {
            backupError = QString::fromUtf8(e.what());
        }
        m_project.SetProjectFileName(previous);
    } else if (ReadHardwareIni) {
        ReadHardwareIni();
    }
    m_startPending = false;
    const auto tellBackupError = [&backupError] {
        if (!backupError.isEmpty())
            ShowRunMessage(backupError, QLatin1String(kProgramTitle), MB_ICONERROR);
    };
    if (RunActive()) {
        tellBackupError();
        return;
    }

    TPlatine* main = sheet();
    if (!main)
        return;
    ForgetRunMessages();
    SetRunStopAsked(false);
    const QString statePath = StateProjectPath(m_project.FileName());
    // Before anything of the start touches the panel: what the user set since the last stop is what the run
    // starts with.
    if (panel && panel->RememberLastSetting())
        panel->SaveEditedSettings(statePath);
    {
        // A device that waits in its start lets events through: what they ask for waits until the run is on.
        StepScope starting;
        tellBackupError();
        if (OnStatusText)
            OnStatusText(QStringLiteral("Start..."));
        // The circuit is locked before its devices start, not after: an edit, or a project closed, during a
        // device's start would free what the start runs on.
        if (SetEditingEnabled)
            SetEditingEnabled(false);
        main->PrepareSimulation();
        m_stepsPerSecond = 0;
        main->StepRate = 0;
        if (panel)
            panel->SetRunMode(true);
        main->StepCounter = 0;
        m_displayTicks = 0;
        m_tickedAtStep = -1;
        m_ticksOwed = 0;
        m_nestedBurst = false;

        m_display.SetEnabled(true);
        SetRunActive(true);
        m_sim.SetEnabled(true);
        main->Running = true;
        if (OnRunStarted)
            OnRunStarted();

        if (panel) {
            if (panel->RememberLastSetting())
                panel->LoadDefaultSettings(statePath);
            else
                panel->ResetElementsToDefault();
        }
        LoadComponentStates();
        ActivateTcpServers();
        if (panel)
            panel->ConnectWebServer();
    }
    workAfterStep();
    if (m_fast)
        RunFastLoop();
}

void TRunControl::RunFastLoop()
{
    // Thresholds in performance-counter counts, worked out once per loop.
    m_eventCounts = usToCounts(kFastEventsUs);
    m_checkSoonCounts = usToCounts(kFastCheckMinUs);
    m_checkLateCounts = usToCounts(kFastCheckMaxUs);
    // The beat tells a step that took long at the cost of a memory load; the clock itself is read only when the
    // steps between two looks are done or the beat moved.
    const ScopedClockBeats beating;
    m_lastEvents = m_lastCheck = GetClock().PerformanceCounter();
    m_beatAtCheck = ClockBeats();
    m_checkEvery = m_stepsLeft = 1;
    ++m_fastLoops;
    struct Leave {
        int& loops;
        ~Leave() { --loops; }
    } leave{m_fastLoops};
    // Only an event handler can replace the main sheet: it is looked up again after each event pass.
    TPlatine* main = sheet();
    while (main && RunActive() && m_fast) {
        guarded([main] { main->StepSheet(); });
        payOwedTick();
        // The clock is looked at once the steps between two looks are done, and at once after a step in which
        // the clock beat: a step that took long (a network wait, a large file) is followed by the event pass,
        // not by the rest of a count made while the steps were short, each of which may take as long.
        // The stop may have come from inside the step: a stopped run lets no events through (the loop's test
        // ends it).
        const bool look = --m_stepsLeft == 0 || ClockBeats() != m_beatAtCheck;
        if (look && RunActive() && fastEventsDue()) {
            events();
            main = sheet();
        }
    }
}

bool TRunControl::fastEventsDue()
{
    const std::int64_t now = GetClock().PerformanceCounter();
    // The clock is looked at every 50 to 200 µs whatever a step costs: more steps between looks while they come
    // sooner; after every step once a look came later, until they come sooner again. A look the beat brought
    // forward says nothing about the count.
    const std::int64_t sinceCheck = now - m_lastCheck;
    m_lastCheck = now;
    m_beatAtCheck = ClockBeats();
    if (sinceCheck > m_checkLateCounts)
        m_checkEvery = 1;
    else if (sinceCheck < m_checkSoonCounts && m_stepsLeft == 0 && m_checkEvery < kFastMaxStepsPerCheck)
        m_checkEvery *= 2;
    m_stepsLeft = m_checkEvery;
    if (now - m_lastEvents < m_eventCounts)
        return false;
    m_lastEvents = now;
    return true;
}

void TRunControl::Stop()
{
    // Inside a step, or while the run starts or stops: once that returned.
    if (StepUnderWay()) {
        deferStop();
        return;
    }
    m_sim.SetEnabled(false);
    // The devices' waits in their stop are the stop's own.
    SetRunStopAsked(false);
    if (!RunActive())
        return;
    {
        // A device that waits in its stop lets events through: what they ask for waits until the run is off.
        StopScope stopping;
        m_display.SetEnabled(false);
        SetRunActive(false);
        m_deferredStop = false;
        m_fastLoopDue = false;

        IFrontPanel* panel = FrontPanel();
        const QString statePath = StateProjectPath(m_project.FileName());
        if (panel && panel->RememberLastSetting())
            panel->SaveDefaultSettings(statePath);
        SaveComponentStates();
        if (panel)
            panel->SetRunMode(false);
        if (OnStatusText)
            OnStatusText(QStringLiteral("---"));

        if (TPlatine* main = sheet()) {
            if (!main->DevicesReleased)
                main->FinishSimulation();
            main->DevicesReleased = false;
            main->Running = false;
        }
        // Unlocked once the devices are released, not before: an edit during a device's stop would free what
        // the stop runs on.
        if (!IsRuntimeMode() && SetEditingEnabled)
            SetEditingEnabled(true);
        DeactivateAndClearTcpRegistries();
        if (panel && !panel->RememberLastSetting())
            panel->ResetElementsToDefault();
        if (OnRunStopped)
            OnRunStopped();
    }
    RunWorkAfterStep();
    ForgetWindowsAfterStep();
}

void TRunControl::SetSpeedMode(bool fast)
{
    m_fast = fast;
    SetFastMode(fast);
    if (auto ini = OpenProgramIni(QLatin1String(kSpeedIni))) {
        ini->WriteBool(QStringLiteral("Speed"), QStringLiteral("Fast"), fast);
        ini->UpdateFile(); // a failed write is not reported
    }
    // Inside a step the loop would step the circuit from within that step until the next change: the 1 ms
    // timer, which stays on during a run, enters it once the step returned. A start enters it itself.
    m_fastLoopDue = fast && StepUnderWay() && RunActive();
    if (fast && !m_fastLoopDue) {
        RunFastLoop();
    } else if (!fast) {
        // The 1 ms periods start now: those that passed in the fast loop are no backlog of slow steps.
        m_sim.SetEnabled(false);
        m_sim.SetEnabled(RunActive());
    }
}

void TRunControl::LoadSpeedMode()
{
    if (auto ini = OpenProgramIni(QLatin1String(kSpeedIni)))
        m_fast = ini->ReadBool(QStringLiteral("Speed"), QStringLiteral("Fast"), true);
    else
        m_fast = true;
    SetFastMode(m_fast);
}

void TRunControl::SimTimerTick()
{
    // A dialog, a menu or a question opened from the run's own event pass (or from work that waited for a step)
    // runs its event loop there: the ticks that come meanwhile step the circuit, as they would from the
    // program's event loop.
    if (loopHeld()) {
        nestedTick();
        return;
    }
    // Inside the fast loop the tick arrives in the loop's own event pass, which already processes what is
    // pending: a hundred passes more would only spin, and at 1 kHz they cost several percent of the run.
    if (m_fast && m_fastLoops > 0)
        return;
    // Inside a step (a device waiting lets the tick through) the circuit steps through the device's wait.
    if (m_inSlowTick || StepUnderWay() || !sheet() || closing() || RunTimersHeld())
        return;
    if (m_fastLoopDue) {
        // "Fast" was chosen inside a step: the loop starts now that the step returned.
        m_fastLoopDue = false;
        if (m_fast && RunActive())
            RunFastLoop();
        return;
    }
    // The timer stays on: its periods run on while the tick lets events through, and it makes up at once
    // what a long tick held up; the flag keeps its ticks from nesting.
    m_inSlowTick = true;
    for (int i = 0; i < kSlowEventPasses; ++i)
        events();
    if (RunActive() && !m_fast) {
        if (TPlatine* main = sheet()) {
            guarded([main] { main->StepSheet(); });
            payOwedTick();
        }
        for (int i = 0; i < kSlowEventPasses; ++i)
            events();
    }
    m_inSlowTick = false;
}

void TRunControl::nestedTick()
{
    // Not inside a step begun where the loop stands; a device's wait steps the circuit itself at each pass, so
    // its steps go on while a dialog stands in the wait. A stop that waits for the step under way ends them.
    TPlatine* main = sheet();
    if (!main || !RunActive() || !StepMayRunWhereAway() || m_deferredStop || closing() || RunTimersHeld())
        return;
    // The ticks of one burst (a pause made up at once) share one slice; the event loop that stands gets the rest
    // of the time, also when a step takes longer than the slice. No event pass here: the loop that stands is
    // the one that lets events through.
    const std::int64_t now = GetClock().PerformanceCounter();
    if (!m_nestedBurst)
        m_burstStart = now;
    m_nestedBurst = m_sim.CatchingUp();
    const std::int64_t end = m_burstStart + usToCounts(kNestedStepsUs);
    if (now >= end)
        return;
    // What these steps ask for that opens a window waits until the dialog that stands closed.
    ScopedWindowsWait underTheDialog;
    do {
        guarded([main] { main->StepSheet(); });
        payOwedTick();
        // What waited for the step may have stopped the run, switched the speed or replaced the sheet.
    } while (m_fast && (main = sheet()) && RunActive() && !m_deferredStop && !closing() && !RunTimersHeld() &&
             GetClock().PerformanceCounter() < end);
    // The ticks that fell due while these steps ran (a step longer than a period) come at once and belong to
    // this burst: the loop that stands handles what the user did meanwhile before the next step.
    if (GetClock().PerformanceCounter() - now >= usToCounts(kSimTimerMs * 1000))
        m_nestedBurst = true;
}

void TRunControl::DisplayTimerTick()
{
    TPlatine* main = sheet();
    if (!main || closing() || !RunActive() || RunTimersHeld())
        return;
    if (++m_displayTicks >= kDisplayTicksPerRate) {
        m_stepsPerSecond = int(main->StepCounter);
        main->StepRate = m_stepsPerSecond;
        if (OnStatusText)
            OnStatusText(RateText(m_stepsPerSecond));
        m_displayTicks = 0;
        // The count starts again: a tick made since the last step stays so.
        m_tickedAtStep = m_tickedAtStep == main->StepCounter ? 0 : -1;
        main->StepCounter = 0;
    }
    if (main->StepCounter == m_tickedAtStep) {
        if (m_ticksOwed < kDisplayTicksPerRate)
            ++m_ticksOwed;
    } else if (loopHeld()) {
        // A tick inside a dialog's event loop: a window waits for the loop as after a nested tick's steps.
        ScopedWindowsWait underTheDialog;
        componentTick(main);
    } else {
        componentTick(main);
    }
    // The views show the state, not each tick: while the timer makes up a pause only its last tick draws.
    if (!RunActive() || m_display.CatchingUp())
        return;
    if ((main = sheet()))
        main->RedrawLive();
    if (OnDisplayTick)
        OnDisplayTick();
}

void TRunControl::componentTick(TPlatine* main)
{
    m_tickedAtStep = main->StepCounter;
    guarded([main] { main->TickSheet(); });
}

void TRunControl::payOwedTickNow()
{
    TPlatine* main = sheet();
    if (!main || !RunActive() || closing() || RunTimersHeld() || main->StepCounter == m_tickedAtStep)
        return;
    --m_ticksOwed;
    componentTick(main);
}

void TRunControl::SaveComponentStates()
{
    TPlatine* main = sheet();
    if (!main)
        return;
    const std::unique_ptr<IniFile> file = OpenRunStateFile(m_project.FileName());
    main->SaveStates(*file);
    // The states of a run are the user's data: a write that failed (full disk) is told, and the old file
    // stays. Told as the run's message: the stop goes on to its end meanwhile.
    if (!UpdateRunStateFile(*file))
        ShowRunMessage(RunStateWriteError(file->FileName(), file->ErrorString()), QLatin1String(kProgramTitle),
                       MB_ICONERROR);
}

void TRunControl::LoadComponentStates()
{
    TPlatine* main = sheet();
    if (!main)
        return;
    const std::unique_ptr<IniFile> file = OpenRunStateFile(m_project.FileName());
    main->LoadStates(*file);
    NoteRunStateView(*file);
}

QString TRunControl::RateText(int stepsPerSecond)
{
    const int n = stepsPerSecond < 0 ? 0 : stepsPerSecond;
    if (n < 10000)
        return QString::number(n) + QLatin1String(" Hz");
    // n / 1000 with one decimal, at most 7 significant digits, rounded half up on the decimal value.
    const long long thousands = n / 1000;
    const int intDigits = int(QString::number(thousands).size());
    QString text;
    if (intDigits + 1 <= 7) {
        const long long tenths = (static_cast<long long>(n) + 50) / 100;
        text = QString::number(tenths / 10) + QChar::fromLatin1(DecimalSeparator()) +
               QString::number(tenths % 10);
    } else {
        const long long units = (static_cast<long long>(n) + 500) / 1000;
        text = QString::number(units) + QChar::fromLatin1(DecimalSeparator()) + QLatin1Char('0');
    }
    return text + QLatin1String(" kHz");
}

QString TRunControl::PinHintText(const TBauteilPin& pin)
{
    const AnsiString value = pin.IsTextPin() ? pin.GetPinText() : ValueToStr(pin.Value);
    return AnsiToQ(pin.Name) + QLatin1String(" = ") + AnsiToQ(value);
}

} // namespace mx
