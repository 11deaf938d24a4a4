#pragma once
// The standard component symbol, and components bound to a front-panel element.

#include <QBrush>
#include <QString>

#include "core/component.h"

class QPainter;

namespace mx {

// Program-wide gradient switch: on by default; printing in black and white turns it off.
void SetGradientsEnabled(bool on);
bool GradientsEnabled();

// Fills the rectangle with a gradient from the first to the second colour (left to right, or top to bottom);
// with gradients off the first colour alone. Always succeeds.
bool FillGradientRect(QPainter& canvas, const TRect& rect, TColor first, bool gradientsOn, bool leftToRight,
                      TColor second);

// Each of red, green and blue multiplied by the factor, rounded ties to even, capped at 255.
TColor ScaleColor(TColor color, double factor);

// Text in Arial of the canvas font's height, rotated counter-clockwise by the angle in degrees, with its
// top-left corner at (x, y).
void DrawRotatedText(QPainter& canvas, int x, int y, const AnsiString& text, int angle);

// A caption read from bottom to top, centred in the component's body (10 units above the centre) and shrunk
// until it fits the body height less 75; nothing is drawn when it cannot fit.
void DrawVerticalCaption(QPainter& canvas, const TIOBauteil& component, const AnsiString& text, TColor color);

// Font of the symbols: Arial, height in sheet units (the painter transform scales it).
QFont SymbolFont(int height, bool italic = false);

// A standard component: the standard symbol with a body gradient from left to right.
class TGrundBT : public TIOBauteil {
    MX_CLASS(TGrundBT, TIOBauteil)
public:
    TColor BodyColorLeft = 0xFAFAFA;
    TColor BodyColorRight = 0xE0E0E0;
    void Create() override;

    void PaintSymbol(QPainter& canvas) override;

    virtual void PaintPin(QPainter& canvas, const TBauteilPin& pin, bool isInput);
    virtual void PaintInvertedMark(QPainter& canvas, int pinIndex, bool isInput);
    virtual QBrush CreateBodyBrush() const;
    virtual void PaintPinLine(QPainter& canvas, const TBauteilPin& pin, bool isInput, bool high);
    virtual void RefreshSymbol(QPainter& canvas);
    virtual void PaintPinState(QPainter& canvas, const TBauteilPin& pin, bool isInput, bool high);

    // Every pin line in its level colour.
    void PaintPinLines(QPainter& canvas);
    // The pin name with its top at y: ending at x on the left side, starting at x on the right side; "/"
    // names get an overbar, "|" names the edge arrow. Uses the canvas font and pen colour.
    void PaintPinName(QPainter& canvas, const AnsiString& name, int x, int y, bool leftSide);
    // The x where the pin as drawn ends away from the body: its name's outer end where the name reaches
    // beyond the pin's end (the standard symbol's names in its font), else the pin's end.
    int PinReach(const TBauteilPin& pin, bool isInput) const;
    // The clock wedge at the body edge beside an input.
    void PaintClockMark(QPainter& canvas, int inputIndex);

    // A run of the top sheet is on.
    bool RunActive() const;

protected:
    TGrundBT() = default;

private:
    bool pinOnLeft(bool isInput) const { return isInput != Mirrored; }
    bool inputLevel(const TBauteilPin& pin) const;
};

// A component that owns a front-panel element.
class TBTFront : public TGrundBT {
    MX_CLASS(TBTFront, TGrundBT)
public:
    void Create() override;
    AnsiString GetInfoText() const override;

protected:
    TBTFront() = default;
};

} // namespace mx
