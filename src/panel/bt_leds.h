#pragma once
// The LED components: circuit components that switch a panel LED from their inputs during a run. The single
// LED can carry three sensor outputs that report the pointer over its element and the element's buttons.

#include "core/grundbt.h"

namespace mx {

class TPLED;

class TBTLed : public TBTFront {
    MX_CLASS(TBTLed, TBTFront)
public:
    void Create() override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void RefreshSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    int EditProperties() override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    void ResetRun() override;
    void SetFrontElement(IFrontElement* element) override;

    TPLED* Led() const { return m_led; }
    bool HasSensorOutputs() const { return OutputCount == 3; }

protected:
    TBTLed() = default;
    // The circle of the symbol in the outline colour (red while selected), filled with `fill`.
    void paintLedCircle(QPainter& canvas, TColor fill);
    TPLED* m_led = nullptr;
    int m_last = 0;      // value last passed to the element
    int m_lastDrawn = 0; // element state last drawn in the symbol
};

class TBTDuoLED : public TBTLed {
    MX_CLASS(TBTDuoLED, TBTLed)
public:
    void Create() override;
    void NameInputs() override;
    void NameOutputs() override;
    void RefreshSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    int EditProperties() override { return 0; }
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override;

protected:
    TBTDuoLED() = default;
};

class TBTRGB_LED : public TBTLed {
    MX_CLASS(TBTRGB_LED, TBTLed)
public:
    void Create() override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void RefreshSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    int EditProperties() override { return 0; }
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override {}

    // One input value as a colour byte: v / 5 × 255 in 0..255 (0 for a value that is not a number),
    // rounded ties to even.
    static int ColourByte(Extended v);

protected:
    TBTRGB_LED() = default;
};

} // namespace mx
