/*
 * Four sheet parts that feed or watch the circuit instead of computing a signal. The two sources
 * have no inputs and write their fixed level once, in ResetRun, so they need no step code. The
 * other two have one input and no outputs, and their Calculate reads that pin in a step. The stop
 * part compares the reading with the level of the step before and requests the end of the run. The
 * test point only stores the reading, and a later RefreshSymbol compares it with the value last
 * drawn.
 */
#include "components/logic/bt_supply.h"

#include <QPainter>

#include "components/logic/logic_common.h"
#include "core/colors.h"
#include "core/folders.h"
#include "core/numtext.h"
#include "core/run_requests.h"
#include "core/translation.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTMasse)
MX_CLASS_IMPL(TBTVcc)
MX_CLASS_IMPL(TBTStop)
MX_CLASS_IMPL(TBTTestpunkt)

namespace {

// Dividing by 2.0 keeps half units: edges 10 and 25 give 17.5.
QPointF BodyCentre(const TRect& b)
{
    return {(b.Left + b.Right) / 2.0, (b.Top + b.Bottom) / 2.0};
}

} // namespace

// ---- ground
// ---------------------------------------------------------------------------------------------------

void TBTMasse::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ShortName.clear();
    HasPropertyPage = false;
    HelpContext = 18525;
}

AnsiString TBTMasse::GetDisplayName() const
{
    return Lang3("Masse", "Ground", "Masse");
}

void TBTMasse::NameOutputs()
{
    for (auto& pin : Outputs)
        pin->Name.clear();
}

void TBTMasse::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const QPointF c = BodyCentre(Body);
    const QColor ink = WinColor(logic::MarkInk(*this));
    // A stem 6 wide and 30 high stands on a bar 50 wide and 16 high; they meet at 6 units below
    // the centre.
    canvas.fillRect(QRectF(QPointF(c.x() - 3, c.y() - 24), QPointF(c.x() + 3, c.y() + 6)), ink);
    canvas.fillRect(QRectF(QPointF(c.x() - 25, c.y() + 6), QPointF(c.x() + 25, c.y() + 22)), ink);
}

void TBTMasse::ResetRun()
{
    // This class adds no pin check of its own when loading, so the count is tested before output 0
    // is written.
    if (OutputCount > 0)
        WriteOutputLogic(0, false);
}

// ---- supply
// ---------------------------------------------------------------------------------------------------

void TBTVcc::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ShortName.clear();
    HasPropertyPage = false;
    HelpContext = 18530;
}

void TBTVcc::NameOutputs()
{
    for (auto& pin : Outputs)
        pin->Name.clear();
}

void TBTVcc::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const QPointF c = BodyCentre(Body);
    logic::DrawCenteredText(canvas, c.x(), c.y(), QStringLiteral("+"), 80, logic::MarkInk(*this));
}

void TBTVcc::ResetRun()
{
    // The level is set here and not in a step, so it is already HIGH when the first step reads it.
    if (OutputCount > 0)
        WriteOutputLogic(0, true);
}

// ---- stop
// -----------------------------------------------------------------------------------------------------

void TBTStop::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ShortName = "Stp";
    HasPropertyPage = false;
    HelpContext = 18570;
    PreviousLevel = false;
}

void TBTStop::NameInputs()
{
    SetInputNames({"|Stop"});
}

void TBTStop::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const QPointF c = BodyCentre(Body);
    logic::DrawCenteredText(canvas, c.x(), c.y(), QStringLiteral("STOP"), 35, logic::MarkInk(*this));
}

void TBTStop::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Calculate reads input 0 without testing the count, so a record with other pin counts must
    // not get through.
    RequireFittingPins(*this, 1, 0);
}

void TBTStop::ResetRun()
{
    // Starting from LOW means that an input which is LOW from the beginning is no edge; it must
    // have been HIGH in an earlier step of the same run.
    PreviousLevel = false;
}

void TBTStop::Calculate()
{
    const bool level = ReadInputLogic(0);
    // Levels 0, 1, 1, 0 give an edge in the fourth step only; a lasting LOW does not repeat the
    // request.
    const bool falling = PreviousLevel && !level;
    // Set before the request: stopping the run resets this component from inside the request.
    PreviousLevel = level;
    if (!falling)
        return;
    // A compiled program ends with its run; the editor only stops the run. Both requests stay inside this
    // process (no search for a window by class name, which could find another instance).
    if (IsRuntimeMode())
        RequestApplicationClose();
    else
        RequestRunStop();
}

// ---- test point
// -----------------------------------------------------------------------------------------------

void TBTTestpunkt::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ShortName = "TP";
    HasPropertyPage = false;
    HelpContext = 18531;
    Value = 0;
    ShownValue = 0;
}

void TBTTestpunkt::NameInputs()
{
    for (auto& pin : Inputs)
        pin->Name.clear();
}

void TBTTestpunkt::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 0);
}

// Trims the same 20 units at top and bottom by which PaintSymbol insets its box from Body; change
// both together.
TRect TBTTestpunkt::GetBounds() const
{
    TRect r = inherited::GetBounds();
    r.Top += 20;
    r.Bottom -= 20;
    return r;
}

// Text, text colour and refresh all ask this one condition, so they cannot disagree about what is
// shown.
bool TBTTestpunkt::ShowsValue() const
{
    return RunActive() && ShowStates;
}

AnsiString TBTTestpunkt::DisplayText() const
{
    return ShowsValue() ? GeneralNumberText(Value, 3) : AnsiString("TEST");
}

// Draws pins and box itself instead of calling the inherited painting, because the box is lower
// than Body.
void TBTTestpunkt::PaintSymbol(QPainter& canvas)
{
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setFont(SymbolFont(26, true));
    for (const auto& pin : Inputs)
        PaintPin(canvas, *pin, true);
    const TColor ink = logic::MarkInk(*this);
    canvas.setPen(QPen(WinColor(ink), 3));
    canvas.setBrush(QBrush(WinColor(kClWhite), Qt::SolidPattern));
    canvas.drawRect(QRectF(QPointF(Body.Left, Body.Top + 20), QPointF(Body.Right, Body.Bottom - 20)));
    const QPointF c = BodyCentre(Body);
    const TColor textColor = Monochrome ? kClBlack : (ShowsValue() ? kClRed : kClGray);
    // Starting 12 units above the centre puts a text of height 25 about in the middle.
    logic::DrawTextTopCentred(canvas, c.x(), c.y() - 12, AnsiToQ(DisplayText()), 25, textColor);
    canvas.restore();
}

// Value keeps its last reading and only the drawn copy is moved: with Value 5 it becomes 4, so an
// input that still gives 5 is drawn again.
void TBTTestpunkt::ResetRun()
{
    // The first refresh of the run differs and redraws.
    ShownValue = Value - 1;
}

void TBTTestpunkt::Calculate()
{
    Value = ReadInputAnalog(0);
}

void TBTTestpunkt::RefreshSymbol(QPainter& canvas)
{
    // ShownValue stays untouched while values are hidden, so a change made meanwhile is drawn at
    // the next visible refresh.
    if (!ShowsValue())
        return;
    if (Value != ShownValue) {
        ShownValue = Value;
        PaintSymbol(canvas);
    }
    inherited::RefreshSymbol(canvas);
}

} // namespace mx
