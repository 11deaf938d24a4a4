#pragma once
// TBTXY: the circuit component of the X/Y recorder. A falling edge of "|Add" adds the point ("Xin", "Yin"),
// one of "|RST" clears the points; every 50 ms tick moves the marker to the live point.

#include <QPointer>

#include "core/grundbt.h"
#include "instruments/xy_recorder.h"

namespace mx {

class TBTXY : public TBTFront {
    MX_CLASS(TBTXY, TBTFront)
public:
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void TimerTick() override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;

    void TakePoint();
    TFPXY* Element() const { return m_xy.data(); }

    bool PreviousAdd = false, PreviousRst = false;

protected:
    TBTXY() = default;

private:
    QPointer<TFPXY> m_xy;
};

} // namespace mx
