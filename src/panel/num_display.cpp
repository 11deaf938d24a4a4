#include "panel/num_display.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "core/colors.h"
#include "core/grundbt.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/leds.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TNumDisplay)
MX_CLASS_IMPL(TTDisplay)
MX_CLASS_IMPL(TLEDDisplay)

namespace {

// Seven characters 0xA7 never equal a unit: the next update repaints the unit area.
const AnsiString kNoUnit(7, '\xA7');

// Integer division truncating toward zero, as the cell arithmetic wants it (C++ does the same).
int cellStart(int frame, int cell)
{
    return frame + (-3 * cell) / 4;
}

} // namespace

// ---- TNumDisplay
// --------------------------------------------------------------------------------------------

TNumDisplay::TNumDisplay()
{
    resize(160, 32);
    StoreHintergrundFarbe(kClSilver);
    SetFrameColor(kClSilver);
    BevelOuter = bvLowered;
    BevelWidth = 2;
    TextFont = QFont(QStringLiteral("Arial"));
    ApplyWindowsFontHeight(TextFont, -20);
    TextFont.setBold(true);
    Format.KindBits = fkFloat;
    Format.DigitCount = 6;
    Format.DecimalCount = 2;
    Hint = Lang3("Anzeige", "Display", "Afficheur");
    computeCellWidth();
}

TTDisplay::TTDisplay()
{
    m_textMode = true;
    m_userText = TranslateU("Text");
}

std::pair<double, AnsiString> TNumDisplay::AutoRangeOf(double v, const AnsiString& unit)
{
    const double a = std::fabs(v);
    std::pair<double, AnsiString> r{v / 1e-12, "p" + unit};
    if (a >= 1e-9)
        r = {v / 1e-9, "n" + unit};
    if (a >= 1e-6)
        r = {v / 1e-6, "\xB5" + unit};
    if (a >= 0.001)
        r = {v / 0.001, "m" + unit};
    if (a >= 1)
        r = {v, unit};
    if (a >= 1000)
        r = {v / 1e3, "k" + unit};
    if (a >= 1e6)
        r = {v / 1e6, "M" + unit};
    if (a >= 1e9)
        r = {v / 1e9, "G" + unit};
    if (a <= 1e-12)
        r = {0, unit};
    return r;
}

void TNumDisplay::computeCellWidth()
{
    const QFontMetrics fm(TextFont);
    int c = 0;
    for (char ch = '0'; ch <= '9'; ++ch)
        c = std::max(c, int(1.1 * fm.horizontalAdvance(QChar(ch))));
    if (Format.KindBits & fkHexadecimal)
        for (char ch = 'A'; ch <= 'F'; ++ch)
            c = std::max(c, fm.horizontalAdvance(QChar(ch)));
    m_cell = c;
    m_plusWidth = fm.horizontalAdvance(QChar('+'));
}

void TNumDisplay::updateText()
{
    double shown = m_value;
    AnsiString unit = m_unit;
    if (AutoRange)
        std::tie(shown, unit) = AutoRangeOf(m_value, m_unit);
    const AnsiString t = Format.FormatValue(shown);
    m_text = t;
    m_unitText = unit;
    const int f = FrameWidth();
    const int w = width(), h = height();
    LastInvalidated = QRegion();
    int x = cellStart(f, m_cell);
    const int half = int(RoundEven(1.5 * m_cell));
    const bool sameLength = t.size() == m_lastText.size();
    for (std::size_t i = 0; i < t.size(); ++i) {
        x += m_cell;
        if (sameLength && t[i] != m_lastText[i])
            LastInvalidated += QRect(QPoint(x - half, f), QPoint(x + half, h - f - 1));
    }
    if (!sameLength)
        LastInvalidated = QRegion(QRect(QPoint(f, f), QPoint(w - f - 1, h - f - 1)));
    if (unit != m_lastUnit)
        LastInvalidated += QRect(QPoint(x + 2 * m_cell, f), QPoint(w - f - 1, h - f - 1));
    m_lastText = t;
    m_lastUnit = unit;
    if (!LastInvalidated.isEmpty())
        update(LastInvalidated);
}

void TNumDisplay::SetNDValue(double v)
{
    m_value = v;
    updateText();
}

void TNumDisplay::SetNDEinheit(const AnsiString& unit)
{
    m_unit = unit.substr(0, 255);
    computeCellWidth();
    updateText();
}

void TNumDisplay::SetNDFormat(std::uint8_t kinds)
{
    Format.KindBits = kinds;
    update();
    updateText();
}

void TNumDisplay::SetNDVorKomma(int n)
{
    m_before = std::min(n, 12);
    computeCellWidth();
}

void TNumDisplay::SetNDNachKomma(int n)
{
    m_after = std::min(n, 12);
    computeCellWidth();
}

void TNumDisplay::SetNDEingeschaltet(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    updateText();
    update();
}

void TNumDisplay::SetNDUserText(const AnsiString& text)
{
    m_userText = text;
    m_lastUnit = kNoUnit;
    m_lastText.clear();
    update();
}

void TNumDisplay::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    computeCellWidth();
}

void TNumDisplay::SetBisteTransparent(bool b)
{
    TFP_Element::SetBisteTransparent(b);
}

void TNumDisplay::SetHintergrundFarbe(TColor c)
{
    if (c == HintergrundFarbe())
        return;
    TFP_Element::SetHintergrundFarbe(c);
}

bool TNumDisplay::paintBackground(QPainter& p)
{
    TFP_Element::Paint(p);
    const int f = FrameWidth();
    const int w = width(), h = height();
    if (!GetBisteTransparent() && !BackgroundFromPanel) {
        const TColor bg = HintergrundFarbe();
        FillGradientRect(p, TRect{f, f, w - f, h - f}, bg, GradientsEnabled(), true, ScaleColor(bg, 0.92));
    }
    return m_on && m_ownText;
}

void TNumDisplay::Paint(QPainter& p)
{
    if (!paintBackground(p))
        return;
    const int f = FrameWidth();
    const int w = width(), h = height();
    p.save();
    p.setClipRect(QRect(QPoint(f, f), QPoint(w - f - 1, h - f - 1)));
    p.setFont(TextFont);
    p.setPen(WinColor(FontColour));
    const QFontMetrics fm(TextFont);
    const int top = f + h / 10 - 2;
    const int base = top + fm.ascent();
    if (m_textMode || EffectiveFormatKind(Format.KindBits) == fkUnformatted) {
        const AnsiString text = m_textMode ? m_userText : Format.FormatText(m_userText);
        const QString q = AnsiToQ(text);
        const int tw = fm.horizontalAdvance(q);
        const int iw = fm.horizontalAdvance(QChar('I'));
        int x = w / 2 - tw / 2;
        if (Alignment == naLeft)
            x = f + iw;
        else if (Alignment == naRight)
            x = w - f - tw - iw;
        p.drawText(x, base, q);
    } else {
        int x = cellStart(f, m_cell);
        for (char ch : m_text) {
            x += m_cell;
            const QString q = AnsiToQ(AnsiString(1, ch));
            if (ch == '+')
                p.drawText(x + m_cell - m_plusWidth, base, q);
            else if (ch == ',' || ch == '.')
                p.drawText(x + m_cell / 4, base, q);
            else
                p.drawText(x, base, q);
        }
        p.drawText(x + 2 * m_cell, base, AnsiToQ(m_unitText));
    }
    p.restore();
}

void TNumDisplay::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteCountedString(w, QToAnsi(TextFont.family()), 32);
    WriteRaw16(w, StoredWindowsFontHeight(TextFont, m_readFontHeight));
    WriteRaw8(w, FontStyleBits(TextFont));
    WriteRaw32(w, std::int32_t(FontColour));
    WriteRaw32(w, std::int32_t(HintergrundFarbe()));
    WriteRaw8(w, AutoRange ? 1 : 0);
    WriteCountedString(w, m_unit, 256);
    WriteRaw8(w, Format.KindBits);
    WriteRaw16(w, m_before);
    WriteRaw16(w, m_after);
    WriteRaw16(w, width());
    WriteRaw16(w, height());
    Format.WriteToStream(w);
    w.WriteInteger(std::int32_t(Alignment));
}

void TNumDisplay::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    TextFont.setFamily(AnsiToQ(ReadCountedString(r, 32)));
    m_readFontHeight = ReadRaw16(r);
    ApplyWindowsFontHeight(TextFont, m_readFontHeight);
    ApplyFontStyleBits(TextFont, ReadRaw8(r));
    const std::int32_t font = ReadRaw32(r);
    if (font >= 0) // a system colour leaves the colour as it is
        FontColour = TColor(font);
    const std::int32_t bg = ReadRaw32(r);
    if (bg >= 0)
        SetHintergrundFarbe(TColor(bg));
    AutoRange = ReadRaw8(r) != 0;
    m_unit = ReadCountedString(r, 256);
    Format.KindBits = std::uint8_t(ReadRaw8(r));
    SetNDVorKomma(ReadRaw16(r));
    SetNDNachKomma(ReadRaw16(r));
    Format.DigitCount = m_before;
    Format.DecimalCount = m_after;
    const int cw = ReadRaw16(r);
    const int ch = ReadRaw16(r);
    if (version > 39) {
        Format.ReadFromStream(r);
        const int a = r.ReadInteger();
        if (a < naLeft || a > naCentre)
            throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
        Alignment = a;
    }
    computeCellWidth();
    SetNDEinheit(m_unit);
    if (cw > 0 && ch > 0)
        resize(cw, ch);
}

void TNumDisplay::addDisplayRows(TPropPage& page, AnsiString& unit)
{
    page.AddCaptionRow(TranslateU("Anzeige"));
    page.AddFormatRow(TranslateU("Format"), Format);
    page.AddEditRow(TranslateU("Einheit"), unit, 10, 64);
    page.AddCheckRow("AutoRange", AutoRange);
}

int TNumDisplay::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = m_textMode ? 18042 : 18030;
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Text"), FontColour);
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    page.AddCaptionRow(TranslateU("Schriftart"));
    page.AddFontNameRow(TranslateU("Schriftart"), TextFont);
    page.AddFontStyleRow(TranslateU("Stil"), TextFont);
    // The combo lists left, centre, right; the stored value says left, right, centre.
    int align = Alignment == naLeft ? 0 : Alignment == naCentre ? 1 : 2;
    AnsiString unit = m_unit;
    if (m_textMode)
        page.AddComboRow(TranslateU("Ausrichtung"), align,
                         {TranslateU("Links"), TranslateU("Mitte"), TranslateU("Rechts")}, 80);
    else
        addDisplayRows(page, unit);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        SetNDEinheit(unit);
        Alignment = align == 0 ? naLeft : align == 1 ? naCentre : naRight;
    }
    computeCellWidth();
    update();
    return result;
}

// ---- TLEDDisplay
// --------------------------------------------------------------------------------------------

TLEDDisplay::TLEDDisplay()
{
    m_ownText = false;
    Format.DigitCount = 4;
    m_text = " 0,000";
}

void TLEDDisplay::SetActiveColour(TColor c)
{
    if (c == m_active)
        return;
    m_active = c;
    update();
}

AnsiString TLEDDisplay::LedText() const
{
    AnsiString s = EffectiveFormatKind(Format.KindBits) == fkUnformatted ? Format.FormatText(m_userText) : m_text;
    s += " ";
    if (AutoRange) {
        const AnsiString unit = AutoRangeOf(m_value, m_unit).second;
        s += unit;
        if (unit == m_unit) // no prefix: keep the digits in their places
            s += " ";
    } else {
        s += m_unit;
    }
    for (char& c : s) {
        if (c == ',')
            c = '.';
        if (!m_on)
            c = ' ';
    }
    return s;
}

int SevenSegmentPattern(char c)
{
    // bit 0 = a .. bit 6 = g
    static const int digits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    if (c >= '0' && c <= '9')
        return digits[c - '0'];
    switch (std::toupper(static_cast<unsigned char>(c))) {
    case '-': return 0x40;
    case '_': return 0x08;
    case 'A': return 0x77;
    case 'B': return 0x7C;
    case 'C': return 0x39;
    case 'D': return 0x5E;
    case 'E': return 0x79;
    case 'F': return 0x71;
    case 'G': return 0x3D;
    case 'H': return 0x76;
    case 'I': return 0x06;
    case 'J': return 0x1E;
    case 'L': return 0x38;
    case 'N': return 0x54;
    case 'O': return 0x5C;
    case 'P': return 0x73;
    case 'R': return 0x50;
    case 'S': return 0x6D;
    case 'T': return 0x78;
    case 'U': return 0x3E;
    case 'V': return 0x3E;
    case 'Y': return 0x6E;
    default: return 0;
    }
}

void TLEDDisplay::SetHintergrundFarbe(TColor c)
{
    // A colour given to the element; the base painting re-applies the colour it paints with, which is none.
    if (!m_painting)
        BevelColour = c;
    TNumDisplay::SetHintergrundFarbe(c);
    update();
}

void TLEDDisplay::Paint(QPainter& p)
{
    m_painting = true;
    paintBackground(p);
    m_painting = false;
    // The LED label fills the area inside the frame; its inner bevel is a solid border.
    const int f = FrameWidth();
    const QRect inner(f, f, width() - 2 * f, height() - 2 * f);
    if (inner.isValid()) {
        const QColor c = WinColor(BevelColour);
        const int b = std::min({kLedBevelWidth, inner.width(), inner.height()});
        p.fillRect(QRect(inner.left(), inner.top(), inner.width(), b), c);
        p.fillRect(QRect(inner.left(), inner.bottom() - b + 1, inner.width(), b), c);
        p.fillRect(QRect(inner.left(), inner.top(), b, inner.height()), c);
        p.fillRect(QRect(inner.right() - b + 1, inner.top(), b, inner.height()), c);
    }
    const AnsiString text = LedText();
    const int t = std::max(1, SegmentThickness);
    const int sw = std::max(1, SegmentWidth), sh = std::max(1, SegmentHeight);
    const int cw = sw + 2 * t + t + 2; // digit, and a gap for the point
    const int ch = 2 * sh + 3 * t;
    const int n = int(text.size());
    int x = std::max(f + kLedBevelWidth, (width() - n * cw) / 2);
    const int y = (height() - ch) / 2;
    p.save();
    p.setPen(Qt::NoPen);
    for (char c : text) {
        if (c == '.') {
            x -= cw;
            p.setBrush(WinColor(m_active));
            p.drawRect(x + sw + 2 * t + 1, y + ch - t, t, t);
            x += cw;
            continue;
        }
        const int pattern = SevenSegmentPattern(c);
        const QRect segs[7] = {
            {x + t, y, sw, t},                  // a
            {x + t + sw, y + t, t, sh},          // b
            {x + t + sw, y + 2 * t + sh, t, sh}, // c
            {x + t, y + 2 * t + 2 * sh, sw, t},  // d
            {x, y + 2 * t + sh, t, sh},          // e
            {x, y + t, t, sh},                   // f
            {x + t, y + t + sh, sw, t},          // g
        };
        for (int s = 0; s < 7; ++s) {
            p.setBrush(WinColor((pattern >> s) & 1 ? m_active : InactiveColour));
            p.drawRect(segs[s]);
        }
        x += cw;
    }
    p.restore();
}

void TLEDDisplay::SaveElementData(TWriter& w)
{
    TNumDisplay::SaveElementData(w);
    w.WriteInteger(std::int32_t(SegmentThickness));
    w.WriteInteger(std::int32_t(SegmentHeight));
    w.WriteInteger(std::int32_t(SegmentWidth));
    w.WriteInteger(std::int32_t(InactiveColour));
}

void TLEDDisplay::LoadElementData(TReader& r, int version)
{
    TNumDisplay::LoadElementData(r, version);
    auto byte = [&r] {
        const std::int32_t v = r.ReadInteger();
        if (v < 0 || v > 255)
            throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
        return int(v);
    };
    SegmentThickness = byte();
    SegmentHeight = byte();
    SegmentWidth = byte();
    InactiveColour = TColor(r.ReadInteger());
    update();
}

int TLEDDisplay::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18044;
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Inaktive Segmente"), InactiveColour);
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    page.AddCaptionRow("LED");
    page.AddSpinRow(TranslateU("Höhe"), SegmentHeight, 1, 255, 64);
    page.AddSpinRow(TranslateU("Breite"), SegmentWidth, 1, 255, 64);
    page.AddSpinRow(TranslateU("Dicke"), SegmentThickness, 1, 255, 64);
    AnsiString unit = m_unit;
    addDisplayRows(page, unit);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        SegmentHeight &= 0xFF;
        SegmentWidth &= 0xFF;
        SegmentThickness &= 0xFF;
        SetNDEinheit(unit);
    }
    update();
    return result;
}

} // namespace mx
