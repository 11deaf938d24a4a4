// Editing cost against sheet size: placing one component (its pin stubs made and normalised against the
// wires), moving it onto a wire's end and deleting it again, on sheets of 100 to 10,000 wired gates. The time
// per edit should not grow with the sheet.
#include <benchmark/benchmark.h>

#include "core/grundbt.h"
#include "core/segment.h"
#include "core/sheet.h"

using namespace mx;

namespace {

class EditGate : public TGrundBT {
    MX_CLASS(EditGate, TGrundBT)
public:
    EditGate() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(2);
        SetOutputCount(1);
        ShortName = "G";
    }
};
MX_CLASS_IMPL(EditGate)

// Gates in rows of 50, each output wired to the next gate's first input.
void fill(TPlatine& sheet, int gates)
{
    TIOBauteil* previous = nullptr;
    for (int i = 0; i < gates; ++i) {
        auto* g = sheet.AddNew<EditGate>();
        g->X = 100 + (i % 50) * 300;
        g->Y = 100 + (i / 50) * 200;
        g->DoLayout();
        sheet.RecreatePinStubs(g);
        if (previous && i % 50 != 0)
            sheet.NormalizeWires(sheet.AddSegment(previous->Outputs[0]->Position, g->Inputs[0]->Position));
        previous = g;
    }
    sheet.SelectAll(false);
}

void BM_PlaceMoveDelete(benchmark::State& state)
{
    TPlatine sheet;
    fill(sheet, int(state.range(0)));
    for (auto _ : state) {
        auto* g = sheet.AddNew<EditGate>();
        g->X = 19000;
        g->Y = 100;
        g->DoLayout();
        sheet.RecreatePinStubs(g);
        g->MoveBy(0, 200);
        sheet.RecreatePinStubs(g);
        sheet.Remove(g);
    }
    state.counters["objects"] = double(sheet.ObjectCount());
}
BENCHMARK(BM_PlaceMoveDelete)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
