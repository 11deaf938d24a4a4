#pragma once
// Numeric and text displays: a number formatted into a fixed-pitch cell grid followed by its unit (with an
// optional SI prefix chosen by the value), the same element showing a free text, and a seven-segment LED
// variant. An update invalidates only the cells whose character changed, so values arriving every step do
// not make the whole display flicker.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include <QFont>
#include <QLineF>
#include <QPoint>
#include <QRegion>

#include "core/numtext.h"
#include "panel/fp_element.h"

namespace mx {

enum TNumAlignment : int { naLeft = 0, naRight = 1, naCentre = 2 };

class TNumDisplay : public TFP_Element {
    MX_CLASS(TNumDisplay, TFP_Element)
public:
    TNumDisplay();

    double NDValue() const { return m_value; }
    void SetNDValue(double v);
    const AnsiString& NDEinheit() const { return m_unit; }
    void SetNDEinheit(const AnsiString& unit);
    std::uint8_t NDFormat() const { return Format.KindBits; }
    void SetNDFormat(std::uint8_t kinds);
    int NDVorKomma() const { return m_before; }
    void SetNDVorKomma(int n);
    int NDNachKomma() const { return m_after; }
    void SetNDNachKomma(int n);
    bool NDEingeschaltet() const { return m_on; }
    void SetNDEingeschaltet(bool on);
    const AnsiString& NDUserText() const { return m_userText; }
    void SetNDUserText(const AnsiString& text);
    // The text shown is the user's own (the text display's texts, typed on its page): one wider than the room
    // ends in "…" in the element's font. Otherwise a text is a reading, drawn whole in a smaller font or as
    // three dashes.
    void SetTextTypedByUser(bool typed);
    bool TextTypedByUser() const { return m_typed; }
    // The plain text (text mode, or the unformatted kind) as the element draws it at its size ("…" ending a
    // user's text that does not fit); empty in number mode and where it shows three dashes or nothing.
    QString DrawnText() const;

    TFormat Format;
    bool AutoRange = false;
    int Alignment = naCentre;
    QFont TextFont;
    TColor FontColour = 0;

    // The value and unit prefix shown for v with auto-range on.
    static std::pair<double, AnsiString> AutoRangeOf(double v, const AnsiString& unit);
    // The formatted text last produced by an update, and the unit text shown after it.
    const AnsiString& CurrentText() const { return m_text; }
    const AnsiString& UnitText() const { return m_unitText; }
    bool TextMode() const { return m_textMode; }
    int CellWidth() const { return m_cell; }
    // What the last update invalidated (for the step's repaint cost).
    QRegion LastInvalidated;

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SetBisteTransparent(bool b) override;
    void SetHintergrundFarbe(TColor c) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void computeCellWidth();
    void updateText();
    // The rows of the "Anzeige" section (format, unit, auto-range).
    void addDisplayRows(class TPropPage& page, AnsiString& unit);
    // Paints background and frame only; false when no text is to be drawn.
    bool paintBackground(QPainter& p);

    // How the text is drawn at the element's size: in the element's font where the reading and its unit, or
    // the text, fit the room inside the frame; otherwise in the largest smaller font that holds them whole,
    // its line in the middle of the room. `whole` is false where not even the least readable size does. A
    // user's text only needs the height: it keeps the element's font where that fits and ends in "…" (`text`).
    struct TextLook {
        QFont font;
        int cell = 0;
        int plusWidth = 0;
        int top = 0;
        bool whole = true;
        QString text; // a plain text as drawn
    };
    TextLook textLook() const;

    bool m_textMode = false;
    bool m_ownText = true; // the LED variant paints its text itself
    bool m_typed = false;
    double m_value = 0;
    AnsiString m_unit = "V";
    int m_before = 0;
    int m_after = 0;
    bool m_on = true;
    AnsiString m_userText;
    AnsiString m_text = " 0,00000";
    AnsiString m_unitText;
    AnsiString m_lastText;
    AnsiString m_lastUnit;
    int m_cell = 10;
    int m_plusWidth = 0;
    int m_readFontHeight = 0; // the record's font height (StoredWindowsFontHeight)
};

class TTDisplay : public TNumDisplay {
    MX_CLASS(TTDisplay, TNumDisplay)
public:
    TTDisplay();
};

class TLEDDisplay : public TNumDisplay {
    MX_CLASS(TLEDDisplay, TNumDisplay)
public:
    TLEDDisplay();

    TColor ActiveColour() const { return m_active; }
    void SetActiveColour(TColor c);
    TColor InactiveColour = 0x808080;
    int SegmentHeight = 5;
    int SegmentWidth = 8;
    int SegmentThickness = 2;
    // The LED label's inner bevel: 3 px inside the frame, black until a background colour is set, which it
    // then takes.
    static constexpr int kLedBevelWidth = 3;
    TColor BevelColour = 0x000000;

    // The text the LED label shows: digits with "." for ",", the unit, blanks while the display is off.
    AnsiString LedText() const;
    // The sizes the LED text is drawn with: the segment settings, or all three made smaller in proportion
    // when the text would not fit inside the bevel at the element's size, so that no digit, prefix or unit is
    // cut off. The settings themselves stay as the user gave them. `whole` is false when not even the
    // smallest characters take the whole text: then the sizes are the dashes'.
    struct LedGeometry {
        int segmentWidth;
        int segmentHeight;
        int thickness;
        bool whole = true;
        // The digit and a gap for the point.
        int CellWidth() const { return segmentWidth + 3 * thickness + 2; }
        int CellHeight() const { return 2 * segmentHeight + 3 * thickness; }
    };
    LedGeometry Geometry() const;
    // The area inside the frame and the bevel, which is all the characters are drawn in.
    QRect LedRoom() const;
    // The character cells of the LED text at the current size: each one's top left corner, its character and
    // whether its point is lit (a "." after a character takes no cell of its own). A text that does not fit
    // even at the smallest size shows as dashes over the whole width, their bars in the middle of the room.
    struct LedCell {
        QPoint origin;
        char c;
        bool point = false;
    };
    std::vector<LedCell> LedCells() const;

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SetHintergrundFarbe(TColor c) override;

private:
    TColor m_active = 0xFFFFFF;
    bool m_painting = false;
};

// The strokes of an LED character cell: the seven segments of a digit (the middle one in two halves, lit
// together for a digit) and the strokes through the centre that letters such as "M", "m", "W" or "X" need.
enum LedSegment : std::uint16_t {
    segA = 1u << 0,   // top
    segB = 1u << 1,   // upper right
    segC = 1u << 2,   // lower right
    segD = 1u << 3,   // bottom
    segE = 1u << 4,   // lower left
    segF = 1u << 5,   // upper left
    segG1 = 1u << 6,  // middle, left half
    segG2 = 1u << 7,  // middle, right half
    segH = 1u << 8,   // upper left corner to the centre
    segI = 1u << 9,   // upper half of the centre line
    segJ = 1u << 10,  // upper right corner to the centre
    segK = 1u << 11,  // centre to the lower left corner
    segL = 1u << 12,  // lower half of the centre line
    segM = 1u << 13,  // centre to the lower right corner
};
constexpr int kLedSegmentCount = 14;
// The segments a character lights (a code of the program's code page). A blank and the control codes light
// none; every other code has a form, so no part of a number or unit goes missing on the display.
std::uint16_t LedSegments(char c);
// The centre line of each segment (in the order of LedSegment) of a cell whose top left corner is `origin`:
// `width` and `height` are a segment's length across and down, `thickness` its width.
std::array<QLineF, kLedSegmentCount> LedSegmentLines(QPoint origin, int width, int height, int thickness);

} // namespace mx
