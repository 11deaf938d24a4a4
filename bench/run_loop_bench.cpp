// Cost of letting events through in fast mode. The main window is made as the program makes it (offscreen,
// real Qt timers, front panel), its main sheet is filled with shift registers of D flip-flops, and each
// repetition measures the same sheet in five rounds of two runs of a second: bare StepSheet calls, then a
// fast run started by F9 and ended by the stop button, which a timer triggers through the event loop. Rates
// are the best round's, latencies the worst round's. Counters:
//   overhead %       1 - fast steps/s / bare steps/s
//   longest gap ms   the longest time between two event passes of the fast loop (start of run included)
//   longest pass ms  the longest single event pass
//   stop ms          from the timer's due time to the last step of the run
//   event share %    time spent inside event passes (display ticks included) over the run's time (best round)
//   1 ms ticks/s     ticks of a plain precise 1 ms Qt timer during the fast run: how often the loop's passes
//                    serve a timer that waits an interval after each tick it handled (worst round)
//   1 ms catch-up ticks/s  ticks of the run's own kind of timer (the Y(t) recorder's at its shortest time base),
//                    which keeps its period against the clock: 1000 (worst round)
// BM_SlowRun runs the same sheet in "Slow" for a second, five times: one step per millisecond of the 1 ms timer.
//   slow steps/s     the steps of the worst run; 1000 when the slow mode keeps time
// BM_LookAtTheClock is what telling a step that took long costs after every step: the clock's beat (a memory
// load, what the fast loop reads), a coarse clock read through the clock's interface (what it read before) and
// a precise read, in ns per read.
// BM_StepLoop steps a small sheet like examples/Counter.prj (a clock, a decade counter, a 7-segment decoder), in
// ns per step: bare StepSheet calls; the same with a coarse clock read after each step (the older loop's cost);
// with the beat read after each step; and the run control's own fast loop (events, owed ticks, the work that
// waits for a step), which should cost little more than the bare steps.
// Run pinned and compare the min of a few repetitions, e.g.
//   taskset -c 2 build/bin/mx_run_loop_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <time.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "bench_sheets.h"
#include "components/counters/counters.h"
#include "core/grundbt.h"
#include "core/project_file.h"
#include "core/registry.h"
#include "core/run_control.h"
#include "core/run_requests.h"
#include "core/run_state.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "platform/catch_up_timer.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "shell/main_window.h"

using namespace mx;
using BenchClockType = std::chrono::steady_clock;

namespace {

// Time of the first and the last step of a measurement; the clock component stamps every step.
struct StepStamps {
    std::int64_t steps = 0;
    BenchClockType::time_point first, last;
    void Reset() { steps = 0; }
    double Rate() const
    {
        const double s = std::chrono::duration<double>(last - first).count();
        return steps > 1 && s > 0 ? double(steps - 1) / s : 0.0;
    }
};
StepStamps g_stamps;

// The clock stamps every step.
void stampStep()
{
    const auto now = BenchClockType::now();
    if (g_stamps.steps++ == 0)
        g_stamps.first = now;
    g_stamps.last = now;
}

void buildFlipFlopSheet(TPlatine& sheet, int registers)
{
    std::unique_ptr<bench::BenchClock> clock = NewObject<bench::BenchClock>();
    clock->OnStep = stampStep;
    bench::AddShiftRegisters(sheet, bench::Place(sheet, std::move(clock), 0, 0), registers);
}

double ms(BenchClockType::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

constexpr int kRunMs = 1000;
constexpr int kRounds = 5;

// The main window with the flip-flop sheet, laid out and painted as before the user presses F9.
struct BenchWindow {
    explicit BenchWindow(int registers)
    {
        form.show();
        form.FormShow({});
        buildFlipFlopSheet(*form.MainSheet(), registers);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        stopButton = form.findChild<QAction*>(QStringLiteral("SB_Stop"));
    }
    TForm1 form;
    QAction* stopButton = nullptr;
};

void BM_FastRun(benchmark::State& state)
{
    const int registers = int(state.range(0));
    BenchWindow window(registers);
    TForm1& form = window.form;
    TPlatine& main = *form.MainSheet();
    QAction* stopButton = window.stopButton;
    if (!stopButton) {
        state.SkipWithError("no stop button");
        return;
    }
    TRunControl& run = form.RunControl();
    if (!run.FastMode())
        run.SetSpeedMode(true);

    // The program's own event pass, timed around. The pass in which the stop went through ends the run and
    // is not counted.
    BenchClockType::time_point lastPass;
    BenchClockType::duration longestGap{}, longestPass{}, inPasses{};
    std::int64_t passes = 0;
    const std::function<void()> pass = run.ProcessEvents;
    // Passes nested in a pass (the 1 ms timer's tick runs its own) are part of the outer one.
    int depth = 0;
    run.ProcessEvents = [&] {
        if (depth > 0)
            return pass();
        const auto start = BenchClockType::now();
        const auto since = g_stamps.steps > 0 ? std::max(lastPass, g_stamps.first) : start;
        longestGap = std::max(longestGap, start - since);
        lastPass = start;
        ++depth;
        pass();
        --depth;
        if (!RunActive())
            return;
        const auto took = BenchClockType::now() - start;
        ++passes;
        inPasses += took;
        longestPass = std::max(longestPass, took);
    };

    // Rounds of a bare and a fast measurement in turn; each rate is the best round (the machine is noisy),
    // each latency the worst.
    double bare = 0, fast = 0, gap = 0, longest = 0, stop = 0, share = 0, rate = 0, ticks = 0, caughtUp = 0;
    std::int64_t ticked = 0, ticksKept = 0;
    QTimer millisecond;
    millisecond.setTimerType(Qt::PreciseTimer);
    millisecond.setInterval(1);
    QObject::connect(&millisecond, &QTimer::timeout, [&] { ++ticked; });
    CatchUpTimer kept(1);
    kept.OnTick = [&] { ++ticksKept; };
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            main.PrepareSimulation();
            g_stamps.Reset();
            const auto bareEnd = BenchClockType::now() + std::chrono::milliseconds(kRunMs);
            while (g_stamps.steps == 0 || g_stamps.last < bareEnd)
                main.StepSheet();
            bare = std::max(bare, g_stamps.Rate());
            main.FinishSimulation();

            g_stamps.Reset();
            longestGap = longestPass = inPasses = {};
            passes = 0;
            lastPass = {};
            const auto due = BenchClockType::now() + std::chrono::milliseconds(kRunMs);
            QTimer::singleShot(kRunMs, Qt::PreciseTimer, stopButton, &QAction::trigger);
            ticked = ticksKept = 0;
            const auto tickStart = BenchClockType::now();
            millisecond.start();
            kept.SetEnabled(true);
            run.StartRunFromKey(); // returns once the stop went through
            millisecond.stop();
            kept.SetEnabled(false);
            const double tickMs = ms(BenchClockType::now() - tickStart);
            const double tickRate = double(ticked) * 1000.0 / tickMs;
            const double keptRate = double(ticksKept) * 1000.0 / tickMs;
            if (RunActive()) {
                state.SkipWithError("the run did not stop");
                return;
            }
            const double runMs = ms(g_stamps.last - g_stamps.first);
            fast = std::max(fast, g_stamps.Rate());
            gap = std::max(gap, ms(longestGap));
            longest = std::max(longest, ms(longestPass));
            stop = std::max(stop, ms(g_stamps.last - due));
            share = round == 0 ? 100.0 * ms(inPasses) / runMs : std::min(share, 100.0 * ms(inPasses) / runMs);
            rate = double(passes) * 1000.0 / runMs;
            ticks = round == 0 ? tickRate : std::min(ticks, tickRate);
            caughtUp = round == 0 ? keptRate : std::min(caughtUp, keptRate);
        }
    }
    run.ProcessEvents = pass;

    state.counters["bare steps/s"] = bare;
    state.counters["fast steps/s"] = fast;
    state.counters["overhead %"] = bare > 0 ? 100.0 * (1.0 - fast / bare) : 0.0;
    state.counters["longest gap ms"] = gap;
    state.counters["longest pass ms"] = longest;
    state.counters["stop ms"] = stop;
    state.counters["event share %"] = share;
    state.counters["passes/s"] = rate;
    state.counters["1 ms ticks/s"] = ticks;
    state.counters["1 ms catch-up ticks/s"] = caughtUp;
    state.counters["components"] = 1 + registers * 17;
}

void BM_SlowRun(benchmark::State& state)
{
    const int registers = int(state.range(0));
    BenchWindow window(registers);
    TRunControl& run = window.form.RunControl();
    if (!window.stopButton) {
        state.SkipWithError("no stop button");
        return;
    }
    run.SetSpeedMode(false);
    double slowest = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            g_stamps.Reset();
            QTimer::singleShot(kRunMs, Qt::PreciseTimer, window.stopButton, &QAction::trigger);
            run.StartRunFromKey(); // returns at once: the 1 ms timer steps from the event loop
            // The program's event loop, sleeping until the next event.
            while (RunActive())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            slowest = round == 0 ? g_stamps.Rate() : std::min(slowest, g_stamps.Rate());
        }
    }
    run.SetSpeedMode(true);
    state.counters["slow steps/s"] = slowest;
    state.counters["components"] = 1 + registers * 17;
}

// The coarse clock as the fast loop read it before it had the beat: through a virtual call, as the clock seam
// makes every read.
class CoarseClock {
public:
    virtual ~CoarseClock() = default;
    virtual std::int64_t Read()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
};

CoarseClock* coarseClock()
{
    static CoarseClock clock;
    CoarseClock* seen = &clock;
    benchmark::DoNotOptimize(seen); // a call through the interface, as GetClock() makes it
    return seen;
}

enum Look { kBeat, kCoarse, kPrecise };

void BM_LookAtTheClock(benchmark::State& state)
{
    const Look look = Look(state.range(0));
    const ScopedClockBeats beating;
    CoarseClock* coarse = coarseClock();
    std::int64_t sum = 0;
    for (auto _ : state) {
        sum += look == kBeat ? std::int64_t(ClockBeats()) : look == kCoarse ? coarse->Read() : GetClock().PerformanceCounter();
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(look == kBeat ? "beat" : look == kCoarse ? "coarse" : "precise");
}

// A run timer that never ticks: the loop alone is measured.
class IdleTimer : public IRunTimer {
public:
    void SetEnabled(bool enabled) override { m_on = enabled; }
    bool IsEnabled() const override { return m_on; }

private:
    bool m_on = false;
};

enum Loop { kBareSteps, kCoarseLook, kBeatLook, kRunControl };
constexpr int kLoopMs = 200;

void BM_StepLoop(benchmark::State& state)
{
    const Loop loop = Loop(state.range(0));
    TProject project;
    TPlatine& main = *project.MainSheet();
    TIOBauteil* clock = bench::Place(main, NewObject<bench::BenchClock>(), 0, 0);
    TIOBauteil* counter = bench::Place(main, "TBTCNT4D", 400, 0);
    TIOBauteil* decoder = bench::Place(main, "TBTSeg7Decoder", 800, 0);
    if (!counter || !decoder) {
        state.SkipWithError("the counter's classes are not registered");
        return;
    }
    bench::Wire(main, clock, 0, counter, TBTCounterBase::kClock);
    for (int bit = 0; bit < 4; ++bit)
        bench::Wire(main, counter, TBTCounterBase::kQTop + bit, decoder, 3 - bit);
    IdleTimer display, sim;
    TRunControl run(project, display, sim);
    run.SetSpeedMode(true);
    const auto lapse = std::chrono::milliseconds(kLoopMs);
    std::int64_t steps = 0;
    double seconds = 0;
    CoarseClock* coarse = coarseClock();
    for (auto _ : state) {
        auto start = BenchClockType::now();
        auto end = start + lapse;
        std::int64_t n = 0;
        double lap = 0;
        if (loop == kRunControl) {
            // Measured from the loop's first event pass: the run's start is not the loop's cost.
            std::int64_t first = -1;
            run.ProcessEvents = [&] {
                const auto now = BenchClockType::now();
                if (first < 0) {
                    first = main.StepCounter;
                    start = now;
                    end = start + lapse;
                } else if (now >= end) {
                    n = main.StepCounter - first;
                    lap = std::chrono::duration<double>(now - start).count();
                    run.Stop();
                }
            };
            run.StartSimulation(); // returns once the loop stopped
        } else {
            main.PrepareSimulation();
            const ScopedClockBeats beating;
            std::int64_t lastCoarse = coarse->Read();
            std::uint32_t lastBeat = ClockBeats();
            for (int left = 1024;; ++n) {
                {
                    const StepScope step;
                    main.StepSheet();
                }
                bool look = --left == 0;
                if (loop == kCoarseLook)
                    look = coarse->Read() != lastCoarse || look;
                else if (loop == kBeatLook)
                    look = ClockBeats() != lastBeat || look;
                if (look) {
                    left = 1024;
                    lastCoarse = coarse->Read();
                    lastBeat = ClockBeats();
                    if (BenchClockType::now() >= end)
                        break;
                }
            }
            lap = std::chrono::duration<double>(BenchClockType::now() - start).count();
            main.FinishSimulation();
        }
        steps += n;
        seconds += lap;
    }
    state.counters["ns/step"] = steps > 0 ? seconds * 1e9 / double(steps) : 0.0;
    static const char* const labels[] = {"bare steps", "coarse clock after each step", "beat after each step",
                                         "run control's fast loop"};
    state.SetLabel(labels[loop]);
}

double minOf(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
double maxOf(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

} // namespace

// 64 registers: 1,024 flip-flops and 64 gates; 4 registers: short steps, where the loop's own cost shows.
BENCHMARK(BM_FastRun)
    ->Arg(64)
    ->Arg(4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minOf)
    ->ComputeStatistics("max", maxOf);
BENCHMARK(BM_LookAtTheClock)->Arg(kBeat)->Arg(kCoarse)->Arg(kPrecise);
BENCHMARK(BM_StepLoop)
    ->Arg(kBareSteps)
    ->Arg(kCoarseLook)
    ->Arg(kBeatLook)
    ->Arg(kRunControl)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minOf);
BENCHMARK(BM_SlowRun)
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", minOf)
    ->ComputeStatistics("max", maxOf);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The program's folders in a scratch directory: backups, run states and settings land there.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    SetProgramFolder(home.path() + "/");
    SetUserDataFolder(home.path() + "/user/");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Inside the message loop, as the program starts its runs.
    int rc = 0;
    QTimer::singleShot(0, &app, [&] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        QCoreApplication::exit(rc);
    });
    return app.exec();
}
