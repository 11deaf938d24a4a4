/*
 * A text field fills the panel element, and an event filter watches its keys without taking them
 * away. From them it keeps the code of the last typed character in LastChar and the held state in
 * KeyHeld; the text itself is not saved with the settings. Colours are held by the element and
 * reach the field through applyColours, which has to run after either colour changes.
 */
#include "panel/keyboard_field.h"

#include <QKeyEvent>
#include <QPlainTextEdit>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/leds.h"
#include "panel/operated_element.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TTastatur)

TTastatur::TTastatur()
{
    Memo = new QPlainTextEdit(this);
    Memo->setFrameShape(QFrame::NoFrame);
    Memo->setTabChangesFocus(true); // Tab goes on to the next control, as in every multi-line field
    Memo->installEventFilter(this);
    // Key events arrive at the text field itself but mouse events at its viewport, so eventFilter
    // has to be installed on both.
    Memo->viewport()->installEventFilter(this);
    BevelInner = bvLowered;
    BevelWidth = 2;
    resize(128, 32);
    SetHintergrundFarbe(0xFFFFFF);
    Hint = Lang3("ASCII-Eingabefeld", "ASCII input field", "Entrée de saisie ASCII");
    setFocusPolicy(Qt::StrongFocus);
    // Focus given to the element lands in the text field, so typing works at once.
    setFocusProxy(Memo);
    CreateHotkeys(5, [this](THotkey& h) { HotkeyAction(h); });
    HotkeyNames = {" ---", "= CLR"};
    applyColours();
}

TTastatur::~TTastatur() = default;

void TTastatur::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    const int f = FrameWidth();
    // The field is inset by the frame width so that it does not cover the element's bevel.
    Memo->setGeometry(rect().adjusted(f, f, -f, -f));
}

void TTastatur::Clear()
{
    Memo->clear();
}

void TTastatur::HotkeyAction(THotkey& hk)
{
    if (hk.ListIndex() == 1)
        Clear();
}

void TTastatur::applyColours()
{
    QPalette pal = Memo->palette();
    pal.setColor(QPalette::Base, WinColor(HintergrundFarbe()));
    // System colours (top bit set) leave the field's own text colour.
    if (m_fontColour >= 0)
        pal.setColor(QPalette::Text, WinColor(m_fontColour));
    Memo->setPalette(pal);
}

void TTastatur::SetFontColour(TColor c)
{
    m_fontColour = c;
    applyColours();
}

void TTastatur::SetHintergrundFarbe(TColor c)
{
    TFP_Element::SetHintergrundFarbe(c);
    // The base class stores the colour in any case; the palette can follow only once the text
    // field exists.
    if (Memo)
        applyColours();
}

bool TTastatur::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == Memo || watched == Memo->viewport()) {
        if (e->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(e);
            // Keys without text, such as the arrows, leave LastChar and KeyHeld as they are. When
            // the text has several bytes the first one counts; Enter, for example, gives 13.
            const QByteArray text = QToAnsi(ke->text()).c_str();
            if (!text.isEmpty()) {
                LastChar = std::uint8_t(text.at(0));
                KeyHeld = true;
            }
        } else if (e->type() == QEvent::KeyRelease) {
            // Auto-repeat releases come between repeated presses: the key is still held.
            if (!static_cast<QKeyEvent*>(e)->isAutoRepeat())
                KeyHeld = false;
        } else if (e->type() == QEvent::MouseButtonDblClick) {
            DblClickEdit();
            // Handled here, so the text field does not also select a word. Key events fall through
            // to the base class instead, and the typed text still reaches the field.
            return true;
        }
    }
    return TFP_Element::eventFilter(watched, e);
}

void TTastatur::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    file.WriteInteger(AnsiToQ(prefix + "." + ElementName), QStringLiteral("Value"), LastChar);
}

bool TTastatur::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly)
        return file.ValueExists(section, QStringLiteral("Value"));
    // A missing entry keeps the current code, and the cast keeps the low 8 bits: 321 would become
    // 65.
    LastChar = std::uint8_t(file.ReadInteger(section, QStringLiteral("Value"), LastChar));
    return true;
}

// The sequence is the stored format and must match LoadElementData. Width comes before height
// here, the reverse of the joystick and the thumbwheel.
void TTastatur::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    const QFont f = Memo->font();
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
    w.WriteString(QToAnsi(f.family()));
    w.WriteInteger(std::int16_t(StoredWindowsFontHeight(f, m_readFontHeight)));
    WriteRaw8(w, FontStyleBits(f));
    WriteRaw32(w, m_fontColour);
    WriteRaw32(w, HintergrundFarbe());
}

void TTastatur::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int w = r.ReadInteger();
    const int h = r.ReadInteger();
    // The clamp keeps a negative or huge stored size from reaching resize.
    resize(std::clamp(w, 0, 32767), std::clamp(h, 0, 32767));
    QFont f = Memo->font();
    const AnsiString family = r.ReadString();
    // An empty family name keeps the field's present font; height and style are still applied to
    // it.
    if (!family.empty())
        f.setFamily(AnsiToQ(family));
    m_readFontHeight = std::int16_t(r.ReadInteger());
    ApplyWindowsFontHeight(f, m_readFontHeight);
    ApplyFontStyleBits(f, ReadFontStyleBits(r));
    Memo->setFont(f);
    const TColor fontColour = ReadRaw32(r);
    const TColor background = ReadRaw32(r);
    // A negative value is a system colour. It is not taken over, so the element keeps the text or
    // background colour it already has.
    if (fontColour >= 0)
        m_fontColour = fontColour;
    if (background >= 0)
        SetHintergrundFarbe(background);
    // Needed even after SetHintergrundFarbe: the text colour was set directly, and with a system
    // background nothing else has refreshed the palette.
    applyColours();
}

int TTastatur::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 0;
    // The page works on copies of font and text colour, so both reach the field only when the
    // dialog ends with kPropOk.
    QFont font = Memo->font();
    // A system colour shows as the colour it stands for and stays stored as such unless another is chosen.
    const TColor shown = m_fontColour >= 0 ? m_fontColour : ToWinColor(Memo->palette().color(QPalette::Text));
    TColor colour = shown;
    page.AddCaptionRow(TranslateU("Farbe"));
    page.AddColorRow(TranslateU("Text"), colour);
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    page.AddCaptionRow(TranslateU("Schriftart"));
    page.AddFontNameRow(TranslateU("Schriftart"), font);
    page.AddFontStyleRow(TranslateU("Stil"), font);
    AddHotkeyAndOptionRows(page, *this, false);
    const int result = page.ShowModal();
    if (result == kPropOk) {
        Memo->setFont(font);
        if (colour != shown)
            SetFontColour(colour);
    }
    update();
    return result;
}

} // namespace mx
