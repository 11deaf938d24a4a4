#pragma once
// The numeric and the text input field: a one-line edit field with a RETURN button. Typed text takes effect
// only when it is accepted (RETURN, the button, or leaving the field); until then the field shows the
// complement of its text colour as background. Acceptance fires OnSetWert, through which the bound component
// writes its output. Values also come from hot keys, settings files, run-start resets and web forms.

#include <functional>

#include "panel/fp_element.h"

class QLineEdit;
class QPushButton;

namespace mx {

// What both fields share: the edit field, the RETURN button, the colours, the hot keys and the web form.
class TInputFieldElement : public TFP_Element {
public:
    ~TInputFieldElement() override;

    QLineEdit* Edit = nullptr;
    QPushButton* ReturnBtn = nullptr;
    // Fired whenever a value is set or accepted.
    std::function<void()> OnSetWert;

    TColor TextColour() const { return m_textColour; }
    void SetTextColour(TColor c) { m_textColour = c; }
    // The field's text as the model keeps it (Windows-1252).
    AnsiString FieldText() const;
    void SetFieldText(const AnsiString& text);
    // The not-yet-accepted look: background = the text colour with all 24 colour bits inverted.
    void MarkEditing();
    // Field colours := background and text colour.
    void ApplyFieldColours();

    virtual void AcceptInput() = 0;
    virtual void HotkeyAction(THotkey& hk) = 0;

    void SetHintergrundFarbe(TColor c) override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WriteHtmlBody(QStringList& lines) override;
    void WriteHtmlExtra(QStringList& lines) override;

protected:
    TInputFieldElement(int width, bool numeric);
    void fireSetWert();
    // Element width, height; the preset is written by the class in between.
    void saveBounds(TWriter& w);
    void loadBounds(TReader& r);
    // Older files stored the bevel one wider.
    void fixOldBevel(int version);
    void resizeEvent(QResizeEvent* e) override;
    // Key down in the field, before the field handles it; true when the key was used up.
    virtual bool editKeyDown(int key);

private:
    friend class TFieldEdit;
    void setFieldBackground(TColor c);
    void editFocusOut();
    void editMousePress();

    bool m_numeric;
    TColor m_textColour = 0xFFFF00;
};

class TNumEingabe : public TInputFieldElement {
    MX_CLASS(TNumEingabe, TInputFieldElement)
public:
    TNumEingabe();

    double CurrentValue = 0;
    double PresetValue = 0;
    // A value was just accepted: the next key empties the field first.
    bool JustAccepted = true;

    // " " + FloatToText(v).
    static AnsiString ShownText(double v);
    void ShowValue(double v);

    void AcceptInput() override;
    void HotkeyAction(THotkey& hk) override;

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void ResetToDefault() override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void WebSubmit(const AnsiString& value) override;

protected:
    bool editKeyDown(int key) override;
};

class TFP_Str_Edit : public TInputFieldElement {
    MX_CLASS(TFP_Str_Edit, TInputFieldElement)
public:
    TFP_Str_Edit();

    AnsiString CurrentText;
    AnsiString PresetText;

    void AcceptInput() override;
    void HotkeyAction(THotkey& hk) override;

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void ResetToDefault() override;
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void WebSubmit(const AnsiString& value) override;
};

} // namespace mx
