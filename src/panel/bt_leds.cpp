/*
 * Drives panel LEDs from circuit inputs during a run and draws the matching circuit symbols.
 * Calculate turns the inputs into one number, compares it with m_last and calls the bound element
 * only when it has changed. Drawing goes the other way: for the single and the duo LED,
 * RefreshSymbol reads the element's state back and repaints when it differs from m_lastDrawn. The
 * duo and RGB variants reuse the element pointer and circle of the single LED, but bypass those of
 * its methods that assume one on/off input.
 */
#include "panel/bt_leds.h"

#include <cmath>

#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/leds.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TBTLed)
MX_CLASS_IMPL(TBTDuoLED)
MX_CLASS_IMPL(TBTRGB_LED)

// ---- TBTLed
// -------------------------------------------------------------------------------------------------

void TBTLed::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ElementClassName = "TPLed";
    ShortName = "LED";
    HelpContext = 18005;
    HasPropertyPage = true;
}

void TBTLed::NameInputs()
{
    SetInputNames({""});
}

// The order must match the writes in Calculate: 0 is the pointer, 1 the right button, 2 the left
// button.
void TBTLed::NameOutputs()
{
    if (OutputCount == 3)
        SetOutputNames({"S", "R", "L"});
}

AnsiString TBTLed::GetDisplayName() const
{
    return Lang3("LED", "LED", "Led");
}

// The cast gives null for no element or one of another class, so every use of m_led is guarded.
// The duo and RGB variants rely on this method too.
void TBTLed::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_led = dynamic_cast<TPLED*>(element);
}

void TBTLed::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The sensor outputs come as a set: none or all three.
    RequireFittingPins(*this, InputCount == 1, OutputCount == 0 || OutputCount == 3);
}

void TBTLed::paintLedCircle(QPainter& canvas, TColor fill)
{
    const int x = Body.Left + (Body.Right - Body.Left) / 2;
    const int y = Body.Top + (Body.Bottom - Body.Top) / 2 - 12;
    canvas.save();
    canvas.setPen(QPen(WinColor(Selected ? kClRed : SymbolColor), 2));
    canvas.setBrush(WinColor(fill));
    // QRect includes both corner points, so the circle spans 21 units around its centre.
    canvas.drawEllipse(QRect(QPoint(x - 10, y - 10), QPoint(x + 10, y + 10)));
    canvas.restore();
}

void TBTLed::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    // Grey stands for both cases without a state to show: states switched off, or no element
    // bound.
    paintLedCircle(canvas, ShowStates && m_led ? m_led->GetLedColor() : kLedGrey);
}

void TBTLed::RefreshSymbol(QPainter& canvas)
{
    const int state = m_led && m_led->Eingeschaltet() ? 1 : 0;
    if (state != m_lastDrawn) {
        m_lastDrawn = state;
        PaintSymbol(canvas);
    }
    inherited::RefreshSymbol(canvas);
}

int TBTLed::EditProperties()
{
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = 18005;
    bool sensors = OutputCount == 3;
    // The sensor outputs are pins: kept while a run holds them.
    const bool structural = !mx::RunActive() && !IsRuntimeMode();
    if (structural)
        page.AddCheckRow(TranslateU("Sensorausgänge"), sensors);
    const int result = page.ShowModal();
    if (result == kPropOk && structural)
        SetOutputCount(sensors ? 3 : 0);
    return result;
}

void TBTLed::ResetRun()
{
    if (m_led)
        m_led->SetEingeschaltet(false);
    // Matches the element just switched off: a low input in the first step causes no call, a high
    // one switches the LED on.
    m_last = 0;
}

void TBTLed::Calculate()
{
    const int v = ReadInputLogic(0) ? 1 : 0;
    if (v != m_last) {
        if (m_led)
            m_led->SetEingeschaltet(v != 0);
        m_last = v;
    }
    if (OutputCount == 3 && m_led) {
        // The element of a panel that is not shown cannot be under the pointer.
        if (m_led->IsParked()) {
            m_led->PointerOver = false;
            m_led->LeftButton = false;
            m_led->RightButton = false;
        }
        WriteOutputLogic(0, m_led->PointerOver);
        WriteOutputLogic(1, m_led->RightButton);
        WriteOutputLogic(2, m_led->LeftButton);
    }
}

// ---- TBTDuoLED
// ----------------------------------------------------------------------------------------------

void TBTDuoLED::Create()
{
    // The base class sets up a single LED first; the lines below replace its pins, names and
    // property page.
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(0);
    ElementClassName = "TDuoLED";
    ShortName = "DLED";
    HelpContext = 18010;
    HasPropertyPage = false;
}

void TBTDuoLED::NameInputs()
{
    SetInputNames({"L1", "L2"});
}

void TBTDuoLED::NameOutputs() {}

AnsiString TBTDuoLED::GetDisplayName() const
{
    return Lang3("Duo-LED", "Duo-LED", "Led double");
}

void TBTDuoLED::LoadFromStream(TReader& reader, int version)
{
    // Calls TBTFront directly because TBTLed's version demands exactly one input and would not fit
    // two.
    TBTFront::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 0);
}

void TBTDuoLED::ResetRun()
{
    if (m_led)
        m_led->SetEingeschaltet(false);
    m_last = 0;
}

void TBTDuoLED::Calculate()
{
    // L1 counts 1 and L2 counts 2, giving 0..3: only L2 high gives 2, both high give 3.
    const int status = (ReadInputLogic(0) ? 1 : 0) + (ReadInputLogic(1) ? 2 : 0);
    if (status != m_last) {
        if (m_led)
            m_led->SetDuoLEDStatus(status);
        m_last = status;
    }
}

void TBTDuoLED::RefreshSymbol(QPainter& canvas)
{
    const int state = m_led ? m_led->DuoLEDStatus() : 0;
    if (state != m_lastDrawn) {
        m_lastDrawn = state;
        PaintSymbol(canvas);
    }
    // TBTLed's version is skipped because it shares m_lastDrawn but stores 0 or 1 there. With
    // status 2 the two would overwrite each other's value and repaint at every refresh.
    TGrundBT::RefreshSymbol(canvas);
}

// ---- TBTRGB_LED
// ---------------------------------------------------------------------------------------------

void TBTRGB_LED::Create()
{
    inherited::Create();
    SetInputCount(3);
    SetOutputCount(0);
    ElementClassName = "TRGBLED";
    ShortName = "RGB";
    HelpContext = 18012;
    HasPropertyPage = false;
    // No packed colour is negative, so the first Calculate always passes its colour on, even black
    // (0).
    m_last = -1;
}

void TBTRGB_LED::NameInputs()
{
    SetInputNames({"R", "G", "B"});
}

void TBTRGB_LED::NameOutputs() {}

AnsiString TBTRGB_LED::GetDisplayName() const
{
    return Lang3("RGB-LED", "RGB-LED", "Led RGB");
}

void TBTRGB_LED::LoadFromStream(TReader& reader, int version)
{
    TBTFront::LoadFromStream(reader, version);
    RequireFittingPins(*this, 3, 0);
}

int TBTRGB_LED::ColourByte(Extended v)
{
    Extended c = v / 5 * 255;
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0 before
    // the conversion to int.
    if (!(c >= 0))
        c = 0;
    if (c > 255)
        c = 255;
    // For example 2.5 gives 127.5, which rounds to the even 128.
    return int(RoundEven(c));
}

void TBTRGB_LED::Calculate()
{
    // Packs red into the lowest byte, then green, then blue. Inputs 5, 0, 5 give 255 + 0 + 65536 ×
    // 255 = 0xFF00FF.
    const int colour = ColourByte(ReadInputAnalog(0)) + 256 * ColourByte(ReadInputAnalog(1)) +
                       65536 * ColourByte(ReadInputAnalog(2));
    if (colour != m_last) {
        if (m_led)
            m_led->SetRGBFarbe(TColor(colour));
        m_last = colour;
    }
}

void TBTRGB_LED::PaintSymbol(QPainter& canvas)
{
    // Goes past TBTLed's version, which would first draw a circle in the element's colour. This
    // symbol has a fixed fill, so RefreshSymbol needs no state comparison either.
    TBTFront::PaintSymbol(canvas);
    paintLedCircle(canvas, kClMaroon);
}

void TBTRGB_LED::RefreshSymbol(QPainter& canvas)
{
    TGrundBT::RefreshSymbol(canvas);
}

} // namespace mx
