/*
 * Implements a component that wraps an inner sheet, and the pin component that stands on that
 * sheet for one of the outer pins. Loading reads the base record, the name and a design block, the
 * last either through the OnLoad hook or here as head plus inner sheet; saving follows the same
 * order. Once the inner sheet is read, RefreshMacroPins rebuilds the outer pins from the TBTPin
 * objects on it, and a later rename of such a pin reaches the macro through the sheet's
 * OwnerMacro. The macro's own Sheet points at its inner sheet, so the surrounding sheet is reached
 * through the inner sheet's Parent.
 */
#include "core/macro.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include "core/colors.h"
#include "core/front_services.h"
#include "core/property_page.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TMakro)
MX_CLASS_IMPL(TBTPin)

namespace {

// Also limits the outer pin names, so a macro pin's name of 5 characters passes through
// SetMacroPinName uncut.
constexpr int kMacroNameLength = 10;
constexpr int kPinNameLength = 5;

// GDI places text by the top-left corner of its cell; Qt by the baseline.
void textOutTopLeft(QPainter& canvas, qreal x, qreal y, const QString& text)
{
    canvas.drawText(QPointF(x, y + QFontMetricsF(canvas.font()).ascent()), text);
}

} // namespace

// ---- design block head
// ---------------------------------------------------------------------------------------

TMacroDesignHeader ReadMacroDesignHeader(TReader& reader, int containingElementCount)
{
    TMacroDesignHeader h;
    const int first = reader.ReadInteger();
    // The first Integer decides the layout. -2 and -1 are marks and Left follows later; another
    // value already is Left and must not be read a second time.
    if (first == TMacroDesignHeader::kFormPanel || first == TMacroDesignHeader::kFormElement) {
        h.Form = first;
        h.ElementNumber = reader.ReadInteger();
        h.Transparent = reader.ReadBoolean();
        h.Left = reader.ReadInteger();
        h.Top = reader.ReadInteger();
        h.Width = reader.ReadInteger();
        h.Height = reader.ReadInteger();
        // Form -1 ends after Height; reading a panel number there would swallow the start of the
        // data that follows.
        h.PanelNumber = first == TMacroDesignHeader::kFormPanel ? reader.ReadInteger() : 0;
    } else {
        h.Form = TMacroDesignHeader::kFormLegacy;
        h.Left = first;
        h.Top = reader.ReadInteger();
        h.Width = reader.ReadInteger();
        h.Height = reader.ReadInteger();
        // The oldest form stores no number: with 4 elements in the containing design this one
        // becomes 5, and LoadFromStream, which passes 0, gets 1.
        h.ElementNumber = containingElementCount + 1;
        h.Transparent = false;
        h.PanelNumber = 0;
    }
    return h;
}

void WriteMacroDesignHeader(TWriter& writer, const TMacroDesignHeader& h)
{
    // The mark is -2 whatever h.Form holds, so a head read in an older form is saved in the
    // current one. The field order must match ReadMacroDesignHeader.
    writer.WriteInteger(std::int32_t(TMacroDesignHeader::kFormPanel));
    writer.WriteInteger(std::int32_t(h.ElementNumber));
    writer.WriteBoolean(h.Transparent);
    writer.WriteInteger(std::int32_t(h.Left));
    writer.WriteInteger(std::int32_t(h.Top));
    writer.WriteInteger(std::int32_t(h.Width));
    writer.WriteInteger(std::int32_t(h.Height));
    writer.WriteInteger(std::int32_t(h.PanelNumber));
}

// ---- TMakro
// ---------------------------------------------------------------------------------------------------

TMakro::TMakro() : m_inner(std::make_unique<TPlatine>())
{
    // Back pointer for the macro pins on the inner sheet: NotifyNameChanged follows it to rename
    // the matching outer pin.
    m_inner->OwnerMacro = this;
}

// Defined here because the unique_ptr needs the complete TPlatine to delete it, and the header
// only declares that class.
TMakro::~TMakro() = default;

void TMakro::Create()
{
    inherited::Create();
    Sheet = m_inner.get();
    SetMacroPinCount(2);
    HasPropertyPage = true;
    HelpContext = 13010;
    ShortName = "MCR";
}

void TMakro::SetNumber(int number)
{
    inherited::SetNumber(number);
    // The design's caption contains the number, so it has to be renewed with it.
    if (Design)
        Design->SetElementDesignator(DesignCaption());
}

AnsiString TMakro::DesignCaption(int number) const
{
    return "Makro " + std::to_string(number) + ": " + Name;
}

// Splits the pins into equal halves of inputs and outputs, which needs an even count: 5 becomes 6,
// giving 3 inputs and 3 outputs. A negative count is taken as 0.
void TMakro::SetMacroPinCount(int k)
{
    if (k < 0)
        k = 0;
    if (k % 2 != 0)
        ++k;
    PinTotal = k;
    SetInputCount(k / 2);
    SetOutputCount(k / 2);
}

// Pin numbers start at 1 and run through the inputs first, then the outputs. With PinTotal 6, pin
// 2 is Inputs[1] and pin 4 is Outputs[0]; a number outside 1 to PinTotal changes nothing.
void TMakro::SetMacroPinName(int i, const AnsiString& name)
{
    const AnsiString cut = name.substr(0, kMacroNameLength);
    if (i >= 1 && i <= PinTotal / 2 && i - 1 < InputCount)
        Inputs[i - 1]->Name = cut;
    else if (i > PinTotal / 2 && i - 1 - InputCount >= 0 && i - 1 - InputCount < OutputCount)
        Outputs[i - 1 - InputCount]->Name = cut;
}

AnsiString TMakro::GetDisplayName() const
{
    if (!Name.empty())
        return Name;
    return LanguageIndex() == 0 ? "Makro" : "Macro";
}

AnsiString TMakro::GetInfoText() const
{
    return GetDisplayName() + " " + std::to_string(Number) + "\r" + Name;
}

void TMakro::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(Name);
    // The hook takes over everything after the name. Nothing more is written once it returns, so
    // it has to supply the inner sheet too, for which WriteInnerSheet is available.
    if (OnSave) {
        OnSave(this, writer);
        return;
    }
    // Without a panel: the head as read (or the default) and the inner sheet; there is no panel block.
    WriteMacroDesignHeader(writer, DesignHeader);
    WriteInnerSheet(writer);
}

void TMakro::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    Name = reader.ReadString().substr(0, kMacroNameLength);
    if (OnLoad) {
        OnLoad(this, reader, version);
        // Set again as in Create, so that Sheet names the inner sheet whatever the base class or
        // the hook left there.
        Sheet = m_inner.get();
        return;
    }
    DesignHeader = ReadMacroDesignHeader(reader, 0);
    ReadInnerSheet(reader, version);
    Sheet = m_inner.get();
}

namespace {

// A sheet in library mode has no element records, nor have the inner sheets of its macros; a library's
// entries are read without a sheet.
class LibraryModeOfParent {
public:
    LibraryModeOfParent(TPlatine& inner, bool reading) : m_inner(inner), m_previous(inner.NoElements)
    {
        // Only ever switches the mode on; a sheet that already has NoElements set keeps it. The
        // parent test passes the mode down through nested macros, and LibraryReading covers
        // library entries, which have no parent sheet to ask.
        if ((inner.Parent && inner.Parent->NoElements) || (reading && LibraryReading()))
            inner.NoElements = true;
    }
    ~LibraryModeOfParent() { m_inner.NoElements = m_previous; }
    LibraryModeOfParent(const LibraryModeOfParent&) = delete;
    LibraryModeOfParent& operator=(const LibraryModeOfParent&) = delete;

private:
    TPlatine& m_inner;
    bool m_previous;
};

} // namespace

void TMakro::ReadInnerSheet(TReader& reader, int version)
{
    {
        // The scope closes before the selection and the pins are handled, so NoElements has its
        // former value again by then, also when ReadSheet throws.
        LibraryModeOfParent mode(*m_inner, true);
        m_inner->ReadSheet(reader.Stream(), reader, version);
    }
    m_inner->SelectAll(false);
    RefreshMacroPins();
}

void TMakro::WriteInnerSheet(TWriter& writer)
{
    LibraryModeOfParent mode(*m_inner, false);
    m_inner->WriteSheet(writer.Stream(), writer, false);
}

void TMakro::ClearInnerSheet()
{
    // Last to first; a component takes its pin stubs with it.
    for (;;) {
        TBauteil* last = nullptr;
        for (int i = m_inner->ObjectCount() - 1; i >= 0 && !last; --i) {
            auto* seg = dynamic_cast<TSegment*>(m_inner->Object(i));
            // Owned segments are passed over because they go with their owner. One Remove can
            // therefore drop several objects, which is why the search starts afresh each time
            // instead of keeping an index or a list of pointers.
            if (!seg || !seg->Owner)
                last = m_inner->Object(i);
        }
        if (!last)
            break;
        m_inner->Remove(last);
    }
    m_inner->Clear();
}

void TMakro::RefreshMacroPins()
{
    std::vector<TBTPin*> pins;
    for (auto& obj : m_inner->Objects())
        if (auto* pin = dynamic_cast<TBTPin*>(obj.get()))
            pins.push_back(pin);
    // An odd number of macro pins is rounded up: 3 of them give 4 outer pins, and an outer pin
    // whose number no macro pin carries gets an empty name.
    SetMacroPinCount(int(pins.size()));
    for (int i = 1; i <= PinTotal; ++i) {
        AnsiString name;
        // If two macro pins share a number, the one that comes first among the sheet's objects
        // names the outer pin.
        for (TBTPin* pin : pins)
            if (pin->Number == i) {
                name = pin->Name;
                break;
            }
        SetMacroPinName(i, name);
    }
}

int TMakro::EditProperties()
{
    AnsiString name = Name;
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    page.AddEditRow(TranslateU("Bezeichnung"), name, kMacroNameLength, 120);
    const int result = page.ShowModal();
    Name = name.substr(0, kMacroNameLength);
    if (OnNameChanged)
        OnNameChanged(this);
    return result;
}

void TMakro::PaintSymbol(QPainter& canvas)
{
    const bool running = m_inner->TopSheet()->Running;
    auto driverOf = [this](bool input, int i) -> const TBauteilPin* {
        const auto& list = input ? InputDrivers : OutputDrivers;
        // The driver lists may be shorter than the pin lists; an index past the end counts as no
        // driver.
        return i < int(list.size()) ? list[i] : nullptr;
    };
    // Inputs read high without a driver; outputs only with a driver at a high level.
    auto high = [&](bool input, int i) {
        const TBauteilPin* d = driverOf(input, i);
        return input ? (!d || d->Value >= kThreshold) : (d && d->Value >= kThreshold);
    };

    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, true);
    canvas.setRenderHint(QPainter::TextAntialiasing, true);
    canvas.setFont(SymbolFont(26, true));

    // Pins with their names.
    auto paintPins = [&](const PinList& pins, bool input) {
        // Inputs are on the left and outputs on the right; mirroring swaps the sides.
        const bool left = input != Mirrored;
        for (int i = 0; i < int(pins.size()); ++i) {
            const TBauteilPin& pin = *pins[i];
            TColor color = Selected ? kClRed : (pin.Connected ? kClBlack : kClSilver);
            if (Monochrome)
                color = kClBlack;
            TColor line = color;
            if (ShowLevels && !Monochrome) {
                const TBauteilPin* d = driverOf(input, i);
                // An undriven output is drawn red here just like an undriven input, while the
                // state marks below go through high() and leave it unlit.
                line = (!d || d->Value >= kThreshold) ? kClRed : kClBlack;
            }
            const QPoint p = pin.Position;
            const int inner = left ? p.x() + 40 : p.x() - 40;
            canvas.setPen(QPen(WinColor(line), 3, Qt::SolidLine, Qt::RoundCap));
            canvas.drawLine(p, QPoint(inner, p.y()));
            canvas.setPen(WinColor(color));
            const QString name = AnsiToQ(pin.Name);
            const qreal w = QFontMetricsF(canvas.font()).horizontalAdvance(name);
            // Names on the left are right-aligned and end 6 units before the body; names on the
            // right start 6 units after it.
            textOutTopLeft(canvas, left ? Body.Left - 6 - w : Body.Right + 6, p.y() - 26, name);
        }
    };
    paintPins(Inputs, true);
    paintPins(Outputs, false);

    // Body with the notch in the top edge (bottom edge when mirrored).
    const int l = Body.Left, t = Body.Top, r = Body.Right, b = Body.Bottom;
    const int cx = (l + r) / 2;
    QPolygon body;
    if (!Mirrored)
        body << QPoint(l, t) << QPoint(cx - 20, t) << QPoint(cx - 20, t + 20) << QPoint(cx + 20, t + 20)
             << QPoint(cx + 20, t) << QPoint(r, t) << QPoint(r, b) << QPoint(l, b);
    else
        body << QPoint(l, t) << QPoint(r, t) << QPoint(r, b) << QPoint(cx + 20, b) << QPoint(cx + 20, b - 20)
             << QPoint(cx - 20, b - 20) << QPoint(cx - 20, b) << QPoint(l, b);
    canvas.setPen(QPen(WinColor(kClBlack), 8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    canvas.setBrush(WinColor(Monochrome ? kClWhite : kClBlack));
    canvas.drawPolygon(body);

    DrawVerticalCaption(canvas, *this, Name, Monochrome ? kClBlack : kClWhite);

    if (!ShortName.empty()) {
        canvas.setFont(SymbolFont(26, true));
        canvas.setPen(WinColor(Monochrome ? kClBlack : kClSilver));
        const QString designator = AnsiToQ(Designator()).left(20);
        const qreal w = QFontMetricsF(canvas.font()).horizontalAdvance(designator);
        // Centred between the body edges: for a body from 100 to 300 and a text 60 wide, the text
        // starts at 170 and ends at 230.
        textOutTopLeft(canvas, (l + r - w) / 2, b - 30, designator);
    }

    // Live states: a mark at the body edge of every pin.
    if (ShowStates) {
        auto paintStates = [&](const PinList& pins, bool input) {
            const int x = (input != Mirrored) ? l : r;
            // The sign turns the triangle, whose tip lies at x + d: it points right normally and
            // left when mirrored, so in both cases from the input side to the output side.
            const int d = Mirrored ? -7 : 7;
            for (int i = 0; i < int(pins.size()); ++i) {
                // Nothing is lit while the circuit stands still, although high() reports an
                // undriven input as high.
                const bool lit = running && high(input, i);
                const int y = pins[i]->Position.y();
                canvas.setPen(QPen(WinColor(lit ? kClGray : kClBlack), 1));
                canvas.setBrush(WinColor(lit ? kClLime : kClSilver));
                canvas.drawPolygon(
                    QPolygonF({QPointF(x - d, y - d), QPointF(x + d, y), QPointF(x - d, y + d)}));
            }
        };
        paintStates(Inputs, true);
        paintStates(Outputs, false);
    }
    canvas.restore();
}

// ---- TBTPin
// -----------------------------------------------------------------------------------------------------

void TBTPin::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    HasPropertyPage = true;
    ShortName = "Pin";
    HelpContext = 18520;
}

// The nets of a macro reach the inner sheet through the pin's one input.
void TBTPin::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == 1, OutputCount == 0);
}

void TBTPin::NameInputs()
{
    for (auto& pin : Inputs)
        pin->Name.clear();
}

AnsiString TBTPin::GetDisplayName() const
{
    return Lang3("Pin (Makros)", "Macro pin", "Broche macro");
}

AnsiString TBTPin::GetInfoText() const
{
    AnsiString text = inherited::GetInfoText();
    if (!Name.empty())
        text += "\r" + Name;
    return text;
}

void TBTPin::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(Name);
}

void TBTPin::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    Name = reader.ReadString().substr(0, kPinNameLength);
}

int TBTPin::EditProperties()
{
    AnsiString name = Name;
    TPropPage page;
    page.Caption = GetLabel().empty() ? GetDisplayName() : GetLabel();
    page.HelpContext = HelpContext;
    page.AddEditRow(TranslateU("Bezeichnung"), name, kPinNameLength, 80);
    const int result = page.ShowModal();
    Name = name.substr(0, kPinNameLength);
    NotifyNameChanged();
    return result;
}

void TBTPin::NotifyNameChanged()
{
    // A pin that is on no sheet has nothing to repaint or rename and goes straight to
    // OnNameChanged.
    if (Sheet) {
        if (Sheet->OnRepaintObject)
            Sheet->OnRepaintObject(this);
        if (TMakro* macro = Sheet->OwnerMacro) {
            macro->SetMacroPinName(Number, Name);
            // The macro's Sheet would give the inner sheet again, so the sheet that shows the
            // macro is taken from the inner sheet's Parent, which may be null.
            TPlatine* outer = macro->InnerSheet()->Parent;
            if (outer && outer->OnRepaintObject)
                outer->OnRepaintObject(macro);
        }
    }
    if (OnNameChanged)
        OnNameChanged(this);
}

} // namespace mx
