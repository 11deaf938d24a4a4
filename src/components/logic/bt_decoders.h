#pragma once
// Decoders of a 4-bit code: BCD (one of ten outputs HIGH) and 7-segment (the segment pattern of the digit).

#include <array>
#include <cstdint>

#include "core/grundbt.h"

namespace mx {

class TBTBCDDekoder : public TGrundBT {
    MX_CLASS(TBTBCDDekoder, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;
    void LoadFromStream(TReader& reader, int version) override;

protected:
    TBTBCDDekoder() = default;
};

class TBTSeg7Decoder : public TGrundBT {
    MX_CLASS(TBTSeg7Decoder, TGrundBT)
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;
    void LoadFromStream(TReader& reader, int version) override;

    // Segments a (bit 0) to g (bit 6) lit for codes 0 to 15.
    static const std::array<std::uint8_t, 16> kSegments;

    // The code last written; -1 for none.
    int LastCode = -1;

protected:
    TBTSeg7Decoder() = default;
};

} // namespace mx
