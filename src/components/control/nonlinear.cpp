/*
 * Implements three circuit elements whose parameters arrive as input pins: a two-point controller,
 * a backlash and a dead zone. In each, Calculate reads the pins, works out the result and writes
 * output 0. The first two depend on their history, so they keep it in members and write the output
 * only when it has to change. For that reason their LoadState has to write the output itself after
 * reading the members back. The dead zone is a pure function of its present inputs and stores
 * nothing.
 */
#include "components/control/nonlinear.h"

#include <QPainter>

#include "core/colors.h"
#include "core/translation.h"
#include "platform/ini_file.h"

namespace mx {

using namespace control;

MX_CLASS_IMPL(TBT_2_Punkt_Regler)
MX_CLASS_IMPL(TBT_Spiel)
MX_CLASS_IMPL(TBT_Totzone)

namespace {

// Called by the three Create methods. Calculate addresses pins by fixed index, so the input count
// given here has to match the highest index read there.
void SetUp(TIOBauteil& c, int inputs, const char* shortName, int help)
{
    c.SetInputCount(inputs);
    c.SetOutputCount(1);
    c.ShortName = shortName;
    c.HelpContext = help;
}

} // namespace

// ---- TBT_2_Punkt_Regler
// --------------------------------------------------------------------------------------------

void TBT_2_Punkt_Regler::Create()
{
    inherited::Create();
    SetUp(*this, 3, "2HYS-", 18856);
    SwitchedOn = false;
}

AnsiString TBT_2_Punkt_Regler::GetDisplayName() const
{
    return Lang3("2-Punkt-Regler", "Two-position\rcontroller", "Contrôleur\rdeux-positions");
}

void TBT_2_Punkt_Regler::NameInputs()
{
    SetInputNames({"X+", "X-", "HYS"});
}

void TBT_2_Punkt_Regler::NameOutputs()
{
    SetOutputNames({"ON"});
}

void TBT_2_Punkt_Regler::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawPolyline(canvas, *this, kSketchRed, {{-39, 6}, {10, 6}});
    DrawPolyline(canvas, *this, kSketchRed, {{-10, -34}, {39, -34}});
    DrawPolyline(canvas, *this, kSketchRed, {{-10, -34}, {-10, 6}});
    DrawPolyline(canvas, *this, kSketchRed, {{10, -34}, {10, 6}});
    DrawFrame(canvas, *this, kClBlack, QPointF(-40, -54), QPointF(40, 26));
}

// Switches on below set point minus half the band and off above set point plus half the band. With
// X+ = 20 and HYS = 2 it turns on below 19 and off above 21. Between these limits, and exactly on
// them, neither branch runs and the last state stays.
void TBT_2_Punkt_Regler::Calculate()
{
    const Extended setPoint = ReadInputAnalog(0);
    const Extended actual = ReadInputAnalog(1);
    const Extended band = ReadInputAnalog(2);
    if (!SwitchedOn && actual < setPoint - band / 2) {
        SwitchedOn = true;
        WriteOutputLogic(0, true);
    } else if (SwitchedOn && actual > setPoint + band / 2) {
        SwitchedOn = false;
        WriteOutputLogic(0, false);
    }
}

void TBT_2_Punkt_Regler::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The counts repeat those set in Create, since Calculate reads inputs 0 to 2 whatever the
    // stream contained.
    RequireFittingPins(*this, 3, 1);
}

void TBT_2_Punkt_Regler::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(StateSection(*this, sheetPath), QStringLiteral("Status"), SwitchedOn);
}

void TBT_2_Punkt_Regler::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    SwitchedOn = file.ReadBool(StateSection(*this, sheetPath), QStringLiteral("Status"), false);
    // Calculate writes only on a change of state, so without this line a restored HIGH would not
    // reach the pin until the next switch.
    WriteOutputLogic(0, SwitchedOn);
}

// ---- TBT_Spiel
// -----------------------------------------------------------------------------------------------------

void TBT_Spiel::Create()
{
    inherited::Create();
    SetUp(*this, 2, "HYS-", 18428);
}

AnsiString TBT_Spiel::GetDisplayName() const
{
    return Lang3("Spiel", "Play", "Lecture");
}

void TBT_Spiel::NameInputs()
{
    SetInputNames({"X", "HYS"});
}

void TBT_Spiel::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBT_Spiel::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawPolyline(canvas, *this, kClBlack, {{-30, 16}, {-10, -24}});
    DrawPolyline(canvas, *this, kClBlack, {{10, -4}, {30, -44}});
    // Six strokes of length 30, each 2 further right and 4 higher than the one before, join the
    // two slanted lines.
    for (int i = 0; i <= 5; ++i)
        DrawPolyline(canvas, *this, kClBlack, {{2.0 * i - 20, -4.0 * i - 4}, {2.0 * i + 10, -4.0 * i - 4}});
}

// Moves the band only when X leaves it. From edges 0 and 0 with HYS = 2, the band becomes -1 to 1;
// X = 5 drags it to 3 to 5 and the output becomes 4. Going back to X = 4 changes nothing, while X
// = 2 pulls the band to 2 to 4 and the output to 3.
void TBT_Spiel::Calculate()
{
    const Extended x = ReadInputAnalog(0);
    const Extended w = ReadInputAnalog(1);
    // The band is re-centred on its middle with the current width before X is compared.
    const Extended middle = (UpperEdge - LowerEdge) / 2 + LowerEdge;
    LowerEdge = middle - w / 2;
    UpperEdge = middle + w / 2;
    // For a width of zero or more at most one of the two blocks runs, because the first leaves the
    // lower edge at or below X.
    if (x > UpperEdge) {
        UpperEdge = x;
        LowerEdge = x - w;
        OutputValue = x - w / 2;
        WriteOutputAnalog(0, OutputValue);
    }
    if (x < LowerEdge) {
        LowerEdge = x;
        UpperEdge = x + w;
        OutputValue = x + w / 2;
        WriteOutputAnalog(0, OutputValue);
    }
}

void TBT_Spiel::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 1);
}

void TBT_Spiel::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = StateSection(*this, sheetPath);
    file.WriteFloat(section, QStringLiteral("Output"), double(OutputValue));
    file.WriteFloat(section, QStringLiteral("HLimit"), double(UpperEdge));
    file.WriteFloat(section, QStringLiteral("LLimit"), double(LowerEdge));
}

void TBT_Spiel::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = StateSection(*this, sheetPath);
    OutputValue = file.ReadFloat(section, QStringLiteral("Output"), 0);
    UpperEdge = file.ReadFloat(section, QStringLiteral("HLimit"), 0);
    LowerEdge = file.ReadFloat(section, QStringLiteral("LLimit"), 0);
    // Puts the stored output on the pin at once, as Calculate leaves it alone while X stays inside
    // the band.
    WriteOutputAnalog(0, OutputValue);
}

// ---- TBT_Totzone
// ---------------------------------------------------------------------------------------------------

void TBT_Totzone::Create()
{
    inherited::Create();
    SetUp(*this, 3, "DZN-", 18429);
}

AnsiString TBT_Totzone::GetDisplayName() const
{
    return Lang3("Totzone", "Dead zone", "Zone morte");
}

void TBT_Totzone::NameInputs()
{
    SetInputNames({"X", "XL", "XH"});
}

void TBT_Totzone::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBT_Totzone::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawPolyline(canvas, *this, kClBlack, {{-40, -14}, {40, -14}});
    DrawPolyline(canvas, *this, kClBlack, {{0, -54}, {0, 26}});
    DrawPolyline(canvas, *this, kSketchRed, {{-30, 16}, {-15, -14}, {15, -14}, {30, -44}});
}

// Gives the distance of X from the nearer limit, and 0 between them. With XL = -1 and XH = 2, X =
// -3 gives -2, X = 1 gives 0 and X = 5 gives 3. If XL is not below XH there is no zone, and the
// result is X - XL for every X.
void TBT_Totzone::Calculate()
{
    const Extended x = ReadInputAnalog(0);
    const Extended low = ReadInputAnalog(1);
    const Extended high = ReadInputAnalog(2);
    Extended y = 0;
    if (low >= high || x < low)
        y = x - low;
    else if (x >= high)
        y = x - high;
    WriteOutputAnalog(0, y);
}

void TBT_Totzone::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 3, 1);
}

} // namespace mx
