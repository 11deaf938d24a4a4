#pragma once
// Signal sources: the function generator, the pulse generator and the ramp generator run on the performance
// counter; the random generator produces a new value every fifth step.

#include <cstdint>
#include <random>

#include "components/control/control_common.h"

namespace mx {

// Sine, rectangle, triangle and both sawtooths of frequency "f" and amplitude "A".
class TBTFktGenerator : public TGrundBT {
    MX_CLASS(TBTFktGenerator, TGrundBT)
public:
    double Phase = 0; // seconds into the current period
    std::int64_t LastTime = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;

protected:
    TBTFktGenerator() = default;
};

// A clock HIGH for "TH" and LOW for "TL" seconds; the surplus time of a step carries into the next phase.
class TBTPulse : public TGrundBT {
    MX_CLASS(TBTPulse, TGrundBT)
public:
    bool High = false;
    double Elapsed = 0;
    std::int64_t LastTime = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;

protected:
    TBTPulse() = default;
};

// A ramp from "Y1" to "Y2" over "T" seconds, started by a falling edge of "|RUN"; "Y0" while idle.
class TBTRampenGenerator : public TGrundBT {
    MX_CLASS(TBTRampenGenerator, TGrundBT)
public:
    double Elapsed = 0;
    std::int64_t StartTime = 0;
    bool RampRunning = false;
    bool LastRun = false;
    Extended RampTime = 0;
    Extended RampStart = 0;
    Extended RampEnd = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    void LoadFromStream(TReader& reader, int version) override;

protected:
    TBTRampenGenerator() = default;
};

// A random analog value in a range, or random bits of an integer in a range.
class TBTRandom : public TGrundBT {
    MX_CLASS(TBTRandom, TGrundBT)
public:
    bool Digital = false;
    int RangeMin = 0;
    int RangeMax = 1;
    int StepCount = 0;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void ResetRun() override;
    void Calculate() override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;

    // Outputs of the digital form: the number of bits of RangeMax (1 for RangeMax ≤ 1), as a page outside a run
    // lays them out; one a run kept after its range changed may differ, up to the bits of the value.
    static int BitCount(int rangeMax);
    static constexpr int kMaxBits = 32;

protected:
    TBTRandom() = default;

private:
    std::mt19937 m_random;
};

} // namespace mx
