#pragma once
// The editor's settings file "Settings\EXPVOX.INI" (options, window placement, folders, recent files) as a
// plain model the main window reads when it shows and writes when it closes, the names of the other settings
// files, and the frame the front panel's two configuration hooks run in.
//
// The neighbours keep their own files: the run control reads and writes "Settings\SPEED.INI" ([Speed] Fast,
// default true), the hardware layer keeps "Settings\HardwareLinks.ini" open and exchanges the connections
// with its dialog through "TEMP-<process id>.INI" in the private temporary folder, and a compiled program's
// connections live in "Settings\HARDWARE.INI" (written by the compiler).

#include <functional>
#include <memory>

#include <QRect>
#include <QString>
#include <QStringList>

namespace mx {

class IniFile;
class TPlatine;

inline constexpr const char* kEditorSettingsFile = "Settings\\EXPVOX.INI";
inline constexpr const char* kSpeedSettingsFile = "Settings\\SPEED.INI";
inline constexpr const char* kHardwareLinksFile = "Settings\\HardwareLinks.ini";
inline constexpr const char* kCompiledHardwareFile = "Settings\\HARDWARE.INI";

inline constexpr int kHistoryCount = 4;
inline constexpr int kDefaultFPGridColor = 12632256; // silver, 0x00C0C0C0
inline constexpr int kDefaultFPGrid = 16;

struct TEditorSettings {
    // [DIRECTORIES]
    QString MacroFolder;   // MACROS
    QString ProjectFolder; // PROJECTS
    // [OPTIONS]
    bool Raster = false;        // RASTER: grid of the circuit sheet
    bool FPGridVisible = false; // FPGridVisible
    int FPGridColor = kDefaultFPGridColor;
    int FPGrid = kDefaultFPGrid;
    bool UpdateInfo = false;
    bool TextOnly = false;
    bool ComponentHint = true; // COMPONENTHINT
    bool Hint = true;          // HINT
    // Written only: the front-panel window at close.
    bool FPMax = false;
    QRect FPGeometry;
    // [HAUPTFENSTER]
    bool MainMax = true;
    QRect MainGeometry;

    // The defaults of a first start: `currentMain` is the main window's geometry at the time.
    static TEditorSettings Defaults(const QRect& currentMain = QRect());
    // The program folder, or its "Makros\TTL\" folder when that exists.
    static QString DefaultMacroFolder();

    // Reads every key the editor reads at its first showing; missing keys (or a missing file) give the
    // defaults.
    void Load(const IniFile& file, const QRect& currentMain = QRect());
    // Writes the keys in the order the editor writes them at close. Nothing in runtime mode: a compiled
    // program never writes the editor's file. The caller updates the file.
    void Save(IniFile& file) const;
    // As Save, but only the keys whose value differs from `asRead` (what this program read at its start) and
    // those the file lacks: read afresh before, the file keeps what another editor on it chose since where this
    // one changed nothing.
    void SaveChanges(IniFile& file, const TEditorSettings& asRead) const;

    // The grid-size button (0..3 for 4, 8, 16, 32 pixels) a grid spacing presses, or -1 when it presses none
    // and releases snap-to-grid.
    static int FPGridButton(int grid);
};

// [History] D1..D4, most recent first; empty entries are left out.
QStringList ReadHistory(const IniFile& file);
// Writes D1..D4 (missing entries empty). Nothing in runtime mode.
void WriteHistory(IniFile& file, const QStringList& recent);

// Opens the editor settings file at its place (the per-user copy when the program folder is read-only).
std::unique_ptr<IniFile> OpenEditorSettings();

// The frame of the front panel's hardware and application hooks: the devices are released (the run's
// device use ends), `command` runs (the connections or the object list), and every component with pins on
// the sheet and its macro sheets is reset. Inside a step all of it waits until the step returned.
void RunConfigurationCommand(TPlatine& top, const std::function<void()>& command);

} // namespace mx
