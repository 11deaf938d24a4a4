#pragma once
// Project, macro and library files: a five-byte raw header (edition, edition code, file version), the sheet
// block and the two panel blocks (the root design's block and the panel window's block). "comp.mod" carries a
// prefix of 59 meaningless Integers before the header.
//
// TProject is the open project as a model: the main sheet, the project file name and the file operations.
// A project is read into a fresh sheet that replaces the open one only when the whole read succeeded.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "core/library_file.h" // kFileEdition, kFileEditionCode, kCurrentFileVersion, ReadLibraryHeader
#include "platform/types.h"

namespace mx {

class IniFile;
class TPlatine;
class TReader;
class TWriter;

inline constexpr int kCompModPrefixCount = 59;
inline constexpr int kCompModPrefixRange = 30000; // prefix values are drawn from 0 .. 29999

inline constexpr const char* kProgramTitle = "Marlivox 4.0";
inline constexpr const char* kBackupFileName = "Backup.prj";
inline constexpr const char* kCompModFileName = "comp.mod";
inline constexpr const char* kUnsavedProjectName = "UNSAVED.PRJ";
inline constexpr const char* kRunStateSuffix = "_Default.set";

// While set, writers put the comp.mod prefix before the header and readers skip it. Set only around writing
// or reading "comp.mod".
bool CompModMode();
void SetCompModMode(bool on);

class ScopedCompModMode {
public:
    explicit ScopedCompModMode(bool on = true) : m_previous(CompModMode()) { SetCompModMode(on); }
    ~ScopedCompModMode() { SetCompModMode(m_previous); }
    ScopedCompModMode(const ScopedCompModMode&) = delete;
    ScopedCompModMode& operator=(const ScopedCompModMode&) = delete;

private:
    bool m_previous;
};

// While held (holds count), what the objects write is compared, not stored: the values a run leaves in them
// (a device's pin values) are written as a new object holds them, so that a run alone, wherever it stopped,
// never counts as a change of the project.
bool ComparisonWrite();
class ScopedComparisonWrite {
public:
    ScopedComparisonWrite();
    ~ScopedComparisonWrite();
    ScopedComparisonWrite(const ScopedComparisonWrite&) = delete;
    ScopedComparisonWrite& operator=(const ScopedComparisonWrite&) = delete;
};

// A header this program cannot read: another edition, or a version newer than its own. Reading such a file
// with the wrong field gates would give silently damaged data.
class EFileFormatError : public std::runtime_error {
public:
    EFileFormatError();
    // "Falsches Dateiformat!" in the current language.
    static QString Text();
    // "Schaltung öffnen" / "Open circuit".
    static QString Caption();
};

// A file that cannot be opened or created; the message is the user's text.
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// 'Datei "<path>" kann nicht erstellt werden. <reason>': a file that could not be created or written whole.
std::string FileNotCreatedText(const QString& path, const QString& reason);

// The comp.mod prefix in comp.mod mode, then edition 2, edition code 0 and version 46.
void WriteFileHeader(TWriter& writer);
// Skips the prefix in comp.mod mode, reads the 5 bytes and returns the version read (the low byte of the
// version word), which it also keeps as VersionRead(). Throws EFileFormatError for an edition other than 2 or
// a version above 46, and EStreamError when the bytes run out.
int ReadFileHeader(TReader& reader);
// The version of the file read last.
int VersionRead();

enum class FileKind {
    Project, // ".prj", "Backup.prj", "comp.mod", a ".mak" opened as the project: main sheet, root design,
             // panel window
    Macro,   // ".mak" of "Als Makro speichern": current sheet, current design, panel window
    Library, // ".bib" of the hidden library menu: main sheet in library mode, root design, panel window
    Palette, // "Temp.bib" of the macro browser: a sheet block in library mode, no panel blocks
};

// ".MAK" in any case.
bool IsMacroFileName(const QString& path);

// The file name without folder and extension in the code page's upper case (`CodePageUpper`): "/a/Test.prj"
// → "TEST", "Straße.prj" → "STRAßE".
QString ProjectBaseName(const QString& path);
// The run-state file of a project: its folder + ProjectBaseName + "_Default.set". An empty path stands for
// the unsaved project (`UnsavedProjectPath`). A project without one takes a copy of the file an earlier
// version named by Unicode's upper case ("STRASSE_Default.set" for "Straße.prj") when no other file of the
// folder shared that name (`OpenRunStateFile`); that file stays as it was.
QString RunStateFileName(const QString& projectPath);
// The project path that the run states and the panel state are named after (the unsaved stand-in when empty).
QString StateProjectPath(const QString& projectPath);
// The unsaved project's stand-in: "UNSAVED.PRJ" in the (writable) program folder, or, while another program
// running on that folder holds it, "UNSAVED2.PRJ", "UNSAVED3.PRJ" ...: two programs' unsaved projects never
// share a run-state file. The program holds its name through a lock file beside the run-state file until it
// ends; the name of one that ended without releasing it is free again.
QString UnsavedProjectPath();
// The run-state file opened for reading and writing. A project inside a read-only program folder (a compiled
// program's comp.mod) keeps its states in the per-user folder: written there, and read from there once they
// exist (before that, the file beside the project is read).
std::unique_ptr<IniFile> OpenRunStateFile(const QString& projectPath);
// A project saved under another name takes its run-state file along, byte for byte: a stop cleared the
// components, and a panel opened afresh shows its presets, so only the file holds what the last run left.
// Without a file there the copy has none either (a stale one of the target's name goes). The same file:
// nothing. Empty when done, else the message for the user.
QString CopyRunStateFile(const QString& fromProject, const QString& toProject);
// Removes the project's run-state file (a new project never starts from what an earlier unsaved one left).
void RemoveRunStateFile(const QString& projectPath);
// "Datei "<file>" kann nicht erstellt werden. <why>": a run-state file that could not be written, with the
// system's reason ("Stream-Schreibfehler" when none is known).
QString RunStateWriteError(const QString& file, const QString& why = {});

// The panel's part of the files. Without a panel (hooks empty) nothing is written and nothing read; files
// written so hold the header and the sheet block only. `beginRead` runs before a read, then either
// `commitRead` (the whole file was read) or `abortRead` (it failed), so a panel can read into a fresh model
// as the sheet does.
struct PanelFileHooks {
    std::function<void(TWriter&, FileKind)> write;
    std::function<void(TReader&, int version)> read;
    std::function<void()> beginRead;
    std::function<void()> commitRead;
    std::function<void()> abortRead;
    // Around every write: the panel puts its designs in place and numbers their elements before the sheet
    // block is written, and shows what it showed afterwards.
    std::function<void(FileKind)> beginWrite;
    std::function<void()> endWrite;
    // A new, empty project: the panel's elements go, its options return to their defaults.
    std::function<void()> clear;
};
// Hooks that reach the installed front panel (FrontPanel()); they do nothing while none is installed.
PanelFileHooks FrontPanelFileHooks();

// Writes a whole file. Sheet block: `sheet` (the main sheet, or the current sheet for a macro). The file is
// written beside the target and renamed over it only when everything was written, so a failed save leaves the
// previous file as it was. Throws EFileError ("Datei "%s" kann nicht erstellt werden. %s") or EStreamError.
void WriteProjectFile(const QString& path, TPlatine& sheet, FileKind kind, const PanelFileHooks& panel);
// Reads a whole file into `sheet` (which should be empty) and returns the version read. With `withPanel` the
// panel blocks follow the sheet block. Throws EFileError ("Datei %s kann nicht geöffnet werden. %s"),
// EFileFormatError, EStreamError or EClassError.
int ReadProjectFile(const QString& path, TPlatine& sheet, bool withPanel, const PanelFileHooks& panel);

class TProject {
public:
    TProject();
    ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    TPlatine* MainSheet() const { return m_main.get(); }
    // The full path of the project file; empty for a new project.
    QString FileName() const { return m_fileName; }
    // Stores the path and announces the caption.
    void SetProjectFileName(const QString& path);
    // "Marlivox 4.0", or "Marlivox 4.0 - [<path>]" with the path as it is on disk.
    static QString Caption(const QString& path);

    bool Loading() const { return m_loading; }
    // Set while a library is read through the hidden library menu: no panel blocks, the current directory and
    // the project folder stay.
    bool LibraryLoading = false;

    // ---- hooks ----
    // Installs the window's hooks on a sheet made for this project (the first main sheet and every fresh
    // sheet a file is read into).
    std::function<void(TPlatine&)> OnSheetCreated;
    // A read replaced the main sheet; `old` is still alive during the call and freed after it.
    std::function<void(TPlatine* old, TPlatine* now)> OnMainSheetReplaced;
    std::function<void(const QString& caption)> OnCaptionChanged;
    std::function<void(const QString& path)> OnAddRecentFile;
    PanelFileHooks Panel;

    // Empties the main sheet and the panel and forgets the file name.
    void NewProject();
    // Saves the whole project (main sheet, root design, panel window) and makes the path the project file,
    // whatever the path's ending. On failure the previous file and the project file name stay; the error is
    // thrown.
    void SaveProject(const QString& path);
    // "Als Makro speichern": the sheet shown in the editor (`sheet`) with the panel's current design, as a
    // macro file; the project file stays as it was. On failure the previous file stays; the error is thrown.
    void SaveMacro(const QString& path, TPlatine& sheet);
    // Saves the main sheet in library mode (".bib" of the hidden library menu).
    void SaveLibrary(const QString& path);
    // Reads the file into a fresh sheet that replaces the main sheet when the whole read succeeded; makes the
    // project's folder the current directory and the project folder. On failure the open project, the
    // current directory and the project folder stay as they were, and the error is thrown.
    void OpenProject(const QString& path);
    // Reads a library file through the hidden library menu: sheet block only.
    void OpenLibrary(const QString& path);
    // The file at `path` holds other bytes now than when this program last read or wrote it there: another
    // program (a second instance, an editor, a copy) wrote it since. False for a file it never read or wrote
    // and for one that is gone.
    bool ChangedSinceNoted(const QString& path) const;

private:
    std::unique_ptr<TPlatine> newSheet();
    void replaceMainSheet(std::unique_ptr<TPlatine> sheet);
    void noteFile(const QString& path);

    std::unique_ptr<TPlatine> m_main;
    QString m_fileName;
    bool m_loading = false;
    QHash<QString, QByteArray> m_noted; // path → its content as last read or written (FileContentStamp)
};

} // namespace mx
