/*
 * Turns a reading into a pointer angle between kStart and kEnd and paints an analog dial for it.
 * SetMWert clamps the value and sets m_target; with inertia 0 drawPointer shows it at once,
 * otherwise InertiaTick moves m_current toward it. ScalePoint and Tip translate an angle into
 * pixels for the eight dial types, and painting and repaint areas build on them. A change to the
 * dial's look has to reach InvalidateDial, because PaintMovement reuses the cached m_dial until it
 * is stale or its size differs. Saving and loading share one fixed field order.
 */
#include "panel/meter.h"

#include <cmath>

#include <QPainter>

#include "core/colors.h"
#include "core/grundbt.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/leds.h"
#include "panel/panel_globals.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TMeter)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr TColor kInfoBk = 0xE1FFFF; // the system's info background

int rnd(double x)
{
    return int(RoundEven(x));
}

// Drops the fraction on both sides of zero: 2.7 gives 2 and -2.7 gives -2. A floor would give -3
// and set points left of or above the pivot one pixel further out than those on the other side.
int truncZ(double x)
{
    return int(x); // truncates toward zero
}

} // namespace

// ---- movement
// -----------------------------------------------------------------------------------------------

TMesswerk::TMesswerk(TMeter& meter) : QWidget(&meter), m_meter(meter)
{
    // Double clicks and presses reach the element underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TMesswerk::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // PaintMovement brings the cached dial up to date and draws the pointer over it, the same path
    // DialPicture uses for an image.
    m_meter.PaintMovement(p);
}

void TMesswerk::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The cached image and its text layout belong to the old size. The call also asks for a full
    // repaint, which works out the pointer's tip for the new size.
    m_meter.InvalidateDial();
}

// ---- TMeter
// -------------------------------------------------------------------------------------------------

TMeter::TMeter()
{
    // Made before anything else, since resizeEvent and drawPointer use m_movement unchecked. As a
    // child widget it is deleted by Qt together with the meter, so there is no matching delete.
    m_movement = new TMesswerk(*this);
    resize(160, 96);
    setMinimumSize(20, 20);
    BevelInner = bvLowered;
    BevelOuter = bvRaised;
    BevelWidth = 1;
    BorderWidth = 0;
    StoreHintergrundFarbe(kClWhite);
    SetFrameColor(kClWhite);
    SetFarbStil(weiss);
    Hint = Lang3("Zeigerinstrument", "Meter", "Vumètre");
    Timer.setInterval(50);
    QObject::connect(&Timer, &QTimer::timeout, this, [this] { InertiaTick(); });
    // The timer keeps running while the pointer rests. A tick that does not move the tip by a
    // pixel ends in drawPointer without a repaint.
    Timer.start();
}

TMeter::~TMeter() = default;

void TMeter::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    const int f = FrameWidth();
    m_movement->setGeometry(f, f, std::max(0, width() - 2 * f), std::max(0, height() - 2 * f));
}

QSize TMeter::MovementSize() const
{
    // Worked out from the meter itself, with the same sums as resizeEvent and not from the child
    // widget, so the geometry is right even before a resize event has reached the movement. A
    // frame of 3 on 160x96 leaves 154x90.
    const int f = FrameWidth();
    return {std::max(0, width() - 2 * f), std::max(0, height() - 2 * f)};
}

// ---- value and range

void TMeter::SetMWert(double v)
{
    const double l = m_links, r = m_rechts;
    // The formulas below divide by the span, so ends closer than 1e-6 must not reach them. The
    // value is kept unclamped and m_target stays as it was.
    if (std::fabs(l - r) < 1e-6) {
        m_wert = v; // an empty range: the pointer stays where it is
        return;
    }
    double phi;
    // Clamping v first keeps the logarithms' arguments between 1 and 10 and their results between
    // 0 and 1. For 0..100 and v = 25 the linear form gives 3.927 - 0.25 * 1.571 = 3.534, the
    // rising one 3.927 - log10(3.25) * 1.571 = 3.123 and the falling one 2.356 + log10(7.75) *
    // 1.571 = 3.753.
    if (l < r) {
        if (v <= l)
            v = l;
        if (v >= r)
            v = r;
        const double range = r - l;
        if (Characteristic == 1)
            phi = kStart - std::log10(9 * (v - l) / range + 1) * kPi / 2;
        else if (Characteristic == 2)
            phi = kEnd + std::log10(9 * (r - v) / range + 1) * kPi / 2;
        else
            phi = kStart - (v - l) * (kPi / 2) / range;
    } else {
        // Here the left end is the larger one, so the distance is measured from m_rechts. For
        // 100..0 and v = 25 phi is 2.356 + 0.25 * 1.571 = 2.749, three quarters of the way to the
        // right end.
        if (v >= l)
            v = l;
        if (v <= r)
            v = r;
        phi = kEnd + (v - r) / (l - r) * kPi / 2;
    }
    // The clamped value is stored, so MWert reports the end of the range for a reading beyond it,
    // and widening the range later does not bring the old reading back.
    m_wert = v;
    m_target = phi;
    if (m_inertia == 0)
        drawPointer(phi);
}

void TMeter::SetMLinks(double v)
{
    // An end equal to the other would empty the range, so it is refused and the old end stays.
    if (std::fabs(v - m_rechts) < 1e-16)
        return;
    m_links = v;
    // The same value now lies elsewhere on the scale: it is clamped to the new range and gets a
    // new angle.
    SetMWert(m_wert);
    InvalidateDial();
}

void TMeter::SetMRechts(double v)
{
    if (std::fabs(v - m_links) < 1e-16)
        return;
    m_rechts = v;
    SetMWert(m_wert);
    InvalidateDial();
}

void TMeter::SetMEinheit(const AnsiString& unit)
{
    m_unit = unit.substr(0, 255);
    InvalidateDial();
}

void TMeter::SetCaption(const AnsiString& caption)
{
    m_caption = caption;
    InvalidateDial();
}

void TMeter::SetMSkalenteile(int n)
{
    // Only an upper cap. Zero or a negative count passes through, and TickAngles and LongTicks
    // return empty lists for it.
    m_divisions = std::min(n, 100);
    InvalidateDial();
}

void TMeter::SetMGrossStart(int n)
{
    // Counts ticks from 1, as LongTicks compares it with i + 1; 0 or less means no long tick at
    // all.
    m_firstLong = std::min(n, 100);
    InvalidateDial();
}

void TMeter::SetMGrossSchritt(int n)
{
    m_longStep = std::min(n, 100);
    InvalidateDial();
}

void TMeter::SetMTraegheit(int n)
{
    m_inertia = std::min(n, 100);
    // Matters when the inertia becomes 0: no timer tick will carry the pointer on, so SetMWert has
    // to put it at its target now.
    SetMWert(m_wert);
}

void TMeter::SetFarbStil(TFarbStil style)
{
    // A style is a preset for three colours and leaves MirrorColour alone. Individual colours have
    // to be set after this call, as LoadElementData does, or they are overwritten.
    m_style = style;
    switch (style) {
    case schwarz:
        DialBackground = 0x000000;
        ScaleColour = 0xFFFFFF;
        PointerColour = 0x808000;
        break;
    case weiss:
        DialBackground = 0xFFFFFF;
        ScaleColour = 0x000000;
        PointerColour = 0x0000FF;
        break;
    case gelb:
        DialBackground = kInfoBk;
        ScaleColour = 0x808000;
        PointerColour = 0x0000FF;
        break;
    }
    InvalidateDial();
}

void TMeter::SetBisteTransparent(bool b)
{
    TFP_Element::SetBisteTransparent(b);
    // Transparency decides whether paintDial fills the background, so the cached picture no longer
    // holds.
    InvalidateDial();
}

void TMeter::SetHintergrundFarbe(TColor c)
{
    // Every paint passes the element's colour again; only a change reaches the dial, so a dial coloured by
    // the style (older records store no dial colours) keeps its colour.
    if (c == HintergrundFarbe())
        return;
    TFP_Element::SetHintergrundFarbe(c);
    DialBackground = c;
    InvalidateDial();
}

Extended TMeter::AspectRatio() const
{
    // Width divided by height: 5:3 for the arc of type 0, square for the corner types from 4 up.
    // The -1 says that types 1 to 3 take any shape, so callers test for a value above 0 before
    // they use it.
    if (DialType == 0)
        return 5.0L / 3;
    if (DialType <= 3)
        return -1;
    return 1;
}

bool TMeter::transparentDial() const
{
    return GetBisteTransparent() || BackgroundFromPanel;
}

// ---- geometry

QPoint TMeter::Pivot() const
{
    const QSize s = MovementSize();
    const int W = s.width(), H = s.height();
    // For types 0 to 3 the point lies outside the picture, half a side beyond an edge: at 160x96
    // type 0 has (80, 144), so only the outer part of its pointer shows. The others put it near a
    // corner, a tenth of the width and an eighth of the height in; type 4 gives (16, 84).
    switch (DialType) {
    case 0:
    case 1: return {W / 2, H + H / 2};
    case 2: return {-(W / 2), H / 2};
    case 3: return {W + W / 2, H / 2};
    case 4: return {rnd(W / 10.0), rnd(H - 1.25 * H / 10)};
    case 5: return {rnd(W - W / 10.0), rnd(H - 1.25 * H / 10)};
    case 6: return {rnd(W / 10.0), rnd(1.25 * H / 10)};
    default: return {rnd(W - W / 10.0), rnd(1.25 * H / 10)};
    }
}

QPoint TMeter::ScalePoint(double r, double phi) const
{
    const QSize s = MovementSize();
    const int W = s.width(), H = s.height();
    const QPoint pv = Pivot();
    const int cx = pv.x(), cy = pv.y();
    // t runs from 0.5 at kStart to -0.5 at kEnd and serves the straight scales of types 1 to 3; c
    // runs from pi to pi/2 and serves the quarter circles in the corners, whose radius d is 0.6 of
    // r.
    const double t = (phi - kPi) / (kPi / 2);
    const double c = phi - kPi / 4;
    const double d = 6 * r / 10;
    switch (DialType) {
    // At 160x96 paintDial's scale radius is 108, so the middle of the arc, phi = pi, falls on (80,
    // 144 - 108) = (80, 36).
    case 0: return {cx + truncZ(r * std::sin(phi)), cy + truncZ(r * std::cos(phi))};
    // On a straight scale r moves the point across the scale, three pixels for each unit, while
    // phi spreads it over 80 percent of the length. At 160x96 and r = 108, y is 144 + 240 - 324 =
    // 60 and x runs from 16 to 144.
    case 1: return {cx - rnd(t * 8 * W / 10), cy + rnd(20.0 * H / 8) - rnd(3 * r)};
    // kStart is at the top here but at the bottom in Tip. Types 2 to 5 run opposite ways in the
    // two methods, which TickAngles allows for with its mirrored case.
    case 2: return {rnd(3 * r) + cx - rnd(20.0 * W / 8), cy - rnd(t * 8 * H / 10)};
    case 3: return {cx + rnd(20.0 * W / 8) - rnd(3 * r), cy - rnd(t * 8 * H / 10)};
    case 4: return {cx + truncZ(d * std::sin(c)), cy + truncZ(d * std::cos(c))};
    case 5: return {cx - truncZ(d * std::sin(c)), cy + truncZ(d * std::cos(c))};
    case 6: return {cx + truncZ(d * std::sin(c)), cy - truncZ(d * std::cos(c))};
    default: return {cx - truncZ(d * std::sin(c)), cy - truncZ(d * std::cos(c))};
    }
}

QPoint TMeter::Tip(double phi) const
{
    const QSize s = MovementSize();
    const int W = s.width(), H = s.height();
    const QPoint pv = Pivot();
    const int cx = pv.x(), cy = pv.y();
    const double t = (phi - kPi) / (kPi / 2);
    const double c = phi - kPi / 4;
    // Used by types 4 to 7: at a height of 96 their pointer is 77 pixels long and reaches past the
    // scale line, which lies at 64.
    const int l = rnd(8.0 * H / 10);
    switch (DialType) {
    case 0: {
        // A little more than the scale radius H + H / 8: 113.1 against 108 at a height of 96, so
        // the tip ends among the ticks.
        const double r = H + H / 5.6;
        return {cx + truncZ(r * std::sin(phi)), cy + truncZ(r * std::cos(phi))};
    }
    case 1: return {cx - rnd(t * 8 * W / 10), rnd(H / 3.0)};
    case 2: return {rnd(2.0 * W / 3), cy + rnd(t * 8 * H / 10)};
    case 3: return {rnd(W - 2.0 * W / 3), cy + rnd(t * 8 * H / 10)};
    // The left end, c = pi, points right from the pivot and the right end, c = pi/2, points up.
    // TextItems puts the two end values in the same corners.
    case 4: return {cx - truncZ(l * std::cos(c)), cy - truncZ(l * std::sin(c))};
    case 5: return {cx + truncZ(l * std::cos(c)), cy - truncZ(l * std::sin(c))};
    case 6: return {cx + truncZ(l * std::sin(c)), cy - truncZ(l * std::cos(c))};
    default: return {cx - truncZ(l * std::sin(c)), cy - truncZ(l * std::cos(c))};
    }
}

QLine TMeter::PointerLine(QPoint tip) const
{
    const QSize s = MovementSize();
    // Types 1 to 3 have no visible turning point: their pointer is a bar from the movement's edge
    // to the tip, at the tip's own x or y. The other types start at the pivot.
    switch (DialType) {
    case 1: return {QPoint(tip.x(), s.height() - 1), tip};
    case 2: return {QPoint(1, tip.y()), tip};
    case 3: return {QPoint(s.width(), tip.y()), tip};
    default: return {Pivot(), tip};
    }
}

QLine TMeter::SecondLine(QPoint tip) const
{
    const QSize s = MovementSize();
    const QPoint pv = Pivot();
    // A copy of the pointer one pixel over makes it two pixels wide. The shift has to stay inside
    // the margin drawPointer adds to its repaint area. The default is type 3 here, while in Pivot,
    // ScalePoint and Tip it is type 7.
    switch (DialType) {
    case 0: return {pv + QPoint(1, 0), tip + QPoint(1, 0)};
    case 4:
    case 7: return {pv + QPoint(1, 1), tip + QPoint(1, 1)};
    case 5:
    case 6: return {pv + QPoint(1, -1), tip + QPoint(1, -1)};
    case 1: return {QPoint(tip.x() + 1, s.height() - 1), QPoint(tip.x() + 1, tip.y())};
    case 2: return {QPoint(1, tip.y() + 1), QPoint(tip.x(), tip.y() + 1)};
    default: return {QPoint(s.width(), tip.y() + 1), QPoint(tip.x(), tip.y() + 1)};
    }
}

std::vector<double> TMeter::TickAngles() const
{
    std::vector<double> angles;
    const int n = m_divisions;
    // No divisions (only a stream can bring them): no ticks.
    if (n <= 0)
        return angles;
    // On these types a logarithmic scale has to start from the other end for its ticks to meet the
    // pointer. Linear tick positions are the same from either end and need no case.
    const bool mirrored = DialType >= 2 && DialType <= 5;
    for (int i = 0; i <= n; ++i) {
        // Runs from 0 to 1, the same curve as in SetMWert. With n = 10 and i = 1 it is log10(1.9)
        // = 0.279, so on a rising scale the first tenth of the range takes 28 percent of the arc.
        const double dd = std::log10(9.0 * i / n + 1);
        double phi = kStart - (kPi / 2) * i / n;
        if (ScaleKind == 1)
            phi = mirrored ? kEnd + dd * kPi / 2 : kStart - dd * kPi / 2;
        else if (ScaleKind == 2)
            phi = mirrored ? kStart - dd * kPi / 2 : kEnd + dd * kPi / 2;
        angles.push_back(phi);
    }
    return angles;
}

std::vector<bool> TMeter::LongTicks() const
{
    // Must hold one entry for each angle of TickAngles, since paintDial indexes both lists with
    // the same i.
    std::vector<bool> longs;
    int counter = 0;
    for (int i = 0; i <= m_divisions && m_divisions > 0; ++i) {
        ++counter;
        // After the first long tick the counter restarts at each long one. The defaults, start 1
        // and step 5 with 20 divisions, mark i = 0, 5, 10, 15 and 20. A step of 0 or less never
        // equals the counter, so the first long tick stays the only one.
        const bool isLong = m_firstLong > 0 && (i + 1 == m_firstLong || (i + 1 > m_firstLong && counter == m_longStep));
        if (isLong)
            counter = 0;
        longs.push_back(isLong);
    }
    return longs;
}

QFont TMeter::itemFont(int height) const
{
    QFont f(QStringLiteral("Arial"));
    f.setBold(true);
    ApplyWindowsFontHeight(f, height);
    return f;
}

AnsiString TMeter::valueText(double v)
{
    // Fifteen significant digits hide binary noise, so 0.1 + 0.2 shows as 0.3, and the 'g' form
    // drops trailing zeros. QString::number writes a point in any locale, hence the replacement
    // below.
    AnsiString s = QToAnsi(QString::number(v, 'g', 15));
    for (char& c : s)
        if (c == '.')
            c = DecimalSeparator();
    return s;
}

std::vector<TMeter::TextItem> TMeter::TextItems() const
{
    const QSize s = MovementSize();
    const int W = s.width(), H = s.height();
    // The order is fixed as unit, left value, right value, caption; place, the heights table and
    // paintDial go by these indexes.
    std::vector<TextItem> items(4);
    items[0].text = m_unit;
    items[1].text = valueText(m_links);
    items[2].text = valueText(m_rechts);
    items[3].text = m_caption;
    const int t = DialType;
    // Heights first; positions need the text's size in its font.
    const int h23 = rnd(-H / 30.0 - 4);
    // Rows are dial types and columns are items, so DialType must lie in 0 to 7 here. The heights
    // are negative and a smaller font is nearer to zero: the loop below counts up from, say, -12
    // toward -1.
    const int heights[8][4] = {
        {-(H / 6), -(H / 10), -(H / 10), -(H / 9)},
        {-(H / 6), rnd(-H / 8.0), rnd(-H / 8.0), rnd(-H / 8.0)},
        {-(H / 30) - 4, h23, h23, h23},
        {-(H / 30) - 4, h23, h23, h23},
        {-(H / 6), -(H / 12), -(H / 12), -(H / 9)},
        {-(H / 6), -(H / 12), -(H / 12), -(H / 9)},
        {-(H / 6), -(H / 12), -(H / 12), -(H / 9)},
        {-(H / 6), -(H / 12), -(H / 12), -(H / 9)},
    };
    // Where item i of w x h pixels goes.
    const auto place = [t, W, H](int i, int w, int h) {
        // The text's own size enters, so a position is good only for the font and text it was
        // measured with; placed measures anew at each call.
        int top = 0, left = 0;
        switch (t) {
        case 0: {
            // Integer arithmetic from left to right: 12 * 96 / 20 is 57 and 12 * 96 / 14 is 82,
            // whereas 12 / 20 taken first would be 0.
            const int tops[4] = {12 * H / 20, 12 * H / 14, 12 * H / 14, H / 9};
            const int lefts[4] = {W / 2 - w / 2, W / 13, W - W / 13 - w, W / 2 - w / 2};
            top = tops[i];
            left = lefts[i];
            break;
        }
        case 1: {
            const int tops[4] = {rnd(16.0 * H / 20), rnd(H / 20.0), rnd(H / 20.0), rnd(H / 20.0)};
            const int lefts[4] = {W / 2 - w / 2, W / 13, W - W / 13 - w, W / 2 - w / 2};
            top = tops[i];
            left = lefts[i];
            break;
        }
        case 2:
        case 3: {
            // The left value stands at the bottom and the right one at the top, the way Tip moves
            // on these types.
            const int tops[4] = {H / 2 - h / 2, H - h, 0, H / 2 - h / 2};
            const int lefts[4] = {rnd(16.0 * W / 20), rnd(W / 4.0), rnd(W / 4.0), rnd(W / 20.0)};
            top = tops[i];
            left = lefts[i];
            break;
        }
        case 4: {
            const int tops[4] = {rnd(2.0 * H / 3 - h / 2.0), H - h, 2, 2};
            const int lefts[4] = {rnd(W / 3.0 - w / 2.0), W - w - 2, 2, W - w - 2};
            top = tops[i];
            left = lefts[i];
            break;
        }
        case 5: {
            const int tops[4] = {rnd(2.0 * H / 3 - h / 2.0), H - h, 2, 2};
            const int lefts[4] = {rnd(2.0 * W / 3 - w / 2.0), 2, W - w - 2, 2};
            top = tops[i];
            left = lefts[i];
            break;
        }
        case 6: {
            const int tops[4] = {rnd(H / 3.0 - h / 2.0), H - h, 2, H - h};
            const int lefts[4] = {rnd(W / 3.0 - w / 2.0), 2, W - w - 3, W - w - 3};
            top = tops[i];
            left = lefts[i];
            break;
        }
        default: {
            const int tops[4] = {rnd(H / 3.0 - h / 2.0), H - h, 2, H - h};
            const int lefts[4] = {rnd(2.0 * W / 3 - w / 2.0), W - w - 3, 2, 2};
            top = tops[i];
            left = lefts[i];
            break;
        }
        }
        return QPoint(left, top);
    };
    const bool withUnit = t == 2 || t == 3;
    for (int i = 0; i < 4; ++i) {
        TextItem& it = items[std::size_t(i)];
        it.fontHeight = heights[t][i];
        // Types 2 and 3 draw the unit after each value; they draw no unit and no caption item.
        const bool drawn = !withUnit || i == 1 || i == 2;
        const auto shown = [&] { return AnsiToQ(withUnit ? it.text + " " + m_unit : it.text); };
        // Measures, stores topLeft and tells whether the item fits, so the last call also decides
        // where the text is drawn. Only the width is tested, and an item that is not drawn counts
        // as fitting.
        const auto placed = [&] {
            const QFontMetrics fm(itemFont(it.fontHeight));
            const int w = fm.horizontalAdvance(AnsiToQ(it.text));
            it.topLeft = place(i, w, fm.height());
            // What is drawn lies across the dial, not beyond its edges.
            const int drawnWidth = withUnit ? fm.horizontalAdvance(shown()) : w;
            return !drawn || (it.topLeft.x() >= 0 && it.topLeft.x() + drawnWidth <= W);
        };
        if (placed())
            continue;
        if (i == 1 || i == 2) {
            // A value that does not fit is drawn smaller, whole.
            while (it.fontHeight < -1 && !placed())
                ++it.fontHeight;
            continue;
        }
        // The unit and the caption, the user's texts, end in "…" where they would be cut at an edge.
        const QString full = AnsiToQ(it.text);
        const QFontMetrics fm(itemFont(it.fontHeight));
        // Each try shortens the full text again, until the result fits at its own anchor. At W =
        // 160 the unit of type 4 is centred on 160 / 3, so it can be about 106 pixels wide, well
        // below the first try of 156.
        for (int room = W - 4; room > 0; room -= 2) {
            it.text = QToAnsi(fm.elidedText(full, Qt::ElideRight, room));
            if (placed())
                break;
        }
    }
    return items;
}

// ---- painting

void TMeter::InvalidateDial()
{
    m_dialStale = true;
    // The check covers calls made before the constructor has set m_movement.
    if (m_movement)
        m_movement->update();
}

void TMeter::paintDial(QPainter& p, const QSize& size)
{
    const int W = size.width(), H = size.height();
    if (!transparentDial())
        FillGradientRect(p, TRect{0, 0, W, H}, DialBackground, GradientsEnabled(), true,
                         ScaleColor(DialBackground, 1.08));
    // Sizes follow the side along which ScalePoint applies r: the width for types 2 and 3,
    // otherwise the height. At a height of 96 b is 108, and ticks add 8 or 13.
    const int base = (DialType == 2 || DialType == 3) ? W : H;
    const int b = base + base / 8;
    if (ScaleKind != 3) {
        p.setPen(QPen(WinColor(ScaleColour), 1));
        for (int k = 0; k < 100; ++k)
            p.drawLine(ScalePoint(b, kEnd + k * (kPi / 2) / 100), ScalePoint(b, kEnd + (k + 1) * (kPi / 2) / 100));
        // ScalePoint trebles r on the straight types, so their mirror line needs a smaller offset:
        // 96 / 25 = 3 units are 9 pixels, as many as the 9 units of type 0.
        const int mirror = (DialType >= 1 && DialType <= 3) ? b - base / 25 : b - base / 10;
        p.setPen(QPen(WinColor(MirrorColour), 2));
        for (int k = 0; k < 50; ++k)
            p.drawLine(ScalePoint(mirror, kEnd + k * (kPi / 2) / 50),
                       ScalePoint(mirror, kEnd + (k + 1) * (kPi / 2) / 50));
        p.setPen(QPen(WinColor(ScaleColour), 1));
        // Drawn whatever the divisions are, so a scale without ticks still has a mark at kStart.
        p.drawLine(ScalePoint(b, kStart), ScalePoint(b + (m_firstLong == 1 ? base / 7 : base / 12), kStart));
        const auto angles = TickAngles();
        const auto longs = LongTicks();
        for (std::size_t i = 0; i < angles.size(); ++i)
            p.drawLine(ScalePoint(b, angles[i]), ScalePoint(b + (longs[i] ? base / 7 : base / 12), angles[i]));
    }
    p.setPen(WinColor(ScaleColour));
    const auto items = TextItems();
    auto draw = [&p, this](const TextItem& it, const AnsiString& text) {
        const QFont f = itemFont(it.fontHeight);
        p.setFont(f);
        // drawText wants the base line while topLeft is the upper corner of the line; the ascent
        // is the difference.
        p.drawText(it.topLeft.x(), it.topLeft.y() + QFontMetrics(f).ascent(), AnsiToQ(text));
    };
    if (DialType == 2 || DialType == 3) {
        draw(items[1], items[1].text + " " + m_unit);
        draw(items[2], items[2].text + " " + m_unit);
    } else {
        for (const TextItem& it : items)
            draw(it, it.text);
    }
}

void TMeter::PaintMovement(QPainter& p)
{
    const QSize size = MovementSize();
    if (size.isEmpty())
        return;
    // Comparing the size as well means a cache of another size is not drawn, whatever order the
    // resize events come in.
    if (m_dialStale || m_dial.size() != size) {
        m_dial = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_dial.fill(Qt::transparent);
        QPainter dp(&m_dial);
        dp.setRenderHint(QPainter::TextAntialiasing, true);
        paintDial(dp, size);
        m_dialStale = false;
        // InertiaTick holds the pointer still until the first dial has been painted.
        m_busy = false;
    }
    p.drawImage(0, 0, m_dial);
    // With inertia 0 the timer does not advance m_current, so the target has to be used. m_tip
    // records what is on screen for drawPointer to compare and erase.
    m_tip = Tip(m_inertia == 0 ? m_target : m_current);
    m_drawn = true;
    p.setPen(QPen(WinColor(PointerColour), 1));
    p.drawLine(PointerLine(m_tip));
    p.drawLine(SecondLine(m_tip));
}

void TMeter::drawPointer(double phi)
{
    const QPoint tip = Tip(phi);
    // Angles are finer than pixels, so many steps give the same tip. m_drawn keeps the initial
    // m_tip of (0, 0) from passing as one already shown.
    if (tip == m_tip && m_drawn)
        return;
    // Taken before m_tip changes, as it is the area to erase. normalized is needed because the tip
    // may lie left of or above the other end, and the margin takes in SecondLine.
    const QRect before = QRect(PointerLine(m_tip).p1(), PointerLine(m_tip).p2()).normalized().adjusted(-2, -2, 3, 3);
    m_tip = tip;
    m_drawn = true;
    ++PointerDraws;
    const QRect after = QRect(PointerLine(tip).p1(), PointerLine(tip).p2()).normalized().adjusted(-2, -2, 3, 3);
    m_movement->update(before.united(after));
}

void TMeter::InertiaTick()
{
    if (m_inertia <= 0 || m_busy)
        return;
    // Measured once for the tick, so its five steps are equal unless the clamp cuts one.
    const double d = m_target - m_current;
    const double I = m_inertia;
    for (int k = 0; k < 5; ++k) {
        // Within 0.6 radians a step is d / (3 * I), beyond that half as much. With I = 20 a full
        // swing of 1.571 moves 0.013 a step and 0.065 a tick; at d = 0.3 a tick adds 0.025, a
        // twelfth of the way.
        if (std::fabs(d) < 0.6) {
            m_current += d / (I / 2) / 6;
            // With I = 1 five steps of d / 3 add up to more than d and may carry the pointer past
            // its target; the clamp keeps it on the scale.
            m_current = std::clamp(m_current, kEnd, kStart);
        } else {
            m_current = std::clamp(m_current, kEnd, kStart);
            m_current += d / I / 6;
        }
        drawPointer(m_current);
    }
}

QImage TMeter::DialPicture(int type, const QSize& size)
{
    // A throwaway meter renders itself, so the pictures follow the painting code. 50 in the
    // default range 0..100 gives phi = pi, the middle of the dial. m_current is set by hand,
    // because with the default inertia the pointer would otherwise be drawn at the left end.
    TMeter m;
    m.DialType = type;
    m.BevelInner = m.BevelOuter = bvNone;
    m.resize(size);
    m.m_movement->resize(size);
    m.SetMWert(50);
    m.m_current = m.m_target;
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    m.PaintMovement(p);
    return img;
}

// ---- property page and stream

int TMeter::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18055;
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Skale"), ScaleColour);
    page.AddColorRow(TranslateU("Zeiger"), PointerColour);
    page.AddColorRow(TranslateU("Spiegel"), MirrorColour);
    if (!transparentDial())
        AddBackgroundColourRow(page, *this);
    // The range applies as edited only: ends typed with more digits keep them.
    double from = m_links, to = m_rechts;
    // Values that go through a setter or a clamp are edited as local copies and reach the meter
    // only after OK.
    AnsiString unit = m_unit;
    int characteristic = Characteristic, inertia = m_inertia, type = DialType, scale = ScaleKind;
    int divisions = m_divisions, step = m_longStep, start = m_firstLong;
    const std::vector<AnsiString> kinds = {TranslateU("Linear"),
                                           TranslateU("Logarithmisch") + " " + TranslateU("Auf"),
                                           TranslateU("Logarithmisch") + " " + TranslateU("Ab")};
    page.AddCaptionRow(TranslateU("Messwerk"));
    page.AddRangeRow(TranslateU("Bereich"), EditedFloat(from), EditedFloat(to));
    page.AddEditRow(TranslateU("Einheit"), unit, 255, 64);
    page.AddComboRow(TranslateU("Charakteristik"), characteristic, kinds, 120);
    page.AddSpinRow(TranslateU("Trägheit"), inertia, 0, 10, 64);
    std::vector<QImage> pictures;
    for (int t = 0; t < 8; ++t)
        pictures.push_back(DialPicture(t, QSize(40, 24)));
    page.AddImageComboRow(TranslateU("Typ"), type, std::vector<AnsiString>(8), 50, pictures);
    page.AddCaptionRow(TranslateU("Skale"));
    std::vector<AnsiString> scales = kinds;
    scales.push_back(TranslateU("Keine"));
    page.AddComboRow(TranslateU("Skale"), scale, scales, 120);
    page.AddSpinRow(TranslateU("Teilungen"), divisions, 1, 100, 64);
    page.AddSpinRow(TranslateU("Abstand"), step, 1, 100, 64);
    page.AddSpinRow(TranslateU("Start"), start, 1, 100, 64);
    page.AddCaptionRow(TranslateU("Optionen"));
    page.AddEditRow(TranslateU("Hinweistext"), Hint, 255, 190);
    AddRunTimeAdjustableRow(page);
    // Taken before the new type is applied, as AspectRatio depends on DialType.
    const Extended ratioBefore = AspectRatio();
    const int result = page.ShowModal();
    if (result == kPropOk) {
        SetMSkalenteile(divisions);
        SetMGrossSchritt(step);
        SetMGrossStart(start);
        ScaleKind = std::clamp(scale, 0, 3);
        DialType = std::clamp(type, 0, 7);
        Characteristic = std::clamp(characteristic, 0, 2);
        SetMLinks(from);
        SetMRechts(to);
        SetMEinheit(unit);
        SetMTraegheit(inertia);
        // A dial of another ratio: the inner area takes it (as the frame keeps it while resizing); the same
        // ratio leaves the size as it is.
        const Extended a = AspectRatio();
        // The longer side is the one that changes: going from type 0 to type 4 at 160x96 keeps the
        // height and takes the width from the ratio 1.
        if (a > 0 && a != ratioBefore) {
            if (height() < width())
                resize(RatioWidth(*this, a, height()), height());
            else
                resize(width(), RatioHeight(*this, a, width()));
        }
    }
    SetMWert(m_wert);
    InvalidateDial();
    return result;
}

void TMeter::SaveElementData(TWriter& w)
{
    // Order and widths of these fields are the record format and must match LoadElementData; a
    // field put in between would shift all that follow.
    TFP_Element::SaveElementData(w);
    WriteRawDouble(w, m_links);
    WriteRawDouble(w, m_rechts);
    WriteCountedString(w, m_unit, 256);
    WriteCountedString(w, m_caption, 21);
    WriteRaw16(w, m_inertia);
    WriteRaw16(w, m_divisions);
    WriteRaw16(w, m_firstLong);
    WriteRaw16(w, m_longStep);
    WriteRaw8(w, m_style);
    WriteRaw16(w, width() & 0xFFFF);
    WriteRaw32(w, std::int32_t(ScaleColour));
    WriteRaw32(w, std::int32_t(PointerColour));
    WriteRaw32(w, std::int32_t(MirrorColour));
    WriteRaw32(w, std::int32_t(DialBackground));
    w.WriteInteger(std::int32_t(height()));
    w.WriteInteger(std::int32_t(DialType));
    w.WriteInteger(std::int32_t(Characteristic));
    w.WriteInteger(std::int32_t(ScaleKind));
}

void TMeter::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const double links = ReadRawDouble(r);
    const double rechts = ReadRawDouble(r);
    const AnsiString unit = ReadCountedString(r, 256);
    const AnsiString caption = ReadCountedString(r, 21);
    // The setters cap these at 100 (with no lower cap): a larger value is refused, not capped.
    const auto capped = [&r](const AnsiString& field) {
        return StoredChoice(ReadRaw16(r), -32768, 100, UnknownChoice::Refuse, field);
    };
    const int inertia = capped(TranslateU("Trägheit"));
    const int divisions = capped(TranslateU("Teilungen"));
    const int firstLong = capped(TranslateU("Start"));
    const int longStep = capped(TranslateU("Abstand"));
    // The style comes first because it sets three colours. Records above version 2 then replace
    // them with their stored ones; older records keep the style's.
    SetFarbStil(
        TFarbStil(StoredChoice(ReadRaw8(r), schwarz, gelb, UnknownChoice::Refuse, TranslateU("Farbe"))));
    // The mask undoes a sign: a width of 40000 is stored as 0x9C40, which as a signed 16-bit
    // number would be -25536.
    const int width = ReadRaw16(r) & 0xFFFF;
    int height = 0;
    if (version > 2) {
        ScaleColour = TColor(ReadRaw32(r));
        PointerColour = TColor(ReadRaw32(r));
        MirrorColour = TColor(ReadRaw32(r));
        DialBackground = TColor(ReadRaw32(r));
        height = r.ReadInteger();
        DialType = ReadChoice(r, 8, UnknownChoice::Refuse, TranslateU("Typ"));
        Characteristic = ReadChoice(r, 3, UnknownChoice::Refuse, TranslateU("Charakteristik"));
        ScaleKind = ReadChoice(r, 4, UnknownChoice::Refuse, TranslateU("Skale"));
    }
    // Both ends at once: through the setters one after the other, a stored MLinks equal to the old MRechts
    // would be refused and the range lost.
    m_links = links;
    m_rechts = rechts;
    SetMEinheit(unit);
    SetCaption(caption);
    SetMTraegheit(inertia);
    SetMSkalenteile(divisions);
    SetMGrossSchritt(longStep);
    SetMGrossStart(firstLong);
    // A record with a height keeps it: the size was fitted when it was made, and reading it again must not
    // change it. Older records hold only the width.
    const double a = double(AspectRatio());
    // With the ratio 5:3 a stored width of 200 gives a height of 120; a type without a ratio keeps
    // the present height.
    if (height <= 0) {
        height = this->height();
        if (width > 0 && a > 0)
            height = rnd(width / a);
    }
    if (width > 0)
        resize(width, std::max(1, height));
    // The record holds no reading, so the value the meter already has is clamped to the loaded
    // range.
    SetMWert(m_wert);
    InvalidateDial();
}

} // namespace mx
