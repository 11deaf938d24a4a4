// A project file run by the program itself, as a user starts it: "marlivox40 <project> /RUN" in fast mode, a
// copy of the program in a scratch folder, offscreen. The project holds sixty-four 16-bit LFSRs (1,024 D
// flip-flops, 256 gates), a clock made of an inverter fed back to itself (it toggles every step) and two
// 16-bit counters that count its cycles; the counts come back in the run-state file the program writes when
// the run stops. Each repetition runs the program twice, ended after a short and a long time
// (MX_EXIT_AFTER_MS): the extra steps of the long run over its extra time give the step's cost through the
// whole program (fast loop, event passes, display ticks), free of start-up and exit. Counters:
//   ns/component-step  the long run's extra time / (extra steps x components)
//   steps/s            the same as a rate
//   start-up ms        from starting the process to the run's start (the program writes "Backup.prj")
//   outside steps ms   the short run's whole time less its steps: start-up, run preparation, stop and exit
//   libraries          shared libraries the program has mapped once its run started
// Run pinned and take the minimum of a few repetitions, e.g.
//   taskset -c 2,3 build/bin/mx_program_run_bench --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>
#include <thread>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "bench_sheets.h"
#include "core/registry.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"

using namespace mx;

namespace {

constexpr int kLfsrs = 64;
constexpr int kShortRunMs = 1000;
constexpr int kLongRunMs = 3000;

QString g_folder;     // the scratch program folder
int g_components = 0; // components of the project

// Writes the project "Lfsr.prj" into the folder with the main window's own save.
bool writeProject(const QString& path)
{
    TForm1 form;
    TPlatine& sheet = *form.MainSheet();
    TIOBauteil* clock = bench::Place(sheet, "TBTInverter", -2000, 0);
    // Cycles: the first counter counts falling clock edges, the second the first one's overflows (its top bit
    // "Q15" falling). Inputs "|CK", "/RST", "U/D", "/ENT", "/ENP"; the open ones read HIGH: counting up.
    // Outputs "/RCO", "Q15" ... "Q0".
    TIOBauteil* low = bench::Place(sheet, "TBTCNT16", -2000, 2000);
    TIOBauteil* high = bench::Place(sheet, "TBTCNT16", -2000, 5000);
    if (!clock || !low || !high)
        return false;
    bench::Wire(sheet, clock, 0, clock, 0);
    bench::Wire(sheet, clock, 0, low, 0);
    bench::Wire(sheet, low, 1, high, 0);
    g_components = 3 + bench::AddLfsrs(sheet, clock, kLfsrs);
    return form.SaveProject(path);
}

// The program's count of clock cycles from its run-state file.
std::int64_t cyclesFromStates(const QString& stateFile)
{
    IniFile states(stateFile);
    const std::int64_t low = states.ReadInteger(QStringLiteral("MAIN.Z16BIN1"), QStringLiteral("Z"), -1);
    const std::int64_t high = states.ReadInteger(QStringLiteral("MAIN.Z16BIN2"), QStringLiteral("Z"), -1);
    if (low < 0 || high < 0)
        return -1;
    return (high & 0xFFFF) * 65536 + (low & 0xFFFF);
}

int mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    std::set<QByteArray> files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            files.insert(line.mid(slash));
    }
    return int(files.size());
}

struct RunResult {
    bool ok = false;
    double wallMs = 0, startMs = 0;
    std::int64_t steps = 0;
    int libraries = 0;
};

RunResult runProgram(const QString& project, int exitAfterMs)
{
    RunResult result;
    const QString backup = g_folder + "/Backup.prj";
    const QString states = g_folder + "/LFSR_Default.set";
    QFile::remove(backup);
    QFile::remove(states); // a run starts from the stored states: every run starts from none
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", g_folder + "/home");
    env.insert("XDG_RUNTIME_DIR", g_folder + "/home/run");
    env.insert("MX_EXIT_AFTER_MS", QString::number(exitAfterMs));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(g_folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(g_folder + "/marlivox40", {project, QStringLiteral("/RUN")});
    if (!process.waitForStarted(10000))
        return result;
    const qint64 pid = process.processId();
    while (process.state() == QProcess::Running && !QFileInfo::exists(backup))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    result.startMs = double(clock.nsecsElapsed()) / 1e6;
    result.libraries = mappedLibraries(pid);
    if (!process.waitForFinished(kLongRunMs + 60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.wallMs = double(clock.nsecsElapsed()) / 1e6;
    const std::int64_t cycles = cyclesFromStates(states);
    result.steps = 2 * cycles;
    result.ok = process.exitCode() == 0 && cycles > 0;
    return result;
}

void BM_ProgramRun(benchmark::State& state)
{
    const QString project = g_folder + "/Lfsr.prj";
    if (!QFileInfo::exists(project) && !writeProject(project)) {
        state.SkipWithError("the project could not be written");
        return;
    }
    double nsPerStep = 0, startMs = 0, outsideMs = 0;
    int libraries = 0;
    for (auto _ : state) {
        const RunResult shortRun = runProgram(project, kShortRunMs);
        const RunResult longRun = runProgram(project, kLongRunMs);
        if (!shortRun.ok || !longRun.ok || longRun.steps <= shortRun.steps) {
            state.SkipWithError("the program did not run the project");
            return;
        }
        nsPerStep = double(kLongRunMs - kShortRunMs) * 1e6 / double(longRun.steps - shortRun.steps);
        startMs = std::min(shortRun.startMs, longRun.startMs);
        outsideMs = shortRun.wallMs - double(shortRun.steps) * nsPerStep / 1e6;
        libraries = shortRun.libraries;
    }
    state.counters["ns/component-step"] = nsPerStep / g_components;
    state.counters["steps/s"] = 1e9 / nsPerStep;
    state.counters["start-up ms"] = startMs;
    state.counters["outside steps ms"] = outsideMs;
    state.counters["libraries"] = libraries;
    state.counters["components"] = g_components;
}

double minOf(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_ProgramRun)->Iterations(1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", minOf);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    g_folder = home.path();
    // The program runs as a copy of its own in the scratch folder, which is its program folder.
    const QString program = QCoreApplication::applicationDirPath() + "/marlivox40";
    if (!QFile::copy(program, g_folder + "/marlivox40")) {
        fprintf(stderr, "no program at %s\n", qPrintable(program));
        return 1;
    }
    QDir().mkpath(g_folder + "/home/run");
    QFile::setPermissions(g_folder + "/home/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    SetProgramFolder(g_folder + "/");
    SetUserDataFolder(g_folder + "/user/");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
