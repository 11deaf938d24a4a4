#pragma once
// Linear transfer elements timed by the performance counter: integrator, differentiator, PT1, PT2 and DT1.
// Gains and time constants are input pins; the sample rate is a property.

#include <cstdint>

#include "components/control/control_common.h"

namespace mx {

// Common slots of the five elements; each class adds its own state.
#define MX_TRANSFER_SLOTS                                                                                    \
    void Create() override;                                                                                  \
    AnsiString GetDisplayName() const override;                                                             \
    void NameInputs() override;                                                                              \
    void NameOutputs() override;                                                                             \
    void PaintSymbol(QPainter& canvas) override;                                                             \
    void ResetRun() override;                                                                                \
    void Calculate() override;                                                                               \
    int EditProperties() override;                                                                           \
    void SaveToStream(TWriter& writer) override;                                                             \
    void LoadFromStream(TReader& reader, int version) override;

// Integral of "E" (grid scheme); "/RST" LOW holds it at 0.
class TBTIntegrierer : public TGrundBT {
    MX_CLASS(TBTIntegrierer, TGrundBT)
public:
    control::TSampleRate Rate;
    Extended Integral = 0;
    std::int64_t TimeRef = 0;

    MX_TRANSFER_SLOTS
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTIntegrierer() = default;
};

// Derivative of the filtered "X", sampled at n·Ts after its start reference.
class TBTDifferenzierer : public TGrundBT {
    MX_CLASS(TBTDifferenzierer, TGrundBT)
public:
    control::TSampleRate Rate;
    Extended Previous = 0;
    int SampleNumber = 1;
    control::TFilter Filter;
    std::int64_t StartRef = 0;

    MX_TRANSFER_SLOTS

protected:
    TBTDifferenzierer() = default;
};

// First-order lag with gain "P" and reciprocal time constant "1/T1" (grid scheme).
class TBTPT1 : public TGrundBT {
    MX_CLASS(TBTPT1, TGrundBT)
public:
    control::TSampleRate Rate;
    Extended State = 0;
    std::int64_t TimeRef = 0;

    MX_TRANSFER_SLOTS
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTPT1() = default;
};

// Second-order lag: T²·y'' + 2·D·T·y' + y = P·x with y = z2, z1 = T·y' (grid scheme).
class TBTPT2 : public TGrundBT {
    MX_CLASS(TBTPT2, TGrundBT)
public:
    control::TSampleRate Rate;
    Extended Z1 = 0;
    Extended Z2 = 0;
    std::int64_t TimeRef = 0;

    MX_TRANSFER_SLOTS
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTPT2() = default;
};

// Derivative with lag, T1·y' + y = KD·x' in backward-Euler form (measured scheme).
class TBTDT1 : public TGrundBT {
    MX_CLASS(TBTDT1, TGrundBT)
public:
    control::TSampleRate Rate;
    Extended State = 0;
    Extended Previous = 0;
    control::TFilter Filter;
    std::int64_t TimeRef = 0;

    MX_TRANSFER_SLOTS
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTDT1() = default;
};

} // namespace mx

#undef MX_TRANSFER_SLOTS
