/*
 * Draws, stores and edits a single line of text on the sheet. PaintSymbol measures the text with
 * the current font and leaves the result in LabelWidth and LabelHeight, from which GetBounds
 * builds its rectangle. SaveToStream and LoadFromStream mirror each other over one fixed-size raw
 * block that does not contain this size, so a loaded label has its real extent only after it has
 * been painted. EditProperties works on a copy of the text and a QFont, and takes them over after
 * OK.
 */
#include "core/text_label.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TText)

namespace {

constexpr int kPixelsPerInch = 96;

// Windows MulDiv: rounds half away from zero.
int MulDiv(int a, int b, int c)
{
    // The product is formed in 64 bits, so two large ints cannot overflow it. MulDiv(20, 96, 72)
    // gives (1920 * 2 + 72) / 144 = 27.
    const long long p = static_cast<long long>(a) * b;
    const long long q = (std::llabs(p) * 2 + c) / (2LL * c);
    return int(p < 0 ? -q : q);
}

// A length-prefixed text in a fixed block: length byte, characters, zeros after them.
void PutShortString(std::uint8_t* block, int capacity, const AnsiString& text)
{
    // The capacity excludes the length byte, so the block needs capacity + 1 bytes. Longer text is
    // cut. Bytes after the text are not touched here; their zeros come from the caller's cleared
    // record.
    const int n = std::min<int>(int(text.size()), capacity);
    block[0] = std::uint8_t(n);
    std::memcpy(block + 1, text.data(), std::size_t(n));
}

// A stored length beyond the block's capacity is cut to it rather than read past the block.
AnsiString GetShortString(const std::uint8_t* block, int capacity)
{
    const int n = std::min<int>(block[0], capacity);
    return AnsiString(reinterpret_cast<const char*>(block + 1), std::size_t(n));
}

void PutInt16(std::uint8_t* p, std::int16_t v)
{
    // Low byte first whatever the machine's byte order: -27 is 0xFFE5 and is stored as E5 FF.
    const auto u = std::uint16_t(v);
    p[0] = std::uint8_t(u & 0xFF);
    p[1] = std::uint8_t(u >> 8);
}

std::int16_t GetInt16(const std::uint8_t* p)
{
    return std::int16_t(std::uint16_t(p[0] | (p[1] << 8)));
}

} // namespace

// ---- TLabelFont
// ---------------------------------------------------------------------------------------------

int TLabelFont::Size() const
{
    // The default height -27 gives 27 * 72 / 96 = 20.25, rounded to size 20.
    return -MulDiv(Height, 72, kPixelsPerInch);
}

void TLabelFont::SetSize(int points)
{
    // The result is negative for a positive size, which marks a character height. It is clamped
    // before the cast, as a large size would otherwise wrap around in 16 bits.
    Height = std::int16_t(std::clamp(-MulDiv(points, kPixelsPerInch, 72), -32768, 32767));
}

QFont TLabelFont::ToQFont() const
{
    QFont font(AnsiToQ(Name));
    int pixels = std::abs(int(Height));
    if (Height > 0) {
        // A positive height is the whole cell; Qt sizes the em square, which is smaller.
        QFont probe(font);
        // Scales by the ratio the probe shows: a height of 30 whose probe has a cell of 36 becomes
        // 30 * 30 / 36 = 25 pixels.
        probe.setPixelSize(pixels);
        const qreal cell = QFontMetricsF(probe).height();
        if (cell > 0)
            pixels = int(pixels * pixels / cell + 0.5);
    }
    // Qt needs a pixel size above zero, so a stored height of 0 is painted with 1 pixel.
    font.setPixelSize(std::max(1, pixels));
    font.setBold(Styles & Bold);
    font.setItalic(Styles & Italic);
    font.setUnderline(Styles & Underline);
    font.setStrikeOut(Styles & StrikeOut);
    return font;
}

// ---- TText
// ----------------------------------------------------------------------------------------------------

void TText::Create()
{
    inherited::Create();
    LabelText = "Text";
    X = 0;
    Y = 0;
    LabelFont = TLabelFont{};
    LabelFont.SetSize(20);
    LabelWidth = 200;
    LabelHeight = 200;
    HasPropertyPage = true;
    HelpContext = 9000;
}

void TText::PaintSymbol(QPainter& canvas)
{
    canvas.save();
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    canvas.setFont(LabelFont.ToQFont());
    canvas.setBrush(Qt::NoBrush);
    const QString text = AnsiToQ(LabelText);
    const QFontMetricsF fm(canvas.font());
    // The 30 extra units are the 10 left of the text, where drawText starts, and 20 to its right.
    // Adding 0.5 rounds to the nearest unit, and the clamp keeps the value within 16 bits.
    LabelWidth = std::int16_t(std::clamp<qreal>(fm.horizontalAdvance(text) + 30 + 0.5, 0, 32767));
    LabelHeight = std::int16_t(std::clamp<qreal>(fm.height() + 0.5, 0, 32767));
    TColor color = Monochrome ? kClBlack : LabelFont.Color;
    if (Selected) {
        canvas.setPen(QPen(WinColor(kClRed), 2));
        canvas.drawRect(QRectF(X + 2, Y + 2, LabelWidth - 4, LabelHeight - 4));
        // Selection overrides both the label's own color and the black of Monochrome.
        color = kClRed;
    }
    canvas.setPen(WinColor(color));
    canvas.drawText(QPointF(X + 10, Y + fm.ascent()), text);
    canvas.restore();
}

bool TText::HitTest(QPoint point, const QTransform& toDevice) const
{
    return BoundsHitTest(point, toDevice);
}

bool TText::HitTestEnd(QPoint, QPoint*) const
{
    return false;
}

void TText::MoveBy(int dx, int dy)
{
    X += dx;
    Y += dy;
}

TRect TText::GetBounds() const
{
    return {X, Y, X + LabelWidth, Y + LabelHeight};
}

void TText::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // Starts as zeros, so unused name and text bytes are stored as 0. Offsets: name 0, height 32,
    // styles 34, color 35, X 39, Y 41, text 43, 94 bytes in all. Any change here must be repeated
    // in LoadFromStream.
    std::array<std::uint8_t, kRecordSize> rec{};
    std::uint8_t* p = rec.data();
    PutShortString(p, kMaxFontNameLength, LabelFont.Name);
    p += 32;
    PutInt16(p, LabelFont.Height);
    p += 2;
    *p++ = LabelFont.Styles & 0x0F;
    for (int i = 0; i < 4; ++i)
        *p++ = std::uint8_t(std::uint32_t(LabelFont.Color) >> (8 * i));
    PutInt16(p, std::int16_t(X));
    p += 2;
    PutInt16(p, std::int16_t(Y));
    p += 2;
    PutShortString(p, kMaxTextLength, LabelText);
    writer.Write(rec.data(), rec.size());
}

void TText::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    std::array<std::uint8_t, kRecordSize> rec{};
    reader.Read(rec.data(), rec.size());
    const std::uint8_t* p = rec.data();
    LabelFont.Name = GetShortString(p, kMaxFontNameLength);
    p += 32;
    LabelFont.Height = GetInt16(p);
    p += 2;
    LabelFont.Styles = *p++ & 0x0F;
    std::uint32_t color = 0;
    // Lowest byte first, the reverse of the shifts in SaveToStream.
    for (int i = 0; i < 4; ++i)
        color |= std::uint32_t(*p++) << (8 * i);
    LabelFont.Color = TColor(color);
    X = GetInt16(p);
    p += 2;
    Y = GetInt16(p);
    p += 2;
    LabelText = GetShortString(p, kMaxTextLength);
}

int TText::EditProperties()
{
    // The dialog edits the absolute height as the size; a size typed there becomes the height (positive).
    const int size = std::max(1, std::abs(int(LabelFont.Height)));
    QFont font(AnsiToQ(LabelFont.Name));
    // The point size only carries the number through the page: a stored height of -27 goes in as
    // 27, not as size 20.
    font.setPointSize(size);
    font.setBold(LabelFont.Styles & TLabelFont::Bold);
    font.setItalic(LabelFont.Styles & TLabelFont::Italic);
    font.setUnderline(LabelFont.Styles & TLabelFont::Underline);
    font.setStrikeOut(LabelFont.Styles & TLabelFont::StrikeOut);
    AnsiString text = LabelText;

    TPropPage page;
    page.Caption = TranslateU("Text");
    page.HelpContext = 0;
    page.AddEditRow(TranslateU("Text"), text, kMaxTextLength, 190);
    page.AddCaptionRow(TranslateU("Schriftart"));
    page.AddFontNameRow(TranslateU("Name"), font);
    page.AddFontStyleRow(TranslateU("Stil"), font);
    page.AddColorRow(TranslateU("Farbe"), LabelFont.Color);
    const int result = page.ShowModal();
    // Cancel leaves the label as it was, its height's sign included.
    if (result != kPropOk)
        return result;
    LabelFont.Name = QToAnsi(font.family());
    // Rebuilt from zero, so a style switched off in the dialog loses its bit.
    std::uint8_t styles = 0;
    if (font.bold())
        styles |= TLabelFont::Bold;
    if (font.italic())
        styles |= TLabelFont::Italic;
    if (font.underline())
        styles |= TLabelFont::Underline;
    if (font.strikeOut())
        styles |= TLabelFont::StrikeOut;
    LabelFont.Styles = styles;
    // A size left as shown keeps the stored height; a typed size becomes the (positive) height.
    if (font.pointSize() > 0 && font.pointSize() != size)
        LabelFont.Height = std::int16_t(std::clamp(font.pointSize(), 1, 32767));
    LabelText = text.substr(0, kMaxTextLength);
    // Calling an empty std::function would throw, and the handler is optional. It runs last, when
    // all fields have their new values.
    if (OnNeuZeichnen)
        OnNeuZeichnen(this);
    return result;
}

AnsiString TText::GetInfoText() const
{
    AnsiString info = "Text";
    if (!LabelText.empty())
        info += "\r\"" + LabelText + "\"";
    return info;
}

} // namespace mx
