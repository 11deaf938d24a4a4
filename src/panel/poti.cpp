/*
 * Implements a rotary knob whose state is a whole step, Position, from 0 to Resolution; Value is
 * derived from it through the range and the characteristic. Mouse, wheel, keys, hotkeys and the
 * web page change Position and then call ApplyPosition, which recomputes Value and repaints the
 * dot. SetValue works the other way and searches for the step that fits a value; the preset and
 * the saved settings use it. Painting leaves the dot's place in DotX and DotY, from which the next
 * ApplyPosition knows what to erase.
 */
#include "panel/poti.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QWheelEvent>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/operated_element.h"
#include "panel/leds.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TPoti)
MX_CLASS_IMPL(TDPoti)

namespace {

constexpr long double kPi = 3.14159265358979323846264338327950288L;

struct KnobStyleDef {
    bool metallic;
    QRgb colour;
};
// The index is the style number kept in KnobStyle, and KnobStyleNames lists its words in the same
// order.
constexpr KnobStyleDef kStyles[10] = {
    {true, 0xC8C8C8},  {false, 0x8C8C8C}, {false, 0x2850C8}, {false, 0x28A03C}, {false, 0xC82828},
    {false, 0xE6C828}, {true, 0x4678C8},  {true, 0x46A05A},  {true, 0xC85050},  {true, 0xD2BE50},
};

int clampInt(int v, int lo, int hi)
{
    return std::clamp(v, lo, hi);
}

} // namespace

// Each style is drawn on first use and kept in the static cache; img refers to the cache entry, so
// drawing fills it. A style outside 0 to 9 gives a null image, which Paint leaves out.
QImage KnobPicture(int style)
{
    if (style < 0 || style > 9)
        return {};
    static std::array<QImage, 10> cache;
    QImage& img = cache[std::size_t(style)];
    if (!img.isNull())
        return img;
    const KnobStyleDef& s = kStyles[style];
    const int size = s.metallic ? 155 : 100;
    img = QImage(size, size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromRgb(s.colour);
    const QRectF outer(1, 1, size - 2, size - 2);
    QRadialGradient g(outer.center() - QPointF(size / 6.0, size / 6.0), size * 0.75);
    g.setColorAt(0, base.lighter(s.metallic ? 160 : 130));
    g.setColorAt(1, base.darker(s.metallic ? 170 : 140));
    p.setPen(QPen(base.darker(220), 1));
    p.setBrush(g);
    p.drawEllipse(outer);
    if (s.metallic) {
        // Brushed rings on the cap.
        p.setBrush(Qt::NoBrush);
        for (int r = size / 8; r < size / 2 - 4; r += 4) {
            p.setPen(QPen(QColor(255, 255, 255, r % 8 ? 40 : 25), 1));
            p.drawEllipse(outer.center(), r, r);
        }
    } else {
        const QRectF cap = outer.adjusted(size / 8.0, size / 8.0, -size / 8.0, -size / 8.0);
        QLinearGradient cg(cap.topLeft(), cap.bottomRight());
        cg.setColorAt(0, base.lighter(115));
        cg.setColorAt(1, base.darker(115));
        p.setPen(QPen(base.darker(160), 1));
        p.setBrush(cg);
        p.drawEllipse(cap);
    }
    return img;
}

std::vector<AnsiString> KnobStyleNames()
{
    static const char* const first[10] = {"Metallisch", "Plastik",    "Plastik",    "Plastik",    "Plastik",
                                          "Plastik",    "Metallisch", "Metallisch", "Metallisch", "Metallisch"};
    static const char* const second[10] = {"Silber", "Grau", "Blau", "Grün", "Rot",
                                           "Gelb",   "Blau", "Grün", "Rot",  "Gelb"};
    std::vector<AnsiString> names;
    for (int i = 0; i < 10; ++i)
        names.push_back(TranslateU(first[i]) + " " + TranslateU(second[i]));
    return names;
}

TPoti::TPoti()
{
    BevelOuter = bvNone;
    BevelWidth = 1;
    BorderWidth = 2;
    m_knobPicture = KnobPicture(0);
    resize(48, 48);
    SetDigital(false);
    BackgroundFromPanel = true;
    setCursor(Qt::PointingHandCursor);
    Hint = Lang3("Potentiometer", "Potentiometer", "Potentiomètre");
    setMinimumSize(30, 30);
    setFocusPolicy(Qt::StrongFocus);
    CreateHotkeys(10, [this](THotkey& h) { HotkeyAction(h); });
    // The place in this list is the ListIndex that HotkeyAction switches on: 1 is MIN, 6 is DEC.
    // Reordering the names means reordering the cases.
    HotkeyNames = {" ---", "= MIN", "= MAX", "= CTR", "= RST", "= INC", "= DEC"};
    ComputeValue();
}

TPoti::~TPoti() = default;

TDPoti::TDPoti()
{
    SetDigital(true);
}

// ---- value
// --------------------------------------------------------------------------------------------------

void TPoti::ComputeValue()
{
    // Both logarithmic curves run from 0 to n like the linear one and differ only between the
    // ends. For n = 100 and p = 50 the right one gives 100 * (3.162 - 1) / 9 = 24.0 and the left
    // one 76.0, so a range of 0 to 10 yields 2.4 or 7.6 at mid travel. A range with b below a
    // works too; Value then falls as Position rises.
    const long double n = Resolution, p = Position, a = FromValue, b = ToValue;
    LogRightPosition = double(n * (std::exp(std::log(10.0L) * p / n) - 1) / 9);
    LogLeftPosition = double(n - n * (std::pow(10.0L, (n - p) / n) - 1) / 9);
    long double steps = p;
    if (Characteristic == 1)
        steps = LogRightPosition;
    else if (Characteristic == 2)
        steps = LogLeftPosition;
    Value = double(a + (b - a) / n * steps);
}

// Walks step by step from the current Position, so Value must match Position on entry. In both
// branches the first loop raises Value until it is not below x and the second lowers it until it
// is not above x; the knob thus rests on the nearest step at or below x. With a linear range of 0
// to 10 and 10 steps, 3.7 goes from 0 up to 4 and back to 3. A range of practically no width
// leaves the knob where it is.
void TPoti::SetValue(double x)
{
    const double a = FromValue, b = ToValue;
    if (std::fabs(a - b) < 1e-6)
        return;
    if (b > a) {
        x = std::clamp(x, a, b);
        while (Value < x && Position < Resolution) {
            ++Position;
            ComputeValue();
        }
        while (Value > x && Position > 0) {
            --Position;
            ComputeValue();
        }
    } else {
        x = std::clamp(x, b, a);
        while (Value < x && Position > 0) {
            --Position;
            ComputeValue();
        }
        while (Value > x && Position < Resolution) {
            ++Position;
            ComputeValue();
        }
    }
    ApplyPosition();
}

// Switching on makes each step of the linear characteristic worth 1, with 255 steps over 0 to 255.
// Switching off changes only the flag and leaves range and resolution alone.
void TPoti::SetDigital(bool on)
{
    IsDigital = on;
    if (on) {
        SetFromValue(0);
        SetToValue(255);
        SetResolution(255);
    }
}

// Refuses a start equal to the end, as SetToValue does the reverse. The test uses the other end's
// present value, so order matters when both move: on a range of 0 to 5 a start of 5 is refused
// until the end has been changed.
void TPoti::SetFromValue(double x)
{
    if (std::fabs(x - ToValue) < 1e-16)
        return;
    FromValue = x;
    ComputeValue();
    update();
}

void TPoti::SetToValue(double x)
{
    if (std::fabs(x - FromValue) < 1e-16)
        return;
    ToValue = x;
    ComputeValue();
    update();
}

// Value is not recomputed here. Loading and the dialog call SetCharacteristic afterwards, which
// does it.
void TPoti::SetResolution(int n)
{
    Resolution = std::int16_t(clampInt(n, 10, 1000));
    // A step beyond the new sweep would leave the knob outside its range.
    if (Position > Resolution)
        Position = Resolution;
}

void TPoti::SetCharacteristic(int kind)
{
    Characteristic = std::uint8_t(kind);
    ComputeValue();
}

QPoint TPoti::DotCentre() const
{
    const int f = FrameWidth(), w = width(), h = height();
    const long double n = Resolution;
    const long double theta = 2.4L * (Position - n / 2) / (n / 2) - 1.6L;
    return QPoint(RoundEven32(std::cos(theta) * (w - f) / 5 + w / 2.0L),
                  RoundEven32(std::sin(theta) * (h - f) / 5 + h / 2.0L));
}

int TPoti::DotRadius() const
{
    return (width() - 2 * FrameWidth()) / 30 + 2;
}

QRect TPoti::dotRect(QPoint c) const
{
    const int r = DotRadius();
    return QRect(c.x() - r, c.y() - r, 2 * r + 1, 2 * r + 1);
}

// To be called after a change of Position, while DotX and DotY still hold the place last painted.
// Negative coordinates stand for no known old dot.
void TPoti::ApplyPosition()
{
    ComputeValue();
    // Only the squares under the old and the new dot are repainted.
    if (DotX >= 0 || DotY >= 0)
        update(dotRect(QPoint(DotX, DotY)).adjusted(-1, -1, 1, 1));
    update(dotRect(DotCentre()).adjusted(-1, -1, 1, 1));
}

void TPoti::step(int delta)
{
    Position = std::int16_t(clampInt(Position + delta, 0, Resolution));
}

void TPoti::HotkeyAction(THotkey& hk)
{
    switch (hk.ListIndex()) {
    case 1:
        Position = 0;
        break;
    case 2:
        Position = Resolution;
        break;
    case 3:
        Position = std::int16_t(Resolution / 2);
        break;
    case 4:
        SetValue(PresetValue);
        break;
    case 5:
        step(1);
        break;
    case 6:
        step(-1);
        break;
    default:
        break;
    }
    ApplyPosition();
}

void TPoti::ResetToDefault()
{
    SetValue(PresetValue);
}

// ---- input
// --------------------------------------------------------------------------------------------------

bool TPoti::event(QEvent* e)
{
    // With the hint display off the request ends here; passed on, the panel would show the element's hint.
    if (e->type() == QEvent::ToolTip && !ShowHint) {
        e->accept();
        return true;
    }
    return TFP_Element::event(e);
}

void TPoti::mousePressEvent(QMouseEvent* e)
{
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    const QPoint pos = e->position().toPoint();
    DragX = pos.x();
    DragY = pos.y();
    // The hint is off during the drag, so event() swallows tooltip requests; mouseReleaseEvent
    // restores the saved setting.
    SavedShowHint = ShowHint;
    ShowHint = false;
    Dragging = true;
    DragStartPoint = e->globalPosition().toPoint();
    DetentHold = 0;
    update(dotRect(QPoint(DotX, DotY)));
}

void TPoti::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!Dragging)
        return;
    const QPoint pos = e->position().toPoint();
    // While the detent holds, moves are swallowed but the reference point still follows the
    // pointer, so the knob does not jump when it is released.
    if (DetentHold > 0) {
        --DetentHold;
        DragX = pos.x();
        DragY = pos.y();
        return;
    }
    const int p = Position;
    // One pixel is one step, up and right counting as plus: from 40, a move of 3 up and 2 right
    // gives 45. The reference point moves along with each event, so travel beyond an end is not
    // stored and turning back acts at once.
    int q = clampInt(p + (DragY - pos.y()) + (pos.x() - DragX), 0, Resolution);
    if (CentreDetent) {
        const int c = Resolution / 2;
        // Catches a move that reaches or crosses the centre from either side. With 100 steps,
        // going from 48 to 53 stops at 50 and the next 15 moves are ignored. A knob already at the
        // centre meets neither condition and can leave it.
        if ((p < c && c <= q) || (q <= c && c < p)) {
            q = c;
            DetentHold = 15;
        }
    }
    Position = std::int16_t(q);
    DragX = pos.x();
    DragY = pos.y();
    ApplyPosition();
}

void TPoti::mouseReleaseEvent(QMouseEvent* e)
{
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    e->accept();
    if (e->button() != Qt::LeftButton)
        return;
    ShowHint = SavedShowHint;
    Dragging = false;
    // The pointer goes back to where the drag began; where the platform cannot move it nothing depends on it.
    QCursor::setPos(DragStartPoint);
    DragX = DragY = 0;
}

void TPoti::wheelEvent(QWheelEvent* e)
{
    // One event is one step whatever the size of its delta; a purely horizontal turn has dy = 0
    // and moves nothing.
    const int dy = e->angleDelta().y();
    if (dy > 0)
        step(1);
    else if (dy < 0)
        step(-1);
    e->accept();
    ApplyPosition();
}

void TPoti::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageUp:
        step(1);
        break;
    case Qt::Key_PageDown:
        step(-1);
        break;
    case Qt::Key_End:
        Position = Resolution;
        break;
    case Qt::Key_Home:
        Position = 0;
        break;
    default:
        ApplyPosition();
        TFP_Element::keyPressEvent(e);
        return;
    }
    e->accept();
    ApplyPosition();
}

// ---- painting
// -----------------------------------------------------------------------------------------------

void TPoti::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int f = FrameWidth(), w = width(), h = height();
    // Must be set before paintScale, which reads it.
    TickLength = std::int16_t((h - 2 * f) / 8);
    const int l = TickLength;
    // The knob rectangle with exclusive right and bottom edges.
    const int left = f + l + 2, top = f + l + 2, right = w - f - l - 1, bottom = h - f - l - 1;
    // The scale lines start at the centre, so the scale has to come before the knob picture, which
    // covers their inner part. The dot is painted last to lie on top of both.
    paintScale(p, f, w / 2, h / 2);
    if (!m_knobPicture.isNull() && right > left && bottom > top)
        p.drawImage(QRect(left, top, right - left, bottom - top), m_knobPicture);
    p.save();
    p.setPen(QPen(WinColor(0xC0C0C0), hasFocus() ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(QPoint(left, top), QPoint(right - 2, bottom - 2)));
    p.restore();
    if (hasFocus())
        PaintFocusMark(p);
    paintDot(p);
}

void TPoti::paintScale(QPainter& p, int f, int cx, int cy)
{
    if (ScaleCharacteristic == 0)
        return;
    const int h = height();
    const int l = TickLength;
    const int n = std::max<int>(1, ScaleDivisions);
    // With a height of 48 and a frame of 2, l is 5 and r0 is 17: short ticks end at radius 19,
    // long ones at 22, the frame's inner edge.
    const long double r0 = RoundEven32((h - 2 * f) / 2.0L - l);
    auto point = [&](long double radius, long double alpha) {
        return QPoint(cx + RoundEven32(radius * std::sin(alpha)), cy + RoundEven32(radius * std::cos(alpha)));
    };
    p.save();
    p.setPen(QPen(WinColor(ScaleColour), 1));
    // Here the angle counts from straight down, with pi pointing up. alpha0 is the lower left end,
    // and subtracting 4.8 leads over the top to the lower right, matching the sweep of the dot.
    const long double alpha0 = kPi + 2.4L;
    p.drawLine(QPoint(cx, cy), point(r0 + (ScaleStart == 1 ? l : l / 2), alpha0));
    int counter = 0;
    for (int i = 0; i <= n; ++i) {
        long double alpha = alpha0 - 4.8L * i / n;
        // The logarithmic scales put their ticks where the matching knob characteristic reaches
        // equal shares of the range. Kind 2 fits the right-hand curve: of 10 divisions, tick 5
        // lies at log10(5.5) = 74 % of the sweep. Kind 3 mirrors this and counts from the right
        // end, so tick 5 lies 26 % from the left.
        if (ScaleCharacteristic == 2)
            alpha = alpha0 - 4.8L * std::log10(1 + 9.0L * i / n);
        else if (ScaleCharacteristic == 3)
            alpha = (kPi - 2.4L) + 4.8L * std::log10(1 + 9.0L * i / n);
        ++counter;
        bool longTick = false;
        // The tick numbered ScaleStart, counted from 1, is long, and after it every
        // ScaleSpacing-th, because counter restarts at each long tick. A start of 1 and a spacing
        // of 5 make ticks i = 0, 5, 10 long; a start of 3 makes it 2, 7, 12.
        if (ScaleStart > 0 && (i + 1 == ScaleStart || (i + 1 > ScaleStart && counter == ScaleSpacing)))
            longTick = true;
        if (longTick)
            counter = 0;
        p.drawLine(QPoint(cx, cy), point(r0 + (longTick ? l : l / 2), alpha));
    }
    p.restore();
}

void TPoti::paintDot(QPainter& p)
{
    const QPoint c = DotCentre();
    const int r = DotRadius();
    p.save();
    p.setPen(WinColor(PointerColour));
    p.setBrush(WinColor(PointerColour));
    p.drawEllipse(QRect(QPoint(c.x() - r, c.y() - r), QPoint(c.x() + r - 1, c.y() + r - 1)));
    p.setBrush(Qt::NoBrush);
    const QRect box(QPoint(c.x() - r, c.y() - r), QPoint(c.x() + r - 1, c.y() + r - 1));
    // Lower-right half light, upper-left half dark: a raised dot.
    p.setPen(QColor(255, 255, 255));
    // Arc angles are sixteenths of a degree, anticlockwise from three o'clock: this one runs from
    // -135° to 45°, the next one from 45° to 225°.
    p.drawArc(box, -135 * 16, 180 * 16);
    p.setPen(QColor(0, 0, 0));
    p.drawArc(box, 45 * 16, 180 * 16);
    p.restore();
    DotX = c.x();
    DotY = c.y();
}

// ---- settings, web
// ---------------------------------------------------------------------------------------------

void TPoti::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    // The value is stored, not the step, so it can still be applied after the resolution has
    // changed.
    file.WriteFloat(AnsiToQ(prefix + "." + ElementName), QStringLiteral("Value"), double(GetValue()));
}

bool TPoti::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly)
        return file.ValueExists(section, QStringLiteral("Value"));
    // Without a stored entry the current value is the default, and the knob stays where it is.
    // With checkOnly nothing is changed.
    SetValue(file.ReadFloat(section, QStringLiteral("Value"), double(GetValue())));
    return true;
}

void TPoti::WriteHtmlExtra(QStringList& lines)
{
    // Percentages of the width and height: first the centre, then twelve points round the edge
    // from lower left over the top to lower right. Each neighbouring pair forms a triangle with
    // the centre, eleven in all, for 0 % to 100 % in tens.
    static constexpr int kPoints[13][2] = {{50, 50}, {20, 100}, {0, 70},  {0, 50},  {0, 30},   {10, 0},  {40, 0},
                                           {60, 0},  {90, 0},   {100, 30}, {100, 50}, {100, 70}, {80, 100}};
    QPoint pt[13];
    for (int i = 0; i < 13; ++i)
        pt[i] = QPoint(RoundEven32(kPoints[i][0] / 100.0L * width()), RoundEven32(kPoints[i][1] / 100.0L * height()));
    std::vector<AnsiString> areas;
    for (int i = 0; i <= 10; ++i)
        areas.push_back(HtmlAreaTriangle(100 + i, pt[0], pt[i + 1], pt[i + 2], std::to_string(i * 10) + "%"));
    WriteImageMap(*this, lines, areas);
}

void TPoti::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

void TPoti::WriteHtmlDetails(QStringList& lines)
{
    WriteImageMapDetails(*this, lines);
}

void TPoti::WebAction(std::uint8_t code)
{
    // Only the eleven sectors of the page; other codes are not the knob's.
    if (code < 100 || code > 110)
        return;
    // The code less 100 is the number of tens of per cent: 107 on a resolution of 255 gives 178.5,
    // rounded to the even 178.
    Position = std::int16_t(clampInt(RoundEven32(Resolution * 10.0L * (code - 100) / 100), 0, Resolution));
    ApplyPosition();
}

// ---- project stream
// ---------------------------------------------------------------------------------------------

void TPoti::SaveElementData(TWriter& w)
{
    // LoadElementData depends on this order and on the width of each field. The fields from
    // KnobStyle on are read only from version 3.
    TFP_Element::SaveElementData(w);
    WriteRaw32(w, PointerColour);
    WriteRawDouble(w, FromValue);
    WriteRawDouble(w, ToValue);
    WriteRaw16(w, Resolution);
    WriteRaw8(w, Characteristic);
    WriteRawDouble(w, PresetValue);
    w.WriteInteger(KnobStyle);
    WriteRaw32(w, ScaleColour);
    w.WriteInteger(ScaleCharacteristic);
    w.WriteInteger(ScaleDivisions);
    w.WriteInteger(ScaleStart);
    w.WriteInteger(ScaleSpacing);
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
    w.WriteBoolean(CentreDetent);
}

void TPoti::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    PointerColour = ReadRaw32(r);
    // Both ends are assigned directly, since a setter would refuse a new start equal to the old
    // end. The setter calls below then serve to recompute Value and repaint.
    FromValue = ReadRawDouble(r);
    ToValue = ReadRawDouble(r);
    const int resolution = StoredChoice(ReadRaw16(r), 10, 1000, UnknownChoice::Refuse, TranslateU("Auflösung"));
    const int characteristic =
        StoredChoice(ReadRaw8(r), 0, 2, UnknownChoice::Refuse, TranslateU("Charakteristik"));
    PresetValue = ReadRawDouble(r);
    SetFromValue(FromValue);
    SetToValue(ToValue);
    SetResolution(resolution);
    SetCharacteristic(characteristic);
    if (version < 3) {
        resize(40, 40);
    } else {
        KnobStyle = ReadChoice(r, 10, UnknownChoice::Refuse, TranslateU("Knopf"));
        m_knobPicture = KnobPicture(KnobStyle);
        ScaleColour = ReadRaw32(r);
        ScaleCharacteristic =
            std::uint8_t(ReadChoice(r, 4, UnknownChoice::Refuse, TranslateU("Charakteristik")));
        // Scale settings outside the page's range would divide by zero or draw nothing sensible.
        ScaleDivisions = std::int16_t(ReadChoice(r, 1, 100, UnknownChoice::Refuse, TranslateU("Teilungen")));
        ScaleStart = std::int16_t(ReadChoice(r, 1, 100, UnknownChoice::Refuse, TranslateU("Start")));
        ScaleSpacing = std::int16_t(ReadChoice(r, 1, 100, UnknownChoice::Refuse, TranslateU("Abstand")));
        const int w = r.ReadInteger();
        const int h = r.ReadInteger();
        resize(clampInt(w, 0, 32767), clampInt(h, 0, 32767));
        CentreDetent = r.ReadBoolean();
    }
    // The step itself is not in the stream, so a loaded knob starts at its preset. The search
    // needs the Value that SetCharacteristic has just brought up to date.
    ResetToDefault();
    update();
}

// ---- properties
// ---------------------------------------------------------------------------------------------

int TPoti::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = IsDigital ? 18110 : 18150;
    // Range, preset, colours and the detent are bound to the fields themselves; the whole-number
    // settings go through int copies, which are written back below whatever the result.
    VarRef<AnsiString> from = EditedFloat(FromValue), to = EditedFloat(ToValue), preset = EditedFloat(PresetValue);
    int resolution = Resolution, characteristic = Characteristic, style = KnobStyle;
    int divisions = ScaleDivisions, spacing = ScaleSpacing, start = ScaleStart, scale = ScaleCharacteristic;
    if (!IsDigital)
        page.AddRangeRow(TranslateU("Bereich"), from, to);
    page.AddEditRow(TranslateU("Vorgabe"), preset, 255, 64);
    if (!IsDigital)
        page.AddSpinRow(TranslateU("Auflösung"), resolution, 10, 1000, 64);
    page.AddComboRow(TranslateU("Charakteristik"), characteristic,
                     {TranslateU("Linear"), TranslateU("Logarithmisch") + " " + TranslateU("Rechts"),
                      TranslateU("Logarithmisch") + " " + TranslateU("Links")},
                     120);
    page.AddCaptionRow(TranslateU("Knopf"));
    page.AddComboRow(TranslateU("Knopf"), style, KnobStyleNames(), 120);
    page.AddColorRow(TranslateU("Zeiger"), PointerColour);
    page.AddCheckRow(TranslateU("Mittelstellung einrastend"), CentreDetent);
    page.AddCaptionRow(TranslateU("Skale"));
    page.AddColorRow(TranslateU("Farbe"), ScaleColour);
    page.AddSpinRow(TranslateU("Teilungen"), divisions, 1, 100, 64);
    page.AddSpinRow(TranslateU("Abstand"), spacing, 1, 100, 64);
    page.AddSpinRow(TranslateU("Start"), start, 1, 100, 64);
    page.AddComboRow(TranslateU("Charakteristik"), scale,
                     {TranslateU("Keine"), TranslateU("Linear"),
                      TranslateU("Logarithmisch") + " " + TranslateU("Auf"),
                      TranslateU("Logarithmisch") + " " + TranslateU("Ab")},
                     120);
    AddHotkeyAndOptionRows(page, *this, true);
    const double presetBefore = PresetValue;
    const int result = page.ShowModal();
    // A digital knob is offered neither range nor resolution and keeps those SetDigital gave it.
    if (!IsDigital)
        SetResolution(resolution);
    ScaleDivisions = std::int16_t(clampInt(divisions, 1, 100));
    ScaleSpacing = std::int16_t(clampInt(spacing, 1, 100));
    ScaleStart = std::int16_t(clampInt(start, 1, 100));
    ScaleCharacteristic = std::uint8_t(clampInt(scale, 0, 3));
    // Also recomputes Value for an edited range or resolution, and so has to come before
    // ResetToDefault, whose search starts from Value.
    SetCharacteristic(clampInt(characteristic, 0, 2));
    KnobStyle = clampInt(style, 0, 9);
    m_knobPicture = KnobPicture(KnobStyle);
    // Only a new preset takes the knob there: after Cancel, or an OK that left the preset alone, the next run
    // may start where the last one left it.
    if (userEdit && result == kPropOk && PresetValue != presetBefore)
        ResetToDefault();
    // Forgets the old dot, as the whole element is repainted anyway and ApplyPosition need not
    // erase it separately.
    DotX = DotY = -1;
    update();
    Dragging = false;
    ApplyPosition();
    return result;
}

} // namespace mx
