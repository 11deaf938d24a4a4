#pragma once
// The combinational gates: NOT, AND, NAND, OR, NOR and exclusive OR. The multi-input gates take 2 to 16
// inputs, chosen on their property page; every pin is unnamed.

#include "core/grundbt.h"

namespace mx {

// Shared implementation of the six gate classes (not a registered class of its own).
class TBTGateBase : public TGrundBT {
public:
    using inherited = TGrundBT;
    enum class Kind { Not, And, Nand, Or, Nor, Exor };

    static constexpr int kMinInputs = 2;
    static constexpr int kMaxInputs = 16;

    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    TableStep BindTableStep(StepRecord& record) override;
    void NameInputs() override;
    void NameOutputs() override;
    void LoadFromStream(TReader& reader, int version) override;

    Kind GateKind() const { return m_kind; }

protected:
    TBTGateBase() = default;
    // Sets counts, short name, help context and the page flag of one gate kind.
    void SetupGate(Kind kind, const char* shortName, int helpContext);
    // The page of the multi-input gates: the input count, "2" to "16".
    int EditInputCount();

private:
    Kind m_kind = Kind::And;
};

class TBTInverter : public TBTGateBase {
    MX_CLASS(TBTInverter, TBTGateBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;

protected:
    TBTInverter() = default;
};

class TBTAnd : public TBTGateBase {
    MX_CLASS(TBTAnd, TBTGateBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override { return "AND"; }
    int EditProperties() override { return EditInputCount(); }

protected:
    TBTAnd() = default;
};

class TBTNand : public TBTGateBase {
    MX_CLASS(TBTNand, TBTGateBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override { return "NAND"; }
    int EditProperties() override { return EditInputCount(); }

protected:
    TBTNand() = default;
};

class TBTOr : public TBTGateBase {
    MX_CLASS(TBTOr, TBTGateBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override { return "OR"; }
    int EditProperties() override { return EditInputCount(); }

protected:
    TBTOr() = default;
};

class TBTNor : public TBTGateBase {
    MX_CLASS(TBTNor, TBTGateBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override { return "NOR"; }
    int EditProperties() override { return EditInputCount(); }

protected:
    TBTNor() = default;
};

class TBTExor : public TBTGateBase {
    MX_CLASS(TBTExor, TBTGateBase)
public:
    void Create() override;
    AnsiString GetDisplayName() const override { return "EXOR"; }
    int EditProperties() override { return EditInputCount(); }

protected:
    TBTExor() = default;
};

} // namespace mx
