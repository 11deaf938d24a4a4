#pragma once
// TBTStiftplotter: the circuit component of the pen plotter. Each step sets the pen (position, range,
// colour, width, fading, marker) from the inputs and plots; a falling edge of "|RST" clears the sheet, and the
// 50 ms tick fades it.

#include <QPointer>

#include "core/grundbt.h"
#include "instruments/pen_plotter.h"

namespace mx {

class TBTStiftplotter : public TBTFront {
    MX_CLASS(TBTStiftplotter, TBTFront)
public:
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void TimerTick() override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;

    TStiftplotter* Element() const { return m_plotter.data(); }
    bool LastReset = true;

protected:
    TBTStiftplotter() = default;

private:
    QPointer<TStiftplotter> m_plotter;
};

} // namespace mx
