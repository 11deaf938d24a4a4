#pragma once
// The model of a property page: a list of typed rows, each bound to one variable of the caller. The caller
// adds rows, shows the page and reads its variables back; OK writes every row's edited value into its
// variable, Cancel leaves them. A row's sub-dialog (colour, format, synchronisation, framing) edits the row's
// own copy, which only OK of the page writes; a dialog row's form keeps what it edits in the page's copy of
// its caller until that OK as well. The shell renders a page with widgets (TDefault_Dlg); tests fill the
// rows' edit state directly.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QFont>
#include <QImage>
#include <QString>
#include <QUrl>

#include "core/numtext.h"
#include "platform/types.h"

namespace mx {

class THotkey;

// Modal results of the page (Windows values).
constexpr int kPropOk = 1;
constexpr int kPropCancel = 2;

// A caller's variable: either a plain reference (the usual case) or a getter/setter pair.
template <class T> class VarRef {
public:
    VarRef(T& var) : get([&var] { return var; }), set([&var](const T& v) { var = v; }) {} // NOLINT
    VarRef(std::function<T()> getter, std::function<void(const T&)> setter)
        : get(std::move(getter)), set(std::move(setter))
    {
    }
    std::function<T()> get;
    std::function<void(const T&)> set;
};

// A value a row edits as a text: the row shows `shown()`; OK hands the text to `take` only when the user
// changed it. A page left by Cancel, Escape or the close box, or by OK without an edit, leaves the value with
// every digit it had.
VarRef<AnsiString> EditedText(std::function<AnsiString()> shown, std::function<void(const AnsiString&)> take);
// A number as its ValueToStr text (8 significant digits), read back with StrToValue.
VarRef<AnsiString> EditedNumber(VarRef<Extended> number);

enum class TPropKind {
    Caption,
    Color,
    FontName,
    FontStyle,
    Hotkey,
    Combo,
    ImageCombo,
    EditCombo,
    Edit,
    Memo,
    Check,
    File,
    SaveFile,
    Spin,
    Range,
    DayTime,
    Format,
    Sync,
    Frame,
    Dialog,
};

// One row: the value holder with the row's edit state. The view copies user input into the edit state and
// calls Edited(); Apply() writes the edit state into the variable.
class TProp {
public:
    explicit TProp(TPropKind kind, AnsiString caption) : RowCaption(std::move(caption)), m_kind(kind) {}
    virtual ~TProp() = default;
    TProp(const TProp&) = delete;
    TProp& operator=(const TProp&) = delete;

    TPropKind Kind() const { return m_kind; }

    // The action of the row's change button; does nothing for rows without one.
    virtual void ChangeClick() {}
    // OK: writes the edited value into the caller's variable.
    virtual void Apply() {}

    // Called by the view after the user changed the edit state; fires OnChange.
    void Edited()
    {
        if (OnChange)
            OnChange(*this);
    }

    AnsiString RowCaption; // as given by the caller
    bool Changed = false;  // a change action may have altered the value (colour, format, dialog rows)
    bool Visible = true;   // false while the row's section is collapsed
    // A row that does not apply to the current choice on the page: greyed, not editable (a change handler of
    // another row sets it while the page is open).
    bool Enabled = true;
    // False while the row does not apply to the current choice on the page: hidden, it takes no room (a
    // change handler of another row sets it and calls TPropPage::FitToRows).
    bool Shown = true;
    int Top = 0;           // set by ArrangeRows
    int Height = 22;       // the view replaces it with its widget's height before arranging
    std::function<void(TProp&)> OnChange;

private:
    TPropKind m_kind;
};

class TCaptionProp : public TProp {
public:
    explicit TCaptionProp(const AnsiString& caption);
    AnsiString Text; // the shown heading: the caption, with "..." while collapsed
    bool Collapsed = false;
};

class TColorProp : public TProp {
public:
    TColorProp(const AnsiString& caption, VarRef<TColor> var);
    void ChangeClick() override;
    void Apply() override { m_var.set(Color); }
    TColor Color;

private:
    VarRef<TColor> m_var;
};

// A font's size in whole points at the desktop's 96 dots per inch. The panel's fonts hold pixel sizes (from
// their stored Windows heights); a font row shows them in points like any other.
int FontPointSize(const QFont& font);
// Sets the size in points; a pixel-sized font stays pixel-sized.
void SetFontPointSize(QFont& font, int points);

class TFontNameProp : public TProp {
public:
    TFontNameProp(const AnsiString& caption, VarRef<QFont> var);
    // The size is written only when it was changed: a pixel size need not survive the way through points.
    void Apply() override;
    QString FontName;
    int FontSize; // points

private:
    VarRef<QFont> m_var;
    int m_shownSize;
};

class TFontStyleProp : public TProp {
public:
    TFontStyleProp(const AnsiString& caption, VarRef<QFont> var);
    void Apply() override;
    bool Bold, Italic, Strike, Under;

private:
    VarRef<QFont> m_var;
};

class THotkeyProp : public TProp {
public:
    THotkeyProp(const AnsiString& caption, THotkey& hotkey, std::vector<AnsiString> items);
    void Apply() override;
    int KeyIndex; // into HotkeyNames(); 0 = "Kein"
    bool Ctrl, Alt, Shift;
    int ItemIndex;                 // into Items
    std::vector<AnsiString> Items; // the optional second list; empty = hidden

private:
    THotkey* m_hotkey;
};

class TComboProp : public TProp {
public:
    TComboProp(const AnsiString& caption, VarRef<int> var, std::vector<AnsiString> items, int width);
    void Apply() override { m_var.set(ItemIndex); }
    int ItemIndex;
    std::vector<AnsiString> Items;
    int Width;

protected:
    TComboProp(TPropKind kind, const AnsiString& caption, VarRef<int> var, std::vector<AnsiString> items,
               int width);

private:
    VarRef<int> m_var;
};

class TImageComboProp : public TComboProp {
public:
    TImageComboProp(const AnsiString& caption, VarRef<int> var, std::vector<AnsiString> items, int width,
                    std::vector<QImage> images);
    std::vector<QImage> Images; // item i shows image i
};

class TEditComboProp : public TProp {
public:
    TEditComboProp(const AnsiString& caption, VarRef<AnsiString> var, std::vector<AnsiString> items,
                   int width);
    void Apply() override { m_var.set(Text); }
    AnsiString Text;
    std::vector<AnsiString> Items;
    int Width;

private:
    VarRef<AnsiString> m_var;
};

// Where the link button of a text row leads. Only web and mail addresses and existing non-executable files
// are offered; nothing is ever executed.
struct TEditLink {
    enum Kind { None, Web, Mail, File } kind = None;
    QUrl url;
};
TEditLink EditLinkOf(const AnsiString& text);
// A name, "@" (not first) and, after it, a "." with at least one character in between.
bool LooksLikeMailAddress(const AnsiString& text);

// What a masked text row shows for each character: code 164 of the program's code page ("¤").
inline constexpr char kMaskChar = '\xA4';

class TEditProp : public TProp {
public:
    TEditProp(const AnsiString& caption, VarRef<AnsiString> var, int maxLength, int width);
    void Apply() override { m_var.set(Text); }
    // The link of the current text, opened through the link opener of the page services.
    TEditLink Link() const { return EditLinkOf(Text); }
    void OpenLink() const;
    AnsiString Text;
    int MaxLength; // 0 = no limit
    int Width;
    bool Masked = false; // a secret: every character is shown as kMaskChar and no link is offered

private:
    VarRef<AnsiString> m_var;
};

class TMemoProp : public TProp {
public:
    TMemoProp(const AnsiString& caption, VarRef<std::vector<AnsiString>> var, int width, int height);
    void Apply() override { m_var.set(Lines); }
    std::vector<AnsiString> Lines;
    int Width, MemoHeight;

private:
    VarRef<std::vector<AnsiString>> m_var;
};

class TCheckProp : public TProp {
public:
    TCheckProp(const AnsiString& caption, VarRef<bool> var);
    void Apply() override { m_var.set(Checked); }
    bool Checked;

private:
    VarRef<bool> m_var;
};

class TFileProp : public TProp {
public:
    TFileProp(const AnsiString& caption, VarRef<AnsiString> var, int maxLength, int width, AnsiString filter,
              AnsiString defaultExt, bool save = false);
    void Apply() override { m_var.set(Text); }
    AnsiString Text;
    int MaxLength, Width;
    AnsiString Filter; // "Name (*.x)|*.x|..." as the callers write it
    AnsiString DefaultExt;
    bool Save; // a save-file row (TSaveFileProp)

private:
    VarRef<AnsiString> m_var;
};

class TSaveFileProp : public TFileProp {
public:
    TSaveFileProp(const AnsiString& caption, VarRef<AnsiString> var, int maxLength, int width,
                  AnsiString filter, AnsiString defaultExt);
};

class TSpinProp : public TProp {
public:
    TSpinProp(const AnsiString& caption, VarRef<int> var, int minimum, int maximum, int width);
    // A value left as shown writes back the value read, also one outside the range that the spin edit could
    // not show: a page left without a change changes nothing.
    void Apply() override { m_var.set(Value == m_shown ? m_read : Value); }
    // A spin edit holds only values of its range.
    void SetValue(int v);
    int Value, Minimum, Maximum, Width;

private:
    VarRef<int> m_var;
    int m_read = 0;  // the variable's value when the row was made
    int m_shown = 0; // that value within the range
};

class TRangeProp : public TProp {
public:
    TRangeProp(const AnsiString& caption, VarRef<AnsiString> first, VarRef<AnsiString> second);
    void Apply() override;
    AnsiString Text1, Text2;

private:
    VarRef<AnsiString> m_first, m_second;
};

// Date-times are days since 1899-12-30 with the time of day as the fraction.
class TDayTimeProp : public TProp {
public:
    TDayTimeProp(const AnsiString& caption, VarRef<double> var);
    void Apply() override; // stores the time of day only (date part 0, milliseconds 0)
    int Hour, Minute, Second;

private:
    VarRef<double> m_var;
};

class TFormatProp : public TProp {
public:
    TFormatProp(const AnsiString& caption, TFormat& format);
    // The format dialog edits the row's copy; OK of the page writes it into the format.
    void ChangeClick() override;
    // Writes the copy only where it differs: a page left unedited leaves the format as it was.
    void Apply() override;
    AnsiString KindText() const;
    // The format as the row shows it.
    const TFormat& Format() const { return m_shown; }
    // Shows a format chosen on another row of the page (pages whose formats go together); OK applies it.
    void SetFormat(const TFormat& format);
    // "Format für alle Kanäle übernehmen" ticked in the format dialog: the page gives the format to its other
    // format rows. Without a handler the dialog does not offer it.
    std::function<void(const TFormat&)> OnApplyToAll;

private:
    TFormat* m_format;
    TFormat m_shown;
};

class TSyncProp : public TProp {
public:
    TSyncProp(const AnsiString& caption, VarRef<AnsiString> var);
    void ChangeClick() override; // the sub-dialog's OK changes the row's text
    void Apply() override;       // writes a text the sub-dialog changed
    AnsiString Text;

private:
    VarRef<AnsiString> m_var;
    AnsiString m_read;
};

class TFrameProp : public TProp {
public:
    TFrameProp(const AnsiString& caption, VarRef<AnsiString> prefix, VarRef<AnsiString> suffix);
    void ChangeClick() override; // the sub-dialog's OK changes the row's texts
    void Apply() override;       // writes the texts the sub-dialog changed
    AnsiString Text() const { return Prefix + " // " + Suffix; }
    AnsiString Prefix, Suffix;

private:
    VarRef<AnsiString> m_prefix, m_suffix;
    AnsiString m_readPrefix, m_readSuffix;
};

class TDialogProp : public TProp {
public:
    // A dialog form: gets the row caption, runs modally and answers its modal result. Empty = no form. The
    // form edits a draft and hands it to the page's copy of its caller only on its own OK.
    using Form = std::function<int(const AnsiString& caption)>;
    TDialogProp(const AnsiString& caption, VarRef<int> var, Form form);
    void ChangeClick() override;
    static AnsiString LinkText(); // "Bearbeiten", translated
    AnsiString Link;              // the row's own link text; empty: LinkText()

private:
    Form m_form;
    VarRef<int> m_var;
};

class TPropPage {
public:
    TPropPage() = default;
    TPropPage(const TPropPage&) = delete;
    TPropPage& operator=(const TPropPage&) = delete;

    AnsiString Caption;  // the component's or device's display name; a CR is shown as a blank
    int HelpContext = 0; // 0 = no help
    bool ShowPinBtn = false;
    bool PinBtnEnabled = true; // a device greys its pins button while no pin layout is chosen

    std::vector<std::unique_ptr<TProp>> RowList; // in the order of adding
    int TotalHeight = 0;
    std::function<void()> OnLayoutChange; // after a section was collapsed or expanded
    std::function<void()> OnScrollToTop;  // collapsing the last section scrolls the page back to the top

    TCaptionProp* AddCaptionRow(const AnsiString& caption);
    TColorProp* AddColorRow(const AnsiString& caption, VarRef<TColor> color);
    TFontNameProp* AddFontNameRow(const AnsiString& caption, VarRef<QFont> font);
    TFontStyleProp* AddFontStyleRow(const AnsiString& caption, VarRef<QFont> font);
    THotkeyProp* AddHotkeyRow(const AnsiString& caption, THotkey& hotkey, std::vector<AnsiString> items = {});
    TComboProp* AddComboRow(const AnsiString& caption, VarRef<int> index, std::vector<AnsiString> items,
                            int width);
    TImageComboProp* AddImageComboRow(const AnsiString& caption, VarRef<int> index,
                                      std::vector<AnsiString> items, int width, std::vector<QImage> images);
    TEditComboProp* AddEditComboRow(const AnsiString& caption, VarRef<AnsiString> text,
                                    std::vector<AnsiString> items, int width);
    TEditProp* CreateEditRow(const AnsiString& caption, VarRef<AnsiString> text, int maxLength, int width);
    void AddEditRow(const AnsiString& caption, VarRef<AnsiString> text, int maxLength, int width);
    TMemoProp* AddMemoRow(const AnsiString& caption, VarRef<std::vector<AnsiString>> lines, int width,
                          int height);
    TCheckProp* AddCheckRow(const AnsiString& caption, VarRef<bool> value);
    TFileProp* AddFileRow(const AnsiString& caption, VarRef<AnsiString> fileName, int maxLength, int width,
                          const AnsiString& filter, const AnsiString& defaultExt);
    TSaveFileProp* AddSaveFileRow(const AnsiString& caption, VarRef<AnsiString> fileName, int maxLength,
                                  int width, const AnsiString& filter, const AnsiString& defaultExt);
    TSpinProp* AddSpinRow(const AnsiString& caption, VarRef<int> value, int minimum, int maximum, int width);
    TRangeProp* AddRangeRow(const AnsiString& caption, VarRef<AnsiString> first, VarRef<AnsiString> second);
    TDayTimeProp* AddDayTimeRow(const AnsiString& caption, VarRef<double> dateTime);
    TFormatProp* AddFormatRow(const AnsiString& caption, TFormat& format);
    TSyncProp* AddSyncRow(const AnsiString& caption, VarRef<AnsiString> text);
    TFrameProp* AddFrameRow(const AnsiString& caption, VarRef<AnsiString> prefix, VarRef<AnsiString> suffix);
    TDialogProp* AddDialogRow(const AnsiString& caption, VarRef<int> result, TDialogProp::Form form);

    // The common tail of component pages: heading "Optionen", text row "Name" (width 120, no limit) and check
    // row "Zur Laufzeit einstellbar"; added only while no run is active and not in runtime mode. True when
    // added.
    bool AddOptionsSection(VarRef<AnsiString> label, VarRef<bool> adjustableAtRunTime,
                           const std::function<bool()>& runActive, const std::function<bool()>& runtimeMode);

    TProp* LastRow() const { return RowList.empty() ? nullptr : RowList.back().get(); }

    // Stacks the visible rows from their heights and normalises the "..." of collapsed headings.
    void ArrangeRows();
    // A change handler altered shown rows, captions, item lists or the pins button: the view lays the page
    // out again.
    void FitToRows();
    // Collapses or expands the section under the heading at `index`.
    void ToggleSection(int index);

    // OK: every row writes its edited value into its variable, in order.
    void Apply();
    // Frees the rows; the page is empty again.
    void Clear();

    // Runs the interaction (normally the dialog), applies on OK and always clears. Returns the modal result.
    int Run(const std::function<int(TPropPage&)>& interact);
    // Run with the page services' showPage (the shared dialog); without one the page is cancelled.
    int ShowModal();

    // The caption as the dialog shows it: the first carriage return becomes a blank.
    QString DisplayCaption() const;

private:
    template <class T, class... A> T* add(A&&... args);
};

// The services a page needs from the windowing side. The shell installs the real ones; tests install fakes.
struct PropPageServices {
    // System colour dialog starting at the colour; true and the new colour on OK.
    std::function<bool(TColor& color)> pickColor;
    // Number-format dialog editing the given copy; applyToAll is offered only when the flag says so.
    std::function<bool(const AnsiString& caption, TFormat& format, bool offerApplyToAll, bool& applyToAll)>
        editFormat;
    std::function<bool(const AnsiString& caption, AnsiString& text)> editSync;
    std::function<bool(const AnsiString& caption, AnsiString& prefix, AnsiString& suffix)> editFrame;
    // The table of numbered byte sequences: texts[0] is the heading cell, texts[1..256] the sequences of the
    // values 0..255; true and the edited texts on OK.
    std::function<bool(const AnsiString& caption, std::vector<AnsiString>& texts)> editSequences;
    // Opens a web or mail address or a file URL (the link button of text rows).
    std::function<void(const QUrl& url)> openLink;
    // Shows the page modally and answers the modal result (the shared TDefault_Dlg).
    std::function<int(TPropPage& page)> showPage;
};
const PropPageServices& GetPropPageServices();
// Installs the services and returns the previous ones.
PropPageServices SetPropPageServices(PropPageServices services);

// Custom colours of the colour dialog, "ColorA" to "ColorP".
using CustomColors = std::array<TColor, 16>;
// "Settings/Colors.dat" in the program folder: where it is read and where it is written (the per-user folder
// when the program folder is read-only).
QString CustomColorsFile();
QString CustomColorsSaveFile();
// Sets every colour the file names ("ColorX=hex" lines); unreadable lines are skipped. False when the file
// cannot be read.
bool LoadCustomColors(const QString& file, CustomColors& colors);
// One line per colour, "ColorA=FFFFFF" (six upper-case hex digits).
bool SaveCustomColors(const QString& file, const CustomColors& colors);

} // namespace mx
