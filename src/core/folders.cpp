/*
 * Locates the folders and data files the program works with, keeps a private temporary folder per
 * user, and opens help topics through a replaceable viewer. The project folder, the run-time flag
 * and the viewer are process-wide state: ResolveDataFile reads the first two on every call, so
 * they must be set before data files are looked up. Help goes from ShowHelpTopic through a copy in
 * the temporary folder to CallHtmlHelp. Folder functions return paths with a trailing slash, to
 * which callers append names directly.
 */
#include "core/folders.h"

#include <cerrno>
#include <system_error>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace mx {

namespace {

QString g_projectFolder;
bool g_runtimeMode = false;

// Built on first use, so a viewer can be installed during static initialisation; it starts empty,
// meaning no help.
HelpViewer& helpViewer()
{
    static HelpViewer viewer;
    return viewer;
}

constexpr TColor kSystemColorReplacement = 14215660; // 0x00D8E9EC, the classic dialog face

// Only "/" separates here, so callers pass a path already through FromStoredPath. Without a slash
// lastIndexOf gives -1 and the whole name is returned.
QString filePart(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString ProjectFolder()
{
    return g_projectFolder;
}

void SetProjectFolder(const QString& folder)
{
    g_projectFolder = folder;
}

bool IsRuntimeMode()
{
    return g_runtimeMode;
}

void SetRuntimeMode(bool runtime)
{
    g_runtimeMode = runtime;
}

// Appends "/" despite the name. An empty path stays empty, as a slash alone would mean the root
// folder.
QString IncludeBackslash(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path;
    return path + QLatin1Char('/');
}

QString GetTempFolder()
{
    // Not the shared temporary folder itself: fixed names there could be taken or replaced by other users.
    const QString base = QDir::tempPath();
    const QString folder = base + QStringLiteral("/marlivox40-") + QString::number(getuid());
    const QByteArray native = QFile::encodeName(folder);
    // A folder left by an earlier run is fine; whether it is acceptable is decided by the checks
    // below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw std::system_error(errno, std::generic_category(), "The temporary folder cannot be created");
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link fails the directory test instead of
    // being followed.
    if (::lstat(native.constData(), &st) != 0)
        throw std::system_error(errno, std::generic_category(), "The temporary folder cannot be read");
    // No permission for group or others may be set: mode 0700 passes, 0755 leaves 0055 and is
    // refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0)
        throw std::system_error(EACCES, std::generic_category(),
                                "The temporary folder is not the user's own");
    return folder + QLatin1Char('/');
}

namespace {

bool copyToTemp(const QString& file, const QString& targetName)
{
    try {
        const QString target = GetTempFolder() + targetName;
        if (!QFileInfo(file).isFile())
            return false;
        // A file already in place counts as copied; going on would remove the source itself.
        if (QFileInfo(file).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            return true;
        // QFile::copy does not overwrite, so an older copy has to go first.
        QFile::remove(target);
        return QFile::copy(file, target);
    } catch (const std::system_error& e) {
        qWarning().noquote() << QStringLiteral("Copy to the temporary folder failed: %1")
                                    .arg(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

} // namespace

bool CopyToTempFolder(const QString& file)
{
    return copyToTemp(file, QFileInfo(file).fileName());
}

bool CopyHelpToTemp()
{
    // Under the name the viewer is given, whatever the case of the installed file.
    return copyToTemp(ResolveCaseInsensitive(ProgramFolder() + QLatin1String(kHelpFileName)),
                      QLatin1String(kHelpFileName));
}

// Returns the previous viewer so that the caller can put it back; an empty one switches help off.
HelpViewer SetHelpViewer(HelpViewer viewer)
{
    HelpViewer old = std::move(helpViewer());
    helpViewer() = std::move(viewer);
    return old;
}

bool HtmlHelpAvailable()
{
    return static_cast<bool>(helpViewer());
}

int CallHtmlHelp(const QString& file, int command, int data)
{
    return helpViewer() ? helpViewer()(file, command, data) : 0;
}

void ShowHelpTopic(int topic)
{
    if (IsRuntimeMode())
        return;
    // The result is not needed: when the installed file is missing, an earlier copy stays in place
    // and the viewer is still called.
    CopyHelpToTemp();
    QString folder;
    try {
        folder = GetTempFolder();
    } catch (const std::system_error& e) {
        qWarning().noquote()
            << QStringLiteral("The help cannot be shown: %1").arg(QString::fromLocal8Bit(e.what()));
        return;
    }
    CallHtmlHelp(folder + QLatin1String(kHelpFileName), kHelpContextCommand,
                 topic == 0 ? kHelpContentsTopic : topic);
}

// For "img/a.png" with project folder "/p", outside run-time mode, the order is Data/a.png of the
// program, /p/a.png, /p/img/a.png, then img/a.png from the current folder. The first that exists
// wins.
QString ResolveDataFile(const QString& name)
{
    if (name.isEmpty())
        return name;
    const QString path = FromStoredPath(name);
    const QString n = filePart(path);
    const QString project =
        ProjectFolder().isEmpty() ? QString() : IncludeBackslash(FromStoredPath(ProjectFolder()));

    // Copies first, whatever folder the name gives: the program's Data folder, then the folder beside the
    // project. A compiled program's copies lie beside it (its comp.mod may be read from the per-user folder),
    // so it reads them and never the author's originals the names still point at.
    QStringList candidates;
    if (!n.isEmpty()) {
        candidates << ProgramPath(QStringLiteral("Data/") + n);
        const QString copies = IsRuntimeMode() ? ProgramFolder() : project;
        if (!copies.isEmpty())
            candidates << copies + n;
    }
    // Then the name as given; a relative one from the project's folder, then the current one.
    if (QDir::isAbsolutePath(path)) {
        candidates << path;
    } else {
        if (!project.isEmpty())
            candidates << project + path;
        candidates << path;
    }
    for (const QString& c : candidates) {
        const QString found = ResolveCaseInsensitive(c);
        if (QFileInfo::exists(found))
            return found;
    }
    if (n.isEmpty())
        return path;
    // Nothing was found: the result is where the file could be written, so callers that need an
    // existing file must check, as FoundDataFile does.
    return WritableProgramPath(QStringLiteral("Data/") + n);
}

QString ResolveDataFile(const AnsiString& name)
{
    return ResolveDataFile(AnsiToQ(name));
}

QString FoundDataFile(const AnsiString& name)
{
    const QString found = ResolveDataFile(name);
    return QFileInfo::exists(found) ? found : AnsiToQ(name);
}

// Replaces one character by one, so the length stays, but different texts can meet: "a/b" and
// "a:b" both give "a_b".
QString MakeValidFileName(const QString& text)
{
    QString result = text;
    for (QChar& c : result)
        if (QStringView(u"\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return result;
}

AnsiString MakeValidFileName(const AnsiString& text)
{
    AnsiString result = text;
    for (char& c : result)
        if (AnsiString("\\/:*?\"<>|").find(c) != AnsiString::npos)
            c = '_';
    return result;
}

QString ColorToHtml(TColor color)
{
    // Negative values are system colours without RGB parts of their own.
    if (color < 0)
        color = kSystemColorReplacement;
    const auto value = static_cast<std::uint32_t>(color);
    // Red sits in the lowest byte, so 0x00D8E9EC comes out as "#ECE9D8".
    return QStringLiteral("#%1%2%3")
        .arg(value & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((value >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((value >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Only builds the path; creating the folder is left to the caller.
QString WebServerDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = ProgramFolder();
    return IncludeBackslash(base) + QStringLiteral("MxWebServer10/");
}

} // namespace mx
