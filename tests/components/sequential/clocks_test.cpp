/*
 * Exercises the four clock components with no real time passing. The two slow ones count TimerTick
 * calls, while the fast clock and the VCO read a FakeClock that ScopedClock puts in place for the
 * test. In both groups a level change reaches output 0 only through StepRunner::Step, so the tests
 * first move time or ticks, then step, then read the output. Run boundaries are played through
 * with StopRun and Reset to see which state survives. The last tests cover stored records,
 * creation defaults and property pages, whose texts depend on the language in force.
 */
#include <gtest/gtest.h>

#include "components/sequential/clocks.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "sequential_test_util.h"

using namespace mx;
using namespace mx::test;

namespace {

// Steps a clock in fixed time slices and records the times (ms since the start) at which its output
// changed.
template <class Advance>
std::vector<double> ToggleTimes(StepRunner& run, int steps, double sliceMs, Advance adv)
{
    // The level before the first slice is the baseline, and time moves before each step, so step i
    // sees i * sliceMs. One comparison per step means two toggles inside one slice would go
    // unseen; callers pick slices no longer than the half period they want to measure.
    std::vector<double> times;
    bool last = run.OutLogic(0);
    for (int i = 1; i <= steps; ++i) {
        adv();
        run.Step();
        if (run.OutLogic(0) != last) {
            times.push_back(i * sliceMs);
            last = run.OutLogic(0);
        }
    }
    return times;
}

} // namespace

TEST(SlowClock, TogglesWhenTheCountReachesN)
{
    // With n = 2 the levels after ticks 1 to 8 are 0 1 1 0 0 1 1 0; n = 1 toggles at every tick.
    for (int n : {1, 2, 10}) {
        SCOPED_TRACE(n);
        auto c = NewObject<TBTTaktgeber>();
        c->Interval = n;
        StepRunner run(*c);
        run.Reset();
        run.Step();
        EXPECT_FALSE(run.OutLogic(0));
        bool expected = false;
        for (int tick = 1; tick <= 4 * n; ++tick) {
            c->TimerTick();
            run.Step();
            if (tick % n == 0)
                expected = !expected;
            ASSERT_EQ(run.OutLogic(0), expected) << "tick " << tick;
        }
    }
}

TEST(SlowClock, LevelCarriesOverToTheNextRun)
{
    auto c = NewObject<TBTTaktgeber>();
    c->Interval = 3;
    StepRunner run(*c);
    run.Reset();
    // Tick 3 raises the level and clears the count, ticks 4 and 5 bring it to 2. Had that 2
    // survived the reset, the first tick of the new run would already toggle.
    for (int i = 0; i < 5; ++i)
        c->TimerTick(); // one toggle, count at 2
    c->StopRun();
    run.Reset();
    run.Step();
    EXPECT_TRUE(run.OutLogic(0));
    EXPECT_EQ(c->TickCounter, 0);
    c->TimerTick();
    c->TimerTick();
    run.Step();
    EXPECT_TRUE(run.OutLogic(0)); // the count started afresh
    c->TimerTick();
    run.Step();
    EXPECT_FALSE(run.OutLogic(0));
}

TEST(SlowClock, IntervalLoweredBelowTheCountTogglesAtTheNextTick)
{
    auto c = NewObject<TBTTaktgeber>();
    c->Interval = 10;
    StepRunner run(*c);
    run.Reset();
    // The count stands at 6 when the interval drops to 3. A test for equality would miss it at 7,
    // so the clock has to compare with "at least". The count then restarts at 0, not at the excess
    // of 4, and the next toggle takes three full ticks.
    for (int i = 0; i < 6; ++i)
        c->TimerTick();
    c->Interval = 3;
    c->TimerTick();
    EXPECT_TRUE(c->Level);
    EXPECT_EQ(c->TickCounter, 0);
    for (int i = 0; i < 3; ++i)
        c->TimerTick();
    EXPECT_FALSE(c->Level);
}

TEST(AdjustableSlowClock, IntervalFromInputAndTogglePeriod)
{
    struct Case {
        Extended input;
        int interval;
    };
    // The interval is ten times the input, held to 1..10000. The ties 2.5 and 7.5 become 2 and 8,
    // so halves round to the even neighbour. The value 1e30 fits no int, so the limit has to apply
    // before the conversion.
    const Case cases[] = {{1.0L, 10}, {0, 1}, {-3, 1}, {0.25L, 2}, {0.75L, 8}, {5000, 10000}, {1e30L, 10000}};
    for (const Case& k : cases) {
        SCOPED_TRACE(double(k.input));
        auto c = NewObject<TBTTaktgeber_ES>();
        StepRunner run(*c);
        run.Set(0, k.input);
        run.Reset();
        run.Step();
        EXPECT_EQ(c->Interval, k.interval);
        if (k.interval > 20)
            continue;
        // The level changes every n + 1 ticks.
        bool expected = false;
        // This differs by one tick from the plain slow clock: input 0.25 gives interval 2 and
        // changes at ticks 3, 6 and 9.
        for (int tick = 1; tick <= 3 * (k.interval + 1); ++tick) {
            c->TimerTick();
            run.Step();
            if (tick % (k.interval + 1) == 0)
                expected = !expected;
            ASSERT_EQ(run.OutLogic(0), expected) << "tick " << tick;
        }
    }
}

TEST(AdjustableSlowClock, OpenInputGivesOneAndWritesBeforeReading)
{
    auto c = NewObject<TBTTaktgeber_ES>();
    StepRunner run(*c);
    run.Reset();
    // No tick is sent, so the HIGH output can only be this level, written by the single step that
    // also sets the interval to 1.
    c->Level = true;
    run.Step();
    EXPECT_TRUE(run.OutLogic(0));
    EXPECT_EQ(c->Interval, 1);
    EXPECT_EQ(c->Inputs[0]->Name, "f");
    EXPECT_EQ(c->Outputs[0]->Name, "CLK");
}

TEST(FastClock, OneHertzTogglesEveryHalfSecondPastTheRebase)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTHiTakt>();
    c->Frequency = 1;
    StepRunner run(*c);
    run.Reset();
    EXPECT_FALSE(run.OutLogic(0));
    // 6000 slices of 100 ms make 600 s, and a half period of 500 ms gives 1200 toggles. Every due
    // time falls on a slice, so the exact comparison below also rules out accumulated drift.
    const auto times = ToggleTimes(run, 6000, 100, [&] { fc.AdvanceMs(100); });
    ASSERT_EQ(times.size(), 1200u);
    for (std::size_t i = 0; i < times.size(); ++i)
        ASSERT_EQ(times[i], 500.0 * double(i + 1)) << "toggle " << i + 1;
    EXPECT_EQ(times[999], 500000.0); // the 1000th toggle, after the re-basing
    // After 1200 toggles an index that only counted up would be past 1000, so a smaller value
    // shows that it was set back without moving any toggle.
    EXPECT_LT(c->ToggleIndex, 1000);
}

TEST(FastClock, SlowStepsToggleOncePerStepAndFallBehind)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTHiTakt>(); // 1000 Hz
    StepRunner run(*c);
    run.Reset();
    // The half period is 0.5 ms, so two toggles fall due in each 1 ms step, but a step makes only
    // one. That yields 100 changes instead of 200, a period of 2 ms.
    const auto times = ToggleTimes(run, 100, 1, [&] { fc.AdvanceMs(1); });
    EXPECT_EQ(times.size(), 100u); // about 500 Hz instead of 1000
}

TEST(FastClock, ResetStartsLowWithTheFirstToggleOneHalfPeriodLater)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTHiTakt>();
    c->Frequency = 10;
    StepRunner run(*c);
    run.Reset();
    // The half period at 10 Hz is 50 ms: 49 ms is still LOW, and the toggle comes at exactly 50.
    fc.AdvanceMs(49);
    run.Step();
    EXPECT_FALSE(run.OutLogic(0));
    fc.AdvanceMs(1);
    run.Step();
    EXPECT_TRUE(run.OutLogic(0));
    // A new run starts LOW again.
    run.Reset();
    EXPECT_FALSE(run.OutLogic(0));
    EXPECT_EQ(c->ToggleIndex, 1);
}

TEST(Vco, OpenInputStandsStillLow)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTVCO>();
    StepRunner run(*c);
    run.Reset();
    // A new VCO holds 1000 Hz, so the open input must take effect before the first toggle is made,
    // or the output would change.
    const auto times = ToggleTimes(run, 2000, 1, [&] { fc.AdvanceMs(1); });
    EXPECT_TRUE(times.empty());
    EXPECT_FALSE(run.OutLogic(0));
}

TEST(Vco, FiveHertzAndAJumpToFifty)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTVCO>();
    StepRunner run(*c);
    run.Set(0, 5);
    run.Reset();
    // The half period is 100 ms, which leaves room for four toggles in 450 ms. Only their
    // distances are checked, not the time of the first.
    auto times = ToggleTimes(run, 450, 1, [&] { fc.AdvanceMs(1); });
    ASSERT_EQ(times.size(), 4u);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_EQ(times[i] - times[i - 1], 100.0);

    // 50 Hz from 450 ms on: the next toggle within one new half period, then every 10 ms.
    run.Set(0, 50);
    // These times count from the moment of the jump. The old rhythm would have put the next toggle
    // up to 100 ms away, so a first value of at most 10 shows that the pending toggle is
    // rescheduled.
    const auto after = ToggleTimes(run, 100, 1, [&] { fc.AdvanceMs(1); });
    ASSERT_GE(after.size(), 5u);
    EXPECT_LE(after[0], 10.0);
    for (std::size_t i = 1; i < after.size(); ++i)
        EXPECT_EQ(after[i] - after[i - 1], 10.0);
    EXPECT_EQ(c->CurrentFrequency, 50);
}

TEST(Vco, InputAboveTheRangeRunsAtOneKilohertz)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTVCO>();
    StepRunner run(*c);
    run.Set(0, 2000);
    run.Reset();
    // Slices of 0.1 ms are finer than the 0.5 ms half period, so no toggle is lost to the limit of
    // one per step. An unlimited 2000 Hz would give 40 toggles.
    const auto times = ToggleTimes(run, 100, 0.1, [&] { fc.AdvanceUs(100); });
    EXPECT_EQ(times.size(), 20u); // a toggle every 0.5 ms over 10 ms
    EXPECT_EQ(c->CurrentFrequency, 1000);
}

TEST(Vco, FrequencyCarriesOverToTheNextRunAndNaNStandsStill)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTVCO>();
    StepRunner run(*c);
    run.Set(0, 5);
    run.Reset();
    run.Step();
    c->StopRun();
    run.Reset();
    EXPECT_EQ(c->CurrentFrequency, 5);

    run.Set(0, std::numeric_limits<Extended>::quiet_NaN());
    // NaN fails every ordered comparison, so limits alone need not catch it. Keeping the old 5 Hz
    // would show as about 30 toggles in these 3 s.
    const auto times = ToggleTimes(run, 3000, 1, [&] { fc.AdvanceMs(1); });
    EXPECT_TRUE(times.empty());
}

TEST(Clocks, RecordsRoundTripAndRefuseDamagedValues)
{
    auto a = NewObject<TBTTaktgeber>();
    a->Interval = 37;
    const QByteArray bytes = RecordOf(*a);
    auto b = NewObject<TBTTaktgeber>();
    EXPECT_EQ(LoadRecord(*b, bytes, 46), bytes.size());
    EXPECT_EQ(b->Interval, 37);
    EXPECT_EQ(RecordOf(*b), bytes);

    auto f = NewObject<TBTHiTakt>();
    f->Frequency = 250;
    const QByteArray fb = RecordOf(*f);
    auto g = NewObject<TBTHiTakt>();
    EXPECT_EQ(LoadRecord(*g, fb, 46), fb.size());
    EXPECT_EQ(g->Frequency, 250);

    // A stored frequency of 0 would divide by zero in every step; 0 intervals would never toggle; the pages
    // offer 1..1000 and 1..9999: the record is refused, naming the row and the value.
    const auto refused = [](TBauteil& c, const QByteArray& record) {
        // A record that is accepted returns "read", which matches no expected message, so a
        // missing exception fails the comparison.
        try {
            LoadRecord(c, record, 46);
        } catch (const EStreamError& e) {
            EXPECT_EQ(e.kind(), EStreamError::InvalidValue);
            return std::string(e.what());
        }
        return std::string("read");
    };
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    ScopedLanguage de(kGerman);
    // Both values lie just outside the range. Assigning the field and saving are unchecked, which
    // is how a bad record can be produced here; the refusal comes from loading.
    for (int frequency : {0, 1001}) {
        f->Frequency = frequency;
        EXPECT_EQ(refused(*g, RecordOf(*f)),
                  "Ung\xC3\xBCltiger Eigenschaftswert: Frequenz [Hz] = " + std::to_string(frequency));
    }
    for (int interval : {0, 10000}) {
        a->Interval = interval;
        EXPECT_EQ(refused(*b, RecordOf(*a)),
                  "Ung\xC3\xBCltiger Eigenschaftswert: Intervall [x100ms] = " + std::to_string(interval));
    }

    // The input-controlled clocks add nothing to the base record.
    auto es = NewObject<TBTTaktgeber_ES>();
    QBuffer base;
    base.open(QIODevice::WriteOnly);
    {
        // The qualified call bypasses any override and writes the base part alone. The block ends
        // the buffering writer's life before the bytes are compared.
        TWriter w(base, kFileBufferSize);
        es->TIOBauteil::SaveToStream(w);
    }
    EXPECT_EQ(RecordOf(*es), base.data());
}

TEST(Clocks, CreateDefaultsNamesAndInfo)
{
    ScopedLanguage de(kGerman);
    auto slow = NewObject<TBTTaktgeber>();
    EXPECT_EQ(slow->ShortName, "G");
    EXPECT_EQ(slow->HelpContext, 18270);
    EXPECT_TRUE(slow->WantsTick);
    EXPECT_TRUE(slow->HasPropertyPage);
    EXPECT_EQ(slow->InputCount, 0);
    EXPECT_EQ(slow->Outputs[0]->Name, "");
    EXPECT_EQ(slow->GetLabel(), "Taktgenerator 0,1s...1000s");
    slow->Interval = 10;
    // The period is the last line of the text, hence the search for the final '\r'; 10 intervals
    // of 100 ms make 1000 ms.
    const AnsiString info = slow->GetInfoText();
    EXPECT_EQ(info.substr(info.rfind('\r')), "\rT = 1000 ms");

    auto fast = NewObject<TBTHiTakt>();
    EXPECT_EQ(fast->Frequency, 1000);
    EXPECT_FALSE(fast->WantsTick);
    EXPECT_EQ(fast->HelpContext, 18275);
    const AnsiString finfo = fast->GetInfoText();
    EXPECT_EQ(finfo.substr(finfo.rfind('\r')), "\rf = 1000 Hz");

    auto es = NewObject<TBTTaktgeber_ES>();
    EXPECT_TRUE(es->WantsTick);
    EXPECT_FALSE(es->HasPropertyPage);
    EXPECT_EQ(es->HelpContext, 18285);

    ScopedLanguage fr(kFrench);
    auto vco = NewObject<TBTVCO>();
    EXPECT_EQ(vco->ShortName, "VCO");
    EXPECT_EQ(vco->HelpContext, 18290);
    EXPECT_EQ(vco->CurrentFrequency, 1000);
    EXPECT_EQ(vco->GetDisplayName(), "Impulsion ajustable\r0.01Hz...1kHz");
}

TEST(Clocks, PagesEditIntervalAndFrequency)
{
    BuildTranslationTable();
    ScopedLanguage de(kGerman);
    SetRunActive(false);
    std::vector<AnsiString> captions;
    // Starting from the current services replaces only the display of the page; the callback then
    // plays the user and confirms.
    PropPageServices s = GetPropPageServices();
    s.showPage = [&](TPropPage& page) {
        captions.clear();
        for (auto& r : page.RowList)
            captions.push_back(r->RowCaption);
        auto* spin = static_cast<TSpinProp*>(page.RowList[0].get());
        EXPECT_EQ(spin->Minimum, 1);
        // For the interval this asks for 10004 and must end at 9999.
        spin->SetValue(spin->Maximum + 5); // the spin edit holds its range
        return kPropOk;
    };
    PropPageServices previous = SetPropPageServices(s);

    auto slow = NewObject<TBTTaktgeber>();
    EXPECT_EQ(slow->EditProperties(), kPropOk);
    EXPECT_EQ(slow->Interval, 9999);
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions[0], "Intervall [x100ms]");
    EXPECT_EQ(captions[1], "Optionen");

    auto fast = NewObject<TBTHiTakt>();
    EXPECT_EQ(fast->EditProperties(), kPropOk);
    EXPECT_EQ(fast->Frequency, 1000);
    EXPECT_EQ(captions[0], "Frequenz [Hz]");

    // During a run the options section is left out.
    SetRunActive(true);
    fast->EditProperties();
    EXPECT_EQ(captions.size(), 1u);
    SetRunActive(false);
    SetPropPageServices(previous);
}
