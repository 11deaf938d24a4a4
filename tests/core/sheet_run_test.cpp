#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/macro.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "platform/ini_file.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

template <class T>
T* place(TPlatine& sheet, int x, int y)
{
    T* c = sheet.AddNew<T>();
    c->X = x;
    c->Y = y;
    c->DoLayout();
    sheet.RecreatePinStubs(c);
    return c;
}

// Draws a wire as the editor does: add the segment and normalise around it.
void wire(TPlatine& sheet, QPoint a, QPoint b)
{
    TSegment* s = sheet.AddSegment(a, b);
    sheet.NormalizeWires(s);
}

QPoint out0(TIOBauteil* c) { return c->Outputs[0]->Position; }
QPoint in0(TIOBauteil* c) { return c->Inputs[0]->Position; }

// A recording component: what PrepareRun and ResetRun saw.
class OrderProbe : public TestProbe {
    MX_CLASS(OrderProbe, TestProbe)
public:
    OrderProbe() = default;
    void PrepareRun() override { sourceAtPrepare = Inputs[0]->Source != nullptr || Inputs[0]->Segment->Net != 0; }
    void ResetRun() override { sourceAtReset = Inputs[0]->Source != nullptr; }
    bool sourceAtPrepare = true;
    bool sourceAtReset = false;
};
MX_CLASS_IMPL(OrderProbe)

// A device that waits in its start and in its stop: each wait runs the idle callback, as a device's wait
// does.
class StartStopWaiter : public TestHardware {
    MX_CLASS(StartStopWaiter, TestHardware)
public:
    StartStopWaiter() = default;
    void ResetRun() override { wait(); }
    void StopRun() override { wait(); }
    void wait()
    {
        for (int i = 0; i < 3; ++i)
            if (idle)
                idle();
    }
};
MX_CLASS_IMPL(StartStopWaiter)

} // namespace

TEST(SheetRun, ValueCrossesAWireInTheSameStep)
{
    TPlatine sheet;
    auto* src = place<TestSource>(sheet, 0, 0);
    auto* prb = place<TestProbe>(sheet, 300, 0);
    wire(sheet, out0(src), in0(prb));
    sheet.PrepareSimulation();
    src->value = 3.5L;
    sheet.StepSheet();
    EXPECT_EQ(prb->analog, 3.5L);
    EXPECT_EQ(sheet.StepCounter, 1);
}

TEST(SheetRun, NoDoubleBufferingReaderBeforeDriverSeesLastStep)
{
    TPlatine sheet;
    auto* prb = place<TestProbe>(sheet, 300, 0);
    auto* src = place<TestSource>(sheet, 0, 0);
    wire(sheet, out0(src), in0(prb));
    sheet.PrepareSimulation();
    src->value = 1;
    sheet.StepSheet();
    EXPECT_EQ(prb->analog, 0.0L);
    src->value = 2;
    sheet.StepSheet();
    EXPECT_EQ(prb->analog, 1.0L);
}

// A contribution of the last run does not carry into the next: a member that has not written since run start
// contributes 0.
TEST(SheetRun, SharedNetContributionsStartAtZeroEveryRun)
{
    TPlatine sheet;
    auto* a = place<TestSource>(sheet, 0, 0);
    auto* b = place<TestSource>(sheet, 0, 200);
    wire(sheet, out0(a), {200, 40});
    wire(sheet, out0(b), {200, 240});
    wire(sheet, {200, 240}, {200, 40});
    for (bool table : {true, false}) {
        SCOPED_TRACE(table ? "through the pin table" : "through the pins");
        sheet.PrepareSimulation();
        a->WriteOutputLogic(0, true);
        EXPECT_EQ(b->Outputs[0]->Value, kHigh);
        sheet.FinishSimulation();
        sheet.PrepareSimulation();
        if (!table)
            sheet.ReleasePinStore();
        b->WriteOutputLogic(0, false);
        EXPECT_EQ(a->Outputs[0]->Value, kLow);
        sheet.FinishSimulation();
    }
}

TEST(SheetRun, SharedNetSumsAndOrs)
{
    TPlatine sheet;
    auto* a = place<TestSource>(sheet, 0, 0);
    auto* b = place<TestSource>(sheet, 0, 200);
    auto* prb = place<TestProbe>(sheet, 400, 0);
    wire(sheet, out0(a), {200, 40});
    wire(sheet, out0(b), {200, 240});
    wire(sheet, {200, 240}, {200, 40});
    wire(sheet, {200, 40}, in0(prb));
    sheet.PrepareSimulation();
    // Both outputs share one group, each including itself; the input is bound to the first in order.
    ASSERT_EQ(a->Outputs[0]->Shorted.size(), 2u);
    EXPECT_EQ(a->Outputs[0]->Shorted, b->Outputs[0]->Shorted);
    EXPECT_EQ(prb->Inputs[0]->Source, a->Outputs[0]);
    a->value = 3;
    b->value = 4;
    sheet.StepSheet();
    EXPECT_EQ(prb->analog, 7.0L);
    a->logic = b->logic = true;
    a->value = 5;
    b->value = 0;
    sheet.StepSheet();
    EXPECT_TRUE(prb->logic);
    a->value = 0;
    sheet.StepSheet();
    EXPECT_FALSE(prb->logic);
}

TEST(SheetRun, WireEndingOnAnotherWiresMiddleIsNotConnected)
{
    TPlatine sheet;
    auto* src = place<TestSource>(sheet, 0, 0);
    auto* prb = place<TestProbe>(sheet, 300, 200);
    // A horizontal wire from the source, and a vertical wire whose end lies on its middle: without the
    // editor's split the two touch only in the interior.
    sheet.AddSegment(out0(src), {400, 40});
    sheet.AddSegment({200, 40}, {200, 240});
    sheet.AddSegment({200, 240}, in0(prb));
    sheet.PrepareSimulation();
    EXPECT_EQ(prb->Inputs[0]->Source, nullptr);
    src->value = 5;
    sheet.StepSheet();
    EXPECT_TRUE(prb->logic); // unconnected input reads HIGH
    EXPECT_EQ(prb->analog, 0.0L);
}

TEST(SheetRun, PrepareRunBeforeNetsResetRunAfterBinding)
{
    TPlatine sheet;
    auto* src = place<TestSource>(sheet, 0, 0);
    auto* prb = place<OrderProbe>(sheet, 300, 0);
    wire(sheet, out0(src), in0(prb));
    sheet.PrepareSimulation();
    EXPECT_FALSE(prb->sourceAtPrepare);
    EXPECT_TRUE(prb->sourceAtReset);
}

namespace {

// A macro passing its input through an inner counter to its output:
// top: SRC -> MCR -> PRB; inside: Pin1 -> CNT -> Pin2.
struct MacroBench {
    TPlatine top;
    TestSource* src;
    TMakro* macro;
    TestProbe* prb;
    TestCounter* inner;
    TBTPin* pin1;
    TBTPin* pin2;

    MacroBench()
    {
        src = place<TestSource>(top, 0, 0);
        macro = place<TMakro>(top, 300, 0);
        prb = place<TestProbe>(top, 600, 0);
        TPlatine& in = *macro->InnerSheet();
        pin1 = place<TBTPin>(in, 0, 0);
        inner = place<TestCounter>(in, 200, 0);
        pin2 = place<TBTPin>(in, 500, 0);
        wire(in, in0(pin1), in0(inner));
        wire(in, out0(inner), in0(pin2));
        wire(top, out0(src), in0(macro));
        wire(top, out0(macro), in0(prb));
    }
};

} // namespace

TEST(SheetRun, ValueCrossesMacroBoundaryInTheSameStep)
{
    MacroBench b;
    EXPECT_EQ(b.pin1->Number, 1);
    EXPECT_EQ(b.pin2->Number, 2);
    b.top.PrepareSimulation();
    // Nets are numbered across the hierarchy: the inner counter is bound straight to the top source.
    EXPECT_EQ(b.inner->Inputs[0]->Source, b.src->Outputs[0]);
    EXPECT_EQ(b.prb->Inputs[0]->Source, b.inner->Outputs[0]);
    EXPECT_EQ(b.macro->InputDrivers[0], b.src->Outputs[0]);
    b.src->value = 4.25L;
    b.top.StepSheet();
    EXPECT_EQ(b.inner->Outputs[0]->Value, 4.25L);
    // The top probe runs before the macro's inner sheet, so it sees the value one step later.
    EXPECT_EQ(b.prb->analog, 0.0L);
    b.top.StepSheet();
    EXPECT_EQ(b.prb->analog, 4.25L);
    EXPECT_EQ(b.top.StepCounter, 2);
    EXPECT_EQ(b.macro->InnerSheet()->StepCounter, 0);
}

TEST(SheetRun, MacroWiredStraightThroughJoinsOuterNets)
{
    TPlatine top;
    auto* src = place<TestSource>(top, 0, 0);
    auto* macro = place<TMakro>(top, 300, 0);
    auto* prb = place<TestProbe>(top, 600, 0);
    TPlatine& in = *macro->InnerSheet();
    auto* p1 = place<TBTPin>(in, 0, 0);
    auto* p2 = place<TBTPin>(in, 300, 0);
    wire(in, in0(p1), in0(p2));
    wire(top, out0(src), in0(macro));
    wire(top, out0(macro), in0(prb));
    top.PrepareSimulation();
    EXPECT_EQ(macro->Inputs[0]->Segment->Net, macro->Outputs[0]->Segment->Net);
    EXPECT_EQ(prb->Inputs[0]->Source, src->Outputs[0]);
}

TEST(SheetRun, RunStatesPerSheetPath)
{
    MacroBench b;
    auto* topCounter = place<TestCounter>(b.top, 0, 400);
    b.top.PrepareSimulation();
    for (int i = 0; i < 1000; ++i)
        b.top.StepSheet();
    QTemporaryDir dir;
    const QString path = dir.filePath("X_Default.set");
    {
        IniFile ini(path);
        b.top.SaveStates(ini);
        ini.UpdateFile();
    }
    IniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("MAIN.CNT1", "Z", -1), 1000);
    EXPECT_EQ(ini.ReadInteger("MAIN_MCR1.CNT1", "Z", -1), 1000);
    b.top.FinishSimulation();
    EXPECT_EQ(topCounter->count, 0); // StopRun resets by default
    b.top.LoadStates(ini);
    EXPECT_EQ(topCounter->count, 1000);
    EXPECT_EQ(b.inner->count, 1000);
}

TEST(SheetRun, TicksReachInnerSheets)
{
    MacroBench b;
    b.top.PrepareSimulation();
    b.top.TickSheet();
    b.top.TickSheet();
    EXPECT_EQ(b.inner->ticks, 2);
}

TEST(SheetRun, DesignatorRenumberingMovesRunStateSection)
{
    TPlatine sheet;
    place<TestCounter>(sheet, 0, 0);
    auto* c2 = place<TestCounter>(sheet, 0, 200);
    auto* c3 = place<TestCounter>(sheet, 0, 400);
    EXPECT_EQ(c3->Designator(), "CNT3");
    sheet.Remove(c2);
    EXPECT_EQ(c3->Designator(), "CNT2");
}

TEST(SheetRun, NestedStepsFromAWaitingDeviceAreBounded)
{
    TPlatine sheet;
    auto* hw = place<TestHardware>(sheet, 0, 0);
    auto* cnt = place<TestCounter>(sheet, 0, 300);
    hw->waitRounds = 1; // every step waits once, and the wait runs a step
    sheet.PrepareSimulation();
    EXPECT_EQ(hw->scans, 1);
    ASSERT_TRUE(hw->idle);
    int deepest = 0;
    cnt->onCalculate = [&] { deepest = std::max(deepest, sheet.NestedStepDepth()); };
    sheet.StepSheet();
    EXPECT_EQ(deepest, kMaxNestedSteps);
    EXPECT_EQ(hw->calls, kMaxNestedSteps);
    EXPECT_EQ(sheet.NestedStepDepth(), 0);
    sheet.FinishSimulation();
    EXPECT_FALSE(hw->idle);
}

// A device that waits in its start or its stop steps no component: the ones after it have not started, the
// ones before it have stopped. Between the end of the preparation and the stop, waits step the whole
// hierarchy.
TEST(SheetRun, WaitsInAStartOrAStopStepNothing)
{
    TPlatine sheet;
    auto* first = place<StartStopWaiter>(sheet, 0, 0);
    auto* counter = place<TestCounter>(sheet, 0, 300);
    auto* macro = place<TMakro>(sheet, 300, 900);
    auto* inner = place<StartStopWaiter>(*macro->InnerSheet(), 0, 0);
    auto* last = place<StartStopWaiter>(sheet, 0, 600);
    int steps = 0;
    counter->onCalculate = [&] { ++steps; };
    sheet.PrepareSimulation();
    EXPECT_EQ(steps, 0);
    for (StartStopWaiter* device : {first, inner, last})
        ASSERT_TRUE(device->idle);
    inner->idle();
    EXPECT_EQ(steps, 1);
    sheet.FinishSimulation();
    EXPECT_EQ(steps, 1);
    for (StartStopWaiter* device : {first, inner, last})
        EXPECT_FALSE(device->idle);
}
