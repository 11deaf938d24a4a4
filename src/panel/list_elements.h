#pragma once
// The selection list (a drop-down list of the user's texts whose index the bound component puts out) and the
// settings list (the project's settings files; clicking an entry loads that file into the panel). Both step
// with the same hot-key actions and publish the same kind of web form.

#include <functional>
#include <vector>

#include "panel/fp_element.h"

class QComboBox;
class QListWidget;

namespace mx {

// What both lists share: the hot-key actions on an index and the web form.
class TListElement : public TFP_Element {
public:
    // The control's index (-1 = none) and entries.
    virtual int Index() const = 0;
    virtual void SetIndex(int i) = 0;
    virtual int Count() const = 0;
    virtual AnsiString Entry(int i) const = 0;
    TColor TextColour() const { return m_textColour; }
    int PresetIndex = 0;

    // " ---", "= MIN", "= MAX", "= RST", "= INC", "= DEC" on the index; then the class's follow-up.
    void HotkeyAction(THotkey& hk);
    void WriteHtmlBody(QStringList& lines) override;
    void WriteHtmlExtra(QStringList& lines) override;

protected:
    TListElement();
    virtual void indexChangedByUser() = 0;
    // The index a web form submitted, or -1 when it is no number or names no entry.
    int submittedIndex(const AnsiString& value) const;
    // The form around a select of the entries; `selectTail` ends the select tag after the name attribute.
    void writeForm(QStringList& lines, const AnsiString& formTail, int selectWidth, const AnsiString& selectTail);
    TColor m_textColour = 0x00FF00;
};

class TAuswahlliste : public TListElement {
    MX_CLASS(TAuswahlliste, TListElement)
public:
    TAuswahlliste();
    ~TAuswahlliste() override;

    QComboBox* Combo = nullptr;
    // The index last selected (-1 = none); the component reads it every step.
    int SelectedIndex = -1;
    // Set by the bound component; called after the properties dialog.
    std::function<void()> OnItemsChanged;

    int Index() const override;
    void SetIndex(int i) override;
    int Count() const override;
    AnsiString Entry(int i) const override;
    std::vector<AnsiString> Items() const;
    void SetItems(const std::vector<AnsiString>& items);
    // The list control's text (the selected entry, empty when none).
    AnsiString Text() const;
    void SetZeichenFarbe(TColor c);
    void SetDropDownCount(int n);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void ResetToDefault() override;
    bool GetBisteHSkalierbar() const override { return true; }
    bool GetBisteVSkalierbar() const override { return false; }
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void SetHintergrundFarbe(TColor c) override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WebSubmit(const AnsiString& value) override;

protected:
    void indexChangedByUser() override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyColours();
    // Height := the list control's height plus twice the frame width.
    void keepHeight();
};

class TSetliste : public TListElement {
    MX_CLASS(TSetliste, TListElement)
public:
    TSetliste();
    ~TSetliste() override;

    QListWidget* List = nullptr;

    int Index() const override;
    void SetIndex(int i) override;
    int Count() const override;
    AnsiString Entry(int i) const override;
    void SetTextColour(TColor c);
    // Loads the selected entry's settings file (nothing when none is selected); the entry stays selected.
    // With `refusal` (a web submit) nobody at the station is asked: see TFrontplatte::LoadSettingsFile.
    void LoadSelected(QString* refusal = nullptr);
    // Why the last web submit loaded nothing (empty when it loaded); the panel page shows it under the list.
    QString WebStatus;
    // The names (without extension) of the project folder's settings files.
    void FillFileList();

    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;
    void ResetToDefault() override;
    bool GetBisteHSkalierbar() const override { return true; }
    bool GetBisteVSkalierbar() const override { return true; }
    void SaveSettings(IniFile& file, const AnsiString& prefix) override;
    bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly) override;
    void SetHintergrundFarbe(TColor c) override;
    void WriteHtmlDetails(QStringList& lines) override;
    void WriteHtmlBody(QStringList& lines) override;
    void WebSubmit(const AnsiString& value) override;

protected:
    void indexChangedByUser() override { LoadSelected(); }
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyColours();
    bool m_clickDetached = false;
    bool m_loadedAtPress = false; // the press chose another entry and loaded it
};

} // namespace mx
