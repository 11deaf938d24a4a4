/*
 * Builds a folder from which the open project can run as a program: a renamed copy of this
 * program, the project as comp.mod, the files its components, drivers and panel need, and the
 * hardware and run-state settings. Compile() checks the name and the folder, then CompileProject()
 * takes the steps in order. A failed copy or write is logged and counted, and the later steps
 * still run. m_copied holds the destinations of the current run, so that a file shared by several
 * components is copied once. Without m_services the steps that depend on it are skipped.
 */
#include "core/compiler.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/component.h"
#include "core/folders.h"
#include "core/front_services.h"
#include "core/macro.h"
#include "core/persistent.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/state_sections.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

namespace {

QString withSlash(const QString& path)
{
    // Callers append file names directly to the result, so it has to end with a separator.
    return IncludeBackslash(FromStoredPath(path));
}

QString lowerName(const QString& path)
{
    // Used for log lines only; the copied file keeps the case of its name.
    return CodePageLower(QFileInfo(path).fileName());
}

// An initializer_list only refers to its strings. It stays valid here because the table is
// initialized in place and lives as long as the program.
struct DriverEntry {
    const char* deviceClass;
    std::initializer_list<const char*> files;
};

// Vendor files by device class; a descendant needs its ancestor's files.
const DriverEntry kDriverTable[] = {
    {"TRoboInterface", {"FTLIB.DLL"}},
    {"TK8055", {"K8055D.DLL"}},
    {"TK8061", {"K8061.DLL", "MPUSBAPI.DLL"}},
    {"TUIO88", {"UIO88.DLL"}},
    {"TEasyBus", {"B32E.drv"}},
    {"TETDLInterface", {"ETDL.dll"}},
    {"THT_USB_32In32Out", {"USB32IO.DLL", "BORLNDMM.DLL"}},
    {"THT_USB_8841", {"USB8IOADD.DLL", "BORLNDMM.DLL"}},
    {"TWarrior", {"IOWKIT.DLL"}},
    {"TWarrior56", {"IOWKIT.DLL"}},
    {"THT_USB_REL", {"USB8IO.DLL", "BORLNDMM.DLL"}},
    {"TWasco", {"Wasco.DLL", "Wasco64.DLL"}},
    {"TK8000", {"K8D.DLL", "DLPORTIO.SYS", "DLPORTIO.DLL", "K8E.exe"}},
    {"TK8000N", {"K8D.DLL", "DLPORTIO.SYS", "DLPORTIO.DLL", "K8E.exe"}},
};

// Vendor files of the Windows build that have no Linux counterpart: the makers' Delphi memory manager, the
// 64-bit twin of a library (one build of each library here), and the port-I/O library (port access goes
// through the program's own port-I/O layer).
bool hasNoLinuxCounterpart(const QString& upperName)
{
    // Compares upper-case names, so the caller has to convert first. DLPORTIO.SYS is not needed
    // here: DriverLibraryNames() has already dropped it by its suffix.
    return upperName == QLatin1String("BORLNDMM.DLL") || upperName == QLatin1String("WASCO64.DLL") ||
           upperName == QLatin1String("DLPORTIO.DLL");
}

std::map<std::string, CompileFileProvider>& providers()
{
    // Created at the first call, so a registration made during the start of the program finds the
    // map ready.
    static std::map<std::string, CompileFileProvider> map;
    return map;
}

std::string foldName(const char* name)
{
    // Registration and lookup both fold the name here, which makes the case of a class name
    // irrelevant.
    return IniFoldCase(QString::fromLatin1(name)).toStdString();
}

} // namespace

// ---- names
// -----------------------------------------------------------------------------------------------------

QString DefaultCompileFolder(const QString& projectPath, const QString& projectFolder)
{
    // An empty project folder falls back to the program's folder, and a project without a path
    // gives a folder named by the prefix alone.
    const QString folder = projectFolder.isEmpty() ? ProgramFolder() : projectFolder;
    const QString base = projectPath.isEmpty() ? QString() : ProjectBaseName(projectPath);
    return withSlash(folder) + CodePageLower(QLatin1String(kCompilePrefix) + base) + QLatin1Char('/');
}

QString DefaultExecutableName(const QString& projectPath)
{
    if (projectPath.isEmpty())
        return QLatin1String(kCompileDefaultName);
    return CodePageLower(ProjectBaseName(projectPath));
}

QString CompileFolderFromBrowse(const QString& chosen, const QString& projectName)
{
    // Without a project name the chosen folder itself is the target; with one, the target is a
    // subfolder of it.
    if (projectName.isEmpty())
        return withSlash(chosen);
    return withSlash(chosen) + CodePageLower(projectName) + QLatin1Char('/');
}

bool IsValidExecutableName(const QString& name)
{
    const QString n = name.trimmed();
    // The name is appended to the target folder, so anything that could lead to another folder is
    // refused. Blanks at either end are refused too, not trimmed: " prog" is invalid.
    return !n.isEmpty() && n == name && n != QLatin1String(".") && n != QLatin1String("..") &&
           !n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\')) && !n.contains(QChar(0));
}

QStringList DeviceDriverFiles(const TClassInfo& deviceClass)
{
    // Walks from the class up to its root and stops at the first class with a row. Rows are not
    // merged, so a row added for a descendant must repeat the files of its ancestor.
    for (const TClassInfo* c = &deviceClass; c; c = c->parent)
        for (const DriverEntry& e : kDriverTable)
            if (QString::fromLatin1(c->name).compare(QLatin1String(e.deviceClass), Qt::CaseInsensitive) ==
                0) {
                QStringList files;
                for (const char* f : e.files)
                    files.append(QString::fromLatin1(f));
                return files;
            }
    return {};
}

QStringList DriverLibraryNames(const QString& vendorFile)
{
    const QFileInfo info(vendorFile);
    const QString suffix = info.suffix().toUpper();
    if (suffix != QLatin1String("DLL") && suffix != QLatin1String("DRV"))
        return {}; // kernel drivers (.SYS) and helper programs (.EXE)
    if (hasNoLinuxCounterpart(info.fileName().toUpper()))
        return {};
    const QString base = info.completeBaseName();
    // "K8055D.DLL" gives "libK8055D.so" and then "K8055D.so"; copyDrivers() tries them in this
    // order.
    return {QStringLiteral("lib") + base + QStringLiteral(".so"), base + QStringLiteral(".so")};
}

void RegisterCompileFiles(const char* className, CompileFileProvider provider)
{
    // A second registration under the same name replaces the first.
    providers()[foldName(className)] = std::move(provider);
}

void ClearCompileFiles()
{
    providers().clear();
}

QStringList CompileFilesOf(const TBauteil& object)
{
    const auto& map = providers();
    for (const TClassInfo* c = &object.ClassInfo(); c; c = c->parent) {
        const auto it = map.find(foldName(c->name));
        // The nearest registered class decides. An empty provider also ends the search, so a
        // descendant can be registered as having no files although its ancestor has some.
        if (it != map.end())
            return it->second ? it->second(object) : QStringList();
    }
    return {};
}

// ---- hardware sections
// -------------------------------------------------------------------------------------

void ForEachHardwareSection(TPlatine& sheet, int& sheetNumber, const HardwareSectionFn& fn)
{
    // The number of this sheet; sheetNumber itself is a reference and runs on through all inner
    // sheets.
    const int own = sheetNumber;
    for (const auto& obj : sheet.Objects())
        if (dynamic_cast<IHardwareComponent*>(obj.get()))
            if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get()))
                // Named as the compiled program, reading the project, numbers the component.
                fn(*comp, QString::number(own) + QLatin1Char('.') + AnsiToQ(sheet.StoredDesignator(*comp)));
    // Inner sheets follow in a second pass, depth first. If the top sheet 1 holds macros A and B,
    // and A holds C, then A is 2, C is 3 and B is 4. A change of this order would change the
    // section names.
    for (const auto& obj : sheet.Objects())
        if (auto* macro = dynamic_cast<TMakro*>(obj.get())) {
            ++sheetNumber;
            ForEachHardwareSection(*macro->InnerSheet(), sheetNumber, fn);
        }
}

void ForEachHardwareSection(TPlatine& top, const HardwareSectionFn& fn)
{
    // The top sheet has number 1, so its sections begin with "1.".
    int n = 1;
    ForEachHardwareSection(top, n, fn);
}

// ---- the compiler
// ----------------------------------------------------------------------------------------------

TProjectCompiler::TProjectCompiler(TProject& project, ICompilerServices* services)
    : Executable(QCoreApplication::applicationFilePath()), m_project(project), m_services(services)
{
}

QString TProjectCompiler::ErrorMark()
{
    return Lang3Q("*** FEHLER ***", "*** ERROR ***", "*** ERREUR ***");
}

QString TProjectCompiler::NotCreatedMark()
{
    return Lang3Q(" ... *** NICHT ERSTELLT ***", " ... *** NOT CREATED ***", " ... *** NON CREE ***");
}

QString TProjectCompiler::DoneText()
{
    return Lang3Q("Fertig.", "Completed.", "Terminé.");
}

int TProjectCompiler::addLine(const QString& line)
{
    Log.append(line);
    // The index lets the caller complete the line later through setLine(). OnLogLine is called for
    // new and for changed lines alike, so a listener has to go by the index.
    const int index = int(Log.size()) - 1;
    if (OnLogLine)
        OnLogLine(index, line);
    return index;
}

void TProjectCompiler::setLine(int index, const QString& line)
{
    // The index must come from addLine() in the same run, because Compile() empties the log.
    Log[index] = line;
    if (OnLogLine)
        OnLogLine(index, line);
}

void TProjectCompiler::status(const QString& text)
{
    if (OnStatus)
        OnStatus(text);
}

QString TProjectCompiler::Compile(const QString& folderText, const QString& executableName)
{
    // Clears what an earlier run left, so the same object can compile again.
    Log.clear();
    m_failures = 0;
    m_copied.clear();
    // Checked before the folder is touched, so a bad name leaves nothing behind on the disk.
    if (!IsValidExecutableName(executableName)) {
        ShowMessage(Lang3Q("Ungültiger Name der ausführbaren Datei.", "Invalid name of the executable file.",
                           "Nom du fichier exécutable invalide."),
                    Lang3Q("Compiler", "Compiler", "Compilateur"), MB_OK | MB_ICONERROR);
        return {};
    }
    const QString folder = FromStoredPath(folderText);
    // A user who declines to overwrite an existing folder also ends here, and the log shows the
    // folder as not created.
    if (folder.isEmpty() || !EnsureTargetFolder(folder)) {
        addLine(folderText + NotCreatedMark());
        return {};
    }
    addLine(folderText + QStringLiteral(" ... OK"));
    const QString target = withSlash(folder);
    // WriteHardwareIni() puts its file into Settings later on.
    QDir().mkpath(target + QStringLiteral("Settings"));
    QDir().mkpath(target + QStringLiteral("Data"));
    const QString exe = target + executableName;
    CompileProject(exe);
    // The path tells that the steps were run, not that each succeeded; failures are in m_failures
    // and in the log. An empty result means that the run ended before the first copy.
    return exe;
}

namespace {

// The target folder by its name, and why when known (a file stands in its place).
void folderNotMade(const QString& path, const QString& why)
{
    ShowMessage(FileMessageText(QString(),
                                Lang3Q("Zielverzeichnis konnte nicht angelegt werden.",
                                       "Error in creation of destination directory.",
                                       "Erreur dans la création du dossier de destination."),
                                path, why),
                Lang3Q("Compiler", "Compiler", "Compilateur"), MB_OK | MB_ICONERROR);
}

} // namespace

bool TProjectCompiler::EnsureTargetFolder(const QString& path)
{
    const QFileInfo info(path);
    // A file of that name is refused, while an existing folder needs the user's consent. Its
    // contents are not cleared: files that this run does not write stay there.
    if (info.exists()) {
        if (!info.isDir()) {
            folderNotMade(path, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
            return false;
        }
        const int answer = ShowMessage(
            Lang3Q("Das Zielerzeichnis existiert schon. Darin enthaltene Dateien werden überschrieben.\r"
                   "Möchten Sie das Projekt trotzdem compilieren?",
                   "The destination directory already exists! Existing files will be overwritten.\r"
                   "Continue compilation?",
                   "Le dossier de destination existe déjà ! Les fichiers existants seront écrasés.\r"
                   "Continuer la compilation?"),
            QStringLiteral("Compiler"), MB_YESNO | MB_ICONQUESTION);
        return answer == IDYES;
    }
    // Creates missing parent folders as well.
    if (QDir().mkpath(path))
        return true;
    folderNotMade(path, QString());
    return false;
}

bool TProjectCompiler::CopyFileLogged(const QString& source, const QString& destination)
{
    // The name is logged before the copy and completed afterwards, so a listener sees which file
    // is being worked on.
    const int line = addLine(lowerName(destination) + QStringLiteral(" ... "));
    // Noted before the outcome is known, so component and driver files that failed once are not
    // tried again for the next component.
    m_copied.insert(QFileInfo(destination).absoluteFilePath());
    bool ok = false;
    const QFileInfo src(source);
    // A missing source leaves ok false and is logged as an error.
    if (src.isFile()) {
        const QString canonicalSource = src.canonicalFilePath();
        const QFileInfo dst(destination);
        // Canonical paths resolve links, so a destination that is a link to the source is
        // recognised too.
        if (dst.exists() && dst.canonicalFilePath() == canonicalSource) {
            ok = true; // the file is already where it belongs; removing it first would lose it
        } else {
            QDir().mkpath(dst.absolutePath());
            // QFile::copy() does not overwrite, so the old file has to go first. A link whose
            // target is gone reports that it does not exist, hence the second test.
            if (dst.exists() || dst.isSymLink())
                QFile::remove(destination);
            ok = QFile::copy(source, destination);
            if (ok) {
                QFile copy(destination);
                // The copy gets the current time. If it cannot be opened for writing, the time
                // stays as it is and the copy still counts as done.
                if (copy.open(QIODevice::ReadWrite))
                    copy.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
            }
        }
    }
    if (!ok)
        ++m_failures;
    setLine(line, Log[line] + (ok ? QStringLiteral("OK") : ErrorMark()));
    return ok;
}

void TProjectCompiler::copyComponentFiles(TBauteil& object, const QString& folder)
{
    for (const QString& name : CompileFilesOf(object)) {
        if (name.trimmed().isEmpty())
            continue;
        const QString source = QFileInfo(name).absoluteFilePath();
        // Only the file name is kept, so files from different folders land side by side and two
        // with the same name count as one.
        const QString destination = folder + QFileInfo(source).fileName();
        if (m_copied.count(QFileInfo(destination).absoluteFilePath()))
            continue;
        CopyFileLogged(source, destination);
    }
}

void TProjectCompiler::copyDrivers(TIOBauteil& hardware, const QString& folder)
{
    if (!m_services)
        return;
    const TClassInfo* cls = m_services->DeviceClass(hardware);
    // Without a device class there is no table row to look up, and nothing is logged.
    if (!cls)
        return;
    const QString drivers = IncludeBackslash(ProgramFolder()) + QLatin1String(kDriverFolder);
    for (const QString& vendorFile : DeviceDriverFiles(*cls)) {
        const QStringList names = DriverLibraryNames(vendorFile);
        // A vendor file that needs no library here is passed over without counting as a failure.
        if (names.isEmpty())
            continue;
        QString found;
        for (const QString& n : names) {
            const QString candidate = ResolveCaseInsensitive(drivers + n);
            // The first name that exists as a file wins, so the form with "lib" goes before the
            // plain one.
            if (QFileInfo(candidate).isFile()) {
                found = candidate;
                break;
            }
        }
        // A missing library is attempted under its first name and logged as failed.
        const QString source = found.isEmpty() ? drivers + names.first() : found;
        const QString destination = folder + QLatin1String(kDriverFolder) + QFileInfo(source).fileName();
        if (m_copied.count(QFileInfo(destination).absoluteFilePath()))
            continue;
        CopyFileLogged(source, destination);
    }
}

void TProjectCompiler::CopyDriverFiles(TPlatine& sheet, const QString& folder)
{
    const QString target = withSlash(folder);
    for (const auto& obj : sheet.Objects()) {
        if (auto* macro = dynamic_cast<TMakro*>(obj.get())) {
            // A macro contributes the contents of its inner sheet at any depth; it is not itself
            // asked for files.
            CopyDriverFiles(*macro->InnerSheet(), target);
            continue;
        }
        copyComponentFiles(*obj, target);
        // Drivers are looked up only for an object that is both a hardware component and a
        // TIOBauteil, the same test that ForEachHardwareSection() uses.
        if (dynamic_cast<IHardwareComponent*>(obj.get()))
            if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get()))
                copyDrivers(*comp, target);
    }
}

void TProjectCompiler::CopyPanelFiles(const QString& folder)
{
    if (!m_services)
        return;
    const QString target = withSlash(folder);
    for (const QString& name : m_services->PanelFiles()) {
        if (name.trimmed().isEmpty())
            continue;
        const QString source = QFileInfo(name).absoluteFilePath();
        // Copied without asking m_copied, and a missing panel file is logged as a failure.
        CopyFileLogged(source, target + QFileInfo(source).fileName());
    }
}

bool TProjectCompiler::WriteHardwareIni(TPlatine& top, const QString& file)
{
    // Removes the old file so that no section of an earlier compilation is carried over.
    QFile::remove(file);
    // An empty file all the same: the folder shows that the project has no connections.
    if (!WriteFileAtomically(file, QByteArray()))
        return false;
    // Opened only after the empty file has been written, so it starts without sections.
    IniFile ini(file);
    if (m_services)
        ForEachHardwareSection(top, [&](TIOBauteil& component, const QString& section) {
            m_services->SaveConnection(component, ini, section);
        });
    // If no connection was saved, the empty file already stands and the result is success.
    return !ini.IsModified() || ini.UpdateFile();
}

bool TProjectCompiler::WriteRunStateFile(TPlatine& top, const QString& compMod)
{
    // Written whole: the sections a program compiled into the folder before kept for its objects would give
    // their states to the objects now bearing their names.
    IniFile states{QString()};
    const std::unique_ptr<IniFile> own = OpenRunStateFile(m_project.FileName());
    std::vector<StateHolder> holders;
    top.CollectStateHolders(holders);
    // Copies only states that the project's own file really holds, and moves each from the section
    // name held so far to the holder's present key.
    for (const StateHolder& h : holders)
        if (!h.note->Held.isEmpty() && own->SectionExists(h.note->Held))
            CopySection(*own, h.note->Held, states, h.key);
    if (m_services)
        m_services->SavePanelState(states);
    const QString file = RunStateFileName(compMod);
    // With no states left, an old file has to disappear, or its states would be applied to the new
    // program. A file that was never there counts as success.
    if (states.ReadSections().isEmpty())
        return !QFileInfo::exists(file) || QFile::remove(file);
    return WriteFileAtomically(file, states.ToBytes());
}

void TProjectCompiler::CompileProject(const QString& targetExecutable)
{
    status(QStringLiteral("Compilation..."));
    const QString folder = withSlash(QFileInfo(targetExecutable).absolutePath());
    const auto copyOptional = [&](const QString& relative) {
        const QString source = ProgramPath(relative);
        // An optional file that the program does not have is skipped without a log line or a
        // failure.
        if (QFileInfo(source).isFile())
            CopyFileLogged(source, folder + FromStoredPath(relative));
    };

    // The program itself, runnable under its new name.
    if (CopyFileLogged(Executable, targetExecutable))
        QFile::setPermissions(targetExecutable,
                              QFile::permissions(targetExecutable) | QFileDevice::ReadOwner |
                                  QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                  QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    copyOptional(QStringLiteral("SPRACHE.INI"));
    copyOptional(QStringLiteral("Settings\\Colors.dat"));
    copyOptional(QStringLiteral("Settings\\SPEED.INI"));

    // The project; the open project keeps its file name.
    const QString compMod = folder + QLatin1String(kCompModFileName);
    {
        const int line = addLine(QStringLiteral("comp.mod ... "));
        QString error;
        try {
            // Lives only inside the try block, so it is destroyed before the error is handled,
            // also when writing throws.
            ScopedCompModMode compModMode;
            WriteProjectFile(compMod, *m_project.MainSheet(), FileKind::Project, m_project.Panel);
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        if (error.isEmpty()) {
            setLine(line, Log[line] + QStringLiteral("OK"));
        } else {
            // A project file that could not be written is the only failure in these steps that
            // also opens a message; the run then continues.
            ++m_failures;
            setLine(line, Log[line] + ErrorMark());
            ShowMessage(error, QStringLiteral("Compiler"), MB_OK | MB_ICONERROR);
        }
    }

    CopyDriverFiles(*m_project.MainSheet(), folder);
    CopyPanelFiles(folder);
    if (m_services)
        for (const QString& name : m_services->PanelExtraFiles()) {
            const QString source = QFileInfo(name).absoluteFilePath();
            // Unlike a panel file, an extra file that does not exist is skipped silently.
            if (!name.trimmed().isEmpty() && QFileInfo(source).isFile())
                CopyFileLogged(source, folder + QFileInfo(source).fileName());
        }

    const QString hardwareIni = folder + QStringLiteral("Settings/HARDWARE.INI");
    // Success leaves no line in the log for this file, nor for the run-state file below; only a
    // failure adds one.
    if (!WriteHardwareIni(*m_project.MainSheet(), hardwareIni)) {
        ++m_failures;
        addLine(QStringLiteral("hardware.ini ... ") + ErrorMark());
    }

    if (!WriteRunStateFile(*m_project.MainSheet(), compMod)) {
        ++m_failures;
        addLine(lowerName(RunStateFileName(compMod)) + QStringLiteral(" ... ") + ErrorMark());
    }

    status(QStringLiteral("---"));
    addLine(QString());
    // Ends the log whether or not steps have failed, so it is no sign of success.
    addLine(DoneText());
}

} // namespace mx
