#pragma once
// TFPJoystick, the virtual joystick: a knob dragged in a square field gives X and Y from -100 to 100 percent;
// it can snap to the centre lines and spring back to its preset. TFPRaendel, the thumbwheel: a knurled wheel
// whose every roll step up or down is queued for its component, which turns the queue into clock pulses.

#include <cstdint>
#include <deque>

#include "panel/fp_element.h"

namespace mx {

// A painted child that takes no input of its own: the element handles presses on it.
class TKnopf : public QWidget {
public:
    explicit TKnopf(QWidget* parent);
    TColor KnobColour = 0x0000FF;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TFPJoystick : public TFP_Element {
    MX_CLASS(TFPJoystick, TFP_Element)
public:
    TFPJoystick();
    ~TFPJoystick() override;

    QWidget* HorizontalLine = nullptr;
    QWidget* VerticalLine = nullptr;
    TKnopf* Knob = nullptr;
    bool Dragging = false;
    int XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    QPoint Preset;
    bool AutoReturn = false;
    bool CentreDetent = true;
    std::uint32_t WebActionTime = 0;
    bool KnobHeld = false;

    void ComputeRanges();
    QPoint PercentToPixel(QPoint p) const;
    QPoint PixelToPercent(QPoint q) const;
    // The knob centre, y counted upwards from the bottom edge.
    void SetKnobPixel(QPoint q);
    QPoint GetKnobPixel() const;
    void SetPosition(QPoint percent);
    // The position in percent; 250 ms after a web action it also returns the knob to its preset (with
    // AutoReturn), answering the position from before that return.
    QPoint GetPosition();
    QPoint CentrePixel() const;
    void HotkeyPress(THotkey& hk);
    void HotkeyRelease(THotkey& hk);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void ResetToDefault() override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WriteHtmlBody(QStringList& lines) override;
    void WriteHtmlExtra(QStringList& lines) override;
    void WebAction(std::uint8_t code) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Ranges again, and the preset, when the size changed since (a hidden widget gets its resize event late).
    void ensureLayout();

    QSize m_layoutSize;
};

// One roll step: true = up (INC), false = down (DEC).
struct TWheelEvent {
    bool Up = false;
};

class TFPRaendel : public TFP_Element {
    MX_CLASS(TFPRaendel, TFP_Element)
public:
    TFPRaendel();
    ~TFPRaendel() override;

    static constexpr int KnurlSpacing = 4;
    int KnurlOffset = 0;
    TColor KnurlColour = 0x808080;
    bool Dragging = false;
    QPoint PressPoint;
    int LastX = 0, LastY = 0;
    bool Waagerecht = false;
    std::deque<TWheelEvent> RollEvents;

    void RollUp();
    void RollDown();
    void KnurlForward();
    void KnurlBack();
    void HotkeyAction(THotkey& hk);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WriteHtmlBody(QStringList& lines) override;
    void WriteHtmlExtra(QStringList& lines) override;
    void WebAction(std::uint8_t code) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

} // namespace mx
