// Sample rate, time base and stored form of the dynamic elements, the input filter, the transfer elements
// and the controllers, all timed by a fake performance counter.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "components/control/controllers.h"
#include "components/control/transfer.h"
#include "control_test_util.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/translation.h"

using namespace mx;
using namespace mx::test;
using namespace mx::control;

namespace {

// Inheriting ControlClock puts the fake clock in place before a test body builds its first
// component and keeps it until the fixture is destroyed. Time therefore moves only where a test
// advances or sets the counter, so sample instants can be compared exactly.
class DynamicTest : public ::testing::Test, public ControlClock {};

// Answers `answer` after letting `edit` change the rows.
class PageAnswer {
public:
    // The edit runs whatever the answer is, so a Cancel case changes the rows just as an OK case
    // does and shows whether the component ignores them. The services replaced here come back in
    // the destructor, so an instance must stay in scope while EditProperties is called.
    PageAnswer(int answer, std::function<void(TPropPage&)> edit)
    {
        // Starts from a copy of the services in force, so only showPage is replaced and the others
        // keep working.
        PropPageServices s = GetPropPageServices();
        s.showPage = [answer, edit = std::move(edit)](TPropPage& page) {
            edit(page);
            return answer;
        };
        m_previous = SetPropPageServices(s);
    }
    ~PageAnswer() { SetPropPageServices(m_previous); }

private:
    PropPageServices m_previous;
};

// The base record of a version-2 file: no pin inversion flags yet.
void WriteV2Base(TWriter& w, int inputs, int outputs)
{
    w.WriteInteger(std::int32_t(0));
    w.WriteInteger(std::int32_t(300));
    w.WriteInteger(std::int32_t(300));
    w.WriteInteger(std::int32_t(inputs));
    w.WriteInteger(std::int32_t(outputs));
    w.WriteBoolean(false);
}

// Looks only at the first row with the caption. The result is null when no row has it, and also
// when that row is of a type other than T.
template <class T> T* Row(TPropPage& page, const AnsiString& caption)
{
    for (auto& r : page.RowList)
        if (r->RowCaption == caption)
            return dynamic_cast<T*>(r.get());
    return nullptr;
}

} // namespace

// A component's own record begins with the sample rate. For the integrator those eight bytes are
// the whole of it, while the DT1 goes on with its filter block.
TEST_F(DynamicTest, NewElementsStoreMaxAndReloadByteIdentical)
{
    const QByteArray maxRate = Bytes({0x81, 0, 0, 0, 0, 0x80, 0, 0});
    auto integ = NewObject<TBTIntegrierer>();
    EXPECT_EQ(OwnRecord(*integ), maxRate);
    auto dt1 = NewObject<TBTDT1>();
    // Then the filter: Integer 1, Boolean false, Extended 2π·10, Integer 0, Integer 4.
    const QByteArray dt1Own = OwnRecord(*dt1);
    EXPECT_EQ(dt1Own.left(8), maxRate);
    EXPECT_EQ(dt1Own.mid(8, 3), Bytes({2, 1, 8}));

    auto pid = NewObject<TBT_PID_Regler>();
    pid->Rate.Select(1);
    pid->Limits.Lower = -3;
    pid->Limits.Upper = 7.5L;
    pid->Initial = 0.25L;
    pid->Filter.Enabled = true;
    pid->Filter.Omega = 12.5L;
    const QByteArray record = RecordOf(*pid);
    EXPECT_EQ(OwnRecord(*pid).left(8), Bytes({0x77, 0x8D, 0x97, 0x6E, 0x12, 0x03, 1, 0}));
    auto back = NewObject<TBT_PID_Regler>();
    // The count returned must equal the record's length, so a field left unread would show. Saving
    // again and comparing the bytes also covers what is not checked by name, such as the lower
    // limit and Omega.
    EXPECT_EQ(LoadRecord(*back, record, 46), record.size());
    EXPECT_EQ(back->Rate.Index, 1);
    EXPECT_EQ(back->Limits.Upper, 7.5L);
    EXPECT_EQ(back->Initial, 0.25L);
    EXPECT_TRUE(back->Filter.Enabled);
    EXPECT_EQ(RecordOf(*back), record);
}

TEST_F(DynamicTest, OldFilesShiftTheIndexOfTheTransferElementsOnly)
{
    // Index 3 with Ts = 1 s, as a version-2 file holds it.
    auto source = NewObject<TBTIntegrierer>();
    // Index and Ts are set directly because Select would take Ts from the present table, where 1 s
    // is index 10 and index 3 is 5 ms. Loading as version 2 must move 3 to 10 and leave Ts at 1;
    // loading as version 3 must leave both alone.
    source->Rate.Index = 3;
    source->Rate.Ts = 1;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The writer has a block of its own so that it is gone, with its buffered bytes handed on,
        // before the data of the QBuffer is read.
        TWriter w(buf, kFileBufferSize);
        WriteV2Base(w, 2, 1);
        source->Rate.Save(w);
    }
    const QByteArray v2 = buf.data();
    auto old = NewObject<TBTIntegrierer>();
    LoadRecord(*old, v2, 2);
    EXPECT_EQ(old->Rate.Index, 10);
    EXPECT_EQ(old->Rate.Ts, 1);
    QBuffer buf3;
    buf3.open(QIODevice::WriteOnly);
    {
        TWriter w(buf3, kFileBufferSize);
        WriteV39Base(w, 2, 1);
        source->Rate.Save(w);
    }
    auto recent = NewObject<TBTIntegrierer>();
    LoadRecord(*recent, buf3.data(), 3);
    EXPECT_EQ(recent->Rate.Index, 3);
    EXPECT_EQ(recent->Rate.Ts, 1);

    // A controller keeps the index as stored.
    QBuffer pi;
    pi.open(QIODevice::WriteOnly);
    {
        TWriter w(pi, kFileBufferSize);
        WriteV2Base(w, 5, 1);
        source->Rate.Save(w);
        // After the rate a PI record holds its limits and initial value. The upper limit must come
        // back as 1, which also shows that the controller read the rate block at its right length.
        w.WriteFloat(Extended(-1));
        w.WriteFloat(Extended(1));
        w.WriteFloat(Extended(0));
    }
    auto ctl = NewObject<TBT_PI_Regler>();
    LoadRecord(*ctl, pi.data(), 2);
    EXPECT_EQ(ctl->Rate.Index, 3);
    EXPECT_EQ(ctl->Limits.Upper, 1);

    // Version 39 carries no filter block for the differentiator.
    QBuffer dif;
    dif.open(QIODevice::WriteOnly);
    {
        TWriter w(dif, kFileBufferSize);
        WriteV39Base(w, 2, 1);
        source->Rate.Save(w);
    }
    auto d = NewObject<TBTDifferenzierer>();
    // Reading at version 39 must end exactly at the end of the data. If the filter block were
    // expected here, the load would run past it.
    EXPECT_EQ(LoadRecord(*d, dif.data(), 39), dif.data().size());
    EXPECT_FALSE(d->Filter.Enabled);
}

TEST_F(DynamicTest, RecordsWithOtherPinCountsAreRefused)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        WriteV39Base(w, 1, 1); // a PT1 has four inputs
        TSampleRate().Save(w);
    }
    auto pt1 = NewObject<TBTPT1>();
    BuildTranslationTable();
    try {
        LoadRecord(*pt1, buf.data(), 39);
        // FAIL records the failure and returns without throwing, so the handler below sees only
        // what LoadRecord itself throws.
        FAIL() << "accepted";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.kind(), EStreamError::InvalidValue);
        EXPECT_EQ(std::string(e.what()), std::string(kInvalidPropertyValue) + ": Eingänge = 1");
    }
}

// The integrator moves its reference on by exactly Ts, the DT1 sets it to the current time. With
// 30 ms steps the integrator updates at 120, 210 and 300 ms for the instants 100, 200 and 300, so
// lateness does not add up. The DT1 waits 100 ms from each actual update and comes to 120, 240 and
// 360 ms.
TEST_F(DynamicTest, GridAndMeasuredSchemesUpdateAtTheirInstants)
{
    // Ts = 0.1 s, a step every 30 ms from the reference.
    auto integ = NewObject<TBTIntegrierer>();
    auto dt1 = NewObject<TBTDT1>();
    integ->Rate.Select(7);
    dt1->Rate.Select(7);
    StepRunner ri(*integ), rd(*dt1);
    ri.Set(0, 1);
    rd.Set(0, 1);
    rd.Set(1, 1);
    ri.Reset();
    rd.Reset();
    const std::int64_t start = clock.counter;
    std::vector<int> gridUpdates, measuredUpdates;
    // A changed TimeRef is the sign of an update. The first values are taken after both resets,
    // before the clock moves.
    std::int64_t lastRefI = integ->TimeRef, lastRefD = dt1->TimeRef;
    for (int t = 30; t <= 360; t += 30) {
        clock.AdvanceMs(30);
        ri.Step();
        rd.Step();
        if (integ->TimeRef != lastRefI) {
            gridUpdates.push_back(t);
            EXPECT_EQ(integ->TimeRef - start, Ms(100 * std::int64_t(gridUpdates.size())));
            // Each grid update adds 1 · Ts = 0.1, not the time really elapsed: after the update at
            // 120 ms the output is 0.1, not 0.12.
            EXPECT_NEAR(double(ri.Out(0)), 0.1 * double(gridUpdates.size()), 1e-12);
        }
        if (dt1->TimeRef != lastRefD) {
            measuredUpdates.push_back(t);
            EXPECT_EQ(dt1->TimeRef, clock.counter);
        }
        lastRefI = integ->TimeRef;
        lastRefD = dt1->TimeRef;
    }
    EXPECT_EQ(gridUpdates, (std::vector<int>{120, 210, 300}));
    EXPECT_EQ(measuredUpdates, (std::vector<int>{120, 240, 360}));
    // The first measured update saw 0.12 s: (1 − 0) / 0.12.
}

TEST_F(DynamicTest, IntegratorResetAndMaxMode)
{
    auto integ = NewObject<TBTIntegrierer>();
    StepRunner run(*integ);
    run.Set(0, 1);
    run.Reset();
    for (int i = 0; i < 1000; ++i) {
        clock.AdvanceMs(1);
        run.Step();
    }
    EXPECT_NEAR(double(run.Out(0)), 1.0, 1e-9);
    // A LOW step clears the output and still moves the time reference. The next HIGH step, 20 ms
    // later, therefore adds 0.02; had the reference stayed put, the 5 ms before it would count too
    // and give 0.025.
    run.SetLogic(1, false);
    clock.AdvanceMs(5);
    run.Step();
    EXPECT_EQ(run.Out(0), 0);
    run.SetLogic(1, true);
    clock.AdvanceMs(20); // measured from the last LOW step
    run.Step();
    EXPECT_NEAR(double(run.Out(0)), 0.02, 1e-12);
}

TEST_F(DynamicTest, Pt1SettlesAndLimitsOnlyInMaxMode)
{
    auto pt1 = NewObject<TBTPT1>();
    StepRunner run(*pt1);
    run.Set(0, 1);
    run.Set(1, 2);
    run.Set(2, 10);
    run.Reset();
    // The gain is 2 and 1/T1 is 10 per second, so after one time constant the output should be 2 ·
    // (1 − 1/e) ≈ 1.264. The tolerance of 0.01 leaves room for the error of calculating in 1 ms
    // steps.
    for (int i = 0; i < 100; ++i) { // 0.1 s = one time constant
        clock.AdvanceMs(1);
        run.Step();
    }
    EXPECT_NEAR(double(run.Out(0)), 2 * (1 - std::exp(-1.0)), 0.01);
    for (int i = 0; i < 900; ++i) {
        clock.AdvanceMs(1);
        run.Step();
    }
    EXPECT_NEAR(double(run.Out(0)), 2.0, 1e-3);

    // An input this large passes the bound of 1e12 in a single update. In "Max" mode the state is
    // held exactly there; with Ts = 0.1 s the same input must leave it above the bound.
    run.Set(0, 1e30L);
    run.Set(1, 1);
    clock.AdvanceMs(100);
    run.Step();
    EXPECT_EQ(pt1->State, 1e12L);
    pt1->Rate.Select(7);
    run.Reset();
    clock.AdvanceMs(100);
    run.Step();
    EXPECT_GT(pt1->State, 1e12L); // a grid update does not limit
}

TEST_F(DynamicTest, Pt2WithoutDampingOscillatesAndCriticalDampingSettles)
{
    auto pt2 = NewObject<TBTPT2>();
    StepRunner run(*pt2);
    run.Set(0, 1);
    run.Set(1, 1);
    run.Set(2, 10);
    run.Set(3, 0);
    run.Reset();
    Extended peak = 0;
    for (int i = 0; i < 2000; ++i) {
        clock.AdvanceMs(1);
        run.Step();
        peak = std::max(peak, run.Out(0));
    }
    EXPECT_GT(peak, 1.9); // undamped: overshoots to about twice the input
    run.Set(3, 1);
    // The damped run has to start afresh, and the peak with it: the peak of about 2 from the
    // undamped run would otherwise fail the check for no overshoot.
    run.Reset();
    peak = 0;
    for (int i = 0; i < 3000; ++i) {
        clock.AdvanceMs(1);
        run.Step();
        peak = std::max(peak, run.Out(0));
    }
    EXPECT_LE(peak, 1.0 + 1e-9);
    EXPECT_NEAR(double(run.Out(0)), 1.0, 1e-3);
}

TEST_F(DynamicTest, DifferentiatorOfARampAndItsSampleInstants)
{
    auto dif = NewObject<TBTDifferenzierer>();
    StepRunner run(*dif);
    run.Reset();
    const std::int64_t start = clock.counter;
    // "Max", filter off: the first output is X / time since the start.
    run.Set(0, 0.5L);
    // Nothing was sampled before, so the first quotient is 0.5 / 0.1 s = 5. The ramp then rises by
    // 0.5 every 100 ms, which keeps the output at 5.
    clock.AdvanceMs(100);
    run.Step();
    EXPECT_NEAR(double(run.Out(0)), 5.0, 1e-12);
    for (int i = 2; i <= 10; ++i) {
        run.Set(0, 0.5L * i);
        clock.AdvanceMs(100);
        run.Step();
        EXPECT_NEAR(double(run.Out(0)), 5.0, 1e-9);
    }

    // Ts = 1 ms: the 1000th sample falls at start + 1000 ms like every other.
    dif->Rate.Select(1);
    // Putting the counter back before the reset makes `start` the reference again, so the sample
    // instants lie at whole milliseconds after it.
    clock.counter = start;
    run.Reset();
    int samples = 0;
    for (int us = 250; us <= 1000000; us += 250) {
        clock.AdvanceUs(250);
        // The input differs in every step, so Previous changes exactly when a sample is taken. Of
        // the four steps in each millisecond only the last may do so, which gives 1000 samples in
        // 1 s.
        run.Set(0, us);
        const Extended before = dif->Previous;
        run.Step();
        if (dif->Previous != before) {
            ++samples;
            EXPECT_EQ(us % 1000, 0) << us;
        }
    }
    EXPECT_EQ(samples, 1000);
    // After 1000 samples SampleNumber stands at 2, so it is not a running total and must not be
    // used as one.
    EXPECT_EQ(dif->SampleNumber, 2);
}

TEST_F(DynamicTest, Dt1IsADifferenceQuotientWithoutLag)
{
    auto dt1 = NewObject<TBTDT1>();
    StepRunner run(*dt1);
    run.Set(1, 1);
    run.Set(2, 0);
    run.Reset();
    // The jump of 3 within 10 ms gives 3 / 0.01 = 300. In the next step the input is unchanged and
    // the output drops to 0 at once, with no decay.
    run.Set(0, 3);
    clock.AdvanceMs(10);
    run.Step();
    EXPECT_NEAR(double(run.Out(0)), 300.0, 1e-9);
    clock.AdvanceMs(10);
    run.Step();
    EXPECT_EQ(run.Out(0), 0);
}

TEST_F(DynamicTest, FilterPassesWhenOffSmoothsWhenOnAndOvershootsBeyondKTwo)
{
    TFilter f;
    f.Reset();
    const std::int64_t ref = f.TimeRef;
    clock.AdvanceMs(100);
    // A filter that is off hands the input through and leaves its time reference alone.
    EXPECT_EQ(f.FilterSample(7), 7);
    EXPECT_EQ(f.TimeRef, ref);

    f.Enabled = true;
    f.Reset();
    // 16 steps of 1 ms ≈ 1/ω: the first stage at about 63 %.
    for (int i = 0; i < 16; ++i) {
        clock.AdvanceMs(1);
        f.FilterSample(1);
    }
    EXPECT_NEAR(double(f.Stages[0]), 0.63, 0.03);
    // Half a second is about 31 time constants at 10 Hz, enough for the whole chain of stages to
    // settle on the input.
    for (int i = 0; i < 500; ++i) {
        clock.AdvanceMs(1);
        f.FilterSample(1);
    }
    EXPECT_NEAR(double(f.FilterSample(1)), 1.0, 1e-6);

    // 50 ms at 10 Hz is k ≈ 3.14: every stage alternates in sign and grows until held at ±1e20.
    f.Reset();
    Extended last = 0;
    bool alternated = true;
    for (int i = 0; i < 200; ++i) {
        clock.AdvanceMs(50);
        const Extended y = f.FilterSample(1);
        // The first steps are skipped because the later stages have yet to follow the first one.
        // After that, two successive outputs must lie on opposite sides of the input 1, until the
        // output reaches the bound of 1e20, where the comparison stops.
        if (i > 5 && std::fabs(last) < 1e20L && (y - 1) * (last - 1) > 0)
            alternated = false;
        last = y;
    }
    EXPECT_TRUE(alternated);
    EXPECT_EQ(std::fabs(f.Stages[0]), 1e20L);
    EXPECT_EQ(std::fabs(f.Stages[3]), 1e20L);
}

TEST_F(DynamicTest, FilterStageCountFromAFileIsClamped)
{
    // The stored count is held to the range 1 to 8: 0 and −5 become 1, 9 and 1000000 become 8. The
    // limit matters because Reset and FilterSample are called with this count straight after
    // loading.
    for (const auto& [stored, kept] : {std::pair{0, 1}, {4, 4}, {9, 8}, {-5, 1}, {1000000, 8}}) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        {
            TWriter w(buf, kFileBufferSize);
            w.WriteInteger(std::int32_t(1));
            w.WriteBoolean(true);
            w.WriteFloat(Extended(0));
            w.WriteInteger(std::int32_t(0));
            w.WriteInteger(std::int32_t(stored));
        }
        buf.close();
        // Reopening the buffer for reading puts its position back to the start and keeps the bytes
        // written.
        buf.open(QIODevice::ReadOnly);
        TFilter f;
        {
            TReader r(buf, kFileBufferSize);
            f.Load(r);
        }
        EXPECT_EQ(f.StageCount, kept) << stored;
        f.Stages[0] = 3;
        f.Reset(); // clears only slots the filter has
        EXPECT_EQ(f.Stages[0], 0);
        // fo = 0: k is 0 and the output stays at the stage values.
        clock.AdvanceMs(100);
        EXPECT_EQ(f.FilterSample(5), 0);
    }
}

TEST_F(DynamicTest, PageAppliesRateAndFilterOnOkOnly)
{
    BuildTranslationTable();
    // Rows are found by their German captions and numbers are typed with a decimal comma, so
    // language and number locale must both be set before the page is built.
    ScopedLanguage de(kGerman);
    ScopedNumberLocale loc{QLocale(QLocale::German, QLocale::Germany)};
    SetRunActive(false);
    for (const int answer : {kPropCancel, kPropOk}) {
        SCOPED_TRACE(answer == kPropOk ? "OK" : "Abbrechen");
        auto dif = NewObject<TBTDifferenzierer>();
        // A failed ASSERT in this lambda leaves only the lambda. The page still returns its answer
        // and the checks after EditProperties still run.
        PageAnswer page(answer, [](TPropPage& page) {
            auto* rate = Row<TComboProp>(page, "Abtastrate");
            ASSERT_NE(rate, nullptr);
            EXPECT_EQ(rate->Items.size(), 21u);
            EXPECT_EQ(rate->Items[14], "30 s");
            rate->ItemIndex = 10;
            auto* fo = Row<TEditProp>(page, "Filter fo [Hz]");
            ASSERT_NE(fo, nullptr);
            EXPECT_EQ(fo->Text, "10");
            fo->Text = "2,5";
            Row<TCheckProp>(page, "Aktivieren")->Checked = true;
            EXPECT_EQ(page.RowList.back()->RowCaption, "Zur Laufzeit einstellbar");
        });
        EXPECT_EQ(dif->EditProperties(), answer);
        if (answer == kPropOk) {
            // Index 10 brings its Ts of 1 s along, and "2,5" Hz is stored as an angular frequency,
            // 2.5 · 2π ≈ 15.708. After Cancel the defaults remain, with index 0 and Ts = −1 for
            // "Max".
            EXPECT_EQ(dif->Rate.Index, 10);
            EXPECT_EQ(dif->Rate.Ts, 1);
            EXPECT_NEAR(double(dif->Filter.Omega), 2.5 * 2 * std::numbers::pi, 1e-12);
            EXPECT_TRUE(dif->Filter.Enabled);
        } else {
            EXPECT_EQ(dif->Rate.Index, 0);
            EXPECT_EQ(dif->Rate.Ts, -1);
            EXPECT_EQ(dif->Filter.Omega, 2 * std::numbers::pi_v<long double> * 10);
            EXPECT_FALSE(dif->Filter.Enabled);
        }
    }
}

// A file of version 3 or later may hold an index with another Ts: Cancel keeps both, OK takes the table's Ts.
TEST_F(DynamicTest, CancelKeepsIndexAndTsAsRead)
{
    SetRunActive(false);
    for (const int answer : {kPropCancel, kPropOk}) {
        auto integ = NewObject<TBTIntegrierer>();
        integ->Rate.Index = 3; // "5 ms"
        integ->Rate.Ts = 1;
        PageAnswer page(answer, [](TPropPage&) {});
        integ->EditProperties();
        EXPECT_EQ(integ->Rate.Index, 3);
        EXPECT_EQ(integ->Rate.Ts, answer == kPropOk ? SampleRateSeconds(3) : 1);
    }
}

TEST_F(DynamicTest, ControllerPageAppliesLimitsAndInitOnOkOnly)
{
    BuildTranslationTable();
    ScopedLanguage de(kGerman);
    ScopedNumberLocale loc{QLocale(QLocale::German, QLocale::Germany)};
    SetRunActive(false);
    for (const int answer : {kPropCancel, kPropOk}) {
        SCOPED_TRACE(answer == kPropOk ? "OK" : "Abbrechen");
        auto pid = NewObject<TBT_PID_Regler>();
        pid->Initial = 1.0L / 3; // more digits than the page shows
        PageAnswer page(answer, [](TPropPage& page) {
            std::vector<AnsiString> captions;
            for (auto& r : page.RowList)
                captions.push_back(r->RowCaption);
            EXPECT_EQ(captions,
                      (std::vector<AnsiString>{"Abtastrate", "Ausgang", "Grenze [min/max]", "Integration", "Init",
                                               "Filter", "Aktivieren", "Filter fo [Hz]", "Optionen", "Name",
                                               "Zur Laufzeit einstellbar"}));
            auto* range = Row<TRangeProp>(page, "Grenze [min/max]");
            EXPECT_EQ(range->Text1, ValueToStr(-1e12L));
            range->Text1 = "-2";
            range->Text2 = "4,5";
            EXPECT_EQ(Row<TEditProp>(page, "Init")->Text, "0,33333333");
            Row<TEditProp>(page, "Init")->Text = "1,5";
        });
        pid->EditProperties();
        EXPECT_EQ(pid->Limits.Lower, answer == kPropOk ? -2 : -1e12L);
        EXPECT_EQ(pid->Limits.Upper, answer == kPropOk ? 4.5L : 1e12L);
        EXPECT_EQ(pid->Initial, answer == kPropOk ? 1.5L : 1.0L / 3);
    }
    // OK without an edit keeps every digit of a number.
    auto pi = NewObject<TBT_PI_Regler>();
    // The page shows 1/3 as "0,33333333". Reading that text back would lose about 3e-9, so the
    // exact comparison holds only if an unedited row leaves the number alone.
    pi->Initial = 1.0L / 3;
    pi->Limits.Upper = 2.0L / 3;
    PageAnswer page(kPropOk, [](TPropPage&) {});
    pi->EditProperties();
    EXPECT_EQ(pi->Initial, 1.0L / 3);
    EXPECT_EQ(pi->Limits.Upper, 2.0L / 3);
}

TEST_F(DynamicTest, ControllerOutputs)
{
    auto p = NewObject<TBT_P_Regler>();
    StepRunner rp(*p);
    rp.StepWith({5, 3, 2});
    EXPECT_EQ(rp.Out(0), 4);

    // PI: KI = 1, e = 1, limits ±10: I rises by 1 per second and stops at 10.
    auto pi = NewObject<TBT_PI_Regler>();
    // The initializer takes the upper limit first, then the lower one. The {3, 5} further down
    // therefore means upper 3 and lower 5.
    pi->Limits = {10, -10};
    StepRunner run(*pi);
    run.Set(0, 1);
    run.Set(1, 0);
    run.Set(2, 1);
    run.Set(3, 1);
    run.Reset();
    for (int i = 0; i < 1000; ++i) {
        clock.AdvanceMs(1);
        run.Step();
        if (i == 0)
            EXPECT_NEAR(double(pi->Integral), 0.001, 1e-12);
    }
    EXPECT_NEAR(double(pi->Integral), 1.0, 1e-9);
    EXPECT_NEAR(double(run.Out(0)), 2.0, 1e-9);
    // Another 20 s would take the integral from 1 to 21, but it stops at 10. The sum with the
    // proportional part would be 11, and the output is limited to 10 as well.
    clock.AdvanceMs(20000);
    run.Step();
    EXPECT_EQ(pi->Integral, 10);
    EXPECT_EQ(run.Out(0), 10);

    // "/RST" LOW in "Max" mode: KP·e + initial value in every step.
    pi->Initial = 0.5L;
    run.SetLogic(4, false);
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(7);
        run.Step();
        EXPECT_EQ(run.Out(0), 1.5L);
    }
    // With Ts > 0 it does not update while "/RST" is LOW.
    pi->Rate.Select(4);
    // An update would show the new error as 3 + 0.5 = 3.5; the old 1.5 proves that none took
    // place.
    run.Set(0, 3);
    clock.AdvanceMs(50);
    run.Step();
    EXPECT_EQ(run.Out(0), 1.5L);

    // A lower limit above the upper one wins.
    pi->Limits = {3, 5};
    run.SetLogic(4, true);
    clock.AdvanceMs(50);
    run.Step();
    EXPECT_EQ(run.Out(0), 5);

    // PID with only KD, filter off, e rising by 2 per second: Y = 2.
    auto pid = NewObject<TBT_PID_Regler>();
    StepRunner rd(*pid);
    rd.Set(1, 0);
    rd.Set(2, 0);
    rd.Set(3, 0);
    rd.Set(4, 1);
    rd.Reset();
    for (int i = 1; i <= 10; ++i) {
        clock.AdvanceMs(10);
        rd.Set(0, 0.02L * i);
        rd.Step();
        EXPECT_NEAR(double(rd.Out(0)), 2.0, 1e-9);
    }
    // Its "/RST" keeps the time reference: KP·e + initial + KI·e·dt.
    pid->Initial = 1;
    // With e = 0.2 from the last ramp step and KP = KI = 1, the parts are 0.2, the initial value 1
    // and 0.2 · 0.1 s = 0.02, together 1.22. KD is set to 0 so that no derivative part mixes in.
    rd.Set(2, 1);
    rd.Set(3, 1);
    rd.Set(4, 0);
    rd.SetLogic(5, false);
    clock.AdvanceMs(100);
    rd.Step();
    EXPECT_NEAR(double(rd.Out(0)), 0.2 + 1 + 0.2 * 0.1, 1e-9);
}

TEST_F(DynamicTest, PdShowsAFilteredStepAsASmoothPulse)
{
    auto pd = NewObject<TBT_PD_Regler>();
    pd->Filter.Enabled = true;
    StepRunner run(*pd);
    run.Set(1, 0);
    run.Set(2, 0);
    run.Set(3, 1);
    run.Reset();
    // One step at zero comes first, so that the jump to 1 falls into an ordinary 1 ms interval.
    run.Set(0, 0);
    clock.AdvanceMs(1);
    run.Step();
    run.Set(0, 1);
    Extended peak = 0;
    int positive = 0;
    for (int i = 0; i < 300; ++i) {
        clock.AdvanceMs(1);
        run.Step();
        peak = std::max(peak, run.Out(0));
        positive += run.Out(0) > 0.01 ? 1 : 0;
    }
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 100.0); // an unfiltered step would give 1 / 0.001
    // The pulse must stay above 0.01 for more than 20 of the 1 ms steps, so a single tall spike
    // does not pass; by the end it must have died away.
    EXPECT_GT(positive, 20);
    EXPECT_NEAR(double(run.Out(0)), 0.0, 0.01);
}

TEST_F(DynamicTest, RunStatesOfIntegralsAndLags)
{
    StateFile states;
    auto file = states.Open();
    auto pi = NewObject<TBT_PI_Regler>();
    auto pid = NewObject<TBT_PID_Regler>();
    auto pt2 = NewObject<TBTPT2>();
    pi->Integral = 2.5L;
    pid->Integral = -1.25L;
    pt2->Z1 = 0.5L;
    pt2->Z2 = 3;
    pi->SaveState(*file, "MAIN");
    pid->SaveState(*file, "MAIN");
    pt2->SaveState(*file, "MAIN");
    EXPECT_EQ(file->ReadFloat("MAIN.PI-0", "Value", 0), 2.5);
    EXPECT_EQ(file->ReadFloat("MAIN.PT2-0", "Value2", 0), 3);

    // Run start: ResetRun sets the initial value, LoadState brings the stored integral back.
    for (TIOBauteil* c : {static_cast<TIOBauteil*>(pi.get()), static_cast<TIOBauteil*>(pid.get()),
                          static_cast<TIOBauteil*>(pt2.get())})
        c->ResetRun();
    EXPECT_EQ(pi->Integral, 0);
    // LoadState has to follow ResetRun; the other way round the reset would overwrite the integral
    // just restored.
    pi->LoadState(*file, "MAIN", 0);
    pid->LoadState(*file, "MAIN", 0);
    pt2->LoadState(*file, "MAIN", 0);
    EXPECT_EQ(pi->Integral, 2.5L);
    EXPECT_EQ(pid->Integral, -1.25L);
    // Loading also puts the stored Z2 on the output pin, so the value is there before the first
    // step.
    EXPECT_EQ(pt2->Outputs[0]->Value, 3);

    // Nothing stored: the PI controller starts from 0, not from its initial value.
    StateFile empty;
    auto none = empty.Open();
    // An initial value other than 0 is needed to tell the two apart: a load that found nothing and
    // left the integral alone would keep 4.
    pi->Initial = 4;
    pi->ResetRun();
    pi->LoadState(*none, "MAIN", 0);
    EXPECT_EQ(pi->Integral, 0);
}

TEST_F(DynamicTest, PiAndPt1LoopSettlesOnTheSetPoint)
{
    // PI (KP = 1, KI = 5) drives a PT1 (P = 2, 1/T1 = 10); the PT1 feeds back to X−.
    auto pi = NewObject<TBT_PI_Regler>();
    auto pt1 = NewObject<TBTPT1>();
    StepRunner rc(*pi), rp(*pt1);
    rc.Set(0, 3);
    rc.Set(2, 1);
    rc.Set(3, 5);
    rp.Set(1, 2);
    rp.Set(2, 10);
    rc.Reset();
    rp.Reset();
    for (int i = 0; i < 200; ++i) { // 10 s of 50 ms ticks
        clock.AdvanceMs(50);
        // The controller sees the PT1's output of the previous tick, so the loop is closed with a
        // delay of one step.
        rc.Set(1, rp.Out(0));
        rc.Step();
        rp.Set(0, rc.Out(0));
        rp.Step();
    }
    EXPECT_NEAR(double(rp.Out(0)), 3.0, 1e-3);
    // At rest the error is 0 and the proportional part vanishes, so the integral alone must hold
    // the PT1's input: 3 / 2 = 1.5.
    EXPECT_NEAR(double(pi->Integral), 1.5, 1e-3);
}

// 0.1 s is stored a hair above 0.1: steps exactly 100 ms apart must still update every time.
TEST_F(DynamicTest, StepsExactlyOnTheSampleTimeUpdateEveryTime)
{
    auto integ = NewObject<TBTIntegrierer>();
    auto pid = NewObject<TBT_PID_Regler>();
    integ->Rate.Select(7);
    pid->Rate.Select(7);
    // Confirms the premise. Were the elapsed 0.1 s simply compared with this slightly larger Ts,
    // the first step would count as too early and its output would still be 0 instead of 0.1.
    EXPECT_GT(integ->Rate.Ts, Extended(0.1L));
    StepRunner ri(*integ), rp(*pid);
    ri.Set(0, 1);
    rp.Set(0, 1);
    rp.Set(1, 0);
    rp.Set(2, 0);
    // Only KI is 1 and the error is 1, so the PID's output is its integral and must grow by 0.1
    // per step, like the integrator's.
    rp.Set(3, 1);
    rp.Set(4, 0);
    ri.Reset();
    rp.Reset();
    for (int i = 1; i <= 10; ++i) {
        clock.AdvanceMs(100);
        ri.Step();
        rp.Step();
        EXPECT_NEAR(double(ri.Out(0)), 0.1 * i, 1e-12) << i;
        EXPECT_NEAR(double(rp.Out(0)), 0.1 * i, 1e-12) << i;
    }
}
