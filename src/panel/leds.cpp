/*
 * Shows panel LEDs as coloured shapes, reads and writes their records, and supplies the raw field
 * and font helpers used for that. Setters store the state and request a repaint; Paint then asks
 * GetLedColor for the colour and hands it to PaintLedShape. The Duo and RGB kinds differ only in
 * flags that the shared code tests. Saving and loading walk the same fields in the same order,
 * with the version deciding which ones an older record holds, so a change to one side needs the
 * other.
 */
#include "panel/leds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TPLED)
MX_CLASS_IMPL(TDuoLED)
MX_CLASS_IMPL(TRGBLED)

// ---- raw fields
// ---------------------------------------------------------------------------------------------

void WriteRaw8(TWriter& w, int v)
{
    const auto b = std::uint8_t(v);
    w.Write(&b, 1);
}

// Going through int16 and uint16 keeps the two's complement bits: -2 is stored as FE FF, and
// ReadRaw16 turns it back into -2.
void WriteRaw16(TWriter& w, int v)
{
    const auto u = std::uint16_t(std::int16_t(v));
    const std::uint8_t b[2] = {std::uint8_t(u & 0xFF), std::uint8_t(u >> 8)};
    w.Write(b, 2);
}

// Shifts instead of a memory copy make the byte order independent of the machine.
void WriteRaw32(TWriter& w, std::int32_t v)
{
    const auto u = std::uint32_t(v);
    const std::uint8_t b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                               std::uint8_t(u >> 24)};
    w.Write(b, 4);
}

int ReadRaw8(TReader& r)
{
    std::uint8_t b = 0;
    r.Read(&b, 1);
    return b;
}

int ReadRaw16(TReader& r)
{
    std::uint8_t b[2];
    r.Read(b, 2);
    return std::int16_t(std::uint16_t(b[0] | (b[1] << 8)));
}

std::int32_t ReadRaw32(TReader& r)
{
    std::uint8_t b[4];
    r.Read(b, 4);
    // Each byte is widened to unsigned before the shift; as an int, a byte of 128 or more shifted
    // by 24 would reach the sign bit.
    return std::int32_t(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
                        (std::uint32_t(b[3]) << 24));
}

void WriteRawDouble(TWriter& w, double v)
{
    std::uint64_t u;
    // Copies the bit pattern, not the value, so infinities and NaNs survive too. 1.0 becomes six
    // zero bytes, then F0 and 3F.
    std::memcpy(&u, &v, 8);
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = std::uint8_t(u >> (8 * i));
    w.Write(b, 8);
}

double ReadRawDouble(TReader& r)
{
    std::uint8_t b[8];
    r.Read(b, 8);
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= std::uint64_t(b[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// The size must be 1 to 256: the length takes one byte of the field and has to fit in it. "abc" in
// a field of 16 gives 3, the letters and 12 zeros; a longer text is cut.
void WriteCountedString(TWriter& w, const AnsiString& s, int size)
{
    std::vector<std::uint8_t> field(std::size_t(size), 0);
    const std::size_t n = std::min(s.size(), std::size_t(size - 1));
    field[0] = std::uint8_t(n);
    std::copy_n(s.begin(), n, field.begin() + 1);
    w.Write(field.data(), field.size());
}

AnsiString ReadCountedString(TReader& r, int size)
{
    std::vector<char> field(std::size_t(size), 0);
    // The whole field is read whatever the length byte says, so the next field starts at the right
    // place.
    r.Read(field.data(), field.size());
    // A length byte beyond the field would read the padding of the next field: it is cut to the field.
    const std::size_t n = std::min(std::size_t(std::uint8_t(field[0])), std::size_t(size - 1));
    return AnsiString(field.begin() + 1, field.begin() + 1 + std::ptrdiff_t(n));
}

void ApplyWindowsFontHeight(QFont& font, int height)
{
    // The sign is dropped here, so a caller that must write a positive height back has to keep it
    // itself. A height of 0 becomes one pixel because Qt accepts only positive pixel sizes.
    const int px = height < 0 ? -height : height;
    font.setPixelSize(std::max(1, px));
}

void FitFontToCell(QFont& font, int cellHeight)
{
    // A line is taller than the font's size: from the cell's height down.
    int px = std::max(1, cellHeight);
    font.setPixelSize(px);
    // The metrics are built anew for each size, as they do not follow a changed font. The loop
    // ends at one pixel even if the cell is lower still.
    while (px > 1 && QFontMetrics(font).height() > cellHeight)
        font.setPixelSize(--px);
}

void FitFontToWidth(QFont& font, int width, const std::function<int(const QFont&)>& room)
{
    // A font set in points reports -1 as its pixel size; QFontInfo then supplies the size in use.
    // The font is never enlarged, and at one pixel the text may still be wider than asked.
    int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    font.setPixelSize(std::max(1, px));
    while (px > 1 && room(font) > width)
        font.setPixelSize(--px);
}

// Works on its own copy of the text and leaves signs and separators alone: if 4 is the widest
// digit, "-12.5" becomes "-44.4". On equal widths the lower digit stays.
QString WidestDigits(const QFontMetrics& metrics, QString text)
{
    QChar widest('0');
    for (char d = '1'; d <= '9'; ++d)
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest))
            widest = QChar(d);
    for (QChar& c : text)
        if (c.isDigit())
            c = widest;
    return text;
}

int WindowsFontHeight(const QFont& font)
{
    if (font.pixelSize() > 0)
        return -font.pixelSize();
    // Points are converted at 96 dots per inch: 9 points give 12 pixels, so -12.
    return -int(RoundEven(font.pointSizeF() * 96.0 / 72.0));
}

int StoredWindowsFontHeight(const QFont& font, int read)
{
    const int height = WindowsFontHeight(font);
    // A record with 16 gives a 16 pixel font, whose own height is -16; the sizes agree, so 16 is
    // returned. After a change to 20 pixels the result is -20.
    return read != 0 && height == -std::abs(read) ? read : height;
}

int FontStyleBits(const QFont& f)
{
    return (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
}

int ReadFontStyleBits(TReader& r)
{
    // 15 is the sum of the four style bits, the largest byte FontStyleBits can produce.
    return StoredChoice(ReadRaw8(r), 0, 15, UnknownChoice::Refuse, TranslateU("Stil"));
}

void ApplyFontStyleBits(QFont& f, int bits)
{
    f.setBold(bits & 1);
    f.setItalic(bits & 2);
    f.setUnderline(bits & 4);
    f.setStrikeOut(bits & 8);
}

void AddBackgroundColourRow(TPropPage& page, TFP_Element& element)
{
    page.AddColorRow(TranslateU("Hintergrund"),
                     VarRef<TColor>([&element] { return element.HintergrundFarbe(); },
                                    [&element](const TColor& c) { element.SetHintergrundFarbe(c); }));
}

// ---- TPLED
// --------------------------------------------------------------------------------------------------

TPLED::TPLED()
{
    resize(16, 16);
    BorderWidth = 1;
    Hint = "LED";
    TextFont = QFont(QStringLiteral("Arial"));
    // A newly built font brings its own size, so the height has to be applied after the family.
    ApplyFontHeight(FontHeight);
    SetBisteTransparent(true);
    // Without tracking, Qt sends moves only while a button is held, and PointerOver would miss
    // plain hovering.
    setMouseTracking(true);
}

TDuoLED::TDuoLED()
{
    DuoMode = true;
    Hint = "Duo-LED";
}

TRGBLED::TRGBLED()
{
    RgbMode = true;
    Hint = "RGB-LED";
}

void TPLED::ApplyFontHeight(int height)
{
    FontHeight = height;
    ApplyWindowsFontHeight(TextFont, height);
}

void TPLED::SetEingeschaltet(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
}

void TPLED::SetDuoLEDStatus(int status)
{
    if (status < 0 || status > 3)
        status = 0;
    m_duoStatus = std::uint8_t(status);
    // The status also switches the lamp, so SetEingeschaltet is not needed beside it. A later
    // SetEingeschaltet changes only m_on and keeps the status.
    m_on = status != 0;
    update();
}

void TPLED::SetRGBFarbe(TColor c)
{
    if (c == m_rgb)
        return;
    m_rgb = c;
    update();
}

// An RGB LED shows its mixed colour whether it is switched on or not. The others are grey when
// off; when lit, status 1 to 3 picks Colour[0] to Colour[2]. The status starts at 1, so a single
// LED that only uses SetEingeschaltet lights in Colour[0].
TColor TPLED::GetLedColor() const
{
    if (RgbMode)
        return m_rgb;
    if (!m_on)
        return kLedGrey;
    if (m_duoStatus >= 1 && m_duoStatus <= 3)
        return Colour[m_duoStatus - 1];
    return kLedGrey;
}

Extended TPLED::AspectRatio() const
{
    return Style == kLedRound ? 1.0 : 0.0;
}

// Static and free of element state, so it can draw an LED from values alone. The painter's pen,
// brush and font are restored at the end.
void TPLED::PaintLedShape(QPainter& p, const QRect& r, int style, const QFont& font, TColor fontColour,
                          const AnsiString& text, TColor ledColour)
{
    // r: left, top, right, bottom as the Windows rectangle (right and bottom exclusive).
    const int l = r.left(), t = r.top(), rt = l + r.width(), b = t + r.height();
    p.save();
    p.setPen(QPen(WinColor(kLedSilver), 1));
    p.setBrush(WinColor(ledColour));
    auto tri = [&p](QPoint a, QPoint c, QPoint d) {
        const QPoint pts[3] = {a, c, d};
        p.drawPolygon(pts, 3);
    };
    switch (style) {
    case kLedRound:
        // QRect built from two corners includes both, hence the 1 taken off the exclusive right
        // and bottom.
        p.drawEllipse(QRect(QPoint(l, t), QPoint(rt - 1, b - 1)));
        break;
    case kLedSquare:
        p.drawRect(QRect(QPoint(l, t), QPoint(rt - 1, b - 1)));
        break;
    case kLedTriangleUp:
        tri({l, b - 1}, {l + (rt - l) / 2, t}, {rt, b - 1});
        break;
    case kLedTriangleDown:
        tri({l, t}, {l + (rt - l) / 2, b}, {rt, t});
        break;
    case kLedTriangleLeft:
        tri({rt - 1, t}, {l, t + (b - t) / 2}, {rt - 1, b});
        break;
    case kLedTriangleRight:
        tri({l, t}, {rt, t + (b - t) / 2}, {l, b});
        break;
    // The glowing text has no shape: only its letters are drawn, in the LED colour instead of the
    // font colour, and an empty text shows nothing.
    default:
        break;
    }
    if (!text.empty()) {
        p.setFont(font);
        p.setPen(WinColor(style == kLedGlowText ? ledColour : fontColour));
        p.setBrush(Qt::NoBrush);
        const QFontMetrics fm(font);
        // A text wider than the lamp ends in "…": its start and the sign of the cut are seen.
        const QString q = fm.elidedText(AnsiToQ(text), Qt::ElideRight, std::max(0, rt - l - 4));
        const int tw = fm.horizontalAdvance(q);
        const int th = fm.height();
        // drawText expects the baseline, so the ascent is added to the top of the centred line: 16
        // pixels of height and a line of 14 with ascent 11 put it 12 below the top.
        p.drawText(l + (rt - l - tw) / 2, t + (b - t - th) / 2 + fm.ascent(), q);
    }
    p.restore();
}

void TPLED::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int w = FrameWidth();
    // The frame is taken off on both sides: with a frame 1 wide, a 16 x 16 element leaves 14 x 14
    // for the shape.
    const QRect r(w, w, width() - 2 * w, height() - 2 * w);
    PaintLedShape(p, r, Style, TextFont, FontColour, Text, GetLedColor());
}

// The first fields are raw bytes, while those from the text on use the writer's own methods;
// LoadElementData has to make the same choice for each field.
void TPLED::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw32(w, std::int32_t(Colour[0]));
    WriteRaw32(w, std::int32_t(FrameColor()));
    WriteRaw8(w, Style);
    WriteRaw16(w, 0); // the size of older files
    WriteRaw32(w, std::int32_t(Colour[1]));
    WriteRaw32(w, std::int32_t(Colour[2]));
    w.WriteString(Text);
    w.WriteString(QToAnsi(TextFont.family()));
    w.WriteInteger(std::int32_t(FontHeight));
    w.WriteBoolean(TextFont.bold());
    w.WriteBoolean(TextFont.italic());
    w.WriteBoolean(TextFont.underline());
    w.WriteBoolean(TextFont.strikeOut());
    w.WriteInteger(std::int32_t(FontColour));
}

void TPLED::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    Colour[0] = TColor(ReadRaw32(r));
    const std::int32_t frame = ReadRaw32(r);
    if (frame >= 0) // a system colour leaves the frame colour as it is
        SetFrameColor(TColor(frame));
    Style = StoredChoice(ReadRaw8(r), 0, kLedGlowText, UnknownChoice::Refuse, TranslateU("Stil"));
    // Read for any version, even where it goes unused, because the following fields lie behind it.
    const int size = ReadRaw16(r);
    if (version >= 3) {
        Colour[1] = TColor(ReadRaw32(r));
        Colour[2] = TColor(ReadRaw32(r));
    }
    if (version >= 40) {
        Text = r.ReadString();
        TextFont.setFamily(AnsiToQ(r.ReadString()));
        ApplyFontHeight(r.ReadInteger());
        TextFont.setBold(r.ReadBoolean());
        TextFont.setItalic(r.ReadBoolean());
        TextFont.setUnderline(r.ReadBoolean());
        TextFont.setStrikeOut(r.ReadBoolean());
        FontColour = TColor(r.ReadInteger());
    } else if (size > 0) {
        if (Style == kLedRound) {
            resize(size, size);
        } else if (Style == kLedSquare) {
            resize(size, size / 2);
        } else if (Style == kLedTriangleUp) {
            resize(size / 2, size);
            Style = kLedSquare;
        }
    }
    update();
}

int TPLED::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = DuoMode ? 18010 : RgbMode ? 18012 : 18005;
    const AnsiString farbe = TranslateU("Farbe");
    if (DuoMode) {
        page.AddColorRow(farbe + " [LED1]", Colour[0]);
        page.AddColorRow(farbe + " [LED2]", Colour[1]);
        page.AddColorRow(farbe + " [LED1 + LED2]", Colour[2]);
    } else {
        page.AddColorRow(farbe, Colour[0]);
    }
    // The colour is offered only where the element paints its own background.
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    // The combo row works on a copy that reaches Style only on OK. Its entries must stand in the
    // order of TLedStyle, since the index is the style.
    int style = Style;
    page.AddComboRow(TranslateU("Stil"), style,
                     {TranslateU("Rund"), TranslateU("Eckig"), TranslateU("Dreieck oben"),
                      TranslateU("Dreieck unten"), TranslateU("Dreieck links"), TranslateU("Dreieck rechts"),
                      TranslateU("Leuchttext")},
                     190);
    page.AddCaptionRow(TranslateU("Text"));
    page.AddEditRow(TranslateU("Text"), Text, 255, 190);
    page.AddFontNameRow(TranslateU("Schriftart"), TextFont);
    page.AddFontStyleRow(TranslateU("Stil"), TextFont);
    page.AddColorRow(farbe, FontColour);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        Style = std::clamp(style, 0, int(kLedGlowText));
        // The font row changes only TextFont, so the height to be saved is brought up to date
        // here; an unchanged size keeps the sign it was loaded with.
        FontHeight = StoredWindowsFontHeight(TextFont, FontHeight);
    }
    update();
    return result;
}

// ---- mouse state (run mode only)

void TPLED::mousePressEvent(QMouseEvent* e)
{
    // The flags change only while the element is enabled, but the base class gets the event either
    // way.
    if (ElementEnabled()) {
        if (e->button() == Qt::LeftButton)
            LeftButton = true;
        else if (e->button() == Qt::RightButton)
            RightButton = true;
    }
    TFP_Element::mousePressEvent(e);
}

void TPLED::mouseReleaseEvent(QMouseEvent* e)
{
    if (ElementEnabled()) {
        if (e->button() == Qt::LeftButton)
            LeftButton = false;
        else if (e->button() == Qt::RightButton)
            RightButton = false;
    }
    TFP_Element::mouseReleaseEvent(e);
}

void TPLED::mouseMoveEvent(QMouseEvent* e)
{
    if (ElementEnabled()) {
        const QPoint p = e->position().toPoint();
        // While a button is held Qt keeps sending moves from outside the widget, so the position
        // is tested instead of taking any move as inside.
        const bool outside = p.x() < 0 || p.y() < 0 || p.x() > width() || p.y() > height();
        PointerOver = !outside;
    }
    TFP_Element::mouseMoveEvent(e);
}

void TPLED::leaveEvent(QEvent* e)
{
    // Qt reports leaving instead of a move outside (the element captures the pointer while it is over it).
    if (ElementEnabled())
        PointerOver = false;
    TFP_Element::leaveEvent(e);
}

} // namespace mx
