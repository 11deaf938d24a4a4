/*
 * Draws a gradient push button and turns mouse, key and owner input into its state and its
 * clicked() signal. The setters and event handlers change the members and call update(); the later
 * paint event has RenderImage build the picture in order: gradient, frame, caption, focus marks.
 * The begin and end colours are themselves part of the state, since pressing can exchange them, so
 * an exchange must be undone by a second one. m_buttonUp selects the frame colours and the caption
 * offset, and also tells the mouse handlers whether a press is pending.
 */
#include "panel/gradient_button.h"

#include <algorithm>
#include <cstdint>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include "core/colors.h"
#include "platform/accelerators.h"

namespace mx {

namespace {

// x × y / z with a 64-bit product, truncated toward zero.
int mulDiv(std::int64_t x, std::int64_t y, std::int64_t z)
{
    // The 64-bit product keeps large factors from overflowing; a zero divisor yields 0, so band()
    // with no steps returns the begin colour.
    return z == 0 ? 0 : int(x * y / z);
}

struct Rgb {
    int r, g, b;
};

// Red sits in the lowest byte: 0x800000 gives r 0, g 0, b 128. A fourth byte is dropped.
Rgb channels(TColor c)
{
    return {int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)};
}

// Band colour `step` of `steps` from begin by the differences; each channel kept in 8 bits.
QColor band(const Rgb& b0, const Rgb& d, int step, int steps)
{
    // Step 0 gives the begin colour and step == steps exactly the end colour. From 0x800000 to
    // 0xFFFF00 the differences are 0, 255 and 127, so step 6 of 12 gives 0, 127, 191.
    return QColor((b0.r + mulDiv(step, d.r, steps)) & 0xFF, (b0.g + mulDiv(step, d.g, steps)) & 0xFF,
                  (b0.b + mulDiv(step, d.b, steps)) & 0xFF);
}

QColor lowRgb(TColor c)
{
    return WinColor(c & 0xFFFFFF);
}

} // namespace

TGradBtn::TGradBtn(QWidget* parent) : QWidget(parent)
{
    resize(75, 25);
    // Qt then skips erasing the background, which holds only because paintEvent covers the whole
    // widget with an opaque image.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Key presses arrive only with focus, which this policy grants by both Tab and click.
    setFocusPolicy(Qt::StrongFocus);
}

// `field` is a reference to one of the colour members. An unchanged value costs no repaint.
void TGradBtn::setColour(TColor& field, TColor c)
{
    if (field == c)
        return;
    field = c;
    update();
}

void TGradBtn::SetBtnFrameSize(int n)
{
    // The limit uses the size at the time of the call: at 75 x 25 the height decides, 25 / 2 - 5 =
    // 7. A larger value is ignored and the old one stays. A later resize does not check again.
    if (n > width() / 2 - 5 || n > height() / 2 - 5 || n == m_frameSize)
        return;
    m_frameSize = n;
    update();
}

void TGradBtn::SetGradientStyle(TGradientStyle s)
{
    if (s != m_gradient) {
        m_gradient = s;
        update();
    }
}
void TGradBtn::SetTextStyle(TTextStyle s)
{
    if (s != m_textStyle) {
        m_textStyle = s;
        update();
    }
}
void TGradBtn::SetTextShadeType(TShadeType s)
{
    if (s != m_shade) {
        m_shade = s;
        update();
    }
}
void TGradBtn::SetJustification(TJustification j)
{
    if (j != m_just) {
        m_just = j;
        update();
    }
}
// The text is stored with its "&" marks, because keyPressEvent searches them and paintCaption
// underlines by them.
void TGradBtn::SetCaption(const QString& caption)
{
    if (caption != m_caption) {
        m_caption = caption;
        update();
    }
}

// Exchanges the stored colours themselves, so BeginColor() and EndColor() report them exchanged
// too. It does not repaint; callers do that.
void TGradBtn::swap()
{
    std::swap(m_begin, m_end);
}

void TGradBtn::SetPressed(bool pressed)
{
    // Compared before m_lastPressed is overwritten. With SwapColors off this is the sole exchange,
    // so repeating the same state leaves the colours alone; with it on, a change to pressed
    // exchanges twice and the colours stay as they were.
    if (pressed != m_lastPressed)
        swap();
    m_lastPressed = pressed;
    if (pressed) {
        if (SwapColors)
            swap();
        update();
    } else if (!m_buttonUp) {
        if (SwapColors)
            swap();
        m_buttonUp = true;
        update();
    }
    m_buttonUp = pressed;
}

void TGradBtn::click()
{
    // Stays set only while the slots of clicked() run, as each caller clears it right afterwards.
    // The state is updated before the signal, so a slot already sees the button up.
    m_clickSeen = true;
    if (SwapColors)
        swap();
    m_buttonUp = true;
    update();
    emit clicked();
}

void TGradBtn::mousePressEvent(QMouseEvent* e)
{
    // Emitted ahead of the BisteKnopf test, so an owner hears of the press even when the button
    // itself ignores it.
    emit mousePressed(e);
    if (BisteKnopf || !m_buttonUp)
        return;
    if (e->button() == Qt::LeftButton)
        m_buttonUp = false;
    if (SwapColors)
        swap();
    update();
}

void TGradBtn::mouseReleaseEvent(QMouseEvent* e)
{
    emit mouseReleased(e);
    if (BisteKnopf)
        return;
    // A release over the button is the click; it restores the look itself.
    if (e->button() == Qt::LeftButton && !m_buttonUp && rect().contains(e->position().toPoint())) {
        // click() makes the second colour exchange, undoing the one from the press.
        click();
        m_clickSeen = false;
        return;
    }
    if (m_clickSeen) {
        m_clickSeen = false;
    } else if (!m_buttonUp) {
        // Reached when the pointer was released outside the button: the look is restored without
        // clicked().
        if (SwapColors)
            swap();
        m_buttonUp = true;
        update();
    }
}

void TGradBtn::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The base handler would call mousePressEvent. Without it m_buttonUp stays true and the second
    // release does nothing more, so a double click gives one clicked() and one doubleClicked().
    emit doubleClicked();
    e->accept();
}

void TGradBtn::keyPressEvent(QKeyEvent* e)
{
    if (!BisteKnopf && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        click();
        m_clickSeen = false;
        return;
    }
    // The caption's accelerator (Alt+letter) clicks an enabled button. The key names it: an Alt combination
    // carries no text.
    const int amp = m_caption.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
    // The pattern guarantees a character after the mark, so at(amp + 1) is in range once amp >= 0.
    // Qt's letter keys equal the upper-case character codes: "&Start" has amp 0 and compares with
    // 'S'.
    if (!BisteKnopf && amp >= 0 && (e->modifiers() & Qt::AltModifier) && isEnabled() &&
        e->key() == m_caption.at(amp + 1).toUpper().unicode()) {
        click();
        m_clickSeen = false;
        return;
    }
    QWidget::keyPressEvent(e);
}

void TGradBtn::changeEvent(QEvent* e)
{
    // Disabling changes both the text style and the face colour in paintCaption, so a repaint is
    // needed.
    if (e->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(e);
}

void TGradBtn::focusInEvent(QFocusEvent* e)
{
    update();
    QWidget::focusInEvent(e);
}

void TGradBtn::focusOutEvent(QFocusEvent* e)
{
    update();
    QWidget::focusOutEvent(e);
}

QString TGradBtn::CleanCaption(const QString& caption)
{
    return WithoutAccelerators(caption);
}

void TGradBtn::paintGradient(QImage& img) const
{
    const int W = img.width();
    const int H = img.height();
    const Rgb b0 = channels(m_begin);
    const Rgb e0 = channels(m_end);
    const Rgb d{e0.r - b0.r, e0.g - b0.g, e0.b - b0.b};
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    switch (m_gradient) {
    case gsHorizontal:
        for (int i = 0; i < 256; ++i) {
            const int x0 = mulDiv(i, W, 256), x1 = mulDiv(i + 1, W, 256);
            // Below 256 pixels many bands are empty. At W = 75, bands 0 to 2 have no width and
            // band 3 fills column 0. Each band starts where the last one ended, and the final one
            // ends at W, so no gap remains.
            if (x1 > x0)
                p.fillRect(QRect(x0, 0, x1 - x0, H), band(b0, d, i, 255));
        }
        break;
    case gsVertical:
        for (int i = 0; i < 256; ++i) {
            const int y0 = mulDiv(i, H, 256), y1 = mulDiv(i + 1, H, 256);
            if (y1 > y0)
                p.fillRect(QRect(0, y0, W, y1 - y0), band(b0, d, i, 255));
        }
        break;
    case gsElliptic: {
        // The outermost ellipse reaches a third beyond each side so that it covers the corners: W
        // = 75 gives -25 to 100. Smaller ones are painted over it, down to one pixel wide at step
        // 50.
        const int x0 = -(W / 3), x1 = W + W / 3, y0 = -(H / 3), y1 = H + H / 3;
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int i = 0; i <= 50; ++i) {
            const int t = (x1 - x0) * i / 100, u = (y1 - y0) * i / 100;
            p.setBrush(band(b0, d, i, 50));
            p.drawEllipse(QRect(QPoint(x0 + t, y0 + u), QPoint(x1 - t - 1, y1 - u - 1)));
        }
        break;
    }
    case gsRectangle: {
        double l = 0, t = 0, r = W + 2, b = H + 2;
        for (int i = 0; i < 256; ++i) {
            // Floating point is needed here: W = 75 moves the edge by about 0.147 per step, which
            // integers would round to no movement.
            l += W / 2.0 / 255;
            t += H / 2.0 / 255;
            r -= W / 2.0 / 255;
            b -= H / 2.0 / 255;
            const int il = int(l), it = int(t), ir = int(r), ib = int(b);
            if (ir > il && ib > it)
                p.fillRect(QRect(il, it, ir - il, ib - it), band(b0, d, i, 255));
        }
        break;
    }
    case gsVertCenter: {
        // A button under 2 pixels high has no centre to run towards: nothing is drawn (no division by 0).
        const int h2 = H / 2;
        if (h2 == 0)
            break;
        // The end is inclusive so that the middle is reached: H = 25 gives h2 = 12, and at i = 12
        // both fills meet on row 12 in the end colour.
        for (int i = 0; i <= h2; ++i) {
            const QColor c = band(b0, d, i, h2);
            p.fillRect(QRect(0, i, W, 1), c);
            p.fillRect(QRect(0, H - 1 - i, W, 1), c);
        }
        break;
    }
    case gsHorizCenter: {
        const int w2 = W / 2;
        // An image one pixel wide keeps the black fill from RenderImage.
        if (w2 == 0)
            break;
        for (int i = 0; i <= w2; ++i) {
            const QColor c = band(b0, d, i, w2);
            p.fillRect(QRect(i, 0, 1, H), c);
            p.fillRect(QRect(W - 1 - i, 0, 1, H), c);
        }
        break;
    }
    }
}

void TGradBtn::paintCaption(QPainter& p, int a) const
{
    const QFontMetrics fm(font());
    const int W = width(), H = height();
    // A caption wider than the button ends in "…": its start and the sign of the cut are seen.
    const QString caption = fm.elidedText(m_caption, Qt::ElideRight, std::max(0, W - 4), Qt::TextShowMnemonic);
    const QString clean = CleanCaption(caption);
    const int TH = fm.height();
    // Measured without the marks, which take no room when drawn; otherwise centred and
    // right-aligned text would sit too far left.
    const int TW = fm.horizontalAdvance(clean);
    const int ty = (H - TH) / 2, tx = (W - TW) / 2;
    QPoint face;
    switch (m_just) {
    case jLeft:
        face = QPoint(2 + a, ty + a);
        break;
    case jCenter:
        face = QPoint(tx + a, ty + a);
        break;
    case jRight:
        face = QPoint(W - TW - 2 + a, ty + a);
        break;
    }
    const int align = (m_just == jLeft    ? Qt::AlignLeft
                       : m_just == jRight ? Qt::AlignRight
                                          : Qt::AlignHCenter) |
                      Qt::AlignTop | Qt::TextShowMnemonic;
    auto copy = [&](int dx, int dy, TColor colour) {
        p.setPen(lowRgb(colour));
        p.drawText(QRect(face + QPoint(dx, dy), QSize(TW + 1, TH)), align, caption);
    };
    const bool enabled = isEnabled();
    // A disabled button is drawn inset whatever style is set.
    const TTextStyle style = enabled ? m_textStyle : tsInset;
    switch (style) {
    case tsNormal:
        copy(0, 0, m_fontColor);
        break;
    case tsRaised:
        // The offset copies come first and the face last, so only their edges show around the
        // letters.
        copy(-1, -1, m_txtHilite);
        if (m_shade == stHeavy)
            copy(1, 1, m_txtShadow);
        copy(0, 0, m_fontColor);
        break;
    case tsInset:
        if (m_shade == stHeavy)
            copy(-1, -1, m_txtShadow);
        copy(1, 1, m_txtHilite);
        copy(0, 0, enabled ? m_fontColor : m_disabledColor);
        break;
    }
}

QImage TGradBtn::RenderImage()
{
    // A QImage with a zero side is null and cannot be painted on, hence at least 1 x 1.
    const int W = std::max(1, width()), H = std::max(1, height());
    QImage buffer(W, H, QImage::Format_RGB32);
    buffer.fill(Qt::black);
    // Must finish before the next painter is opened, since paintGradient uses its own and an image
    // takes one active painter at a time.
    paintGradient(buffer);
    QPainter p(&buffer);
    // paintCaption measures with the widget's font, so the image's painter must draw with the same
    // one.
    p.setFont(font());
    const QColor top = lowRgb(m_buttonUp ? m_btnShadow : m_btnHilite);
    const QColor bottom = lowRgb(m_buttonUp ? m_btnHilite : m_btnShadow);
    const int a = m_buttonUp ? 0 : -1;
    int l = 0, t = 0, r = W, b = H;
    // One ring per pass, moving inwards; the loop stops early if the button has become too small
    // for the frame. Bottom and right are painted last and own the shared corners.
    for (int i = 0; i < m_frameSize && r > l && b > t; ++i) {
        p.fillRect(QRect(l, t, r - l, 1), top);
        p.fillRect(QRect(l, t, 1, b - t), top);
        p.fillRect(QRect(l, b - 1, r - l, 1), bottom);
        p.fillRect(QRect(r - 1, t, 1, b - t), bottom);
        ++l;
        ++t;
        --r;
        --b;
    }
    paintCaption(p, a);
    if (ShowFocus && hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(QPoint(2, 2), QPoint(W - 3, H - 3)));
    }
    // The red corner triangle depends on the parent's focus, not on ShowFocus or this button's own
    // focus.
    if (parentWidget() && parentWidget()->hasFocus()) {
        p.setPen(QColor(255, 0, 0));
        p.setBrush(QColor(255, 0, 0));
        const QPoint tri[3] = {QPoint(3, 0), QPoint(5, 5), QPoint(0, 3)};
        p.drawPolygon(tri, 3);
    }
    return buffer;
}

void TGradBtn::paintEvent(QPaintEvent*)
{
    const QImage img = RenderImage();
    QPainter p(this);
    p.drawImage(0, 0, img);
}

} // namespace mx
