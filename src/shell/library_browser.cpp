/*
 * Fills a component panel from library files and lets the user page through categories, browse a
 * folder of macros or search components by name. Choosing a category loads that category's file
 * into the panel; the macro view first writes a library from the macro folder and then loads it
 * the same way. A tag set along with the category button's caption records which view is shown,
 * and paging and language changes start from it. Picked components, picked macros and folder
 * changes leave as signals. The library folder has to be set before a category is selected or the
 * search index is built.
 */
#include "shell/library_browser.h"

#include <algorithm>
#include <exception>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/folders.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "io/manufacturer_links.h"
#include "panel/user_text.h"
#include "platform/icons.h"
#include "platform/message.h"
#include "platform/text.h"
#include "shell/library_panel.h"

namespace mx {

namespace {

// Dynamic property that keeps the glyph's name beside the icon made from it, on the category items
// and on the category button.
const char* const kGlyphProperty = "glyph";
// The image of every category item of the library menu.
const char* const kCategoryItemGlyph = "BIBO";

// The drawing of the program's icon set that shows a glyph.
QIcon glyphIcon(const QString& glyph)
{
    // Built on the first call and kept for later ones.
    static const QHash<QString, QString> icons = {
        {QStringLiteral("LED"), QStringLiteral("library-led")},
        {QStringLiteral("GATTER"), QStringLiteral("library-gates")},
        {QStringLiteral("ANALOG"), QStringLiteral("library-analog")},
        {QStringLiteral("DIVERSES"), QStringLiteral("library-misc")},
        {QStringLiteral("HARDWARE"), QStringLiteral("library-hardware")},
        {QStringLiteral("MAKRO"), QStringLiteral("library-macro")},
        {QLatin1String(kCategoryItemGlyph), QStringLiteral("library-category")},
    };
    // A glyph without a row in the table gives an empty icon name, not an error.
    return ProgramIcon(icons.value(glyph));
}

QToolButton* smallButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The order matters: the menu and the texts need the widgets from buildWidgets(). The last step
// only labels the button and sets the tag; no library file is read, since the library folder is
// not set yet.
TLibraryBrowser::TLibraryBrowser(QWidget* parent, LibraryBrowserHooks hooks)
    : QWidget(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("P_Bibo"));
    buildWidgets();
    BuildLibraryMenu();
    Retranslate();
    showCategoryButton(LibraryCategoryCaption(kDefaultLibraryCategory),
                       QLatin1String(LibraryGroupGlyph(LibraryCategory(kDefaultLibraryCategory).Group)),
                       kDefaultLibraryCategory);
}

TLibraryBrowser::~TLibraryBrowser() = default;

// Creates the widgets from top to bottom and wires them to the handlers. Texts that depend on the
// language are left empty here and come from Retranslate().
void TLibraryBrowser::buildWidgets()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_categoryButton = new QToolButton(this);
    m_categoryButton->setObjectName(QStringLiteral("BiboButton"));
    m_categoryButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_categoryButton->setPopupMode(QToolButton::InstantPopup);
    m_categoryButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupBibo"));
    m_categoryButton->setMenu(m_menu);
    layout->addWidget(m_categoryButton);

    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QStringLiteral("MakroPathEdit"));
    m_pathEdit->hide();
    connect(m_pathEdit, &QLineEdit::textChanged, this, [this] { MakroPathEditChange(); });
    layout->addWidget(m_pathEdit);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 100);
    m_progress->hide();
    layout->addWidget(m_progress);

    m_box = new QScrollArea(this);
    m_box->setObjectName(QStringLiteral("SB_Bibliothek"));
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_box->setWidgetResizable(true);
    // Created without a parent because the scroll area takes ownership in setWidget().
    m_panel = new TLibraryPanel();
    m_panel->setContextMenuPolicy(Qt::CustomContextMenu);
    m_box->setWidget(m_panel);
    layout->addWidget(m_box, 1);
    connect(m_panel, &TLibraryPanel::componentPicked, this, &TLibraryBrowser::componentPicked);
    connect(m_panel, &TLibraryPanel::macroPicked, this, &TLibraryBrowser::macroPicked);
    // Entries of other kinds, and hardware entries without a device, are ignored silently.
    connect(m_panel, &TLibraryPanel::manufacturerLinksRequested, this, [](TBauteil* entry) {
        if (auto* hw = dynamic_cast<TBTHardware*>(entry); hw && hw->Device)
            ShowManufacturerLinks(*hw->Device);
    });
    connect(m_panel, &QWidget::customContextMenuRequested, this, &TLibraryBrowser::showPanelMenu);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    m_textOnlyButton = smallButton(this, "cb_NurText", QStringLiteral("T"));
    m_textOnlyButton->setCheckable(true);
    connect(m_textOnlyButton, &QToolButton::toggled, this, [this](bool on) { CB_NurTextClick(on); });
    m_plusButton = smallButton(this, "sb_BiboPlus", QStringLiteral("\u25bc"));
    connect(m_plusButton, &QToolButton::clicked, this, [this] { SB_BiboPlusClick(); });
    m_minusButton = smallButton(this, "sb_BiboMinus", QStringLiteral("\u25b2"));
    connect(m_minusButton, &QToolButton::clicked, this, [this] { SB_BiboMinusClick(); });
    m_searchButton = smallButton(this, "SearchBtn", QStringLiteral("?"));
    connect(m_searchButton, &QToolButton::clicked, this, [this] { SearchBtnClick(); });
    row->addWidget(m_textOnlyButton);
    row->addWidget(m_plusButton);
    row->addWidget(m_minusButton);
    row->addStretch(1);
    row->addWidget(m_searchButton);
    layout->addLayout(row);

    m_searchPanel = new QWidget(this);
    m_searchPanel->setObjectName(QStringLiteral("SearchPanel"));
    auto* searchLayout = new QVBoxLayout(m_searchPanel);
    searchLayout->setContentsMargins(0, 0, 0, 0);
    m_searchEdit = new QLineEdit(m_searchPanel);
    m_searchEdit->setObjectName(QStringLiteral("SearchEdit"));
    m_searchEdit->setClearButtonEnabled(true);
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this] { SearchEditChange(); });
    m_results = new QListWidget(m_searchPanel);
    m_results->setObjectName(QStringLiteral("SearchResultListbox"));
    m_results->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of an item view arrive at its viewport, so a filter on the list itself would
    // miss the double click and the release.
    m_results->viewport()->installEventFilter(this);
    // A double click with the mouse adds once the button is up (eventFilter); Enter on the chosen entry at
    // once.
    connect(m_results, &QListWidget::doubleClicked, this, [this] {
        // The event filter sees the double click before the list does, so the flag is already set
        // when this signal comes from the mouse, and the component is not added twice.
        if (!m_waitRelease)
            SearchAddClick();
    });
    m_searchMenu = new QMenu(this);
    m_searchMenu->setObjectName(QStringLiteral("SearchPopup"));
    m_searchAdd = m_searchMenu->addAction(QString());
    m_searchAdd->setObjectName(QStringLiteral("SearchAdd"));
    connect(m_searchAdd, &QAction::triggered, this, [this] { SearchAddClick(); });
    // The list reports the position in viewport coordinates, hence the mapping through the
    // viewport. The add item is enabled or disabled before the menu opens.
    connect(m_results, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        SearchPopupPopup();
        m_searchMenu->popup(m_results->viewport()->mapToGlobal(pos));
    });
    searchLayout->addWidget(m_searchEdit);
    searchLayout->addWidget(m_results);
    m_searchPanel->hide();
    layout->addWidget(m_searchPanel);

    // The category button and the panel's context menu share this one menu, so the item must be
    // hidden again each time it closes. The pointer is null while the menu is being rebuilt.
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        // The delete item belongs to the panel's context menu only.
        if (m_deleteAction)
            m_deleteAction->setVisible(false);
    });
}

// Only stores the folder; the shown library stays until a category is selected again.
void TLibraryBrowser::SetLibraryFolder(const QString& folder)
{
    m_libraryFolder = IncludeBackslash(folder);
}

// Sets the folder and the path line without reading macros and without emitting
// macroFolderChanged. The signals are blocked because a change of a visible path line would
// otherwise start the macro browser again through MakroPathEditChange().
void TLibraryBrowser::SetMacroFolder(const QString& folder)
{
    m_macroFolder = folder;
    const QSignalBlocker blocker(m_pathEdit);
    m_pathEdit->setText(QDir::toNativeSeparators(folder));
    m_pathEdit->setToolTip(AsTyped(folder, ShownIn::RichText));
}

// ---- categories
// ----------------------------------------------------------------------------------------------

void TLibraryBrowser::BuildLibraryMenu()
{
    m_menu->clear();
    // clear() deletes the old delete action, so the pointer must not outlive it.
    m_deleteAction = nullptr;
    QMenu* groups[kLibraryGroupCount];
    for (int g = 0; g < kLibraryGroupCount; ++g)
        groups[g] = m_menu->addMenu(LibraryGroupCaption(g));
    const QIcon itemIcon = glyphIcon(QLatin1String(kCategoryItemGlyph));
    // AddLibraryMenuItem for every number of the menu order; negative numbers are separators.
    for (int n : LibraryMenuOrder()) {
        // A negative number is the negated index of the group that gets the separator: -2 puts one
        // into groups[2]. Zero counts as a category, so group 0 cannot get a separator this way.
        if (n < 0) {
            QAction* separator = groups[-n]->addSeparator();
            separator->setData(kMenuSeparatorTag);
            continue;
        }
        QAction* item = groups[LibraryCategory(n).Group]->addAction(LibraryCategoryCaption(n));
        item->setData(n);
        item->setIcon(itemIcon);
        item->setProperty(kGlyphProperty, QLatin1String(kCategoryItemGlyph));
        // The number is captured by value, as the loop variable is gone when the item is chosen.
        connect(item, &QAction::triggered, this, [this, n] { SelectLibraryCategory(n); });
    }
    m_menu->addSeparator();
    m_macroAction = m_menu->addAction(MacroBrowserCaption());
    m_macroAction->setObjectName(QStringLiteral("Makros1"));
    connect(m_macroAction, &QAction::triggered, this, [this] { MakroClick(); });
    m_menu->addSeparator();
    m_deleteAction = m_menu->addAction(DeleteMacroQuestionCaption());
    m_deleteAction->setObjectName(QStringLiteral("Del1"));
    m_deleteAction->setVisible(false);
    connect(m_deleteAction, &QAction::triggered, this, [this] { Del1Click(); });
}

// Sets the caption, the glyph and the tag together so that they cannot disagree. The tag is a
// category number or kMacroBrowserTag. The panel's content is not touched.
void TLibraryBrowser::showCategoryButton(const QString& caption, const QString& glyph, int tag)
{
    m_tag = tag;
    m_glyph = glyph;
    m_categoryButton->setText(caption);
    m_categoryButton->setProperty(kGlyphProperty, glyph);
    m_categoryButton->setIcon(glyphIcon(glyph));
}

// Measures by putting each caption on the button in turn and asking for its size hint, then
// restores the shown text and icon. With hints of 90, 140 and 120 pixels the minimum width becomes
// 140. It has to run again when the language changes.
void TLibraryBrowser::fitCategoryButton()
{
    // As wide as the longest caption it may show beside its glyph: no choice of category cuts its caption.
    const QString shownText = m_categoryButton->text();
    const QIcon shownIcon = m_categoryButton->icon();
    m_categoryButton->setIcon(glyphIcon(QLatin1String(kMacroBrowserGlyph)));
    QStringList captions{MacroBrowserCaption()};
    for (int n : LibraryMenuOrder())
        if (n >= 0)
            captions << LibraryCategoryCaption(n);
    int width = 0;
    for (const QString& caption : captions) {
        m_categoryButton->setText(caption);
        width = std::max(width, m_categoryButton->sizeHint().width());
    }
    m_categoryButton->setText(shownText);
    m_categoryButton->setIcon(shownIcon);
    m_categoryButton->setMinimumWidth(width);
}

QString TLibraryBrowser::CategoryCaption() const
{
    return m_categoryButton->text();
}

// Shows the library of one category and leaves the macro view if that was open. A number outside 0
// to kLibraryCategoryCount - 1, such as -1, selects the default category. The tag is set even if
// the file is missing, so paging continues from the empty category.
void TLibraryBrowser::SelectLibraryCategory(int category)
{
    if (category < 0 || category >= kLibraryCategoryCount)
        category = kDefaultLibraryCategory;
    m_pathEdit->hide();
    showCategoryButton(LibraryCategoryCaption(category),
                       QLatin1String(LibraryGroupGlyph(LibraryCategory(category).Group)), category);
    const QString path = LibraryFilePath(m_libraryFolder, category);
    // A missing file shows an empty library.
    if (QFileInfo(path).isFile())
        m_panel->LoadLibrary(path);
    else
        m_panel->ClearLibrary();
    m_box->verticalScrollBar()->setValue(0);
}

// While the macro browser is shown the tag passed on is kMacroBrowserTag, not a category; a result
// outside the category range ends at the default category.
void TLibraryBrowser::SB_BiboPlusClick()
{
    SelectLibraryCategory(m_layout.NextCategory(m_tag));
}

void TLibraryBrowser::SB_BiboMinusClick()
{
    SelectLibraryCategory(m_layout.PreviousCategory(m_tag));
}

// Serves the button's toggle as well as direct calls. On a direct call the button is brought into
// line with its signals blocked, otherwise its toggled signal would run this method a second time.
void TLibraryBrowser::CB_NurTextClick(bool textOnly)
{
    if (m_textOnlyButton->isChecked() != textOnly) {
        const QSignalBlocker blocker(m_textOnlyButton);
        m_textOnlyButton->setChecked(textOnly);
    }
    m_panel->SetCompact(textOnly);
}

// The panel holds the state; the button only mirrors it.
bool TLibraryBrowser::TextOnly() const
{
    return m_panel->Compact();
}

// ---- macro browser
// -------------------------------------------------------------------------------------------

void TLibraryBrowser::MakroClick()
{
    // A folder that does not exist is replaced by the effective one, and listeners are told, so
    // the folder they know matches the one being read.
    if (!QFileInfo(m_macroFolder).isDir()) {
        SetMacroFolder(EffectiveMacroFolder(m_macroFolder));
        emit macroFolderChanged(m_macroFolder);
    }
    // From here on the tag marks the macro view, even if the build below fails.
    showCategoryButton(MacroBrowserCaption(), QLatin1String(kMacroBrowserGlyph), kMacroBrowserTag);
    const QString folder = IncludeBackslash(m_macroFolder);

    m_box->hide();
    m_progress->setValue(0);
    m_progress->show();

    // A copy, so that the progress callback, which points at this browser, does not end up in the
    // stored hooks.
    MacroBrowserHooks hooks = m_hooks.macro;
    hooks.progress = [this](int percent) { m_progress->setValue(percent); };
    TMacroBrowserBuild build(folder, m_hooks.rootSheet ? m_hooks.rootSheet() : nullptr, hooks);
    // The begin and end hooks are optional and form a pair. The catch between them ensures that
    // the end hook also runs when Write() fails with a std::exception.
    if (m_hooks.beginMacroBuild)
        m_hooks.beginMacroBuild();
    QString error;
    QString library;
    try {
        library = build.Write();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (m_hooks.endMacroBuild)
        m_hooks.endMacroBuild();
    if (error.isEmpty()) {
        // Apply() changes entries that have just been loaded, so painting stays suppressed from
        // before the load until the changes are in.
        m_panel->SetPaintingSuppressed(true);
        m_panel->LoadLibrary(library);
        build.Apply(m_panel->Library());
        m_panel->SetPaintingSuppressed(false); // lays the renamed entries out again
    } else {
        m_panel->ClearLibrary();
    }
    // Runs after success and after failure, and only once the panel has loaded the written
    // library.
    build.Finish();

    m_pathEdit->setToolTip(AsTyped(folder, ShownIn::RichText));
    m_pathEdit->show();
    m_progress->hide();
    m_box->show();
    m_box->verticalScrollBar()->setValue(0);
    // Reported last, when the progress bar is gone and the emptied panel is back, since the
    // message box waits for the user.
    if (!error.isEmpty())
        ShowMessage(error, QString(), MB_OK | MB_ICONERROR);
}

void TLibraryBrowser::showPanelMenu(const QPoint& pos)
{
    PopupBiboPopup(m_panel->EntryAt(pos));
    m_menu->popup(m_panel->mapToGlobal(pos));
}

// Prepares the delete item for the entry under the mouse and returns whether it is offered. An
// index outside the library, a non-macro entry or a macro without a file name hides it.
bool TLibraryBrowser::PopupBiboPopup(int entry)
{
    const TLibrary& library = m_panel->Library();
    auto* macro =
        entry >= 0 && entry < library.Count() ? dynamic_cast<TMakro*>(library.Entry(entry)) : nullptr;
    // Only a macro entry stands for a file that may be deleted.
    const bool offer = macro && !macro->FileName.empty();
    if (offer) {
        // Name and file are kept as strings because the menu opens without waiting; Del1Click()
        // runs later and does not look at the entry again.
        m_deleteName = AnsiToQ(DisplayNameOneLine(macro));
        m_deleteFile = AnsiToQ(macro->FileName);
        m_deleteAction->setText(AsTyped(DeleteMacroItemCaption(m_deleteName), ShownIn::Caption));
        m_panel->ClearHoveredEntry();
    }
    m_deleteAction->setVisible(offer);
    return offer;
}

// Deletes the file remembered by PopupBiboPopup() after asking the user, then rebuilds the macro
// view.
void TLibraryBrowser::Del1Click()
{
    if (m_deleteFile.isEmpty())
        return;
    const QString file = m_deleteFile;
    const QString name = QFileInfo(m_deleteName).fileName();
    // Cleared before the question, so one offer serves for one attempt; after a cancel the context
    // menu has to be opened again.
    m_deleteFile.clear();
    if (ShowMessage(DeleteMacroQuestion(name), DeleteMacroQuestionCaption(), MB_OKCANCEL | MB_ICONQUESTION) !=
        IDOK)
        return;
    if (!QFile::remove(file))
        ShowMessage(Lang3Q("Datei %1 kann nicht gel\u00f6scht werden.", "Cannot delete file %1.",
                           "Impossible d'effacer le fichier %1.")
                        .arg(QDir::toNativeSeparators(file)),
                    DeleteMacroQuestionCaption(), MB_OK | MB_ICONERROR);
    // Also after a failed removal, so the view shows what the folder really holds.
    MakroClick();
}

// Runs at every change of the text, but acts only when it names an existing folder. While a longer
// path is being typed, each part that is itself an existing folder starts a rebuild. Changes made
// while the line is hidden are ignored.
void TLibraryBrowser::MakroPathEditChange()
{
    if (!m_pathEdit->isVisibleTo(this))
        return;
    const QString text = m_pathEdit->text().trimmed();
    if (text.isEmpty() || !QFileInfo(FromStoredPath(text)).isDir())
        return;
    // Assigned directly instead of through SetMacroFolder(), which would rewrite the line and
    // disturb the user's typing.
    m_macroFolder = FromStoredPath(text);
    m_pathEdit->setToolTip(AsTyped(m_macroFolder, ShownIn::RichText));
    emit macroFolderChanged(m_macroFolder);
    MakroClick();
}

// ---- quick search
// --------------------------------------------------------------------------------------------

void TLibraryBrowser::BuildSearchIndex()
{
    // Errors go to the log only; the user gets the names that could be indexed, without a message.
    for (const QString& error : m_search.Build(m_libraryFolder))
        qWarning("Library skipped in the search index: %s", qPrintable(error));
    fillResults(m_search.Names());
}

void TLibraryBrowser::fillResults(const QStringList& names)
{
    m_results->clear();
    m_results->addItems(names);
}

void TLibraryBrowser::SearchBtnClick()
{
    // isVisibleTo() tells whether the panel is set to show within this browser, so the toggle is
    // right even while the browser itself is hidden.
    m_searchPanel->setVisible(!m_searchPanel->isVisibleTo(this));
    if (m_searchPanel->isVisibleTo(this))
        m_searchEdit->setFocus();
}

bool TLibraryBrowser::SearchVisible() const
{
    return m_searchPanel->isVisibleTo(this);
}

void TLibraryBrowser::SearchEditChange()
{
    fillResults(m_search.Search(m_searchEdit->text()));
}

bool TLibraryBrowser::SearchPopupPopup()
{
    // A list can have a current item that is not selected, so both are checked.
    const bool selected = m_results->currentItem() && m_results->currentItem()->isSelected();
    m_searchAdd->setEnabled(selected);
    return selected;
}

// Hands the chosen component on as a paste block. Without a current item, or with an empty block,
// nothing happens; a std::exception while fetching the block is shown to the user and nothing is
// emitted.
void TLibraryBrowser::SearchAddClick()
{
    QListWidgetItem* item = m_results->currentItem();
    if (!item)
        return;
    QByteArray block;
    try {
        block = m_search.PasteBlockFor(item->text());
    } catch (const std::exception& e) {
        ShowMessage(QString::fromUtf8(e.what()), QString(), MB_OK | MB_ICONERROR);
        return;
    }
    if (!block.isEmpty())
        emit searchComponentPicked(block);
}

bool TLibraryBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_results->viewport()) {
        // A double click adds the component once the button is released over the list, so the release does
        // not drop the new component where it was created.
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_waitRelease = true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_waitRelease) {
            // Reset before adding, because adding can open a message box, and events handled
            // meanwhile must not find the flag still set.
            m_waitRelease = false;
            SearchAddClick();
        }
    }
    // The events are only watched, so the list still does its own selecting.
    return QWidget::eventFilter(watched, event);
}

// ---- language and the area's toggle
// --------------------------------------------------------------------------

void TLibraryBrowser::Retranslate()
{
    // The menu's captions are fixed when it is built, so a new language needs a new menu. The
    // width is fitted next, and since that restores the old caption, the button's text is set only
    // afterwards, according to the tag.
    BuildLibraryMenu();
    fitCategoryButton();
    if (m_tag == kMacroBrowserTag)
        m_categoryButton->setText(MacroBrowserCaption());
    else if (m_tag >= 0 && m_tag < kLibraryCategoryCount)
        m_categoryButton->setText(LibraryCategoryCaption(m_tag));
    m_textOnlyButton->setToolTip(Lang3Q("Text only", "Text only", "Texte seul"));
    m_plusButton->setToolTip(Lang3Q("Next page", "Next page", "Page suivante"));
    m_minusButton->setToolTip(Lang3Q("Previous page", "Previous page", "Page pr\u00e9c\u00e9dente"));
    m_searchButton->setToolTip(Lang3Q("Schnell finden...", "Quick find...", "Trouvaille rapide..."));
    m_searchAdd->setText(Lang3Q("Zum Projekt hinzuf\u00fcgen", "Add to project", "Ajoutez au projet"));
}

// Shows or hides the given area and, if there is a button, turns its arrows: "<<<" while the area
// is shown, ">>>" while it is hidden. The area needs a parent widget for its state to be read
// relative to it, so a hidden window does not falsify the result.
void TLibraryBrowser::CloseBiboClick(QWidget* area, QAbstractButton* button)
{
    const bool show = !area->isVisibleTo(area->parentWidget());
    area->setVisible(show);
    if (button) {
        button->setText(show ? QStringLiteral("<<<") : QStringLiteral(">>>"));
        button->setToolTip(
            Lang3Q("Bibliothek ein-/ausblenden", "Hide/show library", "Fermer/ouvrir la librairie"));
    }
}

} // namespace mx
