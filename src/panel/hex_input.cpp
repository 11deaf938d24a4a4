/*
 * Keeps one integer and shows it as a single digit, with two small buttons laid out beneath it.
 * Buttons, wheel, keys, hot keys, web codes and loading all end in SetStand, which applies the
 * wrap and asks for a repaint; Paint later turns the number into a character. Colour and
 * transparency changes also reach the button captions, so both buttons must exist before a colour
 * is set. The project stream carries the preset, from which loading starts, while the settings
 * file carries the current value.
 */
#include "panel/hex_input.h"

#include <algorithm>

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/operated_element.h"
#include "panel/leds.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(THexInput)

namespace {

QPushButton* makeButton(QWidget* parent, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    // The element itself must hold the keyboard focus, because Paint tests hasFocus() on it. A
    // button that took the focus on a click would lose that highlight.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->resize(14, 14);
    return b;
}

} // namespace

THexInput::THexInput()
{
    BevelOuter = bvLowered;
    BevelWidth = 1;
    resize(27, 41);
    PlusButton = makeButton(this, "+");
    PlusButton->move(0, 27);
    MinusButton = makeButton(this, "-");
    MinusButton->move(13, 27);
    // With this as context object, Qt drops the connection when the element is destroyed, so the
    // captured pointer is not used afterwards.
    connect(PlusButton, &QPushButton::clicked, this, [this] { StepUp(); });
    connect(MinusButton, &QPushButton::clicked, this, [this] { StepDown(); });
    StoreHintergrundFarbe(0);
    // Sets the palettes of both buttons, so it has to follow their creation.
    SetZeichenFarbe(0x00FF00);
    Hint = Lang3("Einsteller (HEX)", "HEX selector", "Sélecteur HEX");
    setFocusPolicy(Qt::StrongFocus);
    CreateHotkeys(10, [this](THotkey& h) { HotkeyAction(h); });
    // The position in this list is the case number in HotkeyAction: entry 1 sets 0, entry 3 sets
    // the preset, entry 5 steps down. Reorder both together.
    HotkeyNames = {" ---", "= MIN", "= MAX", "= RST", "= INC", "= DEC"};
    // Replaces the provisional button sizes and positions above with ones derived from the
    // element's size and frame.
    layoutButtons();
}

THexInput::~THexInput() = default;

// 9 gives '9', 10 gives 'A' and 15 gives 'F'. There is no range check here, so the caller has to
// keep v within 0..15, as Paint does.
char THexInput::DigitOf(int v)
{
    return v < 10 ? char('0' + v) : char('A' + (v - 10));
}

void THexInput::SetStand(int v)
{
    // Only a step across an end wraps. Other values stay as they come (a preset of 12 in the range 0..9, a
    // settings file's value), so the component outputs them unchanged.
    const int top = Top();
    // With the range 0..9, -1 becomes 9 and 10 becomes 0, while 11 stays 11. With 0..15, it is 16
    // that becomes 0.
    if (v == -1)
        v = top;
    else if (v == top + 1)
        v = 0;
    m_stand = v;
    update();
}

void THexInput::SetZeichenFarbe(TColor c)
{
    m_zeichenFarbe = c;
    // The captions follow the digit colour only while the element is transparent; otherwise they
    // are black.
    const QColor caption = GetBisteTransparent() ? WinColor(c) : QColor(0, 0, 0);
    for (QPushButton* b : {PlusButton, MinusButton}) {
        QPalette pal = b->palette();
        pal.setColor(QPalette::ButtonText, caption);
        b->setPalette(pal);
    }
    update();
}

void THexInput::SetBisteTransparent(bool b)
{
    TFP_Element::SetBisteTransparent(b);
    PlusButton->setFlat(b);
    MinusButton->setFlat(b);
    // The colour is unchanged, but the caption colour depends on the transparency just set and has
    // to be worked out again.
    SetZeichenFarbe(m_zeichenFarbe);
}

void THexInput::takeFocus()
{
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
}

// Takes the focus before the step, so wheel turns, button clicks and web actions all move the
// focus to an enabled, visible element.
void THexInput::StepUp()
{
    takeFocus();
    SetStand(m_stand + 1);
}

void THexInput::StepDown()
{
    takeFocus();
    SetStand(m_stand - 1);
}

// Calls SetStand directly instead of StepUp and StepDown, so a hot key changes the digit without
// pulling the focus away from another control.
void THexInput::HotkeyAction(THotkey& hk)
{
    switch (hk.ListIndex()) {
    case 1:
        SetStand(0);
        break;
    case 2:
        SetStand(Top());
        break;
    case 3:
        SetStand(PresetValue);
        break;
    case 4:
        SetStand(m_stand + 1);
        break;
    case 5:
        SetStand(m_stand - 1);
        break;
    default:
        break;
    }
}

void THexInput::ResetToDefault()
{
    SetStand(PresetValue);
}

// ---- layout and painting
// ------------------------------------------------------------------------------------

void THexInput::layoutButtons()
{
    const int f = FrameWidth(), w = width(), h = height();
    // Two buttons share the inner width, and a button is square unless the height is too small.
    // With a frame of 1 and a size of 27 by 41, bw is 25 / 2 - 1 = 11 and bh is 11; "-" starts at
    // x 2, "+" at x 14, both at y 29. The limits at 0 keep a tiny element from giving negative
    // sizes.
    const int bw = std::max(0, (w - 2 * f) / 2 - 1);
    const int bh = std::max(0, h - 2 * f > bw ? bw : h - 2 * f);
    MinusButton->setGeometry(f + 1, h - f - bh, bw, bh);
    PlusButton->setGeometry(f + bw + 2, h - f - bh, bw, bh);
    for (QPushButton* b : {PlusButton, MinusButton}) {
        QFont font = b->font();
        // bh can be 0, but Qt accepts only pixel sizes above 0.
        font.setPixelSize(std::max(1, bh));
        b->setFont(font);
    }
}

void THexInput::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    layoutButtons();
}

void THexInput::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int f = FrameWidth(), w = width(), h = height(), bh = PlusButton->height();
    const bool focused = hasFocus();
    const QColor brush = focused ? palette().color(QPalette::Highlight) : WinColor(HintergrundFarbe());
    // The focus colour is filled even on a transparent element, as it marks the focus. The second
    // point is inclusive: with height 41, frame 1 and buttons 11 high the fill ends at row 27,
    // leaving row 28 free above the buttons at 29.
    if (focused || !GetBisteTransparent())
        p.fillRect(QRect(QPoint(f, f), QPoint(w - f - 1, h - bh - 1 - f - 1)), brush);
    // DigitChar changes here and not in SetStand, so it follows a new value only after the next
    // paint.
    if (m_stand >= 0 && m_stand <= 15)
        DigitChar = DigitOf(m_stand);
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(std::max(1, h - 2 * f - bh));
    const QString text(QChar::fromLatin1(DigitChar));
    // A field narrower than its digit draws it smaller, whole, a pixel clear of each side.
    FitFontToWidth(font, w - 2 * f - 2, [&text](const QFont& candidate) {
        return QFontMetrics(candidate).horizontalAdvance(text);
    });
    p.save();
    p.setFont(font);
    p.setPen(focused ? palette().color(QPalette::HighlightedText) : WinColor(m_zeichenFarbe));
    const QFontMetrics fm(font);
    const int x = (w - fm.horizontalAdvance(text)) / 2;
    // Centres the line in the space above the buttons. drawText expects the baseline, hence the
    // ascent added to this top edge.
    const int y = f + (h - 2 * f - bh) / 2 - fm.height() / 2;
    p.drawText(QPoint(x, y + fm.ascent()), text);
    p.restore();
    if (focused)
        PaintFocusMark(p);
}

// ---- input
// --------------------------------------------------------------------------------------------------

void THexInput::wheelEvent(QWheelEvent* e)
{
    // One event makes one step, however large the delta. A purely horizontal turn gives 0 and no
    // step, but is still accepted so that it does not travel on to the parent.
    const int dy = e->angleDelta().y();
    if (dy > 0)
        StepUp();
    else if (dy < 0)
        StepDown();
    e->accept();
}

void THexInput::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageUp:
        StepUp();
        break;
    case Qt::Key_PageDown:
        StepDown();
        break;
    case Qt::Key_End:
        SetStand(Top());
        break;
    case Qt::Key_Home:
        SetStand(0);
        break;
    default:
        // Returns without the accept below, leaving it to the base class whether the key counts as
        // handled.
        TFP_Element::keyPressEvent(e);
        return;
    }
    e->accept();
}

// ---- settings and web
// -------------------------------------------------------------------------------------------

void THexInput::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    // Writes the number and not the shown character, so a value outside 0..15 is stored as it is.
    file.WriteInteger(AnsiToQ(prefix + "." + ElementName), QStringLiteral("Value"), m_stand);
}

bool THexInput::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly)
        return file.ValueExists(section, QStringLiteral("Value"));
    // The current value is passed as the fallback. Outside the check mode the result is true
    // whether or not the key exists.
    SetStand(file.ReadInteger(section, QStringLiteral("Value"), m_stand));
    return true;
}

void THexInput::WriteHtmlExtra(QStringList& lines)
{
    std::vector<AnsiString> areas;
    // The codes 4 and 5 are the ones WebAction understands. In an HTML image map the first
    // matching area wins, so the buttons have to come before the area covering the whole element.
    areas.push_back(HtmlAreaRect(4, ChildClientRect(PlusButton), QToAnsi(PlusButton->toolTip())));
    areas.push_back(HtmlAreaRect(5, ChildClientRect(MinusButton), QToAnsi(MinusButton->toolTip())));
    areas.push_back(HtmlAreaRect(0, rect(), Hint));
    WriteImageMap(*this, lines, areas);
}

void THexInput::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

void THexInput::WriteHtmlDetails(QStringList& lines)
{
    WriteImageMapDetails(*this, lines);
}

void THexInput::WebAction(std::uint8_t code)
{
    if (code == 4)
        StepUp();
    else if (code == 5)
        StepDown();
}

// ---- project stream
// ---------------------------------------------------------------------------------------------

void THexInput::SaveElementData(TWriter& w)
{
    // The order of these writes is the file format: LoadElementData must read the same fields in
    // the same order.
    TFP_Element::SaveElementData(w);
    WriteRaw32(w, m_zeichenFarbe);
    WriteRaw32(w, HintergrundFarbe());
    w.WriteInteger(PresetValue);
    w.WriteBoolean(DecimalMode);
}

void THexInput::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    m_zeichenFarbe = ReadRaw32(r);
    StoreHintergrundFarbe(ReadRaw32(r));
    PresetValue = r.ReadInteger();
    // The preset is taken before the range: a preset of 10 with the range 0..9 stays 10 ("A") like any other
    // preset above 9, instead of wrapping to 0 as a step past 9 would.
    SetStand(PresetValue);
    // Streams before version 3 end without this flag; reading it there would consume bytes that
    // belong to whatever follows. DecimalMode then keeps its value.
    if (version >= 3)
        DecimalMode = r.ReadBoolean();
    // The field was filled directly above; this call brings the colour to the button captions,
    // after the base class has loaded its part.
    SetZeichenFarbe(m_zeichenFarbe);
    layoutButtons();
    update();
}

// ---- properties
// ---------------------------------------------------------------------------------------------

int THexInput::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18120;
    // The combo row works with a list index, 0 for 0..9 and 1 for 0..15, which is turned back into
    // DecimalMode after the dialog.
    int range = DecimalMode ? 0 : 1;
    // The spin row keeps a preset read from a file outside 0..15 when the user leaves it alone.
    int preset = PresetValue;
    page.AddColorRow(TranslateU("Farbe"),
                     VarRef<TColor>([this] { return m_zeichenFarbe; }, [this](const TColor& c) { SetZeichenFarbe(c); }));
    if (!BackgroundFromPanel)
        AddBackgroundColourRow(page, *this);
    page.AddComboRow(TranslateU("Bereich"), range, {"0..9", "0..15"}, 64);
    page.AddSpinRow(TranslateU("Vorgabe"), preset, 0, 15, 64);
    AddHotkeyAndOptionRows(page, *this, false);
    const int result = page.ShowModal();
    // Changes the preset alone; the current digit stays until a reset, a hot key or the next load
    // applies it.
    PresetValue = preset;
    // Only the range changes: a digit beyond the new range stays as it is, like any other value not reached
    // by a step.
    DecimalMode = range == 0;
    update();
    return result;
}

} // namespace mx
