#pragma once
// The sheet tab bar below the circuit: tab 0 is the main sheet, every further tab an opened macro's inner
// sheet. The bar keeps the sheet list in tab order, switches the shown sheet and the front-panel design with
// the tab, remembers each sheet's scroll position across switches and keeps captions in step with macro
// names.
//
// The bar knows neither the sheet view nor the front panel: the main window installs hooks for them. Designs
// are handed on as the core sees them (IFrontElement).

#include <functional>
#include <unordered_map>
#include <vector>

#include <QPoint>
#include <QString>
#include <QTabBar>

namespace mx {

class IFrontElement;
class TMakro;
class TPlatine;

struct SheetTabHooks {
    // Shows the sheet in the editor view (the previous one is hidden already).
    std::function<void(TPlatine*)> showSheet;
    // The scroll position of the view, and setting it. Without these the sheet's own view offset is used.
    std::function<QPoint()> scrollPosition;
    std::function<void(QPoint)> setScrollPosition;
    // The front-panel window shows the design (root: the root design; the new-element tools are visible only
    // then). A macro without a design gives nullptr.
    std::function<void(IFrontElement* design, bool root)> showDesign;
    // During a run the panel stays in run mode: called with (root design, false) after every switch.
    std::function<void(IFrontElement* design, bool editing)> setDesignEditing;
    // Names a macro's panel design ("Makro: " + name).
    std::function<void(IFrontElement* design, const QString& name)> nameDesign;
    // Whether a design holds more than nested designs, and showing or hiding it.
    std::function<bool(IFrontElement* design)> designHoldsElements;
    std::function<void(IFrontElement* design, bool visible)> setDesignVisible;
    // Whether a run is on; RunActive() when not given.
    std::function<bool()> runActive;
};

class TSheetTabs : public QTabBar {
    Q_OBJECT
public:
    explicit TSheetTabs(TPlatine* mainSheet, QWidget* parent = nullptr, SheetTabHooks hooks = {});
    ~TSheetTabs() override;

    void SetHooks(SheetTabHooks hooks) { m_hooks = std::move(hooks); }
    SheetTabHooks& Hooks() { return m_hooks; }
    // The root design of the front panel (shown with tab 0).
    void SetRootDesign(IFrontElement* design) { m_rootDesign = design; }
    IFrontElement* RootDesign() const { return m_rootDesign; }
    IFrontElement* CurrentDesign() const { return m_currentDesign; }

    const std::vector<TPlatine*>& Sheets() const { return m_sheets; }
    TPlatine* MainSheet() const { return m_sheets.front(); }
    TPlatine* CurrentSheet() const { return m_current; }
    int IndexOfSheet(const TPlatine* sheet) const;
    // The tab's caption as its name was typed (the tab itself shows it with its '&' doubled).
    QString Caption(int index) const;
    // The save tool button is enabled only while the main tab is active.
    bool SaveEnabled() const { return currentIndex() <= 0; }

    // A new main sheet (a project was opened or a new one begun): every macro tab closes and tab 0 shows it.
    void SetMainSheet(TPlatine* mainSheet);

    // The macro's open hook and "Makro bearbeiten": a tab for its inner sheet, or the tab it has already.
    void OpenMacroSheet(TMakro* macro);
    void SwitchSheet(int index);
    // "Makrofenster schliessen" (Ctrl+F4): closes the active macro tab; the macro and its sheet stay.
    void Makrofensterschliessen1Click();
    // "Nächstes" (Ctrl+Tab): the next tab, after the last the first.
    void naechstes1Click();
    // The macro's name-change hook.
    void MacroRenamed(TMakro* macro);
    // A macro is about to be removed: the tabs of its sheet and of every sheet inside it close. When one of
    // them is active, the main tab is shown.
    void MacroRemoved(TMakro* macro);
    // For the sheet and each sheet above it: a macro's design is visible exactly when it holds more than
    // nested designs.
    void RefreshMacroDesigns(TPlatine* sheet);
    // Tab 0's caption in the current language.
    void Retranslate();

    static QString MainCaption();
    static QString MacroCaption(const TMakro* macro);
    static QString DesignName(const TMakro* macro);

signals:
    // A sheet is shown (edit buttons follow; the save button is enabled only for index 0).
    void sheetSwitched(int index, mx::TPlatine* sheet);

private:
    void onCurrentChanged(int index);
    void switchTo(int index);
    QPoint scrollPosition() const;
    void setScrollPosition(QPoint p);
    void storeScroll();
    bool runActive() const;

    SheetTabHooks m_hooks;
    std::vector<TPlatine*> m_sheets;
    std::unordered_map<const TPlatine*, QPoint> m_scroll;
    TPlatine* m_current = nullptr;
    IFrontElement* m_rootDesign = nullptr;
    IFrontElement* m_currentDesign = nullptr;
    bool m_syncing = false;
};

} // namespace mx
