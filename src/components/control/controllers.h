#pragma once
// Continuous controllers on the control error e = X+ − X−: P (a plain product), PI, PD and PID with output
// limits, an integral limited to the same range and a filtered derivative term.

#include <cstdint>

#include "components/control/control_common.h"

namespace mx {

class TBT_P_Regler : public TGrundBT {
    MX_CLASS(TBT_P_Regler, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;

protected:
    TBT_P_Regler() = default;
};

// Limits, initial value and the page shared by the PI, PD and PID controllers.
struct TControllerLimits {
    Extended Upper = 1e12L;
    Extended Lower = -1e12L;
    // Above the upper limit gives the upper one, then below the lower gives the lower one (it wins).
    Extended Apply(Extended v) const;
};

class TBT_PI_Regler : public TGrundBT {
    MX_CLASS(TBT_PI_Regler, TGrundBT)
public:
    control::TSampleRate Rate;
    Extended Integral = 0;
    Extended Initial = 0;
    TControllerLimits Limits;
    std::int64_t TimeRef = 0;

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
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBT_PI_Regler() = default;
};

class TBT_PD_Regler : public TGrundBT {
    MX_CLASS(TBT_PD_Regler, TGrundBT)
public:
    control::TSampleRate Rate;
    Extended Previous = 0;
    TControllerLimits Limits;
    control::TFilter Filter;
    std::int64_t TimeRef = 0;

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

protected:
    TBT_PD_Regler() = default;
};

class TBT_PID_Regler : public TGrundBT {
    MX_CLASS(TBT_PID_Regler, TGrundBT)
public:
    control::TSampleRate Rate;
    Extended Integral = 0;
    Extended Previous = 0;
    Extended Initial = 0;
    TControllerLimits Limits;
    control::TFilter Filter;
    std::int64_t TimeRef = 0;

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
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBT_PID_Regler() = default;
};

} // namespace mx
