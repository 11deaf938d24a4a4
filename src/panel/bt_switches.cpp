/*
 * Connects circuit components to panel elements: switches and push buttons feed the circuit, a
 * lamp shows a value from it. SetFrontElement keeps the bound element as a typed pointer; without
 * a fitting one a switch counts as off and a lamp takes no value. In a run, Calculate gets the
 * state through readState and writes the outputs. RefreshSymbol compares what the element shows
 * with what was last drawn and calls PaintSymbol on a difference. RegisterSwitchClasses makes the
 * classes known and prepares the push buttons' elements.
 */
#include "panel/bt_switches.h"

#include <QPainter>

#include "core/colors.h"
#include "core/registry.h"
#include "core/translation.h"
#include "panel/lamp3d.h"
#include "panel/panel_binding.h"
#include "panel/plastic_lamp.h"
#include "panel/register_switches.h"
#include "panel/switch_element.h"

namespace mx {

MX_CLASS_IMPL(TBTSwitchFront)
MX_CLASS_IMPL(TBTSchalter)
MX_CLASS_IMPL(TBTTaster)
MX_CLASS_IMPL(TBTAnalogSchalter)
MX_CLASS_IMPL(TBTAnalogTaster)
MX_CLASS_IMPL(TBTAnalogSchalter2)
MX_CLASS_IMPL(TBTAnalogTaster2)
MX_CLASS_IMPL(TBTLampe)

namespace {

int centreX(const TIOBauteil& c)
{
    return c.Body.Left + (c.Body.Right - c.Body.Left) / 2;
}

int centreY(const TIOBauteil& c)
{
    return c.Body.Top + (c.Body.Bottom - c.Body.Top) / 2;
}

void circle(QPainter& canvas, int x, int y)
{
    canvas.drawEllipse(QPoint(x, y), 6, 6);
}

} // namespace

// ---- shared
// -------------------------------------------------------------------------------------------------

void TBTSwitchFront::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    // The cast gives null for null and for an element of another type, so later uses of m_switch
    // test it first.
    m_switch = dynamic_cast<TSchalter*>(element);
}

// Reading can release a web-pressed button, so a step asks once and keeps the answer. An unbound
// component answers off.
bool TBTSwitchFront::readState()
{
    return m_switch && m_switch->GetEingeschaltet();
}

void TBTSwitchFront::RefreshSymbol(QPainter& canvas)
{
    if (m_switch) {
        // ShownState is asked instead of readState, whose read could use up a web press before the
        // circuit sees it.
        const bool state = m_switch->ShownState();
        if (state != m_drawn) {
            // Set before painting, because the figures take the blade position from m_drawn.
            m_drawn = state;
            PaintSymbol(canvas);
        }
    }
    inherited::RefreshSymbol(canvas);
}

// Outputs lie on the right unless the symbol is mirrored. With Body from 100 to 200 and inside 15,
// the output side gives 185, or 115 when mirrored; the other side gives the reverse.
int TBTSwitchFront::insideX(bool outputSide, int inside) const
{
    const bool right = outputSide != Mirrored;
    return right ? Body.Right - inside : Body.Left + inside;
}

// Brush and pen stay changed on the canvas, so callers enclose their drawing in save and restore.
void TBTSwitchFront::setSymbolPen(QPainter& canvas, int width) const
{
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(WinColor(Selected ? kClRed : SymbolColor), width));
}

// For halfBar 10 and top -30 the bar lies at cy - 30 and the legs end at cy - 24. The pen is left
// 1 unit wide, so this is drawn after the parts that need width 2.
void TBTSwitchFront::paintActuator(QPainter& canvas, int halfBar, int top, int rodEnd) const
{
    const int cx = centreX(*this), cy = centreY(*this);
    setSymbolPen(canvas, 2);
    canvas.drawLine(cx - halfBar, cy + top, cx + halfBar, cy + top);
    canvas.drawLine(cx - halfBar, cy + top, cx - halfBar, cy + top + 6);
    canvas.drawLine(cx + halfBar, cy + top, cx + halfBar, cy + top + 6);
    setSymbolPen(canvas, 1);
    canvas.drawLine(cx, cy + top, cx, rodEnd);
}

// ---- TBTSchalter / TBTTaster
// --------------------------------------------------------------------------------

void TBTSchalter::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ElementClassName = "TSchalter";
    ShortName = Lang3("S", "SW", "IN");
    HelpContext = 18100;
}

void TBTSchalter::NameOutputs()
{
    SetOutputNames({""});
}

AnsiString TBTSchalter::GetDisplayName() const
{
    return Lang3("Schalter\rlogisch", "Switch", "Interrupteur");
}

void TBTSchalter::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 0, 1);
}

// Writes the output even when the state has not changed, so that m_lastOut and the output agree at
// the start; from then on Calculate writes only differences.
void TBTSchalter::ResetRun()
{
    m_lastOut = readState();
    WriteOutputLogic(0, m_lastOut);
}

void TBTSchalter::Calculate()
{
    // One read per step: the read that releases a web-pressed button still answers ON, so the press reaches
    // the output for at least this step.
    const bool state = readState();
    if (state != m_lastOut) {
        WriteOutputLogic(0, state);
        m_lastOut = state;
    }
}

// The blade turns on the output-side contact at the height of the output pin, or of the centre
// while there is no pin. With Body from 0 to 100 and the pin at 40, it runs from (70, 40) to (30,
// 22) when off and level to (30, 40) when on.
void TBTSchalter::paintSwitchFigure(QPainter& canvas)
{
    const int a = Outputs.size() ? Outputs[0]->Position.y() : centreY(*this);
    const int cy = centreY(*this);
    setSymbolPen(canvas, 2);
    canvas.drawLine(insideX(true, 15), a, insideX(true, 30), a);
    canvas.drawLine(insideX(false, 15), cy, insideX(false, 30), cy);
    canvas.drawLine(insideX(true, 30), a, insideX(false, 30), m_drawn ? a : a - 18);
    circle(canvas, insideX(true, 30), a);
    circle(canvas, insideX(false, 30), cy);
}

void TBTSchalter::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    canvas.save();
    paintSwitchFigure(canvas);
    canvas.restore();
}

void TBTTaster::Create()
{
    inherited::Create();
    ShortName = Lang3("T", "PB", "BP");
    HelpContext = 18105;
}

AnsiString TBTTaster::GetDisplayName() const
{
    return Lang3("Taster\rlogisch", "Push button", "Boutton-poussoir");
}

void TBTTaster::PaintSymbol(QPainter& canvas)
{
    // Skips TBTSchalter's version, which would draw the switch figure once more.
    TBTSwitchFront::PaintSymbol(canvas);
    canvas.save();
    paintSwitchFigure(canvas);
    const int a = Outputs.size() ? Outputs[0]->Position.y() : centreY(*this);
    // The rod meets the middle of the blade: an open blade rises 18 units, so its middle is 9
    // above the pin.
    paintActuator(canvas, 10, -30, m_drawn ? a : a - 9);
    canvas.restore();
}

// ---- TBTAnalogSchalter / TBTAnalogTaster
// --------------------------------------------------------------------

void TBTAnalogSchalter::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(1);
    ElementClassName = "TSchalter";
    ShortName = Lang3("SB", "SWB", "CM");
    HelpContext = 18165;
}

void TBTAnalogSchalter::NameInputs()
{
    SetInputNames({"E0", "E1"});
}

void TBTAnalogSchalter::NameOutputs()
{
    SetOutputNames({""});
}

AnsiString TBTAnalogSchalter::GetDisplayName() const
{
    return Lang3("Schalter\r2 Eingänge", "Switch\r2 inputs", "Commutateur\r2 Entrées");
}

void TBTAnalogSchalter::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 1);
}

// Written without comparing, since the chosen input can change while the switch stands still. With
// 2 at E0 and 7 at E1 the output is 2 when off and 7 when on.
void TBTAnalogSchalter::Calculate()
{
    WriteOutputAnalog(0, ReadInputAnalog(readState() ? 1 : 0));
}

// One figure for both directions: the single pin holds the blade, and the pair gets two contacts.
// Missing pins fall back to the centre and to 20 units above and below it. Push buttons need the
// returned blade end to place their rod.
int TBTAnalogSchalter::paintSelectorFigure(QPainter& canvas, bool distributor)
{
    const PinList& single = distributor ? Inputs : Outputs;
    const PinList& pair = distributor ? Outputs : Inputs;
    const bool singleIsOutput = !distributor;
    const int cy = centreY(*this);
    const int a = single.size() ? single[0]->Position.y() : cy;
    const int b = pair.size() > 0 ? pair[0]->Position.y() : cy - 20;
    const int c = pair.size() > 1 ? pair[1]->Position.y() : cy + 20;
    // Equal flags turn the blade up, different ones down: with the single pin at 50, off ends at
    // 36 and on at 64, and mirroring reverses this.
    const int end = m_drawn == Mirrored ? a - 14 : a + 14;
    setSymbolPen(canvas, 2);
    const int edgeSingle = insideX(singleIsOutput, 0), edgePair = insideX(!singleIsOutput, 0);
    canvas.drawLine(edgeSingle, a, insideX(singleIsOutput, 20), a);
    canvas.drawLine(edgePair, b, insideX(!singleIsOutput, 20), b);
    canvas.drawLine(edgePair, c, insideX(!singleIsOutput, 20), c);
    canvas.drawLine(insideX(singleIsOutput, 20), a, insideX(!singleIsOutput, 20), end);
    circle(canvas, insideX(singleIsOutput, 20), a);
    circle(canvas, insideX(!singleIsOutput, 20), b);
    circle(canvas, insideX(!singleIsOutput, 20), c);
    return end;
}

void TBTAnalogSchalter::PaintSymbol(QPainter& canvas)
{
    TBTSwitchFront::PaintSymbol(canvas);
    canvas.save();
    paintSelectorFigure(canvas, false);
    canvas.restore();
}

void TBTAnalogTaster::Create()
{
    inherited::Create();
    ShortName = Lang3("TB", "PBB", "BP");
}

AnsiString TBTAnalogTaster::GetDisplayName() const
{
    return Lang3("Taster\r2 Eingänge", "Push button\r2 inputs", "Bouton-poussoir\r2 Entrées");
}

void TBTAnalogTaster::PaintSymbol(QPainter& canvas)
{
    TBTSwitchFront::PaintSymbol(canvas);
    canvas.save();
    const int end = paintSelectorFigure(canvas, false);
    const int a = Outputs.size() ? Outputs[0]->Position.y() : centreY(*this);
    // Half of the 14 units between pivot and blade end: the rod stops 7 above or below the pin, at
    // the blade's middle.
    paintActuator(canvas, 15, -40, a + (end - a) / 2);
    canvas.restore();
}

// ---- TBTAnalogSchalter2 / TBTAnalogTaster2
// ------------------------------------------------------------------

void TBTAnalogSchalter2::Create()
{
    // Calls TBTSwitchFront directly: the parent class would set up two inputs and one output
    // first.
    TBTSwitchFront::Create();
    SetInputCount(1);
    SetOutputCount(2);
    ElementClassName = "TSchalter";
    ShortName = Lang3("SA", "SWA", "INA");
    HelpContext = 18170;
}

void TBTAnalogSchalter2::NameInputs()
{
    SetInputNames({""});
}

void TBTAnalogSchalter2::NameOutputs()
{
    SetOutputNames({"A1", "A0"});
}

AnsiString TBTAnalogSchalter2::GetDisplayName() const
{
    return Lang3("Schalter\r2 Ausgänge", "Switch\r2 outputs", "Interrupteur\r2 Sorties");
}

void TBTAnalogSchalter2::LoadFromStream(TReader& reader, int version)
{
    // Goes past TBTAnalogSchalter, whose check asks for 2 inputs and 1 output and would not fit
    // the pins here.
    TBTSwitchFront::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 2);
}

// The output not chosen gets 0 instead of keeping its last value: an input of 5 gives A1 = 5 and
// A0 = 0 when on, and the reverse when off. The state is read once so that both outputs follow the
// same answer.
void TBTAnalogSchalter2::Calculate()
{
    const Extended v = ReadInputAnalog(0);
    const bool on = readState();
    WriteOutputAnalog(0, on ? v : 0);
    WriteOutputAnalog(1, on ? 0 : v);
}

void TBTAnalogSchalter2::PaintSymbol(QPainter& canvas)
{
    TBTSwitchFront::PaintSymbol(canvas);
    canvas.save();
    paintSelectorFigure(canvas, true);
    canvas.restore();
}

void TBTAnalogTaster2::Create()
{
    inherited::Create();
    ShortName = Lang3("TA", "PBA", "PBA");
}

AnsiString TBTAnalogTaster2::GetDisplayName() const
{
    return Lang3("Taster\r2 Ausgänge", "Push button\r2 outputs", "Bouton-poussoir\r2 Sorties");
}

void TBTAnalogTaster2::PaintSymbol(QPainter& canvas)
{
    TBTSwitchFront::PaintSymbol(canvas);
    canvas.save();
    const int end = paintSelectorFigure(canvas, true);
    const int a = Inputs.size() ? Inputs[0]->Position.y() : centreY(*this);
    paintActuator(canvas, 15, -40, a + (end - a) / 2);
    canvas.restore();
}

// ---- TBTLampe
// -----------------------------------------------------------------------------------------------

void TBTLampe::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ElementClassName = "TPLampe";
    ShortName = "LA";
    HelpContext = 18015;
}

void TBTLampe::NameInputs()
{
    SetInputNames({""});
}

AnsiString TBTLampe::GetDisplayName() const
{
    return Lang3("Plastikleuchte", "Plastic lamp", "Lampe plastique");
}

void TBTLampe::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_lamp = dynamic_cast<TPLampe*>(element);
}

void TBTLampe::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 0);
}

void TBTLampe::Calculate()
{
    if (m_lamp)
        m_lamp->SetIstSpannung(ReadInputAnalog(0));
}

void TBTLampe::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int cx = centreX(*this), cy = centreY(*this);
    canvas.save();
    canvas.setPen(QPen(WinColor(Selected ? kClRed : SymbolColor), 2));
    // Grey when states are not to be shown or no lamp is bound; the test for m_lamp also guards
    // the access after it.
    const TColor fill = ShowStates && m_lamp ? m_lamp->Lampe->LedPlasticColor() : kClGray;
    canvas.setBrush(WinColor(fill));
    canvas.drawRect(QRect(QPoint(cx - 18, cy - 30), QPoint(cx + 18, cy + 6)));
    canvas.restore();
}

void TBTLampe::RefreshSymbol(QPainter& canvas)
{
    if (m_lamp) {
        const TColor colour = m_lamp->Lampe->LedPlasticColor();
        if (colour != m_drawnColour) {
            m_drawnColour = colour;
            PaintSymbol(canvas);
        }
    }
    inherited::RefreshSymbol(canvas);
}

// ---- registration
// -------------------------------------------------------------------------------------------

void RegisterSwitchClasses()
{
    RegisterClass<TSchalter>();
    RegisterClass<TPLampe>();
    RegisterClass<TBTSchalter>();
    RegisterClass<TBTTaster>();
    RegisterClass<TBTAnalogSchalter>();
    RegisterClass<TBTAnalogTaster>();
    RegisterClass<TBTAnalogSchalter2>();
    RegisterClass<TBTAnalogTaster2>();
    RegisterClass<TBTLampe>();
    const ElementSetup pushButton = [](TIOBauteil&, TFP_Element& element) {
        if (auto* s = dynamic_cast<TSchalter*>(&element))
            s->SetTaster(true);
    };
    // The names must match the component classes. A further push-button class has to be listed
    // here too, or its element stays a plain switch.
    for (const char* name : {"TBTTaster", "TBTAnalogTaster", "TBTAnalogTaster2"})
        RegisterElementSetup(name, pushButton);
}

} // namespace mx
