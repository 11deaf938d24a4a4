#pragma once
// TGradBtn: a push button drawn with a colour gradient, a 3-D frame and a caption in one of three text
// styles. Each paint renders the whole button into an off-screen image first, so it never flickers. The
// switch element drives one through SetPressed with BisteKnopf on; the switch dialog uses one as preview.

#include <QImage>
#include <QString>
#include <QWidget>

#include "platform/types.h"

namespace mx {

enum TGradientStyle : int { gsHorizontal, gsVertical, gsElliptic, gsRectangle, gsVertCenter, gsHorizCenter };
enum TTextStyle : int { tsNormal, tsRaised, tsInset };
enum TShadeType : int { stLight, stHeavy };
enum TJustification : int { jLeft, jCenter, jRight };

class TGradBtn : public QWidget {
    Q_OBJECT
public:
    explicit TGradBtn(QWidget* parent = nullptr);

    TColor DisabledColor() const { return m_disabledColor; }
    TColor BtnHiliteClr() const { return m_btnHilite; }
    TColor BtnShadowClr() const { return m_btnShadow; }
    int BtnFrameSize() const { return m_frameSize; }
    TColor TxtHiliteClr() const { return m_txtHilite; }
    TColor TxtShadowClr() const { return m_txtShadow; }
    TColor BeginColor() const { return m_begin; }
    TColor EndColor() const { return m_end; }
    TGradientStyle GradientStyle() const { return m_gradient; }
    TTextStyle TextStyle() const { return m_textStyle; }
    TShadeType TextShadeType() const { return m_shade; }
    TJustification Justification() const { return m_just; }
    const QString& Caption() const { return m_caption; }
    TColor FontColor() const { return m_fontColor; }

    void SetDisabledColor(TColor c) { setColour(m_disabledColor, c); }
    void SetBtnHiliteClr(TColor c) { setColour(m_btnHilite, c); }
    void SetBtnShadowClr(TColor c) { setColour(m_btnShadow, c); }
    // Accepted only while at most (width div 2) - 5 and (height div 2) - 5.
    void SetBtnFrameSize(int n);
    void SetTxtHiliteClr(TColor c) { setColour(m_txtHilite, c); }
    void SetTxtShadowClr(TColor c) { setColour(m_txtShadow, c); }
    void SetBeginColor(TColor c) { setColour(m_begin, c); }
    void SetEndColor(TColor c) { setColour(m_end, c); }
    void SetGradientStyle(TGradientStyle s);
    void SetTextStyle(TTextStyle s);
    void SetTextShadeType(TShadeType s);
    void SetJustification(TJustification j);
    void SetCaption(const QString& caption);
    void SetFontColor(TColor c) { setColour(m_fontColor, c); }

    bool SwapColors = true;
    bool ShowFocus = false;
    // On: the button ignores its own presses and clicks; an owner drives it through SetPressed.
    bool BisteKnopf = false;

    // The switch's state: with SwapColors off the gradient colours change places on every change.
    void SetPressed(bool pressed);
    bool ButtonUp() const { return m_buttonUp; }
    // The state the current colours belong to (exchanged from the OFF colours while true).
    bool ColoursPressed() const { return m_lastPressed; }
    // Takes `pressed` as the state the current colours belong to, without exchanging them (an owner that
    // sets the colours of a given state).
    void AssumePressed(bool pressed)
    {
        m_lastPressed = pressed;
        m_buttonUp = pressed;
    }

    // The caption without accelerator marks ("&&" keeps one "&").
    static QString CleanCaption(const QString& caption);
    // The whole button as the next paint draws it.
    QImage RenderImage();

signals:
    void clicked();
    void doubleClicked();
    void mousePressed(QMouseEvent* e);
    void mouseReleased(QMouseEvent* e);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void setColour(TColor& field, TColor c);
    void swap();
    void click();
    void paintGradient(QImage& img) const;
    void paintCaption(QPainter& p, int a) const;

    TColor m_disabledColor = 0x808080;
    TColor m_btnHilite = 0xFFFFFF;
    TColor m_btnShadow = 0x808080;
    int m_frameSize = 1;
    TColor m_txtHilite = 0xFFFFFF;
    TColor m_txtShadow = 0x808080;
    TColor m_begin = 0x800000;
    TColor m_end = 0xFFFF00;
    TColor m_fontColor = 0;
    TGradientStyle m_gradient = gsVertCenter;
    TTextStyle m_textStyle = tsRaised;
    TShadeType m_shade = stLight;
    TJustification m_just = jCenter;
    QString m_caption;
    bool m_buttonUp = true;
    bool m_clickSeen = false;
    bool m_lastPressed = false;
};

} // namespace mx
