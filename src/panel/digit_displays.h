#pragma once
// Digit displays: the seven-segment digit painter with its single-digit element, the hexadecimal digit, the
// mechanical-style counter and the terminal-like ASCII display. Digit images are built once per geometry,
// colour or pattern change; painting only copies them.

#include <cstdint>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPlainTextEdit>
#include <QRegion>
#include <QWidget>

#include "panel/fp_element.h"

namespace mx {

// A row of seven-segment digits painted from polygon images. In free-pattern mode digit 0 shows Seg1..Seg7.
class TLcdDisplay : public QWidget {
public:
    explicit TLcdDisplay(QWidget* parent = nullptr);

    int NumDigits() const { return m_numDigits; }
    void SetNumDigits(int n);
    int Value() const { return m_value; }
    void SetValue(int v);
    int DigitHeight() const { return m_digitHeight; }
    int DigitWidth() const { return m_digitWidth; }
    int DigitLineWidth() const { return m_lineWidth; }
    void SetDigitHeight(int v);
    void SetDigitWidth(int v);
    void SetDigitLineWidth(int v);
    TColor BackgroundColor() const { return m_background; }
    void SetBackgroundColor(TColor c);
    TColor LightOnColor() const { return m_on; }
    TColor LightOffColor() const { return m_off; }
    void SetLightOnColor(TColor c);
    void SetLightOffColor(TColor c);
    bool Seg(int i) const { return Segs[i]; }
    // Seg1..Seg7 through their setter (i = 0 for Seg1): rebuilds only on change.
    void SetSeg(int i, bool on);

    // Written directly by the seven-segment component, which then rebuilds once.
    bool Segs[7] = {};
    bool BisteSeg7 = true;

    void BuildDigits();
    const QImage& DigitImage(int digit) const { return m_images[digit]; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_numDigits = 6;
    int m_value = 0;
    int m_digitHeight = 30;
    int m_digitWidth = 20;
    int m_lineWidth = 5;
    TColor m_background = 0x008080;
    TColor m_on = 0x00FF00;
    TColor m_off = 0x008000;
    TColor m_colours[10][7] = {};
    QImage m_images[10];
};

// Lit segments of the digits 0..9 (bit 0 = a .. bit 6 = g).
extern const std::uint8_t kLcdDigitSegments[10];

class T7Segment : public TFP_Element {
    MX_CLASS(T7Segment, TFP_Element)
public:
    T7Segment();
    TLcdDisplay* Digit = nullptr;

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SetHintergrundFarbe(TColor c) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
};

class THexDisplay : public TFP_Element {
    MX_CLASS(THexDisplay, TFP_Element)
public:
    THexDisplay();
    int Stand() const { return m_stand; }
    void SetStand(int v);
    TColor ZeichenFarbe() const { return m_colour; }
    void SetZeichenFarbe(TColor c);
    // The character painted (the last valid one stays for values outside 0..15).
    char ShownChar() const { return m_char; }

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    bool GetBisteHSkalierbar() const override { return true; }
    bool GetBisteVSkalierbar() const override { return true; }
    Extended AspectRatio() const override { return 0; }

private:
    int m_stand = 0;
    TColor m_colour = 0x00FF00;
    char m_char = '0';
};

class TCounter : public TFP_Element {
    MX_CLASS(TCounter, TFP_Element)
public:
    TCounter();

    int CZaehlerstand() const { return m_count; }
    void SetCZaehlerstand(int v);
    int CStellen() const { return m_digits; }
    void SetCStellen(int n);
    void CountUp() { SetCZaehlerstand(m_count + 1); }
    void CountDown() { SetCZaehlerstand(m_count - 1); }
    std::int32_t Preset = 0;
    TColor DigitColour = 0xFFFFFF;
    // The count as painted: its last CStellen digits, zero-padded.
    AnsiString ShownText() const;
    // Start of cell k in the digit painter.
    int CellX(int k) const;
    // What the last count change invalidated.
    QRegion LastInvalidated;

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SetBisteTransparent(bool b) override;
    // A new frame width fits the digits again, as reading the element does.
    void EditFrameAndBackground() override;
    void ResetToDefault() override;
    bool GetBisteHSkalierbar() const override { return true; }
    bool GetBisteVSkalierbar() const override { return true; }
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void refresh();
    void fitWidth();
    void hotkey(THotkey& h);

    int m_count = 0;
    int m_digits = 4;
    AnsiString m_lastText;
    QFont m_font;
    bool m_fitting = false;
};

class TASCII_Display : public TFP_Element {
    MX_CLASS(TASCII_Display, TFP_Element)
public:
    TASCII_Display();

    static constexpr int kMaxLines = 500;
    void PutChar(int code);
    void Clear();
    // The displayed lines; the last one is the line being written.
    std::vector<AnsiString> Lines() const;
    QPlainTextEdit* Memo = nullptr;
    TColor TextColour = 0x808000;

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SetHintergrundFarbe(TColor c) override;
    void WriteHtmlDetails(QStringList& lines) override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyColours();
    bool m_noLines = true; // the memo holds no line at all (a Qt document always has one block)
    int m_readFontHeight = 0; // the record's font height (StoredWindowsFontHeight)
};

} // namespace mx
