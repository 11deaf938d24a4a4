#pragma once
// The operating components: circuit components bound to the knobs, sliders, hex selector, virtual joystick,
// thumbwheel and ASCII input field of the panel. Each step they turn the element's state into pin values.

#include <cstdint>

#include "core/grundbt.h"

namespace mx {

class TPoti;
class TSlider;
class THexInput;
class TFPJoystick;
class TFPRaendel;
class TTastatur;

// What the operating components share: the pin layout of their class, kept when a record is read.
class TBTOperating : public TBTFront {
    MX_CLASS(TBTOperating, TBTFront)
public:
    void CheckStoredPins() const override;

protected:
    TBTOperating() = default;
    // Sets pin counts, element class, prefix and help context.
    void setUp(int inputs, int outputs, const char* elementClass, const AnsiString& prefix, int help);
    // Outputs first..first+7 := bits 7..0 of n.
    void writeByte(int first, int n);
    void setSymbolPen(QPainter& canvas, int width) const;
    int cx() const { return Body.Left + (Body.Right - Body.Left) / 2; }
    int cy() const { return Body.Top + (Body.Bottom - Body.Top) / 2; }
    // The digital variants' picture: resistor body from top to bottom, an arrow and "h00...hFF".
    void paintDigitalSymbol(QPainter& canvas, int top, int bottom, int lead, QLine arrow, QPoint head1,
                            QPoint head2, int textY);
    int m_fixedInputs = 0;
    int m_fixedOutputs = 0;
};

class TBTPoti : public TBTOperating {
    MX_CLASS(TBTPoti, TBTOperating)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void ResetRun() override;
    void Calculate() override;
    TPoti* Poti() const { return m_poti; }

protected:
    TBTPoti() = default;
    TPoti* m_poti = nullptr;
    double m_lastValue = 1e-8;
};

class TBTDPoti : public TBTPoti {
    MX_CLASS(TBTDPoti, TBTPoti)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void ResetRun() override;
    void Calculate() override;

protected:
    TBTDPoti() = default;
    std::int32_t m_lastByte = -1;
};

class TBTSlider : public TBTOperating {
    MX_CLASS(TBTSlider, TBTOperating)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void ResetRun() override;
    void Calculate() override;
    TSlider* Slider() const { return m_slider; }

protected:
    TBTSlider() = default;
    TSlider* m_slider = nullptr;
    Extended m_lastValue = 1e-8L;
};

class TBTDSlider : public TBTSlider {
    MX_CLASS(TBTDSlider, TBTSlider)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void ResetRun() override;
    void Calculate() override;

protected:
    TBTDSlider() = default;
    std::int32_t m_lastByte = -1;
};

class TBTHexInput : public TBTOperating {
    MX_CLASS(TBTHexInput, TBTOperating)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void RefreshSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;
    void ResetRun() override;
    void Calculate() override;
    THexInput* Hex() const { return m_hex; }

protected:
    TBTHexInput() = default;
    THexInput* m_hex = nullptr;
    std::int32_t m_lastValue = 0;
    char m_shownDigit = 'F';
};

class TBTJoyst : public TBTOperating {
    MX_CLASS(TBTJoyst, TBTOperating)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void Calculate() override;
    TFPJoystick* Joystick() const { return m_joystick; }

protected:
    TBTJoyst() = default;
    TFPJoystick* m_joystick = nullptr;
};

class TBTRaendel : public TBTOperating {
    MX_CLASS(TBTRaendel, TBTOperating)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void ResetRun() override;
    void Calculate() override;
    TFPRaendel* Wheel() const { return m_wheel; }

protected:
    TBTRaendel() = default;
    TFPRaendel* m_wheel = nullptr;
    bool m_pulseHigh = false;
    std::uint8_t m_pulseWait = 0;
};

class TBTTastatur : public TBTOperating {
    MX_CLASS(TBTTastatur, TBTOperating)
public:
    void Create() override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void ResetRun() override;
    void Calculate() override;
    TTastatur* Field() const { return m_field; }

protected:
    TBTTastatur() = default;
    TTastatur* m_field = nullptr;
    bool m_lastClear = true;
};

// Registers the operating elements (TPoti, TDPoti, TSlider, TDSlider, THexInput, TFPJoystick, TFPRaendel,
// TTastatur), their components, the hot-key receiver and the binding set-up that makes the elements of the
// digital knob and slider digital.
void RegisterOperatingClasses();

} // namespace mx
