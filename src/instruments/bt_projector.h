#pragma once
// TBTProjektor: the slide projector's component. Its one input is the picture number (0..1000, the integer
// part counts); a new value selects the picture.

#include <QPointer>

#include "core/grundbt.h"
#include "instruments/projector.h"

namespace mx {

class TBTProjektor : public TBTFront {
    MX_CLASS(TBTProjektor, TBTFront)
public:
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void Calculate() override;
    void ResetRun() override;
    // The last picture stays shown after the run until the next reset: unlike the base, the stop does not
    // reset.
    void StopRun() override {}
    void NameInputs() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;

    TProjektor* Element() const { return m_projector.data(); }
    Extended LastValue = -1;

protected:
    TBTProjektor() = default;

private:
    QPointer<TProjektor> m_projector;
};

// The three overlapping slides of the projector's and the browser's symbols, around the body centre.
void PaintSlidesSymbol(QPainter& canvas, int cx, int cy);

} // namespace mx
