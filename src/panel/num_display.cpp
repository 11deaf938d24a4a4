/*
 * Shows a number with its unit, or a plain text, in a font or as LED segments. A new reading
 * enters through updateText, which scales and formats it into m_text and m_unitText and repaints
 * only what changed. Paint asks textLook for a font size that holds the whole reading and draws
 * one character per cell, or dashes if nothing fits. TLEDDisplay turns the base class's text off
 * and goes from LedText through Geometry and LedCells to segment masks and lines. updateText,
 * textLook and Paint each work out the same cell positions, so they must change together.
 */
#include "panel/num_display.h"

#include <algorithm>
#include <cmath>

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include "core/colors.h"
#include "core/grundbt.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/fitted_text.h"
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
    // Starts three quarters of a cell to the left because the loops add a cell before each
    // character. With frame 3 and cell 13 it is 3 - 9 = -6, and the first character stands at 7.
    return frame + (-3 * cell) / 4;
}

// The widest digit with a tenth to spare; hexadecimal letters count plain.
int cellWidthOf(const QFontMetrics& fm, bool hexadecimal)
{
    // One width for all digits keeps a changing number from shifting sideways. An advance of 11
    // gives int(12.1) = 12.
    int c = 0;
    for (char ch = '0'; ch <= '9'; ++ch)
        c = std::max(c, int(1.1 * fm.horizontalAdvance(QChar(ch))));
    if (hexadecimal)
        for (char ch = 'A'; ch <= 'F'; ++ch)
            c = std::max(c, fm.horizontalAdvance(QChar(ch)));
    return c;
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
    // Comes last, because the cell is measured from the font and format set above.
    computeCellWidth();
}

TTDisplay::TTDisplay()
{
    // In text mode textLook and Paint show m_userText in one piece, without cells, unit or number
    // format.
    m_textMode = true;
    m_userText = TranslateU("Text");
}

std::pair<double, AnsiString> TNumDisplay::AutoRangeOf(double v, const AnsiString& unit)
{
    // Starts with pico and lets each larger prefix overwrite the one before, so the tests must
    // stay in rising order. 4700 V becomes 4.7 kV, 0.0047 V becomes 4.7 mV and 5e-10 V becomes 500
    // pV. Only the size is compared; the sign stays with the scaled value.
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
    // Must be the last test: a reading this small counts as zero and drops the prefix given at the
    // top.
    if (a <= 1e-12)
        r = {0, unit};
    return r;
}

void TNumDisplay::computeCellWidth()
{
    // These widths hold for the element's own font; textLook measures smaller fonts separately.
    const QFontMetrics fm(TextFont);
    m_cell = cellWidthOf(fm, Format.KindBits & fkHexadecimal);
    m_plusWidth = fm.horizontalAdvance(QChar('+'));
}

TNumDisplay::TextLook TNumDisplay::textLook() const
{
    // The element's own font is tried first, then smaller ones. If none holds the reading, whole =
    // false tells Paint to draw dashes.
    const int f = FrameWidth();
    const QRect room(QPoint(f, f), QPoint(width() - f - 1, height() - f - 1));
    const bool plain = m_textMode || EffectiveFormatKind(Format.KindBits) == fkUnformatted;
    const QString text = AnsiToQ(plain ? (m_textMode ? m_userText : Format.FormatText(m_userText)) : m_text);
    const QString unit = AnsiToQ(m_unitText);
    const auto fits = [&](const TextLook& look) {
        const QFontMetrics fm(look.font);
        int right = 0;
        // A typed text is shortened by withText later, so it cannot fail for its width; only the
        // height test below still applies to it.
        if (plain && m_typed) {
            right = room.left();
        } else if (plain) {
            const int margins = 2 * fm.horizontalAdvance(QChar('I'));
            right = room.left() + AdvanceUpTo(fm, text, room.width() - margins) + margins;
        } else {
            // The last character's cell, then the unit two cells on.
            const int last = cellStart(f, look.cell) + int(text.size()) * look.cell;
            // The same places as in Paint: with frame 3, cell 13 and six characters the last one
            // stands at -6 + 78 = 72 and the unit at 98.
            right = unit.isEmpty() ? last + look.cell : last + 2 * look.cell + fm.horizontalAdvance(unit);
        }
        // Digits and capitals whole between their top and the base line (a descender may be clipped, as it
        // always was).
        const int base = look.top + fm.ascent();
        // right() and bottom() of a QRect are the last pixels inside, hence the + 1 for text that
        // may just touch the edge.
        return right <= room.right() + 1 && base <= room.bottom() + 1 && base - fm.capHeight() >= room.top();
    };
    const auto lookIn = [&](const QFont& font, int top) {
        const QFontMetrics fm(font);
        return TextLook{font, cellWidthOf(fm, Format.KindBits & fkHexadecimal), fm.horizontalAdvance(QChar('+')),
                        top, true, {}};
    };
    // A plain text as drawn in the look's font: a user's text wider than the room between the margins of one
    // "I" ends in "…".
    const auto withText = [&](TextLook look) {
        if (plain) {
            const QFontMetrics fm(look.font);
            look.text = m_typed ? ElidedUpTo(fm, text,
                                             std::max(0, room.width() - 2 * fm.horizontalAdvance(QChar('I'))))
                                : text;
        }
        return look;
    };
    // Uses the cached cell width, so this look and the areas updateText repaints agree while the
    // set font fits.
    const TextLook set{TextFont, m_cell, m_plusWidth, f + height() / 10 - 2, true, {}};
    if (fits(set))
        return withText(set);
    // A smaller font's line lies in the middle of the room.
    const auto middled = [&](const QFont& font) {
        return lookIn(font, room.top() + (room.height() - QFontMetrics(font).height()) / 2);
    };
    QFont smaller = TextFont;
    // One pixel below the size that has just failed, but not under the least readable one.
    // QFontInfo gives the real size in pixels, where QFont::pixelSize is -1 for a font set in
    // points.
    smaller.setPixelSize(std::max(kLeastReadablePixels, QFontInfo(TextFont).pixelSize() - 1));
    if (const auto font = LargestFittingFont(smaller, [&](const QFont& c) { return fits(middled(c)); }))
        return withText(middled(*font));
    TextLook none = middled(smaller);
    none.whole = false;
    return none;
}

QString TNumDisplay::DrawnText() const
{
    if (!m_on || !m_ownText)
        return {};
    // textLook fills the text for plain texts alone, so a formatted number gives an empty string
    // here, as do dashes.
    const TextLook look = textLook();
    return look.whole ? look.text : QString();
}

void TNumDisplay::updateText()
{
    double shown = m_value;
    AnsiString unit = m_unit;
    // Number and prefix have to come from the same call, or the digits would be scaled for another
    // unit.
    if (AutoRange)
        std::tie(shown, unit) = AutoRangeOf(m_value, m_unit);
    const AnsiString t = Format.FormatValue(shown);
    m_text = t;
    m_unitText = unit;
    const int f = FrameWidth();
    const int w = width(), h = height();
    LastInvalidated = QRegion();
    int x = cellStart(f, m_cell);
    // A character can reach beyond its cell, so one and a half cells on each side of its start are
    // repainted: 20 pixels for a cell of 13.
    const int half = int(RoundEven(1.5 * m_cell));
    // Cells correspond one to one only in texts of equal length. From 9,99 to 10,00 the digits
    // move, and the whole inside is repainted.
    const bool sameLength = t.size() == m_lastText.size();
    for (std::size_t i = 0; i < t.size(); ++i) {
        x += m_cell;
        if (sameLength && t[i] != m_lastText[i])
            LastInvalidated += QRect(QPoint(x - half, f), QPoint(x + half, h - f - 1));
    }
    if (!sameLength)
        LastInvalidated = QRegion(QRect(QPoint(f, f), QPoint(w - f - 1, h - f - 1)));
    // x is now the last character's cell, and the unit starts two cells on, where Paint puts it.
    if (unit != m_lastUnit)
        LastInvalidated += QRect(QPoint(x + 2 * m_cell, f), QPoint(w - f - 1, h - f - 1));
    // Stored only after the comparisons above; they are what the next call measures its changes
    // against.
    m_lastText = t;
    m_lastUnit = unit;
    // The LED variant's characters do not sit in these cells: its label draws its whole text again. Nor do
    // those of a reading drawn smaller than the element's font.
    if (!LastInvalidated.isEmpty() && (!m_ownText || textLook().font != TextFont))
        LastInvalidated = QRegion(QRect(QPoint(f, f), QPoint(w - f - 1, h - f - 1)));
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
    // A new kind may switch between cells and a plain text, which the comparison in updateText
    // does not see, so the whole element is repainted.
    update();
    updateText();
}

void TNumDisplay::SetNDVorKomma(int n)
{
    // Caps from above only. LoadElementData, which accepts 0 to 12, also copies the count into
    // Format.DigitCount.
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
    // Switching changes the whole picture while the text may be the same, so the areas found by
    // updateText are not enough.
    update();
}

void TNumDisplay::SetTextTypedByUser(bool typed)
{
    if (typed == m_typed)
        return;
    m_typed = typed;
    update();
}

void TNumDisplay::SetNDUserText(const AnsiString& text)
{
    m_userText = text;
    // Spoils the remembered unit and clears the remembered text, so the next updateText repaints
    // number and unit even if the reading has not changed.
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
    // Draws frame and background for both kinds of display. The result tells Paint whether to go
    // on with the text: it is false while switched off and for the LED variant.
    TFP_Element::Paint(p);
    const int f = FrameWidth();
    const int w = width(), h = height();
    // On a transparent element, or with the panel supplying the background, a fill would cover
    // what should show through.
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
    const QRect room(QPoint(f, f), QPoint(w - f - 1, h - f - 1));
    const TextLook look = textLook();
    const bool plain = m_textMode || EffectiveFormatKind(Format.KindBits) == fkUnformatted;
    // The saved state brackets the clip. The early return below needs its own restore, or the
    // painter would keep the clip afterwards.
    p.save();
    p.setClipRect(room);
    if (!look.whole) {
        // A number cut short, its unit without the prefix, or a reading's text without its sign or its end,
        // would be read as the value.
        DrawNoFitDashes(p, room, WinColor(FontColour));
        p.restore();
        return;
    }
    p.setFont(look.font);
    p.setPen(WinColor(FontColour));
    const QFontMetrics fm(look.font);
    const int top = look.top;
    const int base = top + fm.ascent();
    if (plain) {
        const QString& q = look.text;
        const int tw = fm.horizontalAdvance(q);
        const int iw = fm.horizontalAdvance(QChar('I'));
        // Left and right keep a margin one "I" wide, the same that textLook reserves on both
        // sides, so a shortened text does not touch the frame.
        int x = w / 2 - tw / 2;
        if (Alignment == naLeft)
            x = f + iw;
        else if (Alignment == naRight)
            x = w - f - tw - iw;
        p.drawText(x, base, q);
    } else {
        const int c = look.cell;
        // Starts before the frame, as the loop moves on by a cell before it draws.
        int x = cellStart(f, c);
        for (char ch : m_text) {
            x += c;
            const QString q = AnsiToQ(AnsiString(1, ch));
            // A plus stands at the right edge of its cell, close to the digits. A comma or point
            // moves in by a quarter cell, 3 pixels of 13, because it is much narrower than the
            // cell.
            if (ch == '+')
                p.drawText(x + c - look.plusWidth, base, q);
            else if (ch == ',' || ch == '.')
                p.drawText(x + c / 4, base, q);
            else
                p.drawText(x, base, q);
        }
        // Two cells on from the last character, which leaves about one cell free before the unit.
        p.drawText(x + 2 * c, base, AnsiToQ(m_unitText));
    }
    p.restore();
}

void TNumDisplay::SaveElementData(TWriter& w)
{
    // Order and widths of the fields are the record format and must match LoadElementData. Format
    // and Alignment come last, since the loader expects them only above version 39.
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
    // The height is kept beside the font because SaveElementData hands it on when the font is
    // written again.
    m_readFontHeight = ReadRaw16(r);
    ApplyWindowsFontHeight(TextFont, m_readFontHeight);
    ApplyFontStyleBits(TextFont, ReadFontStyleBits(r));
    const std::int32_t font = ReadRaw32(r);
    if (font >= 0) // a system colour leaves the colour as it is
        FontColour = TColor(font);
    const std::int32_t bg = ReadRaw32(r);
    // As with the font colour, a negative number is a Windows system colour, whose top bit is set;
    // the present background stays.
    if (bg >= 0)
        SetHintergrundFarbe(TColor(bg));
    AutoRange = ReadRaw8(r) != 0;
    m_unit = ReadCountedString(r, 256);
    Format.KindBits = std::uint8_t(ReadRaw8(r));
    SetNDVorKomma(StoredChoice(ReadRaw16(r), 0, 12, UnknownChoice::Refuse, "NDVorKomma"));
    SetNDNachKomma(StoredChoice(ReadRaw16(r), 0, 12, UnknownChoice::Refuse, "NDNachKomma"));
    // Records up to version 39 describe the format only by its kind and these two counts, so
    // Format takes them here; newer ones go on to read a full format.
    Format.DigitCount = m_before;
    Format.DecimalCount = m_after;
    const int cw = ReadRaw16(r);
    const int ch = ReadRaw16(r);
    if (version > 39) {
        Format.ReadFromStream(r);
        Alignment = ReadChoice(r, naLeft, naCentre, UnknownChoice::Refuse, TranslateU("Ausrichtung"));
    }
    computeCellWidth();
    // Called with its own value for what it sets off: cell width and text are worked out again
    // from the loaded font and format.
    SetNDEinheit(m_unit);
    // A zero in either dimension keeps the present size.
    if (cw > 0 && ch > 0)
        resize(cw, ch);
}

void TNumDisplay::addDisplayRows(TPropPage& page, AnsiString& unit)
{
    // Shared with the LED display. unit is the caller's copy and is applied through SetNDEinheit
    // after OK, while Format and AutoRange are handed over as the fields themselves.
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
        // Back from the combo's order to the stored one; writing align straight into Alignment
        // would swap right and centre.
        Alignment = align == 0 ? naLeft : align == 1 ? naCentre : naRight;
    }
    // The page works on TextFont and Format without a setter, so the cell has to be measured
    // again.
    computeCellWidth();
    update();
    return result;
}

// ---- TLEDDisplay
// --------------------------------------------------------------------------------------------

TLEDDisplay::TLEDDisplay()
{
    // Keeps TNumDisplay from drawing its font text over the segments and makes updateText repaint
    // the whole inside.
    m_ownText = false;
    Format.DigitCount = 4;
    // LedText may read m_text before the first reading has come in, so there is a start value.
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
    // Builds the characters for the cells as number, space and unit: "12,5" with mV becomes "12.5
    // mV". The comma turns into a point because LedCells gives a point inside the text no cell of
    // its own.
    AnsiString s = EffectiveFormatKind(Format.KindBits) == fkUnformatted ? Format.FormatText(m_userText) : m_text;
    s += " ";
    if (AutoRange) {
        // m_text already holds the scaled digits; the same rule applied to the same value gives
        // the prefix that belongs to them.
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
        // Blanks, not an empty text, so a display that is switched off still has cells with unlit
        // segments.
        if (!m_on)
            c = ' ';
    }
    return s;
}

namespace {

// The middle bar has two halves: the digits that have it light both, while letters such as E and F
// light only the left one.
constexpr std::uint16_t kSegG = segG1 | segG2;

// The forms of the ASCII characters. Letters seven segments cannot draw apart take strokes through the
// centre: "m", "M" and "n" stay three different prefixes, and "k", "W" or "X" are read at all.
std::uint16_t asciiSegments(char c)
{
    // Bit s of the result stands for line s of LedSegmentLines, which is how Paint pairs them, so
    // both must keep the same order. What is not listed, the space included, gives 0 and a dark
    // cell.
    switch (c) {
    case '0': return segA | segB | segC | segD | segE | segF;
    case '1': return segB | segC;
    case '2': return segA | segB | kSegG | segE | segD;
    case '3': return segA | segB | kSegG | segC | segD;
    case '4': return segF | kSegG | segB | segC;
    case '5': return segA | segF | kSegG | segC | segD;
    case '6': return segA | segF | kSegG | segE | segD | segC;
    case '7': return segA | segB | segC;
    case '8': return segA | segB | segC | segD | segE | segF | kSegG;
    case '9': return segA | segB | segC | segD | segF | kSegG;
    case 'A': return segA | segB | segC | segE | segF | kSegG;
    // The centre strokes in place of the left side keep B apart from 8, and D apart from 0.
    case 'B': return segA | segB | segC | segD | segG2 | segI | segL;
    case 'C': return segA | segD | segE | segF;
    case 'D': return segA | segB | segC | segD | segI | segL;
    case 'E': return segA | segD | segE | segF | segG1;
    case 'F': return segA | segE | segF | segG1;
    case 'G': return segA | segC | segD | segE | segF | segG2;
    case 'H': return segB | segC | segE | segF | kSegG;
    case 'I': return segA | segD | segI | segL;
    case 'J': return segB | segC | segD | segE;
    case 'K': return segE | segF | segG1 | segJ | segM;
    // On the centre line: never a "K", nor a "V" that differs by a stub.
    case 'k': return segI | segL | segJ | segM;
    case 'L': return segD | segE | segF;
    case 'M': return segB | segC | segE | segF | segH | segJ;
    case 'N': return segB | segC | segE | segF | segH | segM;
    // The same pattern as 0, just as S equals 5; only the characters around it tell them apart.
    case 'O': return segA | segB | segC | segD | segE | segF;
    case 'P': case 'p': return segA | segB | segE | segF | kSegG;
    case 'Q': return segA | segB | segC | segD | segE | segF | segM;
    case 'R': return segA | segB | segE | segF | kSegG | segM;
    case 'S': case 's': return segA | segF | kSegG | segC | segD;
    case 'T': return segA | segI | segL;
    case 'U': return segB | segC | segD | segE | segF;
    case 'V': case 'v': return segE | segF | segJ | segK;
    case 'W': return segB | segC | segE | segF | segK | segM;
    case 'X': case 'x': return segH | segJ | segK | segM;
    case 'Y': return segH | segJ | segL;
    case 'Z': case 'z': return segA | segD | segJ | segK;
    case 'a': return segA | segB | segC | segD | segE | kSegG;
    case 'b': return segC | segD | segE | segF | kSegG;
    case 'c': return segD | segE | kSegG;
    case 'd': return segB | segC | segD | segE | kSegG;
    case 'e': return segA | segB | segD | segE | segF | kSegG;
    case 'f': return segA | segE | segF | segG1;
    case 'g': return segA | segB | segC | segD | segF | kSegG;
    case 'h': return segC | segE | segF | kSegG;
    case 'i': return segL;
    case 'j': return segB | segC | segD;
    case 'l': return segE | segF;
    case 'm': return segC | segE | kSegG | segL;
    case 'n': return segC | segE | kSegG;
    case 'o': return segC | segD | segE | kSegG;
    case 'q': return segA | segB | segC | segF | kSegG;
    case 'r': return segE | segG1;
    case 't': return segD | segE | segF | segG1;
    case 'u': return segC | segD | segE;
    case 'w': return segC | segE | segK | segM;
    case 'y': return segB | segC | segD | segF | kSegG;
    case '!': return segI;
    case '"': return segF | segI;
    case '#': return segB | segC | segD | kSegG | segI | segL;
    case '$': return segA | segC | segD | segF | kSegG | segI | segL;
    case '%': return segC | segF | kSegG | segJ | segK;
    case '&': return segA | segD | segE | segG1 | segH | segJ | segM;
    case '\'': return segF;
    case '(': case '<': return segJ | segM;
    case ')': case '>': return segH | segK;
    case '*': return kSegG | segH | segI | segJ | segK | segL | segM;
    case '+': return kSegG | segI | segL;
    case ',': return segK;
    case '-': return kSegG;
    case '/': return segJ | segK;
    case ':': case '|': return segI | segL;
    case ';': return segI | segK;
    case '=': return segD | kSegG;
    case '?': return segA | segB | segG2 | segL;
    case '@': return segA | segB | segD | segE | segF | segG2 | segI;
    case '[': return segA | segD | segE | segF;
    case '\\': return segH | segM;
    case ']': return segA | segB | segC | segD;
    case '^': return segK | segM;
    case '_': return segD;
    case '`': return segH;
    case '{': return segA | segD | segG1 | segI | segL;
    case '}': return segA | segD | segG2 | segI | segL;
    case '~': return segH | segG2;
    default: return 0;
    }
}

} // namespace

std::uint16_t LedSegments(char c)
{
    // char may be signed: without the cast the degree sign 0xB0 would be negative and pass for
    // ASCII.
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x80) {
        if (code == '.')
            return segD; // on its own (a text cut before its digits); after a digit it lights the point
        return asciiSegments(c);
    }
    // The codes follow Windows-1252, where 0x80 is the euro sign and 0x89 the per mille sign.
    switch (code) {
    case 0xB0: return segA | segB | segF | kSegG;               // degree
    case 0xB5: return segB | segE | segF | kSegG;               // micro
    case 0xB9: return asciiSegments('1');                       // superscript one
    case 0xB2: return asciiSegments('2');                       // superscript two
    case 0xB3: return asciiSegments('3');                       // superscript three
    case 0xB1: return segD | kSegG | segI | segL;               // plus-minus
    case 0xD7: return asciiSegments('x');                       // multiplication sign
    case 0x89: return asciiSegments('%');                       // per mille
    case 0x80: return segA | segD | segE | segF | kSegG;        // euro
    case 0xDF: return asciiSegments('B');                       // sharp s
    default: break;
    }
    // The rest goes through Unicode: an é decomposes into e and an accent and shows as e. A
    // printable character without such a base letter becomes a question mark, so that it is not
    // lost unseen, while blanks stay dark.
    const QChar u = AnsiToQ(AnsiString(1, c)).at(0);
    if (!u.isPrint() || u.isSpace())
        return 0;
    // A letter with an accent shows its base letter.
    const QString base = u.decomposition();
    if (!base.isEmpty() && base.at(0).unicode() < 0x80 && base.at(0).isLetter())
        return asciiSegments(char(base.at(0).unicode()));
    return asciiSegments('?');
}

std::array<QLineF, kLedSegmentCount> LedSegmentLines(QPoint origin, int width, int height, int thickness)
{
    // Returns centre lines, not outlines. A character is three bars and two openings high: with
    // origin 0, width 10, height 8 and thickness 2 the bars' centres lie at y = 1, 11 and 21 and
    // the sides' at x = 1 and 13, in a box of 14 by 22. Doubles keep the halves exact for an odd
    // thickness.
    const double x = origin.x(), y = origin.y(), t = thickness, w = width, h = height;
    const double left = x + t / 2, right = x + t + w + t / 2;          // the vertical segments' centres
    const double top = y + t / 2, middle = y + t + h + t / 2, bottom = y + 2 * t + 2 * h + t / 2;
    const double inLeft = x + t, inRight = x + t + w, centre = x + t + w / 2;
    // The diagonals run from the corners of a half to the centre line's end, so that even at the smallest
    // sizes they are strokes, not stubs.
    const double upper = y + t, upperEnd = y + t + h, lower = y + 2 * t + h, lowerEnd = y + 2 * t + 2 * h;
    // The position in this list is the segment's bit number. Horizontal lines end at the side
    // columns and vertical ones at the bars, so they do not overlap at the corners.
    return {
        QLineF(inLeft, top, inRight, top),                                    // a
        QLineF(right, y + t, right, y + t + h),                               // b
        QLineF(right, y + 2 * t + h, right, y + 2 * t + 2 * h),               // c
        QLineF(inLeft, bottom, inRight, bottom),                              // d
        QLineF(left, y + 2 * t + h, left, y + 2 * t + 2 * h),                 // e
        QLineF(left, y + t, left, y + t + h),                                 // f
        QLineF(inLeft, middle, centre, middle),                               // g1
        QLineF(centre, middle, inRight, middle),                              // g2
        QLineF(inLeft, upper, centre, upperEnd),                              // h
        QLineF(centre, y + t, centre, middle - t / 2),                        // i
        QLineF(inRight, upper, centre, upperEnd),                             // j
        QLineF(centre, lower, inLeft, lowerEnd),                              // k
        QLineF(centre, middle + t / 2, centre, y + 2 * t + 2 * h),            // l
        QLineF(centre, lower, inRight, lowerEnd),                             // m
    };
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
    // Marks the calls the base painting makes to SetHintergrundFarbe, so BevelColour keeps the
    // colour given from outside. The result of paintBackground is not needed, as the cells are
    // drawn in the off state as well.
    m_painting = true;
    paintBackground(p);
    m_painting = false;
    // The LED label fills the area inside the frame; its inner bevel is a solid border.
    const int f = FrameWidth();
    const QRect inner(f, f, width() - 2 * f, height() - 2 * f);
    if (inner.isValid()) {
        const QColor c = WinColor(BevelColour);
        // An area smaller than the bevel gets a thinner border, so no strip reaches beyond it.
        const int b = std::min({kLedBevelWidth, inner.width(), inner.height()});
        p.fillRect(QRect(inner.left(), inner.top(), inner.width(), b), c);
        p.fillRect(QRect(inner.left(), inner.bottom() - b + 1, inner.width(), b), c);
        p.fillRect(QRect(inner.left(), inner.top(), b, inner.height()), c);
        p.fillRect(QRect(inner.right() - b + 1, inner.top(), b, inner.height()), c);
    }
    const LedGeometry g = Geometry();
    const int t = g.thickness, sw = g.segmentWidth, sh = g.segmentHeight;
    const int ch = g.CellHeight();
    const QColor on = WinColor(m_active), off = WinColor(InactiveColour);
    // Nothing reaches into the bevel; a display lower than a cell shows its dashes' strokes alone.
    const QRect room = LedRoom();
    // Only dashes can have a cell higher than the room, since Geometry accepts a whole text only
    // if it fits. Their unlit segments would show as cut pieces around the bars.
    const bool unlitShown = ch <= room.height();
    p.save();
    p.setClipRect(room);
    for (const LedCell& cell : LedCells()) {
        const std::uint16_t lit = LedSegments(cell.c);
        const auto lines = LedSegmentLines(cell.origin, sw, sh, t);
        for (int s = 0; s < kLedSegmentCount; ++s) {
            const bool isLit = (lit >> s) & 1u;
            const QLineF& l = lines[std::size_t(s)];
            // Horizontal and vertical segments are filled as rectangles around their centre line;
            // at thickness 2 a bar centred on y = 1 fills 0 to 2. Only the diagonals need a pen.
            if (l.dx() == 0 || l.dy() == 0) {
                // The segments of a digit are drawn unlit too; the strokes through the centre only when lit.
                if (!isLit && (s > 7 || !unlitShown))
                    continue;
                const QRectF r = l.dy() == 0 ? QRectF(l.x1(), l.y1() - t / 2.0, l.dx(), t)
                                             : QRectF(l.x1() - t / 2.0, l.y1(), t, l.dy());
                p.fillRect(r, isLit ? on : off);
            } else if (isLit) {
                // A flat cap ends the stroke at its end point. Qt's default square cap would add
                // half the thickness at both ends and run into the bars.
                p.setPen(QPen(on, t, Qt::SolidLine, Qt::FlatCap));
                p.drawLine(l);
            }
        }
        // The point stands one pixel right of the character's right column and level with the
        // bottom bar. It has no unlit form.
        if (cell.point)
            p.fillRect(QRect(cell.origin.x() + sw + 2 * t + 1, cell.origin.y() + ch - t, t, t), on);
    }
    p.restore();
}

namespace {

// A point after a character lights that character's point; only a leading one takes a cell.
int ledCellCount(const AnsiString& text)
{
    // "12.5" counts 3 and ".5" counts 2. LedCells must follow the same rule, or the size chosen by
    // Geometry would not suit the cells drawn.
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        n += text[i] == '.' && i > 0 ? 0 : 1;
    return n;
}

} // namespace

QRect TLEDDisplay::LedRoom() const
{
    // Takes the full bevel width even where Paint draws a thinner one. A display too small for it
    // gets a room of size 0, never a negative one, and LedCells then returns no cells.
    const int inset = FrameWidth() + kLedBevelWidth;
    return QRect(inset, inset, std::max(0, width() - 2 * inset), std::max(0, height() - 2 * inset));
}

namespace {

// At least this many dashes say "does not fit"; a dash is at least this long.
constexpr int kLedDashes = 3;
constexpr int kLedDashLength = 3;

} // namespace

TLEDDisplay::LedGeometry TLEDDisplay::Geometry() const
{
    // At least 1 each, because LoadElementData accepts sizes of 0.
    const LedGeometry set{std::max(1, SegmentWidth), std::max(1, SegmentHeight),
                          std::max(1, SegmentThickness)};
    const QRect room = LedRoom();
    const auto scaled = [&set](int percent) {
        // Whole-number percentages with a floor of 1: 10 at 75 percent is 7, and 1 stays 1, so a
        // thin stroke stops shrinking while width and height go on.
        const auto by = [percent](int v) { return std::max(1, v * percent / 100); };
        return LedGeometry{by(set.segmentWidth), by(set.segmentHeight), by(set.thickness)};
    };
    const auto fits = [&room](const LedGeometry& g, int cells) {
        return cells * g.CellWidth() <= room.width() && g.CellHeight() <= room.height();
    };
    const int cells = ledCellCount(LedText());
    // Counts down, so the first size that fits is the largest, and a longer text makes all its
    // characters smaller together.
    for (int percent = 100; percent > 0; --percent)
        if (const LedGeometry g = scaled(percent); fits(g, cells))
            return g;
    // The dashes: as large as the room takes a few of them, each a bar long enough to be read as one. In a
    // room lower than a cell the bars alone are drawn, no thicker than the room is high.
    const auto dash = [&scaled](int percent) {
        LedGeometry g = scaled(percent);
        g.segmentWidth = std::max(g.segmentWidth, kLedDashLength);
        // Tells LedCells to put out dashes in place of the text.
        g.whole = false;
        return g;
    };
    for (int percent = 100; percent > 0; --percent)
        if (const LedGeometry g = dash(percent); fits(g, kLedDashes))
            return g;
    // The height is no longer asked for here, only that the dashes fit across; LedCells places
    // them so that their middle bars lie in the room.
    for (int percent = 100; percent > 0; --percent) {
        LedGeometry g = dash(percent);
        g.thickness = std::clamp(g.thickness, 1, std::max(1, room.height()));
        if (kLedDashes * g.CellWidth() <= room.width())
            return g;
    }
    // Too narrow for three dashes even at one percent: LedCells then draws as many as the width
    // takes, perhaps none.
    return dash(1);
}

std::vector<TLEDDisplay::LedCell> TLEDDisplay::LedCells() const
{
    const AnsiString text = LedText();
    const QRect room = LedRoom();
    const LedGeometry g = Geometry();
    const int cw = g.CellWidth();
    std::vector<LedCell> cells;
    if (!g.whole) {
        // Not even the smallest characters take the whole text: a row of dashes says so, where part of a
        // number or a unit without its prefix would be read as the value. Their bars run through the middle
        // of the room.
        if (room.height() < 1)
            return cells;
        // The middle bar starts thickness + segmentHeight below a cell's top, so the origin moves
        // up by that much. Room top 4, room height 10, thickness 2 and segment height 8 put the
        // bar at 8 and the origin at -2, which the clip in Paint allows for.
        const int y = room.top() + (room.height() - g.thickness) / 2 - g.thickness - g.segmentHeight;
        const int n = room.width() / cw;
        // The width left over by whole dashes is split between both sides.
        for (int i = 0, x = room.left() + (room.width() - n * cw) / 2; i < n; ++i, x += cw)
            cells.push_back({QPoint(x, y), '-'});
        return cells;
    }
    const int y = (height() - g.CellHeight()) / 2;
    const int n = int(text.size());
    // Centred by the number of characters, points included, so a row with a point starts a little
    // further left than its cells alone would. The max keeps it off the bevel.
    int x = std::max(room.left(), (width() - n * cw) / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A point lights the point of the cell before; a leading one takes a cell.
        if (text[i] == '.' && i > 0) {
            // back() has an element here, because the character at index 0 takes a cell even if it
            // is a point.
            cells.back().point = true;
            continue;
        }
        cells.push_back({QPoint(x, y), text[i]});
        x += cw;
    }
    return cells;
}

void TLEDDisplay::SaveElementData(TWriter& w)
{
    // The base record comes first, then thickness, height, width and colour; LoadElementData
    // depends on exactly this order.
    TNumDisplay::SaveElementData(w);
    w.WriteInteger(std::int32_t(SegmentThickness));
    w.WriteInteger(std::int32_t(SegmentHeight));
    w.WriteInteger(std::int32_t(SegmentWidth));
    w.WriteInteger(std::int32_t(InactiveColour));
}

void TLEDDisplay::LoadElementData(TReader& r, int version)
{
    TNumDisplay::LoadElementData(r, version);
    // Each size is a byte.
    SegmentThickness = ReadChoice(r, 0, 255, UnknownChoice::Refuse, TranslateU("Dicke"));
    SegmentHeight = ReadChoice(r, 0, 255, UnknownChoice::Refuse, TranslateU("Höhe"));
    SegmentWidth = ReadChoice(r, 0, 255, UnknownChoice::Refuse, TranslateU("Breite"));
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
        // Keeps the sizes within 0 to 255, the range LoadElementData accepts; Geometry treats a 0
        // as 1.
        SegmentHeight &= 0xFF;
        SegmentWidth &= 0xFF;
        SegmentThickness &= 0xFF;
        SetNDEinheit(unit);
    }
    // Sizes and the inactive colour are handed to the page as fields, without a setter that would
    // ask for a repaint, so it is done here.
    update();
    return result;
}

} // namespace mx
