/*
 * Implements two input elements, one for numbers and one for text, on a shared base that wraps a
 * line edit and a button. Typing switches the field to its editing colours; Return, the button or
 * losing the focus calls the virtual AcceptInput, which reads the field, stores the value, fires
 * OnSetWert and restores the colours. Hot keys, resets and web input put their value into the
 * field first and then take the same path, because acceptance reads the value back from the field.
 * Project loading merely shows the preset and does not itself accept it.
 */
#include "panel/input_fields.h"

#include <algorithm>

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/leds.h"
#include "panel/operated_element.h"
#include "panel/panel_globals.h"
#include "platform/icons.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TNumEingabe)
MX_CLASS_IMPL(TFP_Str_Edit)

namespace {

// Used for both the button and the space the edit leaves free, so the two meet without
// overlapping.
constexpr int kReturnWidth = 17;

QString valueKey()
{
    return QStringLiteral("Value");
}

} // namespace

// The edit field hands its events to the element before it handles them itself.
class TFieldEdit : public QLineEdit {
public:
    // The owner is also the Qt parent, so the edit is deleted by the QWidget part of the element,
    // after the destructor of TInputFieldElement has run. Detach must come before that.
    explicit TFieldEdit(TInputFieldElement* owner) : QLineEdit(owner), m_owner(owner) {}
    // The element is going; the edit, freed after it, may still lose the focus.
    void Detach() { m_owner = nullptr; }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Asking the owner first lets the numeric field empty itself before QLineEdit inserts the
        // typed character. A key that was used up never reaches QLineEdit.
        if (m_owner->editKeyDown(e->key())) {
            e->accept();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        // QLineEdit selects the whole text when the focus arrives by Tab. Without this, the first
        // key typed would replace all of it.
        deselect();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        // Switching to another window or opening a menu does not leave the field.
        if (m_owner && e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
            m_owner->editFocusOut();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Runs before QLineEdit handles the click, so any acceptance is finished when the cursor
        // is placed.
        m_owner->editMousePress();
        QLineEdit::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // A double click goes to the element and is not passed on, so QLineEdit does not select a
        // word.
        m_owner->DblClickEdit();
        e->accept();
    }

private:
    TInputFieldElement* m_owner;
};

// ---- shared
// -------------------------------------------------------------------------------------------------

TInputFieldElement::TInputFieldElement(int width, bool numeric) : m_numeric(numeric)
{
    BevelOuter = bvLowered;
    BevelInner = bvNone;
    BevelWidth = 1;
    BorderWidth = 0;
    Edit = new TFieldEdit(this);
    Edit->setFrame(false);
    Edit->setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"));
    Edit->setFont(font);
    // Qt emits textEdited for edits by the user but not for setText, so values set by the program
    // do not switch the field to the editing colours.
    QObject::connect(Edit, &QLineEdit::textEdited, this, [this] { MarkEditing(); });
    ReturnBtn = new QPushButton(this);
    ReturnBtn->setIcon(ProgramIcon(QStringLiteral("return")));
    // If the button took the focus, pressing it would already accept the input through
    // editFocusOut, and the click would then accept it a second time.
    ReturnBtn->setFocusPolicy(Qt::NoFocus);
    QObject::connect(ReturnBtn, &QPushButton::clicked, this, [this] { AcceptInput(); });
    StoreHintergrundFarbe(0);
    m_textColour = 0xFFFF00;
    // resizeEvent places both the edit and the button, so the size is set after both exist.
    resize(width, 21);
    // Focus given to the element goes on to the edit. editMousePress removes this link for a
    // moment.
    setFocusProxy(Edit);
    CreateHotkeys(5, [this](THotkey& h) { HotkeyAction(h); });
    ApplyFieldColours();
}

TInputFieldElement::~TInputFieldElement()
{
    // The cast relies on Edit still being the TFieldEdit made in the constructor; no other kind of
    // QLineEdit may be assigned to it.
    static_cast<TFieldEdit*>(Edit)->Detach();
}

AnsiString TInputFieldElement::FieldText() const
{
    return QToAnsi(Edit->text());
}

void TInputFieldElement::SetFieldText(const AnsiString& text)
{
    Edit->setText(AnsiToQ(text));
}

// The field is frameless: its background is filled from the window role, which follows the base role.
void TInputFieldElement::setFieldBackground(TColor c)
{
    QPalette pal = Edit->palette();
    pal.setColor(QPalette::Base, WinColor(c));
    pal.setColor(QPalette::Window, WinColor(c));
    Edit->setPalette(pal);
}

void TInputFieldElement::MarkEditing()
{
    // Text colour 0xFFFF00 gives background 0x0000FF. The mask clears the top byte, which the
    // inversion would otherwise set.
    setFieldBackground(TColor(~m_textColour & 0xFFFFFF));
}

void TInputFieldElement::ApplyFieldColours()
{
    setFieldBackground(HintergrundFarbe());
    // The palette is fetched after the background was set. A copy taken earlier would put the old
    // background back.
    QPalette pal = Edit->palette();
    pal.setColor(QPalette::Text, WinColor(m_textColour));
    Edit->setPalette(pal);
}

void TInputFieldElement::SetHintergrundFarbe(TColor c)
{
    // Every paint sets the background again: only a change may touch the field, which may be in editing.
    const bool changed = c != HintergrundFarbe();
    TFP_Element::SetHintergrundFarbe(c);
    if (Edit && changed)
        setFieldBackground(HintergrundFarbe());
}

void TInputFieldElement::fireSetWert()
{
    // Calling an empty std::function throws, and an element may have no listener yet.
    if (OnSetWert)
        OnSetWert();
}

bool TInputFieldElement::editKeyDown(int key)
{
    // Qt reports the main Return key and the keypad's Enter key as different codes; both accept.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        AcceptInput();
        return true;
    }
    return false;
}

void TInputFieldElement::editFocusOut()
{
    AcceptInput();
}

void TInputFieldElement::editMousePress()
{
    // The text field passes the focus through the element: a click into it accepts what was typed.
    if (m_numeric || !Edit->hasFocus())
        return;
    // With the proxy in place, setFocus would lead back to the edit, which already has the focus,
    // and nothing would happen. Without it the element takes the focus, the edit's focusOutEvent
    // accepts the text, and the focus then returns. The numeric field and an unfocused edit left
    // the method above.
    setFocusProxy(nullptr);
    setFocus(Qt::MouseFocusReason);
    setFocusProxy(Edit);
    Edit->setFocus(Qt::MouseFocusReason);
}

void TInputFieldElement::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    const int f = FrameWidth(), w = width(), h = height();
    // With a frame of 1, an element of 96 by 21 has an inner height of 19: the button covers x 78
    // to 94 and the edit the 77 pixels from x 1 to 77. The lower limits keep sizes from going
    // negative when the element is smaller than its frame and button.
    const int inner = std::max(0, h - 2 * f);
    ReturnBtn->setGeometry(w - f - kReturnWidth, f, kReturnWidth, inner);
    ReturnBtn->setIconSize(QSize(std::min(kReturnWidth - 4, std::max(1, inner - 4)), std::max(1, inner - 4)));
    Edit->setGeometry(f, f, std::max(0, w - 2 * f - kReturnWidth), inner);
    QFont font = Edit->font();
    // The font height is the element height less 10, so 21 gives 11, and is at least 1.
    ApplyWindowsFontHeight(font, std::max(1, h - 6 - 4));
    Edit->setFont(font);
}

void TInputFieldElement::saveBounds(TWriter& w)
{
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
}

void TInputFieldElement::loadBounds(TReader& r)
{
    const int w = r.ReadInteger();
    const int h = r.ReadInteger();
    // Sizes from the stream are limited to 0..32767, so -5 becomes 0. Width is read before height,
    // as saveBounds writes them.
    resize(std::clamp(w, 0, 32767), std::clamp(h, 0, 32767));
}

void TInputFieldElement::fixOldBevel(int version)
{
    // Meant to run once per load, after the base class has read its data. A width of 2 becomes 1,
    // and 0 stays 0 instead of turning negative.
    if (version < 43 && BevelWidth > 0)
        BevelWidth -= 1;
}

void TInputFieldElement::WriteHtmlExtra(QStringList& lines)
{
    // The whole element is a single clickable area with code 1.
    WriteImageMap(*this, lines, {HtmlAreaRect(1, rect(), Hint)});
}

void TInputFieldElement::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

void TInputFieldElement::WriteHtmlDetails(QStringList& lines)
{
    WriteHtmlTitle(lines);
    lines << QStringLiteral("</BR>");
    lines << QStringLiteral("<form action=\"/Submit\">");
    // The input's name joins client number, panel number and web name, for example
    // Client2.FPL1.Name. The web name and the field text pass through HtmlEscape because they
    // stand inside quoted attributes.
    lines << AnsiToQ("<input style=\"width:" + std::to_string(width()) + "px;\" name=\"Client" +
                     std::to_string(Panel().WebClientNo) + ".FPL" + std::to_string(FrontplattenNR()) + "." +
                     HtmlEscape(GetWebName()) + "\" type=\"text\" size=\"30\" maxlength=\"30\" Value=\"" +
                     HtmlEscape(FieldText()) + "\">");
    lines << AnsiToQ("<input type=\"submit\" value=\"" + Lang3("Absenden", "Submit", "Submit") + "\">");
    lines << QStringLiteral("</form>");
}

// ---- numeric input
// ------------------------------------------------------------------------------------------

TNumEingabe::TNumEingabe() : TInputFieldElement(96, true)
{
    Hint = Lang3("Numerische Eingabe", "Numeric input", "Entrée numérique");
    // The list position is the index tested in HotkeyAction: 1 sets zero, 2 sets the preset.
    HotkeyNames = {" ---", "= NUL", "= RST"};
    SetFieldText(ShownText(0));
}

AnsiString TNumEingabe::ShownText(double v)
{
    return " " + FloatToText(v);
}

void TNumEingabe::ShowValue(double v)
{
    SetFieldText(ShownText(v));
}

bool TNumEingabe::editKeyDown(int key)
{
    // Return is handled first and leaves here, so pressing it again accepts the shown number once
    // more instead of emptying the field.
    if (TInputFieldElement::editKeyDown(key))
        return true;
    // After an accepted " 12", typing 5 empties the field and QLineEdit then inserts the 5; a
    // following 3 gives 53, because the flag is off by then.
    if (JustAccepted)
        Edit->clear();
    JustAccepted = false;
    return false;
}

void TNumEingabe::AcceptInput()
{
    // The value is parsed and stored before OnSetWert fires, so a listener reading CurrentValue
    // gets the new one. Writing it back replaces what was typed by the standard form of the
    // number.
    CurrentValue = double(TextToFloat(FieldText()));
    ShowValue(CurrentValue);
    fireSetWert();
    ApplyFieldColours();
    JustAccepted = true;
    update();
}

void TNumEingabe::HotkeyAction(THotkey& hk)
{
    if (hk.ListIndex() == 1)
        CurrentValue = 0;
    else if (hk.ListIndex() == 2)
        CurrentValue = PresetValue;
    // Any other index keeps CurrentValue but still shows it, which discards text typed and not
    // accepted. AcceptInput then parses the shown text again, so CurrentValue ends up as the
    // number the text expresses, and OnSetWert fires a second time.
    ShowValue(CurrentValue);
    fireSetWert();
    AcceptInput();
}

void TNumEingabe::ResetToDefault()
{
    CurrentValue = PresetValue;
    ShowValue(CurrentValue);
    fireSetWert();
    AcceptInput();
}

void TNumEingabe::SaveElementData(TWriter& w)
{
    // The order of these writes is the file format and has to match LoadElementData: base data,
    // width, height, preset, background, text colour.
    TFP_Element::SaveElementData(w);
    saveBounds(w);
    WriteRawDouble(w, PresetValue);
    WriteRaw32(w, HintergrundFarbe());
    WriteRaw32(w, TextColour());
}

void TNumEingabe::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    loadBounds(r);
    PresetValue = ReadRawDouble(r);
    StoreHintergrundFarbe(ReadRaw32(r));
    SetTextColour(ReadRaw32(r));
    // Shows the preset without assigning CurrentValue or firing OnSetWert; that happens with the
    // next acceptance or reset.
    ShowValue(PresetValue);
    // SetTextColour merely stores the colour, so the loaded colours reach the edit here.
    ApplyFieldColours();
    fixOldBevel(version);
    update();
}

int TNumEingabe::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18160;
    TColor colour = TextColour();
    page.AddColorRow(TranslateU("Farbe"), colour);
    // A background row makes sense only when the element has a background of its own, neither
    // taken from the panel nor transparent.
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    page.AddEditRow(TranslateU("Vorgabe"), EditedFloat(PresetValue), 255, 64);
    AddHotkeyAndOptionRows(page, *this, false);
    const int result = page.ShowModal();
    SetTextColour(colour);
    // Any other result leaves the field's colours alone, so a running edit keeps its editing
    // background.
    if (result == kPropOk)
        ApplyFieldColours();
    update();
    return result;
}

void TNumEingabe::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    // Stores the field's text as it stands, not CurrentValue.
    file.WriteString(AnsiToQ(prefix + "." + ElementName), valueKey(), Edit->text());
}

bool TNumEingabe::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    bool result = true;
    // The check mode reports whether a value is stored and does not read it. When loading, a
    // missing key leaves the field's text as it is and the result is still true.
    if (checkOnly) {
        result = file.ValueExists(section, valueKey());
    } else if (file.ValueExists(section, valueKey())) {
        SetFieldText(" " + QToAnsi(file.ReadString(section, valueKey())));
        CurrentValue = double(TextToFloat(FieldText()));
        fireSetWert();
    }
    AcceptInput();
    return result;
}

void TNumEingabe::WebSubmit(const AnsiString& value)
{
    // The submitted text is parsed first and shown in standard form, so AcceptInput reads back a
    // formatted number.
    CurrentValue = double(TextToFloat(value));
    ShowValue(CurrentValue);
    fireSetWert();
    AcceptInput();
}

// ---- text input
// ---------------------------------------------------------------------------------------------

TFP_Str_Edit::TFP_Str_Edit() : TInputFieldElement(160, false)
{
    Hint = Lang3("Texteingabe", "Text input", "Entrée texte");
    // Index 1 clears the text and index 2 sets the preset, as tested in HotkeyAction. No text is
    // set here: the field starts empty like CurrentText and PresetText.
    HotkeyNames = {" ---", "= CLR", "= RST"};
}

void TFP_Str_Edit::AcceptInput()
{
    // Takes the text unchanged, so an empty field is accepted as an empty text.
    CurrentText = FieldText();
    fireSetWert();
    ApplyFieldColours();
    update();
}

void TFP_Str_Edit::HotkeyAction(THotkey& hk)
{
    if (hk.ListIndex() == 1)
        CurrentText.clear();
    else if (hk.ListIndex() == 2)
        CurrentText = PresetText;
    // The field must be set before AcceptInput, which copies it into CurrentText; otherwise the
    // old field text would overwrite the cleared or preset one.
    SetFieldText(CurrentText);
    fireSetWert();
    AcceptInput();
}

void TFP_Str_Edit::ResetToDefault()
{
    CurrentText = PresetText;
    SetFieldText(CurrentText);
    fireSetWert();
    AcceptInput();
}

void TFP_Str_Edit::SaveElementData(TWriter& w)
{
    // The layout matches the numeric field's except that the preset is a string; LoadElementData
    // reads it in this order.
    TFP_Element::SaveElementData(w);
    saveBounds(w);
    w.WriteString(PresetText);
    WriteRaw32(w, HintergrundFarbe());
    WriteRaw32(w, TextColour());
}

void TFP_Str_Edit::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    loadBounds(r);
    PresetText = r.ReadString();
    StoreHintergrundFarbe(ReadRaw32(r));
    SetTextColour(ReadRaw32(r));
    // The preset appears in the field, while CurrentText keeps its value until the next acceptance
    // or reset.
    SetFieldText(PresetText);
    ApplyFieldColours();
    fixOldBevel(version);
    update();
}

int TFP_Str_Edit::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18180;
    TColor colour = TextColour();
    page.AddColorRow(TranslateU("Farbe"), colour);
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    // A changed preset does not touch the field or CurrentText; it takes effect with a reset, the
    // preset hot key or the next load.
    page.AddEditRow(TranslateU("Vorgabe"), PresetText, 255, 190);
    AddHotkeyAndOptionRows(page, *this, false);
    const int result = page.ShowModal();
    // The new text colour shows from the next acceptance.
    SetTextColour(colour);
    update();
    return result;
}

void TFP_Str_Edit::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    // Writes the accepted text, so typing that has not been accepted is not stored.
    file.WriteString(AnsiToQ(prefix + "." + ElementName), valueKey(), AnsiToQ(CurrentText));
}

bool TFP_Str_Edit::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    bool result = true;
    if (checkOnly) {
        result = file.ValueExists(section, valueKey());
    } else if (file.ValueExists(section, valueKey())) {
        CurrentText = QToAnsi(file.ReadString(section, valueKey()));
        // Brings the stored text into the field, from which AcceptInput below takes it again. A
        // missing key skips this and leaves the field unchanged.
        SetFieldText(CurrentText);
        fireSetWert();
    }
    AcceptInput();
    return result;
}

void TFP_Str_Edit::WebSubmit(const AnsiString& value)
{
    // The text goes into the field because AcceptInput takes CurrentText from there.
    SetFieldText(value);
    fireSetWert();
    AcceptInput();
}

} // namespace mx
