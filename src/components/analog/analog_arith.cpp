/*
 * Computes sums, differences, products, quotients and polynomials from analog inputs, and drives a
 * constant. Create runs the inherited part first and then sets pins, prefix and help context.
 * During a run the computing classes read their inputs in Calculate and write output 0, while the
 * constant writes its output in ResetRun. The number of inputs doubles as a setting: the property
 * pages change it, loading checks it, and the polynomial derives its degree from it.
 */
#include "components/analog/analog_arith.h"

#include <cmath>
#include <string>
#include <vector>

#include "components/analog/analog_common.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBTAdd)
MX_CLASS_IMPL(TBTSub)
MX_CLASS_IMPL(TBTMul)
MX_CLASS_IMPL(TBTDiv)
MX_CLASS_IMPL(TBTPolynom)
MX_CLASS_IMPL(TBTFest)

// ---- the four arithmetic classes
// ------------------------------------------------------------------------------

void TBTAnalogArith::Setup(const char* shortName, int helpContext)
{
    SetInputCount(2);
    SetOutputCount(1);
    ShortName = shortName;
    HasPropertyPage = true;
    HelpContext = helpContext;
}

void TBTAnalogArith::NameInputs()
{
    // The names follow the current count: three inputs give E0, E1 and E2.
    std::vector<AnsiString> names;
    analog::AppendNumbered(names, "E", InputCount);
    analog::NamePins(Inputs, names);
}

void TBTAnalogArith::NameOutputs()
{
    SetOutputNames({"A"});
}

int TBTAnalogArith::EditProperties()
{
    // The list starts at two inputs, so a component with 5 inputs has index 3, the entry "5".
    int index = InputCount - kMinInputs;
    std::vector<AnsiString> items;
    for (int n = kMinInputs; n <= kMaxInputs; ++n)
        items.push_back(std::to_string(n));
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    if (analog::StructuralRowsShown())
        page.AddComboRow(TranslateU("Eingänge"), index, items, 64);
    const int result = page.ShowModal();
    // If the row was not shown, index is unchanged and the same count is set again. An index
    // outside the list, such as -1, leaves the pins alone.
    if (index >= 0 && index <= kMaxInputs - kMinInputs)
        SetInputCount(index + kMinInputs);
    return result;
}

void TBTAnalogArith::ResetRun()
{
    // The output starts at 0 for all four operators, product and quotient included, until
    // Calculate writes it.
    WriteOutputAnalog(0, 0);
}

void TBTAnalogArith::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The check has to follow the inherited load, which brings in the pins. Subtraction,
    // multiplication and division read input 0 without testing that it exists.
    analog::RequirePinRange(*this, kMinInputs, kMaxInputs, 1);
}

void TBTAnalogArith::PaintOperator(QPainter& canvas, const char* mark)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkAt(canvas, *this, QString::fromLatin1(mark), 80, -20, -50);
}

void TBTAdd::Create()
{
    inherited::Create();
    Setup("ADD", 18465);
}
AnsiString TBTAdd::GetDisplayName() const
{
    return Lang3("Addierer", "Addition", "Addition");
}
void TBTAdd::PaintSymbol(QPainter& canvas)
{
    PaintOperator(canvas, "+");
}
void TBTAdd::Calculate()
{
    Extended sum = 0;
    for (int i = 0; i < InputCount; ++i)
        sum += ReadInputAnalog(i);
    WriteOutputAnalog(0, sum);
}

void TBTSub::Create()
{
    inherited::Create();
    Setup("SUB", 18470);
}
AnsiString TBTSub::GetDisplayName() const
{
    return Lang3("Subtrahierer", "Subtraction", "Soustraction");
}
void TBTSub::PaintSymbol(QPainter& canvas)
{
    PaintOperator(canvas, "-");
}
void TBTSub::Calculate()
{
    // Input 0 is the minuend and the others are taken off in pin order: 10, 3 and 2 give 5.
    Extended d = ReadInputAnalog(0);
    for (int i = 1; i < InputCount; ++i)
        d -= ReadInputAnalog(i);
    WriteOutputAnalog(0, d);
}

void TBTMul::Create()
{
    inherited::Create();
    Setup("MUL", 18475);
}
AnsiString TBTMul::GetDisplayName() const
{
    return Lang3("Multiplizierer", "Multiplication", "Multiplication");
}
void TBTMul::PaintSymbol(QPainter& canvas)
{
    PaintOperator(canvas, "*");
}
void TBTMul::Calculate()
{
    // The product starts from input 0, so the loop begins at 1; starting at 0 would square the
    // first factor.
    Extended p = ReadInputAnalog(0);
    for (int i = 1; i < InputCount; ++i)
        p *= ReadInputAnalog(i);
    WriteOutputAnalog(0, p);
}

void TBTDiv::Create()
{
    inherited::Create();
    Setup("DIV", 18480);
}
AnsiString TBTDiv::GetDisplayName() const
{
    return Lang3("Dividierer", "Division", "Division");
}
void TBTDiv::PaintSymbol(QPainter& canvas)
{
    PaintOperator(canvas, "/");
}
void TBTDiv::Calculate()
{
    Extended q = ReadInputAnalog(0);
    for (int i = 1; i < InputCount; ++i) {
        const Extended d = ReadInputAnalog(i);
        // A zero divisor replaces the quotient, whatever the dividend or its sign, even for 0 / 0.
        // The break keeps later divisors from scaling the substitute: 100, 5, 0, 4 gives 1e12,
        // where going on would give 2.5e11.
        if (d == 0) {
            q = kZeroDivisorValue;
            break;
        }
        q /= d;
    }
    WriteOutputAnalog(0, q);
}

// ---- polynomial
// -----------------------------------------------------------------------------------------------

void TBTPolynom::Create()
{
    inherited::Create();
    // X, C0 and C1: a new polynomial has degree 1.
    SetInputCount(3);
    SetOutputCount(1);
    ShortName = "Poly";
    HasPropertyPage = true;
    HelpContext = 18496;
}

AnsiString TBTPolynom::GetDisplayName() const
{
    return Lang3("Polynom", "Polynomial", "Polynomial");
}

void TBTPolynom::NameInputs()
{
    std::vector<AnsiString> names{"X"};
    // Input 0 is X, which leaves InputCount - 1 coefficients.
    analog::AppendNumbered(names, "C", InputCount - 1);
    analog::NamePins(Inputs, names);
}

void TBTPolynom::NameOutputs()
{
    SetOutputNames({"Y"});
}

void TBTPolynom::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkTopCentred(canvas, *this, QStringLiteral("Poly"), 30, -30);
}

int TBTPolynom::EditProperties()
{
    int degree = Degree();
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    if (analog::StructuralRowsShown())
        page.AddSpinRow("n-Polynom", degree, 0, kMaxDegree, 80);
    const int result = page.ShowModal();
    // A degree out of range falls back to the current one, so the pins stay as they are.
    if (degree < 0 || degree > kMaxDegree)
        degree = Degree();
    // Degree n needs n + 1 coefficients besides X: degree 15 makes 17 inputs.
    SetInputCount(degree + 2);
    return result;
}

void TBTPolynom::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Two inputs are the least, X and C0; that is degree 0, whose result is C0.
    analog::RequirePinRange(*this, 2, kMaxDegree + 2, 1);
}

void TBTPolynom::Calculate()
{
    const Extended x = ReadInputAnalog(0);
    Extended y = 0;
    Extended power = 1; // X^0 = 1 for every X
    bool overflow = false;
    // The power grows by one factor of X per term, after the first. With X = 2 and coefficients 1,
    // 3, 5 the powers are 1, 2, 4 and y runs 1, 7, 27.
    for (int i = 0; i <= Degree(); ++i) {
        if (i > 0)
            power *= x;
        y += ReadInputAnalog(i + 1) * power;
        // The flag stays set once a power or partial sum is infinite or NaN. An infinite power
        // times a zero coefficient is NaN, so it counts as an overflow too.
        overflow = overflow || !std::isfinite(power) || !std::isfinite(y);
    }
    // The substitute is positive even when the sum ran off to the negative side.
    WriteOutputAnalog(0, overflow ? kOverflowValue : y);
}

// ---- constant
// -------------------------------------------------------------------------------------------------

void TBTFest::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    // The prefix follows the language at creation and stays with the component.
    ShortName = Lang3("FW", "FV", "VF");
    HasPropertyPage = true;
    HelpContext = 18440;
    Value = 1;
}

AnsiString TBTFest::GetDisplayName() const
{
    return Lang3("Festwert", "Fixed value", "Valeur fixe");
}

void TBTFest::NameOutputs()
{
    SetOutputNames({""});
}

void TBTFest::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkTopCentred(canvas, *this, analog::ShortNumberText(Value, 3), 30, -32);
}

int TBTFest::EditProperties()
{
    return analog::EditValuePage(*this, TranslateU("Wert"), Value);
}

void TBTFest::ResetRun()
{
    // The value does not depend on inputs, so it is written here at the reset and the class has no
    // Calculate of its own.
    WriteOutputAnalog(0, Value);
}

void TBTFest::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // The value comes directly after the inherited data; LoadFromStream must read in the same
    // order.
    writer.WriteExtendedRaw(Value);
}

void TBTFest::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The pins are checked before the value is read: no input and one output.
    RequireFittingPins(*this, 0, 1);
    Value = reader.ReadExtendedRaw();
}

AnsiString TBTFest::GetInfoText() const
{
    return inherited::GetInfoText() + "\r= " + ValueToStr(Value);
}

} // namespace mx
