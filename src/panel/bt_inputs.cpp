/*
 * Carries panel entries into the circuit in two ways. The numeric and text inputs are pushed:
 * ResetRun installs a callback on the bound element, which writes the output whenever the element
 * reports. The selection list and settings list are polled by Calculate in each step.
 * SetFrontElement binds the element first, and without one these components write nothing. The
 * selection list also derives its pin layout from its entry count, with two outputs standing for
 * analog mode. The panel activation works the other way round, turning a falling edge on its input
 * into a request to the panel window.
 */
#include "panel/bt_inputs.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/frontplatte.h"
#include "panel/input_fields.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTInputBase)
MX_CLASS_IMPL(TBTNumEingabe)
MX_CLASS_IMPL(TBTStrEdit)
MX_CLASS_IMPL(TBTAuswahlliste)
MX_CLASS_IMPL(TBTSetliste)
MX_CLASS_IMPL(TBTFPActivate)

namespace {

constexpr TColor kSymbolGrey = 0x808080;

void drawTextAt(QPainter& canvas, int x, int y, const QString& text)
{
    // Qt places text by its baseline; adding the ascent lets callers give the top edge instead.
    canvas.drawText(QPoint(x, y + QFontMetrics(canvas.font()).ascent()), text);
}

// Takes the new element; the element it replaces no longer reports to this component.
template <class E> void rebind(E*& kept, IFrontElement* element)
{
    // Null, or an element of another class, gives null here and so unbinds the component.
    E* next = dynamic_cast<E*>(element);
    // Binding the same element again keeps its callback, so a run in progress goes on receiving
    // values.
    if (kept && kept != next)
        kept->OnSetWert = nullptr;
    kept = next;
}

} // namespace

// ---- shared
// -------------------------------------------------------------------------------------------------

void TBTInputBase::CheckStoredPins() const
{
    // Create sets m_fixedOutputs to match its SetOutputCount. The selection list overrides this
    // check because its output count varies.
    RequireFittingPins(*this, InputCount == 0, OutputCount == m_fixedOutputs);
}

QColor TBTInputBase::symbolColour() const
{
    return WinColor(Selected ? kClRed : SymbolColor);
}

void TBTInputBase::paintGreyCaption(QPainter& canvas, const char* text, int x, int y) const
{
    QFont font = SymbolFont(32);
    font.setBold(true);
    canvas.setFont(font);
    canvas.setPen(WinColor(kSymbolGrey));
    canvas.setBrush(Qt::NoBrush);
    drawTextAt(canvas, x, y, QString::fromLatin1(text));
}

// ---- numeric input
// ------------------------------------------------------------------------------------------

void TBTNumEingabe::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    m_fixedOutputs = 1;
    ElementClassName = "TNumEingabe";
    ShortName = Lang3("NE", "NI", "EN");
    HelpContext = 18160;
}

void TBTNumEingabe::NameOutputs()
{
    SetOutputNames({"A"});
}

AnsiString TBTNumEingabe::GetDisplayName() const
{
    return Lang3("Numerisches\rEingabefeld", "Numeric\rinput", "Entrée\rnumérique");
}

void TBTNumEingabe::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    rebind(m_field, element);
}

void TBTNumEingabe::ResetRun()
{
    if (!m_field)
        return;
    // Installed before AcceptInput, so that a value reported during that call already reaches the
    // output.
    m_field->OnSetWert = [this] { PutOutValue(); };
    m_field->AcceptInput();
}

void TBTNumEingabe::PutOutValue()
{
    if (m_field)
        WriteOutputAnalog(0, Extended(m_field->CurrentValue));
}

void TBTNumEingabe::RefreshSymbol(QPainter& canvas)
{
    if (m_field) {
        const AnsiString text = m_field->FieldText();
        // Repaints only on a changed text. PaintSymbol draws the stored copy, so the copy has to
        // be updated first.
        if (text != m_shownText) {
            m_shownText = text;
            PaintSymbol(canvas);
        }
    }
    inherited::RefreshSymbol(canvas);
}

void TBTNumEingabe::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int x = cx(), y = cy();
    canvas.save();
    canvas.setPen(symbolColour());
    canvas.setBrush(QColor(Qt::black));
    canvas.drawRect(QRect(QPoint(x - 36, y - 30), QPoint(x + 35, y + 1)));
    canvas.setBrush(Qt::NoBrush);
    canvas.setFont(SymbolFont(30));
    const bool live = RunActive();
    canvas.setPen(WinColor(live ? kClLime : kClSilver));
    // Only the first five characters are drawn. An empty text is fine, since substr accepts
    // position 0 there. Outside a run a fixed sample stands in for the value.
    drawTextAt(canvas, x - 32, y - 30, live ? AnsiToQ(m_shownText.substr(0, 5)) : QStringLiteral("1.234"));
    canvas.restore();
}

// ---- text input
// ---------------------------------------------------------------------------------------------

void TBTStrEdit::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    m_fixedOutputs = 1;
    ElementClassName = "TFP_Str_Edit";
    ShortName = "$EDT";
    HelpContext = 18180;
}

void TBTStrEdit::NameOutputs()
{
    SetOutputNames({"$"});
}

AnsiString TBTStrEdit::GetDisplayName() const
{
    return Lang3("$Eingabe", "$Edit", "$Entrée");
}

void TBTStrEdit::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    rebind(m_field, element);
}

void TBTStrEdit::ResetRun()
{
    if (!m_field)
        return;
    // Set before AcceptInput for the same reason as in the numeric input.
    m_field->OnSetWert = [this] { PutOutText(); };
    m_field->AcceptInput();
}

void TBTStrEdit::PutOutText()
{
    if (m_field)
        WriteOutputString(0, m_field->CurrentText);
}

void TBTStrEdit::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    canvas.save();
    canvas.setFont(SymbolFont(35));
    canvas.setPen(symbolColour());
    canvas.setBrush(Qt::NoBrush);
    drawTextAt(canvas, cx() - 35, cy() - 24, QStringLiteral("$EDT"));
    canvas.restore();
}

// ---- selection list
// -----------------------------------------------------------------------------------------

void TBTAuswahlliste::Create()
{
    inherited::Create();
    SetInputCount(0);
    // The outputs a list without entries needs ("$", "D1", "D0"): its first page changes none of them.
    SetOutputCount(3);
    ElementClassName = "TAuswahlliste";
    ShortName = "LI";
    HelpContext = 18125;
    HasPropertyPage = true;
}

void TBTAuswahlliste::NameOutputs()
{
    if (Outputs.empty())
        return;
    Outputs[0]->Name = "$";
    // Two outputs mean analog mode: the text and the index as a number.
    if (OutputCount == 2) {
        Outputs[1]->Name = "Z";
        return;
    }
    // The highest bit comes first. With 4 outputs, outputs 1 to 3 become D2, D1 and D0, the order
    // in which Calculate writes them.
    for (int i = 1; i < int(Outputs.size()); ++i)
        Outputs[i]->Name = "D" + std::to_string(OutputCount - 1 - i);
}

AnsiString TBTAuswahlliste::GetDisplayName() const
{
    return Lang3("Auswahlliste\rhexadezimal", "HEX selection", "Sélection HEX");
}

void TBTAuswahlliste::CheckStoredPins() const
{
    // From the text plus one analog output up to the text plus 32 bits.
    RequireFittingPins(*this, InputCount == 0, OutputCount >= 2 && OutputCount <= 33);
}

void TBTAuswahlliste::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    TAuswahlliste* next = dynamic_cast<TAuswahlliste*>(element);
    // The replaced list must let go of its callback, which would otherwise still change the
    // outputs of this component.
    if (m_list && m_list != next)
        m_list->OnItemsChanged = nullptr;
    m_list = next;
    if (m_list)
        m_list->OnItemsChanged = [this] { AdjustOutputs(); };
}

void TBTAuswahlliste::AdjustOutputs()
{
    if (AnalogMode() || !m_list)
        return;
    // Output 0 is the text, so n outputs give n - 1 bits and 2^(n - 1) codes. Four entries fit n =
    // 3; a fifth exceeds 1 << 2 = 4 and raises n to 4, which is enough for eight.
    int n = 3;
    while (m_list->Count() > (1 << (n - 1)) && n < 33)
        ++n;
    SetOutputCount(n);
    // The bit numbers count down from the output count, so a new count shifts the names of the
    // existing outputs too.
    NameOutputs();
}

void TBTAuswahlliste::ResetRun()
{
    inherited::ResetRun();
    // Forgets the index of the last run, so that the first step with an entry selected sees a
    // difference and writes all outputs.
    m_lastIndex = -1;
    if (!m_list)
        return;
    m_list->SetDropDownCount(m_list->Count());
    WriteOutputString(0, m_list->Text());
}

void TBTAuswahlliste::Calculate()
{
    if (!m_list)
        return;
    const int i = m_list->SelectedIndex;
    // An unchanged selection costs no output writes; the comparison is by index, not by text.
    if (i == m_lastIndex)
        return;
    WriteOutputString(0, m_list->Text());
    if (AnalogMode()) {
        WriteOutputAnalog(1, i);
    } else {
        const int n = OutputCount;
        // Bit 0 goes to the last output. With n = 4 and i = 5 (binary 101), output 3 gets 1,
        // output 2 gets 0 and output 1 gets 1, so D2 D1 D0 read 1 0 1.
        for (int c = 1; c < n; ++c)
            WriteOutputLogic(n - c, ((i >> (c - 1)) & 1) != 0); // -1: every bit high
    }
    m_lastIndex = i;
}

int TBTAuswahlliste::EditProperties()
{
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = 18125;
    // The mode is not stored on its own but read from the output count; shown keeps the starting
    // value for the comparison after the dialog.
    const int shown = AnalogMode() ? 1 : 0;
    int mode = shown;
    // The mode lays out the outputs: kept while a run holds them.
    if (!mx::RunActive() && !IsRuntimeMode())
        page.AddComboRow(TranslateU("Ausgang"), mode, {TranslateU("Digital"), TranslateU("Analog")}, 120);
    const int result = page.ShowModal();
    // Only another mode makes other outputs: the wires on the outputs stay as they are.
    if (result == kPropOk && mode != shown) {
        if (mode == 1) {
            SetOutputCount(2);
            NameOutputs();
        } else {
            // Leaving two outputs has to come first, because AdjustOutputs returns at once while
            // AnalogMode() holds. Naming them here covers the case without a bound list, where
            // AdjustOutputs does nothing either.
            SetOutputCount(3);
            NameOutputs();
            AdjustOutputs();
        }
    }
    return result;
}

void TBTAuswahlliste::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int x = cx(), y = cy();
    canvas.save();
    const QColor line = WinColor(SymbolColor);
    // Selection turns the frame and the box red, while the triangle keeps the symbol colour and
    // stays visible on it.
    canvas.setPen(QPen(Selected ? WinColor(kClRed) : line, 2));
    canvas.setBrush(WinColor(Selected ? kClRed : kClSilver));
    canvas.drawRect(QRect(QPoint(x - 26, y - 55), QPoint(x + 25, y + 6)));
    canvas.setPen(QPen(line, 2));
    canvas.setBrush(line);
    const QPoint triangle[3] = {QPoint(x - 20, y - 40), QPoint(x + 20, y - 40), QPoint(x, y - 5)};
    canvas.drawPolygon(triangle, 3);
    paintGreyCaption(canvas, "HEX", x - 28, y + 10);
    canvas.restore();
}

// ---- settings list
// ------------------------------------------------------------------------------------------

void TBTSetliste::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(2);
    m_fixedOutputs = 2;
    ElementClassName = "TSetliste";
    ShortName = "SL";
    HelpContext = 18140;
}

void TBTSetliste::NameOutputs()
{
    SetOutputNames({"$", "i"});
}

AnsiString TBTSetliste::GetDisplayName() const
{
    return Lang3("Setliste", "Set list", "Liste de réglages");
}

void TBTSetliste::SetFrontElement(IFrontElement* element)
{
    inherited::SetFrontElement(element);
    // No callback has to be released here, since Calculate asks the list itself.
    m_list = dynamic_cast<TSetliste*>(element);
}

void TBTSetliste::PrepareRun()
{
    // Fills the entries ahead of the steps, because Calculate only reads them.
    if (m_list)
        m_list->FillFileList();
}

void TBTSetliste::Calculate()
{
    if (!m_list)
        return;
    const int i = m_list->Index();
    WriteOutputAnalog(1, i);
    // A negative index means no entry: the text output becomes empty while output 1 carries the
    // negative number.
    WriteOutputString(0, i >= 0 ? m_list->Entry(i) : AnsiString());
}

void TBTSetliste::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    canvas.save();
    paintGreyCaption(canvas, "SET", cx() - 28, cy() - 30);
    canvas.restore();
}

// ---- panel activation
// ---------------------------------------------------------------------------------------

void TBTFPActivate::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(0);
    ShortName = "FPA";
    HasPropertyPage = true;
    HelpContext = 18580;
    PanelSelect = 1;
}

void TBTFPActivate::NameInputs()
{
    SetInputNames({"|CLK"});
}

AnsiString TBTFPActivate::GetDisplayName() const
{
    // The joined French text is a temporary that lives until the end of the return statement, so
    // its c_str() stays valid during the call.
    return Lang3("Frontplatte\raktivieren/drucken", "Front Panel\rActivate/Print",
                 ("Activation/" + TranslateU("Drucken") + "\rPanneau de contr.").c_str());
}

void TBTFPActivate::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == 1, OutputCount == 0);
}

void TBTFPActivate::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const int x = Body.Left + (Body.Right - Body.Left) / 2, y = Body.Top + (Body.Bottom - Body.Top) / 2;
    canvas.save();
    canvas.setFont(SymbolFont(35));
    canvas.setPen(WinColor(Selected ? kClRed : SymbolColor));
    canvas.setBrush(Qt::NoBrush);
    drawTextAt(canvas, x - 30, y - 34, QStringLiteral("FPA"));
    canvas.restore();
}

void TBTFPActivate::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(PanelSelect);
}

void TBTFPActivate::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    PanelSelect = reader.ReadInteger();
}

AnsiString TBTFPActivate::GetInfoText() const
{
    // Masks the print flag out of the number: 0x1003 shows as "# 3".
    return inherited::GetInfoText() + "\r# " + std::to_string(PanelSelect & 0xFFF);
}

int TBTFPActivate::EditProperties()
{
    // The flag is split off so that the spin row sees a plain panel number: 0x1003 becomes 3 with
    // print set. It must be gone before the addition at the end, which would otherwise carry into
    // bit 13.
    bool print = (PanelSelect & 0x1000) != 0;
    if (print)
        PanelSelect -= 0x1000;
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = 18580;
    // Edited in a copy, so that any result but OK leaves the panel number unchanged.
    int panel = PanelSelect;
    page.AddSpinRow(TranslateU("Frontplatte") + " #", panel, 1, 50, 64);
    page.AddCheckRow(TranslateU("Drucken"), print);
    page.AddOptionsSection(
        VarRef<AnsiString>([this] { return GetLabel(); }, [this](const AnsiString& s) { SetLabel(s); }),
        AdjustableAtRunTime, [] { return mx::RunActive(); }, [] { return IsRuntimeMode(); });
    const int result = page.ShowModal();
    if (result == kPropOk)
        PanelSelect = panel;
    // The print flag goes back in also after Cancel, which leaves it as it was.
    if (print)
        PanelSelect += 0x1000;
    return result;
}

void TBTFPActivate::ResetRun()
{
    // Starting from low, an input that is low from the beginning is no falling edge; it must have
    // been high in a step first.
    m_lastInput = false;
}

void TBTFPActivate::Calculate()
{
    const bool level = ReadInputLogic(0);
    if (m_lastInput && !level) {
        // Without a window the edge is dropped, not kept for later, as the level is stored either
        // way. PanelSelect is passed whole, so the print flag travels with the panel number.
        if (TFrontplatte* window = FrontplatteWindow())
            window->SelectPanelMessage(PanelSelect);
    }
    m_lastInput = level;
}

// ---- registration
// -------------------------------------------------------------------------------------------

void RegisterInputClasses()
{
    // The four elements are the classes named in ElementClassName by the components below.
    // TBTInputBase is left out, as it serves only as a base.
    RegisterClass<TNumEingabe>();
    RegisterClass<TFP_Str_Edit>();
    RegisterClass<TAuswahlliste>();
    RegisterClass<TSetliste>();
    RegisterClass<TBTNumEingabe>();
    RegisterClass<TBTStrEdit>();
    RegisterClass<TBTAuswahlliste>();
    RegisterClass<TBTSetliste>();
    RegisterClass<TBTFPActivate>();
}

} // namespace mx
