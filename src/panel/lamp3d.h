#pragma once
// TIAgaloLED: a lamp lens of plastic with 3-D shading, an optional gap ring and raised or sunken border
// rings, in one of six shapes, rotated by any angle. The widget is masked to its outermost ring, so only the
// lamp shows. An image for "off" and one for "on" are rendered whenever a property changes; switching between
// them (LedOn through an owner that only repaints) copies a ready image.

#include <cstdint>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QPolygon>
#include <QWidget>

#include "platform/types.h"

namespace mx {

enum TIALedClass : int { ialcRect, ialcRound, ialcRomb, ialcHalfCircle, ialcTriangle, ialcTrapezium };
enum TIABorderLedStyle : int { iablsUp, iablsDown, iablsNone };

using TIAxyPoly = std::vector<QPointF>;

class TIAgaloLED : public QWidget {
public:
    explicit TIAgaloLED(QWidget* parent = nullptr);

    TIALedClass LedClass() const { return m_class; }
    int LedWidth() const { return m_ledW; }
    int LedHeight() const { return m_ledH; }
    TColor LedPlasticColor() const { return m_plastic; }
    int LedPlasticDepth() const { return m_depth; }
    bool LedOn() const { return m_on; }
    int Angle() const { return m_angle; }
    int Gap() const { return m_gap; }
    TColor GapColor() const { return m_gapColor; }
    TIABorderLedStyle InnerBorderStyle() const { return m_innerStyle; }
    TIABorderLedStyle OuterBorderStyle() const { return m_outerStyle; }
    int InnerBorderDepth() const { return m_innerDepth; }
    int OuterBorderDepth() const { return m_outerDepth; }
    TColor BorderColor() const { return m_borderColor; }

    void SetLedClass(TIALedClass c);
    void SetLedWidth(int w);
    void SetLedHeight(int h);
    void SetLedPlasticColor(TColor c);
    void SetLedPlasticDepth(int d); // 1..10
    void SetLedOn(bool on);
    // Any value; brought into -1799..1800 (tenths of a degree, anticlockwise).
    void SetAngle(int angle);
    void SetGap(int g);
    void SetGapColor(TColor c);
    void SetInnerBorderStyle(TIABorderLedStyle s);
    void SetOuterBorderStyle(TIABorderLedStyle s);
    void SetInnerBorderDepth(int d);
    void SetOuterBorderDepth(int d);
    void SetBorderColor(TColor c);
    // Only while the angle is a multiple of 90°; otherwise ignored.
    void SetLampWidth(int w);
    void SetLampHeight(int h);

    // The owner's alignment: the lamp is placed at the rectangle's corner and takes its size as far as its
    // angle allows (right angles: the lens follows; oblique angles: only the computed size is kept).
    bool AlignToClient = true;
    void AlignTo(const QRect& client);

    // Gap + the widths of the rings that are drawn.
    int Margin() const;
    QSize ComputedSize() const { return m_computed; }
    const QImage& OnImage() const { return m_onImage; }
    const QImage& OffImage() const { return m_offImage; }
    const QPolygon& OuterOutline() const { return m_outerI; }
    // The program-wide noise generator (tests seed it to compare renderings).
    static void SeedNoise(std::uint32_t seed);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void refit();
    void fitSize();
    void buildOutline();
    void renderImages();
    void renderInto(QImage& img, bool on) const;
    void externalSize(QSize s);
    bool rightAngle() const;

    TIALedClass m_class = ialcRect;
    int m_ledW = 22;
    int m_ledH = 12;
    TColor m_plastic = 0x0000FF;
    int m_depth = 5;
    bool m_on = false;
    int m_angle = 0;
    int m_gap = 0;
    TColor m_gapColor = 0x808080;
    TIABorderLedStyle m_innerStyle = iablsNone;
    TIABorderLedStyle m_outerStyle = iablsDown;
    int m_innerDepth = 0;
    int m_outerDepth = 2;
    TColor m_borderColor = 0x808080;

    QSize m_computed{24, 14};
    QPolygon m_lensI, m_gapI, m_innerI, m_outerI;
    QImage m_offImage;
    QImage m_onImage;
    bool m_fitting = false;
};

} // namespace mx
