/*
 * Draws a rotated plastic lamp from two ready pictures, unlit and lit, and keeps lens size, widget
 * size and outlines in step. A geometry setter runs refit: fitSize derives the widget size from
 * the lens, buildOutline makes four nested outlines and the mask, then renderImages shades both
 * pictures, which paintEvent copies. A size set from outside goes the other way, through
 * externalSize, which derives the lens from the widget. m_fitting marks the lamp's own resizes so
 * that resizeEvent does not answer them. The order size, outline, pictures matters, since each
 * step reads what the one before it left.
 */
#include "panel/lamp3d.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include <QPainter>
#include <QResizeEvent>

#include "core/colors.h"
#include "platform/rounding.h"

namespace mx {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One generator serves all lamps and starts from a fixed seed, so a program that renders the same
// lamps in the same order gets the same grain.
std::mt19937& noise()
{
    static std::mt19937 gen(12345u);
    return gen;
}

// Per point of an outline: the offset of a ring step of width k.
using RingStep = std::function<QPointF(std::size_t i, int k)>;

// Point i of the result belongs to point i of the input; fillRing relies on this pairing. A step
// of 0 gives a plain copy.
TIAxyPoly stepRing(const TIAxyPoly& poly, const RingStep& step, int k)
{
    TIAxyPoly out(poly.size());
    for (std::size_t i = 0; i < poly.size(); ++i)
        out[i] = poly[i] + step(i, k);
    return out;
}

QColor shifted(TColor c, int delta)
{
    // Clamped per channel so that a bright or dark border colour cannot wrap: 0x80 becomes 160 or
    // 96 with a delta of 32, while 240 + 32 stops at 255.
    auto ch = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return QColor(ch(int(c & 0xFF)), ch(int((c >> 8) & 0xFF)), ch(int((c >> 16) & 0xFF)));
}

// The direction of an edge in tenths of a degree, y upwards.
int edgeAngle(QPoint from, QPoint to)
{
    const int dx = to.x() - from.x();
    const int dy = from.y() - to.y();
    // Rounding to whole pixels can make neighbouring points coincide; such an edge has no
    // direction and counts as 0.
    if (dx == 0 && dy == 0)
        return 0;
    if (dx == 0)
        return dy > 0 ? 900 : -900;
    return int(RoundEven(std::atan2(double(dy), double(dx)) * 1800 / kPi));
}

// The outlines run clockwise on the screen, so a rectangle's top edge has 0, its right edge -900,
// its bottom edge 1800 and its left edge 900. Right and bottom come out dark, which looks raised;
// adding 1800 swaps the sides and looks sunken.
bool darkEdge(int tenths)
{
    // The remainder keeps the sign in C++, so -900 has to be lifted to 2700 before the range test.
    int deg10 = tenths % 3600;
    if (deg10 < 0)
        deg10 += 3600;
    return deg10 >= 1350 && deg10 <= 3150;
}

// Paints the band between two outlines as one quadrilateral per edge. Without dark or dirFrom the
// band is flat in the light colour; dirFrom needs as many points as the two outlines.
void fillRing(QPainter& p, const QPolygon& in, const QPolygon& out, const QColor* light, const QColor* dark,
              const QPolygon* dirFrom, int addAngle)
{
    const int n = int(in.size());
    if (n == 0 || out.size() != in.size())
        return;
    for (int i = 0; i < n; ++i) {
        // The last point joins the first, which closes the ring.
        const int j = (i + 1) % n;
        const QPoint quad[4] = {in[i], out[i], out[j], in[j]};
        const QColor* c = light;
        if (dark && dirFrom)
            c = darkEdge(edgeAngle((*dirFrom)[i], (*dirFrom)[j]) + addAngle) ? dark : light;
        p.setBrush(*c);
        p.setPen(*c);
        p.drawPolygon(quad, 4, Qt::WindingFill);
    }
}

} // namespace

void TIAgaloLED::SeedNoise(std::uint32_t seed)
{
    noise().seed(seed);
}

TIAgaloLED::TIAgaloLED(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers the widget with a picture, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_fitting = true;
    resize(24, 14);
    m_fitting = false;
    m_offImage = QImage(24, 14, QImage::Format_RGB32);
    m_offImage.fill(Qt::black);
    m_onImage = m_offImage;
    buildOutline();
}

int TIAgaloLED::Margin() const
{
    int m = m_gap;
    if (m_innerStyle != iablsNone)
        m += m_innerDepth;
    if (m_outerStyle != iablsNone)
        m += m_outerDepth;
    return m;
}

bool TIAgaloLED::rightAngle() const
{
    // The tolerance absorbs the rounding of kPi. The nearest oblique angle, a tenth of a degree,
    // has a sine of about 0.0017, so it is not taken for a right angle.
    const double th = m_angle * kPi / 1800;
    return std::fabs(std::cos(th)) < 0.0001 || std::fabs(std::sin(th)) < 0.0001;
}

// ---- setters
// ------------------------------------------------------------------------------------------------

#define MX_LAMP_SETTER(Name, Type, field, guard, action)                                                     \
    void TIAgaloLED::Name(Type v)                                                                            \
    {                                                                                                        \
        if (v == field || !(guard))                                                                          \
            return;                                                                                          \
        field = v;                                                                                           \
        action();                                                                                            \
        update();                                                                                            \
    }

// An unchanged or refused value returns before anything is rendered. Properties that alter the
// geometry use refit; those that alter only shading or colour keep the outlines and use
// renderImages.
MX_LAMP_SETTER(SetLedClass, TIALedClass, m_class, true, refit)
MX_LAMP_SETTER(SetInnerBorderStyle, TIABorderLedStyle, m_innerStyle, true, refit)
MX_LAMP_SETTER(SetOuterBorderStyle, TIABorderLedStyle, m_outerStyle, true, refit)
MX_LAMP_SETTER(SetGap, int, m_gap, v >= 0, refit)
MX_LAMP_SETTER(SetInnerBorderDepth, int, m_innerDepth, v >= 0, refit)
MX_LAMP_SETTER(SetOuterBorderDepth, int, m_outerDepth, v >= 0, refit)
MX_LAMP_SETTER(SetLedWidth, int, m_ledW, v >= 0, refit)
MX_LAMP_SETTER(SetLedHeight, int, m_ledH, v >= 0, refit)
MX_LAMP_SETTER(SetLedPlasticDepth, int, m_depth, v >= 1 && v <= 10, renderImages)
MX_LAMP_SETTER(SetLedPlasticColor, TColor, m_plastic, true, renderImages)
MX_LAMP_SETTER(SetGapColor, TColor, m_gapColor, true, renderImages)
MX_LAMP_SETTER(SetBorderColor, TColor, m_borderColor, true, renderImages)
MX_LAMP_SETTER(SetLedOn, bool, m_on, true, renderImages)

#undef MX_LAMP_SETTER

void TIAgaloLED::SetAngle(int angle)
{
    // The range is half open, so -1800 becomes 1800 and each direction has one value; 2700 becomes
    // -900. The comparison below therefore also catches full turns.
    long long a = angle;
    while (a > 1800)
        a -= 3600;
    while (a < -1799)
        a += 3600;
    if (int(a) == m_angle)
        return;
    m_angle = int(a);
    refit();
    update();
}

// Widens or narrows the widget but leaves m_ledW alone: buildOutline centres the unchanged lens in
// the new width.
void TIAgaloLED::SetLampWidth(int w)
{
    if (!rightAngle())
        return;
    m_fitting = true;
    resize(w, height());
    m_fitting = false;
    // Must follow the new width, or a resize event delivered later, as Qt does for a hidden
    // widget, would look like a size from outside and change the lens.
    m_computed.setWidth(w);
    buildOutline();
    renderImages();
    update();
}

void TIAgaloLED::SetLampHeight(int h)
{
    if (!rightAngle())
        return;
    m_fitting = true;
    resize(width(), h);
    m_fitting = false;
    m_computed.setHeight(h);
    buildOutline();
    renderImages();
    update();
}

// ---- size
// ---------------------------------------------------------------------------------------------------

void TIAgaloLED::refit()
{
    fitSize();
    renderImages();
}

// Takes the bounding box of the rotated lens with its margin. A 22 x 12 lens with margin 2 is 26 x
// 16 unrotated, 16 x 26 at 900 and 30 x 30 at 450 (42 * 0.7071 = 29.7).
void TIAgaloLED::fitSize()
{
    const int m = Margin();
    const double th = m_angle * kPi / 1800;
    const double w0 = m_ledW + 2 * m, h0 = m_ledH + 2 * m;
    const int cw = int(RoundEven(std::fabs(std::cos(th) * w0) + std::fabs(std::sin(th) * h0)));
    const int ch = int(RoundEven(std::fabs(std::sin(th) * w0) + std::fabs(std::cos(th) * h0)));
    m_computed = QSize(cw, ch);
    m_fitting = true;
    resize(m_computed);
    m_fitting = false;
    // Comes after the resize because the outlines are centred on width() and height().
    buildOutline();
}

// At right angles the lens is what remains of the size after the margins, never below 0, and refit
// then sets the widget from it. At oblique angles one box does not determine a lens, so a
// different size is turned back to m_computed.
void TIAgaloLED::externalSize(QSize s)
{
    if (rightAngle()) {
        const int m = Margin();
        const double th = m_angle * kPi / 1800;
        if (std::fabs(std::fabs(std::cos(th)) - 1) < 0.0001) {
            m_ledW = std::max(0, s.width() - 2 * m);
            m_ledH = std::max(0, s.height() - 2 * m);
        } else {
            // A quarter turn swaps the axes: 100 x 50 with margin 2 gives a lens 46 wide and 96
            // high, whose rotated box is 100 x 50 again.
            m_ledW = std::max(0, s.height() - 2 * m);
            m_ledH = std::max(0, s.width() - 2 * m);
        }
        refit();
    } else if (s == m_computed) {
        refit();
    } else {
        m_fitting = true;
        resize(m_computed);
        m_fitting = false;
    }
    update();
}

void TIAgaloLED::AlignTo(const QRect& client)
{
    move(client.topLeft());
    externalSize(client.size());
}

void TIAgaloLED::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The flag covers events sent during the lamp's own resize; the comparison covers those that
    // arrive after the flag is cleared.
    if (!m_fitting && e->size() != m_computed)
        externalSize(e->size());
}

// ---- outlines
// ------------------------------------------------------------------------------------------------

void TIAgaloLED::buildOutline()
{
    // Shapes are laid out unrotated, with the lens inset by the margin so that the rings fit
    // around it. Their points must run clockwise, since darkEdge tells light from shadow by edge
    // direction.
    const double m = Margin();
    const int W = m_ledW, H = m_ledH;
    TIAxyPoly lens;
    std::vector<double> arc; // angle per point for the round shapes
    RingStep step;
    switch (m_class) {
    case ialcRect: {
        lens = {{m, m}, {m + W, m}, {m + W, m + H}, {m, m + H}};
        static const QPointF dir[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        step = [](std::size_t i, int k) { return dir[i] * k; };
        break;
    }
    case ialcRound: {
        // At least two points even for an empty lens, so n / 2 is never 0. The angle starts at the
        // top and runs clockwise.
        const int n = 2 * std::max({W, H, 1});
        for (int i = 0; i < n; ++i) {
            const double a = i * kPi / (n / 2);
            arc.push_back(a);
            lens.emplace_back(m + W / 2.0 + std::sin(a) * W / 2.0, m + H / 2.0 - std::cos(a) * H / 2.0);
        }
        step = [&arc](std::size_t i, int k) { return QPointF(k * std::sin(arc[i]), -k * std::cos(arc[i])); };
        break;
    }
    case ialcRomb: {
        lens = {{m + W / 2, m}, {m + W, m + H / 2}, {m + W / 2, m + H}, {m, m + H / 2}};
        static const QPointF dir[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
        step = [](std::size_t i, int k) { return dir[i] * k; };
        break;
    }
    case ialcHalfCircle: {
        const int n = 2 * std::max({W, H, 1});
        for (int i = 0; i < n; ++i) {
            // Divided by n - 1 so that the arc includes both ends, the top and the bottom of the
            // flat side.
            const double a = n > 1 ? i * kPi / (n - 1) : 0;
            arc.push_back(a);
            lens.emplace_back(m + std::sin(a) * W, m + H / 2.0 - std::cos(a) * H / 2.0);
        }
        // These two repeat the arc's ends in the lens but step diagonally, where the arc's ends
        // step straight up or down. That gives the rings square corners and a band along the flat
        // left side.
        lens.emplace_back(m, m + H);
        lens.emplace_back(m, m);
        const std::size_t arcCount = arc.size();
        step = [&arc, arcCount](std::size_t i, int k) {
            if (i < arcCount)
                return QPointF(k * std::sin(arc[i]), -k * std::cos(arc[i]));
            return i == arcCount ? QPointF(-k, k) : QPointF(-k, -k);
        };
        break;
    }
    case ialcTriangle: {
        lens = {{m + W / 2, m}, {m + W, m + H}, {m, m + H}};
        static const QPointF dir[3] = {{0, -1}, {1, 1}, {-1, 1}};
        step = [](std::size_t i, int k) { return dir[i] * k; };
        break;
    }
    case ialcTrapezium: {
        lens = {{m + W / 4, m}, {m + 3 * W / 4, m}, {m + W, m + H}, {m, m + H}};
        // The upper corners move sideways by half a step, in whole pixels: a step of 3 moves them
        // 1 aside and 3 up.
        step = [](std::size_t i, int k) {
            switch (i) {
            case 0:
                return QPointF(-(k / 2), -k);
            case 1:
                return QPointF(k / 2, -k);
            case 2:
                return QPointF(k, k);
            default:
                return QPointF(-k, k);
            }
        };
        break;
    }
    }
    // Each ring grows from the one inside it. A ring without style repeats the inner outline, so
    // the four outlines keep equal point counts.
    const TIAxyPoly gapP = stepRing(lens, step, m_gap);
    const TIAxyPoly innerP = m_innerStyle == iablsNone ? gapP : stepRing(gapP, step, m_innerDepth);
    const TIAxyPoly outerP = m_outerStyle == iablsNone ? innerP : stepRing(innerP, step, m_outerDepth);

    const double th = m_angle * kPi / 1800;
    const double c = std::cos(th), s = std::sin(th);
    const double cx0 = (2 * m + W) / 2.0, cy0 = (2 * m + H) / 2.0;
    const double CW = width(), CH = height();
    // Turns about the centre of the unrotated box and puts that centre in the middle of the
    // widget. With y downwards these signs turn anticlockwise: at 900 a point to the right moves
    // to the top.
    auto rotate = [&](const TIAxyPoly& poly) {
        QPolygon out;
        for (const QPointF& p : poly) {
            const double dx = p.x() - cx0, dy = p.y() - cy0;
            out << QPoint(int(RoundEven(CW / 2 + c * dx + s * dy)), int(RoundEven(CH / 2 - s * dx + c * dy)));
        }
        return out;
    };
    m_lensI = rotate(lens);
    m_gapI = rotate(gapP);
    m_innerI = rotate(innerP);
    m_outerI = rotate(outerP);
    setMask(QRegion(m_outerI, Qt::OddEvenFill));
}

// ---- rendering
// -----------------------------------------------------------------------------------------------

void TIAgaloLED::renderImages()
{
    // Both pictures draw from the shared noise, one number per pixel, so this order and the loop
    // order decide the result for a given seed.
    renderInto(m_offImage, false);
    renderInto(m_onImage, true);
}

void TIAgaloLED::renderInto(QImage& img, bool on) const
{
    const int CW = std::max(1, width()), CH = std::max(1, height());
    img = QImage(CW, CH, QImage::Format_RGB32);
    const double m = Margin();
    const double hw = CW / 2.0 - m, hh = CH / 2.0 - m;
    const double r = std::min(hw, hh);
    // The depth sets how steeply the light falls off. A 26 x 16 widget with margin 2 and depth 5
    // has r = 6, v = 1.5 and denom = 9.5 + 4.5 = 14; a pixel 7 from the centre loses 45 of 255.
    const double v = m_depth / 20.0 * r;
    const double denom = (hw - v) + (hh - v);
    const int cr = int(m_plastic & 0xFF), cg = int((m_plastic >> 8) & 0xFF),
              cb = int((m_plastic >> 16) & 0xFF);
    std::uniform_int_distribution<int> dist(0, std::max(0, 3 * m_depth - 1));
    for (int y = 0; y < CH; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < CW; ++x) {
            int sh = 0;
            if (denom != 0) {
                const double q = 255 - (std::fabs(x - CW / 2.0) + std::fabs(y - CH / 2.0)) * 90 / denom;
                // Bounded before the cast, as converting a double outside the range of int is
                // undefined.
                sh = std::isfinite(q) ? int(RoundEven(std::clamp(q, -1e6, 1e6))) : 0;
            }
            // At depth 5 the noise is 0..14, so the shade rises by 1 to 15; at depth 10 it changes
            // by -14 to 15.
            sh = std::clamp(sh + 15 - dist(noise()), 0, 255);
            if (on)
                line[x] = qRgb(sh * cr / 255, sh * cg / 255, sh * cb / 255);
            else
                line[x] = qRgb(sh * (cr / 2) / 255, sh * (cg / 2) / 255, sh * (cb / 2) / 255);
        }
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Even a band of no width would draw its pen line over the lens edge, so a gap of 0 is
    // skipped.
    if (m_gap != 0) {
        const QColor gc = WinColor(m_gapColor);
        fillRing(p, m_lensI, m_gapI, &gc, nullptr, nullptr, 0);
    }
    const QColor light = shifted(m_borderColor, 32);
    const QColor dark = shifted(m_borderColor, -32);
    // Neighbouring rings share the pixels of the outline between them; the inner ring is painted
    // last and keeps them.
    if (m_outerStyle != iablsNone)
        fillRing(p, m_innerI, m_outerI, &light, &dark, &m_outerI, m_outerStyle == iablsDown ? 1800 : 0);
    if (m_innerStyle != iablsNone)
        fillRing(p, m_gapI, m_innerI, &light, &dark, &m_innerI, m_innerStyle == iablsDown ? 1800 : 0);
}

void TIAgaloLED::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_on ? m_onImage : m_offImage);
    // The focus mark is drawn over the copied picture, not into it, so a focus change needs no
    // rendering.
    if (parentWidget() && parentWidget()->hasFocus()) {
        p.setPen(QColor(255, 0, 0));
        p.setBrush(QColor(255, 0, 0));
        const QPoint tri[3] = {QPoint(3, 0), QPoint(5, 5), QPoint(0, 3)};
        p.drawPolygon(tri, 3);
    }
}

} // namespace mx
