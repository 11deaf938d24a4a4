#pragma once
// THexInput: a single-digit selector, one hexadecimal (or decimal) digit above a "-" and a "+" button. The
// digit steps with the buttons, the wheel, the keys, hot keys and the web page and wraps at both ends.

#include <cstdint>

#include "panel/fp_element.h"

class QPushButton;

namespace mx {

class THexInput : public TFP_Element {
    MX_CLASS(THexInput, TFP_Element)
public:
    THexInput();
    ~THexInput() override;

    QPushButton* PlusButton = nullptr;
    QPushButton* MinusButton = nullptr;
    std::int32_t PresetValue = 0;
    bool DecimalMode = false;
    char DigitChar = '0';

    int Stand() const { return m_stand; }
    // -1 wraps to the top digit and top + 1 to 0; any other value is kept. The digit shows 0..15; another
    // value leaves the last digit shown.
    void SetStand(int v);
    int Top() const { return DecimalMode ? 9 : 15; }
    TColor ZeichenFarbe() const { return m_zeichenFarbe; }
    void SetZeichenFarbe(TColor c);
    void StepUp();
    void StepDown();
    void HotkeyAction(THotkey& hk);
    // The character shown for a digit 0..15.
    static char DigitOf(int v);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void SetBisteTransparent(bool b) override;
    void ResetToDefault() override;
    bool GetBisteHSkalierbar() const override { return true; }
    bool GetBisteVSkalierbar() const override { return true; }
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    Extended AspectRatio() const override { return 0; }
    void WriteHtmlDetails(QStringList& lines) override;
    void WriteHtmlBody(QStringList& lines) override;
    void WriteHtmlExtra(QStringList& lines) override;
    void WebAction(std::uint8_t code) override;

protected:
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void layoutButtons();
    void takeFocus();

    int m_stand = 0;
    TColor m_zeichenFarbe = 0x00FF00;
};

} // namespace mx
