#pragma once
// The compiler turns the open project into a stand-alone program folder: a copy of the running executable
// under the project's name (it starts as a compiled program because its name is not the editor's), the
// project as "comp.mod", the language and settings files, the data files the components and the panel name,
// the vendor libraries of the hardware used (in "drivers/", where the library binding looks for them) and the
// hardware connections in "Settings/HARDWARE.INI". Nothing is translated or linked.
//
// Qt and the other shared libraries are not copied: the target machine needs the same Debian packages as
// the editor's (the program's own package dependencies).

#include <functional>
#include <set>

#include <QString>
#include <QStringList>

namespace mx {

class IniFile;
class TBauteil;
class TIOBauteil;
class TPlatine;
class TProject;
struct TClassInfo;

inline constexpr const char* kCompilePrefix = "Compilation_";
inline constexpr const char* kCompileDefaultName = "compilation";
inline constexpr const char* kDriverFolder = "drivers/";

// Lower case in the names below is the code page's (`CodePageLower`): "Straße.prj" gives "straße".
// The folder the compile command proposes: the project folder (the program folder when empty) +
// "compilation_" + the project's base name in lower case + '/'. The existing folder keeps its case (Linux
// names are case-sensitive); only the added part is lower case.
QString DefaultCompileFolder(const QString& projectPath, const QString& projectFolder);
// The project's base name in lower case, or "compilation" without a project file.
QString DefaultExecutableName(const QString& projectPath);
// The browse rule: the chosen folder + the project name in lower case + '/' (the folder alone without a
// name).
QString CompileFolderFromBrowse(const QString& chosen, const QString& projectName);
// A name for the executable: not empty, no folder part, not "." or "..".
bool IsValidExecutableName(const QString& name);

// The vendor files a device class (or an ancestor) needs, as the makers name them ("K8055D.DLL").
QStringList DeviceDriverFiles(const TClassInfo& deviceClass);
// The shared-library names a vendor file is looked for under in the program's "drivers/" folder:
// "K8055D.DLL" → "libK8055D.so", "K8055D.so". Windows kernel drivers, helper programs and runtime libraries
// have no counterpart and give none.
QStringList DriverLibraryNames(const QString& vendorFile);

// Files a component class (and its descendants) reads: its data file, sound, pictures, DLL ..., each where
// the component itself finds it, by the component's own rule (a relative name is the current folder's, the
// project's, as for the component). Component families register theirs; the compiler copies them as given.
using CompileFileProvider = std::function<QStringList(const TBauteil&)>;
void RegisterCompileFiles(const char* className, CompileFileProvider provider);
// For tests: forget every provider.
void ClearCompileFiles();
QStringList CompileFilesOf(const TBauteil& object);

// Every hardware component (IHardwareComponent) of the sheet and its macro sheets with its connection
// section "<sheet number>.<designator>", the designator as the compiled program's read of the project gives
// it (`TPlatine::StoredDesignator`): the sheet's components in object order, then each macro (object
// order) raises the sheet number and its sheet is visited, depth first. `sheetNumber` is the sheet's own
// number and is advanced past every macro sheet; the main sheet is 1.
using HardwareSectionFn = std::function<void(TIOBauteil& component, const QString& section)>;
void ForEachHardwareSection(TPlatine& sheet, int& sheetNumber, const HardwareSectionFn& fn);
void ForEachHardwareSection(TPlatine& top, const HardwareSectionFn& fn);

// What the compiler needs of the hardware layer and the front panel: the program implements all of it once
// (shell); a compiler without services copies no driver or panel file and writes an empty connection file.
class ICompilerServices {
public:
    virtual ~ICompilerServices() = default;
    // Writes a hardware component's connection keys into its section (the device's SaveConnection).
    virtual void SaveConnection(TIOBauteil& component, IniFile& file, const QString& section) = 0;
    // The class of a hardware component's device (nullptr without one).
    virtual const TClassInfo* DeviceClass(TIOBauteil& component) = 0;
    // Files the panel's elements read (logo pictures, recorder and table files), where the elements find
    // them; copied and logged.
    virtual QStringList PanelFiles() = 0;
    // The panel's help and icon file, where the panel finds them, and the companion web server; copied only
    // when they exist.
    virtual QStringList PanelExtraFiles() = 0;
    // With "Remember last setting" on: the panel's run state written into the compiled program's run-state
    // file; the panel then shows again what it showed.
    virtual void SavePanelState(IniFile& file) = 0;
};

class TProjectCompiler {
public:
    explicit TProjectCompiler(TProject& project, ICompilerServices* services = nullptr);

    // The executable copied; the running program's by default.
    QString Executable;

    // The log: a line is added (index == old size) or completed (an existing index).
    QStringList Log;
    std::function<void(int index, const QString& line)> OnLogLine;
    // The status label: "Compilation..." while compiling, "---" afterwards.
    std::function<void(const QString& text)> OnStatus;
    // Copies that failed in the last compilation.
    int Failures() const { return m_failures; }

    // The dialog's compile: clears the log, makes sure of the folder (asking before it writes into an
    // existing one), creates "Settings" and "Data" and compiles. Answers the executable's path, or an empty
    // text when nothing was compiled.
    QString Compile(const QString& folder, const QString& executableName);

    // An existing folder: the user is asked whether to write into it. Otherwise it is created; false (with an
    // error box) when that fails.
    bool EnsureTargetFolder(const QString& path);
    // Everything after the folder: the target is the executable's path inside the prepared folder.
    void CompileProject(const QString& targetExecutable);
    // Copies over an existing file and logs "<name> ... OK" or "... *** FEHLER ***"; the copy gets the
    // current time. A file copied onto itself is left alone.
    bool CopyFileLogged(const QString& source, const QString& destination);
    // Data and driver files of the sheet's objects, macros where they stand.
    void CopyDriverFiles(TPlatine& sheet, const QString& folder);
    void CopyPanelFiles(const QString& folder);
    // "Settings/HARDWARE.INI" afresh.
    bool WriteHardwareIni(TPlatine& top, const QString& file);
    // The compiled program's run-state file afresh ("COMP_Default.set" beside comp.mod): each component's and
    // (with "Remember last setting") each element's state as the next run in the editor would start it, under
    // the name the compiled program's read gives it, and nothing of an earlier compilation into the folder.
    bool WriteRunStateFile(TPlatine& top, const QString& compMod);

    // Log texts in the current language.
    static QString ErrorMark();
    static QString NotCreatedMark();
    static QString DoneText();

private:
    int addLine(const QString& line);
    void setLine(int index, const QString& line);
    void status(const QString& text);
    void copyComponentFiles(TBauteil& object, const QString& folder);
    void copyDrivers(TIOBauteil& hardware, const QString& folder);

    TProject& m_project;
    ICompilerServices* m_services; // not owned
    int m_failures = 0;
    std::set<QString> m_copied; // destinations done in this compilation
};

} // namespace mx
