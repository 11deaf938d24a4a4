/*
 * Draws and operates the panel switch: it paints the built-in pictures from colour and type
 * numbers, turns them, keeps the element's state and reads and writes its project record. Mouse,
 * keys, wheel, hot keys, web presses, reset and stored settings all end in SetEingeschaltet, the
 * one place that changes m_on and passes the change on to the child widget in use. SetFarbe is the
 * matching centre for the pictures: it rebuilds both from colour, type and Drehung, and so
 * replaces whatever they held. A web press has no timer of its own; it is released by the next
 * read or repaint after its time is up. Knopf and Lampe must exist before anything lays out the
 * element, because layoutChildren uses both.
 */
#include "panel/switch_element.h"

#include <algorithm>

#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "core/colors.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/gradient_button.h"
#include "panel/lamp3d.h"
#include "panel/leds.h"
#include "panel/switch_dlg.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TSchalter)

// ---- pictures
// ------------------------------------------------------------------------------------------------

namespace {

constexpr int kColourBase[5] = {12100, 12200, 12300, 12400, 12500};
// Indexed by TSchalterTyp, so the entries must stay in the order of that enum.
constexpr QSize kTypeSize[kSchalterTypCount] = {{20, 20},  {20, 20},   {25, 34},   {40, 40},
                                                {27, 40},  {100, 144}, {102, 143}, {102, 143},
                                                {66, 104}, {50, 50},   {33, 33}};
// Magenta fills the ground of the transparent types. TSwitchPicture::Draw does not look for this
// value; it takes whatever colour the top-left pixel has.
constexpr QRgb kTransparentKey = 0xFFFF00FF;
constexpr std::uint32_t kWebPressMs = 250;
// An embedded picture larger than this is taken for a damaged block.
constexpr std::uint32_t kMaxBmpBytes = 64u * 1024 * 1024;

bool validPicture(int farbe, int typ)
{
    return farbe >= 0 && farbe < 5 && typ >= 0 && typ < kSchalterTypCount;
}

// Indexes the table without a check; the caller must have passed the colour through validPicture
// first.
QColor setColour(int farbe)
{
    static const QColor c[5] = {QColor(45, 45, 45), QColor(0, 150, 40), QColor(225, 195, 0),
                                QColor(200, 20, 20), QColor(20, 60, 200)};
    return c[farbe];
}

} // namespace

int SwitchPictureNumber(int farbe, int typ, bool on)
{
    if (!validPicture(farbe, typ))
        return -1;
    // Each type takes two neighbouring numbers, OFF then ON. Green (1) with Wippe1 (5) switched on
    // gives 12200 + 10 + 1 = 12211.
    return kColourBase[farbe] + 2 * typ + (on ? 1 : 0);
}

QSize SwitchPictureSize(int farbe, int typ, bool on)
{
    if (!validPicture(farbe, typ))
        return {};
    QSize s = kTypeSize[typ];
    // The OFF picture of Wippe4 in black or green is 65 pixels wide, while its ON picture keeps
    // 66, so the two pictures of a pair need not be equally wide.
    if (typ == Wippe4 && !on && (farbe == schwarz || farbe == gruen))
        s.setWidth(65);
    return s;
}

bool SwitchTypeTransparent(int typ)
{
    return typ == Kippschalter || typ == Kippschalter2 || typ == Drucktaster;
}

QImage BuiltinSwitchPicture(int farbe, int typ, bool on)
{
    if (!validPicture(farbe, typ))
        return {};
    const QSize s = SwitchPictureSize(farbe, typ, on);
    QImage img(s, QImage::Format_RGB32);
    const bool transparent = SwitchTypeTransparent(typ);
    // The drawing below must leave the top-left pixel untouched for the transparent types, because
    // Draw takes the colour to leave out from there.
    img.fill(transparent ? QColor::fromRgb(kTransparentKey) : QColor(192, 192, 192));
    QPainter p(&img);
    const QColor base = setColour(farbe);
    const QColor lit = on ? base.lighter(170) : base.darker(160);
    const int w = s.width(), h = s.height();
    // Leaves a margin of an eighth on each side: a 40 × 40 picture gets a body of 30 × 30 at (5,
    // 5).
    const QRect body(w / 8, h / 8, w - w / 4, h - h / 4);
    p.setPen(Qt::black);
    switch (typ) {
    case Kippschalter:
    case Kippschalter2: {
        p.setBrush(QColor(160, 160, 160));
        p.drawEllipse(QRect(w / 4, h / 2 - w / 4, w / 2, w / 2));
        p.setBrush(base);
        // The lever points up for ON and down for OFF. At 20 × 20 it is 5 wide at x = 8, from y =
        // 1 with height 10 when ON and from y = 10 with height 8 when OFF.
        const QRect lever =
            on ? QRect(w / 2 - w / 8, 1, w / 4, h / 2) : QRect(w / 2 - w / 8, h / 2, w / 4, h / 2 - 2);
        p.drawRect(lever);
        break;
    }
    case Drucktaster:
    case Drehschalter:
    case Drehschalter2: {
        p.setBrush(base);
        p.drawEllipse(body);
        p.setBrush(lit);
        p.drawEllipse(body.adjusted(w / 8, h / 8, -w / 8, -h / 8));
        // The two rotary types share the round body with the push button and add a white pointer,
        // to the upper right for ON and to the upper left for OFF.
        if (typ != Drucktaster) {
            p.setPen(QPen(Qt::white, std::max(1, w / 12)));
            const QPoint c = body.center();
            p.drawLine(c, on ? QPoint(body.right(), body.top()) : QPoint(body.left(), body.top()));
        }
        break;
    }
    default: {
        p.setBrush(QColor(90, 90, 90));
        p.drawRect(body.adjusted(-w / 16, -h / 16, w / 16, h / 16));
        p.setBrush(base);
        p.drawRect(body);
        p.setBrush(lit);
        // The pressed half shows the state: the upper half in the lighter shade for ON, the lower
        // half in the darker shade for OFF.
        p.drawRect(on ? QRect(body.left(), body.top(), body.width(), body.height() / 2)
                      : QRect(body.left(), body.top() + body.height() / 2, body.width(), body.height() / 2));
        break;
    }
    }
    return img;
}

QImage RotateBitmap90(const QImage& src)
{
    if (src.isNull())
        return {};
    // RGB32 makes each pixel one QRgb, which the cast of the scan line below depends on. Any alpha
    // channel is lost here.
    const QImage s = src.convertToFormat(QImage::Format_RGB32);
    const int w = s.width(), h = s.height();
    // Width and height change places. In a source 3 wide and 2 high, the top-right pixel (2, 0)
    // lands at (0, 0) and the top-left one at (0, 2).
    QImage out(h, w, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(s.constScanLine(y));
        for (int x = 0; x < w; ++x)
            out.setPixel(y, w - 1 - x, line[x]);
    }
    return out;
}

QImage RotateBitmap180(const QImage& src)
{
    if (src.isNull())
        return {};
    return src.convertToFormat(QImage::Format_RGB32).mirrored(true, true);
}

QImage RotateBitmap270(const QImage& src)
{
    return RotateBitmap180(RotateBitmap90(src));
}

QImage ApplyDrehung(const QImage& img, int drehung)
{
    switch (drehung) {
    case 1:
        return RotateBitmap270(img);
    case 2:
        return RotateBitmap180(img);
    case 3:
        return RotateBitmap90(img);
    // Zero and any value outside 1 to 3 leave the picture unturned and in its own format.
    default:
        return img;
    }
}

void TSwitchPicture::Draw(QPainter& p, const QRect& target, bool stretch) const
{
    if (Image.isNull())
        return;
    QImage img = Image;
    if (Transparent) {
        // Works on a converted copy, so Image keeps its pixels. The format needs an alpha channel,
        // since a pixel set to 0 below is fully transparent only there.
        img = Image.convertToFormat(QImage::Format_ARGB32);
        const QRgb key = img.pixel(0, 0);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            // Only an exact match is cleared, and it is cleared everywhere in the picture, not
            // just in the area joined to the corner.
            for (int x = 0; x < img.width(); ++x)
                if (line[x] == key)
                    line[x] = 0;
        }
    }
    // Without stretching only the target's top-left corner counts, which is why Paint may pass a
    // rectangle of size 0.
    if (stretch)
        p.drawImage(target, img);
    else
        p.drawImage(target.topLeft(), img);
}

QByteArray BmpFileImage(const QImage& img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.convertToFormat(QImage::Format_RGB32).save(&buf, "BMP");
    return bytes;
}

QImage ReadBmpFileImage(TReader& r)
{
    // Everything declared by the picture is measured against this count, taken before the header
    // is read, because the declared size includes the header's own 14 bytes.
    const std::int64_t remaining = r.Stream().size() - r.GetPosition();
    if (remaining < 14)
        throw EStreamError(EStreamError::ReadError, kStreamReadError);
    std::uint8_t header[14];
    r.Read(header, sizeof header);
    // The file size stands in bytes 2 to 5, lowest byte first: 36 03 00 00 in hexadecimal gives
    // 0x336, that is 822 bytes.
    const std::uint32_t size = std::uint32_t(header[2]) | std::uint32_t(header[3]) << 8 |
                               std::uint32_t(header[4]) << 16 | std::uint32_t(header[5]) << 24;
    // Header plus the smallest info header; the declared size must lie within what the stream still holds.
    if (header[0] != 'B' || header[1] != 'M' || size < 14 + 12 || size > kMaxBmpBytes ||
        std::int64_t(size) > remaining)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    // The decoder needs the complete file, so the header already read is put back in front.
    // Exactly the declared size is consumed, which leaves the reader at the first byte after the
    // picture.
    QByteArray bytes(reinterpret_cast<const char*>(header), 14);
    bytes.resize(qsizetype(size));
    r.Read(bytes.data() + 14, size - 14);
    QImage img;
    if (!img.loadFromData(bytes, "BMP") || img.isNull())
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    return img.convertToFormat(QImage::Format_RGB32);
}

// ---- the element
// ---------------------------------------------------------------------------------------------

namespace {

// A static inside a function is created on first use, so it does not depend on the order in which
// source files are initialised.
TSchalterDlg*& activeDialog()
{
    static TSchalterDlg* d = nullptr;
    return d;
}

TSchalter::DialogRunner& dialogRunner()
{
    static TSchalter::DialogRunner r;
    return r;
}

} // namespace

TSchalterDlg* TSchalter::ActiveDialog()
{
    return activeDialog();
}

// Hands back the old hook so that a caller can restore it later. An empty runner brings back the
// normal modal run.
TSchalter::DialogRunner TSchalter::SetDialogRunner(DialogRunner runner)
{
    DialogRunner previous = std::move(dialogRunner());
    dialogRunner() = std::move(runner);
    return previous;
}

TSchalter::TSchalter()
{
    BackgroundFromPanel = true;
    BorderWidth = 3;
    Lampe = new TIAgaloLED(this);
    // Clicks on the lamp fall through to the element's own mouse handlers. The button keeps its
    // mouse events instead and reports them through the signals connected below.
    Lampe->setAttribute(Qt::WA_TransparentForMouseEvents);
    Lampe->setCursor(Qt::PointingHandCursor);
    Lampe->hide();
    Knopf = new TGradBtn(this);
    Knopf->SetBeginColor(0xC0C0C0);
    Knopf->SetEndColor(0x808080);
    Knopf->SetGradientStyle(gsHorizontal);
    Knopf->SwapColors = false;
    Knopf->ShowFocus = false;
    Knopf->BisteKnopf = true;
    Knopf->SetCaption(QStringLiteral("Click"));
    Knopf->setCursor(Qt::PointingHandCursor);
    // The keyboard focus must stay with the element, whose key handlers operate the switch.
    Knopf->setFocusPolicy(Qt::NoFocus);
    Knopf->hide();
    connect(Knopf, &TGradBtn::doubleClicked, this, [this] {
        if (userEdit || RunTimeAdjustable()) {
            EditElementProperties();
            update();
        }
    });
    // Both routes, the button's signals and the element's own mouse events, end in the same press
    // and release, so the switch behaves alike in every representation.
    connect(Knopf, &TGradBtn::mousePressed, this, [this](QMouseEvent* e) { press(e->button()); });
    connect(Knopf, &TGradBtn::mouseReleased, this, [this](QMouseEvent* e) { release(e->button()); });
    // Builds the first pictures and, as the initial type Kippschalter2 is not scalable, sizes the
    // element to 27 × 40 plus the frame on each side.
    SetFarbe(schwarz);
    setCursor(Qt::PointingHandCursor);
    Hint = Lang3("Schalter", "Switch", "Interrupteur");
    setFocusPolicy(Qt::StrongFocus);
    CreateHotkeys(
        10, [this](THotkey& h) { hotkeyDown(h); }, [this](THotkey& h) { hotkeyUp(h); });
    // The flag is already false; the call is needed for the hot key names it fills in.
    SetTaster(false);
    layoutChildren();
}

TSchalter::~TSchalter() = default;

// ---- state
// --------------------------------------------------------------------------------------------------

void TSchalter::releaseExpiredWebPress()
{
    // The unsigned difference stays right when the tick counter wraps: a press at 0xFFFFFFF0 read
    // at 0x100 gives 0x110 = 272 ms, which has expired. At exactly 250 ms the press still holds.
    if (WebTastZeit != 0 && std::uint32_t(GetClock().TickCount() - WebTastZeit) > kWebPressMs) {
        SetEingeschaltet(false);
        WebTastZeit = 0;
    }
}

bool TSchalter::GetEingeschaltet()
{
    // The answer is taken before the release. After a web press at 1000, a read at 1100 gives ON
    // and uses up the latch, a read at 1300 still gives ON but releases the button, and the next
    // gives OFF. Releasing first would lose the ON at 1300.
    const bool result = m_on || m_webLatch;
    m_webLatch = false;
    releaseExpiredWebPress();
    return result;
}

bool TSchalter::ShownState()
{
    releaseExpiredWebPress();
    return m_on;
}

void TSchalter::SetEingeschaltet(bool on)
{
    // Repeated calls with the same state cost nothing, but they also do not refresh the children;
    // LoadElementData has to work around this.
    if (on == m_on)
        return;
    m_on = on;
    // Only the child of the current representation follows the state. A button that was not in use
    // is brought up to date by ApplyDarstellung.
    if (Darstellung == 1) {
        Knopf->SetPressed(on);
        Knopf->update();
    }
    update();
    if (Darstellung == 3) {
        Lampe->SetLedOn(on);
        Lampe->SetOuterBorderStyle(on ? iablsDown : iablsUp);
        Lampe->update();
    }
}

void TSchalter::SetTaster(bool taster)
{
    m_taster = taster;
    // Turning the element into a push button overwrites its hint and type, and through SetTyp its
    // pictures. Going back to a switch restores neither.
    if (taster) {
        Hint = Lang3("Taster", "Push button", "Bouton-poussoir");
        SetTyp(Druckschalter);
    }
    fillHotkeyNames();
}

void TSchalter::fillHotkeyNames()
{
    // The position of a name is its number in hotkeyDown: 1 is "= TOG" or "= PSH", 4 is "= RST".
    // Both lists and the cases there must change together.
    if (m_taster)
        HotkeyNames = {" --- ", "= PSH"};
    else
        HotkeyNames = {" ---", "= TOG", "= ON", "= OFF", "= RST"};
}

void TSchalter::SetTyp(int typ)
{
    m_typ = typ;
    // The pictures depend on the type too, so they are rebuilt with the unchanged colour.
    SetFarbe(m_farbe);
}

bool TSchalter::GetBisteHSkalierbar() const
{
    if (Darstellung >= 1 && Darstellung <= 3)
        return true;
    // Of the built-in pictures only the rocker types Wippe1 to Wippe4 can be stretched; the others
    // fix the element's size in SetFarbe.
    return Darstellung == 0 && m_typ >= Wippe1 && m_typ <= Wippe4;
}

bool TSchalter::GetBisteVSkalierbar() const
{
    return GetBisteHSkalierbar();
}

bool TSchalter::bothScalable() const
{
    return GetBisteHSkalierbar() && GetBisteVSkalierbar();
}

void TSchalter::SetFarbe(int farbe)
{
    m_farbe = farbe;
    // Starts from a freshly drawn picture each time, so repeated calls do not add up their
    // rotations.
    BildAus.Image = ApplyDrehung(BuiltinSwitchPicture(farbe, m_typ, false), Drehung);
    BildEin.Image = ApplyDrehung(BuiltinSwitchPicture(farbe, m_typ, true), Drehung);
    const bool transparent = SwitchTypeTransparent(m_typ);
    BildAus.Transparent = transparent;
    BildEin.Transparent = transparent;
    // A type with a fixed size takes the element with it: a 40 × 40 picture in a frame of 3 makes
    // it 46 × 46. An unknown colour or type yields null pictures and leaves the size alone.
    if (!bothScalable() && !BildEin.Empty()) {
        const int fw = FrameWidth();
        resize(BildEin.Image.width() + 2 * fw, BildEin.Image.height() + 2 * fw);
    }
    update();
}

void TSchalter::ApplyDarstellung()
{
    // Set before the button is shown, because SetEingeschaltet passes it no changes while another
    // representation is active.
    if (Darstellung == 1)
        Knopf->SetPressed(m_on);
    Knopf->setVisible(Darstellung == 1);
    Lampe->setVisible(Darstellung == 3);
    layoutChildren();
}

void TSchalter::layoutChildren()
{
    const int fw = FrameWidth();
    const QRect inner = rect().adjusted(fw, fw, -fw, -fw);
    // An element smaller than its frame gives a rectangle of negative size; at 4 × 4 with a frame
    // of 3 it would be -2 wide. The children then get an empty one.
    const QRect client = inner.isValid() ? inner : QRect(fw, fw, 0, 0);
    Knopf->setGeometry(client);
    if (Lampe->AlignToClient)
        Lampe->AlignTo(client);
}

void TSchalter::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    layoutChildren();
}

// ---- painting
// -----------------------------------------------------------------------------------------------

void TSchalter::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const int fw = FrameWidth();
    const QRect inner = rect().adjusted(fw, fw, -fw, -fw);
    // Painting must not call GetEingeschaltet, which would use up the latch before the circuit has
    // read the web press.
    const bool on = ShownState();
    if (Darstellung == 0) {
        const TSwitchPicture& pic = on ? BildEin : BildAus;
        const bool stretch = GetBisteHSkalierbar() || GetBisteVSkalierbar();
        pic.Draw(p, stretch ? inner : QRect(fw, fw, 0, 0), stretch);
    } else if (Darstellung == 1) {
        // The button paints itself as a child widget; here its repaint is only requested.
        Knopf->update();
    } else if (Darstellung == 2) {
        (on ? BildEin : BildAus).Draw(p, inner, true);
    } else if (Darstellung == 3) {
        Lampe->update();
    }
    // Drawn last so that the picture does not cover it.
    if (hasFocus())
        PaintFocusMark(p);
}

// ---- input
// --------------------------------------------------------------------------------------------------

void TSchalter::press(Qt::MouseButton button)
{
    // Any mouse button takes the focus, but only the left one changes the state.
    if (ElementEnabled() && isVisible())
        setFocus(Qt::MouseFocusReason);
    if (button != Qt::LeftButton)
        return;
    if (m_taster) {
        SetEingeschaltet(true);
    } else {
        SetEingeschaltet(!m_on);
    }
}

void TSchalter::release(Qt::MouseButton button)
{
    if (button != Qt::LeftButton || !m_taster)
        return;
    SetEingeschaltet(false);
}

void TSchalter::mousePressEvent(QMouseEvent* e)
{
    press(e->button());
    e->accept();
}

void TSchalter::mouseReleaseEvent(QMouseEvent* e)
{
    release(e->button());
    e->accept();
}

void TSchalter::keyPressEvent(QKeyEvent* e)
{
    const int k = e->key();
    const bool handled = k == Qt::Key_Space || k == Qt::Key_PageUp || k == Qt::Key_End ||
                         k == Qt::Key_PageDown || k == Qt::Key_Home;
    // Other keys go to the base class, so its own key handling keeps working.
    if (!handled) {
        TFP_Element::keyPressEvent(e);
        return;
    }
    if (m_taster) {
        SetEingeschaltet(true);
    } else if (k == Qt::Key_Space) {
        SetEingeschaltet(!m_on);
    } else {
        // Page Up and End switch on, Page Down and Home switch off. On a push button all five keys
        // simply press it.
        SetEingeschaltet(k == Qt::Key_PageUp || k == Qt::Key_End);
    }
    e->accept();
}

void TSchalter::keyReleaseEvent(QKeyEvent* e)
{
    const int k = e->key();
    const bool handled = k == Qt::Key_Space || k == Qt::Key_PageUp || k == Qt::Key_End ||
                         k == Qt::Key_PageDown || k == Qt::Key_Home;
    // A held key produces repeated release events; acting on them would let a push button drop out
    // while the key is still down.
    if (!handled || e->isAutoRepeat()) {
        TFP_Element::keyReleaseEvent(e);
        return;
    }
    if (m_taster)
        SetEingeschaltet(false);
    e->accept();
}

void TSchalter::wheelEvent(QWheelEvent* e)
{
    // Handled in both modes, so the wheel never scrolls the panel under a switch.
    if (!m_taster) {
        // Only the direction counts, so a fast turn of the wheel has the same effect as a single
        // step.
        const int dy = e->angleDelta().y();
        if (dy > 0)
            SetEingeschaltet(true);
        else if (dy < 0)
            SetEingeschaltet(false);
    }
    e->accept();
}

void TSchalter::hotkeyDown(THotkey& hk)
{
    switch (hk.ListIndex()) {
    case 1:
        SetEingeschaltet(m_taster ? true : !m_on);
        break;
    case 2:
        SetEingeschaltet(true);
        break;
    case 3:
        SetEingeschaltet(false);
        break;
    case 4:
        ResetToDefault();
        break;
    default:
        break;
    }
}

void TSchalter::hotkeyUp(THotkey& hk)
{
    // Only the push entry has a second half; the other actions are finished when the key goes
    // down.
    if (hk.ListIndex() == 1 && m_taster)
        SetEingeschaltet(false);
}

void TSchalter::WebAction(std::uint8_t code)
{
    // Code 2 is the number that WriteHtmlBody puts into the page's link, so the two must stay
    // equal.
    if (code != 2) {
        TFP_Element::WebAction(code);
        return;
    }
    if (m_taster) {
        SetEingeschaltet(true);
        const std::uint32_t now = GetClock().TickCount();
        WebTastZeit = now == 0 ? 1 : now; // 0 means "no press pending"
        // Keeps the press readable even if a repaint releases the button before the circuit asks:
        // pressed at 1000 and repainted at 1300, a first read at 5000 still answers ON once.
        m_webLatch = true;
    } else {
        SetEingeschaltet(!m_on);
    }
}

void TSchalter::ResetToDefault()
{
    // Both marks of a web press go first. A latch left over would answer ON once more, and a
    // pending time would later switch off an element whose default is ON.
    m_webLatch = false;
    WebTastZeit = 0;
    SetEingeschaltet(StandardZustand);
}

void TSchalter::EditFrameAndBackground()
{
    TFP_Element::EditFrameAndBackground();
    // The new frame width may change the size of a fixed picture, so the pictures are rebuilt.
    // User pictures are spared, since SetFarbe would replace them with built-in ones.
    if (Darstellung != 2)
        SetFarbe(m_farbe);
    layoutChildren();
}

void TSchalter::SetBisteTransparent(bool b)
{
    TFP_Element::SetBisteTransparent(b);
    if (Darstellung == 0 || Darstellung == 2) {
        for (TSwitchPicture* pic : {&BildEin, &BildAus})
            if (!pic->Empty())
                pic->Transparent = b || Darstellung == 0;
    }
}

// ---- settings and web page
// ------------------------------------------------------------------------------------------

void TSchalter::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    if (m_taster)
        return;
    file.WriteString(AnsiToQ(prefix + "." + ElementName), QStringLiteral("Status"),
                     m_on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TSchalter::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    // A push button stores no state, so it reports success in both modes, and a settings check
    // does not fail because of it.
    if (m_taster)
        return true;
    const QString section = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly)
        return file.ValueExists(section, QStringLiteral("Status"));
    // The present state serves as default, so a missing entry changes nothing.
    SetEingeschaltet(file.ReadInteger(section, QStringLiteral("Status"), m_on ? 1 : 0) != 0);
    return true;
}

void TSchalter::WriteHtmlBody(QStringList& lines)
{
    // The picture is saved first because the link written below refers to it.
    SaveWebSnapshot();
    QString file = SnapshotFileName();
    file.chop(4); // ".JPG"
    const AnsiString source = "/TempFiles/" + QToAnsi(file) + ".jpg";
    lines << AnsiToQ(HtmlImageLink(source, Hint, 2));
}

// ---- project stream
// ---------------------------------------------------------------------------------------------

void TSchalter::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    WriteRaw8(w, m_farbe);
    WriteRaw8(w, m_typ);
    w.WriteBoolean(StandardZustand);
    // The representation is stored twice: this flag is all that a version 2 record holds, and the
    // full number follows further down for later versions. The order of all fields must match
    // LoadElementData.
    w.WriteBoolean(Darstellung == 1);
    w.WriteString(QToAnsi(Knopf->Caption()));
    // The colours as they are while OFF. The button exchanges them only while it is shown: a switch drawn
    // another way keeps them as they are whatever a run left it at.
    const bool swapped = Knopf->ColoursPressed();
    WriteRaw32(w, swapped ? Knopf->EndColor() : Knopf->BeginColor());
    WriteRaw32(w, swapped ? Knopf->BeginColor() : Knopf->EndColor());
    WriteRaw8(w, Knopf->GradientStyle());
    WriteRaw8(w, Knopf->TextStyle());
    w.WriteInteger(std::int32_t(width()));
    w.WriteInteger(std::int32_t(height()));
    const QFont f = Knopf->font();
    WriteCountedString(w, QToAnsi(f.family()), 32);
    WriteRaw16(w, StoredWindowsFontHeight(f, m_readFontHeight));
    WriteRaw8(w, FontStyleBits(f));
    WriteRaw32(w, Knopf->FontColor());
    WriteRaw16(w, Darstellung);
    WriteRaw8(w, Drehung);
    if (Darstellung == 2) {
        // The pictures bypass the writer and go straight to its stream. Without the flush, fields
        // still in the buffer would land behind them.
        w.FlushBuffer();
        for (const TSwitchPicture* pic : {&BildEin, &BildAus}) {
            // An absent picture is written as a single pixel, since the reader expects two
            // complete BMP blocks here, ON before OFF.
            const QByteArray bytes =
                BmpFileImage(pic->Image.isNull() ? QImage(1, 1, QImage::Format_RGB32) : pic->Image);
            if (w.Stream().write(bytes) != bytes.size())
                throw EStreamError(EStreamError::WriteError, kStreamWriteError);
        }
    } else if (Darstellung == 3) {
        WriteRaw32(w, Lampe->LedPlasticColor());
        WriteRaw8(w, Lampe->LedClass());
        w.WriteInteger(std::int32_t(Lampe->Angle()));
        w.WriteInteger(std::int32_t(Lampe->OuterBorderDepth()));
    }
}

void TSchalter::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    // Held back until the type is read, so that SetFarbe below builds the pictures from a matching
    // pair.
    const int farbe =
        StoredChoice(ReadRaw8(r), 0, 4, UnknownChoice::Refuse, Lang3("Farbe", "Colour", "Couleur"));
    m_typ = StoredChoice(ReadRaw8(r), 0, kSchalterTypCount - 1, UnknownChoice::Refuse,
                         Lang3("Typ", "Type", "Type"));
    StandardZustand = r.ReadBoolean();
    SetFarbe(farbe);
    // The record holds the default state, not the last one, so a loaded element starts in its
    // default.
    SetEingeschaltet(StandardZustand);
    // Version 1 ends here; the button's settings came with version 2 and the representation with
    // its extras with version 3.
    if (version > 1) {
        if (r.ReadBoolean())
            Darstellung = 1;
        Knopf->SetCaption(AnsiToQ(r.ReadString()));
        const TColor a = ReadRaw32(r);
        const TColor b = ReadRaw32(r);
        // The record holds the colours of the OFF look. With a default of ON they are set
        // exchanged: stored 0xC0C0C0 and 0x808080 become begin 0x808080 and end 0xC0C0C0.
        Knopf->SetBeginColor(m_on ? b : a);
        Knopf->SetEndColor(m_on ? a : b);
        // The colours now belong to the current state; later state changes exchange them from there.
        Knopf->AssumePressed(m_on);
        Knopf->SetGradientStyle(
            TGradientStyle(StoredChoice(ReadRaw8(r), gsHorizontal, gsHorizCenter, UnknownChoice::Refuse,
                                        Lang3("Farbverlauf", "Colour", "Couleur"))));
        Knopf->SetTextStyle(TTextStyle(StoredChoice(ReadRaw8(r), tsNormal, tsInset, UnknownChoice::Refuse,
                                                    Lang3("Beschriftung", "Inscription", "Inscription"))));
        const int w = r.ReadInteger();
        const int h = r.ReadInteger();
        resize(std::clamp(w, 0, 32767), std::clamp(h, 0, 32767));
        QFont f = Knopf->font();
        const AnsiString family = ReadCountedString(r, 32);
        if (!family.empty())
            f.setFamily(AnsiToQ(family));
        m_readFontHeight = ReadRaw16(r);
        ApplyWindowsFontHeight(f, m_readFontHeight);
        ApplyFontStyleBits(f, ReadFontStyleBits(r));
        Knopf->setFont(f);
        Knopf->SetFontColor(ReadRaw32(r));
        Knopf->SetTxtHiliteClr(Knopf->BeginColor());
        Knopf->SetTxtShadowClr(Knopf->EndColor());
        Knopf->setVisible(Darstellung == 1);
    }
    if (version > 2) {
        Darstellung = StoredChoice(ReadRaw16(r), 0, 3, UnknownChoice::Refuse,
                                   Lang3("Darstellung", "Representation", "Représentation"));
        Drehung =
            StoredChoice(ReadRaw8(r), 0, 3, UnknownChoice::Refuse, Lang3("Drehung", "Rotation", "Rotation"));
        // Repeated because Drehung is known only now. It must come before the user pictures are
        // read, or it would overwrite them.
        SetFarbe(m_farbe);
        if (Darstellung == 2) {
            BildEin.Image = ReadBmpFileImage(r);
            BildAus.Image = ReadBmpFileImage(r);
            // Applies the element's own transparency to the pictures just read, whose flags
            // SetFarbe had set according to the built-in type.
            SetBisteTransparent(GetBisteTransparent());
        } else if (Darstellung == 3) {
            Lampe->SetLedPlasticColor(ReadRaw32(r));
            Lampe->SetLedClass(
                TIALedClass(StoredChoice(ReadRaw8(r), ialcRect, ialcTrapezium, UnknownChoice::Refuse,
                                         Lang3("Form", "Shape", "Forme"))));
            Lampe->SetAngle(r.ReadInteger());
            Lampe->SetOuterBorderDepth(std::max(0, int(r.ReadInteger())));
        }
    }
    ApplyDarstellung();
    // Switching there and back leaves the state as it was but gets past the early return in
    // SetEingeschaltet, so the lamp or button receives it.
    SetEingeschaltet(!m_on);
    SetEingeschaltet(!m_on);
    layoutChildren();
    update();
}

// ---- properties dialog
// ------------------------------------------------------------------------------------------

int TSchalter::EditElementProperties()
{
    TSchalterDlg dlg(this);
    dlg.FillFrom(*this);
    // The pointer refers to a local object, so it is valid only for the run and is cleared before
    // the dialog goes out of scope.
    activeDialog() = &dlg;
    const int result = dialogRunner() ? dialogRunner()(dlg) : dlg.exec();
    activeDialog() = nullptr;
    // 1 is QDialog::Accepted; any other result leaves the element's settings untouched.
    if (result == 1)
        dlg.ApplyTo(*this);
    update();
    return result;
}

} // namespace mx
