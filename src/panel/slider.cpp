/*
 * Runs an adjuster whose mouse, wheel, key, hotkey, web and settings input ends in SetStellung,
 * which clamps a track position and moves the thumb. Reading goes the other way, from GetStellung
 * through PixelToValue to a value. Both directions share the track ends, the range, the curve and
 * m_layoutSize, so after a change to one of them the same thumb pixel can mean another value. Code
 * that has to keep the value reads it first, calls ComputeTrack and then ComputeTrackEnds, and
 * sets the value again, as Relayout does.
 */
#include "panel/slider.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/operated_element.h"
#include "panel/leds.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TSlider)
MX_CLASS_IMPL(TDSlider)

namespace {

// A whole number as the dialog's range and preset rows need it; a clear message otherwise.
bool wholeNumber(const AnsiString& text, int& value)
{
    // Spaces around the number are accepted, but "12.5" or an empty text is refused. `value` is
    // written only on success, so the caller's variable keeps its old number after a message.
    bool ok = false;
    const int v = AnsiToQ(text).trimmed().toInt(&ok);
    if (!ok) {
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(AnsiToQ(text)), QString(),
                    MB_OK | MB_ICONERROR);
        return false;
    }
    value = v;
    return true;
}

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
std::int16_t toInt16(int v)
{
    return std::int16_t(std::clamp(v, -32768, 32767));
}

} // namespace

// ---- thumb
// --------------------------------------------------------------------------------------------------

TSliderThumb::TSliderThumb(QWidget* parent) : QWidget(parent)
{
    // Presses on the thumb thus reach the slider underneath, whose mousePressEvent tests the
    // thumb's rectangle itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TSliderThumb::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    QLinearGradient g(r.topLeft(), VerticalGradient ? r.bottomLeft() : r.topRight());
    g.setColorAt(0, WinColor(0xFFFFFF));
    g.setColorAt(1, WinColor(0x808080));
    p.fillRect(r, g);
    // Outer bevel and a raised inner bevel of width 2.
    const QColor light(255, 255, 255), dark(128, 128, 128);
    // The size test ends the rings before they turn inside out on a very small thumb; at 26 x 10
    // all three are drawn.
    for (int i = 0; i < 3 && r.width() > 2 * i && r.height() > 2 * i; ++i) {
        const QRect b = r.adjusted(i, i, -i - 1, -i - 1);
        p.setPen(i == 0 ? QColor(0, 0, 0) : light);
        p.drawLine(b.topLeft(), b.topRight());
        p.drawLine(b.topLeft(), b.bottomLeft());
        p.setPen(i == 0 ? QColor(0, 0, 0) : dark);
        p.drawLine(b.bottomLeft(), b.bottomRight());
        p.drawLine(b.topRight(), b.bottomRight());
    }
}

// ---- element
// ------------------------------------------------------------------------------------------------

TSlider::TSlider()
{
    BevelOuter = bvNone;
    BevelWidth = 1;
    BorderWidth = 2;
    Thumb = new TSliderThumb(this);
    Thumb->resize(26, 10);
    Thumb->setCursor(Qt::PointingHandCursor);
    resize(32, 160);
    // ComputeTrack works from m_layoutSize, not from the widget's size, so this has to be set
    // before the track is computed.
    m_layoutSize = size();
    SetBisteDigital(false);
    BackgroundFromPanel = true;
    ComputeTrack();
    ComputeTrackEnds();
    turnThumb();
    ResetToDefault();
    Hint = Lang3("Einsteller", "Adjustor", "Ajusteur");
    // Position 0 lies before the track, so the clamp in SetStellung leaves the thumb at
    // TrackStart.
    SetStellung(0);
    setFocusPolicy(Qt::StrongFocus);
    CreateHotkeys(10, [this](THotkey& h) { HotkeyAction(h); });
    // The order matches the cases of HotkeyAction: entry 1 is the minimum, entry 6 a step down,
    // and entry 0 does nothing.
    HotkeyNames = {" ---", "= MIN", "= MAX", "= CTR", "= RST", "= INC", "= DEC"};
}

TSlider::~TSlider() = default;

TDSlider::TDSlider()
{
    SetBisteDigital(true);
}

// The thumb stays on its pixel, so the value read from it follows the new range: a linear slider
// at the top end reads 255 before and 100 after the maximum is set to 100.
void TSlider::SetMaxWert(int v)
{
    m_maxWert = toInt16(v);
    update();
}

void TSlider::SetMinWert(int v)
{
    m_minWert = toInt16(v);
    ComputeTrackEnds();
    update();
}

void TSlider::SetSkalenFarbe(TColor c)
{
    m_skalenFarbe = c;
    update();
}

// Turning it on forces whole values from 0 to 255; turning it off leaves the range and GanzWert as
// they are.
void TSlider::SetBisteDigital(bool on)
{
    BisteDigital = on;
    if (on) {
        m_maxWert = 255;
        m_minWert = 0;
        GanzWert = true;
        ComputeTrackEnds();
    }
}

// Puts the thumb's long side across the track and centres it there; in a slider 32 wide that is 16
// - 13 = 3 from the left. The coordinate along the track is not touched, so callers have to place
// the thumb again by value.
void TSlider::turnThumb()
{
    if (m_senkrecht) {
        Thumb->resize(26, 10);
        Thumb->move(RoundEven32(width() / 2.0L - Thumb->width() / 2.0L), Thumb->y());
    } else {
        Thumb->resize(10, 26);
        Thumb->move(Thumb->x(), RoundEven32(height() / 2.0L - Thumb->height() / 2.0L));
    }
    Thumb->VerticalGradient = m_senkrecht;
    Thumb->update();
}

void TSlider::SetSenkrecht(bool on)
{
    if (on == m_senkrecht)
        return;
    // The value has to be read before anything turns, because the thumb's position is measured
    // along the old axis.
    const Extended v = GetWert();
    resize(height(), width());
    m_senkrecht = on;
    turnThumb();
    Relayout();
    update();
    // Relayout above read its value from a thumb still placed for the other direction, so the
    // value saved at the start is set again here.
    SetWert(v);
}

// ---- geometry and values
// -------------------------------------------------------------------------------------

void TSlider::ComputeTrack()
{
    // With a frame width f, an upright slider of 32 x 160 gets a groove from x 14 to 17 and from y
    // f + 3 to 156 - f.
    const int f = FrameWidth(), w = m_layoutSize.width(), h = m_layoutSize.height();
    if (m_senkrecht) {
        TrackLeft = w / 2 - 2;
        TrackRight = w / 2 + 1;
        TrackTop = f + 3;
        TrackBottom = h - 4 - f;
    } else {
        TrackTop = h / 2 - 2;
        TrackBottom = h / 2 + 1;
        TrackLeft = f + 3;
        TrackRight = w - 4 - f;
    }
}

// Gives the range of the thumb's centre, inset so that half a thumb (5 pixels) stays within the
// groove. For a height of 160 and a frame width f this is f + 9 to 151 - f. Both ends are equally
// far from their edge of the widget, so the same numbers serve for positions counted from the
// bottom (GetStellung) and for y coordinates counted from the top (paintScale).
void TSlider::ComputeTrackEnds()
{
    if (m_senkrecht) {
        TrackStart = toInt16(TrackTop + 6);
        TrackEnd = toInt16(TrackBottom - 5);
    } else {
        TrackStart = toInt16(TrackLeft + 6);
        TrackEnd = toInt16(TrackRight - 5);
    }
}

void TSlider::ensureLayout() const
{
    // m_inLayout breaks the recursion: Relayout itself reads and sets the position, and both of
    // those calls come back here.
    if (!m_inLayout && size() != m_layoutSize)
        const_cast<TSlider*>(this)->Relayout();
}

void TSlider::Relayout()
{
    m_inLayout = true;
    // Read while m_layoutSize and the track ends still describe the old layout; after the next
    // lines the thumb's old pixel would give a wrong value. On a shorter track several whole
    // values can share a pixel, so the value is kept only as closely as the pixels allow.
    const float v = float(GetWert());
    m_layoutSize = size();
    ComputeTrack();
    ComputeTrackEnds();
    SetWert(v);
    if (m_senkrecht)
        Thumb->move(RoundEven32(width() / 2.0L - Thumb->width() / 2.0L), Thumb->y());
    else
        Thumb->move(Thumb->x(), RoundEven32(height() / 2.0L - Thumb->height() / 2.0L));
    m_inLayout = false;
}

void TSlider::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    // The sizes are already equal when ensureLayout has dealt with this change before the event
    // arrived.
    if (size() != m_layoutSize)
        Relayout();
}

// Position of the thumb's centre along the track. An upright slider counts from the bottom edge,
// so a larger position is higher up. The height is the one laid out for, because during Relayout
// the widget already has its new size while the thumb still sits where the old one put it.
int TSlider::GetStellung() const
{
    ensureLayout();
    if (m_senkrecht)
        return m_layoutSize.height() - Thumb->y() - Thumb->height() / 2;
    return Thumb->x() + Thumb->width() / 2;
}

void TSlider::SetStellung(int p)
{
    ensureLayout();
    // The lower limit is applied last, so on a widget too small for its track, where TrackEnd
    // falls below TrackStart, the thumb goes to TrackStart.
    p = std::min(p, int(TrackEnd));
    p = std::max(p, int(TrackStart));
    if (m_senkrecht)
        Thumb->move(Thumb->x(), m_layoutSize.height() - p - Thumb->height() / 2);
    else
        Thumb->move(p - Thumb->width() / 2, Thumb->y());
}

// Inverse of PixelToValue, up to rounding. The curve first bends the value within its own range,
// then the result is scaled linearly onto the track. For 0..255 on a track from 10 to 150, the
// value 51 gives 51 / 255 * 140 + 10 = 38 when linear, 73 with curve 1 (log10(2.8) = 0.447 of the
// track) and 22 with curve 2 (1 - log10(8.2) = 0.086). The result may lie outside the track when
// linear; SetStellung clamps it.
int TSlider::ValueToPixel(Extended x) const
{
    if (degenerate())
        return TrackStart;
    const long double m = m_minWert, big = m_maxWert, d = big - m, s = TrackStart, e = TrackEnd;
    if (GanzWert)
        x = RoundEven(x);
    if (Characteristic == 1 || Characteristic == 2) {
        // Beyond the range the curves have no value; the ends stand for what lies outside.
        x = std::clamp<long double>(x, std::min(m, big), std::max(m, big));
        if (Characteristic == 1)
            x = m + d * std::log10(1 + 9 * (x - m) / d);
        else
            x = m + d * (1 - std::log10(1 + 9 * (big - x) / d));
    }
    const long double pixel = (x - m) / d * (e - s) + s;
    // The limit keeps a far too large value within the range of an int before it is rounded to
    // one.
    return RoundEven32(std::clamp<long double>(pixel, -1e9L, 1e9L));
}

// The position is first scaled linearly to `t`, then bent by the inverse of the curve in
// ValueToPixel. Half way along a 0..255 track the result is 127.5 before rounding when linear, 61
// with curve 1, since (10^0.5 - 1) / 9 = 0.24, and 194 with curve 2. Both curves meet the linear
// one at the two ends. An empty range or track gives the minimum, which avoids a division by zero.
Extended TSlider::PixelToValue(int p) const
{
    if (degenerate())
        return m_minWert;
    const long double m = m_minWert, big = m_maxWert, d = big - m, s = TrackStart, e = TrackEnd;
    const long double t = d * (p - s) / (e - s) + m;
    long double v = t;
    if (Characteristic == 1)
        v = m + d * (std::pow(10.0L, (t - m) / d) - 1) / 9;
    else if (Characteristic == 2)
        v = big - d * (std::pow(10.0L, 1 - (t - m) / d) - 1) / 9;
    if (GanzWert)
        v = RoundEven(v);
    return v;
}

Extended TSlider::GetLinearWert() const
{
    return PixelToValue(GetStellung());
}

void TSlider::SetLinearWert(Extended x)
{
    SetStellung(ValueToPixel(x));
}

void TSlider::StepBy(int direction)
{
    // Value steps need more pixels than values, otherwise the next whole value could round to the
    // pixel the thumb is already on and the step would be lost. With 0..255 on the default height
    // of 160 the track is at most 142 pixels long, so the thumb moves by one pixel and the value
    // may jump by two.
    const bool valueStep =
        GanzWert && std::abs(TrackEnd - TrackStart) > std::abs(int(m_maxWert) - int(m_minWert));
    if (valueStep)
        SetLinearWert(GetLinearWert() + direction);
    else
        SetStellung(GetStellung() + direction);
}

void TSlider::HotkeyAction(THotkey& hk)
{
    switch (hk.ListIndex()) {
    case 1:
        SetStellung(TrackStart);
        break;
    case 2:
        SetStellung(TrackEnd);
        break;
    case 3:
        SetStellung(TrackStart + (TrackEnd - TrackStart) / 2);
        break;
    case 4:
        SetWert(PresetValue);
        break;
    case 5:
        StepBy(1);
        break;
    case 6:
        StepBy(-1);
        break;
    default:
        break;
    }
}

void TSlider::ResetToDefault()
{
    SetWert(PresetValue);
}

// ---- input
// --------------------------------------------------------------------------------------------------

void TSlider::mousePressEvent(QMouseEvent* e)
{
    // A press beside the thumb does not move it; it only arms TrackPressed, and mouseMoveEvent
    // picks the thumb up once the pointer comes near it.
    if (e->button() == Qt::LeftButton) {
        if (Thumb->geometry().contains(e->position().toPoint()))
            ThumbDragging = true;
        else
            TrackPressed = true;
    }
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    // A hold left over from an earlier drag would swallow the first moves of this one.
    DetentHold = 0;
    e->accept();
}

void TSlider::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    // After the thumb has caught in the centre, the next ten move events are dropped, which makes
    // the detent felt as a short resistance.
    if (DetentHold > 0) {
        --DetentHold;
        return;
    }
    if (degenerate())
        return;
    const QPoint pos = e->position().toPoint();
    // The pointer is brought to the same measure as GetStellung, from the bottom when upright, so
    // that the two can be compared.
    int q = m_senkrecht ? m_layoutSize.height() - pos.y() : pos.x();
    const int mid = TrackStart + (TrackEnd - TrackStart) / 2;
    const int stellung = GetStellung();
    if (ThumbDragging) {
        // Catches only a move that reaches or crosses the centre from one side. With the thumb
        // exactly on the centre neither test holds, so it can be dragged away again.
        if (CentreDetent && ((stellung < mid && mid <= q) || (q <= mid && mid < stellung))) {
            q = mid;
            DetentHold = 10;
        }
        // The way through the value makes the thumb rest on the pixels of whole values when
        // GanzWert is set. A pointer beyond the track is brought back by the clamp in SetStellung.
        SetStellung(ValueToPixel(PixelToValue(q)));
    } else if (TrackPressed && std::abs(q - stellung) < 5) {
        TrackPressed = false;
        ThumbDragging = true;
    }
}

void TSlider::mouseReleaseEvent(QMouseEvent* e)
{
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton) {
        ThumbDragging = false;
        TrackPressed = false;
    }
    e->accept();
}

void TSlider::wheelEvent(QWheelEvent* e)
{
    // Only the sign counts: each wheel event makes one step, however far the wheel was turned.
    const int dy = e->angleDelta().y();
    if (dy > 0)
        StepBy(1);
    else if (dy < 0)
        StepBy(-1);
    e->accept();
}

void TSlider::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageUp:
        StepBy(1);
        break;
    case Qt::Key_PageDown:
        StepBy(-1);
        break;
    case Qt::Key_End:
        SetStellung(TrackEnd);
        break;
    case Qt::Key_Home:
        SetStellung(TrackStart);
        break;
    default:
        TFP_Element::keyPressEvent(e);
        // Returns before the accept below, so the base class decides whether an unhandled key goes
        // on to the parent.
        return;
    }
    e->accept();
}

// ---- painting
// -----------------------------------------------------------------------------------------------

void TSlider::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    // Drawn before the groove, which then covers the middle of the tick marks running across it.
    paintScale(p);
    p.save();
    // A QRect made from two points includes both, hence the - 1; the border lines drawn next lie
    // on TrackRight and TrackBottom themselves.
    const QRect track(QPoint(TrackLeft, TrackTop), QPoint(TrackRight - 1, TrackBottom - 1));
    p.fillRect(track, WinColor(hasFocus() ? 0x808080 : 0xC0C0C0));
    p.setPen(QColor(0, 0, 0));
    p.drawLine(TrackRight, TrackTop, TrackLeft, TrackTop);
    p.drawLine(TrackLeft, TrackTop, TrackLeft, TrackBottom);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(TrackLeft, TrackBottom, TrackRight, TrackBottom);
    p.drawLine(TrackRight, TrackBottom, TrackRight, TrackTop);
    p.restore();
    if (hasFocus())
        PaintFocusMark(p);
}

void TSlider::paintScale(QPainter& p)
{
    if (ScaleCharacteristic == 0)
        return;
    const int f = FrameWidth(), w = width(), h = height();
    // At least one division, as n is a divisor below.
    const int n = std::max<int>(1, ScaleDivisions);
    const long double s = TrackStart, e = TrackEnd, d = s - e;
    p.save();
    p.setPen(QPen(WinColor(m_skalenFarbe), 1));
    int counter = 0;
    for (int i = 0; i <= n; ++i) {
        // Ticks 2 and 3 of ScaleCharacteristic use the same formula as curves 1 and 2 of
        // ValueToPixel, so they mark equal steps of the value. With 20 divisions the first step of
        // 5% lies at log10(1.45) = 0.16 of the track, counted from the low end for 2 and from the
        // high end for 3.
        const long double l = std::log10(1 + 9.0L * i / n);
        int c = RoundEven32(e + i * d / n);
        if (ScaleCharacteristic == 2)
            c = m_senkrecht ? RoundEven32(e + d * l) : RoundEven32(s - d * l);
        else if (ScaleCharacteristic == 3)
            c = m_senkrecht ? RoundEven32(s - d * l) : RoundEven32(e + d * l);
        ++counter;
        // ScaleStart counts ticks from 1 and names the first long one; after it every
        // ScaleSpacing-th is long, since the counter restarts at each long tick. Start 1 and
        // spacing 2 give long ticks at i = 0, 2, 4 and so on.
        const bool longTick =
            ScaleStart >= 1 && (i + 1 == ScaleStart || (counter == ScaleSpacing && i + 1 > ScaleStart));
        if (longTick)
            counter = 0;
        if (m_senkrecht) {
            const int x2 = w - f - 1;
            if (longTick)
                p.drawLine(f + 1, c, x2, c);
            else
                p.drawLine(f + 1 + x2 / 6, c, x2 - x2 / 6, c);
        } else {
            const int y2 = h - f - 1;
            if (longTick)
                p.drawLine(c, f + 1, c, y2);
            else
                p.drawLine(c, f + 1 + y2 / 6, c, y2 - y2 / 6);
        }
    }
    p.restore();
}

// ---- settings and web
// -------------------------------------------------------------------------------------------

void TSlider::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    // The value is stored, not the thumb's pixel, so it can be restored to a slider of another
    // size.
    file.WriteFloat(AnsiToQ(prefix + "." + ElementName), QStringLiteral("Value"), double(GetWert()));
}

bool TSlider::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    // With checkOnly the slider is not changed; the result only tells whether a value is stored.
    if (checkOnly)
        return file.ValueExists(section, QStringLiteral("Value"));
    // The current value is the fallback, so a missing entry leaves the setting as it is, and the
    // result is still true.
    SetWert(file.ReadFloat(section, QStringLiteral("Value"), double(GetWert())));
    return true;
}

void TSlider::WriteHtmlExtra(QStringList& lines)
{
    const int s = TrackStart, e = TrackEnd, span = e - s, w = width(), h = height();
    std::vector<AnsiString> areas;
    for (int i = 0; i <= 20; ++i) {
        // The end of each band is computed by the same expression as the start of the next, so
        // rounding leaves no gap between them.
        const int a = RoundEven32(Extended(i) * span / 21), b = RoundEven32(Extended(i + 1) * span / 21);
        // Corners as they stand (x, y, x + width, y + height); a vertical band runs upwards.
        const QRect r = m_senkrecht ? QRect(0, e - a, w, a - b) : QRect(s + a, 0, b - a, h);
        // Band i sends the code 100 + i, which WebAction turns back into a position; the labels
        // run from 0% to 100% in steps of 5%.
        areas.push_back(HtmlAreaRect(100 + i, r, std::to_string(RoundEven32(i / 20.0L * 100)) + "%"));
    }
    WriteImageMap(*this, lines, areas);
}

void TSlider::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

void TSlider::WriteHtmlDetails(QStringList& lines)
{
    WriteImageMapDetails(*this, lines);
}

void TSlider::WebAction(std::uint8_t code)
{
    // Only the 21 bands of the page; other codes are not the slider's.
    if (code < 100 || code > 120)
        return;
    // The 21 codes span 20 equal steps, so 100 is TrackStart and 120 is TrackEnd. On a track from
    // 10 to 150, code 110 gives 140 / 20 * 10 + 10 = 80, the middle.
    SetStellung(RoundEven32(Extended(TrackEnd - TrackStart) / 20 * (code - 100) + TrackStart));
}

// ---- project stream
// ---------------------------------------------------------------------------------------------

void TSlider::SaveElementData(TWriter& w)
{
    // The order and width of these fields are the stream format and have to match LoadElementData,
    // including height before width. The current value is not written; a loaded slider starts at
    // its preset.
    TFP_Element::SaveElementData(w);
    WriteRaw32(w, m_skalenFarbe);
    WriteRaw32(w, HintergrundFarbe());
    WriteRaw8(w, GanzWert ? 1 : 0);
    WriteRaw16(w, m_maxWert);
    WriteRaw16(w, m_minWert);
    WriteRaw8(w, m_senkrecht ? 1 : 0);
    WriteRaw16(w, height());
    WriteRaw16(w, width());
    w.WriteInteger(PresetValue);
    w.WriteInteger(Characteristic);
    w.WriteInteger(ScaleCharacteristic);
    w.WriteInteger(ScaleDivisions);
    w.WriteInteger(ScaleStart);
    w.WriteInteger(ScaleSpacing);
    w.WriteBoolean(CentreDetent);
}

void TSlider::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const TColor scaleColour = ReadRaw32(r);
    const TColor background = ReadRaw32(r);
    GanzWert = ReadRaw8(r) != 0;
    const int maxWert = ReadRaw16(r);
    const int minWert = ReadRaw16(r);
    const bool senkrecht = ReadRaw8(r) != 0;
    const int h = ReadRaw16(r);
    const int w = ReadRaw16(r);
    PresetValue = toInt16(r.ReadInteger());
    // Older streams end after the preset, so the curve, scale and detent settings keep the values
    // they had.
    if (version >= 3) {
        const AnsiString characteristic = TranslateU("Charakteristik");
        Characteristic = std::uint8_t(ReadChoice(r, 3, UnknownChoice::Refuse, characteristic));
        ScaleCharacteristic = std::uint8_t(ReadChoice(r, 4, UnknownChoice::Refuse, characteristic));
        // Scale settings outside the page's range would divide by zero or draw nothing sensible.
        ScaleDivisions = toInt16(ReadChoice(r, 1, 100, UnknownChoice::Refuse, TranslateU("Teilungen")));
        ScaleStart = toInt16(ReadChoice(r, 1, 100, UnknownChoice::Refuse, TranslateU("Start")));
        ScaleSpacing = toInt16(ReadChoice(r, 1, 100, UnknownChoice::Refuse, TranslateU("Abstand")));
        CentreDetent = r.ReadBoolean();
    }
    // Applied only after the reading is done. SetSenkrecht may swap width and height, so the
    // stored size has to be set after it, and the track is then computed for that size. The thumb
    // needs no value kept, because ResetToDefault places it last, when range, curve and track are
    // all final.
    SetSkalenFarbe(scaleColour);
    SetHintergrundFarbe(background);
    SetMaxWert(maxWert);
    SetMinWert(minWert);
    SetSenkrecht(senkrecht);
    resize(std::max(0, w), std::max(0, h));
    m_layoutSize = size();
    ComputeTrack();
    ComputeTrackEnds();
    turnThumb();
    ResetToDefault();
    update();
}

// ---- properties
// ---------------------------------------------------------------------------------------------

int TSlider::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = BisteDigital ? 18115 : 18155;
    // The page works on copies of the numbers, which are checked and limited before the slider
    // takes them.
    AnsiString from = FloatToText(m_minWert), to = FloatToText(m_maxWert), preset = FloatToText(PresetValue);
    int characteristic = Characteristic, scale = ScaleCharacteristic;
    int divisions = ScaleDivisions, spacing = ScaleSpacing, start = ScaleStart;
    bool senkrecht = m_senkrecht;
    // A digital slider shows no range row; `from` and `to` then keep the texts of its present
    // range and pass through the check below.
    if (!BisteDigital)
        page.AddRangeRow(TranslateU("Bereich"), from, to);
    page.AddCheckRow(TranslateU("Ganze Werte"), GanzWert);
    page.AddEditRow(TranslateU("Vorgabe"), preset, 255, 64);
    page.AddComboRow(TranslateU("Charakteristik"), characteristic,
                     {TranslateU("Linear"), TranslateU("Logarithmisch") + " " + TranslateU("Auf"),
                      TranslateU("Logarithmisch") + " " + TranslateU("Ab")},
                     120);
    page.AddCheckRow(TranslateU("Senkrecht"), senkrecht);
    page.AddCaptionRow(TranslateU("Knopf"));
    page.AddCheckRow(TranslateU("Mittelstellung einrastend"), CentreDetent);
    page.AddCaptionRow(TranslateU("Skale"));
    page.AddColorRow(TranslateU("Farbe"),
                     VarRef<TColor>([this] { return m_skalenFarbe; }, [this](const TColor& c) { SetSkalenFarbe(c); }));
    page.AddSpinRow(TranslateU("Teilungen"), divisions, 1, 100, 64);
    page.AddSpinRow(TranslateU("Abstand"), spacing, 1, 100, 64);
    page.AddSpinRow(TranslateU("Start"), start, 1, 100, 64);
    page.AddComboRow(TranslateU("Charakteristik"), scale,
                     {TranslateU("Keine"), TranslateU("Linear"),
                      TranslateU("Logarithmisch") + " " + TranslateU("Auf"),
                      TranslateU("Logarithmisch") + " " + TranslateU("Ab")},
                     120);
    AddHotkeyAndOptionRows(page, *this, true);
    const int result = page.ShowModal();
    // Cancel leaves the slider as it is, its thumb too: the next run may start where the last one left it.
    if (result != kPropOk)
        return result;
    Characteristic = std::uint8_t(std::clamp(characteristic, 0, 2));
    ScaleCharacteristic = std::uint8_t(std::clamp(scale, 0, 3));
    int minWert = m_minWert, maxWert = m_maxWert, presetValue = PresetValue;
    // Stops at the first entry that is not a whole number, so one message appears, and range,
    // preset, scale counts and direction stay as they were.
    if (wholeNumber(from, minWert) && wholeNumber(to, maxWert) && wholeNumber(preset, presetValue)) {
        SetMinWert(minWert);
        SetMaxWert(maxWert);
        // Compared with the members rather than the entered numbers, because the setters may have
        // limited those: a maximum of 40000 is kept as 32767, and the preset has to fit that.
        if (presetValue < m_minWert)
            presetValue = m_minWert;
        if (presetValue > m_maxWert)
            presetValue = m_maxWert;
        // Only a new preset takes the thumb there: the next run may start where the last one left it.
        const bool newPreset = PresetValue != toInt16(presetValue);
        PresetValue = toInt16(presetValue);
        if (userEdit && newPreset)
            ResetToDefault();
        ScaleDivisions = toInt16(std::clamp(divisions, 1, 100));
        ScaleSpacing = toInt16(std::clamp(spacing, 1, 100));
        ScaleStart = toInt16(std::clamp(start, 1, 100));
        SetSenkrecht(senkrecht);
        Relayout();
        ComputeTrackEnds();
    }
    update();
    return result;
}

} // namespace mx
