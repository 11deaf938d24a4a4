#pragma once
// Clock generators: two slow clocks stepped by the 50 ms timer tick, and two fast clocks timed by the
// performance counter in every step.

#include <cstdint>

#include "core/grundbt.h"

namespace mx {

// Slow clock: the level changes every n ticks (period n · 100 ms).
class TBTTaktgeber : public TGrundBT {
    MX_CLASS(TBTTaktgeber, TGrundBT)
public:
    bool Level = false;
    int Interval = 1; // n, 1..9999
    int TickCounter = 0;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    int EditProperties() override;
    AnsiString GetInfoText() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void TimerTick() override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;

protected:
    TBTTaktgeber() = default;
};

// Slow clock set from its input: the level changes every n + 1 ticks, n = Round(f · 10) in 1..10000.
class TBTTaktgeber_ES : public TGrundBT {
    MX_CLASS(TBTTaktgeber_ES, TGrundBT)
public:
    bool Level = false;
    int Interval = 1;
    int TickCounter = 0;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void TimerTick() override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;

protected:
    TBTTaktgeber_ES() = default;
};

// Fast clock of 1..1000 Hz: toggle k is due k half periods after the start stamp.
class TBTHiTakt : public TGrundBT {
    MX_CLASS(TBTHiTakt, TGrundBT)
public:
    bool Level = false;
    int Frequency = 1000; // f in Hz, 1..1000
    int ToggleIndex = 1;  // k
    std::int64_t StartStamp = 0;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    int EditProperties() override;
    AnsiString GetInfoText() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;

protected:
    TBTHiTakt() = default;
};

// Voltage-controlled clock of 0.001..1000 Hz; the phase carries over a change of frequency.
class TBTVCO : public TGrundBT {
    MX_CLASS(TBTVCO, TGrundBT)
public:
    bool Level = false;
    Extended CurrentFrequency = 1000.0L;
    std::int64_t Stamp = 0;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;

protected:
    TBTVCO() = default;
};

} // namespace mx
