#pragma once
// TPLampe: a coloured plastic lamp whose brightness follows a voltage: dimmed below the nominal voltage,
// brightened towards white above it, up to twice the nominal voltage.

#include "panel/fp_element.h"

namespace mx {

class TIAgaloLED;

class TPLampe : public TFP_Element {
    MX_CLASS(TPLampe, TFP_Element)
public:
    TPLampe();
    ~TPLampe() override;

    bool Eingeschaltet() const { return m_on; }
    void SetEingeschaltet(bool on);
    Extended NennSpannung() const { return m_nenn; }
    void SetNennSpannung(Extended u);
    Extended IstSpannung() const { return m_ist; }
    void SetIstSpannung(Extended u);

    TColor Grundfarbe = 0x0000FF;
    Extended LetzteSpannung = 0;
    TIAgaloLED* Lampe = nullptr;

    // The lamp colour for a voltage (already clamped to 0..2 × nominal) from a base colour. A nominal voltage
    // that is not above 0 gives the base colour for any voltage above 0 and 30 % of it for 0.
    static TColor LampColour(TColor base, Extended u, Extended nominal);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void alignLamp();

    bool m_on = false;
    Extended m_nenn = 5.0;
    Extended m_ist = 5.0;
};

} // namespace mx
