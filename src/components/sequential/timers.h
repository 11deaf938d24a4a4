#pragma once
// Time-related logic: the monoflops (performance counter), the switch-on/switch-off delay (50 ms ticks), the
// delay line (steps) and the power-on reset (millisecond tick count).

#include <array>
#include <cstdint>

#include "core/grundbt.h"

namespace mx {

// A falling edge at "|E" gives a HIGH pulse of Duration seconds at "Q".
class TBTMonoFlop : public TGrundBT {
    MX_CLASS(TBTMonoFlop, TGrundBT)
public:
    Extended Duration = 1.0L; // seconds
    bool Retrigger = true;
    bool Triggered = false;
    bool PreviousTrigger = false; // survives ResetRun
    std::int64_t StartStamp = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    AnsiString GetInfoText() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;

protected:
    TBTMonoFlop() = default;
};

// A monoflop whose pulse duration comes from the analog input "T" (seconds), held in milliseconds.
class TBTMonoFlopDyn : public TGrundBT {
    MX_CLASS(TBTMonoFlopDyn, TGrundBT)
public:
    std::int32_t DurationMs = 1;
    bool Retrigger = true;
    bool Triggered = false;
    bool PreviousTrigger = false;
    std::int64_t StartStamp = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;

    // "T" in seconds → the duration in milliseconds (negative and NaN give 0; the 32-bit field caps it).
    static std::int32_t DurationFromInput(Extended seconds);

protected:
    TBTMonoFlopDyn() = default;
};

// Passes "In" to "Out" after the on delay (rising edge) or the off delay (falling edge), in 50 ms ticks.
class TBTOnOffDelay : public TGrundBT {
    MX_CLASS(TBTOnOffDelay, TGrundBT)
public:
    bool Level = false;
    bool SwitchingOn = false; // direction of the last input edge
    int OnDelay = 0;          // ticks, 0..9999
    int OffDelay = 0;
    int TickCounter = 0;
    bool PreviousInput = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void TimerTick() override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;

protected:
    TBTOnOffDelay() = default;
};

// Output = input level n steps earlier (n = 1..100).
class TBTVerzoegerung : public TGrundBT {
    MX_CLASS(TBTVerzoegerung, TGrundBT)
public:
    static constexpr int kBufferSize = 100;
    int N = 1;
    int WriteIndex = 1; // 1..N
    std::array<Extended, kBufferSize> Buffer{};

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    AnsiString GetInfoText() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;

protected:
    TBTVerzoegerung() = default;
};

// One LOW pulse of more than 10 ms, more than 10 ms after the first step of a run.
class TBTPowerOnReset : public TGrundBT {
    MX_CLASS(TBTPowerOnReset, TGrundBT)
public:
    bool Active = false;
    bool Started = false;
    bool PhaseHigh = false;
    std::uint32_t Stamp = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;

protected:
    TBTPowerOnReset() = default;
};

} // namespace mx
