/*
 * Keeps a chosen index in step between a Qt control, hot keys, web forms, the project stream and
 * settings files, for a combo box and for a list of settings files. Each route ends in SetIndex,
 * which blocks the control's signals, so a change made by code starts no follow-up by itself. The
 * caller then adds the follow-up: the combo box copies its index to SelectedIndex, the file list
 * calls LoadSelected. User input in the control takes the signal connections made in the
 * constructors instead. Streams carry the preset index, settings files the current one.
 */
#include "panel/list_elements.h"

#include <algorithm>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QListWidget>
#include <QSignalBlocker>

#include "core/colors.h"
#include "core/folders.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/frontplatte.h"
#include "panel/leds.h"
#include "panel/operated_element.h"
#include "panel/panel_globals.h"
#include "panel/view_keys.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TAuswahlliste)
MX_CLASS_IMPL(TSetliste)

namespace {

// Sets the base, button and window roles alike, because a combo box can draw its closed field with
// the button roles while a list and its viewport use the base ones.
void colourControl(QWidget* control, TColor text, TColor background)
{
    QPalette pal = control->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        pal.setColor(role, WinColor(text));
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
        pal.setColor(role, WinColor(background));
    control->setPalette(pal);
}

// True only when the focus moves to another widget. Switching to another window or opening a popup
// menu also sends FocusOut, but the user has not left the control then. The cast is valid only
// after the type check.
bool leavesControl(QEvent* e)
{
    if (e->type() != QEvent::FocusOut)
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace

// ---- shared
// -------------------------------------------------------------------------------------------------

TListElement::TListElement()
{
    StoreHintergrundFarbe(0);
    CreateHotkeys(10, [this](THotkey& h) { HotkeyAction(h); });
    // The position in this list is the case number in HotkeyAction, so the two must be changed
    // together; entry 0 moves nothing.
    HotkeyNames = {" ---", "= MIN", "= MAX", "= RST", "= INC", "= DEC"};
}

// SetIndex turns a number without an entry into -1, so MIN and MAX on an empty list select
// nothing. INC from no selection (-1) goes to entry 0. INC at the last entry and DEC at the first
// leave the index alone, yet the follow-up below still runs, so a settings list then loads its
// selected file again.
void TListElement::HotkeyAction(THotkey& hk)
{
    const int i = Index();
    switch (hk.ListIndex()) {
    case 1:
        SetIndex(0);
        break;
    case 2:
        SetIndex(Count() - 1);
        break;
    case 3:
        SetIndex(PresetIndex);
        break;
    case 4:
        if (i < Count() - 1)
            SetIndex(i + 1);
        break;
    case 5:
        if (i > 0)
            SetIndex(i - 1);
        break;
    default:
        break;
    }
    indexChangedByUser();
}

// With three entries " 2 " gives 2, while "3", "-1", "x" and an empty text all give -1. Callers
// take -1 as "change nothing", not as "select none".
int TListElement::submittedIndex(const AnsiString& value) const
{
    bool ok = false;
    const int i = QString::fromLatin1(value.c_str()).trimmed().toInt(&ok);
    return ok && i >= 0 && i < Count() ? i : -1;
}

void TListElement::WriteHtmlExtra(QStringList& lines)
{
    WriteImageMap(*this, lines, {HtmlAreaRect(1, rect(), Hint)});
}

void TListElement::WriteHtmlBody(QStringList& lines)
{
    WriteHtmlExtra(lines);
}

// Each option's value is its index, which is the number submittedIndex reads back. The select's
// name joins client number, panel number and web name, as in "Client2.FPL1.Name", to tell which
// element of which panel the value belongs to.
void TListElement::writeForm(QStringList& lines, const AnsiString& formTail, int selectWidth,
                             const AnsiString& selectTail)
{
    WriteHtmlTitle(lines);
    lines << QStringLiteral("</BR>");
    lines << AnsiToQ("<form style=\"display:inline;\" action=\"/Submit\">" + formTail);
    lines << AnsiToQ("<select style=\"width:" + std::to_string(selectWidth) +
                     "px; color:" + QToAnsi(ColorToHtml(m_textColour)) +
                     ";BACKGROUND-COLOR:" + QToAnsi(ColorToHtml(HintergrundFarbe())) + " \" name=\"Client" +
                     std::to_string(Panel().WebClientNo) + ".FPL" + std::to_string(FrontplattenNR()) + "." +
                     HtmlEscape(GetWebName()) + "\"" + selectTail + ">");
    const int current = Index();
    for (int i = 0; i < Count(); ++i)
        lines << AnsiToQ("<option VALUE=\"" + std::to_string(i) + "\"" + (i == current ? "selected" : "") + ">" +
                         HtmlEscape(Entry(i)));
    lines << QStringLiteral("</select>");
    lines << AnsiToQ("<input type=\"submit\" value=\"" + Lang3("Absenden", "Submit", "Submit") + "\">");
    lines << QStringLiteral("</form>");
}

// ---- selection list
// -----------------------------------------------------------------------------------------

TAuswahlliste::TAuswahlliste()
{
    Combo = new QComboBox(this);
    Combo->setEditable(false);
    Combo->setFont(QFont(QStringLiteral("Arial")));
    Combo->installEventFilter(this);
    // Qt emits activated only for a choice by the user, also when the same entry is picked again;
    // setCurrentIndex does not emit it.
    QObject::connect(Combo, &QComboBox::activated, this, [this](int) { indexChangedByUser(); });
    setFocusProxy(Combo);
    Hint = Lang3("Auswahlliste", "Selection", "Sélection");
    SetZeichenFarbe(0x00FF00);
    resize(96, 21);
    keepHeight();
}

TAuswahlliste::~TAuswahlliste() = default;

int TAuswahlliste::Index() const
{
    return Combo->currentIndex();
}

// Leaves SelectedIndex as it was, so a caller whose change is meant for the component copies
// Index() to it afterwards. With three entries, 3 selects none.
void TAuswahlliste::SetIndex(int i)
{
    const QSignalBlocker block(Combo);
    Combo->setCurrentIndex(i >= 0 && i < Combo->count() ? i : -1);
}

int TAuswahlliste::Count() const
{
    return Combo->count();
}

AnsiString TAuswahlliste::Entry(int i) const
{
    return QToAnsi(Combo->itemText(i));
}

std::vector<AnsiString> TAuswahlliste::Items() const
{
    std::vector<AnsiString> items;
    for (int i = 0; i < Combo->count(); ++i)
        items.push_back(Entry(i));
    return items;
}

void TAuswahlliste::SetItems(const std::vector<AnsiString>& items)
{
    // Read before clear() loses it. Adding the first item to an empty combo box makes Qt select
    // entry 0, so the old index is set again at the end, or none if the new list is too short.
    const int i = Index();
    const QSignalBlocker block(Combo);
    Combo->clear();
    for (const AnsiString& item : items)
        Combo->addItem(AnsiToQ(item));
    SetIndex(i);
}

AnsiString TAuswahlliste::Text() const
{
    return QToAnsi(Combo->currentText());
}

void TAuswahlliste::SetZeichenFarbe(TColor c)
{
    m_textColour = c;
    applyColours();
    update();
}

void TAuswahlliste::SetDropDownCount(int n)
{
    Combo->setMaxVisibleItems(std::max(1, n));
}

void TAuswahlliste::applyColours()
{
    colourControl(Combo, m_textColour, HintergrundFarbe());
}

void TAuswahlliste::SetHintergrundFarbe(TColor c)
{
    // Compared before the base call, since afterwards the old colour can no longer be told from
    // the new. A new palette makes the control repaint, so setting one at each paint could keep
    // the element painting without end.
    const bool changed = c != HintergrundFarbe(); // every paint sets it again
    TFP_Element::SetHintergrundFarbe(c);
    if (Combo && changed)
        applyColours();
}

void TAuswahlliste::indexChangedByUser()
{
    SelectedIndex = Index();
}

// With a frame of 2, a width of 96 and a size hint of 21, the combo box gets 92 x 21 at (2, 2) and
// the element becomes 25 high. The resize comes back here through resizeEvent; the height test
// ends that recursion. An element narrower than its two frames gives the combo box width 0.
void TAuswahlliste::keepHeight()
{
    const int f = FrameWidth();
    const int h = Combo->sizeHint().height();
    Combo->setGeometry(f, f, std::max(0, width() - 2 * f), h);
    if (height() != 2 * f + h)
        resize(width(), 2 * f + h);
}

void TAuswahlliste::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    keepHeight();
}

void TAuswahlliste::Paint(QPainter& p)
{
    SetDropDownCount(16);
    // Catches a frame width or size hint that changed without a resize event.
    keepHeight();
    TFP_Element::Paint(p);
}

bool TAuswahlliste::eventFilter(QObject* watched, QEvent* e)
{
    // Consumed here, so that the combo box does not also act on the double click.
    if (watched == Combo && e->type() == QEvent::MouseButtonDblClick) {
        DblClickEdit();
        return true;
    }
    return TFP_Element::eventFilter(watched, e);
}

// A preset beyond the entries selects none, and SelectedIndex becomes -1 with it.
void TAuswahlliste::ResetToDefault()
{
    SetIndex(PresetIndex);
    SelectedIndex = Index();
}

// LoadElementData reads in exactly this order: count, entries, text colour, background, preset.
// The current selection is not part of the stream.
void TAuswahlliste::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    const std::vector<AnsiString> items = Items();
    w.WriteInteger(std::int32_t(items.size()));
    for (const AnsiString& item : items)
        w.WriteString(item);
    WriteRaw32(w, m_textColour);
    WriteRaw32(w, HintergrundFarbe());
    w.WriteInteger(std::int32_t(PresetIndex));
}

void TAuswahlliste::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const int n = r.ReadInteger();
    if (n < 0)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    std::vector<AnsiString> items;
    // Each entry takes at least two bytes, so a damaged count ends at the stream's end, not in memory.
    for (int i = 0; i < n; ++i)
        items.push_back(r.ReadString());
    // The entries must be in place before the preset is selected below, because SetIndex checks
    // against them.
    SetItems(items);
    m_textColour = ReadRaw32(r);
    StoreHintergrundFarbe(ReadRaw32(r));
    // An entry the list lacks stays the preset: the page shows the nearest, the run selects none.
    PresetIndex = ReadChoice(r, 16, UnknownChoice::Keep, TranslateU("Vorgabe"));
    // Colours the combo box with both values just read; the background was only stored until now.
    SetZeichenFarbe(m_textColour);
    SetIndex(PresetIndex);
    SelectedIndex = Index();
    keepHeight();
    update();
}

int TAuswahlliste::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18125;
    // The spin row takes 0 to 15 only, while a loaded preset may lie outside. A preset of 20 is
    // shown as 15 and stays 20 unless the user picks another number.
    const int shownPreset = std::clamp(PresetIndex, 0, 15);
    int preset = shownPreset;
    const std::vector<AnsiString> shownItems = Items();
    // The page edits a copy, so leaving it without OK keeps the entries.
    std::vector<AnsiString> items = shownItems;
    page.AddColorRow(TranslateU("Farbe"), m_textColour);
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    page.AddSpinRow(TranslateU("Vorgabe"), preset, 0, 15, 64);
    page.AddCaptionRow(TranslateU("Text"));
    page.AddMemoRow(TranslateU("Text"), items, 250, 150);
    AddHotkeyAndOptionRows(page, *this, false);
    const int result = page.ShowModal();
    // The component recounts its outputs only for other entries: a page left without a change keeps every
    // output and the wires on them.
    const bool itemsChanged = result == kPropOk && items != shownItems;
    if (result == kPropOk) {
        if (preset != shownPreset)
            PresetIndex = preset;
        if (itemsChanged)
            SetItems(items);
    }
    SetZeichenFarbe(m_textColour);
    // Called after SetItems, so the component already finds the new entries when it recounts.
    if (itemsChanged && OnItemsChanged)
        OnItemsChanged();
    return result;
}

void TAuswahlliste::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    file.WriteInteger(AnsiToQ(prefix + "." + ElementName), QStringLiteral("Value"), Index());
}

bool TAuswahlliste::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly)
        return file.ValueExists(section, QStringLiteral("Value"));
    // The current index is the default, so a file without this value leaves the selection as it
    // is.
    SetIndex(file.ReadInteger(section, QStringLiteral("Value"), Index()));
    SelectedIndex = Index();
    return true;
}

void TAuswahlliste::WriteHtmlDetails(QStringList& lines)
{
    writeForm(lines, " ", Combo->width(), " Value=" + HtmlEscape(Text()));
}

void TAuswahlliste::WebSubmit(const AnsiString& value)
{
    const int i = submittedIndex(value);
    if (i < 0)
        return;
    SetIndex(i);
    // SetIndex emits no signal, so the component learns of a web choice only through this copy.
    SelectedIndex = Index();
}

// ---- settings list
// ------------------------------------------------------------------------------------------

TSetliste::TSetliste()
{
    List = new QListWidget(this);
    List->setFrameShape(QFrame::NoFrame);
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setFont(QFont(QStringLiteral("Arial")));
    List->installEventFilter(this);
    // Mouse events go to the viewport and focus events to the list itself, so both need the
    // filter.
    List->viewport()->installEventFilter(this);
    // An entry chosen with the keys loads as a clicked one does; focus passing through the list chooses none.
    QObject::connect(List, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_clickDetached || ChosenRow(*List) < 0)
            return;
        m_loadedAtPress = true;
        LoadSelected();
    });
    // A click on the entry chosen already loads it again.
    QObject::connect(List, &QListWidget::itemClicked, this, [this] {
        if (!m_clickDetached && !m_loadedAtPress)
            LoadSelected();
    });
    setFocusProxy(List);
    Hint = Lang3("Setliste", "Setlist", "Liste de réglages");
    SetTextColour(0x00FF00);
    resize(96, 128);
}

TSetliste::~TSetliste() = default;

// Goes by the selection, not the current row: a list can have a current row with nothing selected,
// for instance after keyboard focus passed through.
int TSetliste::Index() const
{
    const QList<QListWidgetItem*> selected = List->selectedItems();
    return selected.isEmpty() ? -1 : List->row(selected.front());
}

void TSetliste::SetIndex(int i)
{
    // Without the blocker the selection change would load the entry's file.
    const QSignalBlocker block(List);
    if (i >= 0 && i < List->count()) {
        List->setCurrentRow(i);
        List->item(i)->setSelected(true);
    } else {
        List->clearSelection();
        List->setCurrentRow(-1);
    }
}

int TSetliste::Count() const
{
    return List->count();
}

AnsiString TSetliste::Entry(int i) const
{
    const QListWidgetItem* item = List->item(i);
    return item ? QToAnsi(item->text()) : AnsiString();
}

void TSetliste::SetTextColour(TColor c)
{
    m_textColour = c;
    applyColours();
    update();
}

void TSetliste::applyColours()
{
    colourControl(List, m_textColour, HintergrundFarbe());
}

void TSetliste::SetHintergrundFarbe(TColor c)
{
    const bool changed = c != HintergrundFarbe(); // every paint sets it again
    TFP_Element::SetHintergrundFarbe(c);
    if (List && changed)
        applyColours();
}

void TSetliste::resizeEvent(QResizeEvent* e)
{
    TFP_Element::resizeEvent(e);
    const int f = FrameWidth();
    List->setGeometry(rect().adjusted(f, f, -f, -f));
}

bool TSetliste::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == List || watched == List->viewport()) {
        if (e->type() == QEvent::MouseButtonDblClick) {
            DblClickEdit();
            return true;
        }
        // The filter sees the press before the list does, so the flag is cleared before a
        // selection change can set it.
        if (e->type() == QEvent::MouseButtonPress)
            m_loadedAtPress = false;
        // Leaving the list drops the selection without loading anything, as SetIndex blocks the
        // signal.
        if (watched == List && leavesControl(e))
            SetIndex(-1);
    }
    return TFP_Element::eventFilter(watched, e);
}

void TSetliste::FillFileList()
{
    List->clear();
    const QString folder = ProjectFolder();
    if (folder.isEmpty())
        return;
    QDir dir(FromStoredPath(folder));
    QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    // The length test drops a file named just ".EST", whose entry would be empty. Only the last
    // extension is cut: "Live.Set.est" is listed as "Live.Set".
    for (const QFileInfo& file : files)
        if (file.suffix().compare(QLatin1String("EST"), Qt::CaseInsensitive) == 0 && file.fileName().size() > 4)
            List->addItem(file.completeBaseName());
}

// Shared by clicks, keys, hot keys and web submits. The status is cleared first, so an earlier
// refusal does not outlive the next attempt, even one with nothing selected.
void TSetliste::LoadSelected(QString* refusal)
{
    WebStatus.clear();
    const int idx = Index();
    if (idx < 0)
        return;
    // The list holds names without extension and accepts any case of it, so the real file is
    // looked up regardless of case.
    const QString file =
        ResolveCaseInsensitive(IncludeBackslash(FromStoredPath(ProjectFolder())) + AnsiToQ(Entry(idx)) + ".EST");
    // A hot key the circuit plays in its step asks nobody (as a web request does not): a file that does not
    // fit is refused, and that is told without holding the run.
    QString stepRefusal;
    // Only a call without its own refusal text is redirected. A web submit keeps its pointer,
    // stepRefusal stays empty and no message appears at the station.
    if (!refusal && StepUnderWay())
        refusal = &stepRefusal;
    Panel().SetListLoading = true;
    TFrontplatte* window = FrontplatteWindow();
    if (window)
        window->LoadSettingsFile(file, refusal);
    Panel().SetListLoading = false;
    if (!stepRefusal.isEmpty())
        ShowRunMessage(FileMessageText(MessageName(), stepRefusal, file),
                       window ? window->windowTitle() : QString(), MB_ICONWARNING);
    // Refilling picks up files added or removed meanwhile but clears the selection, so the row
    // number taken at the start is selected again, without a second load.
    FillFileList();
    SetIndex(idx);
}

// Only marks the preset entry; no settings file is loaded.
void TSetliste::ResetToDefault()
{
    SetIndex(PresetIndex);
}

// The entries are not stored, as they come from the project folder. The colour is written as an
// integer here, not raw as in the selection list, and LoadElementData must read it the same way.
void TSetliste::SaveElementData(TWriter& w)
{
    TFP_Element::SaveElementData(w);
    w.WriteInteger(std::int32_t(m_textColour));
    w.WriteInteger(std::int32_t(PresetIndex));
}

void TSetliste::LoadElementData(TReader& r, int version)
{
    TFP_Element::LoadElementData(r, version);
    const TColor colour = TColor(r.ReadInteger());
    PresetIndex = ReadChoice(r, 16, UnknownChoice::Keep, TranslateU("Vorgabe"));
    // Applied only after the preset was read too, so a stream that fails in between leaves the
    // colour unchanged.
    SetTextColour(colour);
    SetIndex(PresetIndex);
    update();
}

int TSetliste::EditElementProperties()
{
    TPropPage page;
    page.Caption = Hint;
    page.HelpContext = 18140;
    TColor colour = m_textColour;
    page.AddColorRow(TranslateU("Text"), colour);
    if (!BackgroundFromPanel && !GetBisteTransparent())
        AddBackgroundColourRow(page, *this);
    AddHotkeyAndOptionRows(page, *this, false);
    const int result = page.ShowModal();
    SetTextColour(colour);
    update();
    return result;
}

void TSetliste::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    file.WriteInteger(AnsiToQ(prefix + "." + ElementName), QStringLiteral("Index"), Index());
}

bool TSetliste::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const QString section = AnsiToQ(prefix + "." + ElementName);
    if (checkOnly)
        return file.ValueExists(section, QStringLiteral("Index"));
    // Taking the stored index loads nothing.
    m_clickDetached = true;
    const int i = file.ReadInteger(section, QStringLiteral("Index"), Index());
    // A stored -1 clears the selection, but an index past the end keeps the present one, unlike in
    // the selection list, where it selects none.
    if (i < Count())
        SetIndex(i);
    m_clickDetached = false;
    return true;
}

void TSetliste::WriteHtmlDetails(QStringList& lines)
{
    // The web list is half as wide again as the control: 92 pixels become 138.
    writeForm(lines, "", RoundEven32(Extended(List->width()) * 1.5L), "");
}

void TSetliste::WebSubmit(const AnsiString& value)
{
    const int i = submittedIndex(value);
    if (i < 0)
        return;
    SetIndex(i);
    QString refusal;
    LoadSelected(&refusal);
    // Assigned after the call because LoadSelected clears the status on entry. A submitted value
    // that names no entry returns earlier and keeps the previous status.
    WebStatus = refusal;
}

void TSetliste::WriteHtmlBody(QStringList& lines)
{
    TListElement::WriteHtmlBody(lines);
    // The refusal is plain text and may contain a file name, so it is escaped before it goes into
    // the page.
    if (!WebStatus.isEmpty())
        lines << QStringLiteral("<FONT COLOR=#FF0000>") + WebStatus.toHtmlEscaped() + QStringLiteral("</FONT></BR>");
}

} // namespace mx
