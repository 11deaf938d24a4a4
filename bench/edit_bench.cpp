// Editing cost against sheet size: placing one component (its pin stubs made and normalised against the
// wires), moving it onto a wire's end and deleting it again, on sheets of 100 to 10,000 wired gates, both on
// the model and through the editor's commands (paste, drag, drop, delete). The time per edit should not grow
// with the sheet, on either path. Deleting a gate in the middle renumbers the gates of its class after it: that part grows
// with their count, as the designators themselves change.
#include <benchmark/benchmark.h>

#include <QBuffer>

#include "core/grundbt.h"
#include "core/registry.h"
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

// One gate pasted and dropped, dragged down by 200 and dropped again, then deleted, through the commands the
// editor widget calls.
void BM_EditorPlaceMoveDelete(benchmark::State& state)
{
    RegisterClass<EditGate>(); // pasting creates it by name
    TPlatine sheet;
    fill(sheet, int(state.range(0)));
    QByteArray clip;
    {
        TPlatine scratch;
        scratch.AddNew<EditGate>()->SetSelected(true);
        scratch.CopySelection();
        clip = scratch.ClipboardData();
    }
    sheet.SetZoom(1.0);
    for (auto _ : state) {
        sheet.PasteFromBuffer(clip, 46);
        sheet.MoveSelectedObjects(sheet.ToDevice(QPoint(16000, 300)));
        sheet.EndDrag(true);
        TBauteil* g = sheet.SingleSelected();
        const QPoint at(g->X, g->Y);
        sheet.BeginDrag(sheet.ToDevice(at));
        sheet.MoveSelectedObjects(sheet.ToDevice(at + QPoint(0, 200)));
        sheet.EndDrag(true);
        sheet.DeleteSelected();
    }
    state.counters["objects"] = double(sheet.ObjectCount());
}
BENCHMARK(BM_EditorPlaceMoveDelete)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A gate from the middle half of the sheet deleted with its stubs and a new one placed where it was (appended
// at the end of the sheet), so the sheet keeps its size and its wires.
void BM_DeleteFromMiddleAndReplace(benchmark::State& state)
{
    TPlatine sheet;
    fill(sheet, int(state.range(0)));
    std::vector<EditGate*> gates;
    for (const auto& obj : sheet.Objects())
        if (auto* g = dynamic_cast<EditGate*>(obj.get()))
            gates.push_back(g);
    const std::size_t from = gates.size() / 4, span = gates.size() / 2;
    std::size_t k = 0;
    for (auto _ : state) {
        EditGate*& victim = gates[from + k++ % span];
        const int x = victim->X, y = victim->Y;
        sheet.Remove(victim);
        auto* g = sheet.AddNew<EditGate>();
        g->X = x;
        g->Y = y;
        g->DoLayout();
        sheet.RecreatePinStubs(g);
        victim = g;
    }
    state.counters["objects"] = double(sheet.ObjectCount());
}
BENCHMARK(BM_DeleteFromMiddleAndReplace)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
