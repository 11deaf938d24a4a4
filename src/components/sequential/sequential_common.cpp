/*
 * Draws the marks on component symbols and supplies the state section name and the common page
 * rows. The drawing helpers take their colour from MarkInk and leave the painter as they found it,
 * so callers can use them in any order.
 */
#include "components/sequential/sequential_common.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include "core/colors.h"
#include "core/folders.h"
#include "core/numtext.h"
#include "core/run_state.h"
#include "platform/text.h"

namespace mx::sequential {

TColor MarkInk(const TIOBauteil& c)
{
    // Tested before the selection, so a selected component still prints black.
    if (c.Monochrome)
        return kClBlack;
    return c.Selected ? kClRed : c.SymbolColor;
}

void DrawMarkLine(QPainter& canvas, const TIOBauteil& c, std::initializer_list<QPointF> points)
{
    canvas.save();
    canvas.setPen(QPen(WinColor(MarkInk(c)), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPolyline(QPolygonF(points));
    canvas.restore();
}

void DrawCentredMark(QPainter& canvas, const TIOBauteil& c, const QString& text, int height)
{
    canvas.save();
    canvas.setFont(SymbolFont(height));
    canvas.setPen(WinColor(MarkInk(c)));
    canvas.setBrush(Qt::NoBrush);
    // drawText expects the baseline, so the ascent is added to the top of the text cell.
    const QFontMetricsF fm(canvas.font());
    const qreal cx = (c.Body.Left + c.Body.Right) / 2.0;
    const qreal cy = (c.Body.Top + c.Body.Bottom) / 2.0;
    // Centred by the text cell, as the symbols place their marks.
    canvas.drawText(QPointF(cx - fm.horizontalAdvance(text) / 2, cy - fm.height() / 2 + fm.ascent()), text);
    canvas.restore();
}

void DrawEdgeWedge(QPainter& canvas, const TIOBauteil& c, int inputIndex)
{
    // An index without a pin draws nothing, so the access below stays in range.
    if (inputIndex < 0 || inputIndex >= int(c.Inputs.size()))
        return;
    const qreal y = c.Inputs[inputIndex]->Position.y();
    const qreal edge = c.Mirrored ? c.Body.Right : c.Body.Left;
    // With the left edge at 50 the tip lies at 66; mirrored, with the right edge at 150, it lies
    // at 134.
    const qreal tip = c.Mirrored ? edge - 16 : edge + 16;
    DrawMarkLine(canvas, c, {QPointF(edge, y - 12), QPointF(tip, y), QPointF(edge, y + 12)});
}

QString StateSection(const TIOBauteil& c, const AnsiString& sheetPath)
{
    return AnsiToQ(sheetPath + "." + c.Designator());
}

void AddComponentOptions(TPropPage& page, TIOBauteil& c)
{
    // The accessors hold a reference to the component, which must therefore outlive the page.
    page.AddOptionsSection(
        VarRef<AnsiString>([&c] { return c.GetLabel(); }, [&c](const AnsiString& s) { c.SetLabel(s); }),
        VarRef<bool>(c.AdjustableAtRunTime), [] { return RunActive(); }, [] { return IsRuntimeMode(); });
}


} // namespace mx::sequential
