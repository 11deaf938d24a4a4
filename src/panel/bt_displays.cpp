/*
 * Connects the display blocks of a circuit to the panel elements that show their values.
 * SetFrontElement keeps a typed pointer to the panel element, which is null when the element has
 * another type, so the code that uses it tests it first. ResetRun puts block and element into the
 * start state of a run, and Calculate then reads the input pins and hands a value on, in most
 * blocks only after comparing it with the last one. PaintSymbol draws the block itself, with live
 * contents in some classes when ShowStates is set, and RefreshSymbol repaints it once those
 * contents have changed. The counter is the one block here that also writes an output.
 */
#include "panel/bt_displays.h"

#include <cmath>

#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/bars.h"
#include "panel/digit_displays.h"
#include "panel/leds.h"
#include "panel/meter.h"
#include "panel/num_display.h"
#include "panel/panel_binding.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTDisplayBase)
MX_CLASS_IMPL(TBTNumDisplay)
MX_CLASS_IMPL(TBTLEDDisplay)
MX_CLASS_IMPL(TBTStrDisplay)
MX_CLASS_IMPL(TBTTextDisplay)
MX_CLASS_IMPL(TBTCounter)
MX_CLASS_IMPL(TBT7Segment)
MX_CLASS_IMPL(TBTHexDisplay)
MX_CLASS_IMPL(TBTASCII_Display)
MX_CLASS_IMPL(TBTLedBar)
MX_CLASS_IMPL(TBTLeuchtbalken)
MX_CLASS_IMPL(TBTZeiger)

namespace {

// Takes the top edge of the text instead of the baseline. Qt places text by its baseline, so the
// ascent of the same font is added to top. Font and pen stay changed on the canvas, which is why
// callers bracket their drawing with save and restore.
void drawText(QPainter& canvas, int x, int top, int height, bool bold, TColor colour, const QString& text)
{
    QFont f = SymbolFont(height);
    f.setBold(bold);
    canvas.setFont(f);
    canvas.setPen(WinColor(colour));
    canvas.drawText(x, top + QFontMetrics(f).ascent(), text);
}

// Measures with the same height and bold face that drawText uses; a width taken from the regular
// face would shift the text off centre. A text 41 pixels wide starts 20 pixels left of cx because
// the division drops the remainder.
void drawCentredText(QPainter& canvas, int cx, int top, int height, TColor colour, const QString& text)
{
    QFont f = SymbolFont(height);
    f.setBold(true);
    const int w = QFontMetrics(f).horizontalAdvance(text);
    drawText(canvas, cx - w / 2, top, height, true, colour, text);
}

} // namespace

// ---- common
// -------------------------------------------------------------------------------------------------

void TBTDisplayBase::LoadFromStream(TReader& reader, int version)
{
    // The record has to be read first, because the check that follows judges the pins it brought
    // in against the counts set by the class.
    inherited::LoadFromStream(reader, version);
    // The step reads and writes fixed pins.
    RequireFittingPins(*this, m_inputs, m_outputs);
}

// Leaves its pen and brush set on the canvas. The corners are inclusive, since QRect built from
// two points contains both of them.
void TBTDisplayBase::paintDisplayBox(QPainter& canvas, int x1, int y1, int x2, int y2)
{
    canvas.setPen(QPen(WinColor(Selected ? kClRed : SymbolColor), 2));
    canvas.setBrush(WinColor(Selected ? kClRed : kClGray));
    canvas.drawRect(QRect(QPoint(x1, y1), QPoint(x2, y2)));
}

// ---- TBTNumDisplay
// ------------------------------------------------------------------------------------------

void TBTNumDisplay::Create()
{
    // The inherited Create runs first, so that the pin counts and names set afterwards replace
    // whatever it chose. The other Create methods here keep the same order.
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ElementClassName = "TNumDisplay";
    ShortName = "ND";
    HelpContext = 18030;
}

void TBTNumDisplay::NameInputs()
{
    SetInputNames({""});
}

AnsiString TBTNumDisplay::GetDisplayName() const
{
    return Lang3("Numerisches\rDisplay", "Numeric display", "Afficheur\rnumérique");
}

void TBTNumDisplay::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_display = dynamic_cast<TNumDisplay*>(element);
}

// Starts a run at 0 even for an unformatted display; its text is replaced by the first Calculate
// that reads a different string.
void TBTNumDisplay::ResetRun()
{
    if (m_display)
        m_display->SetNDValue(0);
}

// The format of the element decides how the pin is read: as a string when it is unformatted,
// otherwise as a number. Both branches compare with what the element holds, so an unchanged input
// causes no setter call. The format is looked up on each call, so a change of format takes effect
// at the next pass.
void TBTNumDisplay::passValue(int input)
{
    if (!m_display)
        return;
    if (EffectiveFormatKind(m_display->Format.KindBits) == fkUnformatted) {
        const AnsiString t = ReadInputString(input);
        if (t != m_display->NDUserText())
            m_display->SetNDUserText(t);
    } else {
        const double v = double(ReadInputAnalog(input));
        if (v != m_display->NDValue())
            m_display->SetNDValue(v);
    }
}

void TBTNumDisplay::Calculate()
{
    passValue(0);
}

void TBTNumDisplay::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    canvas.save();
    paintDisplayBox(canvas, cx() - 35, cy() - 32, cx() + 35, cy() + 6);
    if (ShowStates && m_display) {
        AnsiString t = m_display->CurrentText();
        // Strips leading blanks so that the four characters cut out below are significant ones: "
        // 12.5" becomes "12.5". A text of blanks alone has no first non-blank position, and the
        // whole text is then erased; without that test erase would be given npos as its count by
        // accident rather than by choice.
        t.erase(0, t.find_first_not_of(' ') == AnsiString::npos ? t.size() : t.find_first_not_of(' '));
        drawCentredText(canvas, cx(), cy() - 26, 25, kClLime, AnsiToQ(t.substr(0, 4)));
    } else {
        drawCentredText(canvas, cx(), cy() - 26, 25, kClSilver, QStringLiteral("1,23"));
    }
    canvas.restore();
}

void TBTNumDisplay::RefreshSymbol(QPainter& canvas)
{
    const AnsiString t = m_display ? m_display->CurrentText() : AnsiString();
    // Compares the shown text and not the input, so a change that the format hides, such as one in
    // a digit that is not displayed, causes no repaint.
    if (t != m_lastDrawn) {
        m_lastDrawn = t;
        PaintSymbol(canvas);
    }
    inherited::RefreshSymbol(canvas);
}

// ---- TBTLEDDisplay
// ------------------------------------------------------------------------------------------

void TBTLEDDisplay::Create()
{
    inherited::Create();
    // Widens the block to five pins. IN stays pin 0, the pin that Calculate hands to passValue, so
    // the value pin must remain first in NameInputs.
    SetInputCount(5);
    m_inputs = 5;
    ElementClassName = "TLEDDisplay";
    ShortName = "LD";
    HelpContext = 18044;
}

void TBTLEDDisplay::NameInputs()
{
    SetInputNames({"IN", "R", "G", "B", "EN"});
}

AnsiString TBTLEDDisplay::GetDisplayName() const
{
    return Lang3("LED-Display", "LED display", "Afficheur\rnumérique LED");
}

// Sets colour and on state before the value. If the element is a numeric display of another type
// the cast gives null, the colour part is skipped and the value is still passed on.
void TBTLEDDisplay::Calculate()
{
    auto* led = dynamic_cast<TLEDDisplay*>(m_display);
    if (led) {
        auto byte = [this](int i) {
            // Maps a level of 0 to 5 onto 0 to 255: level 1 gives 51 and level 5 gives 255. Levels
            // outside that range are clamped below, since a byte over 255 would spill into the
            // next colour when the three are added up.
            Extended c = ReadInputLevel(i) / 5 * 255;
            // Written as a negated comparison so that a NaN, for which c >= 0 is false, also ends
            // up as 0 and never reaches the conversion to int.
            if (!(c >= 0))
                c = 0;
            if (c > 255)
                c = 255;
            return int(RoundEven(c));
        };
        // Red is the lowest byte, then green, then blue. Levels 5, 1 and 0 on R, G and B give 255
        // + 256 * 51 = 13311, which is 0x0033FF.
        const TColor colour = TColor(byte(1) + 256 * byte(2) + 65536 * byte(3));
        if (colour != led->ActiveColour())
            led->SetActiveColour(colour);
        // EN is passed on at each pass without a comparison. A low EN does not stop the value from
        // being updated below.
        led->SetNDEingeschaltet(ReadInputLogic(4));
    }
    passValue(0);
}

// ---- TBTStrDisplay
// ------------------------------------------------------------------------------------------

void TBTStrDisplay::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ElementClassName = "TTDisplay";
    ShortName = "$DSP";
    HelpContext = 18042;
}

void TBTStrDisplay::NameInputs()
{
    SetInputNames({"$"});
}

AnsiString TBTStrDisplay::GetDisplayName() const
{
    return Lang3("$Display", "$Display", "$Afficheur");
}

void TBTStrDisplay::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_display = dynamic_cast<TNumDisplay*>(element);
}

// Shows a placeholder until the first Calculate reads a string that differs from it.
void TBTStrDisplay::ResetRun()
{
    if (m_display)
        m_display->SetNDUserText("$String");
}

void TBTStrDisplay::Calculate()
{
    if (!m_display)
        return;
    const AnsiString t = ReadInputString(0);
    if (t != m_display->NDUserText())
        m_display->SetNDUserText(t);
}

void TBTStrDisplay::PaintSymbol(QPainter& canvas)
{
    // Calls the TBTFront version by name, so the drawing of the classes in between is left out and
    // this box goes onto the plain symbol.
    TBTFront::PaintSymbol(canvas);
    canvas.save();
    paintDisplayBox(canvas, cx() - 35, cy() - 32, cx() + 35, cy() + 6);
    drawText(canvas, cx() - 23, cy() - 26, 25, true, kClSilver, QStringLiteral("$STR"));
    canvas.restore();
}

// ---- TBTTextDisplay
// -----------------------------------------------------------------------------------------

void TBTTextDisplay::Create()
{
    inherited::Create();
    SetInputCount(4);
    m_inputs = 4;
    ElementClassName = "TTDisplay";
    ShortName = "TD";
    HelpContext = 18035;
    HasPropertyPage = true;
}

void TBTTextDisplay::NameInputs()
{
    SetInputNames({"E0", "E1", "E2", "E3"});
}

AnsiString TBTTextDisplay::GetDisplayName() const
{
    return Lang3("Text-Display", "Text display", "Afficheur texte");
}

void TBTTextDisplay::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    if (m_display)
        m_display->SetTextTypedByUser(true);
}

void TBTTextDisplay::ResetRun()
{
    if (m_display)
        m_display->SetNDUserText(TranslateU("Text"));
}

void TBTTextDisplay::Calculate()
{
    if (!m_display)
        return;
    // The four pins form a binary number with E0 as the lowest bit, so E0 and E2 high give 1 + 4 =
    // 5 and select the text edited in the row "E = 5". The result lies between 0 and 15, which
    // matches the 16 entries of Texts; another pin would need a larger array and a new stream
    // layout.
    const int code = (ReadInputLogic(0) ? 1 : 0) + (ReadInputLogic(1) ? 2 : 0) + (ReadInputLogic(2) ? 4 : 0) +
                     (ReadInputLogic(3) ? 8 : 0);
    const AnsiString& t = Texts[std::size_t(code)];
    if (t != m_display->NDUserText())
        m_display->SetNDUserText(t);
}

void TBTTextDisplay::PaintSymbol(QPainter& canvas)
{
    TBTFront::PaintSymbol(canvas);
    canvas.save();
    paintDisplayBox(canvas, cx() - 35, cy() - 27, cx() + 35, cy() + 5);
    drawText(canvas, cx() - 25, cy() - 27, 32, true, kClSilver, QStringLiteral("TXT"));
    canvas.restore();
}

// Edits copies of the texts, the name and the flag, and writes them back only when the dialog ends
// with kPropOk, so that cancelling leaves the block as it was.
int TBTTextDisplay::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = 18035;
    std::array<AnsiString, 16> texts = Texts;
    page.AddCaptionRow(TranslateU("Text"));
    for (int i = 0; i < 16; ++i)
        page.AddEditRow("E = " + std::to_string(i), texts[std::size_t(i)], kTextLength, 180);
    AnsiString label = GetLabel();
    bool adjustable = AdjustableAtRunTime;
    // Name and run-time flag only in the editor, outside a run.
    const bool options = !RunActive() && !IsRuntimeMode();
    // The flag was stored before the dialog opens and is used again after it. The name and the
    // run-time setting are thus written back exactly when their rows were offered.
    if (options) {
        page.AddCaptionRow(TranslateU("Optionen"));
        page.AddEditRow("Name", label, 255, 120);
        page.AddCheckRow(TranslateU("Zur Laufzeit einstellbar"), adjustable);
    }
    const int result = page.ShowModal();
    if (result == kPropOk) {
        // Cuts each text to kTextLength, the length that the stream format below is built around.
        for (int i = 0; i < 16; ++i)
            Texts[std::size_t(i)] = texts[std::size_t(i)].substr(0, kTextLength);
        if (options) {
            SetLabel(label);
            AdjustableAtRunTime = adjustable;
        }
    }
    return result;
}

// The 16 texts follow the inherited data in index order, each written with the limit kTextLength +
// 1. LoadFromStream must read in the same order and with the same limit, or everything after the
// first difference is misread.
void TBTTextDisplay::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    for (const AnsiString& t : Texts)
        WriteCountedString(writer, t, kTextLength + 1);
}

void TBTTextDisplay::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    for (AnsiString& t : Texts)
        t = ReadCountedString(reader, kTextLength + 1);
}

// ---- TBTCounter
// ---------------------------------------------------------------------------------------------

void TBTCounter::Create()
{
    inherited::Create();
    SetInputCount(3);
    m_inputs = 3;
    m_outputs = 1;
    // Named with its class to go straight to the base setter, as the override below ignores its
    // argument.
    TIOBauteil::SetOutputCount(1);
    ElementClassName = "TCounter";
    ShortName = "CO";
    HelpContext = 18050;
}

void TBTCounter::SetOutputCount(int n)
{
    // Always exactly one output; a stored record asking for another count is refused on loading.
    if (OutputCount != 1)
        TIOBauteil::SetOutputCount(1);
}

void TBTCounter::NameInputs()
{
    SetInputNames({"|UP", "|DN", "/RST"});
}

void TBTCounter::NameOutputs()
{
    SetOutputNames({"Z"});
}

AnsiString TBTCounter::GetDisplayName() const
{
    return Lang3("Zähler", "Counter", "Compteur");
}

void TBTCounter::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_counter = dynamic_cast<TCounter*>(element);
}

// Does not change the count; the run starts from the value the counter element holds, and the
// output shows it before the first pass. Clearing the two remembered levels means that a pin
// already high at the start counts once it falls.
void TBTCounter::ResetRun()
{
    m_up = false;
    m_down = false;
    if (m_counter)
        WriteOutputAnalog(0, m_counter->CZaehlerstand());
    m_first = true;
}

// Counts on falling edges: a pin must have been high in the previous pass and be low now. Levels
// of 1, 1, 0, 0 on |UP over four passes therefore count once, in the third. If both pins fall in
// the same pass, CountUp runs before CountDown.
void TBTCounter::Calculate()
{
    const bool up = ReadInputLogic(0);
    const bool down = ReadInputLogic(1);
    const bool run = ReadInputLogic(2);
    if (!m_counter)
        return;
    if (m_first) {
        WriteOutputAnalog(0, m_counter->CZaehlerstand());
        m_first = false;
    }
    if (run) {
        if (m_up && !up)
            m_counter->CountUp();
        if (m_down && !down)
            m_counter->CountDown();
    } else {
        // /RST acts by level: while it is low the counter is set to Preset in each pass, and edges
        // are not counted.
        m_counter->SetCZaehlerstand(m_counter->Preset);
    }
    WriteOutputAnalog(0, m_counter->CZaehlerstand());
    // The levels are remembered during a reset too. A fall that happens while /RST is low is thus
    // used up and does not count after the release.
    m_up = up;
    m_down = down;
}

void TBTCounter::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    canvas.save();
    const TColor c = Selected ? kClRed : SymbolColor;
    canvas.setPen(QPen(WinColor(c), 2));
    canvas.setBrush(WinColor(c));
    canvas.drawRect(QRect(QPoint(cx() - 40, cy() - 31), QPoint(cx() + 40, cy() + 1)));
    AnsiString text = "0001";
    TColor colour = kClWhite;
    if (ShowStates && m_counter) {
        text = m_counter->ShownText();
        // Keeps the last four characters, so "12345" shows as "2345", and pads shorter texts with
        // zeros, so "7" shows as "0007". The loop below reads exactly four characters and relies
        // on this length.
        if (text.size() > 4)
            text = text.substr(text.size() - 4);
        while (text.size() < 4)
            text.insert(0, 1, '0');
        colour = kClLime;
    }
    // The digits start 3 pixels inside cells 20 pixels wide; the separators drawn below at cx -
    // 20, cx and cx + 20 mark the same cells.
    const int xs[4] = {cx() - 37, cx() - 17, cx() + 3, cx() + 23};
    for (int i = 0; i < 4; ++i)
        drawText(canvas, xs[i], cy() - 30, 30, true, colour, QString(QChar(text[std::size_t(i)])));
    canvas.setPen(QPen(WinColor(kClSilver), 1));
    for (int x : {cx() - 20, cx(), cx() + 20})
        canvas.drawLine(x, cy() - 31, x, cy() + 1);
    canvas.restore();
}

void TBTCounter::RefreshSymbol(QPainter& canvas)
{
    const AnsiString t = m_counter ? m_counter->ShownText() : AnsiString();
    if (t != m_lastDrawn) {
        m_lastDrawn = t;
        PaintSymbol(canvas);
    }
    inherited::RefreshSymbol(canvas);
}

// ---- TBT7Segment
// --------------------------------------------------------------------------------------------

void TBT7Segment::Create()
{
    inherited::Create();
    SetInputCount(7);
    SetOutputCount(0);
    m_inputs = 7;
    ElementClassName = "T7Segment";
    ShortName = "7Seg";
    HelpContext = 18045;
}

void TBT7Segment::NameInputs()
{
    SetInputNames({"a", "b", "c", "d", "e", "f", "g"});
}

AnsiString TBT7Segment::GetDisplayName() const
{
    return Lang3("7-Segment-\rAnzeige", "7-Segment \rDisplay", "Afficheur \r7 segments");
}

void TBT7Segment::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_segment = dynamic_cast<T7Segment*>(element);
}

// The digit must be blanked here, because with all inputs low the first Calculate finds the
// pattern 0 unchanged and returns without touching it.
void TBT7Segment::ResetRun()
{
    m_pattern = 0;
    if (m_segment) {
        for (int i = 0; i < 7; ++i)
            m_segment->Digit->SetSeg(i, false);
        m_segment->Digit->update();
    }
}

// Packs the pins into bits, pin a as bit 0 up to pin g as bit 6. With b and c high the pattern is
// 2 + 4 = 6, which lights the two right-hand segments.
void TBT7Segment::Calculate()
{
    int pattern = 0;
    for (int i = 0; i < 7; ++i)
        if (ReadInputLogic(i))
            pattern |= 1 << i;
    if (pattern == m_pattern)
        return;
    if (m_segment) {
        TLcdDisplay* d = m_segment->Digit;
        // Writes the segment states directly and rebuilds the digit once after the loop, so that a
        // change of several segments costs one rebuild. BuildDigits has to come after the last
        // state is stored.
        for (int i = 0; i < 7; ++i)
            d->Segs[i] = (pattern >> i) & 1;
        d->BuildDigits();
        d->update();
        ++Rebuilds;
    }
    // Stored even without a panel element, since the symbol draws its lit segments from this
    // pattern.
    m_pattern = pattern;
}

void TBT7Segment::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int x = cx(), y = cy();
    // Both tables follow the bit order of the pattern: top, upper right, lower right, bottom,
    // lower left, upper left, middle. An entry moved in one table must move in the other.
    const QLine lines[7] = {
        {x - 25, y - 78, x + 25, y - 78}, {x + 31, y - 72, x + 31, y - 12}, {x + 31, y, x + 31, y + 60},
        {x - 25, y + 66, x + 25, y + 66}, {x - 31, y, x - 31, y + 60},      {x - 31, y - 72, x - 31, y - 12},
        {x - 25, y - 6, x + 25, y - 6},
    };
    const QPoint letters[7] = {{x - 6, y - 110}, {x + 39, y - 48}, {x + 39, y + 12}, {x - 6, y + 68},
                               {x - 51, y + 12}, {x - 51, y - 48}, {x - 6, y - 44}};
    canvas.save();
    for (int i = 0; i < 7; ++i) {
        const bool lit = ShowStates && ((m_pattern >> i) & 1);
        canvas.setPen(QPen(WinColor(lit ? kClLime : kClGray), 6));
        canvas.drawLine(lines[i]);
        drawText(canvas, letters[i].x(), letters[i].y(), 30, false, Selected ? kClRed : kClGray,
                 QString(QChar('a' + i)));
    }
    canvas.restore();
}

void TBT7Segment::RefreshSymbol(QPainter& canvas)
{
    if (m_pattern != m_lastDrawn) {
        m_lastDrawn = m_pattern;
        PaintSymbol(canvas);
    }
    inherited::RefreshSymbol(canvas);
}

// ---- TBTHexDisplay
// ------------------------------------------------------------------------------------------

void TBTHexDisplay::Create()
{
    inherited::Create();
    SetInputCount(4);
    SetOutputCount(0);
    m_inputs = 4;
    ElementClassName = "THexDisplay";
    ShortName = "HD";
    HelpContext = 18040;
}

void TBTHexDisplay::NameInputs()
{
    SetInputNames({"E0", "E1", "E2", "E3"});
}

AnsiString TBTHexDisplay::GetDisplayName() const
{
    return Lang3("HEX-Display", "HEX display", "Afficheur HEX");
}

void TBTHexDisplay::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_hex = dynamic_cast<THexDisplay*>(element);
}

void TBTHexDisplay::ResetRun()
{
    if (m_hex)
        m_hex->SetStand(0);
}

void TBTHexDisplay::Calculate()
{
    // Same weighting as in the text display: E1 and E3 high give 2 + 8 = 10, shown as A.
    const int code = (ReadInputLogic(0) ? 1 : 0) + (ReadInputLogic(1) ? 2 : 0) + (ReadInputLogic(2) ? 4 : 0) +
                     (ReadInputLogic(3) ? 8 : 0);
    if (m_hex && code != m_hex->Stand())
        m_hex->SetStand(code);
}

void TBTHexDisplay::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    canvas.save();
    paintDisplayBox(canvas, cx() - 26, cy() - 62, cx() + 26, cy());
    if (ShowStates && m_hex)
        drawText(canvas, cx() - 15, cy() - 62, 64, true, kClLime,
                 QString(QChar("0123456789ABCDEF"[m_hex->Stand() & 15])));
    else
        drawText(canvas, cx() - 15, cy() - 62, 64, true, kClSilver, QStringLiteral("F"));
    drawText(canvas, cx() - 28, cy() + 5, 32, false, kClGray, QStringLiteral("HEX"));
    canvas.restore();
}

void TBTHexDisplay::RefreshSymbol(QPainter& canvas)
{
    // Uses 0 as the character when no element is attached.
    const char c = m_hex ? m_hex->ShownChar() : 0;
    if (c != m_lastDrawn) {
        m_lastDrawn = c;
        PaintSymbol(canvas);
    }
    inherited::RefreshSymbol(canvas);
}

// ---- TBTASCII_Display
// ---------------------------------------------------------------------------------------

void TBTASCII_Display::Create()
{
    inherited::Create();
    SetInputCount(10);
    SetOutputCount(0);
    m_inputs = 10;
    ElementClassName = "TASCII_Display";
    ShortName = "ASCII";
    HelpContext = 18090;
}

void TBTASCII_Display::NameInputs()
{
    SetInputNames({"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "CLK", "/CLR"});
}

AnsiString TBTASCII_Display::GetDisplayName() const
{
    return Lang3("ASCII-Display", "ASCII display", "Afficheur ASCII");
}

void TBTASCII_Display::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_ascii = dynamic_cast<TASCII_Display*>(element);
}

// Clearing the remembered clock means that a CLK already high in the first pass is taken as a
// rising edge and latches the data pins.
void TBTASCII_Display::ResetRun()
{
    if (m_ascii && !m_ascii->Lines().empty())
        m_ascii->Clear();
    m_latched = 0;
    m_clock = false;
}

// Works in two steps: the rising edge of CLK latches D0 to D7, and the falling edge puts the
// latched character on the display. Data changes while CLK stays high have no effect. D0 and D6
// high give 1 + 64 = 65, the letter A.
void TBTASCII_Display::Calculate()
{
    const bool clock = ReadInputLogic(8);
    // /CLR low takes priority over the clock. It also drops a latched character, so a later
    // falling edge puts out nothing.
    if (!ReadInputLogic(9)) {
        if (m_ascii && !m_ascii->Lines().empty())
            m_ascii->Clear();
        m_latched = 0;
        // The clock is followed during the clear, so that releasing /CLR while CLK is high is not
        // mistaken for a rising edge.
        m_clock = clock;
        return;
    }
    if (clock == m_clock)
        return;
    m_clock = clock;
    if (clock) {
        m_latched = 0;
        for (int i = 0; i < 8; ++i)
            if (ReadInputLogic(i))
                m_latched |= 1 << i;
    } else if (m_latched != 0 && m_ascii) {
        m_ascii->PutChar(m_latched);
    }
}

void TBTASCII_Display::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    canvas.save();
    paintDisplayBox(canvas, cx() - 35, cy() - 27, cx() + 35, cy() + 5);
    drawText(canvas, cx() - 25, cy() - 27, 32, true, kClSilver, QStringLiteral("TXT"));
    canvas.restore();
}

// ---- TBTLedBar, TBTLeuchtbalken
// ---------------------------------------------------------------------------

void TBTLedBar::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ElementClassName = "TLEDBAR";
    ShortName = "LB";
    HelpContext = 18020;
}

void TBTLedBar::NameInputs()
{
    SetInputNames({""});
}

AnsiString TBTLedBar::GetDisplayName() const
{
    return Lang3("LED-Bar", "LED bar", "Bar-Graph Led");
}

void TBTLedBar::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    // The cast goes to the common base class, so the same code can drive the LED bar and the light
    // bar.
    m_bar = dynamic_cast<TBarElement*>(element);
}

void TBTLedBar::ResetRun()
{
    // The same value goes to the bar below, so m_last and the bar agree, and any other first
    // reading is passed on.
    m_last = -1e8L;
    if (!m_bar)
        return;
    // With both timers off the bar empties at once; restoring peak hold moves the peak out of the bar.
    const int attack = m_bar->LEDAttack(), decay = m_bar->LEDDecay();
    auto* leds = dynamic_cast<TLEDBAR*>(m_bar);
    const bool peak = leds && leds->LEDPeakHold();
    m_bar->SetLEDAttack(0);
    m_bar->SetLEDDecay(0);
    if (leds)
        leds->SetLEDPeakHold(false);
    m_bar->SetWert(-1e8L);
    m_bar->SetLEDAttack(attack);
    m_bar->SetLEDDecay(decay);
    if (leds)
        leds->SetLEDPeakHold(peak);
}

void TBTLedBar::Calculate()
{
    const Extended v = ReadInputAnalog(0);
    if (v != m_last) {
        if (m_bar)
            m_bar->SetWert(v);
        m_last = v;
    }
}

void TBTLedBar::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    canvas.save();
    canvas.setPen(QPen(WinColor(Selected ? kClRed : kClGray), 1));
    // The lowest byte is red, so these are two green lamps, a yellow one and a red one.
    const TColor fills[4] = {0x008000, 0x008000, 0x00FFFF, 0x0000FF};
    const int xs[4] = {cx() - 30, cx() - 10, cx() + 10, cx() + 30};
    for (int i = 0; i < 4; ++i) {
        canvas.setBrush(WinColor(fills[i]));
        canvas.drawEllipse(QRect(QPoint(xs[i] - 8, cy() - 22), QPoint(xs[i] + 8, cy() - 6)));
    }
    canvas.restore();
}

void TBTLeuchtbalken::Create()
{
    // Pins and their names are taken over from the inherited class; only the panel element, the
    // short name and the help page differ.
    inherited::Create();
    ElementClassName = "TLeuchtbalken";
    ShortName = "LE";
    HelpContext = 18025;
}

AnsiString TBTLeuchtbalken::GetDisplayName() const
{
    return Lang3("Leuchtbalken", "Luminous row", "Rampe lumineuse");
}

void TBTLeuchtbalken::PaintSymbol(QPainter& canvas)
{
    // Skips the inherited symbol, whose four lamps would otherwise appear under the bar.
    TBTDisplayBase::PaintSymbol(canvas);
    canvas.save();
    canvas.setPen(QPen(WinColor(kClGray), 1));
    canvas.setBrush(WinColor(kClLime));
    canvas.drawRect(QRect(QPoint(cx() - 30, cy() - 22), QPoint(cx() + 14, cy() - 7)));
    canvas.setBrush(WinColor(kClRed));
    canvas.drawRect(QRect(QPoint(cx() + 15, cy() - 22), QPoint(cx() + 29, cy() - 7)));
    canvas.restore();
}

// ---- TBTZeiger
// ----------------------------------------------------------------------------------------------

void TBTZeiger::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ElementClassName = "TMeter";
    ShortName = "M";
    HelpContext = 18055;
}

void TBTZeiger::NameInputs()
{
    SetInputNames({""});
}

AnsiString TBTZeiger::GetDisplayName() const
{
    return Lang3("Zeigerinstrument", "Meter", "Afficheur\ranalogique");
}

void TBTZeiger::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    m_meter = dynamic_cast<TMeter*>(element);
}

void TBTZeiger::ResetRun()
{
    // Matches the value given to the meter, so a first reading of 0 counts as a change and moves
    // the pointer.
    m_last = -1e8L;
    if (m_meter)
        m_meter->SetMWert(-1e8); // the pointer goes to the start end
}

void TBTZeiger::Calculate()
{
    const Extended v = ReadInputAnalog(0);
    if (v != m_last) {
        if (m_meter)
            m_meter->SetMWert(double(v));
        // Counts changed readings, whether or not a meter is attached.
        ++Passes;
        m_last = v;
    }
}

void TBTZeiger::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    canvas.save();
    canvas.setPen(QPen(WinColor(Selected ? kClRed : kClBlack), 2));
    canvas.setBrush(WinColor(Selected ? kClRed : kClWhite));
    canvas.drawRect(QRect(QPoint(cx() - 32, cy() - 34), QPoint(cx() + 32, cy() + 6)));
    canvas.setPen(QPen(WinColor(kClSilver), 2));
    canvas.setBrush(Qt::NoBrush);
    // The upper arc from (cx + 25, cy - 10) to (cx - 25, cy - 10) in the box (cx - 25, cy - 22)-(cx + 25, cy + 16).
    const QRectF box(QPointF(cx() - 25, cy() - 22), QPointF(cx() + 25, cy() + 16));
    const double ry = box.height() / 2, cyBox = box.center().y();
    // Finds the angle at which the ellipse reaches the height cy - 10. The box is 38 high, so ry
    // is 19 and its centre lies at cy - 3; asin(7 / 19) is about 21.6 degrees. The clamp keeps the
    // argument within the domain of asin if the box is changed.
    const double a = std::asin(std::clamp((cyBox - (cy() - 10)) / ry, -1.0, 1.0)) * 180 / 3.14159265358979323846;
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from the right. The arc starts
    // at 345 and spans 2188, about 136.8 degrees, which leaves the same angle free on both sides.
    canvas.drawArc(box, int(a * 16), int((180 - 2 * a) * 16));
    canvas.drawLine(cx(), cy() + 2, cx() - 18, cy() - 20);
    canvas.restore();
}

// ---- registration
// -------------------------------------------------------------------------------------------

void RegisterDisplayClasses()
{
    RegisterClass<TNumDisplay>();
    RegisterClass<TTDisplay>();
    RegisterClass<TLEDDisplay>();
    RegisterClass<T7Segment>();
    RegisterClass<THexDisplay>();
    RegisterClass<TCounter>();
    RegisterClass<TASCII_Display>();
    RegisterClass<TLEDBAR>();
    RegisterClass<TLeuchtbalken>();
    RegisterClass<TBTLedBar>();
    RegisterClass<TMeter>();
    RegisterClass<TBTZeiger>();
    RegisterClass<TBTLeuchtbalken>();
    RegisterClass<TBTNumDisplay>();
    RegisterClass<TBTLEDDisplay>();
    RegisterClass<TBTStrDisplay>();
    RegisterClass<TBTTextDisplay>();
    RegisterClass<TBTCounter>();
    RegisterClass<TBT7Segment>();
    RegisterClass<TBTHexDisplay>();
    RegisterClass<TBTASCII_Display>();
}

} // namespace mx
