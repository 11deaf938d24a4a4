/*
 * Holds the shared behaviour of the things placed on a sheet: selection, hit testing, position and
 * stream storage, and for components with pins also layout, pin rebuilding and signal access. X,
 * Y, the pin counts and the mirror flag are the source of all geometry; DoLayout derives the body
 * and the pin positions from them and must run after a change to them. Loading follows the order
 * of saving, and the counts are checked before the per-pin flags are read. Inputs read through the
 * source they are bound to, while outputs shorted together combine their drives into one value
 * that each of them then holds.
 */
#include "core/component.h"

#include <algorithm>
#include <cmath>

#include <QTransform>

#include "core/front_services.h"
#include "core/numtext.h"
#include "core/pin_store.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TBauteil)
MX_CLASS_IMPL(TIOBauteil)

namespace {
// While this is set, TIOBauteil::LoadFromStream leaves the label as it is for streams from version
// 40 on.
bool g_libraryReading = false;
}

namespace detail {
const void* g_reporter = nullptr;
}

bool LibraryReading() { return g_libraryReading; }
// Keeps the earlier state instead of assuming false, so that the end of a nested scope does not
// switch the mode off for the outer one.
LibraryReadScope::LibraryReadScope() : m_previous(g_libraryReading) { g_libraryReading = true; }
LibraryReadScope::~LibraryReadScope() { g_libraryReading = m_previous; }

// ---- TBauteilPin -------------------------------------------------------------------------------------------

void TBauteilPin::SetPinText(const AnsiString& text)
{
    Text = text;
    // Text and Value change together, so a numeric reader sees the number the text stands for.
    Value = StrToValue(text);
}

// ---- TBauteil ----------------------------------------------------------------------------------------------

void TBauteil::Create()
{
    Selected.m_on = false;
    WantsTick = false;
    HasPropertyPage = false;
    PinUnit = 20;
    Sheet = nullptr;
}

void TBauteil::PaintSymbol(QPainter&) {}
void TBauteil::SetSelected(bool selected)
{
    // Without a real change the list is not told, so ListedOn hears of each change once.
    if (Selected.m_on == selected)
        return;
    Selected.m_on = selected;
    if (ListedOn)
        ListedOn->ObjectSelectionChanged(this, selected);
}

void TBauteil::PaintUnselected(QPainter& canvas)
{
    // The flag is switched directly, not through SetSelected, so painting without the selection
    // does not reach ListedOn.
    const bool was = Selected.m_on;
    Selected.m_on = false;
    PaintSymbol(canvas);
    Selected.m_on = was;
}
bool TBauteil::HitTest(QPoint, const QTransform&) const { return false; }

bool TBauteil::BoundsHitTest(QPoint point, const QTransform& toDevice) const
{
    // Two opposite corners are mapped and then sorted, because a mirroring transform can swap left
    // with right or top with bottom. The right and bottom edges are excluded: bounds from 100 to
    // 200 at half scale take device positions 50 to 99.
    const TRect b = GetBounds();
    const QPoint tl = toDevice.map(QPoint(b.Left, b.Top));
    const QPoint br = toDevice.map(QPoint(b.Right, b.Bottom));
    const int l = std::min(tl.x(), br.x()), r = std::max(tl.x(), br.x());
    const int t = std::min(tl.y(), br.y()), bt = std::max(tl.y(), br.y());
    return point.x() >= l && point.x() < r && point.y() >= t && point.y() < bt;
}
bool TBauteil::HitTestEnd(QPoint, QPoint*) const { return false; }
bool TBauteil::HitTestLine(QPoint) const { return false; }
void TBauteil::MoveBy(int dx, int dy)
{
    X += dx;
    Y += dy;
}
// An empty rectangle at the position; BoundsHitTest can never hit it, so a class that wants to be
// found there needs bounds of its own.
TRect TBauteil::GetBounds() const { return {X, Y, X, Y}; }

// Tag comes first in the stream; TIOBauteil writes and reads it through the inherited call before
// its own fields.
void TBauteil::SaveToStream(TWriter& writer) { writer.WriteInteger(std::int32_t(Tag)); }
void TBauteil::LoadFromStream(TReader& reader, int) { Tag = reader.ReadInteger(); }

// ---- TIOBauteil --------------------------------------------------------------------------------------------

TIOBauteil::~TIOBauteil() { leavePinStore(true); }

void TIOBauteil::leavePinStore(bool gone)
{
    // The destructor passes true because the object itself goes; SetOutputCount calls this while
    // the component lives on, before its output pins are replaced.
    if (m_pinStore)
        m_pinStore->Forget(*this, gone);
}

void TIOBauteil::Create()
{
    inherited::Create();
    ElementClassName.clear();
    SetFrontElement(nullptr);
    X = 300;
    Y = 300;
    Inputs.clear();
    Outputs.clear();
    DoLayout();
    SetNumber(0);
    SetMirrored(false);
    SymbolColor = 0;
    HelpContext = 1000;
    // SetLabel turns the line break of a two-line display name into a space; GetInfoText allows
    // for that when it compares the two.
    SetLabel(GetDisplayName());
}

int TIOBauteil::GetBodyWidth() const
{
    // The side with more pins decides: 3 inputs and 6 outputs give a width of 140.
    const int n = std::max(InputCount, OutputCount);
    if (n <= 4)
        return 100;
    if (n <= 8)
        return 140;
    return 160;
}

void TIOBauteil::DoLayout()
{
    Body.Left = X;
    Body.Top = Y;
    // The fuller side sets the height, and a component without pins is laid out as if it had one.
    // With 3 inputs and 1 output n is 3 and the body is 160 high.
    int n = std::max(InputCount, OutputCount);
    if (n == 0)
        n = 1;
    Body.Right = X + GetBodyWidth();
    Body.Bottom = Y + 40 * (n + 1);

    auto place = [&](PinList& pins, bool leftSide, bool reversed) {
        const int k = int(pins.size());
        if (k == 0)
            return;
        // Spreads the pins over the height in whole PinUnit steps, so they stay on the grid
        // relative to Y. With n = 3, three pins start at 8 / 4 = 2 units, which gives 40, 80 and
        // 120; a single pin gets 8 / 2 = 4 units, the middle at 80. Halves round to the even
        // number.
        const int first = int(RoundEven(Extended(2 * n + 2) / Extended(k + 1))) * PinUnit;
        const int px = leftSide ? Body.Left - 40 : Body.Right + 40;
        for (int d = 0; d < k; ++d) {
            TBauteilPin& pin = *pins[reversed ? k - 1 - d : d];
            pin.Position = QPoint(px, Y + first + 40 * d);
            pin.Length = 40;
        }
    };
    // Normally input 0 is at the top left and output 0 at the bottom right. Mirroring swaps the
    // sides and also the order on them, like turning the symbol by 180 degrees.
    if (!Mirrored) {
        place(Inputs, true, false);
        place(Outputs, false, true);
    } else {
        place(Inputs, false, true);
        place(Outputs, true, false);
    }
}

void TIOBauteil::SetMirrored(bool mirrored)
{
    Mirrored = mirrored;
    DoLayout();
}

TRect TIOBauteil::GetBounds() const
{
    // A margin of 8 around the body, and 60 more on a side with pins, which covers the 40 long
    // pins. A body from 300 to 400 with inputs only, not mirrored, gives 232 to 408.
    TRect r{Body.Left - 8, Body.Top - 8, Body.Right + 8, Body.Bottom + 8};
    auto widen = [&](bool left) {
        if (left)
            r.Left -= 60;
        else
            r.Right += 60;
    };
    if (InputCount > 0)
        widen(!Mirrored);
    if (OutputCount > 0)
        widen(Mirrored);
    // Without pins the left side is widened all the same.
    if (InputCount == 0 && OutputCount == 0)
        widen(true);
    return r;
}

bool TIOBauteil::HitTest(QPoint point, const QTransform& toDevice) const
{
    return BoundsHitTest(point, toDevice);
}

void TIOBauteil::MoveBy(int dx, int dy)
{
    X += dx;
    Y += dy;
    // Body and pin positions are absolute and have to follow the new X and Y.
    DoLayout();
}

void TIOBauteil::SetSelected(bool selected)
{
    // The inherited method may return early on an unchanged state; the stubs below are set in any
    // case, so one bound later can be brought into line.
    inherited::SetSelected(selected);
    // Pin stubs follow their component's selection; the sheet repaints their area.
    for (auto* list : {&Inputs, &Outputs})
        for (auto& pin : *list)
            if (TSegment* stub = pin->Segment) {
                stub->SetSelected(selected);
                if (Sheet && Sheet->OnRepaintObject)
                    Sheet->OnRepaintObject(stub);
            }
}

void TIOBauteil::SetLabel(const AnsiString& text)
{
    LabelText = text;
    for (char& c : LabelText)
        if (c == '\r')
            c = ' ';
}

AnsiString TIOBauteil::Designator() const
{
    // Without a short name there is no designator, not even the bare number; "IC" with number 3
    // gives "IC3".
    if (ShortName.empty())
        return {};
    return ShortName + std::to_string(Number);
}

void TIOBauteil::SetInputCount(int n)
{
    // Called before the count is checked, so it also comes when nothing changes; OnChanged follows
    // only after a rebuild.
    if (OnChanging)
        OnChanging(this);
    if (n < 0)
        n = 0;
    // The list size is compared too: after the list was cleared the count alone may still match
    // although the pins are missing.
    if (n == InputCount && int(Inputs.size()) == n)
        return;
    InputCount = n;
    // The outputs stay in the table, so that the inputs bound to them keep seeing what they write.
    if (m_pinStore)
        m_pinStore->ForgetInputs(*this);
    Inputs.Recreate(n);
    for (int i = 0; i < n; ++i)
        Inputs[i]->Name = "E" + std::to_string(i);
    // The default names are set first, so pins that NameInputs does not name keep "E0", "E1" and
    // so on.
    NameInputs();
    DoLayout();
    if (OnChanged)
        OnChanged(this);
}

void TIOBauteil::SetOutputCount(int n)
{
    if (OnChanging)
        OnChanging(this);
    if (n < 0)
        n = 0;
    if (n == OutputCount && int(Outputs.size()) == n)
        return;
    OutputCount = n;
    // Must come before Recreate, while the old output pins still exist for the store to let go of.
    leavePinStore();
    Outputs.Recreate(n);
    for (int i = 0; i < n; ++i)
        Outputs[i]->Name = "A" + std::to_string(i);
    NameOutputs();
    DoLayout();
    if (OnChanged)
        OnChanged(this);
}

void TIOBauteil::SetInputNames(std::initializer_list<const char*> names)
{
    // Surplus names are ignored, and pins beyond the end of the list keep the name they have.
    std::size_t i = 0;
    for (const char* n : names) {
        if (i >= Inputs.size())
            break;
        Inputs[i++]->Name = n;
    }
}

void TIOBauteil::SetOutputNames(std::initializer_list<const char*> names)
{
    std::size_t i = 0;
    for (const char* n : names) {
        if (i >= Outputs.size())
            break;
        Outputs[i++]->Name = n;
    }
}

void TIOBauteil::SaveToStream(TWriter& writer)
{
    // The order here is the file format: LoadFromStream must read the same fields in the same
    // order. The counts precede the inversion flags because they tell how many flags follow. Body
    // and pin positions are not stored, as DoLayout derives them.
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(X));
    writer.WriteInteger(std::int32_t(Y));
    writer.WriteInteger(std::int32_t(InputCount));
    writer.WriteInteger(std::int32_t(OutputCount));
    writer.WriteBoolean(Mirrored);
    for (auto& pin : Inputs)
        writer.WriteBoolean(pin->Inverted);
    for (auto& pin : Outputs)
        writer.WriteBoolean(pin->Inverted);
    writer.WriteBoolean(AdjustableAtRunTime);
    writer.WriteString(GetLabel());
}

void TIOBauteil::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    X = TPlatine::ClampStoredCoordinate(reader.ReadInteger());
    Y = TPlatine::ClampStoredCoordinate(reader.ReadInteger());
    const int inputs = reader.ReadInteger();
    const int outputs = reader.ReadInteger();
    // A damaged count must not make millions of pins; no component has more than a few hundred.
    constexpr int kMaxPins = 4096;
    const auto fits = [](int n) { return n >= 0 && n <= kMaxPins; };
    // Checked before the setters run, because they would create the pins at once.
    RefuseUnfitCounts(inputs, outputs, fits(inputs), fits(outputs));
    SetInputCount(inputs);
    SetOutputCount(outputs);
    // A class that keeps a count of its own (the counter display's one output) has not taken the stored one,
    // and the flags below would be read out of step.
    RefuseUnfitCounts(inputs, outputs, InputCount == inputs, OutputCount == outputs);
    SetMirrored(reader.ReadBoolean());
    // Streams before version 3 hold no inversion flags; reading them would consume the fields that
    // follow.
    if (version >= 3) {
        for (auto& pin : Inputs)
            pin->Inverted = reader.ReadBoolean();
        for (auto& pin : Outputs)
            pin->Inverted = reader.ReadBoolean();
    } else {
        for (auto* list : {&Inputs, &Outputs})
            for (auto& pin : *list)
                pin->Inverted = false;
    }
    if (version >= 40) {
        AdjustableAtRunTime = reader.ReadBoolean();
        // The label is read even when it is not used, so that the reader stands behind it for
        // whatever a derived class reads next.
        AnsiString label = reader.ReadString();
        if (!LibraryReading())
            SetLabel(label);
    } else {
        AdjustableAtRunTime = false;
        SetLabel(GetDisplayName());
    }
    DoLayout();
}

void TIOBauteil::RefuseUnfitCounts(int inputs, int outputs, bool inputsFit, bool outputsFit)
{
    // The inputs are tested first, so when both counts are unfit the error names the inputs.
    if (!inputsFit)
        throw EStreamError::UnknownValue(TranslateU("Eingänge"), std::to_string(inputs));
    if (!outputsFit)
        throw EStreamError::UnknownValue(TranslateU("Ausgänge"), std::to_string(outputs));
}

void RequireFittingPins(const TIOBauteil& c, bool inputsFit, bool outputsFit)
{
    TIOBauteil::RefuseUnfitCounts(c.InputCount, c.OutputCount, inputsFit, outputsFit);
}

void RequireFittingPins(const TIOBauteil& c, int inputs, int outputs)
{
    // For a class with a fixed pin count: if it expects 2 inputs and the component has 3, the
    // error reports 3.
    RequireFittingPins(c, c.InputCount == inputs, c.OutputCount == outputs);
}

AnsiString TIOBauteil::GetInfoText() const
{
    AnsiString text;
    if (!ShortName.empty())
        text = ShortName + " " + std::to_string(Number) + "\r";
    const AnsiString label = GetLabel();
    const AnsiString display = GetDisplayName();
    // A label keeps no line breaks: one taken from a two-line type name is that name, not a label of its own.
    AnsiString displayAsLabel = display;
    std::replace(displayAsLabel.begin(), displayAsLabel.end(), '\r', ' ');
    // The label is added only when it says more than the display name, which closes the text in
    // any case. The parts are separated by '\r'.
    if (label != display && label != displayAsLabel)
        text += label + "\r";
    text += display;
    return text;
}

// ---- pin access ----------------------------------------------------------------------------------------------

Extended TIOBauteil::textSourceValue(const TBauteilPin& in) { return StrToValue(in.Source->Text); }

bool TIOBauteil::readInputLogicPin(int i) const
{
    const TBauteilPin& in = *Inputs[i];
    // An open input reads HIGH, or LOW when inverted. With a source, the comparison with Inverted
    // flips the result, and a value exactly at the threshold counts as HIGH before that.
    if (!in.Source)
        return !in.Inverted;
    return (sourceValue(in) >= kThreshold) != in.Inverted;
}

Extended TIOBauteil::readInputAnalogPin(int i) const
{
    const TBauteilPin& in = *Inputs[i];
    if (!in.Source)
        return 0;
    const Extended v = sourceValue(in);
    // For analog values inversion means the opposite sign: 3 becomes -3.
    return in.Inverted ? -v : v;
}

Extended TIOBauteil::readInputLevelPin(int i) const
{
    const TBauteilPin& in = *Inputs[i];
    if (!in.Source)
        return in.Inverted ? kLow : kHigh;
    // An input that is not inverted passes the source's value on unchanged, also between the two
    // levels; an inverted one gives just kLow or kHigh.
    const Extended v = sourceValue(in);
    if (in.Inverted)
        return v > kThreshold ? kLow : kHigh;
    return v;
}

int TIOBauteil::ReadInputWord(int i) const
{
    // Limited before rounding, so the conversion to int stays in range: 70000 gives 65535 and -3
    // gives 0. Halves go to the even number, so 2.5 gives 2 and 3.5 gives 4.
    Extended v = ReadInputAnalog(i);
    if (v > 65535)
        v = 65535;
    if (!(v >= 0)) // also NaN
        v = 0;
    return int(RoundEven(v));
}

AnsiString TIOBauteil::ReadInputString(int i) const
{
    const TBauteilPin& in = *Inputs[i];
    if (!in.Source)
        return {};
    // A text source hands over its text as written, without a detour through a number; Inverted
    // has no effect on strings.
    if (in.SourceIsText)
        return in.Source->Text;
    return ValueToStr(in.Source->Value);
}

// A logic write combines as OR (any contribution above 2.5 gives HIGH), any other write as the sum, in the
// order of the shorted list; every member then holds the result.
namespace {
template <class Members, class DriveOf, class Store>
void combineShared(const Members& members, bool logic, DriveOf drive, Store store)
{
    // The result is complete before the first store, and it is built from the drives, not from the
    // values being overwritten. Logic drives of 5 and 0 give kHigh for both; as values, 1.5 and 2
    // give 3.5 for both. Logic without a drive above the threshold stays 0.
    Extended r = 0;
    if (logic) {
        for (const auto& m : members)
            if (drive(m) > kThreshold) {
                r = kHigh;
                break;
            }
    } else {
        for (const auto& m : members)
            r += drive(m);
    }
    for (const auto& m : members)
        store(m, r);
}

// Lets combineShared walk the members stored in a row just as it walks a list of pins.
struct MemberRange {
    ShortMember* first;
    int count;
    ShortMember* begin() const { return first; }
    ShortMember* end() const { return first + count; }
};
} // namespace

void TIOBauteil::writeShared(TBauteilPin& out, Extended v, bool logic)
{
    // Drive keeps this output's own share apart from the common Value. With drives 2 and 3 both
    // pins hold 5; writing 4 to the first gives 7, and not a sum that contains the old result.
    out.Drive = v;
    combineShared(
        out.Shorted, logic, [](const TBauteilPin* m) { return m->Drive; },
        [](TBauteilPin* m, Extended r) { m->Value = r; });
}

bool TIOBauteil::writeSharedLogic(ShortMember& self, bool high)
{
    // False means that the output belongs to no shorted group and nothing was written, so the
    // caller has to write it itself.
    if (!self.First)
        return false;
    self.WriteLogic(high);
    return true;
}

bool TIOBauteil::writeSharedValue(ShortMember& self, Extended v)
{
    if (!self.First)
        return false;
    // The own share has to be stored first, since the sum below reads it back along with the
    // others.
    self.SetDrive(v);
    combineShared(
        MemberRange{self.First, self.Count}, false, [](const ShortMember& m) { return m.Drive; },
        [](const ShortMember& m, Extended r) { m.Slot->Set(r); });
    return true;
}

// Sets text and value of this one pin; no combining with shorted outputs happens here.
void TIOBauteil::WriteOutputString(int i, const AnsiString& s) { Outputs[i]->SetPinText(s); }

} // namespace mx
