/*
 * Connects a circuit element's pins to an on-screen pen plotter. Calculate copies the pins into
 * the plotter's public pen fields and only then calls Plot, so a step draws with its own values.
 * SetFrontElement supplies the plotter through a guarded pointer, which is null while no matching
 * element is bound, so its users check it. LastReset carries the reset level from one step to the
 * next.
 */
#include "instruments/bt_plotter.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "core/colors.h"
#include "core/translation.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TBTStiftplotter)

namespace {

// Pin indices in the order of the names in NameInputs; kInputs comes last and so equals the pin
// count, 14. A new pin has to go into both lists at the same place.
enum : int { kX, kY, kOX, kOY, kRX, kRY, kDU, kPW, kR, kG, kB, kFAD, kCRS, kRST, kInputs };

// v clamped to 0..high and rounded; NaN gives 0.
int clampRound(Extended v, Extended high)
{
    // std::clamp would pass NaN through, and converting NaN to int is undefined.
    if (std::isnan(double(v)))
        return 0;
    return int(RoundEven(std::clamp<Extended>(v, 0, high)));
}

} // namespace

void TBTStiftplotter::Create()
{
    inherited::Create();
    SetInputCount(kInputs);
    SetOutputCount(0);
    ElementClassName = "TStiftplotter";
    ShortName = "PLOT";
    HelpContext = 18081;
    WantsTick = true;
}

void TBTStiftplotter::NameInputs()
{
    SetInputNames({"X", "Y", "OX", "OY", "RX", "RY", "D/U", "PW", "R", "G", "B", "FAD", "CRS", "|RST"});
}

void TBTStiftplotter::NameOutputs() {}

AnsiString TBTStiftplotter::GetDisplayName() const
{
    return Lang3("Stiftplotter", "Pen plotter", "Plotteur");
}

void TBTStiftplotter::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == kInputs, OutputCount == 0);
}

void TBTStiftplotter::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_plotter = dynamic_cast<TStiftplotter*>(element);
}

void TBTStiftplotter::TimerTick()
{
    if (m_plotter)
        m_plotter->FadePlot();
}

void TBTStiftplotter::Calculate()
{
    const bool reset = ReadInputLogic(kRST);
    if (TStiftplotter* p = m_plotter.data()) {
        const Extended ox = ReadInputAnalog(kOX), oy = ReadInputAnalog(kOY);
        p->PenX = ReadInputAnalog(kX);
        p->PenY = ReadInputAnalog(kY);
        Extended rx = ReadInputAnalog(kRX), ry = ReadInputAnalog(kRY);
        // A zero range would make minimum and maximum equal, so it counts as 1. With rx = 2 and ox
        // = 5 the X range is -25 to 15: the offset moves it the opposite way.
        if (rx == 0)
            rx = 1;
        if (ry == 0)
            ry = 1;
        p->RangeXMin = -10 * rx - ox;
        p->RangeYMin = -10 * ry - oy;
        p->RangeXMax = 10 * rx - ox;
        p->RangeYMax = 10 * ry - oy;
        p->PenDown = ReadInputLogic(kDU);
        p->Marker->setVisible(ReadInputLogic(kCRS));
        // 0 to 5 maps to 0 to 255; 2.5 gives 127.5, which rounds to the even 128. Clamping
        // precedes the narrowing cast, so 6 gives 255 instead of wrapping.
        p->PenRed = std::uint8_t(clampRound(ReadInputAnalog(kR) * 255 / 5, 255));
        p->PenGreen = std::uint8_t(clampRound(ReadInputAnalog(kG) * 255 / 5, 255));
        p->PenBlue = std::uint8_t(clampRound(ReadInputAnalog(kB) * 255 / 5, 255));
        p->FadeLevel = clampRound(ReadInputAnalog(kFAD) * 255 / 5, 254);
        p->PenWidth = std::uint8_t(clampRound(ReadInputAnalog(kPW), 50));
        p->Plot();
        // Clearing after Plot also removes what this step has just drawn.
        if (LastReset && !reset)
            p->ClearPlot();
    }
    LastReset = reset;
}

void TBTStiftplotter::ResetRun()
{
    if (TStiftplotter* p = m_plotter.data()) {
        p->PenX = 0;
        p->PenY = 0;
        p->PenDown = false;
        p->Plot();
        p->ClearPlot();
        p->Saving = false;
    }
    // Starting as high makes a low |RST in the first step count as a falling edge, so the sheet is
    // cleared once more.
    LastReset = true;
}

void TBTStiftplotter::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int cx = Body.Left + (Body.Right - Body.Left) / 2;
    const int cy = Body.Top + (Body.Bottom - Body.Top) / 2;
    canvas.save();
    canvas.setBrush(Qt::NoBrush);
    QFont font = SymbolFont(40, true);
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(WinColor(kClGray));
    canvas.drawText(QRect(cx - 30, cy - 119, 400, 200), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("X/Y"));
    canvas.setPen(QPen(WinColor(Selected ? kClRed : SymbolColor), 3));
    canvas.drawLine(cx, cy + 36, cx, cy - 70);
    canvas.drawLine(cx, cy - 70, cx - 6, cy - 64);
    canvas.drawLine(cx, cy - 70, cx + 6, cy - 64);
    canvas.drawLine(cx - 48, cy - 14, cx + 48, cy - 14);
    canvas.drawLine(cx + 48, cy - 14, cx + 42, cy - 8);
    canvas.drawLine(cx + 48, cy - 14, cx + 42, cy - 20);
    canvas.setPen(QPen(WinColor(kClRed), 3));
    // Both corner points belong to a QRect, so the -1 gives 60 by 40.
    canvas.drawEllipse(QRect(QPoint(cx - 30, cy - 34), QPoint(cx + 30 - 1, cy + 6 - 1)));
    canvas.restore();
}

} // namespace mx
