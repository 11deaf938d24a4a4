/*
 * Tests ground, supply, stop and test point components, plus the number text the test point shows.
 * Levels are fed either through StepRunner on a single object or through wires on a sheet. The
 * stop component talks to the run control through process-wide handlers, so each test that
 * installs handlers keeps the previous ones and puts them back at the end. Number formats depend
 * on the locale, which the tests set for their own scope.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "components/logic/bt_supply.h"
#include "components/logic/logic_test_util.h"
#include "core/folders.h"
#include "core/numtext.h"
#include "core/run_requests.h"
#include "core/translation.h"
#include "support/step_runner.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// Counts the run control's stop and close requests for one test.
class RequestCounter {
public:
    // Installing a handler returns the previous one, which is kept for the destructor. The
    // handlers capture this object, so it has to stay alive while components step.
    RequestCounter()
    {
        m_stop = SetRunStopHandler([this] { ++stops; });
        m_close = SetApplicationCloseHandler([this] { ++closes; });
    }
    ~RequestCounter()
    {
        SetRunStopHandler(std::move(m_stop));
        SetApplicationCloseHandler(std::move(m_close));
    }
    int stops = 0;
    int closes = 0;

private:
    std::function<void()> m_stop, m_close;
};

class ScopedRuntimeMode {
public:
    // The previous mode is read in the initializer, before the body switches it; the other order
    // would save the new mode.
    explicit ScopedRuntimeMode(bool on) : m_previous(IsRuntimeMode()) { SetRuntimeMode(on); }
    ~ScopedRuntimeMode() { SetRuntimeMode(m_previous); }

private:
    bool m_previous;
};

} // namespace

TEST(GroundAndSupply, ResetWritesTheLevelAndStepLeavesIt)
{
    auto gnd = NewObject<TBTMasse>();
    auto vcc = NewObject<TBTVcc>();
    EXPECT_TRUE(gnd->ShortName.empty());
    EXPECT_TRUE(vcc->ShortName.empty());
    EXPECT_EQ(gnd->Designator(), "");
    EXPECT_EQ(gnd->HelpContext, 18525);
    EXPECT_EQ(vcc->HelpContext, 18530);
    EXPECT_FALSE(gnd->HasPropertyPage);
    EXPECT_EQ(gnd->InputCount, 0);
    EXPECT_EQ(vcc->OutputCount, 1);
    EXPECT_TRUE(vcc->Outputs[0]->Name.empty());

    // 3 is neither level, so the checks after the reset can't pass on a value left over from
    // construction.
    gnd->Outputs[0]->Value = 3;
    vcc->Outputs[0]->Value = 3;
    gnd->ResetRun();
    vcc->ResetRun();
    EXPECT_EQ(gnd->Outputs[0]->Value, kLow);
    EXPECT_EQ(vcc->Outputs[0]->Value, kHigh);
    gnd->Calculate();
    vcc->Calculate();
    EXPECT_EQ(gnd->Outputs[0]->Value, kLow);
    EXPECT_EQ(vcc->Outputs[0]->Value, kHigh);

    ScopedLanguage en(kEnglish);
    EXPECT_EQ(NewObject<TBTMasse>()->GetDisplayName(), "Ground");
    EXPECT_EQ(NewObject<TBTVcc>()->GetDisplayName(), "Vcc (+5V)");
}

TEST(GroundAndSupply, GroundOnANetDrivenHighReadsHigh)
{
    TPlatine sheet;
    auto* gnd = Place<TBTMasse>(sheet, 0, 0);
    auto* vcc = Place<TBTVcc>(sheet, 0, 200);
    auto* probe = Place<TestProbe>(sheet, 500, 0);
    const QPoint g = gnd->Outputs[0]->Position, v = vcc->Outputs[0]->Position;
    // Both outputs get a stub to x = 300, the third wire joins the stubs, and the last one leads
    // to the probe. Ground and supply thus share one net, and the HIGH must win.
    Wire(sheet, g, {300, g.y()});
    Wire(sheet, v, {300, v.y()});
    Wire(sheet, {300, v.y()}, {300, g.y()});
    Wire(sheet, {300, g.y()}, probe->Inputs[0]->Position);
    sheet.PrepareSimulation();
    sheet.StepSheet();
    EXPECT_TRUE(probe->logic);
}

TEST(StopComponent, FallingEdgeRequestsTheStop)
{
    RequestCounter requests;
    auto stop = NewObject<TBTStop>();
    EXPECT_EQ(stop->ShortName, "Stp");
    EXPECT_EQ(stop->Inputs[0]->Name, "|Stop");
    EXPECT_EQ(stop->HelpContext, 18570);
    EXPECT_EQ(stop->GetDisplayName(), "Simulation\rStop");

    struct Case {
        const char* name;
        std::vector<int> levels; // per step: 1 HIGH, 0 LOW, -1 open
        int stops;
    };
    // An open input counts as HIGH, so {-1, 0} holds one falling edge. {1, 0, 1, 0, 0} falls at
    // the second and fourth step; the fifth stays LOW and adds nothing.
    const Case cases[] = {
        {"open input never stops", {-1, -1, -1}, 0},
        {"starts LOW and stays LOW", {0, 0, 0}, 0},
        {"HIGH then LOW", {1, 0}, 1},
        {"open then LOW", {-1, 0}, 1},
        {"rising edge does nothing", {0, 1, 1}, 0},
        {"two falling edges", {1, 0, 1, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        requests.stops = 0;
        // The same component serves all cases, so its remembered level must be cleared. The first
        // case ends with HIGH; without the reset, the first LOW of the second case would count as
        // a falling edge.
        stop->ResetRun();
        StepRunner run(*stop);
        for (int level : c.levels) {
            if (level < 0)
                run.Open(0);
            else
                run.SetLogic(0, level == 1);
            run.Step();
        }
        EXPECT_EQ(requests.stops, c.stops) << c.name;
    }
    // The close counter is not cleared between cases, so this covers the whole table.
    EXPECT_EQ(requests.closes, 0);
}

TEST(StopComponent, EdgeSeenOnlyWithinOneRun)
{
    RequestCounter requests;
    auto stop = NewObject<TBTStop>();
    StepRunner run(*stop);
    run.SetLogic(0, true);
    run.Step();
    // The HIGH seen before the stop must be forgotten, or the LOW below would complete an edge
    // that began in the previous run.
    stop->StopRun();
    stop->ResetRun(); // a new run starts LOW
    run.SetLogic(0, false);
    run.Step();
    EXPECT_EQ(requests.stops, 0);
}

TEST(StopComponent, InvertedInputStopsOnRisingLevel)
{
    RequestCounter requests;
    auto stop = NewObject<TBTStop>();
    // The inversion applies before the edge is looked for, so a pin going from LOW to HIGH reads
    // as a falling level.
    stop->Inputs[0]->Inverted = true;
    StepRunner run(*stop);
    run.SetLogic(0, false); // reads HIGH
    run.Step();
    run.SetLogic(0, true); // reads LOW
    run.Step();
    EXPECT_EQ(requests.stops, 1);
}

TEST(StopComponent, CompiledProgramAsksToCloseAndHandlerMayStopInsideTheStep)
{
    // In runtime mode the request goes to the close handler instead of the stop handler.
    ScopedRuntimeMode runtime(true);
    auto stop = NewObject<TBTStop>();
    int closes = 0;
    // The run control stops the run from inside the request: the component is reset while it steps.
    auto previousClose = SetApplicationCloseHandler([&] {
        ++closes;
        // This re-enters the component while its own step is still on the stack, so the step must
        // cope with its state being reset under it.
        stop->StopRun();
    });
    StepRunner run(*stop);
    run.SetLogic(0, true);
    run.Step();
    run.SetLogic(0, false);
    run.Step();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(stop->PreviousLevel);
    // The handler refers to locals of this test, so it must be replaced before they go out of
    // scope.
    SetApplicationCloseHandler(std::move(previousClose));
}

TEST(StopComponent, WithoutHandlersNothingHappens)
{
    auto previousStop = SetRunStopHandler({});
    auto previousClose = SetApplicationCloseHandler({});
    auto stop = NewObject<TBTStop>();
    StepRunner run(*stop);
    run.SetLogic(0, true);
    run.Step();
    run.SetLogic(0, false);
    run.Step(); // no crash, no effect
    {
        ScopedRuntimeMode runtime(true);
        int stops = 0;
        SetRunStopHandler([&] { ++stops; });
        // The level was left LOW above, so a HIGH step is needed before the next fall can count.
        run.SetLogic(0, true);
        run.Step();
        run.SetLogic(0, false);
        run.Step();
        EXPECT_EQ(stops, 1); // a close request without a close handler falls back to the stop
    }
    SetRunStopHandler(std::move(previousStop));
    SetApplicationCloseHandler(std::move(previousClose));
}

TEST(StopComponent, StopOnASheetEndsTheRunThroughTheHandler)
{
    TPlatine sheet;
    auto* src = Place<TestSource>(sheet, 0, 0);
    auto* stop = Place<TBTStop>(sheet, 300, 0);
    src->logic = true;
    src->value = 5;
    Wire(sheet, src->Outputs[0]->Position, stop->Inputs[0]->Position);
    int stops = 0;
    // The handler ends the simulation from inside the sheet's own step, as a run control would.
    auto previous = SetRunStopHandler([&] {
        ++stops;
        sheet.FinishSimulation();
    });
    sheet.PrepareSimulation();
    sheet.StepSheet();
    sheet.StepSheet();
    EXPECT_EQ(stops, 0);
    // The source's logic flag stays true; the drop of the value from 5 to 0 is what must arrive as
    // the falling edge.
    src->value = 0;
    sheet.StepSheet();
    EXPECT_EQ(stops, 1);
    SetRunStopHandler(std::move(previous));
}

TEST(TestPoint, ShowsValueOnlyWhileRunningWithStates)
{
    ScopedNumberLocale de{QLocale(QLocale::German, QLocale::Germany)};
    // The running state belongs to the sheet, so the test point has to be placed on one. The
    // display needs both that state and ShowStates; with either missing it falls back to "TEST".
    TPlatine sheet;
    auto* tp = Place<TBTTestpunkt>(sheet, 0, 0);
    EXPECT_EQ(tp->ShortName, "TP");
    EXPECT_EQ(tp->HelpContext, 18531);
    EXPECT_TRUE(tp->Inputs[0]->Name.empty());
    StepRunner run(*tp);
    run.Set(0, 3.14159L);
    run.Step();
    // The value is taken over by the step even though it is not displayed yet.
    EXPECT_EQ(tp->Value, 3.14159L);
    EXPECT_EQ(tp->DisplayText(), "TEST"); // not running
    sheet.Running = true;
    EXPECT_EQ(tp->DisplayText(), "TEST"); // states not shown
    tp->ShowStates = true;
    EXPECT_EQ(tp->DisplayText(), "3,14");
    run.Set(0, 1234.5L);
    run.Step();
    EXPECT_EQ(tp->DisplayText(), "1,23E3");
    run.Set(0, -0.5L);
    run.Step();
    EXPECT_EQ(tp->DisplayText(), "-0,5");
    sheet.Running = false;
}

TEST(TestPoint, BoundsAreNarrowedAndResetForcesARedraw)
{
    auto tp = NewObject<TBTTestpunkt>();
    auto plain = NewObject<TestProbe>();
    // The plain probe supplies the unmodified bounds. 20 units come off at the top and at the
    // bottom, so the height shrinks by 40.
    const TRect a = tp->GetBounds(), b = plain->GetBounds();
    EXPECT_EQ(a.Top, b.Top + 20);
    EXPECT_EQ(a.Bottom, b.Bottom - 20);
    tp->Value = 7;
    tp->ResetRun();
    // After a reset the shown value must differ from the current one, so that a comparison of the
    // two finds a change.
    EXPECT_NE(tp->ShownValue, tp->Value);
}

TEST(GeneralNumberText, ThreeDigits)
{
    ScopedNumberLocale en{QLocale(QLocale::English, QLocale::UnitedStates)};
    struct Row {
        Extended v;
        const char* text;
    };
    // Three significant digits are kept. 999.6 rounds to 1000, which needs four digits and so
    // turns into "1E3", while 100 still fits. Small numbers stay in fixed notation at 0.0000123
    // and have switched to an exponent at 1.23E-6.
    for (const Row& r : {Row{0, "0"}, Row{3.14159L, "3.14"}, Row{100, "100"}, Row{999.6L, "1E3"},
                         Row{0.000012345L, "0.0000123"}, Row{0.0000012345L, "1.23E-6"},
                         Row{0.0001234L, "0.000123"}, Row{-2.5L, "-2.5"}})
        EXPECT_EQ(GeneralNumberText(r.v, 3), r.text) << double(r.v);
}
