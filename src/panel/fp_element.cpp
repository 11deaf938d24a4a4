/*
 * Gives panel elements their common behaviour: frame and background painting, the cascade of start
 * positions, hot keys, the project stream record and the blocking of input. A paint first takes
 * over the panel's colours through FollowPanelColour, then draws the frame from outside to inside
 * and fills what FrameWidth leaves. Saving takes over the same colours, and loading must read the
 * fields in the order in which saving writes them. Blocking works through an event filter that the
 * element owns while it is disabled. The frame dialog is a replaceable service shared by the
 * elements.
 */
#include "panel/fp_element.h"

#include <cmath>
#include <limits>

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "core/colors.h"
#include "core/component.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/state_sections.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/frame_widths.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TFP_Element)

namespace {

// The service lives in a function-local static, so it exists from the first call on, whatever the
// order in which other globals are initialised.
FrameDialogService& frameDialog()
{
    static FrameDialogService s;
    return s;
}

// Swallows the input of a blocked element and of every child it has or gets. A window the element owns (its
// properties dialog) is not part of the element on the panel and keeps its input. The release of a button held as
// the blocking begins (a slider held while the run stops) still passes: only the widget that took the press gets
// it, and without it that widget would go on dragging.
class InputBlockerFilter : public QObject {
public:
    // As a QObject child of the element, the filter is deleted with it if the element is destroyed
    // while still blocked. The held buttons are recorded once, here.
    explicit InputBlockerFilter(QWidget* element)
        : QObject(element), m_element(element), m_releases(QGuiApplication::mouseButtons())
    {
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() != m_element->window())
            return false;
        switch (e->type()) {
        // A child added during the block gets the filter too, together with its own descendants.
        // The event itself goes on, since it is no input.
        case QEvent::ChildAdded: {
            auto* ce = static_cast<QChildEvent*>(e);
            if (ce->child()->isWidgetType())
                install(ce->child());
            return false;
        }
        case QEvent::MouseButtonRelease: {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(e)->button();
            // Each held button lets one release through and then loses its bit. Later releases of
            // that button are swallowed, just as their presses are.
            if (m_releases & button) {
                m_releases &= ~button;
                return false;
            }
            e->accept();
            return true;
        }
        // Returning true keeps the event from the widget; accepting it also keeps Qt from offering
        // it to the parent widget.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
            e->accept();
            return true;
        // Paint, resize, focus and other events pass, so a blocked element still draws itself and
        // can lose the focus.
        default:
            return false;
        }
    }

    // Walks the widget tree recursively. Installing the same filter twice on an object does not
    // double it, as Qt then only moves it to the front.
    void install(QObject* root)
    {
        root->installEventFilter(this);
        for (QObject* child : root->children())
            if (child->isWidgetType())
                install(child);
    }
    void remove(QObject* root)
    {
        root->removeEventFilter(this);
        for (QObject* child : root->children())
            if (child->isWidgetType())
                remove(child);
    }

private:
    QWidget* m_element;
    Qt::MouseButtons m_releases;
};

// Edges of a rectangle in which r and b lie one past the last pixel, as in a VCL rectangle.
// QRect's corner points are inclusive, hence the "- 1" where one is built from it.
struct Rect4 {
    int l, t, r, b;
};

// The bevel of a VCL panel: `width` rings, top-left in one colour, bottom-right in the other.
void frame3D(QPainter& p, Rect4& rc, const QColor& topLeft, const QColor& bottomRight, int width)
{
    // Each ring shrinks rc by one pixel per side, so the caller's next band starts inside this
    // one: 0..10 with width 2 leaves 2..8. The loop ends early when the rectangle is used up. The
    // bottom-right lines come last and therefore own the two shared corners.
    for (int i = 0; i < width && rc.r > rc.l && rc.b > rc.t; ++i) {
        p.fillRect(QRect(QPoint(rc.l, rc.t), QPoint(rc.r - 1, rc.t)), topLeft);
        p.fillRect(QRect(QPoint(rc.l, rc.t), QPoint(rc.l, rc.b - 1)), topLeft);
        p.fillRect(QRect(QPoint(rc.l, rc.b - 1), QPoint(rc.r - 1, rc.b - 1)), bottomRight);
        p.fillRect(QRect(QPoint(rc.r - 1, rc.t), QPoint(rc.r - 1, rc.b - 1)), bottomRight);
        ++rc.l;
        ++rc.t;
        --rc.r;
        --rc.b;
    }
}

const QColor kBtnHighlight(255, 255, 255);
const QColor kBtnShadow(128, 128, 128);

// Kinds other than raised and lowered draw nothing and leave rc as it is, which agrees with
// FrameWidth adding nothing for bvNone.
void bevel(QPainter& p, Rect4& rc, int kind, int width)
{
    if (kind == bvRaised)
        frame3D(p, rc, kBtnHighlight, kBtnShadow, width);
    else if (kind == bvLowered)
        frame3D(p, rc, kBtnShadow, kBtnHighlight, width);
}

} // namespace

QString FrameBackgroundCaption()
{
    return Lang3Q("Rahmen & Hintergrund", "Frame & Background", "Cadre & Fond");
}

AnsiString InnerFrameCaption()
{
    return Lang3("Innerer Rand", "Inner frame", "Bordure intérieur");
}

AnsiString OuterFrameCaption()
{
    return Lang3("Äusserer Rand", "Outer frame", "Bordure externe");
}

AnsiString FrameWidthCaption()
{
    return Lang3("Randbreite", "Frame width", "Largeur bordure");
}

AnsiString BevelWidthCaption()
{
    return Lang3("Höhe/Tiefe", "Pen width", "Pen width");
}

int ReadStoredWidth(TReader& r, const AnsiString& caption)
{
    return ReadChoice(r, 0, std::numeric_limits<std::int32_t>::max(), UnknownChoice::Refuse, caption);
}

// Hands back the former service, so a caller can install its own for a while and then restore the
// old one.
FrameDialogService SetFrameDialogService(FrameDialogService service)
{
    FrameDialogService previous = std::move(frameDialog());
    frameDialog() = std::move(service);
    return previous;
}

// Builds a palette in which each role is explicitly set. Qt fills roles that are not marked as set
// from the parent's palette, so the loop at the end writes each brush back onto itself just to
// mark it.
QPalette ElementPalette()
{
    const QColor face(240, 240, 240);
    QPalette pal(face);
    const QColor black(0, 0, 0), white(255, 255, 255), grey(109, 109, 109);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool enabled = group != QPalette::Disabled;
        pal.setColor(group, QPalette::WindowText, enabled ? black : grey);
        pal.setColor(group, QPalette::ButtonText, enabled ? black : grey);
        pal.setColor(group, QPalette::Text, enabled ? black : grey);
        pal.setColor(group, QPalette::Base, enabled ? white : face);
        pal.setColor(group, QPalette::AlternateBase, QColor(247, 247, 247));
        pal.setColor(group, QPalette::Highlight, enabled ? QColor(0, 120, 215) : QColor(204, 204, 204));
        pal.setColor(group, QPalette::HighlightedText, enabled ? white : grey);
        pal.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 225));
        pal.setColor(group, QPalette::ToolTipText, black);
        pal.setColor(group, QPalette::PlaceholderText, grey);
        pal.setColor(group, QPalette::Link, QColor(0, 102, 204));
        pal.setColor(group, QPalette::LinkVisited, QColor(128, 0, 128));
        pal.setColor(group, QPalette::BrightText, white);
        pal.setColor(group, QPalette::Shadow, QColor(105, 105, 105));
        // The roles the constructor derived count as set too.
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            if (role != QPalette::NoRole)
                pal.setBrush(group, QPalette::ColorRole(role), pal.brush(group, QPalette::ColorRole(role)));
    }
    return pal;
}

TFP_Element* ElementFromObject(TPersistent* obj)
{
    return dynamic_cast<TFP_Element*>(obj);
}

// The ratio applies to the area inside the frame, so the frame is taken off before scaling and
// added again after it. With ratio 2, height 41 and frame width 3: (41 - 6) * 2 + 6 = 76.
int RatioWidth(const TFP_Element& element, Extended ratio, int height)
{
    const int f = 2 * element.FrameWidth();
    return int(RoundEven(ratio * Extended(height - f))) + f;
}

// The inverse of RatioWidth: width 76 gives (76 - 6) / 2 + 6 = 41. The ratio must not be 0, which
// is what the base AspectRatio returns, so callers have to check it first.
int RatioHeight(const TFP_Element& element, Extended ratio, int width)
{
    const int f = 2 * element.FrameWidth();
    return int(RoundEven(Extended(width - f) / ratio)) + f;
}

TRatioBasis RatioBasisOf(const TFP_Element& element)
{
    return {element.AspectRatio(), element.FrameWidth()};
}

TFP_Element::TFP_Element()
{
    const PanelSettings& panel = Panel();
    m_frameColor = panel.PanelColour;
    m_hintergrundFarbe = panel.PanelColour;
    resize(185, 41);
    // A reference to the shared position: the element takes the current place, and CascadeNext
    // then advances it for the next element constructed.
    QPoint& next = NextElementPosition();
    if (next.x() < 32)
        next.setX(32);
    if (next.y() < 32)
        next.setY(32);
    move(next);
    CascadeNext();
    m_transparent = false;
    // Children draw their captions in the element's colours, never in the panel's, which the panel window's
    // palette would pass down to them.
    setPalette(ElementPalette());
    setFocusPolicy(Qt::ClickFocus);
    // A transparent element without a captured bitmap paints nothing, so Qt must go on drawing
    // what lies behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TFP_Element::~TFP_Element()
{
    // Bound components keep a pointer to their element; whoever removes an element unbinds it first
    // (UnbindElement). The design's list must not keep a freed element either.
    if (OwnerDesign)
        OwnerDesign->ForgetElement(this);
}

void TFP_Element::CascadeNext()
{
    QPoint& next = NextElementPosition();
    next.rx() += 32;
    // x runs through 32, 64, 96, 128 and 160, then returns to 32 one row lower. After (160, 160)
    // the cascade starts again at (32, 32), so 25 places are used in turn.
    if (next.x() >= 161) {
        next.setX(32);
        next.ry() += 32;
        if (next.y() >= 161)
            next = QPoint(32, 32);
    }
}

// Discards existing hot keys and creates n new ones. The stream holds no count of them, so an
// element must have created the same number before LoadElementData runs as it had when it was
// saved.
void TFP_Element::CreateHotkeys(int n, THotkey::Event onPress, THotkey::Event onRelease)
{
    Hotkeys.clear();
    Hotkeys.resize(std::size_t(n));
    for (THotkey& hk : Hotkeys) {
        hk.SetOnKeyDown(onPress);
        hk.SetOnKeyUp(onRelease);
    }
}

void TFP_Element::SetFrameColor(TColor c)
{
    if (c == m_frameColor)
        return;
    m_frameColor = c;
    update();
}

// Must add up the same bands that paintPanel draws, because Paint and the ratio functions use it
// as the inner margin. A border of 1 and a bevel width of 2 with both bevels on give 5.
int TFP_Element::FrameWidth() const
{
    int w = BorderWidth;
    if (BevelOuter != bvNone)
        w += BevelWidth;
    if (BevelInner != bvNone)
        w += BevelWidth;
    return w;
}

AnsiString TFP_Element::FloatToText(Extended x)
{
    return ValueToStr(x);
}

// Accepts a decimal comma by replacing the first one: "1,5" gives 1.5. A second comma stays and
// makes the text unreadable, which gives 0, as other unreadable text does.
Extended TFP_Element::TextToFloat(const AnsiString& text)
{
    AnsiString t = text;
    const auto comma = t.find(',');
    if (comma != AnsiString::npos)
        t[comma] = '.';
    bool ok = false;
    const double v = QString::fromLatin1(t.c_str()).trimmed().toDouble(&ok);
    // Qt also reads "nan" and "inf", which are no decimal numbers: they count as unreadable.
    return ok && std::isfinite(v) ? Extended(v) : 0;
}

VarRef<AnsiString> TFP_Element::EditedFloat(VarRef<Extended> value)
{
    return EditedText([get = std::move(value.get)] { return FloatToText(get()); },
                      [set = std::move(value.set)](const AnsiString& text) { set(TextToFloat(text)); });
}

// Both closures hold a reference to the caller's double, so it must outlive the returned VarRef.
VarRef<AnsiString> TFP_Element::EditedFloat(double& value)
{
    return EditedFloat(VarRef<Extended>([&value] { return Extended(value); },
                                        [&value](const Extended& v) { value = double(v); }));
}

// The child may sit several levels deep, but it must be a descendant of this element, as mapTo
// requires. Null gives an empty rectangle.
QRect TFP_Element::ChildClientRect(const QWidget* child) const
{
    if (!child)
        return {};
    return QRect(child->mapTo(this, QPoint(0, 0)), child->size());
}

void TFP_Element::PaintFocusMark(QPainter& p)
{
    p.save();
    p.setPen(QPen(QColor(255, 0, 0), 1));
    p.setBrush(QColor(255, 0, 0));
    const QPoint tri[3] = {QPoint(3, 0), QPoint(5, 5), QPoint(0, 3)};
    p.drawPolygon(tri, 3);
    p.restore();
}

bool TFP_Element::IsParked() const
{
    return parentWidget() && parentWidget() == HiddenPanel();
}

// ---- painting
// ----------------------------------------------------------------------------------------------

void TFP_Element::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}

void TFP_Element::paintPanel(QPainter& p)
{
    // The three bands share rc and each one shrinks it, so their order sets their place: outer
    // bevel, border, inner bevel. What remains is filled in the frame colour.
    Rect4 rc{0, 0, width(), height()};
    const QColor frame = WinColor(m_frameColor);
    bevel(p, rc, BevelOuter, BevelWidth);
    frame3D(p, rc, frame, frame, BorderWidth);
    bevel(p, rc, BevelInner, BevelWidth);
    if (rc.r > rc.l && rc.b > rc.t)
        p.fillRect(QRect(rc.l, rc.t, rc.r - rc.l, rc.b - rc.t), frame);
}

void TFP_Element::FollowPanelColour()
{
    if (GetBisteTransparent() && !IsParked())
        return;
    const TColor panelColour = Panel().PanelColour;
    // Assigned directly rather than through SetFrameColor: this runs inside a paint, where a
    // further update() would only ask for another one.
    if (FrameColourFromPanel && m_frameColor != panelColour)
        m_frameColor = panelColour;
    // Every paint sets the background again: elements keep parts of theirs in step with it.
    SetHintergrundFarbe(BackgroundFromPanel ? panelColour : m_hintergrundFarbe);
}

void TFP_Element::Paint(QPainter& p)
{
    // A parked element is painted opaque even when it is transparent, as it is not lying on its
    // design then.
    if (GetBisteTransparent() && !IsParked()) {
        if (!BackgroundBitmap.isNull())
            p.drawImage(0, 0, BackgroundBitmap);
        return;
    }
    FollowPanelColour();
    paintPanel(p);
    const TColor bg = BackgroundFromPanel ? Panel().PanelColour : m_hintergrundFarbe;
    // paintPanel has already filled the inside with the frame colour; this covers it with the
    // background, unless the frame leaves no room.
    const int w = FrameWidth();
    if (width() - 2 * w > 0 && height() - 2 * w > 0)
        p.fillRect(QRect(w, w, width() - 2 * w, height() - 2 * w), WinColor(bg));
}

void TFP_Element::SetHintergrundFarbe(TColor c)
{
    // Needed for more than speed. FollowPanelColour calls this on each opaque paint, and without
    // the early return every such paint would overwrite a separately chosen frame colour and
    // request the next paint.
    if (c == m_hintergrundFarbe)
        return;
    m_hintergrundFarbe = c;
    m_frameColor = c;
    update();
}

QImage TFP_Element::grabBehind()
{
    QWidget* top = window();
    // window() returns the element itself when it has no parent. There is nothing behind it then,
    // and the null image tells CaptureBackground to use the panel colour.
    if (!top || top == this)
        return {};
    // Hide the element, or its selection frame when it has one, so the render shows what lies behind.
    QWidget* cover = this;
    if (dynamic_cast<TSizer*>(parentWidget()))
        cover = parentWidget();
    if (cover == top)
        return {};
    const QRect area(mapTo(top, QPoint(0, 0)), size());
    // isHidden() reports the element's own hidden state, not that of its parents. An element on a
    // hidden page therefore still counts as shown and is shown again afterwards.
    const bool wasShown = !cover->isHidden();
    if (wasShown)
        cover->hide();
    QImage img = top->grab(area).toImage();
    if (wasShown)
        cover->show();
    return img;
}

void TFP_Element::CaptureBackground()
{
    QImage img = grabBehind();
    if (img.isNull()) {
        img = QImage(size(), QImage::Format_RGB32);
        img.fill(WinColor(Panel().PanelColour));
    }
    BackgroundBitmap = img.convertToFormat(QImage::Format_RGB32);
}

// Reuses the caller's image when the size already fits. Rendering goes through the normal paint
// path, children included; with only DrawChildren passed, Qt adds no window background of its own.
void TFP_Element::PaintToBitmap(QImage& bitmap)
{
    if (bitmap.size() != size() || bitmap.isNull())
        bitmap = QImage(size(), QImage::Format_RGB32);
    QPainter p(&bitmap);
    render(&p, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
}

// ---- virtual operations with trivial bases
// ------------------------------------------------------------------

int TFP_Element::EditElementProperties()
{
    return 0;
}
void TFP_Element::ReservedHook() {}
void TFP_Element::ApplyWebDialog() {}
void TFP_Element::SetBisteTransparent(bool b)
{
    m_transparent = b;
    update();
}
bool TFP_Element::GetBisteTransparent() const
{
    return m_transparent;
}
void TFP_Element::ResetToDefault() {}
void TFP_Element::ReinitDisplay() {}
bool TFP_Element::GetBisteHSkalierbar() const
{
    return true;
}
bool TFP_Element::GetBisteVSkalierbar() const
{
    return true;
}
void TFP_Element::SetFrontplattenNR(int n)
{
    m_frontplattenNR = n;
}
void TFP_Element::SaveSettings(IniFile&, const AnsiString&) {}
// The base has no settings, so it reports success, whether it is asked to check or to load.
bool TFP_Element::LoadSettings(IniFile&, const AnsiString&, bool)
{
    return true;
}
// Collects the settings by letting SaveSettings write to a local IniFile and reading one section
// back. An override must write to the section "prefix.ElementName", or its lines do not appear
// here.
QStringList TFP_Element::SettingsLines(const AnsiString& prefix)
{
    IniFile own{QString()};
    SaveSettings(own, prefix);
    return own.ReadSectionValues(AnsiToQ(prefix + "." + ElementName));
}
// The reverse way: the lines go into that same section of a local IniFile, from which LoadSettings
// reads them. Its result is not passed on.
void TFP_Element::LoadSettingsLines(const QStringList& lines, const AnsiString& prefix)
{
    IniFile own{QString()};
    WriteSectionLines(own, AnsiToQ(prefix + "." + ElementName), lines);
    LoadSettings(own, prefix, false);
}
Extended TFP_Element::AspectRatio() const
{
    return 0;
}
void TFP_Element::WebSubmit(const AnsiString&) {}
bool TFP_Element::IsPublished() const
{
    return WebPublished;
}

// Stores the composed name in QualifiedName as a side effect, even when the section does not
// match.
bool TFP_Element::MatchSettingsName(const AnsiString& prefix, const AnsiString& section)
{
    QualifiedName = prefix + "." + ElementName;
    return QualifiedName == section;
}

// The Hint "Speed" with the ElementName "X1" gives "Speed (X1)"; if both are equal, the name
// appears once. Without a Hint, the owning component's name is preferred to the ElementName.
QString TFP_Element::MessageName() const
{
    if (Hint.empty() && OwnerComponent)
        return ReporterName(*OwnerComponent);
    if (ElementName.empty() || ElementName == Hint)
        return AnsiToQ(Hint.empty() ? ElementName : Hint);
    return AnsiToQ(Hint.empty() ? ElementName : Hint + " (" + ElementName + ")");
}

void TFP_Element::HotkeyDown(std::uint16_t key, std::uint8_t shift)
{
    // What a hot key's action tells is the element's, whoever played the key.
    ScopedReporter at(this);
    // Each hot key is offered the key, with no stop at the first that reacts, so several may share
    // one key.
    for (THotkey& hk : Hotkeys)
        hk.KeyDown(key, shift);
}

// The shift state is ignored: a release is passed on by its key alone, so it still arrives if the
// modifier was let go first.
void TFP_Element::HotkeyUp(std::uint16_t key, std::uint8_t)
{
    ScopedReporter at(this);
    for (THotkey& hk : Hotkeys)
        hk.KeyUp(key);
}

void TFP_Element::AddRunTimeAdjustableRow(TPropPage& page)
{
    if (userEdit)
        page.AddCheckRow(TranslateU("Zur Laufzeit einstellbar"),
                         VarRef<bool>([this] { return m_runTimeAdjustable; },
                                      [this](const bool& b) { m_runTimeAdjustable = b; }));
}

// ---- frame and background dialog
// ----------------------------------------------------------------------------

void TFP_Element::EditFrameAndBackground()
{
    // The dialog works on a copy of the values, so nothing in the element changes unless it
    // returns kPropOk.
    FrameBackgroundValues v;
    v.Caption = FrameBackgroundCaption() + QStringLiteral(" - ") + AnsiToQ(Hint) + QLatin1Char(' ') +
                AnsiToQ(ElementName);
    v.Transparent = GetBisteTransparent();
    v.BevelInner = BevelInner;
    v.BevelOuter = BevelOuter;
    v.BorderWidth = BorderWidth;
    v.BevelWidth = BevelWidth;
    v.FrameColor = m_frameColor;
    v.Background = m_hintergrundFarbe;
    v.FrameColourFromPanel = FrameColourFromPanel;
    v.BackgroundFromPanel = BackgroundFromPanel;
    // Calls a copy of the service, so replacing the service while the dialog is open cannot
    // destroy the function being run.
    const FrameDialogService show = frameDialog();
    if (show && show(v) == kPropOk) {
        SetBisteTransparent(v.Transparent);
        BevelInner = std::clamp(v.BevelInner, 0, 2);
        BevelOuter = std::clamp(v.BevelOuter, 0, 2);
        BorderWidth = std::max(0, v.BorderWidth);
        BevelWidth = std::max(0, v.BevelWidth);
        BackgroundFromPanel = v.BackgroundFromPanel;
        // Must come before SetFrameColor: a changed background also overwrites the frame colour,
        // and the dialog's own frame colour would be lost the other way round.
        SetHintergrundFarbe(v.Background);
        FrameColourFromPanel = v.FrameColourFromPanel;
        SetFrameColor(v.FrameColor);
    }
    update();
}

// ---- element data in the project stream
// ---------------------------------------------------------------------

namespace {

// Writes the low 16 bits, low byte first, whatever the machine's byte order: 300 (0x012C) becomes
// 2C 01.
void writeRaw16(TWriter& w, int value)
{
    const auto v = std::uint16_t(std::int16_t(value));
    const std::uint8_t b[2] = {std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)};
    w.Write(b, 2);
}

// The cast through int16_t restores the sign: FF FF reads as -1, not 65535.
int readRaw16(TReader& r)
{
    std::uint8_t b[2];
    r.Read(b, 2);
    return std::int16_t(std::uint16_t(b[0] | (b[1] << 8)));
}

} // namespace

void TFP_Element::SaveElementData(TWriter& w)
{
    // A frame or background that follows the panel is stored with the panel's colour whether or not the
    // element was painted yet: a hidden panel's element is stored as the shown panel's is after a read.
    FollowPanelColour();
    w.WriteInteger(ElementId);
    w.WriteBoolean(GetBisteTransparent());
    // The offset makes the number negative, which tells the reader that a size follows: panel 3 is
    // stored as -9997. This holds for panel numbers below 10000.
    w.WriteInteger(std::int32_t(m_frontplattenNR - 10000));
    writeRaw16(w, width());
    writeRaw16(w, height());
    w.WriteString(Hint);
    w.WriteBoolean(m_runTimeAdjustable);
    w.WriteInteger(std::int32_t(BorderWidth));
    w.WriteInteger(std::int32_t(BevelWidth));
    w.WriteInteger(std::int32_t(BevelInner));
    w.WriteInteger(std::int32_t(BevelOuter));
    w.WriteInteger(std::int32_t(m_hintergrundFarbe));
    w.WriteInteger(std::int32_t(m_frameColor));
    w.WriteBoolean(FrameColourFromPanel);
    w.WriteBoolean(BackgroundFromPanel);
    for (const THotkey& hk : Hotkeys)
        hk.WriteToStream(w);
    w.WriteInteger(WebOrder);
    w.WriteBoolean(IsPublished());
    w.WriteBoolean(WebTitleRow);
    WriteStringList(w, HtmlHeader);
    WriteStringList(w, HtmlFooter);
}

// Fields are read by version: below 3 only the id and the transparency, from 3 the panel, hint and
// run-time flag, from 40 the frame, colours and hot keys, from 43 the web data. Fields a record
// lacks keep their present values, except WebOrder.
void TFP_Element::LoadElementData(TReader& r, int version)
{
    ElementId = r.ReadInteger();
    SetBisteTransparent(r.ReadBoolean());
    if (version >= 3) {
        const std::int32_t panel = r.ReadInteger();
        // A negative number carries the offset and is followed by the size. A number of 0 or more
        // is the panel number itself with no size after it, so the element keeps the size it has.
        if (panel < 0) {
            SetFrontplattenNR(panel + 10000);
            const int w = readRaw16(r);
            const int h = readRaw16(r);
            resize(std::max(0, w), std::max(0, h));
        } else {
            SetFrontplattenNR(panel);
        }
        Hint = r.ReadString();
        m_runTimeAdjustable = r.ReadBoolean();
    }
    if (version >= 40) {
        BorderWidth = ReadStoredWidth(r, FrameWidthCaption());
        BevelWidth = ReadStoredWidth(r, BevelWidthCaption());
        BevelInner = ReadChoice(r, 3, UnknownChoice::Refuse, InnerFrameCaption());
        BevelOuter = ReadChoice(r, 3, UnknownChoice::Refuse, OuterFrameCaption());
        StoreHintergrundFarbe(TColor(r.ReadInteger()));
        SetFrameColor(TColor(r.ReadInteger()));
        FrameColourFromPanel = r.ReadBoolean();
        BackgroundFromPanel = r.ReadBoolean();
        // Reads as many records as hot keys exist now; a different number than at saving would
        // shift everything read afterwards.
        for (THotkey& hk : Hotkeys)
            hk.ReadFromStream(r);
    }
    if (version >= 43) {
        WebOrder = r.ReadInteger();
        WebPublished = r.ReadBoolean();
        WebTitleRow = r.ReadBoolean();
        ReadStringList(r, HtmlHeader);
        ReadStringList(r, HtmlFooter);
    } else {
        // Records without web data get the element id as their order.
        WebOrder = ElementId;
    }
    update();
}

// ---- events
// -------------------------------------------------------------------------------------------------

void TFP_Element::DblClickEdit()
{
    // Outside user editing, a double click opens the properties only for elements marked as
    // adjustable at run time.
    if (userEdit || m_runTimeAdjustable) {
        EditElementProperties();
        update();
    }
}

void TFP_Element::mouseDoubleClickEvent(QMouseEvent* event)
{
    DblClickEdit();
    event->accept();
}

void TFP_Element::mousePressEvent(QMouseEvent* event)
{
    // A press a field inside the element took the focus with but left to its parents (the middle or right
    // button in a multi-line field) leaves the focus in that field: its next keys are typed there.
    QWidget* focus = QApplication::focusWidget();
    const bool inFocusedChild =
        focus && focus != this && isAncestorOf(focus) &&
        focus->rect().contains(focus->mapFromGlobal(event->globalPosition().toPoint()));
    if (ElementEnabled() && isVisible() && focusPolicy() != Qt::NoFocus && !inFocusedChild)
        setFocus(Qt::MouseFocusReason);
    // The base handler ignores the press, so Qt passes it on to the parent widget.
    QWidget::mousePressEvent(event);
}

void TFP_Element::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void TFP_Element::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void TFP_Element::SetElementEnabled(bool enabled)
{
    const bool block = !enabled;
    // A repeated call with the same state must end here, or a second block would install another
    // filter and lose the pointer to the first.
    if (block == m_inputBlocked)
        return;
    m_inputBlocked = block;
    // Qt then sends mouse events to whatever lies beneath the element and its children. The filter
    // is still needed for keys and other input that does not depend on the position.
    setAttribute(Qt::WA_TransparentForMouseEvents, block);
    if (block) {
        auto* filter = new InputBlockerFilter(this);
        m_blocker = filter;
        filter->install(this);
        // Takes the focus away from the element or the child that has it, so that typing no longer
        // goes to a blocked widget.
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == this || isAncestorOf(focus)))
            focus->clearFocus();
    } else if (m_blocker) {
        // m_blocker is only ever assigned an InputBlockerFilter here, which makes the static_cast
        // valid.
        auto* filter = static_cast<InputBlockerFilter*>(m_blocker);
        filter->remove(this);
        delete filter;
        m_blocker = nullptr;
    }
}

} // namespace mx
