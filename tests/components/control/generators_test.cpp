#include <gtest/gtest.h>

#include <set>

#include "components/control/generators.h"
#include "components/control/measure.h"
#include "control_test_util.h"
#include "core/property_page.h"
#include "core/translation.h"

using namespace mx;
using namespace mx::test;

namespace {

class GeneratorTest : public ::testing::Test, public ControlClock {};

enum { kDwn, kRup, kTri, kRec, kSin };

} // namespace

TEST_F(GeneratorTest, FunctionGeneratorWaves)
{
    auto g = NewObject<TBTFktGenerator>();
    EXPECT_EQ(g->Outputs[kSin]->Name, "SIN");
    EXPECT_EQ(g->Outputs[kDwn]->Name, "DWN");
    StepRunner run(*g);
    run.Set(0, 1);
    run.Set(1, 5);
    run.Reset();
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceMs(50);
        run.Step();
    }
    EXPECT_NEAR(double(run.Out(kSin)), 5, 1e-9);
    EXPECT_NEAR(double(run.Out(kTri)), 0, 1e-9);
    EXPECT_NEAR(double(run.Out(kRup)), -2.5, 1e-9);
    EXPECT_NEAR(double(run.Out(kDwn)), 2.5, 1e-9);
    EXPECT_EQ(run.Out(kRec), 5);
    clock.AdvanceMs(50);
    run.Step();
    EXPECT_GT(run.Out(kTri), 0); // rising in the first half
    for (int i = 0; i < 5; ++i) {
        clock.AdvanceMs(50);
        run.Step();
    }
    EXPECT_EQ(run.Out(kRec), -5);

    // No frequency, or a negative one, is 0.001 Hz: a period of 1000 s.
    for (Extended f : {Extended(0), Extended(-3)}) {
        run.Set(0, f);
        run.Reset();
        clock.AdvanceMs(250000);
        run.Step();
        EXPECT_NEAR(double(run.Out(kSin)), 5, 1e-9) << double(f);
    }
    run.Open(0);
    run.Reset();
    clock.AdvanceMs(500000);
    run.Step();
    EXPECT_NEAR(double(run.Out(kRup)), 0, 1e-9);

    // More than one period late: one period is taken off, x is beyond 1 and RUP beyond A.
    run.Set(0, 1);
    run.Reset();
    clock.AdvanceMs(2500);
    run.Step();
    EXPECT_NEAR(double(run.Out(kRup)), 2 * 5 * 1.5 - 5, 1e-9);
}

TEST_F(GeneratorTest, PulseGeneratorCarriesTheSurplusTime)
{
    auto p = NewObject<TBTPulse>();
    StepRunner run(*p);
    run.Set(0, 0.2L);
    run.Set(1, 0.3L);
    run.Reset();
    EXPECT_FALSE(run.OutLogic(0));
    std::vector<int> edges; // ms of each change
    bool last = false;
    for (int t = 50; t <= 2000; t += 50) {
        clock.AdvanceMs(50);
        run.Step();
        if (run.OutLogic(0) != last) {
            edges.push_back(t);
            last = run.OutLogic(0);
        }
    }
    // Strictly beyond TL: the first rising edge comes at 350 ms, then every 0.5 s a period.
    ASSERT_GE(edges.size(), 6u);
    EXPECT_EQ(edges[0], 350);
    EXPECT_EQ(edges[1], 550);
    for (std::size_t i = 2; i < edges.size(); ++i)
        EXPECT_EQ(edges[i] - edges[i - 2], 500);

    // TH = 0: HIGH for exactly one step; a negative TL acts as 0.
    run.Set(0, 0);
    run.Set(1, -1);
    run.Reset();
    std::string levels;
    for (int i = 0; i < 6; ++i) {
        clock.AdvanceMs(10);
        run.Step();
        levels += run.OutLogic(0) ? '1' : '0';
    }
    EXPECT_EQ(levels, "101010");
}

TEST_F(GeneratorTest, RampGeneratorRunsOnTheFallingEdge)
{
    auto g = NewObject<TBTRampenGenerator>();
    StepRunner run(*g);
    enum { kRun, kT, kY };
    run.Set(0, 0);
    run.Set(1, 10);
    run.Set(2, 2);
    run.Set(3, -1);
    run.Reset();
    // Unconnected "|RUN": the rising edge of the first step only confirms idle.
    clock.AdvanceMs(50);
    run.Step();
    EXPECT_FALSE(run.OutLogic(kRun));
    clock.AdvanceMs(50);
    run.Step();
    EXPECT_EQ(run.Out(kY), -1);

    run.SetLogic(4, false);
    clock.AdvanceMs(50);
    run.Step();
    EXPECT_TRUE(run.OutLogic(kRun));
    run.Set(1, 99); // counts only at the start edge
    for (int i = 1; i <= 40; ++i) {
        clock.AdvanceMs(50);
        run.Step();
        EXPECT_NEAR(double(run.Out(kY)), 0.25 * i, 1e-9);
        EXPECT_NEAR(double(run.Out(kT)), 0.05 * i, 1e-9);
    }
    EXPECT_TRUE(run.OutLogic(kRun)); // t = T exactly still writes the end value
    clock.AdvanceMs(50);
    run.Step();
    EXPECT_FALSE(run.OutLogic(kRun));
    EXPECT_EQ(run.Out(kT), 2);
    EXPECT_NEAR(double(run.Out(kY)), 10, 1e-9);
    clock.AdvanceMs(50);
    run.Step();
    EXPECT_EQ(run.Out(kY), -1);

    // A rising edge during a ramp ends it at once.
    run.SetLogic(4, true);
    run.Step();
    run.SetLogic(4, false);
    run.Step();
    clock.AdvanceMs(50);
    run.Step();
    EXPECT_TRUE(run.OutLogic(kRun));
    run.SetLogic(4, true);
    run.Step();
    EXPECT_FALSE(run.OutLogic(kRun));
    EXPECT_FALSE(g->RampRunning);
}

TEST_F(GeneratorTest, RandomValuesEveryFifthStep)
{
    auto r = NewObject<TBTRandom>();
    r->Digital = true;
    r->RangeMin = 0;
    r->RangeMax = 10;
    r->SetOutputCount(TBTRandom::BitCount(10));
    r->NameOutputs();
    ASSERT_EQ(r->OutputCount, 4);
    EXPECT_EQ(r->Outputs[3]->Name, "B0");
    EXPECT_EQ(r->Outputs[0]->Name, "B3");
    StepRunner run(*r);
    run.Reset();
    auto value = [&] {
        int v = 0;
        for (int bit = 0; bit < 4; ++bit)
            v |= run.OutLogic(3 - bit) ? 1 << bit : 0;
        return v;
    };
    std::set<int> seen;
    for (int n = 0; n < 200; ++n) {
        const auto before = std::vector<Extended>{run.Out(0), run.Out(1), run.Out(2), run.Out(3)};
        run.Step(4);
        EXPECT_EQ(before, (std::vector<Extended>{run.Out(0), run.Out(1), run.Out(2), run.Out(3)}));
        run.Step();
        EXPECT_LE(value(), 10);
        seen.insert(value());
    }
    EXPECT_EQ(seen.size(), 11u);

    auto a = NewObject<TBTRandom>();
    a->RangeMin = 5;
    a->RangeMax = 2;
    StepRunner ra(*a);
    ra.Reset();
    for (int n = 0; n < 100; ++n) {
        ra.Step(5);
        EXPECT_GE(ra.Out(0), 5);
        EXPECT_LT(ra.Out(0), 8);
    }
}

TEST_F(GeneratorTest, RandomPageRecordAndInfo)
{
    BuildTranslationTable();
    ScopedLanguage de(kGerman);
    auto r = NewObject<TBTRandom>();
    PropPageServices s = GetPropPageServices();
    s.showPage = [](TPropPage& page) {
        EXPECT_EQ(page.RowList.size(), 3u);
        static_cast<TComboProp*>(page.RowList[0].get())->ItemIndex = 1;
        static_cast<TSpinProp*>(page.RowList[2].get())->Value = 300;
        return kPropOk;
    };
    PropPageServices previous = SetPropPageServices(s);
    r->EditProperties();
    SetPropPageServices(previous);
    EXPECT_TRUE(r->Digital);
    EXPECT_EQ(r->OutputCount, 9);
    EXPECT_EQ(r->GetInfoText().substr(r->GetInfoText().rfind('\r')), "\rdigital");

    const QByteArray record = RecordOf(*r);
    auto back = NewObject<TBTRandom>();
    EXPECT_EQ(LoadRecord(*back, record, 46), record.size());
    EXPECT_EQ(back->OutputCount, 9);
    EXPECT_EQ(back->Outputs[8]->Name, "B0");
    EXPECT_EQ(RecordOf(*back), record);

    // A count a run kept after the range changed reads back as stored; one no 32-bit value has is refused.
    for (const int count : {3, 17, 32}) {
        r->SetOutputCount(count);
        const QByteArray kept = RecordOf(*r);
        auto again = NewObject<TBTRandom>();
        EXPECT_EQ(LoadRecord(*again, kept, 46), kept.size()) << count;
        EXPECT_EQ(again->OutputCount, count);
        EXPECT_EQ(RecordOf(*again), kept);
    }
    for (const int count : {0, 33}) {
        r->SetOutputCount(count);
        auto bad = NewObject<TBTRandom>();
        EXPECT_THROW(LoadRecord(*bad, RecordOf(*r), 46), EStreamError) << count;
    }
    r->Digital = false;
    r->SetOutputCount(2);
    auto analog = NewObject<TBTRandom>();
    EXPECT_THROW(LoadRecord(*analog, RecordOf(*r), 46), EStreamError);
}

// A generator whose range a run changed keeps the outputs the run kept through a page left by Cancel, by OK
// without a change or with only the minimum changed; a maximum changed lays them out for the new range.
TEST_F(GeneratorTest, RandomPageLaysOutTheOutputsOnlyForAChangedMaximum)
{
    BuildTranslationTable();
    ScopedLanguage de(kGerman);
    struct Case {
        const char* what;
        int result;
        int min, max; // typed on the page
        int outputs;
    } cases[] = {
        {"Cancel", kPropCancel, 7, 10, 3},
        {"OK without a change", kPropOk, 0, 300, 3},
        {"OK with the minimum changed", kPropOk, 7, 300, 3},
        {"OK with the maximum changed to 10", kPropOk, 0, 10, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto r = NewObject<TBTRandom>();
        r->Digital = true;
        r->RangeMax = 300;
        r->SetOutputCount(3); // what a run kept
        const QByteArray before = RecordOf(*r);
        PropPageServices s = GetPropPageServices();
        s.showPage = [&k](TPropPage& page) {
            static_cast<TSpinProp*>(page.RowList[1].get())->SetValue(k.min);
            static_cast<TSpinProp*>(page.RowList[2].get())->SetValue(k.max);
            return k.result;
        };
        PropPageServices previous = SetPropPageServices(s);
        r->EditProperties();
        SetPropPageServices(previous);
        EXPECT_EQ(r->OutputCount, k.outputs);
        if (k.result == kPropCancel || (k.min == 0 && k.max == 300))
            EXPECT_EQ(RecordOf(*r), before);
    }
}

// The 2 Hz clock of the pulse generator, measured by the frequency counter at 50 ms steps.
TEST_F(GeneratorTest, FrequencyCounterMeasuresThePulseGenerator)
{
    auto p = NewObject<TBTPulse>();
    auto fc = NewObject<TBTFreqCount>();
    StepRunner rp(*p), rf(*fc);
    rp.Set(0, 0.2L);
    rp.Set(1, 0.3L);
    rp.Reset();
    rf.SetLogic(0, false);
    rf.Reset();
    for (int i = 0; i < 100; ++i) {
        clock.AdvanceMs(50);
        rp.Step();
        rf.Set(0, rp.Out(0));
        rf.Step();
    }
    EXPECT_NEAR(double(rf.Out(0)), 2.0, 1e-3);
}
