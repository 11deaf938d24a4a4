#pragma once
// The library area at the left of the main window: the category button with the library menu, the library
// panel in its scroll box, the step buttons, the text-only switch, the macro browser (a folder of macro files
// shown as one library, with its path box and progress bar) and the quick search with its result list.
//
// The area places nothing itself: picked entries leave as paste blocks or macros through signals, and the
// main window pastes them into the current sheet.

#include <functional>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "core/library_categories.h"

class QAbstractButton;
class QAction;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QScrollArea;
class QToolButton;

namespace mx {

class TLibraryPanel;
class TMakro;
class TPlatine;

struct LibraryBrowserHooks {
    // The sheet the macro browser's temporary sheet hangs under (the main sheet).
    std::function<TPlatine*()> rootSheet;
    // Panel work around the macro browser's build: hide the root design before, show it and restore the
    // current design after (every read macro's design hidden).
    std::function<void()> beginMacroBuild;
    std::function<void()> endMacroBuild;
    // Passed to the build: inner-sheet preparation, per-macro design release, component-deleted hook.
    MacroBrowserHooks macro;
};

class TLibraryBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TLibraryBrowser(QWidget* parent = nullptr, LibraryBrowserHooks hooks = {});
    ~TLibraryBrowser() override;

    void SetHooks(LibraryBrowserHooks hooks) { m_hooks = std::move(hooks); }
    TLibraryPanel* LibraryPanel() const { return m_panel; }

    // Program folder + "EXP_BIBO/" in the program; any folder in tests.
    void SetLibraryFolder(const QString& folder);
    QString LibraryFolder() const { return m_libraryFolder; }
    // The macro folder; the path box shows it.
    void SetMacroFolder(const QString& folder);
    QString MacroFolder() const { return m_macroFolder; }

    // ---- categories ----
    // Fills the library menu with the captions of the current language.
    void BuildLibraryMenu();
    // Shows category n (the default category for an out-of-range number).
    void SelectLibraryCategory(int category = kDefaultLibraryCategory);
    // The category button's tag: the category shown, or kMacroBrowserTag.
    int CurrentCategory() const { return m_tag; }
    QString CategoryCaption() const;
    // The glyph name the category button shows ("GATTER", "MAKRO", ...).
    QString CategoryGlyph() const { return m_glyph; }
    void SB_BiboPlusClick();
    void SB_BiboMinusClick();
    // The text-only switch of the library panel.
    void CB_NurTextClick(bool textOnly);
    bool TextOnly() const;

    // ---- macro browser ----
    // Shows the macro folder's macros; a file that cannot be read ends the build with the reader's error.
    void MakroClick();
    // The context menu over the panel: offers to delete the macro entry `entry` (-1: none). Answers whether
    // the delete item is shown.
    bool PopupBiboPopup(int entry);
    // Asks, deletes the remembered macro's file and shows the macro folder again.
    void Del1Click();
    // The path box changed: an existing folder becomes the macro folder and is shown.
    void MakroPathEditChange();

    // ---- quick search ----
    // The names of every library's components (categories whose file exists); shows them all.
    void BuildSearchIndex();
    const TSearchIndex& SearchIndex() const { return m_search; }
    void SearchBtnClick();
    bool SearchVisible() const;
    void SearchEditChange();
    // Enables "Zum Projekt hinzufügen" only when a result is selected; answers whether it is enabled.
    bool SearchPopupPopup();
    // The selected result as a new component (constructor defaults) through searchComponentPicked.
    void SearchAddClick();

    void Retranslate();

    // The CloseBibo button of the main window: toggles the library area; "<<<" while visible, ">>>" hidden.
    static void CloseBiboClick(QWidget* area, QAbstractButton* button);

    // Widgets, for the main window's layout and for tests.
    QToolButton* CategoryButton() const { return m_categoryButton; }
    QMenu* LibraryMenu() const { return m_menu; }
    QAction* DeleteMacroAction() const { return m_deleteAction; }
    QAction* MacroBrowserAction() const { return m_macroAction; }
    QToolButton* NextButton() const { return m_plusButton; }
    QToolButton* PreviousButton() const { return m_minusButton; }
    QToolButton* TextOnlyButton() const { return m_textOnlyButton; }
    QToolButton* SearchButton() const { return m_searchButton; }
    QScrollArea* LibraryBox() const { return m_box; }
    QLineEdit* MacroPathEdit() const { return m_pathEdit; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QWidget* SearchPanel() const { return m_searchPanel; }
    QLineEdit* SearchEdit() const { return m_searchEdit; }
    QListWidget* SearchResults() const { return m_results; }
    QMenu* SearchMenu() const { return m_searchMenu; }
    QAction* SearchAddAction() const { return m_searchAdd; }

signals:
    // A library entry was pressed: a one-object block to paste with the placing-from-library option.
    void componentPicked(const QByteArray& stream);
    // A macro entry was pressed: import its file into the current sheet.
    void macroPicked(mx::TMakro* macro);
    // The quick search's choice: a one-object block of a new component, pasted so that it follows the mouse.
    void searchComponentPicked(const QByteArray& stream);
    // The macro folder changed (for the editor settings).
    void macroFolderChanged(const QString& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void showCategoryButton(const QString& caption, const QString& glyph, int tag);
    void fitCategoryButton();
    void showPanelMenu(const QPoint& pos);
    void fillResults(const QStringList& names);

    LibraryBrowserHooks m_hooks;
    TLibraryMenu m_layout;
    TSearchIndex m_search;
    QString m_libraryFolder;
    QString m_macroFolder;
    int m_tag = kDefaultLibraryCategory;
    QString m_glyph;
    QString m_deleteFile; // the macro file the delete item stands for
    QString m_deleteName;
    bool m_waitRelease = false;

    QToolButton* m_categoryButton = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_macroAction = nullptr;
    QAction* m_deleteAction = nullptr;
    QLineEdit* m_pathEdit = nullptr;
    QProgressBar* m_progress = nullptr;
    QScrollArea* m_box = nullptr;
    TLibraryPanel* m_panel = nullptr;
    QToolButton* m_textOnlyButton = nullptr;
    QToolButton* m_plusButton = nullptr;
    QToolButton* m_minusButton = nullptr;
    QToolButton* m_searchButton = nullptr;
    QWidget* m_searchPanel = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QListWidget* m_results = nullptr;
    QMenu* m_searchMenu = nullptr;
    QAction* m_searchAdd = nullptr;
};

} // namespace mx
