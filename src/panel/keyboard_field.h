#pragma once
// TTastatur: the ASCII input field, a borderless text field filling the element. It remembers the code of the
// last typed character and whether a key is held; its component puts both on pins and can empty the field.

#include <cstdint>

#include "panel/fp_element.h"

class QPlainTextEdit;

namespace mx {

class TTastatur : public TFP_Element {
    MX_CLASS(TTastatur, TFP_Element)
public:
    TTastatur();
    ~TTastatur() override;

    QPlainTextEdit* Memo = nullptr;
    std::uint8_t LastChar = 0;
    bool KeyHeld = false;

    // Empties the text field; LastChar stays.
    void Clear();
    TColor FontColour() const { return m_fontColour; }
    void SetFontColour(TColor c);
    void HotkeyAction(THotkey& hk);

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    bool GetBisteHSkalierbar() const override { return true; }
    bool GetBisteVSkalierbar() const override { return true; }
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void SetHintergrundFarbe(TColor c) override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void applyColours();

    // The window-text system colour until a colour is chosen.
    TColor m_fontColour = TColor(0x80000008);
    int m_readFontHeight = 0; // the record's font height (StoredWindowsFontHeight)
};

} // namespace mx
