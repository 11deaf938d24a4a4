/*
 * Turns an analog level into a picture number for the slide projector element. Calculate limits
 * the level, compares it with LastValue and passes it on only when it changed. ResetRun selects
 * picture 0 and makes the next Calculate pass its value on in any case.
 */
#include "instruments/bt_projector.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "core/colors.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBTProjektor)

void TBTProjektor::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ElementClassName = "TProjektor";
    ShortName = "PJ";
    HelpContext = 18085;
}

void TBTProjektor::NameInputs()
{
    SetInputNames({""});
}

void TBTProjektor::NameOutputs() {}

AnsiString TBTProjektor::GetDisplayName() const
{
    return Lang3("Diaprojektor", "Slide projector", "Projecteur\rSlide-Show");
}

void TBTProjektor::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == 1, true);
}

void TBTProjektor::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_projector = dynamic_cast<TProjektor*>(element);
}

void TBTProjektor::Calculate()
{
    Extended v = ReadInputLevel(0);
    // NaN never equals LastValue and has no defined conversion to int, so it counts as picture 0.
    if (std::isnan(double(v)))
        v = 0;
    v = std::clamp<Extended>(v, 0, 1000);
    // The untruncated values are compared: going from 3.2 to 3.7 selects picture 3 again.
    if (v == LastValue)
        return;
    if (m_projector)
        m_projector->SetPictureIndex(int(std::trunc(v)));
    LastValue = v;
}

void TBTProjektor::ResetRun()
{
    // -1 lies outside the clamped range, so the first value of a run, even 0, is never taken as
    // unchanged.
    LastValue = -1;
    if (m_projector)
        m_projector->SetPictureIndex(0);
}

void PaintSlidesSymbol(QPainter& canvas, int cx, int cy)
{
    canvas.save();
    canvas.setPen(QPen(WinColor(kClGray), 2));
    canvas.setBrush(Qt::white);
    // Drawn back to front: the white fill of each 30 by 24 slide covers part of the one before.
    canvas.drawRect(QRect(QPoint(cx - 7, cy - 33), QPoint(cx + 23 - 1, cy - 9 - 1)));
    canvas.drawRect(QRect(QPoint(cx - 15, cy - 26), QPoint(cx + 15 - 1, cy - 2 - 1)));
    canvas.drawRect(QRect(QPoint(cx - 23, cy - 19), QPoint(cx + 7 - 1, cy + 5 - 1)));
    canvas.restore();
}

void TBTProjektor::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintSlidesSymbol(canvas, Body.Left + (Body.Right - Body.Left) / 2, Body.Top + (Body.Bottom - Body.Top) / 2);
}

} // namespace mx
