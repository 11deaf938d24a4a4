/*
 * Drawing helpers and the shared page tail for the communication components. DrawTextCentred only
 * measures and passes the left edge on to DrawText, which picks the ink through Ink.
 */
#include "components/comm/comm_common.h"

#include <QFontMetricsF>
#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "platform/text.h"

namespace mx::comm {

TColor Ink(const TIOBauteil& c)
{
    // Monochrome is tested first, so a selected component is still drawn black on such output.
    if (c.Monochrome)
        return kClBlack;
    return c.Selected ? kClRed : c.SymbolColor;
}

double CentreX(const TIOBauteil& c)
{
    return (c.Body.Left + c.Body.Right) / 2.0;
}

double CentreY(const TIOBauteil& c)
{
    return (c.Body.Top + c.Body.Bottom) / 2.0;
}

void DrawText(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, double x, double top)
{
    canvas.save();
    canvas.setFont(SymbolFont(height));
    canvas.setPen(WinColor(Ink(c)));
    canvas.setBrush(Qt::NoBrush);
    const QFontMetricsF fm(canvas.font());
    // Qt places text by its baseline; adding the ascent turns the given top edge into one.
    canvas.drawText(QPointF(x, top + fm.ascent()), text);
    canvas.restore();
}

void DrawTextCentred(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, double x,
                     double top)
{
    // The font is set only to measure with it; DrawText sets it again for itself.
    canvas.save();
    canvas.setFont(SymbolFont(height));
    const QFontMetricsF fm(canvas.font());
    canvas.restore();
    DrawText(canvas, c, text, height, x - fm.horizontalAdvance(text) / 2, top);
}

void AddOptionsTail(TPropPage& page, TIOBauteil& c, int nameWidth)
{
    // When no section was added there is no name row to widen, and the row index below would not
    // fit.
    if (!page.AddOptionsSection(
            VarRef<AnsiString>([&c] { return c.GetLabel(); }, [&c](const AnsiString& s) { c.SetLabel(s); }),
            VarRef<bool>(c.AdjustableAtRunTime), [] { return RunActive(); }, [] { return IsRuntimeMode(); }))
        return;
    // The name row stands between the heading and the check row.
    if (auto* name = dynamic_cast<TEditProp*>(page.RowList[page.RowList.size() - 2].get()))
        name->Width = nameWidth;
}

} // namespace mx::comm
