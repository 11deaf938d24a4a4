#pragma once
// TPoti: the rotary knob. It is turned by mouse drags (one step per pixel up or right), the wheel, the keys,
// hot keys and its web page, and delivers a value between two end values along a linear or one of two
// logarithmic curves. TDPoti is the same knob fixed to 0..255 in 255 steps.

#include <cstdint>

#include <QImage>

#include "panel/fp_element.h"

namespace mx {

// The knob picture of a style 0..9 (metallic or plastic, in one of six colours), square, transparent around
// the knob. Null for an unknown style.
QImage KnobPicture(int style);
// The ten style names as the list shows them (translated words).
std::vector<AnsiString> KnobStyleNames();

class TPoti : public TFP_Element {
    MX_CLASS(TPoti, TFP_Element)
public:
    TPoti();
    ~TPoti() override;

    bool Dragging = false;
    std::int16_t Position = 0;
    std::int16_t Resolution = 200;
    int DragX = 0;
    int DragY = 0;
    double Value = 0;
    double LogRightPosition = 0;
    double LogLeftPosition = 0;
    double FromValue = 0;
    double ToValue = 100;
    int DotX = -1;
    int DotY = -1;
    std::uint8_t Characteristic = 0;
    QPoint DragStartPoint;
    TColor PointerColour = 0xC0C0C0;
    bool IsDigital = false;
    double PresetValue = 0;
    std::int16_t ScaleDivisions = 10;
    std::int16_t TickLength = 0;
    std::int16_t ScaleStart = 1;
    std::int16_t ScaleSpacing = 1;
    std::uint8_t ScaleCharacteristic = 1;
    TColor ScaleColour = 0x808080;
    int KnobStyle = 0;
    std::uint8_t DetentHold = 0;
    bool CentreDetent = false;
    // The element's hint display (its tool tip during a run), switched off while the knob is dragged.
    bool ShowHint = true;
    bool SavedShowHint = true;

    Extended GetValue() const { return Value; }
    void SetValue(double x);
    void SetDigital(bool on);
    void SetFromValue(double x);
    void SetToValue(double x);
    void SetResolution(int n);
    void SetCharacteristic(int kind);
    std::uint8_t GetCharacteristic() const { return Characteristic; }
    void ComputeValue();
    void ApplyPosition();
    void HotkeyAction(THotkey& hk);
    // The centre of the pointer dot for the current step.
    QPoint DotCentre() const;
    int DotRadius() const;

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void ResetToDefault() override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    Extended AspectRatio() const override { return 1.0L; }
    void WriteHtmlDetails(QStringList& lines) override;
    void WriteHtmlBody(QStringList& lines) override;
    void WriteHtmlExtra(QStringList& lines) override;
    void WebAction(std::uint8_t code) override;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void paintScale(QPainter& p, int f, int cx, int cy);
    void paintDot(QPainter& p);
    void step(int delta);
    QRect dotRect(QPoint centre) const;

    QImage m_knobPicture;
};

class TDPoti : public TPoti {
    MX_CLASS(TDPoti, TPoti)
public:
    TDPoti();
};

} // namespace mx
