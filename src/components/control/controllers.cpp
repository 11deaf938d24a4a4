/*
 * Computes the output of P, PI, PD and PID controllers from the difference of their first two
 * inputs, with the gains read from further pins in every step. The P type answers at once, while
 * the others wait until MeasuredDue reports an update and then move TimeRef themselves. Between
 * updates the output pin is not written. ResetRun has to come before the first Calculate, since it
 * sets the time reference and the integral or filter. The integral can also be carried between
 * runs through the state file, while settings go into the project record in a fixed order.
 */
#include "components/control/controllers.h"

#include <QPainter>

#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/ini_file.h"

namespace mx {

using namespace control;

MX_CLASS_IMPL(TBT_P_Regler)
MX_CLASS_IMPL(TBT_PI_Regler)
MX_CLASS_IMPL(TBT_PD_Regler)
MX_CLASS_IMPL(TBT_PID_Regler)

namespace {

// PI and PID use the same key; the section, built from sheet path and designator, keeps their
// values apart.
const QString kKeyValue = QStringLiteral("Value");

// Called after the inherited Create, so these settings replace the inherited ones. The input count
// must agree with the pin names, the fixed indices in Calculate and the check in LoadFromStream.
void SetUp(TIOBauteil& c, int inputs, const char* shortName, int help, bool page)
{
    c.SetInputCount(inputs);
    c.SetOutputCount(1);
    c.ShortName = shortName;
    c.HasPropertyPage = page;
    c.HelpContext = help;
}

// The page of the PI, PD and PID controllers: the output range, the initial value when given, the filter when
// given. Everything applies on OK, a number only when its text was edited.
int EditController(TIOBauteil& c, TSampleRate& rate, TControllerLimits& limits, Extended* initial,
                   TFilter* filter)
{
    // The lambda captures by reference, which holds because EditDynamicElement calls it before
    // returning. Its rows land between the sample rate and the filter rows. A null initial leaves
    // out the integration rows, a null filter the filter rows.
    return EditDynamicElement(c, rate, filter, [&](TPropPage& page) {
        page.AddCaptionRow(TranslateU("Ausgang"));
        page.AddRangeRow(TranslateU("Grenze") + " [min/max]", EditedNumber(limits.Lower), EditedNumber(limits.Upper));
        if (initial) {
            page.AddCaptionRow("Integration");
            page.AddEditRow("Init", EditedNumber(*initial), 0, 64);
        }
    });
}

} // namespace

// The lower limit is tested last and therefore wins if the two are crossed: with Upper 5 and Lower
// 10, a value of 7 becomes 5 and then 10.
Extended TControllerLimits::Apply(Extended v) const
{
    if (v > Upper)
        v = Upper;
    if (v < Lower)
        v = Lower;
    return v;
}

// ---- TBT_P_Regler
// --------------------------------------------------------------------------------------------------

void TBT_P_Regler::Create()
{
    inherited::Create();
    SetUp(*this, 3, "P-", 18844, false);
}

AnsiString TBT_P_Regler::GetDisplayName() const
{
    return Lang3("P-Regler", "P controller", "Contrôleur-P");
}

void TBT_P_Regler::NameInputs()
{
    SetInputNames({"X+", "X-", "KP"});
}

void TBT_P_Regler::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBT_P_Regler::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawSketch(canvas, *this, {{-39, -34}, {39, -34}});
}

// Has no sample rate, memory or output limits: the result depends on the present inputs alone.
// With inputs 3 and 1 and a gain of 4 the output is 8.
void TBT_P_Regler::Calculate()
{
    const Extended e = ReadInputAnalog(0) - ReadInputAnalog(1);
    WriteOutputAnalog(0, ReadInputAnalog(2) * e);
}

void TBT_P_Regler::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Calculate reads pins 0 to 2 without checking, so a record with another pin count must not
    // get through.
    RequireFittingPins(*this, 3, 1);
}

// ---- TBT_PI_Regler
// -------------------------------------------------------------------------------------------------

void TBT_PI_Regler::Create()
{
    inherited::Create();
    SetUp(*this, 5, "PI-", 18847, true);
}

AnsiString TBT_PI_Regler::GetDisplayName() const
{
    return Lang3("PI-Regler", "PI controller", "Contrôleur-PI");
}

void TBT_PI_Regler::NameInputs()
{
    SetInputNames({"X+", "X-", "KP", "KI", "/RST"});
}

void TBT_PI_Regler::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBT_PI_Regler::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    // y grows downwards, so the line first jumps up from 24 to -14, the proportional share, and
    // then climbs to -44 as the integral builds up.
    DrawSketch(canvas, *this, {{-36, 24}, {-36, -14}, {38, -44}});
}

void TBT_PI_Regler::ResetRun()
{
    TimeRef = CounterNow();
    Integral = Initial; // the output keeps its value until the first update
}

void TBT_PI_Regler::Calculate()
{
    // The counter is read once and used for the reset, the due test and the new reference, so that
    // all three refer to the same moment.
    const std::int64_t now = CounterNow();
    // The reset input is active low. While it is low the elapsed time is 0, so with a rate from
    // the table no update falls due and the output holds its value. At "Max" the update still runs
    // with dt = 0 and gives e · kp plus the initial value.
    if (!ReadInputLogic(4)) {
        Integral = Initial;
        TimeRef = now;
    }
    const Extended e = ReadInputAnalog(0) - ReadInputAnalog(1);
    const Extended kp = ReadInputAnalog(2);
    const Extended ki = ReadInputAnalog(3);
    Extended dt = 0;
    if (!MeasuredDue(now, TimeRef, Rate.Ts, dt))
        return;
    // The integral is limited on its own as well as the output, so it cannot build up far beyond
    // the range while the output is at its limit. With limits 0 to 10, an integral of 9.5, e = 2,
    // ki = 5 and dt = 0.1, the sum 10.5 is kept as 10, and an error of the other sign lowers it at
    // once.
    Integral = Limits.Apply(Integral + e * ki * dt);
    WriteOutputAnalog(0, Limits.Apply(e * kp + Integral));
    if (Rate.Ts > 0)
        TimeRef += SecondsToCounts(Rate.Ts);
    else
        TimeRef = now;
}

int TBT_PI_Regler::EditProperties()
{
    return EditController(*this, Rate, Limits, &Initial, nullptr);
}

// The order here is the record format: LoadFromStream must read the same fields in the same
// sequence.
void TBT_PI_Regler::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Rate.Save(writer);
    writer.WriteFloat(Limits.Lower);
    writer.WriteFloat(Limits.Upper);
    writer.WriteFloat(Initial);
}

void TBT_PI_Regler::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Checked before the class's own fields are read, because Calculate uses pins 0 to 4 by fixed
    // index. The false after the version means that the rate index is taken as stored, whatever
    // the version.
    RequireFittingPins(*this, 5, 1);
    Rate.Load(reader, version, false);
    Limits.Lower = reader.ReadFloat();
    Limits.Upper = reader.ReadFloat();
    Initial = reader.ReadFloat();
}

void TBT_PI_Regler::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteFloat(StateSection(*this, sheetPath), kKeyValue, double(Integral));
}

// Gives 0, not Initial, when the file has no entry. A ResetRun after this call would replace the
// loaded value by Initial.
void TBT_PI_Regler::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    Integral = file.ReadFloat(StateSection(*this, sheetPath), kKeyValue, 0);
}

// ---- TBT_PD_Regler
// -------------------------------------------------------------------------------------------------

void TBT_PD_Regler::Create()
{
    inherited::Create();
    SetUp(*this, 4, "PD-", 18850, true);
}

AnsiString TBT_PD_Regler::GetDisplayName() const
{
    return Lang3("PD-Regler", "PD controller", "Contrôleur-PD");
}

void TBT_PD_Regler::NameInputs()
{
    SetInputNames({"X+", "X-", "KP", "KD"});
}

void TBT_PD_Regler::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBT_PD_Regler::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    // A peak at the step from the derivative, which falls back to the level of the proportional
    // share.
    DrawSketch(canvas, *this, {{-36, -52}, {-36, 6}, {38, 6}});
}

void TBT_PD_Regler::ResetRun()
{
    TimeRef = CounterNow();
    Filter.Reset(); // the previous filtered error carries over from the last run
}

void TBT_PD_Regler::Calculate()
{
    const std::int64_t now = CounterNow();
    const Extended e = ReadInputAnalog(0) - ReadInputAnalog(1);
    const Extended kp = ReadInputAnalog(2);
    const Extended kd = ReadInputAnalog(3);
    // The filter is fed in every step, before the due test, so that its own time step stays short
    // even with a long sample time.
    const Extended ef = Filter.FilterSample(e);
    Extended dt = 0;
    if (!MeasuredDue(now, TimeRef, Rate.Ts, dt))
        return;
    // The proportional part uses the raw error and only the derivative the filtered one. With kp =
    // 2, e = 1, kd = 0.1, a filtered change from 0.8 to 1 and dt = 0.1, the result is 2 + 0.2 =
    // 2.2 before the limits.
    WriteOutputAnalog(0, Limits.Apply(kp * e + kd * (ef - Previous) / dt));
    // Previous and TimeRef move together, and only on an update, so the next difference and its dt
    // span the same interval.
    Previous = ef;
    TimeRef = now;
}

int TBT_PD_Regler::EditProperties()
{
    return EditController(*this, Rate, Limits, nullptr, &Filter);
}

void TBT_PD_Regler::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Rate.Save(writer);
    writer.WriteFloat(Limits.Lower);
    writer.WriteFloat(Limits.Upper);
    // The filter settings come last, after the limits, and are read back in that place.
    Filter.Save(writer);
}

void TBT_PD_Regler::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 4, 1);
    Rate.Load(reader, version, false);
    Limits.Lower = reader.ReadFloat();
    Limits.Upper = reader.ReadFloat();
    Filter.Load(reader);
}

// ---- TBT_PID_Regler
// ------------------------------------------------------------------------------------------------

void TBT_PID_Regler::Create()
{
    inherited::Create();
    SetUp(*this, 6, "PID-", 18853, true);
}

AnsiString TBT_PID_Regler::GetDisplayName() const
{
    return Lang3("PID-Regler", "PID controller", "Contrôleur-PID");
}

void TBT_PID_Regler::NameInputs()
{
    SetInputNames({"X+", "X-", "KP", "KI", "KD", "/RST"});
}

void TBT_PID_Regler::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBT_PID_Regler::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    // Combines the three shares: the derivative peak at -52, the drop to the proportional level at
    // -14 and the climb of the integral to -44.
    DrawSketch(canvas, *this, {{-36, -52}, {-36, -14}, {38, -44}});
}

void TBT_PID_Regler::ResetRun()
{
    Integral = Initial;
    TimeRef = CounterNow();
    Filter.Reset();
}

void TBT_PID_Regler::Calculate()
{
    const std::int64_t now = CounterNow();
    // Unlike in the PI controller, a low reset input does not hold back updates. A due one still
    // adds ki · e · dt to the initial value, and the proportional and derivative parts keep
    // working.
    if (!ReadInputLogic(5))
        Integral = Initial; // the time reference stays
    const Extended e = ReadInputAnalog(0) - ReadInputAnalog(1);
    const Extended kp = ReadInputAnalog(2);
    const Extended ki = ReadInputAnalog(3);
    const Extended kd = ReadInputAnalog(4);
    const Extended ef = Filter.FilterSample(e);
    Extended dt = 0;
    if (!MeasuredDue(now, TimeRef, Rate.Ts, dt))
        return;
    // The new integral is limited before it enters the sum, and the sum is limited again, since
    // the other two parts can push it out of range.
    Integral = Limits.Apply(Integral + ki * e * dt);
    WriteOutputAnalog(0, Limits.Apply(kp * e + Integral + kd * (ef - Previous) / dt));
    Previous = ef;
    TimeRef = now;
}

int TBT_PID_Regler::EditProperties()
{
    // Passing both the initial value and the filter gives this controller the fullest page of the
    // four.
    return EditController(*this, Rate, Limits, &Initial, &Filter);
}

void TBT_PID_Regler::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    Rate.Save(writer);
    writer.WriteFloat(Limits.Lower);
    writer.WriteFloat(Limits.Upper);
    writer.WriteFloat(Initial);
    Filter.Save(writer);
}

// Mirrors SaveToStream field by field. The pin check comes first because Calculate reads inputs 0
// to 5 by fixed index.
void TBT_PID_Regler::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 6, 1);
    Rate.Load(reader, version, false);
    Limits.Lower = reader.ReadFloat();
    Limits.Upper = reader.ReadFloat();
    Initial = reader.ReadFloat();
    Filter.Load(reader);
}

// Only the integral is kept, as a double; the filter stages and the previous error are not part of
// the saved state.
void TBT_PID_Regler::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteFloat(StateSection(*this, sheetPath), kKeyValue, double(Integral));
}

void TBT_PID_Regler::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    // Continues from the integral of the last run, as the PI controller does.
    Integral = file.ReadFloat(StateSection(*this, sheetPath), kKeyValue, 0);
}

} // namespace mx
