#pragma once
// Non-linear elements of control circuits without a page: the two-point controller with hysteresis, the
// backlash (play) and the dead zone. All parameters are input pins; their state carries over between runs.

#include "components/control/control_common.h"

namespace mx {

class TBT_2_Punkt_Regler : public TGrundBT {
    MX_CLASS(TBT_2_Punkt_Regler, TGrundBT)
public:
    bool SwitchedOn = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBT_2_Punkt_Regler() = default;
};

// The output is the middle of a band of width "HYS" that the input drags along.
class TBT_Spiel : public TGrundBT {
    MX_CLASS(TBT_Spiel, TGrundBT)
public:
    Extended UpperEdge = 0;
    Extended LowerEdge = 0;
    Extended OutputValue = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBT_Spiel() = default;
};

class TBT_Totzone : public TGrundBT {
    MX_CLASS(TBT_Totzone, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;

protected:
    TBT_Totzone() = default;
};

} // namespace mx
