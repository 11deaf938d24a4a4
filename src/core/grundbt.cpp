/*
 * Draws the standard component symbol in layers: pins with names, optional level colours, body,
 * designator, inversion circles and, if wanted, live pin states. PaintSymbol drives the sequence
 * and calls smaller paint methods that leave the shared painter's state as they found it. Input
 * levels go through one helper that also asks whether the top sheet is running. Names are measured
 * and drawn with the same helpers, so PinReach agrees with what appears on the sheet. The variant
 * for front-panel components changes the body colours and adds the element's caption to the info
 * text.
 */
#include "core/grundbt.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include "core/colors.h"
#include "core/front_services.h"
#include "core/sheet.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TGrundBT)
MX_CLASS_IMPL(TBTFront)

namespace {

// PaintSymbol reads this at each paint, so a change shows only at the next one; FillGradientRect
// ignores it and goes by its own parameter.
bool g_gradients = true;

QPen SymbolPen(TColor color, qreal width)
{
    QPen pen(WinColor(color), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// GDI places text by the top-left corner of its cell; Qt by the baseline.
void TextOutTopLeft(QPainter& canvas, qreal x, qreal y, const QString& text)
{
    // drawText wants the baseline, so the ascent is added: with y = 100 and an ascent of 24 the
    // baseline lies at 124.
    const QFontMetricsF fm(canvas.font());
    canvas.drawText(QPointF(x, y + fm.ascent()), text);
}

qreal TextWidth(const QPainter& canvas, const QString& text)
{
    return QFontMetricsF(canvas.font()).horizontalAdvance(text);
}

// Macro connection pins have no source and show their inputs low.
bool IsMacroPin(const TPersistent& obj)
{
    // Walks up the class chain, so classes derived from TBTPin count too; comparing names spares
    // this code the declaration of that class.
    for (const TClassInfo* c = &obj.ClassInfo(); c; c = c->parent)
        if (std::strcmp(c->name, "TBTPin") == 0)
            return true;
    return false;
}

// A pin name as drawn: without its "/" or "|" marker, its width, and the room the "|" arrow takes between the
// name and the body.
struct PinNameShape {
    QString text;
    qreal width = 0;
    qreal arrowRoom = 0;
};

// Only the first character can be a marker: "/RST" gives "RST" with no arrow room, "|CLK" gives
// "CLK" with 12 units of it. The width is that of the text without its marker.
PinNameShape ShapeOfPinName(const AnsiString& name, const QFontMetricsF& fm)
{
    PinNameShape shape;
    const QString full = AnsiToQ(name);
    const bool marked = full.startsWith(QLatin1Char('/')) || full.startsWith(QLatin1Char('|'));
    shape.text = marked ? full.mid(1) : full;
    shape.width = fm.horizontalAdvance(shape.text);
    shape.arrowRoom = full.startsWith(QLatin1Char('|')) ? 12 : 0;
    return shape;
}

// Where a name drawn beside the body edge at x starts (its left end).
qreal PinNameStart(const PinNameShape& shape, int x, bool leftSide)
{
    // With x = 94, a width of 50 and an arrow room of 12, a left-side name starts at 32 and ends
    // at 82; on the right side it would start at 106.
    return leftSide ? x - shape.width - shape.arrowRoom : x + shape.arrowRoom;
}

} // namespace

// ---- free functions
// -----------------------------------------------------------------------------------------

void SetGradientsEnabled(bool on)
{
    g_gradients = on;
}
bool GradientsEnabled()
{
    return g_gradients;
}

bool FillGradientRect(QPainter& canvas, const TRect& rect, TColor first, bool gradientsOn, bool leftToRight,
                      TColor second)
{
    const QRectF r(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
    if (!gradientsOn) {
        canvas.fillRect(r, WinColor(first));
        return true;
    }
    // The gradient's end points are in canvas coordinates, not relative to the rectangle, so they
    // must lie on its own edges for the full colour range to show.
    const QPointF end = leftToRight ? QPointF(rect.Right, rect.Top) : QPointF(rect.Left, rect.Bottom);
    QLinearGradient gradient(QPointF(rect.Left, rect.Top), end);
    gradient.setColorAt(0, WinColor(first));
    gradient.setColorAt(1, WinColor(second));
    canvas.fillRect(r, QBrush(gradient));
    return true;
}

TColor ScaleColor(TColor color, double factor)
{
    TColor result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        // Each channel is scaled apart, so none carries into its neighbour: 0xFA by 0.5 gives 125,
        // 5 by 0.5 gives 2 (2.5 tied to even), 200 by 2 is capped at 255. A negative factor ends
        // at 0.
        const auto channel = RoundEven(Extended((color >> shift) & 0xFF) * Extended(factor));
        result |= TColor(std::clamp<std::int64_t>(channel, 0, 255)) << shift;
    }
    return result;
}

QFont SymbolFont(int height, bool italic)
{
    QFont font(QStringLiteral("Arial"));
    // Qt refuses a pixel size of zero or less, hence the lower limit of 1.
    font.setPixelSize(std::max(1, height));
    font.setItalic(italic);
    font.setWeight(QFont::Normal);
    return font;
}

void DrawRotatedText(QPainter& canvas, int x, int y, const AnsiString& text, int angle)
{
    // pixelSize() is -1 for a font set in points; the measured height then stands in. Only the
    // height is taken over, so an italic canvas font still gives upright text.
    int height = canvas.font().pixelSize();
    if (height <= 0)
        height = RoundEven32(QFontMetricsF(canvas.font()).height());
    canvas.save();
    canvas.setFont(SymbolFont(height));
    // The origin moves to (x, y) before the turn, so the text pivots about its own top-left corner
    // and not about the sheet's.
    canvas.translate(x, y);
    canvas.rotate(-angle); // counter-clockwise on a y-down sheet, as the escapement turns text
    TextOutTopLeft(canvas, 0, 0, AnsiToQ(text));
    canvas.restore();
}

void DrawVerticalCaption(QPainter& canvas, const TIOBauteil& component, const AnsiString& text, TColor color)
{
    const TRect& body = component.Body;
    const int room = body.Bottom - body.Top - 75;
    const QString q = AnsiToQ(text);
    int height = 32;
    auto widthAt = [&](int h) { return QFontMetricsF(SymbolFont(h)).horizontalAdvance(q); };
    // Shrinks one unit at a time from 32 down to 5 at the least, then takes off one more as a
    // margin: a text that fits at once is drawn at 31. One still too wide at 5 is measured again
    // at 4 and dropped if that fails. For a body 200 high the room is 125.
    while (widthAt(height) > room && height > 5)
        --height;
    --height;
    if (height < 1 || widthAt(height) > room)
        return;
    canvas.save();
    canvas.setFont(SymbolFont(height));
    canvas.setPen(WinColor(component.Monochrome ? kClBlack : (component.Selected ? kClRed : color)));
    const QFontMetricsF fm(canvas.font());
    const qreal cx = (body.Left + body.Right) / 2.0;
    const qreal cy = (body.Top + body.Bottom) / 2.0 - 10;
    // After the turn by -90 the text runs upwards from this point, so it starts half its width
    // below the centre and half the font height to the left of it.
    canvas.translate(cx - fm.height() / 2, cy + fm.horizontalAdvance(q) / 2);
    canvas.rotate(-90);
    TextOutTopLeft(canvas, 0, 0, q);
    canvas.restore();
}

// ---- TGrundBT
// -------------------------------------------------------------------------------------------------

void TGrundBT::Create()
{
    inherited::Create();
    BodyColorLeft = 0xFAFAFA;
    BodyColorRight = 0xE0E0E0;
}

bool TGrundBT::RunActive() const
{
    // A component without a sheet counts as not running. The flag is read from the top sheet, so
    // components on nested sheets follow the same run.
    return Sheet && Sheet->TopSheet()->Running;
}

// The order of the layers matters. The body covers whatever part of the pin lines runs under it,
// while the inversion circles and state triangles straddle its edge and would lose their inner
// half if painted before it.
void TGrundBT::PaintSymbol(QPainter& canvas)
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);

    // 1. to 2. pins with their names
    canvas.setPen(SymbolPen(Selected ? kClRed : kClBlack, 3));
    // PinReach measures names in this same font, 26 high and italic; change both together or its
    // result no longer matches the drawing.
    canvas.setFont(SymbolFont(26, true));
    for (const auto& pin : Inputs)
        PaintPin(canvas, *pin, true);
    for (const auto& pin : Outputs)
        PaintPin(canvas, *pin, false);

    // 3. level colours
    canvas.setFont(SymbolFont(26, false));
    if (ShowLevels)
        PaintPinLines(canvas);

    // 4. body
    if (!FillGradientRect(canvas, Body, BodyColorLeft, GradientsEnabled(), true, BodyColorRight))
        canvas.fillRect(QRectF(Body.Left, Body.Top, Body.Right - Body.Left, Body.Bottom - Body.Top),
                        CreateBodyBrush());
    canvas.setPen(SymbolPen(Monochrome ? kClBlack : (Selected ? kClRed : kClGray), 3));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(QRectF(Body.Left, Body.Top, Body.Right - Body.Left, Body.Bottom - Body.Top));

    // 5. designator
    if (!ShortName.empty()) {
        // Cut to 20 characters before measuring, so that the centring fits the text really drawn.
        const QString designator = AnsiToQ(Designator()).left(20);
        canvas.setFont(SymbolFont(26, true));
        canvas.setPen(WinColor(Monochrome ? kClBlack : kClGray));
        const qreal w = TextWidth(canvas, designator);
        TextOutTopLeft(canvas, (Body.Left + Body.Right - w) / 2, Body.Bottom - 30, designator);
    }

    // 6. inversion circles
    for (int i = 0; i < int(Inputs.size()); ++i)
        PaintInvertedMark(canvas, i, true);
    for (int i = 0; i < int(Outputs.size()); ++i)
        PaintInvertedMark(canvas, i, false);

    // 7. live pin states
    if (ShowStates)
        RefreshSymbol(canvas);
    canvas.restore();
}

void TGrundBT::PaintPin(QPainter& canvas, const TBauteilPin& pin, bool isInput)
{
    TColor pen = Selected ? kClRed : kClBlack;
    TColor font = pin.Connected ? kClMaroon : kClSilver;
    if (Selected)
        font = kClRed;
    TColor brush = pin.Connected ? pen : kClGray;
    if (!pin.Connected)
        pen = kClSilver;
    // Comes last because it overrides both selection and connection colours. Before it, a selected
    // but unconnected pin has a red name and a silver line.
    if (Monochrome)
        pen = font = brush = kClBlack;

    const bool left = pinOnLeft(isInput);
    const QPoint p = pin.Position;
    // The line runs from the pin's outer end towards the body, to the right for a pin on the left
    // and the other way round; Mirrored swaps the sides of inputs and outputs.
    const int inner = left ? p.x() + pin.Length : p.x() - pin.Length;
    canvas.save();
    canvas.setPen(SymbolPen(pen, 3));
    canvas.setBrush(WinColor(brush));
    canvas.drawLine(QPointF(p.x(), p.y()), QPointF(inner, p.y()));
    canvas.setPen(SymbolPen(font, 2));
    if (left)
        PaintPinName(canvas, pin.Name, Body.Left - 6, p.y() - 26, true);
    else
        PaintPinName(canvas, pin.Name, Body.Right + 6, p.y() - 26, false);
    canvas.restore();
}

void TGrundBT::PaintPinName(QPainter& canvas, const AnsiString& name, int x, int y, bool leftSide)
{
    // The colour is taken from the caller's pen before that pen is replaced, so set the pen first;
    // overbar and arrow then match the text.
    const QColor color = canvas.pen().color();
    const QFontMetricsF fm(canvas.font());
    const PinNameShape shape = ShapeOfPinName(name, fm);
    const qreal start = PinNameStart(shape, x, leftSide);
    const qreal w = shape.width;
    canvas.save();
    canvas.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    canvas.setBrush(color);
    TextOutTopLeft(canvas, start, y, shape.text);
    if (name.rfind('/', 0) == 0) {
        canvas.drawLine(QPointF(start + 3, y - 1), QPointF(start + w - 1, y - 1));
    } else if (shape.arrowRoom > 0) {
        // The arrow stands in the 12 units kept free between name and body: 6 left of x on the
        // left side, 4 right of x on the right side.
        const qreal arrowX = leftSide ? start + w + 6 : x + 4;
        const qreal top = y + 7;
        // The shaft follows the font height but never turns negative with a tiny font; the head
        // adds 4 units below it.
        const qreal bottom = top + std::max<qreal>(0, fm.height() - 16);
        canvas.drawLine(QPointF(arrowX, top), QPointF(arrowX, bottom));
        canvas.setPen(Qt::NoPen);
        canvas.drawPolygon(QPolygonF(
            {QPointF(arrowX - 4, bottom), QPointF(arrowX + 4, bottom), QPointF(arrowX, bottom + 4)}));
    }
    canvas.restore();
}

int TGrundBT::PinReach(const TBauteilPin& pin, bool isInput) const
{
    const int end = pin.Position.x();
    // Without a GUI application there is no font to measure (a compiled program's loader, the tools).
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return end;
    const bool left = pinOnLeft(isInput);
    const PinNameShape shape = ShapeOfPinName(pin.Name, QFontMetricsF(SymbolFont(26, true)));
    const qreal start = PinNameStart(shape, left ? Body.Left - 6 : Body.Right + 6, left);
    // Rounded away from the body so that no part of the name is cut off. With Body.Left = 100 and
    // a "|" name 50 wide, the name starts at 94 - 50 - 12 = 32; a pin ending at 60 thus reaches to
    // 32, one ending at 20 stays at 20.
    const int outer = int(left ? std::floor(start) : std::ceil(start + shape.width));
    return left ? std::min(end, outer) : std::max(end, outer);
}

void TGrundBT::PaintClockMark(QPainter& canvas, int inputIndex)
{
    // An index outside the input list draws nothing, so callers may pass one for an input the
    // component lacks.
    if (inputIndex < 0 || inputIndex >= int(Inputs.size()))
        return;
    const int y = Inputs[inputIndex]->Position.y();
    const int edge = Mirrored ? Body.Right : Body.Left;
    // The tip points 20 units into the body from whichever edge carries the inputs.
    const int tip = Mirrored ? edge - 20 : edge + 20;
    canvas.save();
    canvas.setPen(SymbolPen(Selected && !Monochrome ? kClRed : kClBlack, 3));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPolyline(QPolygonF({QPointF(edge, y - 10), QPointF(tip, y), QPointF(edge, y + 10)}));
    canvas.restore();
}

void TGrundBT::PaintInvertedMark(QPainter& canvas, int pinIndex, bool isInput)
{
    const auto& list = isInput ? Inputs : Outputs;
    if (pinIndex < 0 || pinIndex >= int(list.size()) || !list[pinIndex]->Inverted)
        return;
    const int x = pinOnLeft(isInput) ? Body.Left : Body.Right;
    const int y = list[pinIndex]->Position.y();
    canvas.save();
    canvas.setPen(SymbolPen(Monochrome ? kClBlack : kClRed, 2));
    // The white filling hides the pin line and body edge beneath the circle, which is centred on
    // that edge.
    canvas.setBrush(WinColor(kClWhite));
    canvas.drawEllipse(QPointF(x, y), 10, 10);
    canvas.restore();
}

QBrush TGrundBT::CreateBodyBrush() const
{
    // Only a fall-back should the gradient ever fail; panel components keep their own body colour.
    return QBrush(WinColor(FrontElement ? BodyColorRight : BodyColorLeft));
}

void TGrundBT::PaintPinLine(QPainter& canvas, const TBauteilPin& pin, bool isInput, bool high)
{
    const QPoint p = pin.Position;
    // A fixed 40 units, independent of pin.Length, which PaintPin uses.
    const int inner = pinOnLeft(isInput) ? p.x() + 40 : p.x() - 40;
    canvas.save();
    canvas.setPen(SymbolPen(high ? kClRed : kClBlack, 3));
    canvas.drawLine(QPointF(p.x(), p.y()), QPointF(inner, p.y()));
    canvas.restore();
}

bool TGrundBT::inputLevel(const TBauteilPin& pin) const
{
    if (!RunActive())
        return false;
    // During a run an input with a source follows that source's value against the threshold. An
    // input without one reads high, except on a macro pin, where it reads low.
    if (pin.Source)
        return pin.Source->Value >= kThreshold;
    return !IsMacroPin(*this);
}

void TGrundBT::PaintPinLines(QPainter& canvas)
{
    for (const auto& pin : Inputs)
        PaintPinLine(canvas, *pin, true, inputLevel(*pin));
    for (const auto& pin : Outputs)
        PaintPinLine(canvas, *pin, false, pin->Value >= kThreshold);
}

void TGrundBT::RefreshSymbol(QPainter& canvas)
{
    const bool running = RunActive();
    for (const auto& pin : Inputs)
        PaintPinState(canvas, *pin, true, inputLevel(*pin));
    for (const auto& pin : Outputs)
        PaintPinState(canvas, *pin, false, running && pin->Value >= kThreshold);
}

void TGrundBT::PaintPinState(QPainter& canvas, const TBauteilPin& pin, bool isInput, bool high)
{
    // Tests for a run again, so a caller passing high while nothing runs still gets the unlit
    // triangle.
    const bool lit = high && RunActive();
    const int x = pinOnLeft(isInput) ? Body.Left : Body.Right;
    const int y = pin.Position.y();
    // The sign turns the triangle with the signal flow: it points right normally and left when
    // mirrored, into the body at inputs and out of it at outputs.
    const int d = Mirrored ? -7 : 7;
    canvas.save();
    canvas.setPen(SymbolPen(lit ? kClGray : kClBlack, 1));
    canvas.setBrush(WinColor(lit ? kClLime : kClSilver));
    canvas.drawPolygon(QPolygonF({QPointF(x - d, y - d), QPointF(x + d, y), QPointF(x - d, y + d)}));
    canvas.restore();
}

// ---- TBTFront
// -------------------------------------------------------------------------------------------------

void TBTFront::Create()
{
    // Must come first: the inherited Create sets the standard body colours, which would otherwise
    // overwrite the ones below.
    inherited::Create();
    BodyColorLeft = 0xEAEAEA;
    BodyColorRight = 0xCAA0A0;
    HelpContext = 17900;
}

AnsiString TBTFront::GetInfoText() const
{
    AnsiString text = inherited::GetInfoText();
    if (FrontElement) {
        const AnsiString caption = FrontElement->ElementCaption();
        // An empty caption adds nothing, which avoids a bare pair of quotes on a line of its own.
        if (!caption.empty())
            text += "\r\"" + caption + "\"";
    }
    return text;
}

} // namespace mx
