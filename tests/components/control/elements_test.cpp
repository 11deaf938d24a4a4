// Two-point controller, backlash, dead zone, converters, step accumulator, delay line, mean value and
// frequency counter.

#include <gtest/gtest.h>

#include "components/control/converters.h"
#include "components/control/measure.h"
#include "components/control/nonlinear.h"
#include "control_test_util.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"

using namespace mx;
using namespace mx::test;

namespace {

// Every test here runs on this fixture. ControlClock supplies the simulated time, so a test that
// depends on elapsed time has to advance the clock itself before it steps an element.
class ElementTest : public ::testing::Test, public ControlClock {};

// Answers the page with `answer` after `edit`.
int ShowWith(TIOBauteil& c, int answer, const std::function<void(TPropPage&)>& edit)
{
    // Starts from a copy of the installed services and swaps only showPage, so EditProperties
    // still finds the other services in place.
    PropPageServices s = GetPropPageServices();
    s.showPage = [&](TPropPage& page) {
        edit(page);
        return answer;
    };
    // The lambda holds references to this call's arguments, so the previous services go back in
    // before the function returns; a later page call would otherwise use dangling references.
    PropPageServices previous = SetPropPageServices(s);
    const int result = c.EditProperties();
    SetPropPageServices(previous);
    return result;
}

} // namespace

TEST_F(ElementTest, TwoPointControllerSwitchesOutsideTheBand)
{
    struct Row {
        Extended actual;
        bool on;
    };
    // The rows of a case run in order on one controller, because inside the band the result
    // depends on the row before. With set point 20 and hysteresis 2 the band is 19 to 21: exactly
    // 19 or 21 changes nothing, 18.9 switches on, 21.1 switches off, and 19.5 then stays off. With
    // hysteresis 0, an actual value equal to the set point keeps the last state.
    const struct {
        Extended hys;
        std::vector<Row> rows;
    } cases[] = {
        {2, {{20, false}, {19, false}, {18.9L, true}, {20, true}, {21, true}, {21.1L, false}, {19.5L, false}}},
        {0, {{20, false}, {19.9L, true}, {20, true}, {20.1L, false}}},
    };
    for (const auto& c : cases) {
        auto r = NewObject<TBT_2_Punkt_Regler>();
        StepRunner run(*r);
        run.Set(0, 20);
        run.Set(2, c.hys);
        for (const Row& row : c.rows) {
            run.Set(1, row.actual);
            run.Step();
            EXPECT_EQ(r->SwitchedOn, row.on) << double(c.hys) << " " << double(row.actual);
            EXPECT_EQ(run.OutLogic(0), row.on);
        }
    }
}

TEST_F(ElementTest, BacklashAndDeadZone)
{
    // The output is the middle of a band that X pushes along. With width 2, X = 5 moves the band
    // to 3..5 and gives 4, 3.5 lies inside and leaves 4, and 2 pulls the band to 2..4 and gives 3.
    auto play = NewObject<TBT_Spiel>();
    StepRunner rp(*play);
    rp.Set(1, 2);
    for (const auto& [x, y] : {std::pair<Extended, Extended>{5, 4}, {3.5L, 4}, {2, 3}}) {
        rp.Set(0, x);
        rp.Step();
        EXPECT_EQ(rp.Out(0), y) << double(x);
    }
    // Band 2..4 around 3; widening to 4 makes it 1..5 before X is compared.
    rp.Set(1, 4);
    rp.Set(0, 4.5L);
    rp.Step();
    EXPECT_EQ(play->LowerEdge, 1);
    EXPECT_EQ(play->UpperEdge, 5);
    EXPECT_EQ(rp.Out(0), 3);

    auto dz = NewObject<TBT_Totzone>();
    StepRunner rd(*dz);
    // Between the limits, edges included, the result is 0; outside, the nearer limit is
    // subtracted, so 3 gives 3 - 1 = 2 and -3 gives -3 + 1 = -2. The last three rows have XL above
    // XH, and there XL is subtracted each time: 7 - 2, -7 - 2 and 1.5 - 2.
    const struct {
        Extended x, xl, xh, y;
    } cases[] = {{0.5L, -1, 1, 0}, {3, -1, 1, 2}, {-3, -1, 1, -2}, {1, -1, 1, 0}, {-1, -1, 1, 0},
                 {7, 2, 1, 5},     {-7, 2, 1, -9}, {1.5L, 2, 1, -0.5L}};
    for (const auto& c : cases) {
        rd.StepWith({c.x, c.xl, c.xh});
        EXPECT_EQ(rd.Out(0), c.y) << double(c.x) << " " << double(c.xl) << " " << double(c.xh);
    }
}

TEST_F(ElementTest, NonLinearStatesCarryOverRuns)
{
    StateFile states;
    auto file = states.Open();
    auto r = NewObject<TBT_2_Punkt_Regler>();
    auto play = NewObject<TBT_Spiel>();
    r->SwitchedOn = true;
    play->OutputValue = 4;
    play->UpperEdge = 5;
    play->LowerEdge = 3;
    r->SaveState(*file, "MAIN");
    play->SaveState(*file, "MAIN");
    // Fresh objects are loaded and never stepped, so the output checks show that LoadState itself
    // drives the pins and not just the internal fields.
    auto r2 = NewObject<TBT_2_Punkt_Regler>();
    auto play2 = NewObject<TBT_Spiel>();
    r2->LoadState(*file, "MAIN", 0);
    play2->LoadState(*file, "MAIN", 0);
    EXPECT_TRUE(r2->SwitchedOn);
    EXPECT_GE(r2->Outputs[0]->Value, kThreshold);
    EXPECT_EQ(play2->Outputs[0]->Value, 4);
    EXPECT_EQ(play2->UpperEdge, 5);
    // Pins the section and key text of the state file; renaming either would make existing state
    // files lose the lower edge.
    EXPECT_EQ(file->ReadFloat("MAIN.HYS-0", "LLimit", 0), 3);
}

TEST_F(ElementTest, AdcCodes)
{
    // Inputs outside the range clamp to code 0 or the top code. The 2-bit row with 0.6 rules out
    // truncation against the top code: 0.6 * 3 = 1.8 must give 2. A reversed range is not an
    // inverted slope, since 1 in 5..0 gives 255 and not 204, and a range of zero width gives 0
    // even for an input above it.
    const struct {
        int bits;
        Extended min, max, x;
        int code;
    } cases[] = {
        {8, 0, 5, 2.5L, 128}, {8, 0, 5, 6, 255},   {8, 0, 5, -1, 0},       {16, 0, 1, 1, 65535},
        {2, 0, 1, 0.34L, 1},  {2, 0, 1, 0.6L, 2},  {8, 5, 0, 1, 255},      {8, 2, 2, 2, 0},
        {8, 2, 2, 7, 0},
    };
    for (const auto& c : cases) {
        auto adc = NewObject<TBTADC>();
        adc->SetOutputCount(c.bits);
        adc->Range.Minimum = c.min;
        adc->Range.Maximum = c.max;
        StepRunner run(*adc);
        run.Reset();
        run.Set(0, c.x);
        run.Step();
        int code = 0;
        // Output 0 carries the most significant bit, so bit b is read from pin bits - 1 - b; with
        // 8 bits, bit 0 comes from output 7, named D0.
        for (int b = 0; b < c.bits; ++b)
            code |= run.OutLogic(c.bits - 1 - b) ? 1 << b : 0;
        EXPECT_EQ(code, c.code) << c.bits << " " << double(c.x);
    }
    auto adc = NewObject<TBTADC>();
    EXPECT_EQ(adc->Outputs[0]->Name, "D7");
    EXPECT_EQ(adc->Outputs[7]->Name, "D0");
}

TEST_F(ElementTest, DacLevels)
{
    auto dac = NewObject<TBTDAC>();
    EXPECT_EQ(dac->Inputs[0]->Name, "D0");
    StepRunner run(*dac);
    run.Reset();
    run.Step(); // all inputs open read HIGH
    EXPECT_EQ(run.Out(0), 5);
    // With D0 alone high the output is one step. The range is divided by 255, not 256, which is
    // what lets code 255 reach the full 5.
    for (int i = 0; i < 8; ++i)
        run.SetLogic(i, i == 0);
    run.Step();
    EXPECT_EQ(run.Out(0), Extended(5) / 255);

    auto two = NewObject<TBTDAC>();
    two->SetInputCount(2);
    two->Range.Maximum = 1;
    StepRunner r2(*two);
    r2.Reset();
    // Input 0 is the low bit, the reverse of the ADC's pin order. Codes 0 to 3 give 0, 1/3, 2/3
    // and 1; the tolerance is there because the expected thirds are computed in double.
    for (int code = 0; code < 4; ++code) {
        r2.SetLogic(0, code & 1);
        r2.SetLogic(1, code & 2);
        r2.Step();
        EXPECT_NEAR(double(r2.Out(0)), code / 3.0, 1e-15);
    }
}

TEST_F(ElementTest, ConverterPageRecordAndInfo)
{
    // The captions are compared in German and "2,5" has to parse with a decimal comma, so table,
    // language and number locale are set before the page opens.
    BuildTranslationTable();
    ScopedLanguage de(kGerman);
    ScopedNumberLocale loc{QLocale(QLocale::German, QLocale::Germany)};
    SetRunActive(false);
    auto adc = NewObject<TBTADC>();
    // Cuts the text from its second '\r' on, leaving the range line and the code line, whose end
    // is 2^8 - 1 = 00FFh.
    EXPECT_EQ(adc->GetInfoText().substr(adc->GetInfoText().find('\r', adc->GetInfoText().find('\r') + 1)),
              "\r0 ... 5\r0000h ... 00FFh");
    const auto edit = [](TPropPage& page) {
        EXPECT_EQ(page.RowList[0]->RowCaption, TranslateU("Auflösung") + " [bit]");
        static_cast<TSpinProp*>(page.RowList[0].get())->Value = 12;
        auto* range = static_cast<TRangeProp*>(page.RowList[1].get());
        EXPECT_EQ(range->RowCaption, "Bereich [min/max]");
        range->Text1 = "-1";
        range->Text2 = "2,5";
    };
    // The same edit runs under both answers, so the unchanged values here prove that the page
    // writes back only after OK.
    ShowWith(*adc, kPropCancel, edit);
    EXPECT_EQ(adc->OutputCount, 8);
    EXPECT_EQ(adc->Range.Minimum, 0);
    EXPECT_EQ(adc->Range.Maximum, 5);
    ShowWith(*adc, kPropOk, edit);
    EXPECT_EQ(adc->Range.Minimum, -1);
    EXPECT_EQ(adc->Range.Maximum, 2.5L);
    EXPECT_EQ(adc->OutputCount, 12);
    // Changing the bit count renames the pins as well: with 12 bits the first output becomes D11.
    EXPECT_EQ(adc->Outputs[0]->Name, "D11");

    const QByteArray record = RecordOf(*adc);
    const QByteArray own = OwnRecord(*adc);
    // The element's own part holds just the range limits, so the 12 outputs restored below come
    // from the base part of the record.
    EXPECT_EQ(own.size(), 20); // two raw 10-byte values
    auto back = NewObject<TBTADC>();
    EXPECT_EQ(LoadRecord(*back, record, 46), record.size());
    EXPECT_EQ(back->OutputCount, 12);
    EXPECT_EQ(back->Range.Minimum, -1);
    EXPECT_EQ(RecordOf(*back), record);

    // SetOutputCount takes 17 without complaint; the limit is enforced on loading, which throws.
    // 16 bits is still a valid width, as the code table uses it.
    adc->SetOutputCount(17);
    EXPECT_THROW(LoadRecord(*back, RecordOf(*adc), 46), EStreamError);
}

TEST_F(ElementTest, StepAccumulator)
{
    auto inc = NewObject<TBT_Inkretment>();
    StepRunner run(*inc);
    // Input pin indexes, in the order of the element's inputs. kRst is active low and is left open
    // at first, which reads as high and so does not hold the element in reset.
    enum { kInc, kUd, kClk, kRst, kRes };
    run.Set(kInc, 0.5L);
    run.SetLogic(kUd, true);
    // The clock is low through Reset and the first step, so the element has a known level before
    // the first pulse.
    run.SetLogic(kClk, false);
    run.Reset();
    run.Step();
    // One pulse ends in one falling edge, which is the edge that counts, so each call moves the
    // sum by one increment.
    auto pulse = [&] {
        run.SetLogic(kClk, true);
        run.Step();
        run.SetLogic(kClk, false);
        run.Step();
    };
    pulse();
    pulse();
    run.SetLogic(kClk, true);
    run.Step();
    EXPECT_EQ(run.Out(0), 1.0); // a rising edge changes nothing
    run.SetLogic(kClk, false);
    run.Step();
    EXPECT_EQ(run.Out(0), 1.5);
    run.SetLogic(kUd, false);
    pulse();
    EXPECT_EQ(run.Out(0), 1.0);

    // While kRst is low, a pulse loads kRes instead of counting, giving exactly 7. After release,
    // counting goes on from there, still downwards: 7 - 0.5 = 6.5.
    run.SetLogic(kRst, false);
    run.Set(kRes, 7);
    pulse();
    EXPECT_EQ(run.Out(0), 7);
    run.SetLogic(kRst, true);
    pulse();
    EXPECT_EQ(run.Out(0), 6.5);

    // Z carries over runs through the run-state file.
    StateFile states;
    auto file = states.Open();
    inc->Z = 3.5L;
    inc->SaveState(*file, "MAIN");
    inc->ResetRun();
    EXPECT_EQ(inc->Z, 0);
    inc->LoadState(*file, "MAIN", 0);
    EXPECT_EQ(inc->Z, 3.5L);
    EXPECT_EQ(file->ReadFloat("MAIN.INC0", "Z", 0), 3.5);
}

TEST_F(ElementTest, DelayLine)
{
    // A value appears n clocks after the one that took it in: with n = 3 the fourth clock shows 1,
    // with n = 1 the second does. Until then the zeros of the empty line come out.
    for (const auto& [n, expected] :
         {std::pair<int, std::vector<Extended>>{3, {0, 0, 0, 1, 2}}, {1, {0, 1, 2, 3, 4}}}) {
        auto d = NewObject<TBT_AnalogDelay>();
        d->SetLength(n);
        StepRunner run(*d);
        run.SetLogic(1, false);
        run.Reset();
        run.Step();
        std::vector<Extended> out;
        for (int v = 1; v <= 5; ++v) {
            run.Set(0, v);
            run.SetLogic(1, true);
            run.Step();
            run.SetLogic(1, false);
            run.Step();
            out.push_back(run.Out(0));
        }
        EXPECT_EQ(out, expected) << n;
    }

    // OK sets the length and empties the line; Cancel leaves both.
    BuildTranslationTable();
    ScopedLanguage de(kGerman);
    auto d = NewObject<TBT_AnalogDelay>();
    // A marker value, so that emptying the line can be told apart from leaving it alone.
    d->Cells[0] = 9;
    const auto edit = [](TPropPage& page) {
        EXPECT_EQ(page.RowList[0]->RowCaption, TranslateU("Verzögerung") + " [x CLK]");
        static_cast<TSpinProp*>(page.RowList[0].get())->Value = 5;
    };
    ShowWith(*d, kPropCancel, edit);
    EXPECT_EQ(d->Length, 100);
    EXPECT_EQ(d->Cells[0], 9);
    ShowWith(*d, kPropOk, edit);
    EXPECT_EQ(d->Length, 5);
    EXPECT_EQ(d->Cells[0], 0);

    const QByteArray record = RecordOf(*d);
    auto back = NewObject<TBT_AnalogDelay>();
    LoadRecord(*back, record, 46);
    EXPECT_EQ(back->Length, 5);
    // The line keeps one cell more than its length.
    EXPECT_EQ(back->Cells.size(), 6u);
    // Written straight to the field so that the saved record carries a length of 0, which loading
    // must refuse.
    d->Length = 0;
    EXPECT_THROW(LoadRecord(*back, RecordOf(*d), 46), EStreamError);
}

TEST_F(ElementTest, MeanValueFillsThenSlides)
{
    auto m = NewObject<TBTMittelwert>();
    m->SampleCount = 4;
    m->SetSampleInterval(1);
    // One tick stands for 50 ms, so 1 s is 20 ticks.
    EXPECT_EQ(m->TicksPerSample, 20);
    StepRunner run(*m);
    run.Set(0, 10);
    run.Reset();
    EXPECT_EQ(run.Out(0), 10);
    // A sample is taken on the first tick of each interval, which is why the mean is read at t ==
    // 0. While filling, the sum is divided by the samples so far: 2, (2+4)/2 = 3, 4, 5. Then the
    // oldest drops out: (4+6+8+10)/4 = 7 and (6+8+10+12)/4 = 9. The 10 shown after Reset is not a
    // sample.
    std::vector<Extended> means;
    const Extended inputs[] = {2, 4, 6, 8, 10, 12};
    for (Extended v : inputs) {
        run.Set(0, v);
        for (int t = 0; t < 20; ++t) {
            m->TimerTick();
            if (t == 0)
                means.push_back(run.Out(0));
        }
    }
    EXPECT_EQ(means, (std::vector<Extended>{2, 3, 4, 5, 7, 9}));

    // "30 min" counts to 36000 ticks without wrapping.
    m->SetSampleInterval(1800);
    EXPECT_EQ(m->TicksPerSample, 36000);
    run.Reset();
    // The first tick after Reset samples at once; the next 35999 only count, and the one after
    // them takes the second sample. 36000 would not fit a signed 16-bit counter.
    m->TimerTick();
    EXPECT_EQ(m->FillIndex, 1);
    for (int t = 0; t < 35999; ++t)
        m->TimerTick();
    EXPECT_EQ(m->FillIndex, 1);
    m->TimerTick();
    EXPECT_EQ(m->FillIndex, 2);
}

TEST_F(ElementTest, MeanValueRecordAndPage)
{
    BuildTranslationTable();
    ScopedLanguage de(kGerman);
    SetRunActive(false);
    auto m = NewObject<TBTMittelwert>();
    // 0.1 s as the 6-byte real, index 0, Integer 2.
    EXPECT_EQ(OwnRecord(*m), Bytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C, 0, 0, 2, 2}));
    auto back = NewObject<TBTMittelwert>();
    // A different interval beforehand shows that loading recomputes the tick count: 0.1 s is 2
    // ticks.
    back->SetSampleInterval(5);
    LoadRecord(*back, RecordOf(*m), 46);
    EXPECT_EQ(back->TicksPerSample, 2);

    StepRunner run(*m);
    run.Set(0, 3);
    m->TimerTick();
    m->TimerTick();
    EXPECT_EQ(m->FillIndex, 1);
    const auto edit = [](TPropPage& page) {
        auto* rate = static_cast<TComboProp*>(page.RowList[0].get());
        EXPECT_EQ(rate->Items.size(), 14u);
        rate->ItemIndex = 13;
        static_cast<TSpinProp*>(page.RowList[1].get())->Value = 50;
    };
    // Cancel: the interval and the samples gathered so far stay.
    run.Set(0, 4);
    ShowWith(*m, kPropCancel, edit);
    EXPECT_EQ(m->RateIndex, 0);
    EXPECT_EQ(m->TicksPerSample, 2);
    EXPECT_EQ(m->SampleCount, 2);
    EXPECT_EQ(m->FillIndex, 1);
    EXPECT_EQ(run.Out(0), 3);
    ShowWith(*m, kPropOk, edit);
    EXPECT_EQ(m->RateIndex, 13);
    EXPECT_EQ(m->TicksPerSample, 36000);
    EXPECT_EQ(m->SampleCount, 50);
    EXPECT_EQ(m->FillIndex, 0); // filling again, from the current input
    EXPECT_TRUE(m->Filling);
    EXPECT_EQ(run.Out(0), 4);

    // Builds a version 39 record by hand, with interval, rate index and sample count in the order
    // the element stores them. The count of 5000 makes loading fail.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        WriteV39Base(w, 1, 1);
        control::WriteReal48Raw(w, 1);
        control::WriteInt16Raw(w, 3);
        w.WriteInteger(std::int32_t(5000));
    }
    EXPECT_THROW(LoadRecord(*back, buf.data(), 39), EStreamError);
}

TEST_F(ElementTest, FrequencyCounter)
{
    auto fc = NewObject<TBTFreqCount>();
    StepRunner run(*fc);
    run.SetLogic(0, false);
    run.Reset();
    // A 10 Hz square wave stepped every 5 ms: the period value with fractions.
    auto square = [&](int halfPeriodUs, int stepUs, int totalMs) {
        // Time restarts at 0 in each call while the clock runs on. The 900 ms of the first call
        // are nine full 100 ms periods, so the second call continues the wave without a phase
        // jump. stepUs has to stay below halfPeriodUs or levels would be skipped.
        std::int64_t t = 0;
        for (; t < std::int64_t(totalMs) * 1000; t += stepUs) {
            clock.AdvanceUs(stepUs);
            run.SetLogic(0, (t / halfPeriodUs) % 2 == 1);
            run.Step();
        }
    };
    square(50000, 5000, 900);
    EXPECT_EQ(run.Out(0), 0); // the gate is still open
    square(50000, 5000, 200);
    EXPECT_NEAR(double(run.Out(0)), 10, 0.01);

    // 500 Hz at 10 kHz steps: the whole edge count of the gate.
    square(1000, 100, 2100);
    // The gate can cut the wave at either end, hence the tolerance of 2; the floor comparison
    // checks that the value is a whole count.
    EXPECT_NEAR(double(run.Out(0)), 500, 2);
    EXPECT_EQ(run.Out(0), std::floor(run.Out(0)));
    // The input stops: above 100 Hz the next gate shows 0.
    run.SetLogic(0, false);
    // 440 steps of 5 ms make 2.2 s, enough for one complete gate without any edge. The gate seen
    // above closes within 1.1 s.
    for (int i = 0; i < 440; ++i) {
        clock.AdvanceMs(5);
        run.Step();
    }
    EXPECT_EQ(run.Out(0), 0);

    // LastLevel and LastEdgeTime survive the run; f is 0 again.
    const std::int64_t lastEdge = fc->LastEdgeTime;
    fc->StopRun();
    EXPECT_EQ(run.Out(0), 0);
    EXPECT_EQ(fc->LastEdgeTime, lastEdge);

    // A slow signal keeps its last period value after it stops.
    auto slow = NewObject<TBTFreqCount>();
    StepRunner rs(*slow);
    rs.SetLogic(0, false);
    rs.Reset();
    // Each pass is one 400 ms period, so 1 / 0.4 s = 2.5 Hz, a value that counting whole edges
    // over a one-second gate could not give.
    for (int i = 0; i < 3; ++i) { // 2.5 Hz: fractions of a hertz
        clock.AdvanceMs(200);
        rs.SetLogic(0, true);
        rs.Step();
        clock.AdvanceMs(200);
        rs.SetLogic(0, false);
        rs.Step();
    }
    clock.AdvanceMs(1000);
    rs.Step();
    EXPECT_NEAR(double(rs.Out(0)), 2.5, 0.001);
    clock.AdvanceMs(1000);
    rs.Step();
    EXPECT_NEAR(double(rs.Out(0)), 2.5, 0.001);

    // Unconnected: no edge, f stays 0.
    auto open = NewObject<TBTFreqCount>();
    StepRunner ro(*open);
    ro.Reset();
    // 2.5 s pass, longer than a gate. An open input has a constant level, and that level must not
    // be taken for an edge at the start.
    for (int i = 0; i < 50; ++i) {
        clock.AdvanceMs(50);
        ro.Step();
    }
    EXPECT_EQ(ro.Out(0), 0);
}
