/*
 * Implements five dynamic elements that are integrated numerically while the circuit runs:
 * integrator, differentiator, PT1, PT2 and DT1. ResetRun sets the time reference and clears the
 * state, so it has to precede the first Calculate. Calculate then finds out whether a step is due
 * and how long it is, advances the state by that time and writes output 0. SaveToStream and
 * LoadFromStream handle the settings and must keep the same field order, whereas SaveState and
 * LoadState, where present, carry the running values.
 */
#include "components/control/transfer.h"

#include <QPainter>

#include "core/stream.h"
#include "core/translation.h"
#include "platform/ini_file.h"

namespace mx {

using namespace control;

MX_CLASS_IMPL(TBTIntegrierer)
MX_CLASS_IMPL(TBTDifferenzierer)
MX_CLASS_IMPL(TBTPT1)
MX_CLASS_IMPL(TBTPT2)
MX_CLASS_IMPL(TBTDT1)

namespace {

// Key of the single state value of the integrator, PT1 and DT1; PT2 has two values and uses its
// own keys.
const QString kKeyValue = QStringLiteral("Value");
// Bounds for the feedback elements. If a step is too long for the time constant, the recursion
// grows instead of settling: with dt · k = 3 and X = 0, a PT1 state of 1 becomes -2, then 4.
constexpr Extended kPt1Limit = 1e12L;
constexpr Extended kPt2Limit = 1e20L;

// Clamps to the range -bound to bound. A NaN fails both comparisons and is returned unchanged.
Extended Limit(Extended v, Extended bound)
{
    if (v > bound)
        return bound;
    if (v < -bound)
        return -bound;
    return v;
}

// Shared set-up of the five elements.
void SetUp(TIOBauteil& c, int inputs, const char* shortName, int help)
{
    c.SetInputCount(inputs);
    c.SetOutputCount(1);
    c.ShortName = shortName;
    // The sample time, and for some elements the input filter, is set on a page, so each element
    // also overrides EditProperties.
    c.HasPropertyPage = true;
    c.HelpContext = help;
}

} // namespace

// ---- TBTIntegrierer
// ------------------------------------------------------------------------------------------------

void TBTIntegrierer::Create()
{
    inherited::Create();
    SetUp(*this, 2, "INT", 18485);
}

AnsiString TBTIntegrierer::GetDisplayName() const
{
    return Lang3("Integrierer", "Integral", "Intégrale");
}

void TBTIntegrierer::NameInputs()
{
    SetInputNames({"E", "/RST"});
}

void TBTIntegrierer::NameOutputs()
{
    SetOutputNames({"A"});
}

void TBTIntegrierer::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawMarkText(canvas, *this, QStringLiteral("d(+)"), 50, QPointF(-34, -50));
}

void TBTIntegrierer::ResetRun()
{
    TimeRef = CounterNow();
    Integral = 0;
    WriteOutputAnalog(0, 0);
}

// Sums input times step length. An input of 2 over a step of 0.05 s raises the integral by 0.1.
void TBTIntegrierer::Calculate()
{
    const std::int64_t now = CounterNow();
    if (!ReadInputLogic(1)) {
        Integral = 0;
        WriteOutputAnalog(0, 0);
        // Moving the reference along during reset keeps the time spent in reset out of the first
        // step after release.
        TimeRef = now;
        return;
    }
    Extended dt = 0;
    // On a due step the call fills in dt; otherwise the integral and the output stay as they are.
    if (GridUpdate(now, TimeRef, Rate.Ts, dt)) {
        Integral += dt * ReadInputAnalog(0);
        WriteOutputAnalog(0, Integral);
    }
}

int TBTIntegrierer::EditProperties()
{
    return EditDynamicElement(*this, Rate, nullptr, {});
}

void TBTIntegrierer::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Rate.Save(writer);
}

void TBTIntegrierer::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 1);
    Rate.Load(reader, version, true);
}

void TBTIntegrierer::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteFloat(StateSection(*this, sheetPath), kKeyValue, double(Integral));
}

// ResetRun clears the integral, so a restored value survives only if this runs after it.
void TBTIntegrierer::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    Integral = file.ReadFloat(StateSection(*this, sheetPath), kKeyValue, 0);
    WriteOutputAnalog(0, Integral);
}

// ---- TBTDifferenzierer
// ---------------------------------------------------------------------------------------------

void TBTDifferenzierer::Create()
{
    inherited::Create();
    SetUp(*this, 2, "DIF", 18490);
}

AnsiString TBTDifferenzierer::GetDisplayName() const
{
    return Lang3("Differenzierer", "Differential", "Différentiel");
}

void TBTDifferenzierer::NameInputs()
{
    SetInputNames({"X", "/RST"});
}

void TBTDifferenzierer::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBTDifferenzierer::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawMarkText(canvas, *this, QStringLiteral("dx/dt"), 44, QPointF(-40, -50));
}

void TBTDifferenzierer::ResetRun()
{
    StartRef = CounterNow();
    // Samples are numbered from 1, so the first one is due a full Ts after the start.
    SampleNumber = 1;
    // The first difference after a reset is taken against 0: a filtered input of 5 with Ts = 0.1 s
    // gives 50.
    Previous = 0;
    WriteOutputAnalog(0, 0);
    Filter.Reset();
}

// Divides the change of the filtered input by the step length; a rise from 2 to 2.5 within 0.1 s
// gives 5.
void TBTDifferenzierer::Calculate()
{
    if (!ReadInputLogic(1)) {
        // Runs on each call while /RST is LOW, so the start reference follows the clock and
        // sampling begins anew on release.
        ResetRun();
        return;
    }
    const std::int64_t now = CounterNow();
    // Comes before the check for a due sample, so the filter also takes in the inputs between
    // samples.
    const Extended xf = Filter.FilterSample(ReadInputAnalog(0));
    Extended dt = 0;
    if (Rate.Ts > 0) {
        // Samples keep the instants start + n·Ts; the start moves on every 999 samples so n stays small.
        if (now - StartRef < SecondsToCounts(SampleNumber * Rate.Ts))
            return;
        // The nominal interval is used, not the measured one, because samples are tied to the grid
        // even if a call arrives late.
        dt = Rate.Ts;
        // With Ts = 0.1 s, sample 999 falls at 99.9 s. The start then moves by 99.9 s and the next
        // sample, again number 1, is due at 100.0 s, so the grid continues without a gap.
        if (++SampleNumber > 999) {
            StartRef += SecondsToCounts(999 * Rate.Ts);
            SampleNumber = 1;
        }
    } else {
        // Without a sample time each call is a step, and StartRef holds the time of the previous
        // call.
        dt = CountsToSeconds(now - StartRef);
        StartRef = now;
    }
    WriteOutputAnalog(0, (xf - Previous) / dt);
    Previous = xf;
}

int TBTDifferenzierer::EditProperties()
{
    return EditDynamicElement(*this, Rate, &Filter, {});
}

void TBTDifferenzierer::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Rate.Save(writer);
    Filter.Save(writer);
}

void TBTDifferenzierer::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 1);
    Rate.Load(reader, version, true);
    // Streams before version 40 are read without a filter block; reading one there would consume
    // the data that follows.
    if (version >= 40)
        Filter.Load(reader);
}

// ---- TBTPT1
// --------------------------------------------------------------------------------------------------------

void TBTPT1::Create()
{
    inherited::Create();
    SetUp(*this, 4, "PT1-", 18838);
}

AnsiString TBTPT1::GetDisplayName() const
{
    return "PT1";
}

void TBTPT1::NameInputs()
{
    SetInputNames({"X", "P", "1/T1", "/RST"});
}

void TBTPT1::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBTPT1::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawSketch(canvas, *this, {{-38, 23}, {-36, -6}, {-32, -21}, {-24, -28}, {-8, -32}, {14, -34}, {38, -34}});
}

void TBTPT1::ResetRun()
{
    TimeRef = CounterNow();
    State = 0;
    WriteOutputAnalog(0, 0);
}

void TBTPT1::Calculate()
{
    const std::int64_t now = CounterNow();
    if (!ReadInputLogic(3)) {
        State = 0;
        WriteOutputAnalog(0, 0);
        TimeRef = now;
        return;
    }
    const Extended x = ReadInputAnalog(0);
    const Extended p = ReadInputAnalog(1);
    const Extended k = ReadInputAnalog(2);
    Extended dt = 0;
    if (!GridUpdate(now, TimeRef, Rate.Ts, dt))
        return;
    // Moves the state towards X by a share dt · k of the remaining distance. With X = 10, 1/T1 = 2
    // and dt = 0.1 s it goes from 0 to 2, then to 3.6.
    State += dt * (x - State) * k;
    // The bound applies only when no fixed sample time is set.
    if (Rate.Ts <= 0)
        State = Limit(State, kPt1Limit);
    // The gain is applied to the output only, so a change of P shows in full at the next step and
    // the stored state stays free of it.
    WriteOutputAnalog(0, p * State);
}

int TBTPT1::EditProperties()
{
    return EditDynamicElement(*this, Rate, nullptr, {});
}

void TBTPT1::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Rate.Save(writer);
}

void TBTPT1::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 4, 1);
    Rate.Load(reader, version, true);
}

void TBTPT1::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteFloat(StateSection(*this, sheetPath), kKeyValue, double(State));
}

void TBTPT1::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    State = file.ReadFloat(StateSection(*this, sheetPath), kKeyValue, 0);
    WriteOutputAnalog(0, State);
}

// ---- TBTPT2
// --------------------------------------------------------------------------------------------------------

void TBTPT2::Create()
{
    inherited::Create();
    SetUp(*this, 5, "PT2-", 18841);
}

AnsiString TBTPT2::GetDisplayName() const
{
    return "PT2";
}

void TBTPT2::NameInputs()
{
    SetInputNames({"X", "P", "1/T", "D", "/RST"});
}

void TBTPT2::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBTPT2::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawSketch(canvas, *this,
               {{-38, 24}, {-31, -24}, {-27, -33}, {-25, -35}, {-23, -36}, {-20, -35}, {-15, -25}, {-13, -23},
                {-10, -22}, {-4, -28}, {-1, -30}, {0, -30}, {3, -28}, {6, -25}, {8, -24}, {12, -26}, {38, -26}});
}

void TBTPT2::ResetRun()
{
    TimeRef = CounterNow();
    Z1 = 0;
    Z2 = 0;
    WriteOutputAnalog(0, 0);
}

void TBTPT2::Calculate()
{
    const std::int64_t now = CounterNow();
    if (!ReadInputLogic(4)) {
        Z1 = 0;
        Z2 = 0;
        WriteOutputAnalog(0, 0);
        TimeRef = now;
        return;
    }
    const Extended x = ReadInputAnalog(0);
    const Extended p = ReadInputAnalog(1);
    const Extended w = ReadInputAnalog(2);
    const Extended d = ReadInputAnalog(3);
    Extended dt = 0;
    if (!GridUpdate(now, TimeRef, Rate.Ts, dt))
        return;
    const bool grid = Rate.Ts > 0;
    // Z1 is the rate of movement and Z2 the output. With X = 1, P = 1, 1/T = 10, D = 0.5 and dt =
    // 0.01 s, the first step gives Z1 = 0.1 and Z2 = 0.01. The element rests when Z1 is 0 and Z2
    // equals P · X.
    Z1 += dt * (p * x - Z2 - 2 * d * Z1) * w;
    if (grid)
        Z1 = Limit(Z1, kPt2Limit);
    // Uses the Z1 just computed, not the one from the previous step; swapping the two updates
    // would change the response and its damping.
    Z2 += dt * Z1 * w;
    if (grid)
        Z2 = Limit(Z2, kPt2Limit);
    WriteOutputAnalog(0, Z2);
}

int TBTPT2::EditProperties()
{
    return EditDynamicElement(*this, Rate, nullptr, {});
}

void TBTPT2::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Rate.Save(writer);
}

void TBTPT2::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 5, 1);
    Rate.Load(reader, version, true);
}

// Both values are needed to resume: with Z2 alone, an oscillation would restart from standstill.
void TBTPT2::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = StateSection(*this, sheetPath);
    file.WriteFloat(section, QStringLiteral("Value1"), double(Z1));
    file.WriteFloat(section, QStringLiteral("Value2"), double(Z2));
}

void TBTPT2::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = StateSection(*this, sheetPath);
    Z1 = file.ReadFloat(section, QStringLiteral("Value1"), 0);
    Z2 = file.ReadFloat(section, QStringLiteral("Value2"), 0);
    WriteOutputAnalog(0, Z2);
}

// ---- TBTDT1
// --------------------------------------------------------------------------------------------------------

void TBTDT1::Create()
{
    inherited::Create();
    SetUp(*this, 3, "DT1-", 18842);
}

AnsiString TBTDT1::GetDisplayName() const
{
    return "DT1";
}

void TBTDT1::NameInputs()
{
    SetInputNames({"X", "KD", "T1"});
}

void TBTDT1::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBTDT1::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawSketch(canvas, *this, {{-38, -26}, {-17, -1}, {-7, 9}, {6, 16}, {19, 20}, {38, 21}});
}

void TBTDT1::ResetRun()
{
    TimeRef = CounterNow();
    State = 0;
    WriteOutputAnalog(0, 0);
    Filter.Reset(); // the previous filtered input carries over from the last run
}

// There is no reset pin here, so the state is cleared only by ResetRun.
void TBTDT1::Calculate()
{
    const std::int64_t now = CounterNow();
    const Extended x = ReadInputAnalog(0);
    const Extended kd = ReadInputAnalog(1);
    const Extended t1 = ReadInputAnalog(2);
    // Filters on every call, ahead of the early return, so inputs between two steps count too.
    const Extended xf = Filter.FilterSample(x);
    Extended dt = 0;
    if (!MeasuredDue(now, TimeRef, Rate.Ts, dt))
        return;
    // Decaying old state plus the new change of the input. With T1 = 0.9 s, dt = 0.1 s and KD = 2,
    // a jump from 0 to 1 gives 2, and the next step with steady input gives 1.8. As dt is in the
    // divisor, a long step damps the state rather than making it swing.
    State = (State * t1 + (xf - Previous) * kd) / (t1 + dt);
    WriteOutputAnalog(0, State);
    Previous = xf;
    // The reference moves only after a completed step, so the next dt spans the same period as the
    // difference from Previous.
    TimeRef = now;
}

int TBTDT1::EditProperties()
{
    return EditDynamicElement(*this, Rate, &Filter, {});
}

void TBTDT1::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Rate.Save(writer);
    Filter.Save(writer);
}

void TBTDT1::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 3, 1);
    Rate.Load(reader, version, true);
    // The filter block is read from version 45 on, a later limit than the differentiator's 40, so
    // the two checks cannot be merged.
    if (version >= 45)
        Filter.Load(reader);
}

void TBTDT1::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteFloat(StateSection(*this, sheetPath), kKeyValue, double(State));
}

void TBTDT1::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    State = file.ReadFloat(StateSection(*this, sheetPath), kKeyValue, 0);
    WriteOutputAnalog(0, State);
}

} // namespace mx
