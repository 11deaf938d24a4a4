#pragma once
// Panel LEDs: a small shape (round, square, four triangles or a glowing text) filled with the colour of its
// state. The Duo LED shows one of three colours for two inputs, the RGB LED a colour mixed from three inputs.
// The LED components switch them during a run; the single LED also reports the pointer over it and its
// buttons (sensor outputs).

#include <cstdint>
#include <functional>

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include "panel/fp_element.h"

namespace mx {

enum TLedStyle : int {
    kLedRound = 0,
    kLedSquare = 1,
    kLedTriangleUp = 2,
    kLedTriangleDown = 3,
    kLedTriangleLeft = 4,
    kLedTriangleRight = 5,
    kLedGlowText = 6,
};

constexpr TColor kLedGrey = 8421504;
constexpr TColor kLedSilver = 12632256;

class TPLED : public TFP_Element {
    MX_CLASS(TPLED, TFP_Element)
public:
    TPLED();

    bool Eingeschaltet() const { return m_on; }
    void SetEingeschaltet(bool on);
    std::uint8_t DuoLEDStatus() const { return m_duoStatus; }
    // Values above 3 become 0; lit while the status is not 0; always repaints.
    void SetDuoLEDStatus(int status);
    TColor RGBFarbe() const { return m_rgb; }
    void SetRGBFarbe(TColor c);

    TColor Colour[3] = {65280, 255, 65535}; // first input, second input, both
    int Style = kLedRound;
    AnsiString Text;
    QFont TextFont;
    int FontHeight = -11; // Windows font height (negative: pixels)
    TColor FontColour = 0;
    bool DuoMode = false;
    bool RgbMode = false;

    // Mouse state for the sensor outputs.
    bool PointerOver = false;
    bool LeftButton = false;
    bool RightButton = false;

    TColor GetLedColor() const;
    static void PaintLedShape(QPainter& p, const QRect& r, int style, const QFont& font, TColor fontColour,
                              const AnsiString& text, TColor ledColour);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    Extended AspectRatio() const override;

    // The font as the stream and the dialog see it.
    void ApplyFontHeight(int height);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool m_on = false;
    std::uint8_t m_duoStatus = 1;
    TColor m_rgb = 0;
};

class TDuoLED : public TPLED {
    MX_CLASS(TDuoLED, TPLED)
public:
    TDuoLED();
};

class TRGBLED : public TPLED {
    MX_CLASS(TRGBLED, TPLED)
public:
    TRGBLED();
};

// Raw little-endian fields of the element records.
void WriteRaw8(TWriter& w, int v);
void WriteRaw16(TWriter& w, int v);
void WriteRaw32(TWriter& w, std::int32_t v);
int ReadRaw8(TReader& r);
int ReadRaw16(TReader& r); // signed
std::int32_t ReadRaw32(TReader& r);
// An 8-byte IEEE double, little-endian.
void WriteRawDouble(TWriter& w, double v);
double ReadRawDouble(TReader& r);
// A counted string field of `size` bytes: length byte, up to size - 1 characters, zero padding.
void WriteCountedString(TWriter& w, const AnsiString& s, int size);
AnsiString ReadCountedString(TReader& r, int size);

// Windows font height <-> Qt font: negative heights are pixel heights, positive ones cell heights.
void ApplyWindowsFontHeight(QFont& font, int height);
int WindowsFontHeight(const QFont& font);
// The height to store for a font whose record held `read` (0 for none): that height as long as the font keeps
// the size it gave, so that a positive height is written back as read; otherwise the font's own height.
int StoredWindowsFontHeight(const QFont& font, int read);
// A font whose line (ascent and descent) is as tall as a cell of `cellHeight` pixels, or the tallest below
// it: a positive Windows height names the cell, whatever font stands in for the one named.
void FitFontToCell(QFont& font, int cellHeight);
// The font made smaller, down to one pixel, until `room(font)`, the width its text takes, is at most `width`.
void FitFontToWidth(QFont& font, int width, const std::function<int(const QFont&)>& room);
// `text` with each digit replaced by the font's widest digit: the room every value of its form takes.
QString WidestDigits(const QFontMetrics& metrics, QString text);
// The style byte of the element records: bold 1, italic 2, underline 4, strike-out 8.
int FontStyleBits(const QFont& font);
void ApplyFontStyleBits(QFont& font, int bits);
// The style bits as a record stores them (a raw byte); bits no style has refuse the read.
int ReadFontStyleBits(TReader& r);

// The row "Hintergrund" bound to the element's background colour setter.
void AddBackgroundColourRow(TPropPage& page, TFP_Element& element);

} // namespace mx
