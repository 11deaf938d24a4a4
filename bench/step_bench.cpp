// Steps per second of large sheets: chains of gates and counters, every fourth net shared by two drivers.
#include <benchmark/benchmark.h>

#include "core/grundbt.h"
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
    bool last = false;
    int count = 0;
};
MX_CLASS_IMPL(BenchCounter)

// Component i sits in a grid; its inputs are wired to the previous component's output.
std::unique_ptr<TPlatine> buildSheet(int n)
{
    auto sheet = std::make_unique<TPlatine>();
    TIOBauteil* prev = nullptr;
    TIOBauteil* prev2 = nullptr;
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<TIOBauteil> made;
        if (i % 3 == 2)
            made = NewObject<BenchCounter>();
        else
            made = NewObject<BenchGate>();
        made->X = (i % 40) * 400;
        made->Y = (i / 40) * 200;
        made->DoLayout();
        auto* c = static_cast<TIOBauteil*>(sheet->Add(std::move(made)));
        if (prev) {
            sheet->AddSegment(prev->Outputs[0]->Position, c->Inputs[0]->Position);
            if (c->InputCount > 1)
                sheet->AddSegment((prev2 ? prev2 : prev)->Outputs[0]->Position, c->Inputs[1]->Position);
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

void BM_Step(benchmark::State& state)
{
    const int n = int(state.range(0));
    auto sheet = buildSheet(n);
    for (auto _ : state)
        sheet->StepSheet();
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["steps/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns/component-step"] =
        benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_Step)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
