// Cost of a step: nanoseconds per component-step for sheets of 10^3 to 10^6 simple components (chains of
// NAND gates and D flip-flops, every fourth net shared by two drivers), the same chains of components that
// step by their own Calculate (what every class without a table step costs), once as classes that may tell
// something in their step (each step names its component the cause of what the run tells) and once as classes
// that tell nothing (as gates, flip-flops and counters are, whose step costs nothing for it), a sheet of shift registers
// made of D flip-flops with gates in their feedback, clocked every second step, and the LFSR sheet that
// program_run_bench runs through the program; beside them, a plain pass over memory as large as the run table,
// the floor that memory bandwidth sets for the largest sheets.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_sheets.h"
#include "components/logic/register_logic.h"
#include "components/sequential/register_sequential.h"
#include "core/grundbt.h"
#include "core/pin_store.h"
#include "core/registry.h"
#include "core/segment.h"
#include "core/sheet.h"

using namespace mx;

namespace {

class BenchGate : public TGrundBT {
    MX_CLASS(BenchGate, TGrundBT)
public:
    BenchGate() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(2);
        SetOutputCount(1);
        ShortName = "G";
    }
    void Calculate() override { WriteOutputLogic(0, !(ReadInputLogic(0) && ReadInputLogic(1))); }
    bool TellsInStep() const override { return !quiet; }
    bool quiet = false;
};
MX_CLASS_IMPL(BenchGate)

class BenchCounter : public TGrundBT {
    MX_CLASS(BenchCounter, TGrundBT)
public:
    BenchCounter() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(1);
        SetOutputCount(1);
        ShortName = "C";
    }
    void Calculate() override
    {
        const bool clk = ReadInputLogic(0);
        if (last && !clk)
            count = (count + 1) & 15;
        last = clk;
        WriteOutputLogic(0, count & 8);
    }
    bool TellsInStep() const override { return !quiet; }
    bool quiet = false;
    bool last = false;
    int count = 0;
};
MX_CLASS_IMPL(BenchCounter)


using bench::Place;
using bench::Wire;

// Component i sits in a grid; its first inputs are wired to the previous two components' first outputs.
// Every third component is a clocked one (a counter, or a D flip-flop taking data and clock).
enum class Chain { RealClasses, Telling, Quiet };

std::unique_ptr<TPlatine> buildChainSheet(int n, Chain chain)
{
    const bool realClasses = chain == Chain::RealClasses;
    RegisterLogicComponents();
    RegisterSequentialComponents();
    auto sheet = std::make_unique<TPlatine>();
    TIOBauteil* prev = nullptr;
    TIOBauteil* prev2 = nullptr;
    for (int i = 0; i < n; ++i) {
        const int x = (i % 40) * 400, y = (i / 40) * 200;
        TIOBauteil* c;
        int data = 0, clock = 1;
        if (realClasses && i % 3 == 2) {
            c = Place(*sheet, "TBTDFFF", x, y); // "/S", "1D", "|C1", "/R"; set and reset stay open
            data = 1;
            clock = 2;
        } else if (realClasses) {
            c = Place(*sheet, "TBTNand", x, y);
        } else if (i % 3 == 2) {
            auto counter = NewObject<BenchCounter>();
            counter->quiet = chain == Chain::Quiet;
            c = Place(*sheet, std::move(counter), x, y);
        } else {
            auto gate = NewObject<BenchGate>();
            gate->quiet = chain == Chain::Quiet;
            c = Place(*sheet, std::move(gate), x, y);
        }
        if (prev) {
            Wire(*sheet, prev, 0, c, data);
            if (c->InputCount > clock)
                Wire(*sheet, prev2 ? prev2 : prev, 0, c, clock);
        }
        // Every fourth component also drives its predecessor's net: a wired-OR pair.
        if (prev && i % 4 == 0)
            sheet->AddSegment(c->Outputs[0]->Position, prev->Outputs[0]->Position);
        prev2 = prev;
        prev = c;
    }
    sheet->PrepareSimulation();
    return sheet;
}

std::unique_ptr<TPlatine> buildFlipFlopSheet(int registers, int* components)
{
    auto sheet = std::make_unique<TPlatine>();
    *components = 1 + bench::AddShiftRegisters(*sheet, Place(*sheet, NewObject<bench::BenchClock>(), 0, 0), registers);
    sheet->PrepareSimulation();
    return sheet;
}

// Repetitions of one benchmark step the same sheet: building a large one costs far more than measuring it.
TPlatine& cachedSheet(int kind, int arg, int* components, std::unique_ptr<TPlatine> (*build)(int, int, int*))
{
    static std::unique_ptr<TPlatine> sheet;
    static int sheetKind = -1, sheetArg = -1, sheetComponents = 0;
    if (!sheet || kind != sheetKind || arg != sheetArg) {
        sheet.reset();
        sheet = build(kind, arg, &sheetComponents);
        sheetKind = kind;
        sheetArg = arg;
    }
    *components = sheetComponents;
    return *sheet;
}

std::unique_ptr<TPlatine> buildChain(int kind, int n, int* components)
{
    *components = n;
    return buildChainSheet(n, kind == 0 ? Chain::RealClasses : kind == 1 ? Chain::Telling : Chain::Quiet);
}

std::unique_ptr<TPlatine> buildFlipFlops(int, int registers, int* components)
{
    return buildFlipFlopSheet(registers, components);
}

// The sheet bench/program_run_bench.cpp runs through the program, stepped here without it.
std::unique_ptr<TPlatine> buildLfsrs(int, int count, int* components)
{
    auto sheet = std::make_unique<TPlatine>();
    *components = 1 + bench::AddLfsrs(*sheet, Place(*sheet, NewObject<bench::BenchClock>(), -2000, 0), count);
    sheet->PrepareSimulation();
    return sheet;
}

void report(benchmark::State& state, int components)
{
    state.SetItemsProcessed(state.iterations() * components);
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns/component-step"] = benchmark::Counter(
        double(state.iterations()) * components, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void stepBench(benchmark::State& state, int kind, std::unique_ptr<TPlatine> (*build)(int, int, int*))
{
    int n = 0;
    TPlatine& sheet = cachedSheet(kind, int(state.range(0)), &n, build);
    for (auto _ : state)
        sheet.StepSheet();
    report(state, n);
}

// What memory bandwidth alone allows: one pass over as many bytes as the chain sheet's run table holds,
// reading every cache line and changing one byte in each (a step reads its records and writes values and
// state), per component of that sheet. Compare with BM_Step at the same size.
void BM_TableSweep(benchmark::State& state)
{
    int n = 0;
    TPlatine& sheet = cachedSheet(0, int(state.range(0)), &n, buildChain);
    const std::size_t lines = sheet.RunPinStore()->TableBytes() / 64;
    struct alignas(64) Line {
        unsigned char Bytes[64];
    };
    std::vector<Line> table(lines);
    for (auto _ : state) {
        unsigned char sum = 0;
        for (Line& line : table) {
            sum += line.Bytes[0];
            line.Bytes[8] = sum;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["table MB"] = double(lines * 64) / 1e6;
    report(state, n);
}

void BM_Step(benchmark::State& state) { stepBench(state, 0, buildChain); }
void BM_StepCalculate(benchmark::State& state) { stepBench(state, 1, buildChain); }
void BM_StepQuietCalculate(benchmark::State& state) { stepBench(state, 4, buildChain); }
void BM_StepFlipFlops(benchmark::State& state) { stepBench(state, 2, buildFlipFlops); }
void BM_StepLfsrs(benchmark::State& state) { stepBench(state, 3, buildLfsrs); }

} // namespace

BENCHMARK(BM_Step)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableSweep)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepCalculate)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepQuietCalculate)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
// 64 registers: 1,024 flip-flops and 64 gates; 4,096 registers: about 70,000 components.
BENCHMARK(BM_StepFlipFlops)->Arg(64)->Arg(4096)->Unit(benchmark::kMicrosecond);
// 64 16-bit LFSRs: 1,024 flip-flops and 256 gates.
BENCHMARK(BM_StepLfsrs)->Arg(64)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
