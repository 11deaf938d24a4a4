/*
 * Turns the state of panel controls into output pin values, one Calculate call per step, and draws
 * the circuit symbols. SetFrontElement casts the bound element to the class a component expects;
 * if that fails the pointer is null and Calculate leaves the outputs alone. Knobs, sliders and the
 * hex selector write only when their reading differs from the last one, and ResetRun sets that
 * memory to a marker so that a new run writes again. The joystick and the ASCII field write at
 * every step, while the thumbwheel plays queued roll events as timed pulses. Registration at the
 * end makes the classes known and switches two elements to digital.
 */
#include "panel/bt_operating.h"

#include <QFontMetrics>
#include <QPainter>

#include "core/colors.h"
#include "core/registry.h"
#include "core/translation.h"
#include "panel/bt_hotkey_receiver.h"
#include "panel/hex_input.h"
#include "panel/joystick.h"
#include "panel/keyboard_field.h"
#include "panel/panel_binding.h"
#include "panel/poti.h"
#include "panel/slider.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TBTOperating)
MX_CLASS_IMPL(TBTPoti)
MX_CLASS_IMPL(TBTDPoti)
MX_CLASS_IMPL(TBTSlider)
MX_CLASS_IMPL(TBTDSlider)
MX_CLASS_IMPL(TBTHexInput)
MX_CLASS_IMPL(TBTJoyst)
MX_CLASS_IMPL(TBTRaendel)
MX_CLASS_IMPL(TBTTastatur)

namespace {

constexpr TColor kSymbolGrey = 0x808080;

// Here y is the top of the text. QPainter expects the baseline, hence the added ascent, which
// depends on the font: set the font on the canvas before calling.
void drawTextAt(QPainter& canvas, int x, int y, const QString& text)
{
    canvas.drawText(QPoint(x, y + QFontMetrics(canvas.font()).ascent()), text);
}

// The joystick's and the thumbwheel's picture: a knob on a cross.
void paintKnobCross(QPainter& canvas, int cx, int cy, const QColor& pen)
{
    // Knob and cross share the centre (cx, cy - 14). The cross is drawn after the white-filled
    // knob, which would otherwise cover it. Pen and brush stay changed, so callers wrap the call
    // in save and restore.
    canvas.setPen(QPen(pen, 3));
    canvas.setBrush(Qt::white);
    canvas.drawEllipse(QRect(QPoint(cx - 18, cy - 32), QPoint(cx + 17, cy + 3)));
    canvas.setPen(QPen(pen, 1));
    canvas.drawLine(cx - 36, cy - 14, cx + 36, cy - 14);
    canvas.drawLine(cx, cy + 22, cx, cy - 50);
}

} // namespace

// ---- shared
// -------------------------------------------------------------------------------------------------

void TBTOperating::setUp(int inputs, int outputs, const char* elementClass, const AnsiString& prefix, int help)
{
    // Remembers the counts for CheckStoredPins as well as applying them. A derived Create runs its
    // base class first, so the last call wins: TBTDPoti passes through one output before it ends
    // with eight.
    m_fixedInputs = inputs;
    m_fixedOutputs = outputs;
    SetInputCount(inputs);
    SetOutputCount(outputs);
    ElementClassName = elementClass;
    ShortName = prefix;
    HelpContext = help;
}

void TBTOperating::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == m_fixedInputs, OutputCount == m_fixedOutputs);
}

// Higher bits of n are dropped. With first = 1 and n = 0x41, bit 6 sets output 2 and bit 0 sets
// output 8, while the other six outputs of the group go low.
void TBTOperating::writeByte(int first, int n)
{
    for (int bit = 7; bit >= 0; --bit)
        WriteOutputLogic(first + 7 - bit, (n >> bit) & 1);
}

void TBTOperating::setSymbolPen(QPainter& canvas, int width) const
{
    canvas.setPen(QPen(WinColor(Selected ? kClRed : SymbolColor), width));
}

// All coordinates are offsets from the body's centre. The arrow points at its p2, from which both
// head strokes start; textY is the top of the caption. Pen, brush and font are left changed, so
// callers save and restore the canvas.
void TBTOperating::paintDigitalSymbol(QPainter& canvas, int top, int bottom, int lead, QLine arrow, QPoint head1,
                                      QPoint head2, int textY)
{
    const int x = cx(), y = cy();
    setSymbolPen(canvas, 5);
    canvas.setBrush(Qt::white);
    // The corner is one less than `bottom` because QRect includes both corner points; the lower
    // lead then starts at `bottom`.
    canvas.drawRect(QRect(QPoint(x - 18, y + top), QPoint(x + 17, y + bottom - 1)));
    setSymbolPen(canvas, 2);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawLine(x, y + top - lead, x, y + top);
    canvas.drawLine(x, y + bottom + lead, x, y + bottom);
    canvas.drawLine(arrow.translated(x, y));
    canvas.drawLine(arrow.p2() + QPoint(x, y), head1 + QPoint(x, y));
    canvas.drawLine(arrow.p2() + QPoint(x, y), head2 + QPoint(x, y));
    canvas.setFont(SymbolFont(25));
    canvas.setPen(WinColor(kSymbolGrey));
    drawTextAt(canvas, x - 45, y + textY, QStringLiteral("h00...hFF"));
}

// ---- potentiometers
// ----------------------------------------------------------------------------------------------

void TBTPoti::Create()
{
    inherited::Create();
    setUp(0, 1, "TPoti", "PT", 18150);
}

void TBTPoti::NameOutputs()
{
    SetOutputNames({""});
}

AnsiString TBTPoti::GetDisplayName() const
{
    return Lang3("Einsteller analog\r(Potentiometer)", "Adjustor analogue\r(Potentiometer)",
                 "Ajusteur analog.\r(Potentiomètre)");
}

void TBTPoti::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_poti = dynamic_cast<TPoti*>(element);
}

// The marker 1e-8 differs from a reading of 0, so a knob standing at zero still writes its output
// in the first step of a run.
void TBTPoti::ResetRun()
{
    m_lastValue = 1e-8;
}

void TBTPoti::Calculate()
{
    if (!m_poti)
        return;
    // Narrowed before the comparison, so that the reading has the same precision as the stored
    // value and an unmoved knob compares equal.
    const double v = double(m_poti->GetValue());
    if (v != m_lastValue) {
        WriteOutputAnalog(0, v);
        m_lastValue = v;
    }
}

void TBTPoti::PaintSymbol(QPainter& canvas)
{
    TBTOperating::PaintSymbol(canvas);
    const int x = cx(), y = cy();
    canvas.save();
    setSymbolPen(canvas, 2);
    canvas.setBrush(Qt::white);
    canvas.drawRect(QRect(QPoint(x - 25, y - 22), QPoint(x + 24, y - 3)));
    setSymbolPen(canvas, 1);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawLine(x - 35, y - 12, x - 25, y - 12);
    canvas.drawLine(x + 35, y - 12, x + 25, y - 12);
    canvas.drawLine(x - 20, y + 10, x + 20, y - 34);
    canvas.drawLine(x + 20, y - 34, x + 12, y - 34);
    canvas.drawLine(x + 20, y - 34, x + 20, y - 26);
    canvas.restore();
}

void TBTDPoti::Create()
{
    inherited::Create();
    setUp(0, 8, "TDPoti", "DPT", 18110);
    // Lies outside the byte range 0..255, so the first byte, 0 included, counts as a change.
    m_lastByte = -1;
}

void TBTDPoti::NameOutputs()
{
    SetOutputNames({"D7", "D6", "D5", "D4", "D3", "D2", "D1", "D0"});
}

AnsiString TBTDPoti::GetDisplayName() const
{
    return Lang3("Einsteller digital\r(Potentiometer)", "Adjustor digital\r(Potentiometer)",
                 "Ajusteur digital\r(Potentiomètre)");
}

void TBTDPoti::ResetRun()
{
    // Like the digital slider: every run writes its outputs in its first step.
    m_lastByte = -1;
}

void TBTDPoti::Calculate()
{
    if (!m_poti)
        return;
    // Rounds ties to even: 126.5 gives 126, 127.5 gives 128. The comparison uses the rounded
    // number, so moving from 127.6 to 128.4 writes nothing.
    const int n = int(RoundEven(m_poti->GetValue()));
    if (n != m_lastByte) {
        writeByte(0, n);
        m_lastByte = n;
    }
}

void TBTDPoti::PaintSymbol(QPainter& canvas)
{
    // Names TBTOperating instead of the direct base, whose version would draw the analogue symbol
    // underneath.
    TBTOperating::PaintSymbol(canvas);
    canvas.save();
    // The body runs from 60 above to 40 below the centre, with leads of 18 at both ends. The arrow
    // crosses it diagonally to the upper right, and its head strokes run 12 left and 12 down from
    // the tip.
    paintDigitalSymbol(canvas, -60, 40, 18, QLine(-36, 22, 36, -42), QPoint(24, -42), QPoint(36, -30), 90);
    canvas.restore();
}

// ---- sliders
// ---------------------------------------------------------------------------------------------------

void TBTSlider::Create()
{
    inherited::Create();
    setUp(0, 1, "TSlider", "SR", 18155);
}

void TBTSlider::NameOutputs()
{
    SetOutputNames({""});
}

AnsiString TBTSlider::GetDisplayName() const
{
    return Lang3("Einsteller analog\r(Schieber)", "Adjustor analogue\r(Slider)", "Ajusteur analog.\r(Curseur)");
}

void TBTSlider::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_slider = dynamic_cast<TSlider*>(element);
}

// Same marker as in TBTPoti: a slider at 0 is written in the first step too.
void TBTSlider::ResetRun()
{
    m_lastValue = 1e-8L;
}

void TBTSlider::Calculate()
{
    if (!m_slider)
        return;
    const Extended v = m_slider->GetWert();
    if (v != m_lastValue) {
        // The output gets the value rounded to double, and that rounded value is the one
        // remembered.
        const Extended rounded = double(v);
        WriteOutputAnalog(0, rounded);
        m_lastValue = rounded;
    }
}

void TBTSlider::PaintSymbol(QPainter& canvas)
{
    TBTOperating::PaintSymbol(canvas);
    const int x = cx(), y = cy();
    canvas.save();
    setSymbolPen(canvas, 3);
    canvas.setBrush(Qt::white);
    canvas.drawRect(QRect(QPoint(x - 25, y - 24), QPoint(x + 24, y - 5)));
    setSymbolPen(canvas, 1);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawLine(x - 35, y - 14, x - 25, y - 14);
    canvas.drawLine(x + 35, y - 14, x + 25, y - 14);
    canvas.drawLine(x - 5, y + 8, x - 5, y - 4);
    canvas.drawLine(x - 5, y - 4, x - 13, y + 4);
    canvas.drawLine(x - 5, y - 4, x + 3, y + 4);
    canvas.restore();
}

void TBTDSlider::Create()
{
    inherited::Create();
    setUp(0, 8, "TDSlider", "DSR", 18115);
}

void TBTDSlider::NameOutputs()
{
    SetOutputNames({"D7", "D6", "D5", "D4", "D3", "D2", "D1", "D0"});
}

AnsiString TBTDSlider::GetDisplayName() const
{
    return Lang3("Einsteller digital\r(Schieber)", "Slider (digital)", "Curseur (digital)");
}

// Replaces the base version without calling it, since this class compares m_lastByte and not
// m_lastValue.
void TBTDSlider::ResetRun()
{
    m_lastByte = -1;
}

void TBTDSlider::Calculate()
{
    if (!m_slider)
        return;
    // Compares whole numbers as TBTDPoti does: the eight outputs are rewritten only when the
    // rounded value changes.
    const int n = int(RoundEven(m_slider->GetWert()));
    if (n != m_lastByte) {
        writeByte(0, n);
        m_lastByte = n;
    }
}

void TBTDSlider::PaintSymbol(QPainter& canvas)
{
    TBTOperating::PaintSymbol(canvas);
    canvas.save();
    // The body is 100 high as for the digital knob, but the arrow is horizontal: it comes from the
    // right and stops at 20, just outside the body's edge at 17.
    paintDigitalSymbol(canvas, -64, 36, 18, QLine(56, -28, 20, -28), QPoint(29, -37), QPoint(29, -19), 86);
    canvas.restore();
}

// ---- hex selector
// ----------------------------------------------------------------------------------------------

void TBTHexInput::Create()
{
    inherited::Create();
    setUp(0, 5, "THexInput", "HI", 18120);
    m_lastValue = 0;
}

void TBTHexInput::NameOutputs()
{
    SetOutputNames({"D3", "D2", "D1", "D0", "$"});
}

AnsiString TBTHexInput::GetDisplayName() const
{
    return Lang3("Einsteller\rhexadezimal", "HEX selector", "Sélecteur HEX");
}

void TBTHexInput::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_hex = dynamic_cast<THexInput*>(element);
}

void TBTHexInput::CheckStoredPins() const
{
    // The text output "$" may be missing; the four bits are always there.
    RequireFittingPins(*this, InputCount == 0, OutputCount == 4 || OutputCount == 5);
}

// Create leaves 0 here, which equals the digit 0. Only the -1 set at the start of a run makes the
// first step write that digit as well.
void TBTHexInput::ResetRun()
{
    inherited::ResetRun();
    m_lastValue = -1;
}

void TBTHexInput::Calculate()
{
    if (!m_hex)
        return;
    const int n = m_hex->Stand();
    if (n == m_lastValue)
        return;
    // A component read from a record may have just the four bit outputs; index 4 exists only with
    // the fifth pin.
    if (OutputCount > 4) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", unsigned(n));
        WriteOutputString(4, text);
    }
    // Output 0 takes the highest bit. For n = 10 the text is "A" and outputs 0..3 become 1, 0, 1,
    // 0.
    for (int bit = 3; bit >= 0; --bit)
        WriteOutputLogic(3 - bit, (n >> bit) & 1);
    m_lastValue = n;
}

void TBTHexInput::RefreshSymbol(QPainter& canvas)
{
    if (m_hex && m_hex->DigitChar != m_shownDigit) {
        // Must be stored before painting, because PaintSymbol draws m_shownDigit and does not ask
        // the element.
        m_shownDigit = m_hex->DigitChar;
        PaintSymbol(canvas);
    }
    inherited::RefreshSymbol(canvas);
}

void TBTHexInput::PaintSymbol(QPainter& canvas)
{
    TBTOperating::PaintSymbol(canvas);
    const int x = cx(), y = cy();
    canvas.save();
    setSymbolPen(canvas, 2);
    canvas.setBrush(WinColor(Selected ? kClRed : kSymbolGrey));
    canvas.drawRect(QRect(QPoint(x - 26, y - 55), QPoint(x + 25, y + 6)));
    QFont font = SymbolFont(64);
    font.setBold(true);
    canvas.setFont(font);
    // With states hidden the symbol shows a fixed silver F; otherwise it shows the last digit
    // taken over by RefreshSymbol, in green.
    const bool live = ShowStates;
    canvas.setPen(WinColor(live ? 0x00FF00 : kClSilver));
    drawTextAt(canvas, x - 15, y - 55, QString(QChar::fromLatin1(live ? m_shownDigit : 'F')));
    canvas.setFont(SymbolFont(32));
    canvas.setPen(WinColor(kSymbolGrey));
    drawTextAt(canvas, x - 28, y - 87, QStringLiteral("HEX"));
    canvas.setPen(WinColor(kClSilver));
    canvas.setBrush(WinColor(0x800000));
    canvas.drawRect(QRect(QPoint(x - 26, y + 10), QPoint(x - 3, y + 29)));
    canvas.setBrush(WinColor(kClMaroon));
    canvas.drawRect(QRect(QPoint(x + 2, y + 10), QPoint(x + 25, y + 29)));
    canvas.restore();
}

// ---- joystick and thumbwheel
// -----------------------------------------------------------------------------------

void TBTJoyst::Create()
{
    inherited::Create();
    setUp(0, 3, "TFPJoystick", "JST", 18175);
}

void TBTJoyst::NameOutputs()
{
    SetOutputNames({"MOV", "Y", "X"});
}

AnsiString TBTJoyst::GetDisplayName() const
{
    return "Joystick\r(virt.)";
}

void TBTJoyst::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_joystick = dynamic_cast<TFPJoystick*>(element);
}

// Nothing is remembered between steps, so the class needs no ResetRun of its own. The pin numbers
// follow NameOutputs: 0 is MOV, 1 is Y and 2 is X.
void TBTJoyst::Calculate()
{
    if (!m_joystick)
        return;
    // One reading per step, so that X and Y always belong to the same position.
    const QPoint pos = m_joystick->GetPosition();
    WriteOutputAnalog(2, pos.x());
    WriteOutputAnalog(1, pos.y());
    WriteOutputLogic(0, m_joystick->KnobHeld);
}

void TBTJoyst::PaintSymbol(QPainter& canvas)
{
    TBTOperating::PaintSymbol(canvas);
    canvas.save();
    paintKnobCross(canvas, cx(), cy(), WinColor(Selected ? kClRed : SymbolColor));
    canvas.restore();
}

void TBTRaendel::Create()
{
    inherited::Create();
    setUp(0, 2, "TFPRaendel", "RDL", 18135);
}

void TBTRaendel::NameOutputs()
{
    SetOutputNames({"|CLK", "U/D"});
}

AnsiString TBTRaendel::GetDisplayName() const
{
    return Lang3("Einstellrad", "Thumbwheel", "Molette");
}

void TBTRaendel::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_wheel = dynamic_cast<TFPRaendel*>(element);
}

// Clearing both pulse fields drops a half-finished pulse, so the run starts by looking for a new
// roll event.
void TBTRaendel::ResetRun()
{
    m_pulseHigh = false;
    m_pulseWait = 0;
    // Roll steps made while no run was active are not replayed.
    if (m_wheel)
        m_wheel->RollEvents.clear();
}

// Turns each roll event into one pulse. An event found in step 0 raises the clock and sets the
// direction; steps 1 to 5 count down; step 6 lowers the clock; steps 7 to 11 count down again;
// step 12 can start the next event. Quick rolling therefore queues up and is played out at 12
// steps per event.
void TBTRaendel::Calculate()
{
    if (m_pulseWait > 0) {
        --m_pulseWait;
        return;
    }
    if (!m_wheel)
        return;
    if (m_pulseHigh) {
        // The event stays at the front while the clock is high and is removed only here. The check
        // is needed because pop_front on an empty container is undefined.
        if (!m_wheel->RollEvents.empty())
            m_wheel->RollEvents.pop_front();
        WriteOutputLogic(0, false);
        m_pulseHigh = false;
    } else {
        // Returns without setting the wait, so a new event is noticed in the very next step. The
        // direction output keeps its last value meanwhile.
        if (m_wheel->RollEvents.empty())
            return;
        WriteOutputLogic(0, true);
        WriteOutputLogic(1, m_wheel->RollEvents.front().Up);
        m_pulseHigh = true;
    }
    // Reached only after the clock was changed; it holds either level for the same time.
    m_pulseWait = 5;
}

void TBTRaendel::PaintSymbol(QPainter& canvas)
{
    TBTOperating::PaintSymbol(canvas);
    canvas.save();
    paintKnobCross(canvas, cx(), cy(), WinColor(Selected ? kClRed : SymbolColor));
    canvas.restore();
}

// ---- ASCII input
// -----------------------------------------------------------------------------------------------

void TBTTastatur::Create()
{
    inherited::Create();
    setUp(1, 9, "TTastatur", "KB", 18130);
}

void TBTTastatur::NameInputs()
{
    SetInputNames({"/CLR"});
}

void TBTTastatur::NameOutputs()
{
    SetOutputNames({"CLK", "D7", "D6", "D5", "D4", "D3", "D2", "D1", "D0"});
}

AnsiString TBTTastatur::GetDisplayName() const
{
    return Lang3("ASCII\rEingabe", "ASCII\rInput", "Entrée\rASCII");
}

void TBTTastatur::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_field = dynamic_cast<TTastatur*>(element);
}

void TBTTastatur::ResetRun()
{
    // Counts the input as high before the run, so a /CLR that is low from the start clears the
    // field in the first step.
    m_lastClear = true;
}

void TBTTastatur::Calculate()
{
    if (!m_field)
        return;
    // The character goes to outputs 1..8 before output 0, the clock, is written. The clear input
    // is looked at last, so whatever Clear changes in the field reaches the pins in the next step
    // at the earliest.
    writeByte(1, m_field->LastChar);
    WriteOutputLogic(0, m_field->KeyHeld);
    const bool c = ReadInputLogic(0);
    // Reacts to the change from high to low only; an input held low clears once and does not block
    // later typing.
    if (!c && m_lastClear)
        m_field->Clear();
    m_lastClear = c;
}

void TBTTastatur::PaintSymbol(QPainter& canvas)
{
    TBTOperating::PaintSymbol(canvas);
    const int x = cx(), y = cy();
    canvas.save();
    setSymbolPen(canvas, 2);
    canvas.setBrush(Selected ? WinColor(kClRed) : QColor(Qt::white));
    // The box is painted before the caption, which its fill would otherwise cover.
    canvas.drawRect(QRect(QPoint(x - 50, y - 50), QPoint(x + 49, y - 11)));
    canvas.setBrush(Qt::NoBrush);
    QFont font = SymbolFont(32);
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(WinColor(kSymbolGrey));
    drawTextAt(canvas, x - 35, y - 45, QStringLiteral("ASCII"));
    canvas.restore();
}

// ---- registration
// -------------------------------------------------------------------------------------------

void RegisterOperatingClasses()
{
    RegisterClass<TPoti>();
    RegisterClass<TDPoti>();
    RegisterClass<TSlider>();
    RegisterClass<TDSlider>();
    RegisterClass<THexInput>();
    RegisterClass<TFPJoystick>();
    RegisterClass<TFPRaendel>();
    RegisterClass<TTastatur>();
    RegisterClass<TBTPoti>();
    RegisterClass<TBTDPoti>();
    RegisterClass<TBTSlider>();
    RegisterClass<TBTDSlider>();
    RegisterClass<TBTHexInput>();
    RegisterClass<TBTJoyst>();
    RegisterClass<TBTRaendel>();
    RegisterClass<TBTTastatur>();
    RegisterClass<TBTHotkey_Empfangen>();
    // The set-up is registered under the component's class name, not the element's. The cast skips
    // an element that is no TPoti, leaving it unchanged; the slider below works the same way.
    RegisterElementSetup("TBTDPoti", [](TIOBauteil&, TFP_Element& element) {
        if (auto* poti = dynamic_cast<TPoti*>(&element))
            poti->SetDigital(true);
    });
    RegisterElementSetup("TBTDSlider", [](TIOBauteil&, TFP_Element& element) {
        if (auto* slider = dynamic_cast<TSlider*>(&element))
            slider->SetBisteDigital(true);
    });
}

} // namespace mx
