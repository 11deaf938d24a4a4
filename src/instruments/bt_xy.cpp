/*
 * Feeds points from two analog pins to an X/Y recorder. Points get in through TakePoint, called
 * both by the falling edge in Calculate and by the element's own add request, which ResetRun
 * installs and SetFrontElement takes away. TimerTick moves the marker without adding a point.
 * PreviousAdd and PreviousRst hold the pin levels of the last step for the edge tests.
 */
#include "instruments/bt_xy.h"

#include <QPainter>

#include "core/colors.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBTXY)

void TBTXY::Create()
{
    inherited::Create();
    SetInputCount(4);
    SetOutputCount(0);
    ElementClassName = "TFPXY";
    ShortName = "XY";
    HelpContext = 18070;
    WantsTick = true;
}

void TBTXY::NameInputs()
{
    if (InputCount == 4)
        SetInputNames({"Xin", "Yin", "|Add", "|RST"});
    else
        SetInputNames({"Xin", "Yin", "|Add"});
}

void TBTXY::NameOutputs() {}

AnsiString TBTXY::GetDisplayName() const
{
    return Lang3("X/Y-Schreiber", "X/Y plotter", "Plotteur X/Y");
}

void TBTXY::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Recorders saved before the clear input had three inputs.
    if (InputCount == 3)
        SetInputCount(4);
    // Comes after the pin count is raised, so that the added fourth input gets its name too.
    NameInputs();
}

void TBTXY::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == 4, true);
}

void TBTXY::SetFrontElement(IFrontElement* element)
{
    // Has to run while m_xy still points to the old element; otherwise that element's add request
    // would go on calling this component.
    if (m_xy)
        m_xy->AddRequest = nullptr;
    inherited::SetFrontElement(element);
    m_xy = dynamic_cast<TFPXY*>(element);
}

void TBTXY::ResetRun()
{
    if (m_xy)
        m_xy->AddRequest = [this](QObject*) { TakePoint(); };
    // Starting as low means that pins which are low in the first step cause no falling edge.
    PreviousAdd = PreviousRst = false;
}

void TBTXY::Calculate()
{
    const bool add = ReadInputLogic(2);
    const bool rst = ReadInputLogic(3);
    // Clearing comes first, so when both pins fall in the same step the new point is kept.
    if (m_xy && PreviousRst && !rst)
        m_xy->ClearPoints();
    if (PreviousAdd && !add)
        TakePoint();
    PreviousAdd = add;
    PreviousRst = rst;
}

void TBTXY::TakePoint()
{
    if (m_xy)
        m_xy->AddPoint(ReadInputAnalog(0), ReadInputAnalog(1));
}

void TBTXY::TimerTick()
{
    if (m_xy)
        m_xy->SetMarker(ReadInputAnalog(0), ReadInputAnalog(1));
}

void TBTXY::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int cx = Body.Left + (Body.Right - Body.Left) / 2;
    const int cy = Body.Top + (Body.Bottom - Body.Top) / 2;
    canvas.save();
    // Only the axes turn red on selection; the lettering and the curve keep their colours.
    const QColor outline = WinColor(Selected ? kClRed : SymbolColor);
    canvas.setBrush(Qt::NoBrush);
    QFont font = SymbolFont(40, true);
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(WinColor(kClGray));
    canvas.drawText(QRect(cx - 26, cy - 75, 400, 200), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("X/Y"));
    canvas.setPen(QPen(outline, 3));
    canvas.drawLine(cx - 26, cy + 34, cx - 26, cy - 36);
    canvas.drawLine(cx - 26, cy - 36, cx - 20, cy - 30);
    canvas.drawLine(cx - 26, cy - 36, cx - 32, cy - 30);
    canvas.drawLine(cx - 30, cy + 30, cx + 22, cy + 30);
    canvas.drawLine(cx + 22, cy + 30, cx + 16, cy + 36);
    canvas.drawLine(cx + 22, cy + 30, cx + 16, cy + 24);
    canvas.setPen(QPen(QColor(255, 255, 0), 3));
    const QPoint curve[3] = {{cx - 26, cy + 15}, {cx - 6, cy + 15}, {cx + 9, cy - 25}};
    canvas.drawPolyline(curve, 3);
    canvas.restore();
}

} // namespace mx
