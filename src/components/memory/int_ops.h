#pragma once
// Pin values taken as integers of up to 32 bits: format conversion, bitwise operations, bytes of a word in
// both directions, one bit's value and the test of one bit. They keep no state between steps.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/grundbt.h"

namespace mx {

class TPropPage;

// The 32-bit pattern of a pin value: limited to -2^31 .. 2^32-1, negatives in two's complement, rounded ties
// to even (-1 gives FFFFFFFF, -0.5 gives 0, 2.5 gives 2).
std::uint32_t IntPattern(Extended x);

struct IntDesc {
    const char* shortName;
    const char* typeName; // the same in every language
    std::vector<const char*> inputs;
    std::vector<const char*> outputs;
    bool page;
};

// Shared shape of the integer components; not a class of its own in the registry.
class TBTIntBase : public TGrundBT {
public:
    static constexpr int kHelpContext = 18465;
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    // Refuses ("Ungültiger Eigenschaftswert") a record whose pin counts differ from the class's.
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;

protected:
    explicit TBTIntBase(const IntDesc& desc) : m_desc(&desc) {}
    // The centred symbol text (height 30); empty for a class that draws its own.
    virtual AnsiString SymbolText() const = 0;
    // A page in the shared dialog with the type name as caption; rows are added by `rows`.
    int ShowPage(const std::function<void(TPropPage&)>& rows);
    // Reads a stored bit number and refuses one outside 0..31.
    static int ReadBitNumber(TReader& reader);
    static std::vector<AnsiString> BitItems();

private:
    const IntDesc* m_desc;
};

#define MX_INT_CLASS_HEAD(Cls)                                                                               \
    MX_CLASS(Cls, TBTIntBase)                                                                                \
public:                                                                                                      \
    static const IntDesc kDesc;                                                                              \
    Cls() : TBTIntBase(kDesc) {}                                                                             \
    void Calculate() override;                                                                               \
                                                                                                             \
protected:                                                                                                   \
    AnsiString SymbolText() const override;                                                                  \
                                                                                                             \
public:

class TBTIntConv : public TBTIntBase {
    MX_INT_CLASS_HEAD(TBTIntConv)
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    // "INT16" when signed, "UINT16" when unsigned.
    static AnsiString FormatName(int bits, int isSigned);

    int InputBits = 16;
    int OutputBits = 16;
    int InputSigned = 0;
    int OutputSigned = 0;
};

class TBTIntOp : public TBTIntBase {
    MX_INT_CLASS_HEAD(TBTIntOp)
    enum Operation { kAnd = 0, kOr = 1, kNand = 2, kNor = 3, kXor = 4 };
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;

    int Operation = kAnd;
};

class TBTIntToBytes : public TBTIntBase {
    MX_INT_CLASS_HEAD(TBTIntToBytes)
};

class TBTIntFromBytes : public TBTIntBase {
    MX_INT_CLASS_HEAD(TBTIntFromBytes)
};

// Bit number pages and records of TBTIntBit and TBTIntCheckBit.
class TBTIntBitBase : public TBTIntBase {
public:
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;

    int BitNumber = 0;

protected:
    using TBTIntBase::TBTIntBase;
};

class TBTIntBit : public TBTIntBitBase {
    MX_CLASS(TBTIntBit, TBTIntBitBase)
public:
    static const IntDesc kDesc;
    TBTIntBit() : TBTIntBitBase(kDesc) {}
    void Calculate() override;

protected:
    AnsiString SymbolText() const override;
};

class TBTIntCheckBit : public TBTIntBitBase {
    MX_CLASS(TBTIntCheckBit, TBTIntBitBase)
public:
    static const IntDesc kDesc;
    TBTIntCheckBit() : TBTIntBitBase(kDesc) {}
    void Calculate() override;

protected:
    AnsiString SymbolText() const override;
};

} // namespace mx
