#pragma once
// Arithmetic on analog values: adder, subtractor, multiplier and divider on 2 to 16 inputs, the polynomial
// with up to 16 coefficient inputs, and the constant.

#include "core/grundbt.h"

namespace mx {

// The shared shape of the four arithmetic classes (not a registered class): inputs "E0".., output "A", a
// page with the input count as on the multi-input gates.
class TBTAnalogArith : public TGrundBT {
public:
    using inherited = TGrundBT;
    static constexpr int kMinInputs = 2;
    static constexpr int kMaxInputs = 16;

    void NameInputs() override;
    void NameOutputs() override;
    int EditProperties() override;
    void ResetRun() override;
    void LoadFromStream(TReader& reader, int version) override;

protected:
    TBTAnalogArith() = default;
    void Setup(const char* shortName, int helpContext);
    void PaintOperator(QPainter& canvas, const char* mark);
};

class TBTAdd : public TBTAnalogArith {
    MX_CLASS(TBTAdd, TBTAnalogArith)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;

protected:
    TBTAdd() = default;
};

class TBTSub : public TBTAnalogArith {
    MX_CLASS(TBTSub, TBTAnalogArith)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;

protected:
    TBTSub() = default;
};

class TBTMul : public TBTAnalogArith {
    MX_CLASS(TBTMul, TBTAnalogArith)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;

protected:
    TBTMul() = default;
};

// A zero divisor gives 1e12; the divisors after it are not read.
class TBTDiv : public TBTAnalogArith {
    MX_CLASS(TBTDiv, TBTAnalogArith)
public:
    static constexpr Extended kZeroDivisorValue = 1e12L;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;

protected:
    TBTDiv() = default;
};

// Y = sum of C_i * X^i for i = 0..n; a result outside the range of the values (an overflow) gives 1e99.
class TBTPolynom : public TGrundBT {
    MX_CLASS(TBTPolynom, TGrundBT)
public:
    static constexpr int kMaxDegree = 15;
    static constexpr Extended kOverflowValue = 1e99L;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;

    int Degree() const { return InputCount - 2; }

protected:
    TBTPolynom() = default;
};

// Drives its output with the value set on its page from each run start on.
class TBTFest : public TGrundBT {
    MX_CLASS(TBTFest, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void ResetRun() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;

    Extended Value = 1;

protected:
    TBTFest() = default;
};

} // namespace mx
