/*
 * Gives the text components their common construction, drawing and load check, driven by the
 * TextDesc each class passes to its constructor. Create copies pin counts, prefix and page
 * settings from it. LoadFromStream lets the base read its record and then asks the virtual
 * InputsFit and OutputsFit whether the counts suit the class. NameNumbered and Reflect are helpers
 * for the derived components.
 */
#include "components/text/text_common.h"

#include <string>

#include <QFontMetricsF>
#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "platform/text.h"

namespace mx {

void TBTTextBase::Create()
{
    // The base class has no MX_CLASS of its own, so `inherited` would skip TGrundBT here.
    TGrundBT::Create();
    SetInputCount(m_desc->inputs);
    SetOutputCount(m_desc->outputs);
    ElementClassName.clear();
    ShortName = m_desc->prefix;
    HasPropertyPage = m_desc->page;
    HelpContext = m_desc->helpContext;
}

AnsiString TBTTextBase::GetDisplayName() const { return m_desc->displayName; }

AnsiString TBTTextBase::SymbolText() const { return m_desc->symbolText; }

void TBTTextBase::PaintSymbol(QPainter& canvas)
{
    TGrundBT::PaintSymbol(canvas);
    // Monochrome wins over selection, so a selected symbol is still black there.
    const TColor ink = Monochrome ? kClBlack : Selected ? kClRed : SymbolColor;
    canvas.save();
    canvas.setFont(SymbolFont(38));
    canvas.setPen(WinColor(ink));
    canvas.setBrush(Qt::NoBrush);
    const QString text = AnsiToQ(SymbolText());
    const QFontMetricsF fm(canvas.font());
    const double cx = (Body.Left + Body.Right) / 2.0;
    // drawText expects the baseline, so the font's ascent is added to this top edge.
    const double top = (Body.Top + Body.Bottom) / 2.0 - 24;
    canvas.drawText(QPointF(cx - fm.horizontalAdvance(text) / 2, top + fm.ascent()), text);
    canvas.restore();
}

void TBTTextBase::AddOptionsTail(TPropPage& page)
{
    page.AddOptionsSection(
        VarRef<AnsiString>([this] { return GetLabel(); }, [this](const AnsiString& s) { SetLabel(s); }),
        AdjustableAtRunTime, [] { return mx::RunActive(); }, [] { return IsRuntimeMode(); });
}

bool TBTTextBase::InputsFit() const
{
    return InputCount == m_desc->inputs;
}

bool TBTTextBase::OutputsFit() const
{
    return OutputCount == m_desc->outputs;
}

void TBTTextBase::LoadFromStream(TReader& reader, int version)
{
    TGrundBT::LoadFromStream(reader, version);
    // Must follow the base load, which supplies the counts being checked.
    RequireFittingPins(*this, InputsFit(), OutputsFit());
}

void TBTTextBase::NameNumbered(PinList& pins, const char* prefix, int offset)
{
    // With prefix "$" and offset 1, the first pin becomes "$1".
    for (std::size_t k = 0; k < pins.size(); ++k)
        pins[k]->Name = prefix + std::to_string(int(k) + offset);
}

bool TextPageLimited() { return mx::RunActive() || IsRuntimeMode(); }

// n must lie in 0 to 32, or the shifts leave the word. Reflect(6, 3) turns 110 into 011 and gives
// 3.
std::uint32_t Reflect(std::uint32_t x, int n)
{
    std::uint32_t r = 0;
    for (int i = 0; i < n; ++i)
        if (x & (std::uint32_t(1) << i))
            r |= std::uint32_t(1) << (n - 1 - i);
    return r;
}

} // namespace mx
