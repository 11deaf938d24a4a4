#pragma once
// One of 36 mathematical functions applied to the analog inputs in every step. The function decides the
// pins: constants have no input, a few functions two inputs, the coordinate conversions and the comparison
// two outputs. A computation that fails (outside a function's domain, a division by zero, an overflow)
// leaves every output not yet written at its value.

#include <cstdint>

#include "core/grundbt.h"

namespace mx {

// The name of function `index` (0..35) as the list, the symbol and the info text show it; empty outside.
AnsiString MathFunctionName(int index);

// base^exponent: exponent 0 gives 1; an integral exponent up to 2^31-1 in magnitude is a product by
// repeated squaring (its reciprocal when negative); any other gives 0 for base 0, else e^(exponent * ln
// base). False when the computation fails (base 0 with a negative integral exponent, a negative base with
// a fractional exponent, an overflow).
bool MathPower(Extended base, Extended exponent, Extended& result);

class TBTMath : public TGrundBT {
    MX_CLASS(TBTMath, TGrundBT)
public:
    enum Function {
        kSin, kCos, kTan, kCotan, kPi, kTwoPi, kHalfPi, kDeg, kRad, kArcsin, kArccos, kArctan,
        kSinh, kCosh, kTanh, kArcsinh, kArccosh, kArctanh, kLn, kLg10, kLg2, kExp, kExp10, kExp2,
        kXPowY, kE, kReciprocal, kRt2, kRt, kAbs, kInt, kFrac, kPol, kCart, kComp, kSignum,
        kFunctionCount
    };

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void Calculate() override;

    // Stores the index and sets the pin counts the function needs.
    void SetFunction(int index);
    int Function() const { return m_function; }

    static int InputsOf(int function);
    static int OutputsOf(int function);

protected:
    TBTMath() = default;

private:
    std::uint8_t m_function = 0;
};

} // namespace mx
