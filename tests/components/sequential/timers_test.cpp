/*
 * Checks the monoflops, the on/off delay, the delay line and the power-on reset by stepping a
 * single component and comparing its outputs. Time comes from three sources: a FakeClock advanced
 * by hand for the monoflops and the power-on reset, calls of TimerTick for the on/off delay, and
 * the steps themselves for the delay line. A run needs its order: install the clock, create the
 * component, attach a StepRunner, reset, then step. The record tests write a component into a byte
 * buffer and load it into a fresh one. The page tests swap the process-wide page service for a
 * lambda that plays the user, and put the old one back at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "components/sequential/timers.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "sequential_test_util.h"

using namespace mx;
using namespace mx::test;

namespace {

// One step of a monoflop run. The state carries over from row to row, so a row has meaning only
// after the rows before it, and its time is the sum of the advances so far.
struct TimedRow {
    const char* inputs; // see ApplyPattern
    int advanceMs;      // clock advance before the step
    int q;              // expected "Q" ("/Q" its negation)
};

// The clock moves before the inputs are applied, so an edge in a row happens at the time after its
// advance. Calling this again on the same runner continues the run; only the row number in the
// failure trace starts again at 0.
void RunTimed(StepRunner& run, FakeClock& fc, const std::vector<TimedRow>& rows)
{
    int step = 0;
    for (const TimedRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "row " << step++ << " " << r.inputs << " +" << r.advanceMs);
        fc.AdvanceMs(r.advanceMs);
        ApplyPattern(run, r.inputs);
        run.Step();
        // Both outputs are checked in each row, so "/Q" has to stay the exact opposite of "Q"
        // after every step.
        EXPECT_EQ(run.OutLogic(1), r.q == 1);
        EXPECT_EQ(run.OutLogic(0), r.q != 1);
    }
}

} // namespace

TEST(MonoFlop, PulseSequences)
{
    struct Case {
        const char* name;
        Extended duration;
        bool retrigger;
        std::vector<TimedRow> rows; // inputs: |E /RST
    };
    // In the first case the falling edges come at 0 and 500 ms. "Q" is still HIGH at 1400 ms, past
    // the end of the first pulse, and LOW at 1500 = 500 + 1000. Without retrigger the pulse counts
    // from the edge at 0: HIGH at 500 + 499 = 999 ms, LOW at exactly 1000.
    const Case cases[] = {
        {"retrigger: ends one duration after the last edge",
         1.0L,
         true,
         {{"11", 0, 0},
          {"01", 0, 1},
          {"11", 500, 1},
          {"01", 0, 1},
          {"01", 400, 1},
          {"01", 500, 1},
          {"01", 100, 0}}},
        {"no retrigger: the second edge is ignored",
         1.0L,
         false,
         {{"11", 0, 0}, {"01", 0, 1}, {"11", 500, 1}, {"01", 0, 1}, {"01", 499, 1}, {"01", 1, 0}}},
        {"/RST ends the pulse and blocks triggering",
         1.0L,
         true,
         {{"11", 0, 0}, {"01", 0, 1}, {"10", 100, 0}, {"00", 0, 0}, {"11", 0, 0}, {"01", 0, 1}}},
        {"duration 0 sets and clears within one step", 0, true, {{"11", 0, 0}, {"01", 0, 0}, {"11", 10, 0}}},
        {"an open trigger never triggers", 0.1L, true, {{"x1", 0, 0}, {"x1", 100, 0}, {"xx", 100, 0}}},
        {"rising edges do nothing", 1.0L, true, {{"01", 0, 0}, {"11", 10, 0}, {"11", 10, 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeClock fc;
        // Declared after fc and so destroyed before it: the scope never outlives the clock it
        // points to.
        ScopedClock sc(&fc);
        auto c = NewObject<TBTMonoFlop>();
        c->Duration = k.duration;
        c->Retrigger = k.retrigger;
        StepRunner run(*c);
        run.Reset();
        RunTimed(run, fc, k.rows);
    }
}

// Saves a pulse at its start and loads it into a second component 5000 ms later. The pulse then
// runs from the moment of loading, not from the saved edge: still HIGH after 999 ms, LOW after
// 1000.
TEST(MonoFlop, LoadStateRestoresARunningPulseForItsFullDuration)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    StateFile sf;
    {
        auto a = NewObject<TBTMonoFlop>();
        // The number is part of the section name, "MAIN.MF2", so the component that loads must
        // carry the same one.
        a->SetNumber(2);
        StepRunner run(*a);
        run.Reset();
        RunTimed(run, fc, {{"11", 0, 0}, {"01", 0, 1}});
        auto ini = sf.Open();
        a->SaveState(*ini, "MAIN");
    }
    auto b = NewObject<TBTMonoFlop>();
    b->SetNumber(2);
    StepRunner run(*b);
    run.Reset();
    // Longer than the duration of 1 s: a pulse still timed from its old edge would be over by now.
    fc.AdvanceMs(5000);
    auto ini = sf.Open();
    EXPECT_EQ(ini->ReadString("MAIN.MF2", "Triggered"), "1");
    b->LoadState(*ini, "MAIN", 0);
    EXPECT_TRUE(run.OutLogic(1)); // written at once
    EXPECT_FALSE(run.OutLogic(0));
    RunTimed(run, fc, {{"01", 999, 1}, {"01", 1, 0}});

    // A missing key means not triggered.
    auto fresh = NewObject<TBTMonoFlop>();
    // Set beforehand, so that a load which merely left the field alone would fail the test.
    fresh->Triggered = true;
    StateFile empty;
    // The temporary file object lives until the end of the full expression, and so through the
    // whole call.
    fresh->LoadState(*empty.Open(), "MAIN", 0);
    EXPECT_FALSE(fresh->Triggered);
    EXPECT_FALSE(fresh->Outputs[1]->Value >= kThreshold);
}

// Neither StopRun nor Reset forgets the last level of "|E". A fresh component behaves differently:
// its first step with "|E" LOW gives no pulse, as the rising-edge case of PulseSequences shows.
TEST(MonoFlop, PreviousTriggerLevelSurvivesReset)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTMonoFlop>();
    StepRunner run(*c);
    run.Reset();
    RunTimed(run, fc, {{"11", 0, 0}});
    c->StopRun();
    run.Reset();
    RunTimed(run, fc, {{"01", 0, 1}}); // HIGH in the last run, LOW now: a falling edge
}

// Converts seconds to whole milliseconds in a 32-bit field. Zero, negative and NaN inputs give 0.
TEST(MonoFlopDyn, DurationFromInput)
{
    struct Case {
        Extended seconds;
        std::int32_t ms;
    };
    // 1.0005 s is 1000.5 ms and rounds to the even 1000. Too large values come in two stages: 3e6
    // s, and even 2147483647 s, give the largest field value, but 3e9 s gives the smaller
    // fall-back. The result therefore does not keep growing with the input.
    const Case cases[] = {
        {0, 0},
        {-5, 0},
        {std::numeric_limits<Extended>::quiet_NaN(), 0},
        {0.25L, 250},
        {1.0005L, 1000}, // ties to even
        {2147483.647L, 2147483647},
        {3e6L, 2147483647}, // beyond the field: its largest value
        {2147483647.0L, 2147483647},
        {3e9L, 1073741823}, // the fixed fall-back of 1073741.8235 s (the product lies just below .5)
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(double(k.seconds));
        EXPECT_EQ(TBTMonoFlopDyn::DurationFromInput(k.seconds), k.ms);
    }
}

// The duration is read from "T" again while the pulse runs, so the expected end depends on the
// present value of "T" and not on the one at the edge.
TEST(MonoFlopDyn, PulseFromInputT)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTMonoFlopDyn>();
    StepRunner run(*c);
    run.Reset();
    // Inputs |E T /RST; "T" open reads 0: a pulse of 0 ms.
    RunTimed(run, fc, {{"1x1", 0, 0}, {"0x1", 0, 0}});
    EXPECT_EQ(c->DurationMs, 0);

    run.Set(1, 0.25L);
    // A pattern of one character touches input 0 only; "T" and "/RST" keep what they were given
    // before. With 250 ms the pulse is HIGH at 200 + 49 = 249 ms and LOW one millisecond later.
    RunTimed(run, fc, {{"1", 0, 0}, {"0", 0, 1}, {"0", 200, 1}, {"0", 49, 1}, {"0", 1, 0}});

    // A change of "T" during a pulse moves its end.
    RunTimed(run, fc, {{"1", 0, 0}, {"0", 0, 1}, {"0", 100, 1}});
    run.Set(1, 0.1L);
    // No time passes in this row. 100 ms have gone by since the edge, and the new duration is 100
    // ms, so the pulse ends in this very step.
    RunTimed(run, fc, {{"0", 0, 0}});

    // A negative time counts as 0 ms, so the pulse is set and cleared within one step, as with an
    // open "T".
    run.Set(1, -5);
    RunTimed(run, fc, {{"1", 0, 0}, {"0", 0, 0}});
    EXPECT_EQ(c->Inputs[1]->Name, "T");
    EXPECT_EQ(c->Inputs[2]->Name, "/RST");
}

TEST(MonoFlopDyn, NoRetriggerAndReset)
{
    FakeClock fc;
    ScopedClock sc(&fc);
    auto c = NewObject<TBTMonoFlopDyn>();
    c->Retrigger = false;
    StepRunner run(*c);
    run.Set(1, 1.0L);
    run.Reset();
    // The "-" keeps "T" at 1 s. The second edge at 600 ms is ignored, so the first pulse ends at
    // 600 + 400 = 1000 ms; the last row cuts a new pulse short after 10 ms.
    RunTimed(run, fc,
             {{"1-1", 0, 0},
              {"0-1", 0, 1},
              {"1-1", 600, 1},
              {"0-1", 0, 1},
              {"0-1", 400, 0}, // first edge counts
              {"1-1", 0, 0},
              {"0-1", 0, 1},
              {"0-0", 10, 0}}); // /RST
}

// Needs no fake clock, because this component counts calls of TimerTick.
TEST(OnOffDelay, DelaysInTicks)
{
    struct Row {
        const char* in;
        int ticksBefore;
        int out;
    };
    struct Case {
        int on, off;
        std::vector<Row> rows;
    };
    // In the second case "In" falls, then two of the four ticks pass before it rises again. That
    // cancels the pending switch-off, and the output is still HIGH ten ticks later.
    const Case cases[] = {
        // On delay 20 (1 s), off delay 0: rises 20 ticks after "In", falls with it; a short pulse is lost.
        {20,
         0,
         {{"1", 0, 0},
          {"1", 19, 0},
          {"1", 1, 1},
          {"1", 40, 1},
          {"0", 0, 0},
          {"1", 0, 0},
          {"1", 10, 0},
          {"0", 0, 0},
          {"0", 30, 0}}},
        // On delay 0, off delay 4.
        {0,
         4,
         {{"1", 0, 1},
          {"0", 0, 1},
          {"0", 3, 1},
          {"0", 1, 0},
          {"1", 0, 1},
          {"0", 2, 1},
          {"1", 2, 1},
          {"1", 10, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "on " << k.on << " off " << k.off);
        auto c = NewObject<TBTOnOffDelay>();
        c->OnDelay = k.on;
        c->OffDelay = k.off;
        StepRunner run(*c);
        // The reset copies the input to the output, so the input has to be LOW first for the run
        // to start with a LOW output.
        run.SetLogic(0, false);
        run.Reset();
        EXPECT_FALSE(run.OutLogic(0));
        int i = 0;
        for (const Row& r : k.rows) {
            SCOPED_TRACE(i++);
            // The ticks run before the new input is applied. An edge in a row is therefore counted
            // from the ticks of the next row on.
            for (int t = 0; t < r.ticksBefore; ++t)
                c->TimerTick();
            ApplyPattern(run, r.in);
            run.Step();
            EXPECT_EQ(run.OutLogic(0), r.out == 1);
        }
    }
}

// The reset passes the HIGH input straight to the output although the on delay is 5. The direction
// and the previous input are still there after StopRun; no tick has run, so the counter stands at
// 0.
TEST(OnOffDelay, ResetWritesTheInputAndKeepsTheDirection)
{
    auto c = NewObject<TBTOnOffDelay>();
    c->OnDelay = 5;
    StepRunner run(*c);
    run.SetLogic(0, true);
    run.Reset();
    EXPECT_TRUE(run.OutLogic(0));
    run.Step(); // rising edge: switching on
    c->StopRun();
    EXPECT_TRUE(c->SwitchingOn);
    EXPECT_TRUE(c->PreviousInput);
    EXPECT_EQ(c->TickCounter, 0);
}

// After 30 ticks the limit drops from 50 to 10, so the count is already past it. The end has to be
// found by "reached or passed"; a test for equality would miss it.
TEST(OnOffDelay, DelayLoweredBelowTheCountEndsAtTheNextTick)
{
    auto c = NewObject<TBTOnOffDelay>();
    c->OnDelay = 50;
    StepRunner run(*c);
    run.SetLogic(0, false);
    run.Reset();
    run.SetLogic(0, true);
    run.Step();
    for (int t = 0; t < 30; ++t)
        c->TimerTick();
    EXPECT_FALSE(run.OutLogic(0));
    c->OnDelay = 10;
    // The tick itself writes the output; no step comes between it and the check.
    c->TimerTick();
    EXPECT_TRUE(run.OutLogic(0));
}

// Feeding the step number as the value makes the delay readable from the output: with n = 3, step
// 4 puts out 1.
TEST(DelayLine, OutputIsTheInputNStepsEarlier)
{
    for (int n : {1, 3, 100}) {
        SCOPED_TRACE(n);
        auto c = NewObject<TBTVerzoegerung>();
        c->N = n;
        StepRunner run(*c);
        run.Reset();
        // More than three times the delay, so that the positions in the buffer are used again and
        // mistakes at its wrap show up.
        for (int step = 1; step <= 3 * n + 5; ++step) {
            run.Set(0, step);
            run.Step();
            ASSERT_EQ(run.Out(0), step > n ? Extended(step - n) : 0) << "step " << step;
        }
        // A new run starts with an empty buffer.
        run.Reset();
        // With n = 3 the last input was 14, and a buffer kept from the old run would put out 12
        // here instead of 0.
        run.Set(0, 7);
        run.Step();
        EXPECT_EQ(run.Out(0), 0);
    }
}

TEST(DelayLine, LevelsPassAndInversionApplies)
{
    auto c = NewObject<TBTVerzoegerung>();
    c->Inputs[0]->Inverted = true;
    StepRunner run(*c);
    run.Reset();
    run.Set(0, 5);
    // N is 1 by default, so a value needs two steps from the input to the output.
    run.Step(2);
    EXPECT_EQ(run.Out(0), 0); // inverted level of 5.0
    run.Open(0);
    run.Step(2);
    EXPECT_EQ(run.Out(0), 0); // open and inverted reads 0
    c->Inputs[0]->Inverted = false;
    run.Step(2);
    EXPECT_EQ(run.Out(0), 5); // open reads the level 5.0
}

// Lowers N from 5 to 2 in the middle of a run, when the write position may lie beyond the shorter
// delay. It has to come back into range, and the output must then follow the new N.
TEST(DelayLine, NChangedDuringARunStaysInTheBuffer)
{
    auto c = NewObject<TBTVerzoegerung>();
    c->N = 5;
    StepRunner run(*c);
    run.Reset();
    // Counts on through all three loops, so the input value is the step number for the whole run.
    int step = 0;
    for (; step < 7; ++step) {
        run.Set(0, step);
        run.Step();
    }
    c->N = 2;
    // The outputs of these four steps are not checked, as the buffer still holds values stored
    // under the old N. From step 11 on the output must be exact: 9, then 10, and so on.
    for (int i = 0; i < 4; ++i, ++step) {
        run.Set(0, step);
        run.Step();
    }
    EXPECT_LE(c->WriteIndex, 2);
    for (int i = 0; i < 5; ++i, ++step) {
        run.Set(0, step);
        run.Step();
        EXPECT_EQ(run.Out(0), Extended(step - 2));
    }
}

TEST(DelayLine, StoredNBeyondTheBufferIsRefused)
{
    // A record with n = 500 (the page allows 1..100): refused when read, naming the row...
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    ScopedLanguage de(kGerman);
    for (int stored : {500, 0, -7}) {
        SCOPED_TRACE(stored);
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        {
            auto proto = NewObject<TBTVerzoegerung>();
            TWriter w(buf, kFileBufferSize);
            // The qualified call writes the base part alone, so that any value for n can be put
            // behind it by hand.
            proto->TIOBauteil::SaveToStream(w);
            w.WriteInteger(std::int32_t(stored));
        }
        auto c = NewObject<TBTVerzoegerung>();
        try {
            LoadRecord(*c, buf.data(), 46);
            ADD_FAILURE() << "read";
        } catch (const EStreamError& e) {
            // The message is compared as UTF-8, with two bytes for the umlaut, unlike the
            // component labels, which use one byte per character.
            EXPECT_EQ(std::string(e.what()),
                      "Ung\xC3\xBCltiger Eigenschaftswert: Systemtakte = " + std::to_string(stored));
        }
    }
    // ...and again in every step, however it was set.
    auto c = NewObject<TBTVerzoegerung>();
    // Set directly in the field, where the check made on reading does not apply. The delay then
    // acts as 100, the largest allowed value: step 101 puts out 1.
    c->N = 100000;
    StepRunner run(*c);
    run.Reset();
    for (int step = 1; step <= 250; ++step) {
        run.Set(0, step);
        run.Step();
        ASSERT_EQ(run.Out(0), step > 100 ? Extended(step - 100) : 0);
    }
}

TEST(PowerOnReset, OneLowPulseOfMoreThanTenMilliseconds)
{
    for (std::uint32_t startTick : {100000u, 0xFFFFFFF8u}) { // also across the wrap of the tick count
        SCOPED_TRACE(startTick);
        FakeClock fc;
        fc.tick = startTick;
        ScopedClock sc(&fc);
        auto c = NewObject<TBTPowerOnReset>();
        StepRunner run(*c);
        run.Reset();
        EXPECT_TRUE(run.OutLogic(0));
        fc.AdvanceMs(100); // counted from the first step, not from the reset
        // Added up from the first step, the rows lie at 0, 10, 11, 16, 21, 22, 122 and 132 ms.
        // Each phase ends only when more than 10 ms have passed: LOW begins at 11, still holds at
        // 21 and is over at 22. Afterwards the output stays HIGH.
        const struct {
            int advanceMs;
            bool high;
        } rows[] = {{0, true},  {10, true}, {1, false},  {5, false},
                    {5, false}, {1, true},  {100, true}, {10, true}};
        for (const auto& r : rows) {
            fc.AdvanceMs(r.advanceMs);
            run.Step();
            ASSERT_EQ(run.OutLogic(0), r.high);
        }
        EXPECT_FALSE(c->Active);
        // The next run gives the pulse again.
        run.Reset();
        EXPECT_TRUE(c->Active);
        run.Step();
        fc.AdvanceMs(11);
        run.Step();
        EXPECT_FALSE(run.OutLogic(0));
    }
}

TEST(TimerRecords, MonoFlopWritesTheOldCountThenRetriggerAndDuration)
{
    auto c = NewObject<TBTMonoFlop>();
    c->Retrigger = false;
    c->Duration = 1.0L;
    QBuffer base;
    base.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the writer before the bytes are used, as in RecordOf. It works
        // with a buffer, so the data could still be incomplete while it lives.
        TWriter w(base, kFileBufferSize);
        c->TIOBauteil::SaveToStream(w);
    }
    const QByteArray bytes = RecordOf(*c);
    // Cutting off the base part, measured with the same component, keeps the expected bytes
    // independent of how the base is laid out.
    const QByteArray own = bytes.mid(base.data().size());
    // Integer 0 in the place of the old count, Boolean false for Retrigger, then the duration 1.0
    // as an Extended.
    const QByteArray expected = QByteArray::fromHex("0200"
                                                    "08"
                                                    "05"
                                                    "0000000000000080ff3f");
    EXPECT_EQ(own.toHex(), expected.toHex());

    auto d = NewObject<TBTMonoFlop>();
    // The consumed length must match as well: a reader that stopped early or late would spoil
    // whatever follows in a real file.
    EXPECT_EQ(LoadRecord(*d, bytes, 46), bytes.size());
    EXPECT_FALSE(d->Retrigger);
    EXPECT_EQ(d->Duration, 1.0L);
    EXPECT_EQ(RecordOf(*d), bytes);
}

// The old record has a tick count in place of the duration: 20 ticks of 50 ms give 1 s. It stores
// neither Retrigger nor a label, so both must come out with their defaults.
TEST(TimerRecords, MonoFlopOfVersion39CountsFiftyMillisecondTicks)
{
    for (int ticks : {20, 1, 0}) {
        SCOPED_TRACE(ticks);
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        {
            TWriter w(buf, kFileBufferSize);
            WriteV39Base(w, 2, 2);
            w.WriteInteger(std::int32_t(ticks));
        }
        auto c = NewObject<TBTMonoFlop>();
        EXPECT_EQ(LoadRecord(*c, buf.data(), 39), buf.data().size());
        // Compared with a tolerance because 0.05 has no exact binary value.
        EXPECT_NEAR(double(c->Duration), ticks * 0.05, 1e-15);
        EXPECT_TRUE(c->Retrigger);
        EXPECT_EQ(c->GetLabel(), "MonoFlop");
    }
}

TEST(TimerRecords, OtherRecordsRoundTrip)
{
    auto dyn = NewObject<TBTMonoFlopDyn>();
    dyn->Retrigger = false;
    QByteArray bytes = RecordOf(*dyn);
    // Retrigger is the last value of the record, so its marker is the final byte.
    EXPECT_EQ(bytes.back(), char(vaFalse));
    auto dyn2 = NewObject<TBTMonoFlopDyn>();
    EXPECT_EQ(LoadRecord(*dyn2, bytes, 46), bytes.size());
    EXPECT_FALSE(dyn2->Retrigger);

    auto od = NewObject<TBTOnOffDelay>();
    od->OnDelay = 20;
    od->OffDelay = 9999;
    bytes = RecordOf(*od);
    auto od2 = NewObject<TBTOnOffDelay>();
    EXPECT_EQ(LoadRecord(*od2, bytes, 46), bytes.size());
    EXPECT_EQ(od2->OnDelay, 20);
    EXPECT_EQ(od2->OffDelay, 9999);
    EXPECT_EQ(RecordOf(*od2), bytes);

    auto dl = NewObject<TBTVerzoegerung>();
    // Differs from the default of 1, so a load that skipped the value would be noticed.
    dl->N = 42;
    bytes = RecordOf(*dl);
    auto dl2 = NewObject<TBTVerzoegerung>();
    EXPECT_EQ(LoadRecord(*dl2, bytes, 46), bytes.size());
    EXPECT_EQ(dl2->N, 42);

    // The power-on reset has no own values.
    auto por = NewObject<TBTPowerOnReset>();
    QBuffer base;
    base.open(QIODevice::WriteOnly);
    {
        TWriter w(base, kFileBufferSize);
        por->TIOBauteil::SaveToStream(w);
    }
    EXPECT_EQ(RecordOf(*por), base.data());
}

TEST(TimerRecords, TruncatedRecordFailsWithAStreamError)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        WriteV39Base(w, 2, 2);
        w.WriteInteger(std::int32_t(0));
        w.WriteBoolean(true); // the duration is missing
    }
    auto c = NewObject<TBTMonoFlop>();
    EXPECT_THROW(LoadRecord(*c, buf.data(), 46), EStreamError);
}

TEST(Timers, MonoFlopPageAppliesTheDurationOnOkOnly)
{
    BuildTranslationTable();
    ScopedLanguage de(kGerman);
    ScopedNumberLocale loc{QLocale(QLocale::German, QLocale::Germany)};
    SetRunActive(false);
    auto c = NewObject<TBTMonoFlop>();
    int answer = kPropOk;
    PropPageServices s = GetPropPageServices();
    // Stands in for the user at the dialog. It captures answer by reference, so the same lambda
    // first cancels and then confirms. The casts rely on the order of the rows, which is thereby
    // part of the test.
    s.showPage = [&](TPropPage& page) {
        EXPECT_EQ(page.HelpContext, 18280);
        auto* edit = static_cast<TEditProp*>(page.RowList[0].get());
        EXPECT_EQ(edit->RowCaption, "Dauer [s]");
        EXPECT_EQ(edit->Width, 64);
        EXPECT_EQ(edit->MaxLength, 0);
        // Holds on the second call too, because the cancelled first call must not have changed the
        // duration.
        EXPECT_EQ(edit->Text, "1");
        // Typed with a point although the German locale is set; the info text further down shows
        // the same value with a comma.
        edit->Text = "2.5";
        auto* check = static_cast<TCheckProp*>(page.RowList[1].get());
        EXPECT_EQ(check->RowCaption, "Retrigger");
        check->Checked = false;
        EXPECT_EQ(page.RowList[2]->RowCaption, "Optionen");
        return answer;
    };
    PropPageServices previous = SetPropPageServices(s);
    answer = kPropCancel;
    c->EditProperties();
    EXPECT_EQ(c->Duration, 1.0L);
    EXPECT_TRUE(c->Retrigger);
    answer = kPropOk;
    c->EditProperties();
    EXPECT_EQ(c->Duration, 2.5L);
    EXPECT_FALSE(c->Retrigger);
    const AnsiString info = c->GetInfoText();
    EXPECT_EQ(info.substr(info.rfind('\r')), "\r2,5 s");
    // The lambda refers to local variables of this test, so it must not stay installed after the
    // return.
    SetPropPageServices(previous);
}

TEST(Timers, OtherPages)
{
    BuildTranslationTable();
    ScopedLanguage en(kEnglish);
    SetRunActive(false);
    std::vector<TSpinProp*> spins;
    std::vector<AnsiString> captions;
    PropPageServices s = GetPropPageServices();
    s.showPage = [&](TPropPage& page) {
        // Cleared on each call, so captions describes the page shown last.
        captions.clear();
        for (auto& r : page.RowList) {
            captions.push_back(r->RowCaption);
            if (r->Kind() == TPropKind::Spin) {
                auto* spin = static_cast<TSpinProp*>(r.get());
                // Asks for one more than the maximum. The fields must end up at the maximum
                // itself: 9999 ticks for both delays and 100 steps for N.
                spin->SetValue(spin->Maximum + 1);
            }
        }
        return kPropOk;
    };
    PropPageServices previous = SetPropPageServices(s);

    auto od = NewObject<TBTOnOffDelay>();
    od->EditProperties();
    EXPECT_EQ(captions.at(0), "On delay [x 50ms]");
    EXPECT_EQ(captions.at(1), "Off delay [x 50ms]");
    EXPECT_EQ(od->OnDelay, 9999);
    EXPECT_EQ(od->OffDelay, 9999);

    auto dl = NewObject<TBTVerzoegerung>();
    dl->EditProperties();
    EXPECT_EQ(captions.at(0), "System clocks");
    EXPECT_EQ(dl->N, 100);
    const AnsiString info = dl->GetInfoText();
    EXPECT_EQ(info.substr(info.rfind('\r')), "\r= 100");

    auto dyn = NewObject<TBTMonoFlopDyn>();
    dyn->EditProperties();
    EXPECT_EQ(captions.at(0), "Retrigger");
    EXPECT_EQ(captions.at(1), "Options");
    SetPropPageServices(previous);
}

TEST(Timers, CreateDefaultsAndNames)
{
    ScopedLanguage de(kGerman);
    auto mf = NewObject<TBTMonoFlop>();
    EXPECT_EQ(mf->ShortName, "MF");
    EXPECT_EQ(mf->HelpContext, 18280);
    EXPECT_EQ(mf->Duration, 1.0L);
    EXPECT_TRUE(mf->Retrigger);
    EXPECT_EQ(mf->Inputs[0]->Name, "|E");
    EXPECT_EQ(mf->Inputs[1]->Name, "/RST");
    EXPECT_EQ(mf->Outputs[0]->Name, "/Q");
    EXPECT_EQ(mf->Outputs[1]->Name, "Q");

    auto dyn = NewObject<TBTMonoFlopDyn>();
    EXPECT_EQ(dyn->ShortName, "MFD");
    EXPECT_EQ(dyn->HelpContext, 18281);
    // Holds only until the first step, which replaces it with the value read from "T".
    EXPECT_EQ(dyn->DurationMs, 1);

    auto od = NewObject<TBTOnOffDelay>();
    EXPECT_EQ(od->ShortName, "DLY");
    EXPECT_TRUE(od->WantsTick);
    EXPECT_EQ(od->GetLabel(), "Schaltverz\xF6gerung");
    EXPECT_EQ(od->HelpContext, 18295);

    auto dl = NewObject<TBTVerzoegerung>();
    // The on/off delay has the same short name, so the name alone does not tell the two types
    // apart.
    EXPECT_EQ(dl->ShortName, "DLY");
    EXPECT_FALSE(dl->WantsTick);
    EXPECT_EQ(dl->N, 1);
    EXPECT_EQ(dl->HelpContext, 18535);

    // Nested in the German scope and destroyed before it, so the languages are put back in reverse
    // order.
    ScopedLanguage fr(kFrench);
    auto por = NewObject<TBTPowerOnReset>();
    EXPECT_EQ(por->ShortName, "PON");
    EXPECT_FALSE(por->HasPropertyPage);
    EXPECT_EQ(por->InputCount, 0);
    EXPECT_EQ(por->Outputs[0]->Name, "");
    EXPECT_EQ(por->GetDisplayName(), "Reset \xE0 la mise\rsous tension");
}
