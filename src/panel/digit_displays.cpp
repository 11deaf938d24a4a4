/*
 * Draws digits, a hex character, a counter and a scrolling text field as panel elements, and
 * saves, edits and reloads them. TLcdDisplay paints ready-made digit images, which BuildDigits
 * renders again when a size, colour or segment changes; T7Segment wraps one such display and fits
 * it into its frame. THexDisplay and TCounter paint their text themselves, and the count is set
 * through SetCZaehlerstand, which wraps it and repaints the changed cells. TASCII_Display feeds
 * characters into a read-only memo. An element's save and load methods must keep the same field
 * order, because the records carry no field names.
 */
#include "panel/digit_displays.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/fitted_text.h"
#include "panel/leds.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(T7Segment)
MX_CLASS_IMPL(THexDisplay)
MX_CLASS_IMPL(TCounter)
MX_CLASS_IMPL(TASCII_Display)

const std::uint8_t kLcdDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// ---- TLcdDisplay
// --------------------------------------------------------------------------------------------

TLcdDisplay::TLcdDisplay(QWidget* parent) : QWidget(parent)
{
    resize(168, 36);
    // Cleared for one pass, so that BuildDigits renders all ten digit images; once it is set
    // again, later rebuilds renew image 0 alone, from Segs.
    BisteSeg7 = false;
    BuildDigits();
    BisteSeg7 = true;
}

void TLcdDisplay::SetNumDigits(int n)
{
    m_numDigits = n;
    update();
}

void TLcdDisplay::SetValue(int v)
{
    m_value = v;
    update();
}

void TLcdDisplay::SetDigitHeight(int v)
{
    m_digitHeight = v;
    BuildDigits();
    update();
}

void TLcdDisplay::SetDigitWidth(int v)
{
    m_digitWidth = v;
    BuildDigits();
    update();
}

void TLcdDisplay::SetDigitLineWidth(int v)
{
    m_lineWidth = v;
    BuildDigits();
    update();
}

// Rebuilds the images but asks for no repaint, unlike the other colour setters; the caller has to
// call update() to show the change at once.
void TLcdDisplay::SetBackgroundColor(TColor c)
{
    m_background = c;
    BuildDigits();
}

void TLcdDisplay::SetLightOnColor(TColor c)
{
    m_on = c;
    BuildDigits();
    update();
}

void TLcdDisplay::SetLightOffColor(TColor c)
{
    m_off = c;
    BuildDigits();
    update();
}

// An unchanged segment returns early, because a rebuild draws the whole digit again. As with the
// background, no repaint is requested here.
void TLcdDisplay::SetSeg(int i, bool on)
{
    if (Segs[i] == on)
        return;
    Segs[i] = on;
    BuildDigits();
}

// Works out the colour of each segment, then draws the digit images from seven polygons. With
// BisteSeg7 set, one image is made from Segs; otherwise ten are made from the digit masks, where
// bit s lights segment s.
void TLcdDisplay::BuildDigits()
{
    const int count = BisteSeg7 ? 1 : 10;
    for (int d = 0; d < count; ++d)
        for (int s = 0; s < 7; ++s) {
            const bool lit = BisteSeg7 ? Segs[s] : ((kLcdDigitSegments[d] >> s) & 1) != 0;
            m_colours[d][s] = lit ? m_on : m_off;
        }
    const int dw = m_digitWidth, dh = m_digitHeight, lw = m_lineWidth;
    // h is the height of the middle bar's centre line and l half the line thickness. With a height
    // of 60 and a line width of 8 the middle bar reaches from 26 to 34.
    const int h = dh / 2, l = lw / 2;
    // No image can be drawn without a positive size, so the former images stay; the colours above
    // are already renewed for the next rebuild.
    if (dw <= 0 || dh <= 0)
        return;
    // Segment polygons in the order a, f, b, g, e, c, d; each entry names its segment index.
    struct Poly {
        int seg;
        std::vector<QPoint> pts;
    };
    // Neighbouring polygons share their slanted edges. For a width of 28 and a line width of 8,
    // the top bar runs from (0,0) to (27,0) and narrows to (20,7) and (7,7), where the upper side
    // bars join it.
    const Poly polys[7] = {
        {0, {{0, 0}, {dw - 1, 0}, {dw - lw, lw - 1}, {lw - 1, lw - 1}}},
        {5, {{0, 0}, {lw - 1, lw - 1}, {lw - 1, h - l}, {0, h}}},
        {1, {{dw - 1, 0}, {dw - 1, h}, {dw - lw, h - l}, {dw - lw, lw - 1}}},
        {6, {{0, h}, {lw - 1, h - l}, {dw - lw, h - l}, {dw - 1, h}, {dw - lw, h + l}, {lw - 1, h + l}}},
        {4, {{0, h}, {lw - 1, h + l}, {lw - 1, dh - lw}, {0, dh - 1}}},
        {2, {{dw - 1, h}, {dw - 1, dh - 1}, {dw - lw, dh - lw}, {dw - lw, h + l}}},
        {3, {{0, dh - 1}, {lw - 1, dh - lw}, {dw - lw, dh - lw}, {dw - 1, dh - 1}}},
    };
    for (int d = 0; d < count; ++d) {
        QImage img(dw, dh, QImage::Format_RGB32);
        img.fill(WinColor(m_background));
        QPainter p(&img);
        // Outlining in the background colour leaves a thin gap between segments that touch, so
        // that lit neighbours do not run together.
        p.setPen(QPen(WinColor(m_background), 1));
        for (const Poly& poly : polys) {
            p.setBrush(WinColor(m_colours[d][poly.seg]));
            p.drawPolygon(poly.pts.data(), int(poly.pts.size()));
        }
        m_images[d] = img;
    }
}

void TLcdDisplay::paintEvent(QPaintEvent*)
{
    // The cell width below is divided by this number, so zero must not get past here.
    if (m_numDigits <= 0)
        return;
    AnsiString text = std::to_string(m_value);
    // Leading zeros fill the unused cells: 42 on four digits becomes "0042".
    if (int(text.size()) < m_numDigits)
        text.insert(0, std::size_t(m_numDigits) - text.size(), '0');
    QImage off(size(), QImage::Format_RGB32);
    off.fill(WinColor(m_background));
    {
        QPainter p(&off);
        // The width is split into equal cells, and x starts where the digit is centred in the
        // first one. With a width of 168, four digits and a digit width of 20, cells are 42 wide
        // and the digits start at 11, 53, 95 and 137.
        const int a = width() / m_numDigits;
        const int top = (height() - m_digitHeight) / 2;
        int x = (a - m_digitWidth) / 2;
        for (int i = 0; i < m_numDigits && i < int(text.size()); ++i) {
            const char c = text[std::size_t(i)];
            // A negative value has no digit image for its sign: the cell stays empty.
            if (c >= '0' && c <= '9')
                p.drawImage(x, top, m_images[c - '0']);
            x += a;
        }
    }
    QPainter(this).drawImage(0, 0, off);
}

// ---- T7Segment
// ----------------------------------------------------------------------------------------------

T7Segment::T7Segment()
{
    // Created before the resize below, because resizeEvent uses Digit without a test. It ignores
    // the mouse, so clicks reach the element itself.
    Digit = new TLcdDisplay(this);
    Digit->setAttribute(Qt::WA_TransparentForMouseEvents);
    Digit->SetNumDigits(1);
    Digit->SetBackgroundColor(kClBlack);
    BevelOuter = bvNone;
    BevelWidth = 1;
    StoreHintergrundFarbe(kClBlack);
    SetFrameColor(kClBlack);
    setMinimumSize(10, 16);
    resize(32, 64);
    Hint = Lang3("7-Segment-Anzeige", "7 segment display", "Afficheur 7 segments");
}

// Fits the digit into the frame with 2 px to spare on each side, as paintEvent centres it. An
// element of 32 x 64 with no frame gets a digit of 28 x 60 and a line width of 64 / 10 + 2 = 8.
void T7Segment::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    const int f = FrameWidth();
    Digit->setGeometry(f, f, width() - 2 * f, height() - 2 * f);
    Digit->SetDigitHeight(height() - 2 * f - 4);
    Digit->SetDigitWidth(width() - 2 * f - 4);
    Digit->SetDigitLineWidth((height() - 2 * f) / 10 + 2);
}

void T7Segment::SetHintergrundFarbe(TColor c)
{
    // Skipped when the colour is the same, which saves a rebuild; update() is needed because
    // SetBackgroundColor does not repaint.
    if (Digit && c != Digit->BackgroundColor()) {
        Digit->SetBackgroundColor(c);
        Digit->update();
    }
    TFP_Element::SetHintergrundFarbe(c);
}

void T7Segment::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
    WriteRaw32(w, std::int32_t(Digit->LightOnColor()));
    WriteRaw32(w, std::int32_t(Digit->LightOffColor()));
}

void T7Segment::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int w = r.ReadInteger();
    const int h = r.ReadInteger();
    // Both numbers are read before the test, so that the reader stands at the colours even when a
    // size of zero or less is ignored.
    if (w > 0 && h > 0)
        resize(w, h);
    Digit->SetLightOnColor(TColor(ReadRaw32(r)));
    Digit->SetLightOffColor(TColor(ReadRaw32(r)));
}

int T7Segment::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18045;
    // The colours go straight into the digit painter; they show at its next rebuild.
    TColor on = Digit->LightOnColor(), off = Digit->LightOffColor();
    page.AddColorRow("Segment [H]", on);
    page.AddColorRow("Segment [L]", off);
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    // The rows edit the copies on and off, so any result other than OK leaves the digit's colours
    // as they were.
    if (result == kPropOk) {
        Digit->SetLightOnColor(on);
        Digit->SetLightOffColor(off);
    }
    return result;
}

// ---- THexDisplay
// --------------------------------------------------------------------------------------------

THexDisplay::THexDisplay()
{
    resize(21, 26);
    BevelOuter = bvLowered;
    BevelWidth = 1;
    StoreHintergrundFarbe(kClBlack);
    SetFrameColor(kClBlack);
    Hint = Lang3("HEX-Display", "HEX display", "Afficheur HEX");
}

void THexDisplay::SetStand(int v)
{
    m_stand = v;
    update();
}

void THexDisplay::SetZeichenFarbe(TColor c)
{
    m_colour = c;
    update();
}

void THexDisplay::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    // A value outside 0 to 15 has no character, so the last one shown stays; 11 gives 'B'.
    if (m_stand >= 0 && m_stand <= 15)
        m_char = "0123456789ABCDEF"[m_stand];
    const int f = FrameWidth();
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    // Qt wants a pixel size above zero, which a display no taller than its frame would not give.
    font.setPixelSize(std::max(1, height() - 2 * f));
    const QString q = QString(QChar(m_char));
    // A display narrower than its digit draws it smaller, whole, a pixel clear of each side.
    if (!FitFontToWidth(font, width() - 2 * f - 2, [&q](const QFont& candidate) {
            return QFontMetrics(candidate).horizontalAdvance(q);
        })) {
        DrawNoFitDashes(p, rect().adjusted(f, f, -f, -f), WinColor(m_colour));
        return;
    }
    const QFontMetrics fm(font);
    const int tw = fm.horizontalAdvance(q);
    const int th = fm.height();
    p.save();
    p.setFont(font);
    p.setPen(WinColor(m_colour));
    // drawText takes the baseline, not the top edge, so the ascent is added to the top of the
    // centred line.
    p.drawText((width() - tw) / 2, (height() - th) / 2 + fm.ascent(), q);
    p.restore();
}

void THexDisplay::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw32(w, std::int32_t(m_colour));
    WriteRaw32(w, std::int32_t(HintergrundFarbe()));
}

void THexDisplay::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    m_colour = TColor(ReadRaw32(r));
    StoreHintergrundFarbe(TColor(ReadRaw32(r)));
    update();
}

int THexDisplay::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18040;
    page.AddColorRow(TranslateU("Farbe"), m_colour);
    if (!BackgroundFromPanel)
        AddBackgroundColourRow(page, *this);
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    // Needed whatever the result, since the page works on m_colour itself, not on a copy.
    update();
    return result;
}

// ---- TCounter
// -----------------------------------------------------------------------------------------------

namespace {

// Largest count for a number of digits: 3 gives 1000 - 1 = 999. SetCStellen keeps the number
// within 1 to 8, and 99999999 still fits an int.
int counterMax(int digits)
{
    int m = 1;
    for (int i = 0; i < digits; ++i)
        m *= 10;
    return m - 1;
}

// The values are positions in HotkeyNames, so both lists must keep the same order.
enum CounterAction : int { caNone = 0, caZero = 1, caPreset = 2, caUp = 3, caDown = 4 };

} // namespace

TCounter::TCounter()
{
    BevelOuter = bvLowered;
    BevelInner = bvLowered;
    StoreHintergrundFarbe(kClBlack);
    SetFrameColor(kClBlack);
    m_font = QFont(QStringLiteral("ARIAL"));
    m_font.setBold(true);
    Hint = Lang3("Zähler", "Counter", "Compteur");
    CreateHotkeys(10, [this](THotkey& h) { hotkey(h); });
    HotkeyNames = {" ---", "= NUL", "= RST", "= INC", "= DEC"};
    // The height is set first, as fitWidth derives the font and the width from it.
    resize(width(), 32);
    fitWidth();
    refresh();
}

void TCounter::hotkey(THotkey& h)
{
    switch (h.ListIndex()) {
    case caZero:
        SetCZaehlerstand(0);
        break;
    case caPreset:
        SetCZaehlerstand(Preset);
        break;
    case caUp:
        CountUp();
        break;
    case caDown:
        CountDown();
        break;
    default:
        break;
    }
}

// Sets the count and wraps it at both ends: with three digits 1000 becomes 0 and -1 becomes 999.
// This is no modulo, as anything above the maximum goes to 0. An unchanged value returns without a
// repaint.
void TCounter::SetCZaehlerstand(int v)
{
    if (v == m_count)
        return;
    const int max = counterMax(m_digits);
    if (v > max)
        v = 0;
    else if (v < 0)
        v = max;
    m_count = v;
    refresh();
}

void TCounter::SetCStellen(int n)
{
    m_digits = std::clamp(n, 1, 8);
    SetCZaehlerstand(m_count);
    fitWidth();
}

// Lines the count up on the right and fills with zeros. For 42 on four digits m is 2, so i runs
// -2, -1, 0, 1 and the text is "0042"; a longer number would show its last digits.
AnsiString TCounter::ShownText() const
{
    const AnsiString d = std::to_string(m_count);
    const int m = int(d.size());
    AnsiString t;
    for (int k = 0; k < m_digits; ++k) {
        const int i = k + m - m_digits;
        t += i < 0 ? '0' : d[std::size_t(i)];
    }
    return t;
}

// Left edge of cell k, measured from inside the frame; k = m_digits gives the right end. Taking
// each edge from the full width keeps rounding errors from adding up: 50 px and 3 digits give
// edges 0, 17, 33, 50.
int TCounter::CellX(int k) const
{
    const int f = FrameWidth();
    return int(RoundEven(double(width() - 2 * f) / m_digits * k));
}

// Repaints the cells whose digit differs from m_lastText: going from 0129 to 0130 touches the last
// two. Without a former text, or with one shorter than the digits, the whole element is repainted.
void TCounter::refresh()
{
    AnsiString t = std::to_string(m_count);
    if (int(t.size()) < m_digits)
        t.insert(0, std::size_t(m_digits) - t.size(), '0');
    const int f = FrameWidth();
    LastInvalidated = QRegion();
    if (int(m_lastText.size()) < m_digits) {
        LastInvalidated = QRegion(rect());
    } else {
        for (int k = 0; k < m_digits; ++k)
            if (std::size_t(k) >= t.size() || t[std::size_t(k)] != m_lastText[std::size_t(k)])
                LastInvalidated += QRect(QPoint(f + CellX(k), f), QPoint(f + CellX(k + 1) - 1, height() - f - 1));
    }
    m_lastText = t;
    if (!LastInvalidated.isEmpty())
        update(LastInvalidated);
}

// Derives the font from the height and the width from the font, with 2 px to spare per digit. A
// digit 15 px wide, four digits and a frame of 2 give 17 * 4 + 4 - 1 = 71.
void TCounter::fitWidth()
{
    // The resize below comes back here through resizeEvent; the flag ends that recursion.
    if (m_fitting)
        return;
    m_fitting = true;
    const int f = FrameWidth();
    // The digits' line fills the cell's height: a font taller than Arial for its size keeps them whole.
    FitFontToCell(m_font, height() - 2 * f);
    const int w = QFontMetrics(m_font).horizontalAdvance(QChar('5'));
    resize((w + 2) * m_digits + 2 * f - 1, height());
    m_fitting = false;
}

// Whatever width was asked for is replaced by the one that suits the height and the digits.
void TCounter::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    fitWidth();
}

void TCounter::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int f = FrameWidth();
    const int h = height() - 2 * f;
    const bool transparent = GetBisteTransparent();
    const AnsiString text = ShownText();
    p.save();
    // CellX counts from inside the frame, so the origin moves there.
    p.translate(f, f);
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    for (int k = 0; k < m_digits; ++k) {
        const int x0 = CellX(k), x1 = CellX(k + 1);
        if (!transparent)
            p.fillRect(QRect(x0, 0, x1 - x0, h), WinColor(HintergrundFarbe()));
        p.setPen(WinColor(DigitColour));
        p.drawText(x0 + 1, fm.ascent(), QString(QChar(text[std::size_t(k)])));
        // The divider takes the last pixel column of the cell before, which is already filled, so
        // no later fill covers it.
        if (!transparent && k > 0) {
            p.setPen(WinColor(FrameColor()));
            p.drawLine(x0 - 1, 0, x0 - 1, h);
        }
    }
    p.restore();
}

void TCounter::SetBisteTransparent(bool b)
{
    TFP_Element::SetBisteTransparent(b);
}

void TCounter::EditFrameAndBackground()
{
    TFP_Element::EditFrameAndBackground();
    // The dialog may have changed the frame width, which goes into both the font size and the
    // element's width.
    fitWidth();
}

void TCounter::ResetToDefault()
{
    SetCZaehlerstand(Preset);
}

void TCounter::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw16(w, m_digits);
    WriteRaw32(w, Preset);
    WriteRaw16(w, height());
    WriteRaw16(w, width());
    w.WriteInteger(std::int32_t(DigitColour));
}

// Reads all fields before applying them. The digits come before the preset, because the count
// wraps at the maximum they give. The size comes last: its height counts, while fitWidth works out
// the width anew.
void TCounter::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int digits = StoredChoice(ReadRaw16(r), 1, 8, UnknownChoice::Refuse, TranslateU("Stellen"));
    Preset = ReadRaw32(r);
    const int h = ReadRaw16(r);
    const int w = ReadRaw16(r);
    // Records below version 40 hold no digit colour and get white.
    DigitColour = version >= 40 ? TColor(r.ReadInteger()) : TColor(0xFFFFFF);
    SetCStellen(digits);
    SetCZaehlerstand(Preset);
    if (w > 0 && h > 0)
        resize(w, h);
    update();
}

int TCounter::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18050;
    // Digits and preset are edited as copies, so they can be dropped on Cancel and the preset text
    // checked first.
    int digits = m_digits;
    AnsiString preset = std::to_string(Preset);
    page.AddSpinRow(TranslateU("Stellen"), digits, 1, 8, 64);
    page.AddEditRow(TranslateU("Vorgabe"), preset, 8, 64);
    page.AddColorRow(TranslateU("Farbe"), DigitColour);
    if (!BackgroundFromPanel)
        AddBackgroundColourRow(page, *this);
    page.AddCaptionRow(TranslateU("Hotkeys"));
    int n = 1;
    for (THotkey& hk : Hotkeys)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(n++), hk, HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    // Cancel leaves the count where it is, also while the panel is edited: the next run may start from it.
    if (result != kPropOk)
        return result;
    const std::int32_t presetBefore = Preset;
    try {
        std::size_t used = 0;
        const long v = std::stol(preset, &used);
        // The whole text must be a number: for "12x" stol uses 2 of 3 characters and the preset
        // stays. The range test matters where long is wider than 32 bits; text with no number, or
        // one too large for long, throws instead.
        if (used == preset.size() && v >= INT32_MIN && v <= INT32_MAX)
            Preset = std::int32_t(v);
    } catch (const std::exception&) {
        // not an integer: the preset stays
    }
    // Comes before the preset is applied, so that the count wraps at the new maximum.
    SetCStellen(digits);
    // Only a new preset sets the count in the editor: an OK that left the preset alone keeps the count (the last
    // run's, which the next run may start from).
    if (userEdit && Preset != presetBefore)
        SetCZaehlerstand(Preset);
    // One step up and one back gets past the early return for an unchanged count, so the display
    // is refreshed. The count ends where it was, also at the limit: with two digits 99 goes to 0
    // and back to 99.
    const int c = m_count;
    SetCZaehlerstand(c + 1);
    SetCZaehlerstand(m_count - 1);
    return result;
}

void TCounter::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    file.WriteInteger(AnsiToQ(prefix + "." + ElementName), QStringLiteral("Count"), m_count);
}

// With checkOnly it just tells whether a count is stored and changes nothing. Otherwise a missing
// entry falls back to the present count, and a stored one that exceeds the digits wraps like any
// other.
bool TCounter::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly)
        return file.ValueExists(section, QStringLiteral("Count"));
    SetCZaehlerstand(file.ReadInteger(section, QStringLiteral("Count"), m_count));
    update();
    return true;
}

// ---- TASCII_Display
// -----------------------------------------------------------------------------------------

namespace {

// Read-only memo whose double click reaches the element.
class AsciiMemo : public QPlainTextEdit {
public:
    explicit AsciiMemo(QWidget* parent) : QPlainTextEdit(parent) {}

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // The position is mapped through global coordinates, since the parent has its own origin.
        // sendEvent delivers at once, so the event may live on the stack.
        QMouseEvent copy(e->type(), parentWidget()->mapFromGlobal(e->globalPosition()), e->globalPosition(),
                         e->button(), e->buttons(), e->modifiers());
        QCoreApplication::sendEvent(parentWidget(), &copy);
    }
};

} // namespace

TASCII_Display::TASCII_Display()
{
    // Made before the resize and the colours below, which both use it.
    Memo = new AsciiMemo(this);
    Memo->setReadOnly(true);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo->setFont(QFont(QStringLiteral("Arial")));
    BevelInner = bvLowered;
    BevelOuter = bvNone;
    BevelWidth = 3;
    StoreHintergrundFarbe(0x09EAB7);
    SetFrameColor(0x09EAB7);
    resize(160, 64);
    Hint = "ASCII-Display";
    CreateHotkeys(5, [this](THotkey& h) {
        // Index 1 is "= CLR" in HotkeyNames; the two must stay in step.
        if (h.ListIndex() == 1)
            Clear();
    });
    HotkeyNames = {" ---", "= CLR"};
    applyColours();
}

// The memo paints its own background and text, so the element's colours have to be copied into its
// palette after every change.
void TASCII_Display::applyColours()
{
    QPalette pal = Memo->palette();
    pal.setColor(QPalette::Base, WinColor(HintergrundFarbe()));
    pal.setColor(QPalette::Text, WinColor(TextColour));
    Memo->setPalette(pal);
}

void TASCII_Display::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    const int f = FrameWidth();
    Memo->setGeometry(f, f, std::max(0, width() - 2 * f), std::max(0, height() - 2 * f));
}

std::vector<AnsiString> TASCII_Display::Lines() const
{
    std::vector<AnsiString> lines;
    const QTextDocument* doc = Memo->document();
    // A text document keeps at least one block even when empty, so the flag is what tells a
    // cleared display from one holding an empty line.
    if (m_noLines)
        return lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines.push_back(QToAnsi(b.text()));
    return lines;
}

void TASCII_Display::Clear()
{
    Memo->clear();
    m_noLines = true;
}

// Appends one character at the end, or carries out a control code; the low 8 bits of the code
// count. It uses a cursor of its own on the document, so the memo being read-only does not matter.
void TASCII_Display::PutChar(int code)
{
    code &= 0xFF;
    QTextDocument* doc = Memo->document();
    m_noLines = false;
    QTextCursor cur(doc);
    cur.movePosition(QTextCursor::End);
    switch (code) {
    case 7:
        QApplication::beep();
        return;
    case 8:
        // Deletes within the last line only; at its start nothing happens, so lines are never
        // joined.
        if (!cur.block().text().isEmpty())
            cur.deletePreviousChar();
        return;
    // Ignored because 13 alone starts a new line; the pair 13, 10 thus gives one line break, not
    // two.
    case 10:
        return;
    case 13:
        cur.insertBlock();
        // Past kMaxLines the oldest line goes. The selection is extended to the start of the next
        // block so that the line break goes too; otherwise an empty line would stay at the top.
        if (doc->blockCount() > kMaxLines) {
            QTextCursor first(doc->firstBlock());
            first.select(QTextCursor::BlockUnderCursor);
            first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
            first.removeSelectedText();
        }
        break;
    case 18:
        Clear();
        return;
    default:
        cur.insertText(AnsiToQ(AnsiString(1, char(code))));
        break;
    }
    // Reached after a new line or a printed character, to keep the end in view; the other codes
    // return earlier and leave the scroll position alone.
    Memo->verticalScrollBar()->setValue(Memo->verticalScrollBar()->maximum());
}

void TASCII_Display::SetHintergrundFarbe(TColor c)
{
    TFP_Element::SetHintergrundFarbe(c);
    if (Memo)
        applyColours();
}

void TASCII_Display::WriteHtmlDetails(QStringList& lines)
{
    WriteHtmlTitle(lines);
    for (const AnsiString& line : Lines())
        lines << AnsiToQ(HtmlEscape(line) + "</BR>");
    lines << QStringLiteral("</BR>");
}

void TASCII_Display::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    const QFont f = Memo->font();
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
    w.WriteString(QToAnsi(f.family()));
    // m_readFontHeight is the height as last loaded, handed over together with the present font.
    // The value is narrowed to 16 bits, just as LoadElementData narrows it.
    w.WriteInteger(std::int32_t(std::int16_t(StoredWindowsFontHeight(f, m_readFontHeight))));
    WriteRaw8(w, FontStyleBits(f));
    WriteRaw32(w, std::int32_t(TextColour));
    WriteRaw32(w, std::int32_t(HintergrundFarbe()));
}

void TASCII_Display::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int w = r.ReadInteger();
    const int h = r.ReadInteger();
    QFont f = Memo->font();
    f.setFamily(AnsiToQ(r.ReadString()));
    m_readFontHeight = std::int16_t(r.ReadInteger());
    ApplyWindowsFontHeight(f, m_readFontHeight);
    ApplyFontStyleBits(f, ReadFontStyleBits(r));
    Memo->setFont(f);
    const std::int32_t text = ReadRaw32(r);
    // A negative stored colour is passed over and the present one stays; the same holds for the
    // background below.
    if (text >= 0)
        TextColour = TColor(text);
    const std::int32_t memo = ReadRaw32(r);
    if (memo >= 0)
        StoreHintergrundFarbe(TColor(memo));
    applyColours();
    if (w > 0 && h > 0)
        resize(w, h);
}

int TASCII_Display::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 0;
    QFont font = Memo->font();
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Text"), TextColour);
    // The row is left out where the element's own background does not show: when it comes from the
    // panel or is transparent.
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    page.AddCaptionRow(TranslateU("Schriftart"));
    page.AddFontNameRow(TranslateU("Schriftart"), font);
    page.AddFontStyleRow(TranslateU("Stil"), font);
    page.AddCaptionRow(TranslateU("Hotkeys"));
    int n = 1;
    for (THotkey& hk : Hotkeys)
        page.AddHotkeyRow(TranslateU("Hotkey") + " " + std::to_string(n++), hk, HotkeyNames);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    // The font is edited as a copy and set on OK, while the text colour is bound to the page
    // directly; the colours are therefore applied after any result.
    if (result == kPropOk)
        Memo->setFont(font);
    applyColours();
    return result;
}

} // namespace mx
