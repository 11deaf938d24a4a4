/*
 * Draws the marks of the analog components around the centre of their body, names their pins and
 * supplies the shared parts of their property pages. The drawing helpers add the caller's offsets
 * to the body centre and enclose their font, pen and brush changes in save and restore, so the
 * painter comes back as it was. The page helpers read the run flags through two small wrappers,
 * which are also handed to the options section as callbacks.
 */
#include "components/analog/analog_common.h"

#include <string>

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include "core/colors.h"
#include "core/folders.h"
#include "core/numtext.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "platform/text.h"

namespace mx::analog {

TColor MarkInk(const TIOBauteil& c)
{
    if (c.Monochrome)
        return kClBlack;
    return c.Selected ? kClRed : c.SymbolColor;
}

namespace {

QPointF BodyCentre(const TIOBauteil& c)
{
    return QPointF((c.Body.Left + c.Body.Right) / 2.0, (c.Body.Top + c.Body.Bottom) / 2.0);
}

void DrawText(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, double x, double top,
              bool centred)
{
    canvas.save();
    canvas.setFont(SymbolFont(height));
    canvas.setPen(WinColor(MarkInk(c)));
    canvas.setBrush(Qt::NoBrush);
    const QFontMetricsF fm(canvas.font());
    // With centred set, x arrives as the middle of the text: a text 30 wide at x = 100 starts at
    // 85.
    if (centred)
        x -= fm.horizontalAdvance(text) / 2;
    // QPainter places the baseline at the given point, so the ascent is added to make top the
    // upper edge of the text.
    canvas.drawText(QPointF(x, top + fm.ascent()), text);
    canvas.restore();
}

} // namespace

void DrawMarkAt(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, double dx, double dy)
{
    const QPointF centre = BodyCentre(c);
    DrawText(canvas, c, text, height, centre.x() + dx, centre.y() + dy, false);
}

void DrawMarkTopCentred(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, double dy)
{
    const QPointF centre = BodyCentre(c);
    DrawText(canvas, c, text, height, centre.x(), centre.y() + dy, true);
}

void DrawMarkLine(QPainter& canvas, const TIOBauteil& c, const std::vector<QPointF>& points, int width,
                  TColor ink, bool filled)
{
    const QPointF centre = BodyCentre(c);
    QPolygonF polygon;
    // Mirroring flips only the sign of x: with the centre at (50, 40), the point (-5, 3) lands at
    // (45, 43), or at (55, 43) when mirrored.
    for (const QPointF& p : points)
        polygon << QPointF(centre.x() + (c.Mirrored ? -p.x() : p.x()), centre.y() + p.y());
    canvas.save();
    canvas.setPen(QPen(WinColor(ink), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (filled) {
        canvas.setBrush(WinColor(ink));
        canvas.drawPolygon(polygon);
    } else {
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPolyline(polygon);
    }
    canvas.restore();
}

void AppendNumbered(std::vector<AnsiString>& names, const char* prefix, int n)
{
    for (int i = 0; i < n; ++i)
        names.push_back(prefix + std::to_string(i));
}

void NamePins(PinList& pins, const std::vector<AnsiString>& names)
{
    // The loop ends with the shorter list, so surplus names are dropped without an error.
    for (std::size_t i = 0; i < names.size() && i < pins.size(); ++i)
        pins[i]->Name = names[i];
}

bool PageRunActive()
{
    return mx::RunActive();
}

bool PageRuntimeMode()
{
    return IsRuntimeMode();
}

bool StructuralRowsShown()
{
    return !PageRunActive() && !PageRuntimeMode();
}

void AddComponentOptions(TPropPage& page, TIOBauteil& c)
{
    // Both references lead back to c, the label through its getter and setter and the flag
    // directly, so c must outlive the page.
    page.AddOptionsSection(
        VarRef<AnsiString>([&c] { return c.GetLabel(); }, [&c](const AnsiString& s) { c.SetLabel(s); }),
        VarRef<bool>(c.AdjustableAtRunTime), PageRunActive, PageRuntimeMode);
}

QString StateSection(const TIOBauteil& c, const AnsiString& sheetPath)
{
    return AnsiToQ(sheetPath + "." + c.Designator());
}

void RequirePinRange(const TIOBauteil& c, int minInputs, int maxInputs, int outputs)
{
    RequireFittingPins(c, c.InputCount >= minInputs && c.InputCount <= maxInputs, c.OutputCount == outputs);
}

int EditValuePage(TIOBauteil& c, const AnsiString& rowCaption, Extended& value)
{
    TPropPage page;
    page.Caption = c.GetLabel();
    page.HelpContext = c.HelpContext;
    page.AddEditRow(rowCaption, EditedNumber(value), 0, 64);
    AddComponentOptions(page, c);
    return page.ShowModal();
}

QString ShortNumberText(Extended value, int digits)
{
    QString s = QString::number(double(value), 'G', digits);
    // "%G" writes at least two exponent digits; the symbols show at least three.
    const int e = s.indexOf(QLatin1Char('E'));
    // The tail after "E" and its sign is padded with zeros: for "1E+06", e is 1, the exponent "06"
    // becomes "006" and the text "1E+006".
    if (e >= 0) {
        QString exponent = s.mid(e + 2);
        while (exponent.size() < 3)
            exponent.prepend(QLatin1Char('0'));
        s = s.left(e + 2) + exponent;
    }
    s.replace(QLatin1Char('.'), QChar::fromLatin1(DecimalSeparator()));
    return s;
}

} // namespace mx::analog
