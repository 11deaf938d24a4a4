#pragma once
// The library area's model: the 60 component categories with their library files and menu groups, the library
// menu's layout and paging, the macro browser (a folder of macro files shown as one library) and the quick
// search over the names of every library's components.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/project_tables.h"
#include "platform/types.h"

namespace mx {

class TBauteil;
class TLibrary;
class TMakro;
class TPlatine;

// ---- categories
// ----------------------------------------------------------------------------------------------

inline constexpr int kLibraryCategoryCount = 60;
inline constexpr int kLibraryGroupCount = 5;
// The category shown first, and when no menu item is given.
inline constexpr int kDefaultLibraryCategory = 16;
// The category button's tag while the macro browser is shown.
inline constexpr int kMacroBrowserTag = -1;
// The tag of a separator in the library menu.
inline constexpr int kMenuSeparatorTag = 999;
inline constexpr int kMacroEntryNameLength = 10;
inline constexpr const char* kMacroBrowserFileName = "Temp.bib";
// Where the macro browser writes its temporary library: the temporary folder, named per process.
QString MacroBrowserFilePath();
inline constexpr const char* kLibraryFolderName = "EXP_BIBO";

struct TLibraryCategory {
    const char* FileName;   // library file in the library folder
    int Group;              // menu group 0 .. 4
    const char* Caption[3]; // German, English, French (UTF-8, "&&" stands for "&")
};

// Category n (0 .. 59); out-of-range numbers throw std::out_of_range.
const TLibraryCategory& LibraryCategory(int n);
// The caption in the current language; category 39 is the translation of "Hotkeys".
QString LibraryCategoryCaption(int n);
// "Frontplattenelemente", "Logikbauteile", ... in the current language.
QString LibraryGroupCaption(int group);
// Glyph of the category button: "LED", "GATTER", "ANALOG", "DIVERSES", "HARDWARE"; the macro browser "MAKRO".
const char* LibraryGroupGlyph(int group);
inline constexpr const char* kMacroBrowserGlyph = "MAKRO";
// "Makros" / "Macros".
QString MacroBrowserCaption();

// The order in which the menu is filled: a category number, or -g for a separator in group g.
const std::vector<int>& LibraryMenuOrder();

// The five groups of the library menu: per group the tags of its items in menu order (kMenuSeparatorTag for a
// separator). Categories 17 and 27 are not placed.
class TLibraryMenu {
public:
    TLibraryMenu();
    int GroupCount() const { return int(m_groups.size()); }
    const std::vector<int>& Group(int g) const { return m_groups.at(std::size_t(g)); }
    int Tag(int group, int item) const { return Group(group).at(std::size_t(item)); }
    // (group, item) of the item whose tag equals `tag`; (-1, -1) when none (the macro browser).
    std::pair<int, int> FindLibraryItem(int tag) const;
    // The category the step buttons select from `tag` (the category button's tag): separators are skipped,
    // the last item of the last group is followed by the first of the first group and vice versa.
    int NextCategory(int tag) const;
    int PreviousCategory(int tag) const;

private:
    std::vector<std::vector<int>> m_groups;
};

// The file of category n in a library folder (case-insensitively resolved); it may not exist.
QString LibraryFilePath(const QString& libraryFolder, int n);

// Classes the library files of a category are made of when the folder lacks them (library maker's seed).
const std::vector<const char*>& DefaultLibraryClasses(int n);
// Seeds the folder: writes the library file of every category that is missing and has at least one
// registered class in its seed list (created in that order, constructor defaults), and adds to an existing
// file, after its own entries, the registered seed classes it was never offered and does not hold. Which seed
// classes each file was offered is kept in the folder's "LibrarySeeds.ini", so a class the user removed stays
// removed; for a file without a record what it holds counts as offered. A file that cannot be read, or one of
// an older version, is left as it is. Creates the folder. Answers the number of files written or extended; a
// file that cannot be written throws EStreamError.
int WriteMissingLibraries(const QString& libraryFolder);

// ---- macro browser
// -------------------------------------------------------------------------------------------

// The macro folder to show: `folder` when it exists; otherwise the program folder, or its "Makros" sub-folder
// when that exists (any case). Always with a trailing separator.
QString EffectiveMacroFolder(const QString& folder);
// The ".mak" files of a folder (any case of the ending), sorted by name, without folder.
QStringList ListMacroFiles(const QString& folder);

// Reads a macro file into a new macro whose inner sheet belongs to `parent`: header, then the sheet block.
// The macro is named after the file (without folder and ending, cut to 10 characters). `prepare` runs on the
// inner sheet before it is read (element reader, object hooks). Reader errors throw (EFileError when the file
// cannot be opened).
std::unique_ptr<TMakro> ReadMacroFile(const QString& path, TPlatine* parent,
                                      const std::function<void(TPlatine&)>& prepare = {});

struct MacroBrowserHooks {
    // Runs on each macro's inner sheet before it is read.
    std::function<void(TPlatine&)> prepareSheet;
    // A macro was read onto the temporary sheet: the panel lets go of its design (deselect, hide).
    std::function<void(TMakro*)> macroImported;
    // An object of the temporary sheet is freed (its panel element or design goes with it).
    std::function<void(TBauteil*)> componentDeleted;
    // Build progress 0 .. 100.
    std::function<void(int percent)> progress;
};

// One build of the macro browser's library: every macro file of the folder is read onto a temporary sheet
// (root: `root`), the sheet is written in library mode to the temporary folder's "Temp.bib", which the caller
// loads (into a TLibrary or the library panel) and then hands to Apply. The destructor frees the temporary
// sheet (through the component-deleted hook) and deletes "Temp.bib", also after an error.
class TMacroBrowserBuild {
public:
    TMacroBrowserBuild(const QString& folder, TPlatine* root, MacroBrowserHooks hooks = {});
    ~TMacroBrowserBuild();
    TMacroBrowserBuild(const TMacroBrowserBuild&) = delete;
    TMacroBrowserBuild& operator=(const TMacroBrowserBuild&) = delete;

    QString Folder() const { return m_folder; }
    const QStringList& Files() const { return m_files; }
    // Reads the macros and writes "Temp.bib"; answers its path. Reader and writer errors throw.
    QString Write();
    QString LibraryPath() const { return m_libraryPath; }
    // Entry i (one per macro, in file order): name := file name i without ending, cut to 10 characters;
    // FileName := folder + file name i; pins counted and named from the macro read from file i.
    void Apply(TLibrary& library) const;
    // Frees the temporary sheet and deletes "Temp.bib" (the destructor does it when not called).
    void Finish();

private:
    QString m_folder;
    TPlatine* m_root;
    MacroBrowserHooks m_hooks;
    QStringList m_files;
    QString m_libraryPath;
    std::unique_ptr<ProjectTablesAside> m_preview; // from Write to Finish
    std::unique_ptr<TPlatine> m_sheet;
    std::vector<TMakro*> m_macros;
};

// The whole build into a library: Write, load, Apply, Finish.
void BuildMacroLibrary(const QString& folder, TPlatine* root, TLibrary& library,
                       MacroBrowserHooks hooks = {});

// The caption of the delete item and the question before a macro file is deleted.
QString DeleteMacroItemCaption(const QString& displayName);
QString DeleteMacroQuestionCaption();
QString DeleteMacroQuestion(const QString& name);

// ---- quick search
// --------------------------------------------------------------------------------------------

// Installed by the hardware layer: the device class name of a hardware component ("" when none). The search
// index keys a hardware entry as "Hardware" + that name.
std::function<std::string(const TBauteil*)>& HardwareDeviceClassName();

class TSearchIndex {
public:
    void Clear();
    // Adds every entry with pins whose one-line display name is not yet listed.
    void AddLibrary(const TLibrary& library);
    // Clears, then adds the library of every category 0 .. 59 whose file exists in the folder. Files that
    // cannot be read are skipped; their errors are returned.
    QStringList Build(const QString& libraryFolder);

    const QStringList& Names() const { return m_names; }
    const QStringList& Keys() const { return m_keys; }
    int Count() const { return int(m_names.size()); }
    int IndexOf(const QString& name) const { return int(m_names.indexOf(name)); }

    // Names in which every blank-separated word of `text` occurs, compared in upper case; every name for a
    // text without words.
    QStringList Search(const QString& text) const;
    // A new component for the class key of name i: a registered component class, or "Hardware" + device
    // class (wrapped into a hardware component). Unknown classes throw EClassError.
    std::unique_ptr<TBauteil> CreateComponent(int i) const;
    // The one-object paste block of a new component of the named entry; empty when the name is unknown.
    // Class errors throw.
    QByteArray PasteBlockFor(const QString& name) const;

private:
    QStringList m_names;
    QStringList m_keys;
};

// The key of a library entry: its class name, or "Hardware" + device class name.
QString SearchKeyOf(const TBauteil* entry);
// The search text split at blanks, empty words dropped, upper-cased.
QStringList SearchWords(const QString& text);
bool MatchesSearch(const QString& name, const QStringList& upperWords);

} // namespace mx
