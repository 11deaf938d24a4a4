#pragma once
// TFP_Element: the base of every front-panel element and of the design surface itself.
//
// An element is a QWidget (it paints, holds child controls and takes input) and a TPersistent (files name
// its class, the registry creates it by that name). QWidget comes first, as moc requires; the registry's
// factory returns the TPersistent part and callers reach the widget with dynamic_cast (ElementFromObject).
//
// The virtual operations below are the element protocol, in a fixed order: element classes override a subset
// and add none. Overrides that extend the base call it first.
//
// Design mode: the design blocks input to its elements without disabling them (a disabled QWidget would be
// drawn greyed). A blocked element is transparent for the mouse, so presses reach the design underneath, and
// an event filter on the element and its children swallows input sent to them directly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include "core/front_services.h"
#include "core/hotkey.h"
#include "core/persistent.h"
#include "core/property_page.h"
#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;
class IniFile;
class TIOBauteil;
class TPropPage;
class TDesign;

enum TBevelKind : int { bvNone = 0, bvLowered = 1, bvRaised = 2 };

// The frame-and-background dialog's values; the shell's dialog edits them.
struct FrameBackgroundValues {
    QString Caption;
    bool Transparent = false;
    int BevelInner = bvNone;
    int BevelOuter = bvNone;
    int BorderWidth = 0;
    int BevelWidth = 1;
    TColor FrameColor = 0;
    TColor Background = 0;
    bool FrameColourFromPanel = true;
    bool BackgroundFromPanel = false;
};
// The dialog's own caption in the program's language; an element's call adds its hint and name to it.
QString FrameBackgroundCaption();
// The dialog's two bevel rows, as a refused read names them.
AnsiString InnerFrameCaption();
AnsiString OuterFrameCaption();
// Shows the dialog modally; returns the modal result (1 = OK). Without a service the dialog counts as
// cancelled.
using FrameDialogService = std::function<int(FrameBackgroundValues&)>;
FrameDialogService SetFrameDialogService(FrameDialogService service);

// The colours of an element's own controls (buttons, fields, lists, tool strips and their captions): the
// classic system colours (button face, white fields, black text), whatever the panel's colour or the
// desktop's theme. Every role of every group is set, so nothing of a parent's palette reaches an element's
// children.
QPalette ElementPalette();

class TFP_Element : public QWidget, public TPersistent, public IFrontElement {
    MX_CLASS(TFP_Element, TPersistent)
public:
    TFP_Element();
    ~TFP_Element() override;

    // ---- identity
    std::int32_t ElementId = 0;
    AnsiString ElementName;
    AnsiString QualifiedName;
    AnsiString Hint; // the element's caption
    TDesign* OwnerDesign = nullptr;
    TIOBauteil* OwnerComponent = nullptr;
    bool userEdit = false;

    // ---- frame and background
    int BorderWidth = 0;
    int BevelWidth = 1;
    int BevelInner = bvNone;
    int BevelOuter = bvNone;
    bool FrameColourFromPanel = true;
    bool BackgroundFromPanel = false;
    QImage BackgroundBitmap;

    // ---- hot keys
    std::vector<THotkey> Hotkeys;
    // The optional second list of the hot-key rows; empty = none. (Inside element code the program-wide key
    // list is mx::HotkeyNames().)
    std::vector<AnsiString> HotkeyNames;

    // ---- run-state file
    // Keys of the element's run-state section that hold one value together (a timer's list, the parts of a
    // time): an edit between runs writes the whole group of a key it changed. nullptr: each key alone.
    QString (*SettingsKeyGroup)(const QString& key) = nullptr;
    // The section's "key=value" lines as the panel noted them unedited (TFrontplatte::NoteUneditedSettings);
    // none for an element placed since. An element of a component keeps them in the component's note.
    std::optional<QStringList> UneditedSettings;

    // ---- web
    std::int32_t WebOrder = 0;
    bool WebPublished = true;
    bool WebTitleRow = true;
    std::vector<AnsiString> HtmlHeader;
    std::vector<AnsiString> HtmlFooter;

    int FrontplattenNR() const { return m_frontplattenNR; }
    TColor HintergrundFarbe() const { return m_hintergrundFarbe; }
    TColor FrameColor() const { return m_frameColor; }
    // The control's own colour (bevel and border area).
    void SetFrameColor(TColor c);
    // A frame or background that follows the panel's colour takes it now, as painting does first: what the
    // element stores does not depend on whether it was painted yet. Nothing for a transparent element.
    void FollowPanelColour();
    void SetRunTimeAdjustable(bool b) { m_runTimeAdjustable = b; }

    // ---- the element protocol (slot order) ----
    virtual void Paint(QPainter& p);
    virtual void SaveElementData(TWriter& writer);
    virtual void LoadElementData(TReader& reader, int version);
    virtual int EditElementProperties();
    virtual void ReservedHook();
    virtual void FillWebDialog(TPropPage& page);
    virtual int ShowWebDialog();
    virtual void ApplyWebDialog();
    virtual void EditFrameAndBackground();
    virtual void CaptureBackground();
    virtual void SetBisteTransparent(bool b);
    virtual bool GetBisteTransparent() const;
    virtual void ResetToDefault();
    virtual void ReinitDisplay();
    virtual bool GetBisteHSkalierbar() const;
    virtual bool GetBisteVSkalierbar() const;
    virtual void SetFrontplattenNR(int n);
    virtual void SaveSettings(IniFile& file, const AnsiString& prefix);
    virtual bool LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly);
    // The "key=value" lines of the element's section as SaveSettings writes them under the prefix, and such
    // lines read back (a key they lack keeps its value).
    QStringList SettingsLines(const AnsiString& prefix);
    void LoadSettingsLines(const QStringList& lines, const AnsiString& prefix);
    virtual bool MatchSettingsName(const AnsiString& prefix, const AnsiString& section);
    virtual Extended AspectRatio() const;
    virtual void SetHintergrundFarbe(TColor c);
    virtual void HotkeyDown(std::uint16_t key, std::uint8_t shift);
    virtual void HotkeyUp(std::uint16_t key, std::uint8_t shift);
    virtual void WriteHtml(QStringList& lines);
    virtual void WriteHtmlDetails(QStringList& lines);
    virtual void WriteHtmlBody(QStringList& lines);
    virtual void WriteHtmlTitle(QStringList& lines);
    virtual void WriteHtmlExtra(QStringList& lines);
    virtual void WebAction(std::uint8_t code);
    virtual void WebSubmit(const AnsiString& value);
    virtual void PaintToBitmap(QImage& bitmap);
    virtual bool IsPublished() const;

    // ---- IFrontElement
    AnsiString ElementCaption() const override { return Hint; }
    void SetElementDesignator(const AnsiString& designator) override { ElementName = designator; }
    int PanelNumber() const override { return m_frontplattenNR; }
    bool RunTimeAdjustable() const override { return m_runTimeAdjustable; }
    AnsiString ElementDesignator() const override { return ElementName; }
    int OpenElementProperties() override { return EditElementProperties(); }

    // ---- helpers of the element classes
    // The element as a message names it: its caption and its name on the panel, "Tabelle (TAB1)"; without a
    // caption its component's name.
    QString MessageName() const;
    // Border width plus one bevel width per bevel that is not none.
    int FrameWidth() const;
    // General format, 8 significant digits.
    static AnsiString FloatToText(Extended x);
    // The first "," becomes "."; a text that is not a decimal number ("abc", "nan", "inf") gives 0.
    static Extended TextToFloat(const AnsiString& text);
    // A number of the element as the text a row edits: FloatToText, and TextToFloat only for an edited text on
    // OK, so that Cancel, or OK without an edit, keeps the number with every digit.
    static VarRef<AnsiString> EditedFloat(VarRef<Extended> value);
    static VarRef<AnsiString> EditedFloat(double& value);
    QRect ChildClientRect(const QWidget* child) const;
    static void PaintFocusMark(QPainter& p);
    // The panel title with its "." removed from QualifiedName.
    AnsiString GetWebName() const;
    // The snapshot's file name (no folder): the web name made safe for a file name, plus ".JPG".
    QString SnapshotFileName() const;
    // Writes the JPEG snapshot into WebServerFolder/TempFiles/; false when it could not be written.
    bool SaveWebSnapshot();
    AnsiString DetailsQuery(int action) const;
    AnsiString DetailsHref(int action) const;
    AnsiString HtmlImageLink(const AnsiString& source, const AnsiString& alt, int action) const;
    AnsiString HtmlAreaRect(int action, const QRect& r, const AnsiString& name) const;
    AnsiString HtmlAreaTriangle(int action, QPoint a, QPoint b, QPoint c, const AnsiString& name) const;
    // A select of a combo's items; `items`/`current`/`comboWidth`/`comboHint` describe the combo.
    void WriteHtmlSelect(QStringList& lines, const std::vector<AnsiString>& items, int current,
                         int comboWidth, const AnsiString& comboHint, char letter) const;
    bool CanBePublished();
    // A double click: the properties dialog while the user edits the panel or the element is adjustable at
    // run time.
    void DblClickEdit();

    // ---- design-mode input blocking
    bool ElementEnabled() const { return !m_inputBlocked; }
    void SetElementEnabled(bool enabled);
    // True while the element lies on the hidden parking panel.
    bool IsParked() const;
    // The next cascade position (32..160 in steps of 32).
    static void CascadeNext();

protected:
    // The row "Zur Laufzeit einstellbar" bound to RunTimeAdjustable, offered while userEdit is set.
    void AddRunTimeAdjustableRow(TPropPage& page);
    // Creates n hot keys with the given callbacks (key-operated element classes call it in their
    // constructor).
    void CreateHotkeys(int n, THotkey::Event onPress, THotkey::Event onRelease = {});
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Renders the widget hierarchy behind this element (this element and its frame hidden).
    QImage grabBehind();
    // Stores the background colour without the setter's side effects (stream readers).
    void StoreHintergrundFarbe(TColor c) { m_hintergrundFarbe = c; }

private:
    void paintPanel(QPainter& p);

    int m_frontplattenNR = 0;
    TColor m_hintergrundFarbe = 0;
    TColor m_frameColor = 0;
    bool m_transparent = false;
    bool m_runTimeAdjustable = false;
    bool m_inputBlocked = false;
    QObject* m_blocker = nullptr;
};

// The element behind a registry object, or nullptr when the object is no element.
TFP_Element* ElementFromObject(TPersistent* obj);

// An element with an aspect ratio keeps it for its inner area, inside the frame on both sides: the outer
// width for an outer height, and the outer height for an outer width.
int RatioWidth(const TFP_Element& element, Extended ratio, int height);
int RatioHeight(const TFP_Element& element, Extended ratio, int width);
// What an element's fitted size follows: its aspect ratio and its frame width.
struct TRatioBasis {
    Extended ratio = 0;
    int frame = 0;
    bool operator==(const TRatioBasis&) const = default;
};
TRatioBasis RatioBasisOf(const TFP_Element& element);

// HTML text of a model text: & < > " ' escaped, Windows-1252 kept.
AnsiString HtmlEscape(const AnsiString& text);

} // namespace mx
