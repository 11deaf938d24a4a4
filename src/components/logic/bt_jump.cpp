/*
 * Carries a text from one place on a sheet to another without a wire. A jump stores the text of
 * its input in Calculate; a jump target looks up its partner by label in ResetRun and then writes
 * the stored text to its own output in Calculate. The link is a plain pointer that StopRun drops,
 * so a label changed in between has no effect on it until the next ResetRun. Both classes share
 * the arrow drawing and the narrowed bounds.
 */
#include "components/logic/bt_jump.h"

#include <QPainter>
#include <QPolygonF>

#include "components/logic/logic_common.h"
#include "core/colors.h"
#include "core/property_page.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTJump)
MX_CLASS_IMPL(TBTJumpTarget)

namespace {

// The arrow body of both classes with the label on its rectangular part.
void PaintArrow(QPainter& canvas, const TIOBauteil& c)
{
    const TRect& b = c.Body;
    const double middle = (b.Top + b.Bottom) / 2.0;
    // Reflects x about the middle of the body when mirrored: with Left 0 and Right 100 the tip
    // moves from 100 to 0 and the base of the head from 85 to 15.
    auto x = [&](double v) { return c.Mirrored ? b.Left + b.Right - v : v; };
    const QPolygonF arrow({QPointF(x(b.Left), b.Top + 20), QPointF(x(b.Right - 15), b.Top + 20),
                           QPointF(x(b.Right), middle), QPointF(x(b.Right - 15), b.Bottom - 20),
                           QPointF(x(b.Left), b.Bottom - 20)});
    canvas.save();
    canvas.setPen(QPen(WinColor(logic::MarkInk(c)), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    canvas.setBrush(QBrush(WinColor(kClWhite), Qt::SolidPattern));
    canvas.drawPolygon(arrow);
    canvas.restore();
    // Centres the label on the part without the head, which is 15 wide. For a body from 0 to 100
    // this gives 42.5, or 57.5 when mirrored, because the head is then on the left.
    const double cx =
        c.Mirrored ? b.Left + (b.Right - b.Left + 15) / 2.0 : b.Left + (b.Right - b.Left - 15) / 2.0;
    logic::DrawTextTopCentred(canvas, cx, middle - 12, AnsiToQ(c.GetLabel()), 25, kClBlack);
}

// Takes off the same 20 at top and bottom that PaintArrow leaves empty, so both values have to
// change together.
TRect NarrowedBounds(TRect r)
{
    r.Top += 20;
    r.Bottom -= 20;
    return r;
}

} // namespace

// The pointers are borrowed from the sheet's objects and must not be kept beyond the life of those
// objects.
std::vector<TBTJump*> JumpsOfSheet(const TPlatine* sheet)
{
    std::vector<TBTJump*> jumps;
    if (!sheet)
        return jumps;
    for (const auto& obj : sheet->Objects())
        if (auto* jump = dynamic_cast<TBTJump*>(obj.get()))
            jumps.push_back(jump);
    return jumps;
}

// ---- jump
// -----------------------------------------------------------------------------------------------------

void TBTJump::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ShortName = "JMP";
    HasPropertyPage = true;
    HelpContext = 18532;
    m_text.clear();
}

AnsiString TBTJump::GetDisplayName() const
{
    return Translate("Sprung");
}

void TBTJump::NameInputs()
{
    for (auto& pin : Inputs)
        pin->Name.clear();
}

void TBTJump::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 0);
}

TRect TBTJump::GetBounds() const
{
    return NarrowedBounds(inherited::GetBounds());
}

void TBTJump::PaintSymbol(QPainter& canvas)
{
    // The inherited painting is not called, as the arrow takes its place. Pins come first, so the
    // filled arrow covers whatever reaches into it.
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setFont(SymbolFont(26, true));
    for (const auto& pin : Inputs)
        PaintPin(canvas, *pin, true);
    PaintArrow(canvas, *this);
    canvas.restore();
}

int TBTJump::EditProperties()
{
    TPropPage page;
    page.Caption = Translate("Sprung");
    page.HelpContext = HelpContext;
    // The setter cuts the text itself, so the length limit does not rest on the edit row alone; a
    // shorter or empty name is stored whole.
    page.AddEditRow(
        Translate("Name"),
        VarRef<AnsiString>([this] { return GetLabel(); },
                           [this](const AnsiString& s) { SetLabel(s.substr(0, kMaxNameLength)); }),
        kMaxNameLength, 80);
    return page.ShowModal();
}

void TBTJump::Calculate()
{
    // The jump knows nothing of its targets, so several targets can read the same stored text.
    m_text = ReadInputString(0);
}

// ---- jump target
// ----------------------------------------------------------------------------------------------

void TBTJumpTarget::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ShortName = "JMPT";
    HasPropertyPage = true;
    HelpContext = 18532;
    m_bound = nullptr;
    SetLabel("?"); // names no jump yet
}

AnsiString TBTJumpTarget::GetDisplayName() const
{
    return Translate("Sprung") + " (" + Translate("Ziel") + ")";
}

void TBTJumpTarget::NameOutputs()
{
    SetOutputNames({"$"});
}

void TBTJumpTarget::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 0, 1);
}

TRect TBTJumpTarget::GetBounds() const
{
    return NarrowedBounds(inherited::GetBounds());
}

void TBTJumpTarget::PaintSymbol(QPainter& canvas)
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setFont(SymbolFont(26, true));
    for (const auto& pin : Outputs) {
        // The "$" is not drawn; the pin keeps its name.
        TBauteilPin shown = *pin;
        shown.Name.clear();
        PaintPin(canvas, shown, false);
    }
    PaintArrow(canvas, *this);
    canvas.restore();
}

int TBTJumpTarget::EditProperties()
{
    const std::vector<TBTJump*> jumps = JumpsOfSheet(Sheet);
    std::vector<AnsiString> items;
    int index = -1;
    const QString own = AnsiToQ(GetLabel());
    // Items follow the order of jumps. The first label that matches without regard to case is
    // preselected, and index stays -1 if none does.
    for (TBTJump* jump : jumps) {
        items.push_back(jump->GetLabel());
        if (index < 0 && AnsiToQ(items.back()).compare(own, Qt::CaseInsensitive) == 0)
            index = int(items.size()) - 1;
    }
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    page.AddComboRow(Translate("Sprung"), index, items, 100);
    // On OK the label takes the exact spelling of the chosen entry, which matters because ResetRun
    // compares exactly; with no entry chosen it becomes "?". Any other result leaves the label
    // alone.
    const int result = page.ShowModal();
    if (result == kPropOk)
        SetLabel(index >= 0 && index < int(items.size()) ? items[std::size_t(index)] : AnsiString("?"));
    return result;
}

void TBTJumpTarget::ResetRun()
{
    // Bound by exact label; the last matching jump in object order wins.
    m_bound = nullptr;
    const AnsiString& name = LabelText;
    for (TBTJump* jump : JumpsOfSheet(Sheet))
        if (jump->GetLabel() == name)
            m_bound = jump;
}

void TBTJumpTarget::StopRun()
{
    inherited::StopRun();
    // The binding is made again at the next start; do not keep a pointer to a jump that may be deleted.
    m_bound = nullptr;
}

void TBTJumpTarget::Calculate()
{
    // An unbound target leaves its output untouched. A bound one passes on what the jump stored
    // last, so the order in which the two are calculated decides whether that text is from this
    // step or the one before.
    if (m_bound)
        WriteOutputString(0, m_bound->Text());
}

} // namespace mx
