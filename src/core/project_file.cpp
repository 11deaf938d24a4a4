#include "core/project_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>

#include <map>
#include <memory>

#include "core/folders.h"
#include "core/front_services.h"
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

bool g_compModMode = false;
int g_comparisonWrites = 0;
int g_versionRead = kCurrentFileVersion;

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

int readHeaderBytes(TReader& reader)
{
    std::uint8_t header[5] = {};
    reader.Read(header, sizeof header);
    const int edition = header[0];
    const int version = header[3] | (header[4] << 8);
    if (edition != kFileEdition || version > kCurrentFileVersion)
        throw EFileFormatError();
    g_versionRead = header[3];
    return g_versionRead;
}

QString absolutePath(const QString& path)
{
    QString found = path;
    if (!QFileInfo::exists(found))
        found = ResolveCaseInsensitive(found);
    return QFileInfo(found).absoluteFilePath();
}

} // namespace

std::string FileNotCreatedText(const QString& path, const QString& reason)
{
    return utf8(QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2").arg(FileNameForMessage(path), reason));
}

bool CompModMode()
{
    return g_compModMode;
}
void SetCompModMode(bool on)
{
    g_compModMode = on;
}
bool ComparisonWrite()
{
    return g_comparisonWrites > 0;
}
ScopedComparisonWrite::ScopedComparisonWrite()
{
    ++g_comparisonWrites;
}
ScopedComparisonWrite::~ScopedComparisonWrite()
{
    --g_comparisonWrites;
}
int VersionRead()
{
    return g_versionRead;
}

EFileFormatError::EFileFormatError() : std::runtime_error(utf8(Text())) {}

QString EFileFormatError::Text()
{
    return Lang3Q("Falsches Dateiformat!", "File format mismatch!", "Format de fichier différent !");
}

QString EFileFormatError::Caption()
{
    return LanguageIndex() == kGerman ? QStringLiteral("Schaltung öffnen") : QStringLiteral("Open circuit");
}

void WriteFileHeader(TWriter& writer)
{
    if (CompModMode())
        for (int i = 0; i < kCompModPrefixCount; ++i)
            writer.WriteInteger(std::int32_t(QRandomGenerator::global()->bounded(kCompModPrefixRange)));
    const std::uint8_t header[5] = {
        std::uint8_t(kFileEdition),
        std::uint8_t(kFileEditionCode & 0xFF),
        std::uint8_t((kFileEditionCode >> 8) & 0xFF),
        std::uint8_t(kCurrentFileVersion & 0xFF),
        std::uint8_t((kCurrentFileVersion >> 8) & 0xFF),
    };
    writer.Write(header, sizeof header);
}

int ReadFileHeader(TReader& reader)
{
    if (CompModMode())
        for (int i = 0; i < kCompModPrefixCount; ++i)
            reader.ReadInteger();
    return readHeaderBytes(reader);
}

bool IsMacroFileName(const QString& path)
{
    return QFileInfo(path).suffix().toUpper() == QLatin1String("MAK");
}

QString ProjectBaseName(const QString& path)
{
    return CodePageUpper(QFileInfo(path).completeBaseName());
}

QString UnsavedProjectPath()
{
    // A stand-in, never written itself: where the program folder's files are written.
    const QString first = ResolveCaseInsensitive(AppDataFolder(QString()) + QLatin1String(kUnsavedProjectName));
    const QString folder = QFileInfo(first).absolutePath();
    // Per folder (the program folder may change, tests set it): the name this program holds there.
    struct Held {
        QString project;
        std::unique_ptr<QLockFile> lock;
    };
    static std::map<QString, Held> held;
    const auto it = held.find(folder);
    if (it != held.end())
        return it->second.project;
    QDir().mkpath(folder);
    const QString base = QFileInfo(first).completeBaseName();
    const QString suffix = QLatin1Char('.') + QFileInfo(first).suffix();
    for (int n = 1; n <= 1000; ++n) {
        const QString project =
            folder + QLatin1Char('/') + base + (n == 1 ? QString() : QString::number(n)) + suffix;
        auto lock = std::make_unique<QLockFile>(RunStateFileName(project) + QStringLiteral(".lock"));
        lock->setStaleLockTime(0); // a holder that still runs holds it however long
        if (lock->tryLock(0)) {
            held[folder] = {project, std::move(lock)};
            return project;
        }
        // A folder without locks (not writable after all) gives every program the first name, as it did.
        if (lock->error() != QLockFile::LockFailedError)
            break;
    }
    held[folder] = {first, nullptr};
    return first;
}

QString StateProjectPath(const QString& projectPath)
{
    if (!projectPath.isEmpty())
        return projectPath;
    return UnsavedProjectPath();
}

QString RunStateFileName(const QString& projectPath)
{
    const QFileInfo info(StateProjectPath(projectPath));
    QString folder = info.path();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + ProjectBaseName(info.fileName()) + QLatin1String(kRunStateSuffix);
}

namespace {

// Where the project's run-state file is written; a per-user copy of it goes with its project as installed.
QString writableRunStateFile(const QString& projectPath)
{
    return WritablePath(RunStateFileName(projectPath), StateProjectPath(projectPath));
}

// Earlier versions upper-cased with Unicode's rules ("Straße" → "STRASSE", "µ" → Greek "Μ").
QString earlierBaseName(const QString& fileName)
{
    return QFileInfo(fileName).completeBaseName().toUpper();
}

// The run-state file an earlier version left for the project under the name it gave, when that name differs
// from today's and the file is the project's alone: no other file in the folder had the same name then
// ("Strasse.prj" beside "Straße.prj" wrote into it too, so neither may take the other's states from it).
// Empty when there is none such.
QString earlierRunStateFile(const QString& projectPath)
{
    const QFileInfo project(StateProjectPath(projectPath));
    const QString earlier = earlierBaseName(project.fileName());
    const QString now = ProjectBaseName(project.fileName());
    if (earlier == now)
        return {};
    const QString file = ReadablePath(project.path() + QLatin1Char('/') + earlier + QLatin1String(kRunStateSuffix));
    if (!QFileInfo(file).isFile())
        return {};
    const QStringList entries = QDir(project.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (earlierBaseName(entry) == earlier && ProjectBaseName(entry) != now)
            return {};
    return file;
}

// Where the project's run states are read from: its run-state file, or, until it has one, the file an earlier
// version left for it alone.
QString runStateSource(const QString& projectPath)
{
    const QString file = ReadablePath(RunStateFileName(projectPath));
    if (QFileInfo::exists(file))
        return file;
    const QString earlier = earlierRunStateFile(projectPath);
    return earlier.isEmpty() ? file : earlier;
}

} // namespace

std::unique_ptr<IniFile> OpenRunStateFile(const QString& projectPath)
{
    const QString source = runStateSource(projectPath);
    // The project takes a copy of the file an earlier version left for it and keeps its states in its own
    // from now on, also when a run changes none; the earlier file stays as it was (an earlier version still
    // finds it). Where no copy can be written, the earlier file is read.
    if (source != ReadablePath(RunStateFileName(projectPath)))
        CopyRunStateFile(projectPath, projectPath);
    return std::make_unique<IniFile>(writableRunStateFile(projectPath), source);
}

QString RunStateWriteError(const QString& file, const QString& why)
{
    return QString::fromStdString(FileNotCreatedText(file, why.isEmpty() ? QString::fromUtf8(kStreamWriteError) : why));
}

QString CopyRunStateFile(const QString& fromProject, const QString& toProject)
{
    const QString source = runStateSource(fromProject);
    const QString target = writableRunStateFile(toProject);
    if (QFileInfo(source) == QFileInfo(target))
        return {};
    if (!QFileInfo(source).isFile()) { // a folder in its place is no run state
        QFile stale(target);
        if (stale.exists() && !stale.remove())
            return RunStateWriteError(target, stale.errorString());
        ForgetRunStateView(target);
        return {};
    }
    QFile file(source);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError)
        return RunStateWriteError(target, file.errorString());
    QString why;
    if (!WriteFileAtomically(target, bytes, &why))
        return RunStateWriteError(target, why);
    // The copy is this program's project's alone.
    NoteRunStateView(IniFile(target));
    return {};
}

void RemoveRunStateFile(const QString& projectPath)
{
    const QString file = writableRunStateFile(projectPath);
    QFile::remove(file);
    ForgetRunStateView(file);
}

PanelFileHooks FrontPanelFileHooks()
{
    PanelFileHooks hooks;
    hooks.write = [](TWriter& writer, FileKind kind) {
        if (kind == FileKind::Palette)
            return;
        if (IFrontPanel* panel = FrontPanel())
            panel->WriteProjectPart(writer);
    };
    hooks.read = [](TReader& reader, int version) {
        if (IFrontPanel* panel = FrontPanel())
            panel->ReadProjectPart(reader, version);
    };
    hooks.clear = [] {
        if (IFrontPanel* panel = FrontPanel())
            panel->ClearElements();
    };
    return hooks;
}

void WriteProjectFile(const QString& path, TPlatine& sheet, FileKind kind, const PanelFileHooks& panel)
{
    AtomicFile file(path);
    if (!file.Open())
        throw EFileError(FileNotCreatedText(path, file.ErrorString()));
    const bool libraryMode = kind == FileKind::Library || kind == FileKind::Palette;
    if (panel.beginWrite)
        panel.beginWrite(kind);
    struct EndWrite {
        const PanelFileHooks& panel;
        ~EndWrite()
        {
            if (panel.endWrite)
                panel.endWrite();
        }
    } endWrite{panel};
    const bool previous = sheet.NoElements;
    sheet.NoElements = libraryMode;
    try {
        TWriter writer(file.Device(), kFileBufferSize);
        WriteFileHeader(writer);
        sheet.WriteSheet(file.Device(), writer, false);
        sheet.NoElements = previous;
        if (kind != FileKind::Palette && panel.write)
            panel.write(writer, kind);
        writer.FlushBuffer();
    } catch (const EStreamError& e) {
        sheet.NoElements = previous;
        file.Cancel();
        // The user learns which file: a run start writes one the user never named.
        if (e.kind() == EStreamError::WriteError)
            throw EStreamError(EStreamError::WriteError,
                               FileNotCreatedText(path, QString::fromUtf8(e.what())));
        throw;
    } catch (...) {
        sheet.NoElements = previous;
        file.Cancel();
        throw;
    }
    // A write that failed only at the end (a full disk under a small file) is a write error like any other.
    if (!file.Commit())
        throw EStreamError(EStreamError::WriteError, FileNotCreatedText(path, file.ErrorString()));
}

int ReadProjectFile(const QString& path, TPlatine& sheet, bool withPanel, const PanelFileHooks& panel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError("Datei " + utf8(QDir::toNativeSeparators(path)) + " kann nicht geöffnet werden. " +
                         utf8(file.errorString()));
    TReader reader(file, kFileBufferSize);
    const int version = ReadFileHeader(reader);
    // Every file written has at least a sheet block after its header; a header alone is no project.
    if (file.size() - reader.GetPosition() < 2)
        throw EFileFormatError();
    sheet.ReadSheet(file, reader, version);
    if (withPanel && panel.read)
        panel.read(reader, version);
    return version;
}

// ---- TProject ----

TProject::TProject() : m_main(std::make_unique<TPlatine>()) {}

TProject::~TProject() = default;

QString TProject::Caption(const QString& path)
{
    QString caption = QLatin1String(kProgramTitle);
    if (!path.isEmpty())
        caption += QLatin1String(" - [") + OnDiskPath(path) + QLatin1Char(']');
    return caption;
}

void TProject::SetProjectFileName(const QString& path)
{
    m_fileName = path;
    if (OnCaptionChanged)
        OnCaptionChanged(Caption(path));
}

std::unique_ptr<TPlatine> TProject::newSheet()
{
    auto sheet = std::make_unique<TPlatine>();
    if (OnSheetCreated)
        OnSheetCreated(*sheet);
    return sheet;
}

void TProject::replaceMainSheet(std::unique_ptr<TPlatine> sheet)
{
    std::unique_ptr<TPlatine> old = std::exchange(m_main, std::move(sheet));
    if (OnMainSheetReplaced)
        OnMainSheetReplaced(old.get(), m_main.get());
}

void TProject::NewProject()
{
    m_main->Clear();
    if (Panel.clear)
        Panel.clear();
    SetProjectFileName(QString());
}

void TProject::SaveProject(const QString& path)
{
    // The whole project whatever the file's name: a macro file opened as the project is the project, and
    // stays so whichever macro's sheet the editor shows. Its layout is a macro file's with the main sheet as
    // the sheet shown, so it opens again as the same project.
    WriteProjectFile(path, *m_main, FileKind::Project, Panel);
    noteFile(path);
    SetProjectFileName(path);
    if (OnAddRecentFile)
        OnAddRecentFile(path);
}

void TProject::SaveMacro(const QString& path, TPlatine& sheet)
{
    WriteProjectFile(path, sheet, FileKind::Macro, Panel);
    noteFile(path);
    // A macro written out is a copy of a sheet: the project stays the file it was, so that its next save and
    // its run-state file stay its own.
    if (OnAddRecentFile)
        OnAddRecentFile(path);
}

void TProject::SaveLibrary(const QString& path)
{
    WriteProjectFile(path, *m_main, FileKind::Library, Panel);
    noteFile(path);
    SetProjectFileName(path);
    if (OnAddRecentFile)
        OnAddRecentFile(path);
}

void TProject::OpenProject(const QString& path)
{
    const QString file = absolutePath(path);
    const QString folder = QFileInfo(file).absolutePath();
    const QString previousDir = QDir::currentPath();
    // Names stored without a folder (data files of components) resolve against the project's folder, also
    // while the components read their records.
    QDir::setCurrent(folder);

    const bool library = LibraryLoading;
    // Data files the components resolve while they read their records are looked for beside this project.
    const QString previousProjectFolder = ProjectFolder();
    if (!library)
        SetProjectFolder(folder);
    std::unique_ptr<TPlatine> sheet = newSheet();
    // A library file's sheet block carries no element records.
    sheet->NoElements = library;
    // A library brings no panel, but the old sheet's elements go with the old sheet all the same: none may
    // outlive the component it points at.
    const bool panelTransaction = bool(Panel.beginRead);
    if (panelTransaction)
        Panel.beginRead();
    m_loading = true;
    try {
        // Read from its per-user copy where it has one (a compiled program's comp.mod in a read-only folder),
        // the project still being the file named, in its folder.
        ReadProjectFile(ReadablePath(file), *sheet, !library, Panel);
    } catch (...) {
        m_loading = false;
        if (panelTransaction && Panel.abortRead)
            Panel.abortRead();
        QDir::setCurrent(previousDir);
        SetProjectFolder(previousProjectFolder);
        throw;
    }
    m_loading = false;
    if (panelTransaction && Panel.commitRead)
        Panel.commitRead();
    sheet->NoElements = false;
    sheet->SelectAll(false);
    sheet->UpdateConnectedFlags();

    replaceMainSheet(std::move(sheet));
    // Every read, a compiled program's of its comp.mod too: the run-state file holds each state under the
    // name the project read gives it.
    NoteStoredStateSections(*m_main, file);
    // The file named, as it was read: a per-user copy read in its place is this program's own.
    noteFile(file);
    SetProjectFileName(file);
    if (library)
        QDir::setCurrent(previousDir);
    if (OnAddRecentFile)
        OnAddRecentFile(file);
}

void TProject::noteFile(const QString& path)
{
    m_noted.insert(QFileInfo(path).absoluteFilePath(), FileContentStamp(path));
}

bool TProject::ChangedSinceNoted(const QString& path) const
{
    const auto noted = m_noted.constFind(QFileInfo(path).absoluteFilePath());
    if (noted == m_noted.constEnd())
        return false;
    const QByteArray now = FileContentStamp(path);
    return !now.isEmpty() && now != *noted;
}

void TProject::OpenLibrary(const QString& path)
{
    LibraryLoading = true;
    try {
        OpenProject(path);
    } catch (...) {
        LibraryLoading = false;
        throw;
    }
    LibraryLoading = false;
}

} // namespace mx
