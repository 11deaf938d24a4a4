/*
 * Draws five kinds of passive panel elements: a scale, a text label, a bevel frame, a picture and
 * a filled shape. Each Paint lets TFP_Element paint first and then adds its own figure on top.
 * Storing is positional: SaveElementData writes the base data and then fields without names, so
 * LoadElementData must read the same widths in the same order, and a field that some versions lack
 * needs a test of the version. EditElementProperties hands values to the rows of a property page,
 * shows it modally and then puts the results back into the element.
 */
#include "panel/decorations.h"

#include <algorithm>

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/leds.h"
#include "panel/panel_globals.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TSkale)
MX_CLASS_IMPL(TBeschriftung)
MX_CLASS_IMPL(TRahmen)
MX_CLASS_IMPL(TLogo)
MX_CLASS_IMPL(TFlaeche)

namespace {

const QColor kShadow(128, 128, 128);
const QColor kHighlight(255, 255, 255);

// The inclusive line of a Windows pen from a to b (b excluded as GDI does).
void gdiLine(QPainter& p, const QColor& c, QPoint a, QPoint b)
{
    p.setPen(QPen(c, 1));
    if (a == b)
        return;
    // Qt draws both end points, so the end is moved one pixel back towards a: from (0, 0) to (5,
    // 0) the pixels 0 to 4 are set. A slanting line would be moved on both axes; the callers here
    // pass level or upright ones.
    const QPoint d(b.x() == a.x() ? 0 : (b.x() > a.x() ? -1 : 1),
                   b.y() == a.y() ? 0 : (b.y() > a.y() ? -1 : 1));
    p.drawLine(a, b + d);
}

void applyClientSize(QWidget& w, int width, int height)
{
    w.resize(std::max(0, width), std::max(0, height));
}

// Keeps the divisions and the long tick's step off 0, as TickLines divides by both.
int clamp100(int n)
{
    return std::clamp(n, 1, 100);
}

} // namespace

// ---- TSkale
// -------------------------------------------------------------------------------------------------

TSkale::TSkale()
{
    resize(200, 30);
    BackgroundFromPanel = true;
}

void TSkale::SetSKTeile(int n)
{
    m_teile = clamp100(n);
    update();
}

void TSkale::SetSKGrossSchritt(int n)
{
    m_grossSchritt = clamp100(n);
    update();
}

void TSkale::SetSKGrossStart(int n)
{
    m_grossStart = clamp100(n);
    update();
}

void TSkale::SetSKOrientierung(int o)
{
    m_orientierung = std::clamp(o, 0, 3);
    update();
}

// Width and height change places only when the direction of the scale turns: 200 by 30 becomes 30
// by 200 from orOben to orRechts, while orRechts to orLinks keeps the size. The long side thus
// stays along the divisions.
void TSkale::SetOrientationSize(int oldOrientation, int newOrientation)
{
    const bool wasHorizontal = oldOrientation <= orLinks;
    const bool isHorizontal = newOrientation <= orLinks;
    if (wasHorizontal != isHorizontal)
        resize(height(), width());
}

// n divisions need n + 1 ticks. A position with a long tick also gets its short one, which lies on
// the same line. With m_grossStart 1 and m_grossSchritt 5 the long ticks are numbers 1, 6 and 11
// of a scale with 10 divisions.
std::vector<TSkale::Tick> TSkale::TickLines() const
{
    std::vector<Tick> lines;
    const int w = FrameWidth();
    const int W = width(), H = height();
    // A stream may hold values the setters never give; such a scale draws as with 1.
    const int n = std::max(1, m_teile);
    const int step = std::max(1, m_grossSchritt);
    const bool alongY = m_orientierung == orRechts || m_orientierung == orLinks;
    for (int i = 1; i <= n + 1; ++i) {
        // Multiplying before dividing keeps rounding errors from adding up and puts the last tick
        // on the last pixel inside the frame: W 200, no frame and n 10 give 0, 19, 39 and so on up
        // to 199. With a length and a count of 32767 the product is about 1.07 billion and still
        // fits a 32-bit int.
        const int pos = alongY ? w + ((H - 2 * w - 1) * (i - 1)) / n : w + ((W - 2 * w - 1) * (i - 1)) / n;
        if (i >= m_grossStart && (i - m_grossStart) % step == 0) {
            if (alongY)
                lines.push_back({QPoint(w, pos), QPoint(W - w, pos)});
            else
                lines.push_back({QPoint(pos, w), QPoint(pos, H - w)});
        }
        switch (m_orientierung) {
        case orRechts:
            lines.push_back({QPoint(w, pos), QPoint(W / 2, pos)});
            break;
        case orLinks:
            lines.push_back({QPoint(W - w, pos), QPoint(W / 2, pos)});
            break;
        case orOben:
            lines.push_back({QPoint(pos, H - w), QPoint(pos, H / 2)});
            break;
        default:
            lines.push_back({QPoint(pos, w), QPoint(pos, H / 2)});
            break;
        }
    }
    return lines;
}

void TSkale::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const QColor c = WinColor(ScaleColour);
    for (const Tick& t : TickLines())
        gdiLine(p, c, t.from, t.to);
}

void TSkale::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw16(w, m_teile);
    WriteRaw16(w, m_grossStart);
    WriteRaw16(w, m_grossSchritt);
    WriteRaw8(w, m_orientierung);
    WriteRaw16(w, width());
    WriteRaw16(w, height());
    w.WriteInteger(std::int32_t(ScaleColour));
}

void TSkale::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    // Kept as stored, also beyond the page's 1..100; none of them may be 0: the painting divides by the
    // divisions and the long tick's step.
    const auto count = [&r](const char* field) {
        return StoredChoice(ReadRaw16(r), 1, 32767, UnknownChoice::Refuse, TranslateU(field));
    };
    m_teile = count("Teilungen");
    // Needs no range check for the painting: it is only compared and subtracted there, not used as
    // a divisor.
    m_grossStart = ReadRaw16(r);
    m_grossSchritt = count("Abstand");
    m_orientierung = StoredChoice(ReadRaw8(r), 0, 3, UnknownChoice::Refuse, TranslateU("Orientierung"));
    const int cw = ReadRaw16(r);
    const int ch = ReadRaw16(r);
    applyClientSize(*this, cw, ch);
    // Data below version 40 holds no colour here; the read is skipped and ScaleColour keeps the
    // value it has.
    if (version >= 40)
        ScaleColour = TColor(r.ReadInteger());
    update();
}

int TSkale::EditElementProperties()
{
    TPropPage page;
    page.Caption = TranslateU("Skale");
    page.HelpContext = 0;
    int orientation = m_orientierung;
    int teile = m_teile, schritt = m_grossSchritt, start = m_grossStart;
    TColor colour = ScaleColour;
    TColor background = HintergrundFarbe();
    page.AddComboRow(TranslateU("Orientierung"), orientation,
                     {TranslateU("Rechts"), TranslateU("Links"), TranslateU("Auf"), TranslateU("Ab")}, 120);
    page.AddSpinRow(TranslateU("Teilungen"), teile, 1, 100, 64);
    page.AddSpinRow(TranslateU("Abstand"), schritt, 1, 100, 64);
    page.AddSpinRow(TranslateU("Start"), start, 1, 100, 64);
    page.AddColorRow(TranslateU("Farbe"), colour);
    // Offered only when the element has an opaque background of its own. Without the row the copy
    // stays equal to the present colour, and the test after the page changes nothing.
    if (!BackgroundFromPanel && !GetBisteTransparent())
        page.AddColorRow(TranslateU("Hintergrund"), background);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    // The setters limit to 1..100; a number read from a file outside that range stays while its row is left
    // alone.
    if (teile != m_teile)
        SetSKTeile(teile);
    if (schritt != m_grossSchritt)
        SetSKGrossSchritt(schritt);
    if (start != m_grossStart)
        SetSKGrossStart(start);
    ScaleColour = colour;
    if (background != HintergrundFarbe())
        SetHintergrundFarbe(background);
    orientation = std::clamp(orientation, 0, 3);
    // Must come before the setter: it needs the old orientation, which is still in m_orientierung
    // here.
    SetOrientationSize(m_orientierung, orientation);
    SetSKOrientierung(orientation);
    update();
    return result;
}

// ---- TBeschriftung
// ------------------------------------------------------------------------------------------

TBeschriftung::TBeschriftung()
{
    resize(60, 20);
    TextFont = QFont(QStringLiteral("Arial"));
    ApplyFontHeight(FontHeight);
    SetFrameColor(Panel().PanelColour);
    BackgroundFromPanel = true;
    WebTitleRow = false;
}

// Keeps the two forms of the height together: FontHeight is the number that gets stored, TextFont
// the font that draws. Setting one alone would let the label come back in another size after
// saving and loading.
void TBeschriftung::ApplyFontHeight(int height)
{
    FontHeight = height;
    ApplyWindowsFontHeight(TextFont, height);
}

void TBeschriftung::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int w = FrameWidth();
    p.save();
    p.setClipRect(QRect(w, w, width() - 2 * w, height() - 2 * w));
    p.setFont(TextFont);
    p.setPen(WinColor(FontColour));
    const QFontMetrics fm(TextFont);
    // A text wider than the label ends in "…": its start and the sign of the cut are seen.
    const QString q = fm.elidedText(AnsiToQ(Text), Qt::ElideRight, std::max(0, width() - 2 * w));
    // Measured after the cut, so that right-aligned and centred text is placed by what is really
    // drawn.
    const int tw = fm.horizontalAdvance(q);
    const int y = (height() - fm.height()) / 2;
    int x = w;
    if (Alignment == taRight)
        x = width() - w - tw;
    else if (Alignment == taCenter)
        x = (width() - tw) / 2;
    // drawText takes the baseline, hence the ascent is added to the top of the line: height 20,
    // line height 16 and ascent 13 give y 2 and a baseline at 15.
    p.drawText(x, y + fm.ascent(), q);
    p.restore();
}

void TBeschriftung::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteCountedString(w, QToAnsi(TextFont.family()), 32);
    WriteRaw16(w, FontHeight);
    // One bit for each style; bold and underlined gives 1 + 4 = 5. LoadElementData tests the same
    // bits.
    int style = 0;
    style |= TextFont.bold() ? 1 : 0;
    style |= TextFont.italic() ? 2 : 0;
    style |= TextFont.underline() ? 4 : 0;
    style |= TextFont.strikeOut() ? 8 : 0;
    WriteRaw8(w, style);
    WriteRaw32(w, std::int32_t(FontColour));
    WriteRaw32(w, Alignment);
    WriteCountedString(w, Text, 61);
    WriteRaw16(w, width());
    WriteRaw16(w, height());
}

void TBeschriftung::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    TextFont.setFamily(AnsiToQ(ReadCountedString(r, 32)));
    ApplyFontHeight(ReadRaw16(r));
    const int style = ReadFontStyleBits(r);
    TextFont.setBold(style & 1);
    TextFont.setItalic(style & 2);
    TextFont.setUnderline(style & 4);
    TextFont.setStrikeOut(style & 8);
    FontColour = TColor(ReadRaw32(r));
    // Read in every version to keep the position in the stream, but used only from version 3 on;
    // below that the label keeps its present alignment.
    const std::int32_t align = ReadRaw32(r);
    if (version >= 3)
        Alignment = StoredChoice(align, 0, 2, UnknownChoice::Refuse, TranslateU("Ausrichtung"));
    Text = ReadCountedString(r, 61);
    const int cw = ReadRaw16(r);
    const int ch = ReadRaw16(r);
    applyClientSize(*this, cw, ch);
    update();
}

int TBeschriftung::EditElementProperties()
{
    TPropPage page;
    page.Caption = TranslateU("Text");
    page.HelpContext = 0;
    AnsiString text = Text;
    TColor background = HintergrundFarbe();
    // The list shows left, centre, right; the stored values are left 0, right 1, centre 2.
    static constexpr int kToList[3] = {0, 2, 1};
    static constexpr int kFromList[3] = {taLeft, taCenter, taRight};
    // A stored 1, right, becomes list entry 2, and kFromList turns 2 back into taRight. The clamp
    // protects the array index.
    int align = kToList[std::clamp(Alignment, 0, 2)];
    page.AddEditRow(TranslateU("Text"), text, 60, 190);
    // The font rows work on TextFont itself, not on a copy, which is why FontHeight is fetched
    // from it again after the page.
    page.AddFontNameRow(TranslateU("Schriftart"), TextFont);
    page.AddFontStyleRow(TranslateU("Stil"), TextFont);
    page.AddColorRow(TranslateU("Farbe"), FontColour);
    if (!BackgroundFromPanel && !GetBisteTransparent())
        page.AddColorRow(TranslateU("Hintergrund"), background);
    page.AddComboRow(TranslateU("Ausrichtung"), align,
                     {TranslateU("Links"), TranslateU("Mitte"), TranslateU("Rechts")}, 80);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    Text = text.substr(0, 60);
    Alignment = kFromList[std::clamp(align, 0, 2)];
    FontHeight = StoredWindowsFontHeight(TextFont, FontHeight);
    if (background != HintergrundFarbe())
        SetHintergrundFarbe(background);
    update();
    return result;
}

// ---- TRahmen
// ------------------------------------------------------------------------------------------------

TRahmen::TRahmen()
{
    BackgroundFromPanel = true;
}

void TRahmen::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const QColor c1 = BevelStyle == bsRaised ? kHighlight : kShadow;
    const QColor c2 = BevelStyle == bsRaised ? kShadow : kHighlight;
    const int W = width(), H = height();
    // The four lines run round in a closed loop, and each leaves out its end point, where the next
    // one starts, so each corner is set once. Colour a thus owns the two left corners, b the two
    // right ones.
    auto bevelRect = [&p](const QColor& a, const QColor& b, int l, int t, int r, int bo) {
        gdiLine(p, a, {l, bo}, {l, t});
        gdiLine(p, a, {l, t}, {r, t});
        gdiLine(p, b, {r, t}, {r, bo});
        gdiLine(p, b, {r, bo}, {l, bo});
    };
    p.save();
    switch (BevelShape) {
    case bsBox:
        bevelRect(c1, c2, 0, 0, W - 1, H - 1);
        break;
    case bsFrame:
        // Two outlines one pixel apart make a groove or a ridge. The c1 outline comes second, so
        // it wins at the two pixels where they cross.
        bevelRect(c2, c2, 1, 1, W - 1, H - 1);
        bevelRect(c1, c1, 0, 0, W - 2, H - 2);
        break;
    case bsTopLine:
        // The end at W lies outside the element, but gdiLine leaves it out, so the line fills the
        // pixels 0 to W - 1.
        gdiLine(p, c1, {0, 0}, {W, 0});
        gdiLine(p, c2, {0, 1}, {W, 1});
        break;
    case bsBottomLine:
        gdiLine(p, c1, {0, H - 2}, {W, H - 2});
        gdiLine(p, c2, {0, H - 1}, {W, H - 1});
        break;
    case bsLeftLine:
        gdiLine(p, c1, {0, 0}, {0, H});
        gdiLine(p, c2, {1, 0}, {1, H});
        break;
    case bsRightLine:
        gdiLine(p, c1, {W - 2, 0}, {W - 2, H});
        gdiLine(p, c2, {W - 1, 0}, {W - 1, H});
        break;
    default:
        break;
    }
    p.restore();
}

void TRahmen::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw16(w, width());
    WriteRaw16(w, height());
    WriteRaw8(w, BevelShape);
    WriteRaw8(w, BevelStyle);
}

void TRahmen::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int cw = ReadRaw16(r);
    const int ch = ReadRaw16(r);
    applyClientSize(*this, cw, ch);
    BevelShape = StoredChoice(ReadRaw8(r), 0, 5, UnknownChoice::Refuse, TranslateU("Stil"));
    BevelStyle = StoredChoice(ReadRaw8(r), 0, 1, UnknownChoice::Refuse, TranslateU("Linie"));
    update();
}

int TRahmen::EditElementProperties()
{
    TPropPage page;
    page.Caption = TranslateU("Rahmen");
    page.HelpContext = 0;
    // List order: frame, box, left, right, top, bottom line.
    static constexpr int kShapes[6] = {bsFrame, bsBox, bsLeftLine, bsRightLine, bsTopLine, bsBottomLine};
    int shape = 0;
    for (int i = 0; i < 6; ++i)
        if (kShapes[i] == BevelShape)
            shape = i;
    int style = BevelStyle == bsRaised ? 0 : 1;
    const AnsiString linie = TranslateU("Linie") + " ";
    page.AddComboRow(TranslateU("Stil"), shape,
                     {TranslateU("Rahmen"), TranslateU("Panel"), linie + TranslateU("Links"),
                      linie + TranslateU("Rechts"), linie + TranslateU("Oben"), linie + TranslateU("Unten")},
                     130);
    page.AddComboRow(TranslateU("Linie"), style, {TranslateU("Erhöhung"), TranslateU("Vertiefung")}, 130);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        BevelShape = kShapes[std::clamp(shape, 0, 5)];
        BevelStyle = style == 0 ? bsRaised : bsLowered;
    }
    update();
    return result;
}

// ---- TLogo
// --------------------------------------------------------------------------------------------------

TLogo::TLogo()
{
    Hint = "Bitmap";
    BackgroundFromPanel = true;
    ShowPlaceholder();
}

// The frame is counted on both sides, so that Paint then shows the picture at its own scale: 40 by
// 40 with a frame of 2 gives 44 by 44.
void TLogo::FitToPicture()
{
    const int f = 2 * FrameWidth();
    resize(Picture.width() + f, Picture.height() + f);
}

// A crossed box stands in when there is no picture. Passing false keeps the element's present
// size.
void TLogo::ShowPlaceholder(bool resizeElement)
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(0, 0, 39, 39);
    p.drawLine(0, 0, 39, 39);
    p.drawLine(0, 39, 39, 0);
    // The painter has to let go of the image before it is assigned to Picture.
    p.end();
    Picture = img;
    m_placeholder = true;
    if (resizeElement)
        FitToPicture();
    update();
}

QString TLogo::PictureFile() const
{
    return ResolveDataFile(FileName);
}

void TLogo::LoadPicture(bool resizeForPlaceholder)
{
    // The stored name stays as the user chose it, also when the file is not there now.
    const QString resolved = PictureFile();
    QImage img;
    // An empty name, a folder, a missing file and a file that the reader cannot decode all leave
    // img null and end in the placeholder.
    if (!FileName.empty() && QFileInfo(resolved).isFile()) {
        QImageReader reader(resolved);
        img = reader.read();
    }
    if (img.isNull()) {
        ShowPlaceholder(resizeForPlaceholder);
        return;
    }
    Picture = img;
    m_placeholder = false;
    update();
}

void TLogo::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int w = FrameWidth();
    const QRect inner(w, w, width() - 2 * w, height() - 2 * w);
    // Stretches the picture to the area inside the frame without keeping its proportions; a frame
    // that fills the element leaves nothing to draw.
    if (!Picture.isNull() && inner.width() > 0 && inner.height() > 0)
        p.drawImage(inner, Picture);
}

void TLogo::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteCountedString(w, FileName, 256);
    WriteRaw16(w, width());
    WriteRaw16(w, height());
}

void TLogo::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    FileName = ReadCountedString(r, 256);
    const int cw = ReadRaw16(r);
    const int ch = ReadRaw16(r);
    // A missing picture file shows the placeholder in the stored size: shrinking the element to the
    // placeholder would lose the layout at the next save.
    if (cw != 0 && ch != 0)
        LoadPicture(false);
    update();
}

int TLogo::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 0;
    AnsiString name = FileName;
    // An action rather than a setting: the box starts empty each time and is not stored.
    bool oneToOne = false;
    page.AddFileRow("Bitmap", name, 255, 300,
                    "Bitmap (*.bmp)|*.bmp|Bitmap (*.gif)|*.gif|Bitmap (*.jpg)|*.jpg", "BMP");
    page.AddCheckRow(TranslateU("Grösse") + " 1:1", oneToOne);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        FileName = name.substr(0, 255);
        // Loading comes first, because FitToPicture takes the size from Picture.
        LoadPicture();
        if (oneToOne)
            FitToPicture();
    }
    update();
    return result;
}

void TLogo::EditFrameAndBackground()
{
    TFP_Element::EditFrameAndBackground();
    // The frame width may have changed, so the size is worked out again from the picture; a
    // stretched picture returns to 1:1.
    FitToPicture();
    update();
}

// ---- TFlaeche
// -----------------------------------------------------------------------------------------------

TFlaeche::TFlaeche()
{
    BackgroundFromPanel = true;
}

void TFlaeche::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int pw = std::max(1, PenWidth);
    // The outline is centred on its path, so the box moves in by half the pen: at width 100 and
    // PenWidth 4, r starts at 2 and is 97 wide, box is 96 wide, and the stroke covers 0 to 100. A
    // pen of 0 counts as 1 here.
    QRect r(pw / 2, pw / 2, width() - pw + 1, height() - pw + 1);
    // These three take the shorter side and are centred in the rest: 97 by 37 gives a side of 37,
    // moved right by 30.
    if (ShapeType == stSquare || ShapeType == stRoundSquare || ShapeType == stCircle) {
        const int s = std::min(r.width(), r.height());
        r = QRect(r.x() + (r.width() - s) / 2, r.y() + (r.height() - s) / 2, s, s);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Qt draws a pen of width 0 as a thin line, so a shape without outline needs NoPen.
    if (PenWidth > 0)
        p.setPen(QPen(WinColor(PenColour), PenWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(WinColor(FillColour));
    const QRect box = r.adjusted(0, 0, -1, -1);
    switch (ShapeType) {
    case stRoundRect:
    case stRoundSquare: {
        const int radius = std::min(r.width(), r.height()) / 4;
        p.drawRoundedRect(box, radius, radius);
        break;
    }
    case stEllipse:
    case stCircle:
        p.drawEllipse(box);
        break;
    default:
        p.drawRect(box);
        break;
    }
    p.restore();
}

void TFlaeche::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw8(w, ShapeType);
    WriteRaw32(w, std::int32_t(FillColour));
    WriteRaw32(w, std::int32_t(PenColour));
    WriteRaw16(w, PenWidth);
    WriteRaw16(w, width());
    WriteRaw16(w, height());
}

void TFlaeche::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    ShapeType = StoredChoice(ReadRaw8(r), 0, 5, UnknownChoice::Refuse, TranslateU("Stil"));
    FillColour = TColor(ReadRaw32(r));
    PenColour = TColor(ReadRaw32(r));
    // A negative width becomes 0, which Paint takes as no outline.
    PenWidth = std::max(0, ReadRaw16(r));
    const int cw = ReadRaw16(r);
    const int ch = ReadRaw16(r);
    applyClientSize(*this, cw, ch);
    update();
}

int TFlaeche::EditElementProperties()
{
    TPropPage page;
    page.Caption = TranslateU("Fläche");
    page.HelpContext = 0;
    // List order: circle, ellipse, rectangle, rounded rectangle, square, rounded square.
    static constexpr int kShapes[6] = {stCircle,    stEllipse, stRectangle,
                                       stRoundRect, stSquare,  stRoundSquare};
    // Entry 2, the rectangle, is shown if no entry matches, in line with the default case in
    // Paint.
    int shape = 2;
    for (int i = 0; i < 6; ++i)
        if (kShapes[i] == ShapeType)
            shape = i;
    int penWidth = PenWidth;
    TColor pen = PenColour, fill = FillColour;
    page.AddComboRow(TranslateU("Stil"), shape,
                     {TranslateU("Kreis"), TranslateU("Ellipse"), TranslateU("Rechteck"),
                      TranslateU("Rechteck, abgerundet"), TranslateU("Quadrat"),
                      TranslateU("Quadrat, abgerundet")},
                     130);
    page.AddSpinRow(TranslateU("Stiftbreite"), penWidth, 0, 20, 64);
    page.AddColorRow(TranslateU("Stiftfarbe"), pen);
    page.AddColorRow(TranslateU("Füllfarbe"), fill);
    AddRunTimeAdjustableRow(page);
    const int result = page.ShowModal();
    PenWidth = penWidth;
    PenColour = pen;
    FillColour = fill;
    ShapeType = kShapes[std::clamp(shape, 0, 5)];
    update();
    return result;
}

} // namespace mx
