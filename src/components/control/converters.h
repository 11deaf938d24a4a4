#pragma once
// Converters between analog values and n-bit codes on logic pins, and the two clocked analog components:
// the step accumulator and the delay line. The clocked ones act on the HIGH-to-LOW edge of "|CLK".

#include <vector>

#include "components/control/control_common.h"

namespace mx {

// Range and step width shared by the A/D and the D/A converter.
struct TConverterRange {
    Extended Maximum = 5;
    Extended Minimum = 0;
    Extended Step = 0; // computed at run start, not stored
    Extended Span = 0; // maximum − minimum at run start
};

class TBTADC : public TGrundBT {
    MX_CLASS(TBTADC, TGrundBT)
public:
    TConverterRange Range;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;

protected:
    TBTADC() = default;
};

class TBTDAC : public TGrundBT {
    MX_CLASS(TBTDAC, TGrundBT)
public:
    TConverterRange Range;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;

protected:
    TBTDAC() = default;
};

// Z rises or falls by "INC" on each clock edge; "/RST" LOW loads "RES". Z survives from run to run.
class TBT_Inkretment : public TGrundBT {
    MX_CLASS(TBT_Inkretment, TGrundBT)
public:
    bool LastClock = false;
    Extended Z = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBT_Inkretment() = default;
};

// On each clock edge the value the input had n edges earlier.
class TBT_AnalogDelay : public TGrundBT {
    MX_CLASS(TBT_AnalogDelay, TGrundBT)
public:
    static constexpr int kMaxLength = 1000;
    bool LastClock = false;
    std::vector<Extended> Cells;
    int Length = 100;
    int WritePosition = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;

    // A new empty line of n cells.
    void SetLength(int n);

protected:
    TBT_AnalogDelay() = default;
};

} // namespace mx
