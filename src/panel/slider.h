#pragma once
// TSlider: the linear adjuster, a thumb dragged along a groove with tick marks beside it. The thumb's pixel
// position is the state; the value is computed from it on every read (linear or one of two logarithmic
// curves, whole numbers by default). TDSlider is the same slider fixed to 0..255.

#include <cstdint>

#include "panel/fp_element.h"

namespace mx {

// The thumb: a gradient-filled raised block. It takes no input; the slider handles presses on it.
class TSliderThumb : public QWidget {
public:
    explicit TSliderThumb(QWidget* parent);
    bool VerticalGradient = true;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TSlider : public TFP_Element {
    MX_CLASS(TSlider, TFP_Element)
public:
    TSlider();
    ~TSlider() override;

    TSliderThumb* Thumb = nullptr;
    bool ThumbDragging = false;
    int TrackLeft = 0, TrackTop = 0, TrackRight = 0, TrackBottom = 0;
    std::int16_t TrackStart = 0, TrackEnd = 0;
    bool BisteDigital = false;
    std::int16_t PresetValue = 0;
    std::int16_t ScaleDivisions = 20;
    std::int16_t ScaleStart = 1;
    std::int16_t ScaleSpacing = 2;
    std::uint8_t ScaleCharacteristic = 1;
    std::uint8_t Characteristic = 0;
    int DetentHold = 0;
    bool CentreDetent = false;
    bool TrackPressed = false;
    bool GanzWert = true;

    std::int16_t MaxWert() const { return m_maxWert; }
    std::int16_t MinWert() const { return m_minWert; }
    TColor SkalenFarbe() const { return m_skalenFarbe; }
    bool Senkrecht() const { return m_senkrecht; }
    void SetMaxWert(int v);
    void SetMinWert(int v);
    void SetSkalenFarbe(TColor c);
    void SetSenkrecht(bool on);
    void SetBisteDigital(bool on);

    int GetStellung() const;
    void SetStellung(int p);
    Extended GetWert() const { return GetLinearWert(); }
    void SetWert(Extended x) { SetLinearWert(x); }
    Extended GetLinearWert() const;
    void SetLinearWert(Extended x);
    int ValueToPixel(Extended x) const;
    Extended PixelToValue(int p) const;
    void ComputeTrack();
    void ComputeTrackEnds();
    // Keeps the value while the track is laid out for the current size.
    void Relayout();
    // One step up (+1) or down (-1): a whole value when there are more pixels than values, else a pixel.
    void StepBy(int direction);
    void HotkeyAction(THotkey& hk);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void ResetToDefault() override;
    bool GetBisteHSkalierbar() const override { return true; }
    bool GetBisteVSkalierbar() const override { return true; }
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
    // No value mapping exists when the range or the track is empty.
    bool degenerate() const { return m_maxWert == m_minWert || TrackEnd == TrackStart; }
    void turnThumb();
    // Lays the track out again when the size changed since (a hidden widget gets its resize event late).
    void ensureLayout() const;
    void paintScale(QPainter& p);

    std::int16_t m_maxWert = 255;
    std::int16_t m_minWert = 0;
    TColor m_skalenFarbe = 0x808080;
    bool m_senkrecht = true;
    // The size the track and the thumb were laid out for (the thumb's position is measured against it).
    QSize m_layoutSize;
    bool m_inLayout = false;
};

class TDSlider : public TSlider {
    MX_CLASS(TDSlider, TSlider)
public:
    TDSlider();
};

} // namespace mx
