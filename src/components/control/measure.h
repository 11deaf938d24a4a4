#pragma once
// Measuring components: the moving mean over N samples taken on the 50 ms tick, and the frequency counter
// on the performance counter.

#include <array>
#include <cstdint>

#include "components/control/control_common.h"

namespace mx {

class TBTMittelwert : public TGrundBT {
    MX_CLASS(TBTMittelwert, TGrundBT)
public:
    static constexpr int kRateCount = 14;
    static constexpr int kMaxSamples = 1000;
    std::int16_t RateIndex = 0;
    Extended SampleSeconds = 0;
    std::uint16_t TicksPerSample = 2;
    std::uint16_t TickCounter = 0;
    int SampleCount = 2; // N
    int FillIndex = 0;
    bool Filling = true;
    std::array<Extended, kMaxSamples + 1> Samples{}; // positions 1..1000

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void TimerTick() override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;

    // Seconds as the 6-byte real holds them; ticks the nearest integer to seconds · 20.
    void SetSampleInterval(Extended seconds);
    // The seconds of an item of the "Abtastrate" list.
    static Extended RateSeconds(int index);

protected:
    TBTMittelwert() = default;
};

// Edge count of a one-second gate above 100 Hz, the reciprocal of the latest period at and below it.
class TBTFreqCount : public TGrundBT {
    MX_CLASS(TBTFreqCount, TGrundBT)
public:
    int EdgeCount = 0;
    bool LastLevel = false;
    std::int64_t LastEdgeTime = 0;
    std::int64_t GateStart = 0;
    Extended PeriodFrequency = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;

protected:
    TBTFreqCount() = default;
};

} // namespace mx
