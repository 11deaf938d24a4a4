#pragma once
// Sheet helpers that serve the circuit rather than compute: ground (output LOW), supply (output HIGH), the
// stop component (ends the run on a falling edge) and the test point (shows its input value while running).

#include "core/grundbt.h"

namespace mx {

class TBTMasse : public TGrundBT {
    MX_CLASS(TBTMasse, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    bool TellsInStep() const override { return false; }

protected:
    TBTMasse() = default;
};

class TBTVcc : public TGrundBT {
    MX_CLASS(TBTVcc, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override { return "Vcc (+5V)"; }
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    bool TellsInStep() const override { return false; }

protected:
    TBTVcc() = default;
};

class TBTStop : public TGrundBT {
    MX_CLASS(TBTStop, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override { return "Simulation\rStop"; }
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;

    bool PreviousLevel = false;

protected:
    TBTStop() = default;
};

class TBTTestpunkt : public TGrundBT {
    MX_CLASS(TBTTestpunkt, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override { return "Test"; }
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    TRect GetBounds() const override;
    void ResetRun() override;
    void Calculate() override;
    void RefreshSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;

    // The text inside the symbol: "TEST" unless a run is on and live states are shown, then the value.
    AnsiString DisplayText() const;
    bool ShowsValue() const;

    Extended Value = 0;
    Extended ShownValue = 0;

protected:
    TBTTestpunkt() = default;
};

} // namespace mx
