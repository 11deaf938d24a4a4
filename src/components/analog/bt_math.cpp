/*
 * Applies one selectable function to at most two analog inputs in each step. The stored function
 * index decides the pin counts, the pin names, the symbol text and the branch taken in the
 * calculation. Choosing a function sets the pin counts to suit it, while loading demands that the
 * stored counts already fit. Output 0 is written at the end of a step and only with a finite
 * result, so after a failure it holds its previous value.
 */
#include "components/analog/bt_math.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "components/analog/analog_common.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBTMath)

namespace {

// The entries stand in the order of the Function enum, whose values index this table and are also
// the numbers written to the stream. A new function therefore belongs directly before
// kFunctionCount, with its name at the end here; a forgotten name would leave a null pointer.
const char* const kNames[TBTMath::kFunctionCount] = {
    "sin",     "cos",     "tan",     "cotan", "pi",  "2*pi", "pi/2", "deg",  "rad",  "arcsin", "arccos", "arctan",
    "sinh",    "cosh",    "tanh",    "arcsinh", "arccosh", "arctanh", "ln", "lg10", "lg2", "exp", "exp10", "exp2",
    "x^y",     "e",       "1/x",     "rt2",   "rt",  "abs",  "int",  "frac", "pol",  "cart",   "comp",   "signum"};

constexpr Extended kPiL = std::numbers::pi_v<long double>;

// A computed value counts only when it is a number: a domain error, a division by zero or an overflow
// leaves a NaN or an infinity.
bool Valid(Extended v)
{
    return std::isfinite(v);
}

} // namespace

AnsiString MathFunctionName(int index)
{
    if (index < 0 || index >= TBTMath::kFunctionCount)
        return {};
    return kNames[index];
}

bool MathPower(Extended base, Extended exponent, Extended& result)
{
    // Tested before the base is looked at, so 0^0 gives 1.
    if (exponent == 0) {
        result = 1;
        return true;
    }
    // The limit keeps the conversion to an integer exact and the loop below to at most 31 rounds.
    // An infinite or NaN exponent fails the test and goes on to the logarithm.
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0L) {
        long long n = std::llabs(static_cast<long long>(exponent));
        Extended p = 1, b = base;
        // Each set bit of n multiplies in the matching square of the base. For 2^5, n is binary
        // 101: p becomes 2, b grows to 4 and then 16, and p ends as 32.
        while (n > 0) {
            if (n & 1)
                p *= b;
            n >>= 1;
            if (n > 0)
                b *= b;
        }
        if (exponent < 0) {
            // Zero here means base 0 or a product too small to represent, and neither has a finite
            // reciprocal. Otherwise 2^-5 turns the 32 into 1/32.
            if (p == 0)
                return false;
            p = 1 / p;
        }
        result = p;
        return Valid(result);
    }
    if (base == 0) {
        result = 0;
        return true;
    }
    // The logarithm of a negative base is NaN, which Valid turns into a failure: -8 to the power
    // 1/3 has no result here.
    result = std::exp(exponent * std::log(base));
    return Valid(result);
}

int TBTMath::InputsOf(int function)
{
    switch (function) {
    case kPi:
    case kTwoPi:
    case kHalfPi:
    case kE:
        return 0;
    case kXPowY:
    case kRt:
    case kPol:
    case kCart:
    case kComp:
        return 2;
    default:
        return 1;
    }
}

int TBTMath::OutputsOf(int function)
{
    return function == kPol || function == kCart || function == kComp ? 2 : 1;
}

void TBTMath::Create()
{
    inherited::Create();
    ShortName = "MATH";
    HasPropertyPage = true;
    HelpContext = 18495;
    SetFunction(0);
}

AnsiString TBTMath::GetDisplayName() const
{
    return "Math";
}

void TBTMath::SetFunction(int index)
{
    // An index outside the table falls back to 0, the sine, so m_function can index kNames without
    // a further check.
    if (index < 0 || index >= kFunctionCount)
        index = 0;
    m_function = std::uint8_t(index);
    SetInputCount(InputsOf(index));
    SetOutputCount(OutputsOf(index));
}

void TBTMath::NameInputs()
{
    if (m_function == kCart)
        SetInputNames({"r", "w"});
    else
        SetInputNames({"x", "y"});
}

// The names follow the outputs Calculate writes: pol puts the angle on output 0 and the radius on
// output 1, cart y and x, comp the smaller and the larger input.
void TBTMath::NameOutputs()
{
    switch (m_function) {
    case kPol:
        SetOutputNames({"w", "r"});
        break;
    case kCart:
        SetOutputNames({"y", "x"});
        break;
    case kComp:
        SetOutputNames({"L", "H"});
        break;
    default:
        SetOutputNames({"y"});
    }
}

void TBTMath::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkTopCentred(canvas, *this, QString::fromLatin1(kNames[m_function]), 30, -30);
}

int TBTMath::EditProperties()
{
    int index = m_function;
    std::vector<AnsiString> items;
    // The empty name that MathFunctionName gives past the table ends the list.
    for (int i = 0; !MathFunctionName(i).empty(); ++i)
        items.push_back(MathFunctionName(i));
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    page.AddComboRow(TranslateU("Funktion"), index, items, 80);
    const int result = page.ShowModal();
    SetFunction(index);
    // Switching between pol and cart leaves the pin counts at two and two but changes what the
    // pins mean, so the names are set again explicitly.
    NameInputs();
    NameOutputs();
    return result;
}

void TBTMath::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(m_function));
}

void TBTMath::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    const std::int32_t index =
        ReadChoice(reader, kFunctionCount, UnknownChoice::Refuse, TranslateU("Funktion"));
    // The counts are compared with the function, not set from it, so that Calculate finds every
    // pin it indexes. m_function changes only after both checks.
    RequireFittingPins(*this, InputsOf(index), OutputsOf(index));
    m_function = std::uint8_t(index);
    NameInputs();
    NameOutputs();
}

AnsiString TBTMath::GetInfoText() const
{
    return inherited::GetInfoText() + "\r" + kNames[m_function];
}

void TBTMath::Calculate()
{
    const int f = m_function;
    // Only pins the function has are read; a missing operand is 0.
    const Extended x = InputsOf(f) > 0 ? ReadInputAnalog(0) : 0;
    const Extended y = InputsOf(f) > 1 ? ReadInputAnalog(1) : 0;
    Extended r = 0;
    bool ok = true;
    switch (f) {
    case kSin:
        r = std::sin(x);
        break;
    case kCos:
        r = std::cos(x);
        break;
    case kTan:
        r = std::tan(x);
        break;
    case kCotan: {
        const Extended t = std::tan(x);
        // The tangent is tested before dividing, so cotan fails at x = 0 and the output stays as
        // it is.
        ok = t != 0;
        r = ok ? 1 / t : 0;
        break;
    }
    case kPi:
        r = kPiL;
        break;
    case kTwoPi:
        r = 2 * kPiL;
        break;
    case kHalfPi:
        r = kPiL / 2;
        break;
    case kDeg:
        r = x * (180 / kPiL);
        break;
    case kRad:
        r = x * (kPiL / 180);
        break;
    case kArcsin:
        // Domain errors need no test of their own: the arcsine of 2 is NaN and is caught by the
        // check at the end.
        r = std::asin(x);
        break;
    case kArccos:
        r = std::acos(x);
        break;
    case kArctan:
        r = std::atan(x);
        break;
    case kSinh:
        r = std::sinh(x);
        break;
    case kCosh:
        r = std::cosh(x);
        break;
    case kTanh:
        r = std::tanh(x);
        break;
    case kArcsinh:
        r = std::asinh(x);
        break;
    case kArccosh:
        r = std::acosh(x);
        break;
    case kArctanh:
        r = std::atanh(x);
        break;
    case kLn:
        r = std::log(x);
        break;
    case kLg10:
        r = std::log10(x);
        break;
    case kLg2:
        r = std::log2(x);
        break;
    case kExp:
        r = std::exp(x);
        break;
    case kExp10:
        // Going through MathPower makes whole exponents exact products where they fit: x = 3 gives
        // 10 * 10 * 10 = 1000 without a logarithm.
        ok = MathPower(10, x, r);
        break;
    case kExp2:
        ok = MathPower(2, x, r);
        break;
    case kXPowY:
        ok = MathPower(x, y, r);
        break;
    case kE:
        r = std::exp(1.0L);
        break;
    case kReciprocal:
        ok = x != 0;
        r = ok ? 1 / x : 0;
        break;
    case kRt2:
        r = std::sqrt(x);
        break;
    case kRt:
        // The y-th root is the power 1/y. For x = 8 and y = 3 this takes the logarithm way to
        // about 2; for y = 0.5 the exponent is 2 and x is squared. With y = 0 the division is
        // never reached.
        ok = y != 0 && MathPower(x, 1 / y, r);
        break;
    case kAbs:
        r = std::fabs(x);
        break;
    case kInt:
        // Rounds down while frac cuts toward zero: for -2.5, int gives -3 and frac gives -0.5.
        r = std::floor(x);
        break;
    case kFrac:
        r = x - std::trunc(x);
        break;
    case kPol: {
        const Extended radius = x == 0 && y == 0 ? 0 : std::sqrt(x * x + y * y);
        // Returns before either output is written, so angle and radius stay a matching pair from
        // an earlier step.
        if (!Valid(radius))
            return;
        WriteOutputAnalog(1, radius);
        // atan covers only the right half plane, so the quadrant is added to give an angle from 0
        // up to 2 pi. The point (1, -1) gives -pi/4 + 2 pi = 7 pi/4, and (-1, 1) gives -pi/4 + pi
        // = 3 pi/4. x = 0 is handled first because y / x would divide by zero.
        if (x == 0)
            r = y > 0 ? kPiL / 2 : y < 0 ? 3 * kPiL / 2 : 0;
        else if (x > 0)
            r = std::atan(y / x) + (y < 0 ? 2 * kPiL : 0);
        else
            r = std::atan(y / x) + kPiL;
        break;
    }
    case kCart: {
        // Here x holds the radius r and y the angle w in radians: r = 2 and w = pi/2 give about 0
        // on output 1 and 2 on output 0.
        const Extended cx = x * std::cos(y);
        if (!Valid(cx))
            return;
        WriteOutputAnalog(1, cx);
        r = x * std::sin(y);
        break;
    }
    case kComp:
        // Inputs 3 and 7 put 7 on output 1 here, and 3 on output 0 at the end.
        WriteOutputAnalog(1, x > y ? x : y);
        r = x < y ? x : y;
        break;
    case kSignum:
        r = x > 0 ? 1 : x < 0 ? -1 : 0;
        break;
    default:
        return;
    }
    if (ok && Valid(r))
        WriteOutputAnalog(0, r);
}

} // namespace mx
