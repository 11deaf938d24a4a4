/*
 * Keeps a tab bar and a parallel list of sheets in step: tab i always stands for m_sheets[i] once
 * an operation has finished. A change of tab runs through currentChanged into switchTo, which
 * stores the old sheet's scroll position, shows the new sheet and design through the hooks and
 * emits sheetSwitched. While tabs are added or removed, m_syncing holds that path back, because
 * bar and list disagree for a moment. The sheets are not owned here, so a macro's tabs must be
 * closed while its sheet still exists.
 */
#include "shell/sheet_tabs.h"

#include <algorithm>

#include "core/macro.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "panel/user_text.h"
#include "platform/text.h"

namespace mx {

namespace {

constexpr int kCaptionNameLength = 10;

// True when `sheet` is `outer` or lies inside it (a macro sheet nested in it).
bool within(const TPlatine* sheet, const TPlatine* outer)
{
    // Climbs the Parent chain, so any nesting depth counts and a null sheet gives false.
    for (const TPlatine* s = sheet; s; s = s->Parent)
        if (s == outer)
            return true;
    return false;
}

} // namespace

TSheetTabs::TSheetTabs(TPlatine* mainSheet, QWidget* parent, SheetTabHooks hooks)
    : QTabBar(parent), m_hooks(std::move(hooks))
{
    // The signal carries a model pointer; queued connections and signal spies need it registered.
    qRegisterMetaType<mx::TPlatine*>();
    setObjectName(QStringLiteral("TabSet"));
    setShape(QTabBar::TriangularSouth);
    setExpanding(false);
    setDrawBase(true);
    m_sheets.push_back(mainSheet);
    m_current = mainSheet;
    m_syncing = true;
    addTab(MainCaption());
    m_syncing = false;
    // Connected after tab 0 exists, so construction calls no hook; the main sheet reaches the view
    // with the first switch.
    connect(this, &QTabBar::currentChanged, this, &TSheetTabs::onCurrentChanged);
}

TSheetTabs::~TSheetTabs() = default;

QString TSheetTabs::MainCaption()
{
    return Lang3Q(" Hauptschaltung ", " Main circuit ", " Circuit principal ");
}

QString TSheetTabs::MacroCaption(const TMakro* macro)
{
    // Cuts the name to ten characters and pads it with blanks: "Oszillator12" becomes " Oszillator
    // ".
    return QLatin1Char(' ') + AnsiToQ(macro->Name.substr(0, kCaptionNameLength)) + QLatin1Char(' ');
}

QString TSheetTabs::DesignName(const TMakro* macro)
{
    return QStringLiteral("Makro: ") + AnsiToQ(macro->Name);
}

QString TSheetTabs::Caption(int index) const
{
    return TypedCaption(tabText(index));
}

int TSheetTabs::IndexOfSheet(const TPlatine* sheet) const
{
    const auto it = std::find(m_sheets.begin(), m_sheets.end(), sheet);
    return it == m_sheets.end() ? -1 : int(it - m_sheets.begin());
}

void TSheetTabs::SetMainSheet(TPlatine* mainSheet)
{
    // The old sheets may be destroyed, so no switchTo may run on them while their tabs go.
    m_syncing = true;
    while (count() > 1)
        removeTab(count() - 1);
    setCurrentIndex(0);
    m_syncing = false;
    m_sheets.assign(1, mainSheet);
    m_scroll.clear();
    // The previous sheets may be gone already: nothing of them is stored.
    m_current = nullptr;
    // Called directly, because the bar may already stand on tab 0 and would then signal nothing.
    switchTo(0);
}

void TSheetTabs::OpenMacroSheet(TMakro* macro)
{
    if (!macro)
        return;
    TPlatine* sheet = macro->InnerSheet();
    if (const int open = IndexOfSheet(sheet); open >= 0) {
        SwitchSheet(open);
        return;
    }
    storeScroll();
    if (m_current)
        m_current->Visible = false;
    m_current = sheet;
    sheet->Visible = true;
    sheet->SelectAll(false);
    if (m_hooks.showSheet)
        m_hooks.showSheet(sheet);
    m_scroll[sheet] = scrollPosition();

    m_sheets.push_back(sheet);
    m_syncing = true;
    addTab(AsTyped(MacroCaption(macro), ShownIn::Caption));
    m_syncing = false;
    // m_current is already the new sheet here, so switchTo stores and restores that sheet's own
    // position; the previous sheet's was saved above.
    SwitchSheet(count() - 1);
}

void TSheetTabs::SwitchSheet(int index)
{
    if (index < 0 || index >= count())
        return;
    // Qt emits currentChanged only for a real change; for the tab already active, switchTo has to
    // be called by hand to show the sheet again.
    if (currentIndex() != index)
        setCurrentIndex(index); // runs switchTo through currentChanged
    else
        switchTo(index);
}

void TSheetTabs::onCurrentChanged(int index)
{
    if (!m_syncing)
        switchTo(index);
}

void TSheetTabs::switchTo(int index)
{
    if (index < 0 || index >= int(m_sheets.size()))
        return;
    // Must come before showSheet: the view still shows the old sheet, and afterwards the position
    // read would belong to the new one.
    storeScroll();
    if (m_current)
        m_current->Visible = false;

    m_current = m_sheets[std::size_t(index)];
    m_current->Visible = true;
    if (m_hooks.showSheet)
        m_hooks.showSheet(m_current);
    const auto stored = m_scroll.find(m_current);
    // A sheet without a stored position starts at (0, 0).
    setScrollPosition(stored == m_scroll.end() ? QPoint() : stored->second);

    TMakro* macro = index > 0 ? m_current->OwnerMacro : nullptr;
    m_currentDesign = macro ? macro->Design : m_rootDesign;
    if (m_hooks.showDesign)
        m_hooks.showDesign(m_currentDesign, index == 0);
    if (runActive() && m_hooks.setDesignEditing)
        m_hooks.setDesignEditing(m_rootDesign, false);
    emit sheetSwitched(index, m_current);
}

void TSheetTabs::Makrofensterschliessen1Click()
{
    const int closing = currentIndex();
    if (closing <= 0)
        return;
    // Switches away first, so the closing sheet is hidden and no longer current when its entries
    // are erased. With three tabs, closing tab 1 shows tab 2, which then moves down to index 1;
    // closing tab 2, the last, shows tab 1.
    SwitchSheet(closing == count() - 1 ? closing - 1 : closing + 1);
    TPlatine* sheet = m_sheets[std::size_t(closing)];
    m_syncing = true;
    removeTab(closing);
    m_syncing = false;
    m_sheets.erase(m_sheets.begin() + closing);
    m_scroll.erase(sheet);
    // A second signal, because the shown sheet's index may have dropped by one with the removal.
    emit sheetSwitched(currentIndex(), m_current);
}

void TSheetTabs::naechstes1Click()
{
    // Wraps around: with three tabs, index 2 leads to (2 + 1) % 3 = 0.
    if (count() > 0)
        SwitchSheet((currentIndex() + 1) % count());
}

void TSheetTabs::MacroRenamed(TMakro* macro)
{
    if (!macro)
        return;
    // Repaints the macro only if it lies on the sheet being shown.
    if (m_current && m_current->IndexOf(macro) >= 0 && m_current->OnRepaintObject)
        m_current->OnRepaintObject(macro);
    for (int i = 1; i < int(m_sheets.size()); ++i)
        if (m_sheets[std::size_t(i)] == macro->InnerSheet())
            setTabText(i, AsTyped(MacroCaption(macro), ShownIn::Caption));
    if (m_hooks.nameDesign && macro->Design)
        m_hooks.nameDesign(macro->Design, DesignName(macro));
}

void TSheetTabs::MacroRemoved(TMakro* macro)
{
    if (!macro)
        return;
    // Sheets of macros nested in this one go with it; their tabs must not outlive them.
    const TPlatine* gone = macro->InnerSheet();
    // Also true when the shown sheet is nested deeper inside the macro. The switch to tab 0 comes
    // before any removal, as switchTo still writes to the sheet it leaves.
    const bool currentGoes = m_current && within(m_current, gone);
    if (currentGoes)
        SwitchSheet(0);
    m_syncing = true;
    // Runs backwards so that an erased entry shifts only indices already visited; tab 0 is never
    // touched.
    for (int i = int(m_sheets.size()) - 1; i >= 1; --i) {
        TPlatine* sheet = m_sheets[std::size_t(i)];
        if (!within(sheet, gone))
            continue;
        removeTab(i);
        m_sheets.erase(m_sheets.begin() + i);
        m_scroll.erase(sheet);
    }
    m_syncing = false;
    emit sheetSwitched(currentIndex(), m_current);
}

void TSheetTabs::RefreshMacroDesigns(TPlatine* sheet)
{
    for (TPlatine* s = sheet; s; s = s->Parent) {
        TMakro* macro = s->OwnerMacro;
        // A sheet without a macro or design is skipped, but the climb to its parents goes on.
        if (!macro || !macro->Design)
            continue;
        const bool holds = m_hooks.designHoldsElements && m_hooks.designHoldsElements(macro->Design);
        if (m_hooks.setDesignVisible)
            m_hooks.setDesignVisible(macro->Design, holds);
    }
}

void TSheetTabs::Retranslate()
{
    setTabText(0, MainCaption());
}

QPoint TSheetTabs::scrollPosition() const
{
    if (m_hooks.scrollPosition)
        return m_hooks.scrollPosition();
    return m_current ? m_current->ViewOffset : QPoint();
}

void TSheetTabs::setScrollPosition(QPoint p)
{
    if (m_hooks.setScrollPosition)
        m_hooks.setScrollPosition(p);
    else if (m_current)
        m_current->SetViewOffset(p);
}

void TSheetTabs::storeScroll()
{
    if (m_current)
        m_scroll[m_current] = scrollPosition();
}

bool TSheetTabs::runActive() const
{
    return m_hooks.runActive ? m_hooks.runActive() : RunActive();
}

} // namespace mx
