#pragma once
// Blocks that read groups of logic inputs as binary numbers: full adders, magnitude comparators with cascade
// inputs, the bus driver and the address decoder. A group's first input has the weight 1.

#include <cstdint>

#include "core/grundbt.h"

namespace mx {

// Shared implementation of the 2-, 4- and 8-bit adders (not a registered class).
class TBTAdderBase : public TGrundBT {
public:
    using inherited = TGrundBT;
    void NameInputs() override;
    void NameOutputs() override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;
    void LoadFromStream(TReader& reader, int version) override;
    int Bits() const { return m_bits; }

protected:
    TBTAdderBase() = default;
    void SetupAdder(int bits, const char* shortName);
    void PaintCaption(QPainter& canvas, const AnsiString& caption);

private:
    int m_bits = 2;
};

class TBTADD2 : public TBTAdderBase {
    MX_CLASS(TBTADD2, TBTAdderBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;

protected:
    TBTADD2() = default;
};

class TBTADD4 : public TBTAdderBase {
    MX_CLASS(TBTADD4, TBTAdderBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;

protected:
    TBTADD4() = default;
};

class TBTADD8 : public TBTAdderBase {
    MX_CLASS(TBTADD8, TBTAdderBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;

protected:
    TBTADD8() = default;
};

// Shared implementation of the 4- and 8-bit comparators (not a registered class).
class TBTComparatorBase : public TGrundBT {
public:
    using inherited = TGrundBT;
    void NameInputs() override;
    void NameOutputs() override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;
    void LoadFromStream(TReader& reader, int version) override;
    int Bits() const { return m_bits; }

    // Output indices.
    static constexpr int kOutEqual = 0, kOutGreater = 1, kOutLess = 2;

protected:
    TBTComparatorBase() = default;
    void SetupComparator(int bits);

private:
    int m_bits = 4;
};

class TBTVGL4 : public TBTComparatorBase {
    MX_CLASS(TBTVGL4, TBTComparatorBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;

protected:
    TBTVGL4() = default;
};

class TBTVGL8 : public TBTComparatorBase {
    MX_CLASS(TBTVGL8, TBTComparatorBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;

protected:
    TBTVGL8() = default;
};

// Passes m lines (2, 4, 8 or 16) while "EN" is HIGH; drives them to 0.0 otherwise.
class TBTBustreiber : public TGrundBT {
    MX_CLASS(TBTBustreiber, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void Calculate() override;
    void ResetRun() override;
    void LoadFromStream(TReader& reader, int version) override;

    int ChannelCount() const { return OutputCount; }
    void SetChannelCount(int m);

protected:
    TBTBustreiber() = default;

private:
    void disable();
};

// "CS" is HIGH while the number on the address inputs lies in [Low, High].
class TBTAdressdekoder : public TGrundBT {
    MX_CLASS(TBTAdressdekoder, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void Calculate() override;
    AnsiString GetInfoText() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;

    void SetAddressCount(int k);

    std::uint32_t Low = 0;
    std::uint32_t High = 0;

protected:
    TBTAdressdekoder() = default;
};

} // namespace mx
