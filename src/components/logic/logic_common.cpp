/*
 * Stateless helpers that logic components call while painting, reading pins and filling property
 * pages. The drawing helpers save and restore the painter, so their font, pen and brush do not
 * leak into the caller's drawing. Both text helpers measure with the font just set and differ only
 * in what the vertical coordinate means.
 */
#include "components/logic/logic_common.h"

#include <QFontMetricsF>
#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/grundbt.h"
#include "core/run_state.h"
#include "core/translation.h"

namespace mx::logic {

TColor MarkInk(const TIOBauteil& c)
{
    if (c.Monochrome)
        return kClBlack;
    return c.Selected ? kClRed : c.SymbolColor;
}

void DrawCenteredText(QPainter& canvas, double cx, double cy, const QString& text, int height, TColor ink)
{
    canvas.save();
    canvas.setFont(SymbolFont(height));
    canvas.setPen(WinColor(ink));
    canvas.setBrush(Qt::NoBrush);
    const QFontMetricsF fm(canvas.font());
    const double w = fm.horizontalAdvance(text);
    // drawText expects the baseline, so the ascent is added to the top of the line: centre 100,
    // height 40 and ascent 32 give 112.
    canvas.drawText(QPointF(cx - w / 2, cy - fm.height() / 2 + fm.ascent()), text);
    canvas.restore();
}

void DrawTextTopCentred(QPainter& canvas, double cx, double y, const QString& text, int height, TColor ink)
{
    canvas.save();
    canvas.setFont(SymbolFont(height));
    canvas.setPen(WinColor(ink));
    canvas.setBrush(Qt::NoBrush);
    const QFontMetricsF fm(canvas.font());
    canvas.drawText(QPointF(cx - fm.horizontalAdvance(text) / 2, y + fm.ascent()), text);
    canvas.restore();
}

void DrawNegationStroke(QPainter& canvas, const TIOBauteil& c, TColor ink)
{
    const TRect& b = c.Body;
    const double cy = (b.Top + b.Bottom) / 2.0;
    canvas.save();
    canvas.setPen(QPen(WinColor(ink), 3, Qt::SolidLine, Qt::RoundCap));
    if (c.Mirrored)
        canvas.drawLine(QPointF(b.Left - 17, cy), QPointF(b.Left, cy - 16));
    else
        canvas.drawLine(QPointF(b.Right + 16, cy), QPointF(b.Right, cy - 16));
    canvas.restore();
}

std::uint32_t ReadInputNumber(const TIOBauteil& c, int first, int count)
{
    std::uint32_t n = 0;
    // The limit of 32 keeps the shift within the word. With three inputs, HIGH on the first and
    // third gives 1 + 4 = 5.
    for (int i = 0; i < count && i < 32; ++i)
        if (c.ReadInputLogic(first + i))
            n |= std::uint32_t(1) << i;
    return n;
}

AnsiString CaptionByLanguage(const char* de, const char* en, const char* fr)
{
    const int lang = LanguageIndex();
    if (lang < 0 || lang > 2)
        return {};
    return Lang3(de, en, fr);
}

void NamePins(PinList& pins, const std::vector<AnsiString>& names)
{
    // Stops at the shorter list, so surplus names are ignored.
    for (std::size_t i = 0; i < names.size() && i < pins.size(); ++i)
        pins[i]->Name = names[i];
}

// The results are positions in kPowerChoices; change both together.
int PowerChoiceIndex(int count)
{
    switch (count) {
    case 2:
        return 0;
    case 4:
        return 1;
    case 16:
        return 3;
    default:
        return 2;
    }
}

bool PageRunActive()
{
    return mx::RunActive();
}
bool PageRuntimeMode()
{
    return IsRuntimeMode();
}

} // namespace mx::logic
