/*
 * Two operated panel elements turn user input into values. The joystick keeps no separate position
 * value: the place of its knob widget is the state, so mouse, wheel, keys, hotkeys, page clicks
 * and loaded settings all end in SetKnobPixel, and GetPosition converts that place back to
 * percent. Knob pixels count y upwards from the bottom edge, unlike Qt's widget coordinates. The
 * pixel ranges must match the current size before a conversion, which ensureLayout sees to. The
 * thumbwheel has no position at all; its inputs end in RollUp or RollDown, which append a step to
 * RollEvents and shift the drawn knurl.
 */
#include "panel/joystick.h"

#include <algorithm>

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "core/colors.h"
#include "core/grundbt.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/operated_element.h"
#include "panel/leds.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TFPJoystick)
MX_CLASS_IMPL(TFPRaendel)

namespace {

constexpr std::uint32_t kWebReturnMs = 250;

// The line is a plain child widget, owned by its parent. It lets mouse events through, so a press
// on it reaches the element, and it needs autofill because a bare child widget would not paint its
// palette background.
QWidget* makeLine(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 0));
    line->setPalette(pal);
    return line;
}

} // namespace

TKnopf::TKnopf(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TKnopf::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(WinColor(KnobColour));
    p.setBrush(WinColor(KnobColour));
    p.drawEllipse(QRect(QPoint(0, 0), QPoint(width() - 1, height() - 1)));
    p.setPen(QColor(255, 255, 255));
    p.setBrush(QColor(255, 255, 255));
    // A white highlight in the upper left quarter; for the 15 pixel knob its rectangle runs from 2
    // to 6 in both directions.
    p.drawEllipse(QRect(QPoint(2, 2), QPoint(width() / 2 - 1, height() / 2 - 1)));
}

// ---- joystick
// -----------------------------------------------------------------------------------------------

TFPJoystick::TFPJoystick()
{
    BevelOuter = bvRaised;
    BevelInner = bvLowered;
    BevelWidth = 1;
    BorderWidth = 6;
    BackgroundFromPanel = false;
    StoreHintergrundFarbe(0);
    // The children must exist before the ranges are computed and the knob is placed, since
    // SetKnobPixel moves all three of them.
    HorizontalLine = makeLine(this);
    VerticalLine = makeLine(this);
    Knob = new TKnopf(this);
    Knob->resize(15, 15);
    Knob->setCursor(Qt::PointingHandCursor);
    resize(96, 96);
    ComputeRanges();
    Hint = "Joystick";
    setFocusPolicy(Qt::StrongFocus);
    CreateHotkeys(
        10, [this](THotkey& h) { HotkeyPress(h); }, [this](THotkey& h) { HotkeyRelease(h); });
    // The position in this list is the ListIndex that HotkeyPress and HotkeyRelease test, and
    // entries 3 to 10 follow the row order of kDirections. A change here must be made there too.
    HotkeyNames = {" ---", "= NUL", "= RST", "= N", "= NW", "= W", "= SW", "= S", "= SE", "= E", "= NE"};
    ResetToDefault();
}

TFPJoystick::~TFPJoystick() = default;

// Records the size the ranges belong to, which ensureLayout compares later. The margin of 10
// leaves room for half the 15 pixel knob, so it stays inside the frame at full deflection.
void TFPJoystick::ComputeRanges()
{
    m_layoutSize = size();
    const int f = FrameWidth(), w = width(), h = height();
    XMin = f + 10;
    XMax = w - f - 10;
    YMin = f + 10;
    YMax = h - f - 10;
}

void TFPJoystick::ensureLayout()
{
    // ResetToDefault comes back here through SetPosition and SetKnobPixel. The recursion ends
    // because ComputeRanges has already stored the new size, so it must run first. The knob goes
    // to the preset, as its old pixel place means nothing in the new ranges.
    if (size() != m_layoutSize) {
        ComputeRanges();
        ResetToDefault();
    }
}

void TFPJoystick::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    ensureLayout();
}

// Maps -100 to the lower limit and 100 to the upper one, without clamping. With XMin 18 and XMax
// 78, 50 percent gives 150 / 200 * 60 + 18 = 63.
QPoint TFPJoystick::PercentToPixel(QPoint p) const
{
    return QPoint(RoundEven32((p.x() + 100) / 200.0L * (XMax - XMin) + XMin),
                  RoundEven32((p.y() + 100) / 200.0L * (YMax - YMin) + YMin));
}

QPoint TFPJoystick::CentrePixel() const
{
    return QPoint(RoundEven32(XMin + (XMax - XMin) / 2.0L), RoundEven32(YMin + (YMax - YMin) / 2.0L));
}

QPoint TFPJoystick::PixelToPercent(QPoint q) const
{
    // The centre is tested by pixel because an odd range has no pixel exactly at 0 percent. With
    // limits 18 and 79 the middle 48.5 rounds to 48, which the formula alone would turn into -2
    // percent. The test for equal limits avoids a division by zero.
    const QPoint c = CentrePixel();
    auto axis = [](int v, int lo, int hi, int centre) {
        if (v == centre || hi == lo)
            return 0;
        return RoundEven32(Extended(v - lo) / (hi - lo) * 200 - 100);
    };
    return QPoint(axis(q.x(), XMin, XMax, c.x()), axis(q.y(), YMin, YMax, c.y()));
}

void TFPJoystick::SetKnobPixel(QPoint q)
{
    // A hidden widget may have been resized without its event having arrived, so the ranges are
    // checked before they are used for clamping.
    ensureLayout();
    const int h = height();
    // With the minimum applied last, an element too small for its margins, where YMax lies below
    // YMin, still gives a defined result: YMin.
    const int y = std::max(YMin, std::min(q.y(), YMax));
    const int x = std::max(XMin, std::min(q.x(), XMax));
    // The flip h - y turns the upward count into widget coordinates. The knob is placed by its top
    // left corner, half its size away from the centre; GetKnobPixel undoes exactly these steps
    // with the same integer halves, so a place read back is the place set.
    Knob->move(x - Knob->width() / 2, h - y - Knob->height() / 2);
    HorizontalLine->setGeometry(XMin, h - y, std::max(0, XMax - XMin), 1);
    VerticalLine->setGeometry(x, YMin, 1, std::max(0, YMax - YMin));
}

QPoint TFPJoystick::GetKnobPixel() const
{
    return QPoint(Knob->x() + Knob->width() / 2, height() - Knob->y() - Knob->height() / 2);
}

void TFPJoystick::SetPosition(QPoint percent)
{
    SetKnobPixel(PercentToPixel(percent));
}

QPoint TFPJoystick::GetPosition()
{
    ensureLayout();
    // Taken before the possible return below, so a reader that polls late still sees the web
    // position once.
    const QPoint pos = PixelToPercent(GetKnobPixel());
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
    // 0x00000100 it is 272, which is over the limit.
    if (WebActionTime != 0 && std::uint32_t(GetClock().TickCount() - WebActionTime) > kWebReturnMs) {
        if (AutoReturn)
            ResetToDefault();
        // Cleared without AutoReturn too, so one web action is timed out just once and the knob
        // then stays where it was put.
        WebActionTime = 0;
    }
    return pos;
}

void TFPJoystick::ResetToDefault()
{
    SetPosition(Preset);
}

void TFPJoystick::HotkeyPress(THotkey& hk)
{
    // Percent pairs by list index, y positive upwards: index 4 (NW) is (-100, 100). Rows 0 and 2
    // are placeholders, because index 0 does nothing and index 2 goes to the preset, which need
    // not be the centre that index 1 selects.
    static constexpr int kDirections[11][2] = {{0, 0},    {0, 0},   {0, 0},     {0, 100}, {-100, 100}, {-100, 0},
                                               {-100, -100}, {0, -100}, {100, -100}, {100, 0}, {100, 100}};
    const int i = hk.ListIndex();
    if (i == 2)
        ResetToDefault();
    else if (i == 1 || (i >= 3 && i <= 10))
        SetPosition(QPoint(kDirections[i][0], kDirections[i][1]));
}

void TFPJoystick::HotkeyRelease(THotkey& hk)
{
    const int i = hk.ListIndex();
    // Index 2 is left out, since its press has already put the knob on the preset.
    if ((i == 1 || (i >= 3 && i <= 10)) && AutoReturn)
        ResetToDefault();
}

// ---- joystick input
// ---------------------------------------------------------------------------------------------

void TFPJoystick::mousePressEvent(QMouseEvent* e)
{
    // Only the knob takes presses; elsewhere the element only takes the focus.
    if (!Knob->geometry().contains(e->position().toPoint())) {
        TFP_Element::mousePressEvent(e);
        return;
    }
    // The left button alone starts a drag, but a press of another button on the knob still sets
    // KnobHeld, so its release also triggers the automatic return.
    if (e->button() == Qt::LeftButton)
        Dragging = true;
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    KnobHeld = true;
    e->accept();
}

void TFPJoystick::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!Dragging)
        return;
    const QPoint pos = e->position().toPoint();
    // From here on y counts upwards, as CentrePixel and SetKnobPixel expect.
    QPoint q(pos.x(), height() - pos.y());
    if (CentreDetent) {
        const QPoint c = CentrePixel();
        // Each axis snaps on its own within 4 pixels of the centre: with the centre at 48, 52
        // becomes 48 and 53 stays. The knob can therefore slide along one centre line.
        if (std::abs(q.y() - c.y()) < 5)
            q.setY(c.y());
        if (std::abs(q.x() - c.x()) < 5)
            q.setX(c.x());
    }
    // The round trip through percent puts the knob on whole percent steps, which matters when the
    // range is wider than 200 pixels. A pointer outside the field gives more than 100 percent
    // here, and SetKnobPixel clamps it.
    SetKnobPixel(PercentToPixel(PixelToPercent(q)));
}

void TFPJoystick::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // A press beside the knob sets neither flag, so its release must not send the knob back to the
    // preset.
    if (!KnobHeld && !Dragging)
        return;
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton)
        Dragging = false;
    if (AutoReturn)
        ResetToDefault();
    KnobHeld = false;
}

void TFPJoystick::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    // An event moves the knob by one pixel however large its delta is; Shift selects the x axis.
    // The wheel and the keys do not trigger the automatic return, so they can hold a deflection
    // even with AutoReturn on.
    const int d = dy > 0 ? 1 : dy < 0 ? -1 : 0;
    QPoint q = GetKnobPixel();
    if (e->modifiers() & Qt::ShiftModifier)
        q.rx() += d;
    else
        q.ry() += d;
    SetKnobPixel(q);
    e->accept();
}

void TFPJoystick::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    QPoint q = GetKnobPixel();
    // A reference into q, so the cases below change the chosen coordinate in place. Stepping past
    // a limit is harmless because SetKnobPixel clamps.
    int& axis = shift ? q.rx() : q.ry();
    switch (e->key()) {
    case Qt::Key_PageUp:
        ++axis;
        break;
    case Qt::Key_PageDown:
        --axis;
        break;
    case Qt::Key_End:
        // End is the right or upper limit and Home the left or lower one, as y counts upwards.
        axis = shift ? XMax : YMax;
        break;
    case Qt::Key_Home:
        axis = shift ? XMin : YMin;
        break;
    default:
        SetKnobPixel(q);
        TFP_Element::keyPressEvent(e);
        return;
    }
    SetKnobPixel(q);
    e->accept();
}

void TFPJoystick::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    if (hasFocus())
        PaintFocusMark(p);
}

// ---- joystick settings, web, stream, dialog
// ---------------------------------------------------------------------

void TFPJoystick::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    // Reading the position can also carry out a due return after a web action; the values written
    // are those from before it.
    const QPoint pos = GetPosition();
    file.WriteInteger(section, QStringLiteral("ValueX"), pos.x());
    file.WriteInteger(section, QStringLiteral("ValueY"), pos.y());
}

bool TFPJoystick::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly)
        return file.ValueExists(section, QStringLiteral("ValueX")) &&
               file.ValueExists(section, QStringLiteral("ValueY"));
    // The current position serves as the default, so an axis missing from the file keeps its
    // value. Stored values beyond 100 percent end at the range limit.
    const QPoint pos = GetPosition();
    SetPosition(QPoint(file.ReadInteger(section, QStringLiteral("ValueX"), pos.x()),
                       file.ReadInteger(section, QStringLiteral("ValueY"), pos.y())));
    return true;
}

void TFPJoystick::WriteHtmlExtra(QStringList& lines)
{
    const int w = width(), h = height();
    std::vector<AnsiString> areas;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            // The edges are rounded from the full size instead of adding up a rounded cell width,
            // so neighbouring areas share their edges and the last ones end at the element's
            // border. At a width of 96 the columns start at 0, 19, 38, 58 and 77.
            const int x1 = RoundEven32(c * w / 5.0L), y1 = RoundEven32(r * h / 5.0L);
            const int x2 = RoundEven32((c + 1) * w / 5.0L), y2 = RoundEven32((r + 1) * h / 5.0L);
            // Codes run row by row from 100 at the top left to 124 at the bottom right; WebAction
            // decodes the same numbering.
            areas.push_back(HtmlAreaRect(100 + 5 * r + c, QRect(x1, y1, x2 - x1, y2 - y1), ""));
        }
    WriteImageMap(*this, lines, areas);
}

void TFPJoystick::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

void TFPJoystick::WriteHtmlDetails(QStringList& lines)
{
    WriteImageMapDetails(*this, lines);
}

void TFPJoystick::WebAction(std::uint8_t code)
{
    // Only the 25 areas of the page; other codes are not the joystick's.
    if (code < 100 || code > 124)
        return;
    const std::uint32_t now = GetClock().TickCount();
    WebActionTime = now == 0 ? 1 : now; // 0 means "none pending"
    const int k = code - 100;
    // Columns and rows become steps of 50 percent around the centre, with the row negated because
    // row 0 is at the top. Code 107 gives k = 7, column 2 and row 1, so the position is (0, 50).
    SetPosition(QPoint((k % 5 - 2) * 50, -(k / 5 - 2) * 50));
}

// The order and width of these fields are the stored format: height comes before width, and
// LoadElementData must read them in the same sequence.
void TFPJoystick::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw16(w, height());
    WriteRaw16(w, width());
    w.WriteInteger(Preset.x());
    w.WriteInteger(Preset.y());
    w.WriteBoolean(CentreDetent);
    w.WriteBoolean(AutoReturn);
    w.WriteInteger(Knob->KnobColour);
}

void TFPJoystick::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int h = ReadRaw16(r);
    const int w = ReadRaw16(r);
    const AnsiString preset = TranslateU("Vorgabe");
    const int px = ReadChoice(r, -100, 100, UnknownChoice::Refuse, preset + " [X]");
    const int py = ReadChoice(r, -100, 100, UnknownChoice::Refuse, preset + " [Y]");
    Preset = QPoint(px, py);
    CentreDetent = r.ReadBoolean();
    AutoReturn = r.ReadBoolean();
    Knob->KnobColour = r.ReadInteger();
    resize(std::max(0, w), std::max(0, h));
    // Done by hand because resize does nothing for an unchanged size and reaches a hidden widget
    // late, while the knob must move to the newly read preset in any case.
    ComputeRanges();
    ResetToDefault();
    Knob->update();
    update();
}

int TFPJoystick::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18175;
    // The page edits plain integers, so the preset is copied out and put back after the dialog.
    // The knob itself is not moved; a new preset shows at the next reset.
    int px = Preset.x(), py = Preset.y();
    page.AddColorRow(TranslateU("Farbe"), Knob->KnobColour);
    if (!BackgroundFromPanel)
        AddBackgroundColourRow(page, *this);
    page.AddSpinRow(TranslateU("Vorgabe") + " [X]", px, -100, 100, 64);
    page.AddSpinRow(TranslateU("Vorgabe") + " [Y]", py, -100, 100, 64);
    page.AddCheckRow(TranslateU("Mittelstellung einrastend"), CentreDetent);
    page.AddCheckRow(TranslateU("Automatische Rückstellung"), AutoReturn);
    AddHotkeyAndOptionRows(page, *this, false);
    const int result = page.ShowModal();
    Preset = QPoint(px, py);
    Knob->update();
    update();
    return result;
}

// ---- thumbwheel
// ---------------------------------------------------------------------------------------------

TFPRaendel::TFPRaendel()
{
    BevelOuter = bvLowered;
    BevelInner = bvNone;
    BevelWidth = 1;
    BorderWidth = 1;
    FrameColourFromPanel = false;
    SetFrameColor(0);
    BackgroundFromPanel = false;
    StoreHintergrundFarbe(0x808080);
    setCursor(Qt::PointingHandCursor);
    resize(16, 32);
    Hint = Lang3("Einstellrad", "Thumbwheel", "Molette");
    setFocusPolicy(Qt::StrongFocus);
    CreateHotkeys(10, [this](THotkey& h) { HotkeyAction(h); });
    // HotkeyAction tests these positions: 1 rolls up, 2 rolls down.
    HotkeyNames = {" ---", "= INC", "= DEC"};
}

TFPRaendel::~TFPRaendel() = default;

void TFPRaendel::KnurlForward()
{
    if (++KnurlOffset == KnurlSpacing)
        KnurlOffset = 0;
    update();
}

void TFPRaendel::KnurlBack()
{
    if (--KnurlOffset < 1)
        KnurlOffset = KnurlSpacing;
    update();
}

// Queues the step first and then moves the picture. Up means to the right on a horizontal wheel
// and towards the top on a vertical one, where coordinates shrink, so the orientations use
// opposite knurl helpers. RollDown mirrors this.
void TFPRaendel::RollUp()
{
    RollEvents.push_back(TWheelEvent{true});
    if (Waagerecht)
        KnurlForward();
    else
        KnurlBack();
}

void TFPRaendel::RollDown()
{
    RollEvents.push_back(TWheelEvent{false});
    if (Waagerecht)
        KnurlBack();
    else
        KnurlForward();
}

void TFPRaendel::HotkeyAction(THotkey& hk)
{
    if (hk.ListIndex() == 1)
        RollUp();
    else if (hk.ListIndex() == 2)
        RollDown();
}

void TFPRaendel::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int f = FrameWidth(), w = width(), h = height();
    if (!GetBisteTransparent()) {
        const TColor bg = HintergrundFarbe();
        const TColor light = ScaleColor(bg, 1.8);
        const bool on = GradientsEnabled();
        if (Waagerecht) {
            // Two gradients meet at the middle, from the background colour to its scaled tone and
            // back, which makes the flat area look like a rounded wheel.
            FillGradientRect(p, TRect{f, f, w / 2, h - f}, bg, on, true, light);
            FillGradientRect(p, TRect{w / 2, f, w - f, h - f}, light, on, true, bg);
        } else {
            FillGradientRect(p, TRect{f, f, w - f, h / 2}, bg, on, false, light);
            FillGradientRect(p, TRect{f, h / 2, w - f, h - f}, light, on, false, bg);
        }
    }
    // The knurl: lines across the rolling direction, shifted by the offset as the wheel turns.
    const int kw = w - 2 * f, kh = h - 2 * f;
    p.save();
    // The clip is set before the translation, so it is still in widget coordinates. It cuts off
    // the last line, which can lie beyond the area: with kh 28 the loop reaches a = 7 and draws at
    // 28 plus the offset.
    p.setClipRect(QRect(f, f, std::max(0, kw), std::max(0, kh)));
    p.translate(f, f);
    p.setPen(WinColor(KnurlColour));
    if (Waagerecht) {
        for (int a = 0; a <= kw / KnurlSpacing; ++a)
            p.drawLine(a * KnurlSpacing + KnurlOffset, 0, a * KnurlSpacing + KnurlOffset, kh);
    } else {
        for (int a = 0; a <= kh / KnurlSpacing; ++a)
            p.drawLine(0, a * KnurlSpacing + KnurlOffset, kw, a * KnurlSpacing + KnurlOffset);
    }
    // Brings back the untranslated, unclipped painter for the focus mark.
    p.restore();
    if (hasFocus())
        PaintFocusMark(p);
}

void TFPRaendel::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (e->button() == Qt::LeftButton)
        setCursor(Qt::BlankCursor);
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton)
        return;
    Dragging = true;
    const QPoint pos = e->position().toPoint();
    LastX = pos.x();
    LastY = pos.y();
    // Kept in widget coordinates for the whole drag, while LastX and LastY follow the pointer.
    PressPoint = pos;
}

void TFPRaendel::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!Dragging)
        return;
    const QPoint pos = e->position().toPoint();
    // One roll step per move event, whatever the distance.
    if (Waagerecht) {
        if (pos.x() < LastX)
            RollDown();
        else if (pos.x() > LastX)
            RollUp();
    } else {
        if (pos.y() < LastY)
            RollUp();
        else if (pos.y() > LastY)
            RollDown();
    }
    // Both are updated after a move across the rolling direction too, though such a move gives no
    // step.
    LastX = pos.x();
    LastY = pos.y();
}

void TFPRaendel::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    if (e->button() != Qt::LeftButton)
        return;
    // Cleared before the pointer is put back, so the move event this causes does not count as a
    // roll step.
    Dragging = false;
    // The pointer reappears where the drag began.
    QCursor::setPos(mapToGlobal(PressPoint));
    setCursor(Qt::PointingHandCursor);
}

void TFPRaendel::wheelEvent(QWheelEvent* e)
{
    const int dy = e->angleDelta().y();
    if (dy > 0)
        RollUp();
    else if (dy < 0)
        RollDown();
    e->accept();
}

void TFPRaendel::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_Home:
        RollUp();
        break;
    case Qt::Key_PageDown:
    case Qt::Key_End:
        RollDown();
        break;
    default:
        TFP_Element::keyPressEvent(e);
        return;
    }
    e->accept();
}

void TFPRaendel::WriteHtmlExtra(QStringList& lines)
{
    const int w = width(), h = height();
    // The up area is the right half of a horizontal wheel or the top half of a vertical one,
    // matching the drag direction. Subtracting the half gives the odd pixel to one side: a width
    // of 33 splits into 16 and 17, with no gap. Codes 4 and 5 are the ones WebAction handles.
    const QRect up = Waagerecht ? QRect(w / 2, 0, w - w / 2, h) : QRect(0, 0, w, h / 2);
    const QRect down = Waagerecht ? QRect(0, 0, w / 2, h) : QRect(0, h / 2, w, h - h / 2);
    WriteImageMap(*this, lines, {HtmlAreaRect(4, up, "UP"), HtmlAreaRect(5, down, "DOWN")});
}

void TFPRaendel::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

void TFPRaendel::WriteHtmlDetails(QStringList& lines)
{
    WriteImageMapDetails(*this, lines);
}

void TFPRaendel::WebAction(std::uint8_t code)
{
    if (code == 4)
        RollUp();
    else if (code == 5)
        RollDown();
}

void TFPRaendel::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw16(w, height());
    WriteRaw16(w, width());
    w.WriteInteger(KnurlColour);
    w.WriteBoolean(Waagerecht);
}

void TFPRaendel::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int h = ReadRaw16(r);
    const int w = ReadRaw16(r);
    KnurlColour = r.ReadInteger();
    Waagerecht = r.ReadBoolean();
    // The stored size already fits the stored orientation, so width and height are not swapped
    // here as they are after the dialog.
    resize(std::max(0, w), std::max(0, h));
    update();
}

int TFPRaendel::EditElementProperties()
{
    const bool wasHorizontal = Waagerecht;
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18135;
    page.AddColorRow(TranslateU("Rändelung"), KnurlColour);
    // The colour goes through a getter and setter pair, so a change runs through
    // SetHintergrundFarbe instead of writing a field directly.
    if (!BackgroundFromPanel && !GetBisteTransparent())
        page.AddColorRow(TranslateU("Rad"), VarRef<TColor>([this] { return HintergrundFarbe(); },
                                                          [this](const TColor& c) { SetHintergrundFarbe(c); }));
    page.AddCheckRow(TranslateU("Waagerecht"), Waagerecht);
    AddHotkeyAndOptionRows(page, *this, false);
    const int result = page.ShowModal();
    // Turning the wheel swaps its sides, so a 16 by 32 wheel becomes 32 by 16. The comparison with
    // the old value keeps an unchanged orientation from swapping them.
    if (Waagerecht != wasHorizontal)
        resize(height(), width());
    update();
    return result;
}

} // namespace mx
