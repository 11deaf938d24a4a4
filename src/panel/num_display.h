#pragma once
// Numeric and text displays: a number formatted into a fixed-pitch cell grid followed by its unit (with an
// optional SI prefix chosen by the value), the same element showing a free text, and a seven-segment LED
// variant. An update invalidates only the cells whose character changed, so values arriving every step do
// not make the whole display flicker.

#include <cstdint>
#include <utility>

#include <QFont>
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

    bool m_textMode = false;
    bool m_ownText = true; // the LED variant paints its text itself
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

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SetHintergrundFarbe(TColor c) override;

private:
    TColor m_active = 0xFFFFFF;
    bool m_painting = false;
};

// Seven-segment pattern of a character (bit 0 = a .. bit 6 = g); 0 for a character without one.
int SevenSegmentPattern(char c);

} // namespace mx
