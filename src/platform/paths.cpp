/*
 * Maps program-relative and Windows-style names to files on a case-sensitive disk, and sends
 * writes to a per-user folder where the program folder is not writable. Reads prefer such a
 * per-user copy when it exists. An INI file in the per-user folder notes, for each copy, the
 * identity of the installed files it belongs to; at a start, copies whose noted identity no longer
 * fits are deleted. The mutex in copies() guards the identity cache and the updates of the notes,
 * while the folder settings are plain globals without a lock.
 */
#include "platform/paths.h"

#include <functional>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/installed_copies.h"

namespace mx {

namespace {

// Empty means not set: the folder is then worked out on each call.
QString g_programFolder;
QString g_userDataFolder;
QString g_copiesBelongTo;

// The notes of the per-user copies, in the per-user folder.
const char* const kCopiesFile = "Copies.ini";

QString withSlash(QString folder)
{
    // An empty folder stays empty; a slash added to it would turn "not set" into the root folder.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString executablePath()
{
    // Qt knows the application's path only once the application object exists; before that the
    // link in /proc gives it.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

bool isWritableDir(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

// Splits "Settings/SPEED.INI" into "Settings" and "SPEED.INI"; a name without a folder has no rest.
std::pair<QString, QString> splitFirst(const QString& relative)
{
    const qsizetype slash = relative.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {relative, QString()};
    return {relative.left(slash), relative.mid(slash + 1)};
}

// The name of a path inside the program folder relative to it; empty for any other path.
QString programRelative(const QString& path)
{
    if (path.isEmpty())
        return QString();
    // The closing slash keeps "/opt/prog2/a.ini" from passing as a file of "/opt/prog". It also
    // makes the program folder itself give an empty result.
    const QString folder = QDir::cleanPath(QFileInfo(ProgramFolder()).absoluteFilePath()) + QLatin1Char('/');
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return file.startsWith(folder) ? file.mid(folder.size()) : QString();
}

bool sameFile(const QString& a, const QString& b)
{
    // Compares the cleaned spellings only; symbolic links are not followed.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

QString writableProgramPath(const QString& relative);

struct Copies {
    QMutex mutex;
    // Program folder + folded program-relative name → what was installed under it when this program first
    // looked (size, date, content), so that a file installed anew while the program runs is not taken for
    // the one its copies were made from.
    QHash<QString, QString> installed;
};

Copies& copies()
{
    static Copies c;
    return c;
}

// The states without content are identities too: a copy noted with "none" becomes outdated once
// such a file is installed.
QString installedNow(const QString& relative)
{
    const QString path = ResolveCaseInsensitive(ProgramFolder() + relative);
    const QFileInfo info(path);
    if (!info.isFile())
        return QStringLiteral("none");
    const QByteArray content = FileContentStamp(path);
    if (content.isEmpty())
        return QStringLiteral("unreadable");
    return QString::number(info.size()) + QLatin1Char(' ') +
           QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(' ') +
           QString::fromLatin1(content);
}

// Under the lock of copies().
QString installedIdentity(const QString& relative)
{
    // The folder is part of the key, so identities cached for one program folder are not used
    // after SetProgramFolder names another.
    const QString key = ProgramFolder() + IniFoldCase(relative);
    auto it = copies().installed.find(key);
    if (it == copies().installed.end())
        it = copies().installed.insert(key, installedNow(relative));
    return *it;
}

bool isUsersData(const QString& relative)
{
    // Anything below "Data", in whatever case, is never noted as a copy and so never deleted by
    // retireCopies.
    return splitFirst(relative).first.compare(QLatin1String("Data"), Qt::CaseInsensitive) == 0;
}

QString userFolderPrefix()
{
    return QDir::cleanPath(QFileInfo(UserDataFolder()).absoluteFilePath()) + QLatin1Char('/');
}

// The per-user file `written` stands for the program folder's `relative`: noted with what it belongs to, the
// first time.
void noteCopy(const QString& relative, const QString& written, const QString& madeFor)
{
    // Lets through only files that really lie in the per-user folder. An empty name means the path
    // was outside the program folder.
    if (relative.isEmpty() || isUsersData(relative) || written.endsWith(QLatin1Char('/')) ||
        QFileInfo(written).isDir() ||
        !QDir::cleanPath(QFileInfo(written).absoluteFilePath()).startsWith(userFolderPrefix()))
        return;
    QMutexLocker lock(&copies().mutex);
    IniFile notes(UserDataFolder() + QLatin1String(kCopiesFile));
    // The first note stands. Refreshing it here would pass off an old copy as made from a newer
    // installation; NoteCopyWritten renews it after a write.
    if (notes.SectionExists(relative))
        return;
    // A copy depends on its installed namesake, on madeFor and on the file set by
    // SetCopiesBelongTo. Names differing only in case count once.
    QStringList belongs{relative};
    for (const QString& other : {madeFor, FromStoredPath(g_copiesBelongTo)})
        if (!other.isEmpty() && !belongs.contains(other, Qt::CaseInsensitive))
            belongs << other;
    for (const QString& made : belongs)
        notes.WriteString(relative, made, installedIdentity(made));
    if (!notes.UpdateFile())
        qWarning("%s: %s", qPrintable(notes.FileName()), qPrintable(notes.ErrorString()));
}

} // namespace

QString ProgramFolder()
{
    if (!g_programFolder.isEmpty())
        return g_programFolder;
    const QString exe = executablePath();
    return withSlash(exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath());
}

void SetProgramFolder(const QString& folder)
{
    g_programFolder = withSlash(folder);
}

QString UserDataFolder()
{
    if (!g_userDataFolder.isEmpty())
        return g_userDataFolder;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    QString folder = withSlash(base) + QStringLiteral("marlivox40/");
    const QString program = QFileInfo(executablePath()).completeBaseName();
    // A program with another base name gets a sub-folder built from its install path, so separate
    // installations don't share copies: one in /opt/x uses "programs/opt/x/" below the common
    // folder.
    if (!program.isEmpty() && program.compare(QStringLiteral("marlivox40"), Qt::CaseInsensitive) != 0) {
        const QFileInfo installed(ProgramFolder());
        // The canonical path makes a linked folder and its target agree, but is empty for a folder
        // that doesn't exist, hence the other form.
        const QString where = installed.exists() ? installed.canonicalFilePath() : installed.absoluteFilePath();
        folder += withSlash(QStringLiteral("programs") + QDir::cleanPath(where));
    }
    return folder;
}

void SetUserDataFolder(const QString& folder)
{
    g_userDataFolder = withSlash(folder);
}

QString AppDataFolder(const QString& sub)
{
    const QString program = ProgramFolder();
    const QString name = FromStoredPath(sub);
    if (name.isEmpty())
        return isWritableDir(program) ? program : UserDataFolder();
    const QString inProgram = ResolveCaseInsensitive(program + name);
    const QFileInfo info(inProgram);
    // An existing sub-folder is judged by its own permissions, a missing one by whether it could
    // be created in the program folder. Nothing is created here.
    if (info.exists() ? isWritableDir(inProgram) : isWritableDir(program))
        return withSlash(inProgram);
    return withSlash(ResolveCaseInsensitive(UserDataFolder() + name));
}

QString FromStoredPath(const QString& stored)
{
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // "C:\Settings\A.INI" becomes "/Settings/A.INI", which callers then treat as absolute;
    // "C:A.INI" becomes the relative "A.INI".
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() &&
        path.at(0).unicode() < 0x80)
        path.remove(0, 2);
    return path;
}

// Walks the path part by part, preferring the exact spelling and otherwise the first entry in name
// order that differs only in case. From the first part without a match on, the rest is kept as
// given: "/opt/app/SETTINGS/new.ini" becomes "/opt/app/Settings/new.ini" when only the folder
// exists. The result may therefore name a file still to be created.
QString ResolveCaseInsensitive(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'));
    QString resolved = absolute ? QStringLiteral("/") : QString();
    // Splitting an absolute path yields an empty first part, which the leading slash already
    // stands for.
    qsizetype i = absolute ? 1 : 0;
    for (; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const QString dir = resolved.isEmpty() ? QStringLiteral(".") : resolved;
        QString match;
        // Empty parts come from doubled or trailing slashes; accepting them keeps a trailing slash
        // in the result.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") ||
            QFileInfo::exists(dir + QLatin1Char('/') + part)) {
            match = part;
        } else {
            const QStringList entries = QDir(dir).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString& entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    match = entry;
                    break;
                }
            if (match.isEmpty())
                break;
        }
        if (!resolved.isEmpty() && !resolved.endsWith(QLatin1Char('/')))
            resolved += QLatin1Char('/');
        resolved += match;
    }
    if (i == (absolute ? 1 : 0))
        return path; // nothing matched
    for (; i < parts.size(); ++i) {
        if (!resolved.endsWith(QLatin1Char('/')))
            resolved += QLatin1Char('/');
        resolved += parts.at(i);
    }
    return resolved;
}

QString OnDiskPath(const QString& path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(ResolveCaseInsensitive(path)).absoluteFilePath());
}

QString ProgramPath(const QString& relative)
{
    const QString name = FromStoredPath(relative);
    if (QDir::isAbsolutePath(name))
        return ResolveCaseInsensitive(name);
    // Order of preference: the file at the writable place, then the installed one. If neither
    // exists, the writable place is returned, so the caller can create the file there.
    const QString writable = writableProgramPath(relative);
    if (QFileInfo::exists(writable))
        return writable;
    const QString inProgram = ResolveCaseInsensitive(ProgramFolder() + name);
    if (QFileInfo::exists(inProgram))
        return inProgram;
    return writable;
}

QString WritableProgramPath(const QString& relative)
{
    const QString path = writableProgramPath(relative);
    const QString name = FromStoredPath(relative);
    // Noted before the caller writes, while the path is handed out. Absolute names are outside
    // this scheme.
    if (!QDir::isAbsolutePath(name))
        noteCopy(name, path, QString());
    return path;
}

namespace {

// Only works out the place. The lookups in ProgramPath and ReadablePath use this one because
// reading must leave no note; WritableProgramPath adds the note.
QString writableProgramPath(const QString& relative)
{
    const QString name = FromStoredPath(relative);
    if (QDir::isAbsolutePath(name))
        return ResolveCaseInsensitive(name);
    // Only the first folder decides: "Settings/Sub/A.INI" asks AppDataFolder for "Settings" and
    // appends "Sub/A.INI".
    const auto [sub, rest] = splitFirst(name);
    // The second test tells "Data" from "Data/", whose rest is empty too but which the last line
    // handles as a folder.
    if (rest.isEmpty() && !name.contains(QLatin1Char('/'))) {
        // A file right in the program folder ("SPRACHE.INI") or a sub-folder named alone ("Data").
        const QString inProgram = ResolveCaseInsensitive(ProgramFolder() + name);
        if (QFileInfo(inProgram).isDir())
            return AppDataFolder(name);
        return ResolveCaseInsensitive(AppDataFolder(QString()) + name);
    }
    return ResolveCaseInsensitive(AppDataFolder(sub) + rest);
}

} // namespace

QString WritablePath(const QString& path, const QString& madeFor)
{
    const QString writable = WritableUserFilePath(path);
    // WritableUserFilePath returns the caller's own string when nothing is diverted, so a plain
    // comparison is enough here.
    if (writable != path)
        noteCopy(programRelative(path), writable, programRelative(madeFor));
    return writable;
}

QString WritableUserFilePath(const QString& path)
{
    const QString relative = programRelative(path);
    if (relative.isEmpty())
        return path;
    const QString writable = writableProgramPath(relative);
    // Keeps the caller's spelling when both name the same file; WritablePath relies on that to see
    // that no copy is involved.
    return sameFile(writable, path) ? path : writable;
}

QString ReadablePath(const QString& path)
{
    const QString relative = programRelative(path);
    if (relative.isEmpty())
        return path;
    const QString writable = writableProgramPath(relative);
    // The per-user copy counts only once it exists; until then the installed file is read.
    return QFileInfo::exists(writable) && !sameFile(writable, path) ? writable : path;
}

void SetCopiesBelongTo(const QString& relative)
{
    // Kept in stored form and converted at each use. Set it before RetireOutdatedCopies, which
    // records this file's identity for InstalledAsAtStart.
    g_copiesBelongTo = relative;
}

namespace {

// Under the lock of copies(): removes each copy noted with anything that `installed` tells otherwise now.
void retireCopies(const std::function<QString(const QString&)>& installed)
{
    const QString folder = UserDataFolder();
    IniFile notes(folder + QLatin1String(kCopiesFile));
    for (const QString& relative : notes.ReadSections()) {
        const QString copy = ResolveCaseInsensitive(folder + relative);
        // A copy that is already gone counts as outdated, so its note is cleared as well.
        bool outdated = !QFileInfo(copy).isFile();
        // One differing file is enough, and after it the remaining identities are not computed.
        for (const QString& made : notes.ReadSection(relative))
            outdated = outdated || notes.ReadString(relative, made) != installed(made);
        if (!outdated)
            continue;
        if (QFileInfo(copy).isFile() && !QFile::remove(copy)) {
            qWarning("%s: the copy of an earlier installation cannot be removed", qPrintable(copy));
            // The note stays, so the next run over the notes tries the removal again.
            continue;
        }
        notes.EraseSection(relative);
    }
    if (!notes.UpdateFile())
        qWarning("%s: %s", qPrintable(notes.FileName()), qPrintable(notes.ErrorString()));
}

} // namespace

void RetireOutdatedCopies()
{
    // Taken here because installedIdentity and retireCopies expect the lock to be held and don't
    // take it themselves.
    QMutexLocker lock(&copies().mutex);
    // A start: what is installed is looked at anew.
    copies().installed.clear();
    retireCopies(installedIdentity);
    // The copies made from here on belong to what is installed now.
    if (!g_copiesBelongTo.isEmpty())
        installedIdentity(FromStoredPath(g_copiesBelongTo));
}

bool InstalledAsAtStart()
{
    if (g_copiesBelongTo.isEmpty())
        return true;
    const QString relative = FromStoredPath(g_copiesBelongTo);
    QMutexLocker lock(&copies().mutex);
    // Compares the cached identity with a fresh look at the disk. If nothing was cached yet, the
    // first call caches the present state and the answer is true.
    return installedIdentity(relative) == installedNow(relative);
}

void RetireCopiesOfReplacedInstallation()
{
    QMutexLocker lock(&copies().mutex);
    // Looks at the disk instead of the cache and leaves the cache alone, so copies noted later in
    // this run still carry the older identity and are retired at the next start.
    retireCopies(installedNow);
}

// To be called after a per-user file was written: its content now stems from the installation this
// run works with, so its note is brought up to that. Files without a note stay without one.
void NoteCopyWritten(const QString& path)
{
    const QString user = userFolderPrefix();
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!file.startsWith(user))
        return;
    const QString relative = file.mid(user.size());
    // The notes' own file is no copy (and written under the lock).
    if (relative.compare(QLatin1String(kCopiesFile), Qt::CaseInsensitive) == 0)
        return;
    // The mutex is not recursive, so the notes' own file has to be turned away before this point.
    QMutexLocker lock(&copies().mutex);
    IniFile notes(user + QLatin1String(kCopiesFile));
    if (!notes.SectionExists(relative))
        return;
    for (const QString& made : notes.ReadSection(relative))
        if (notes.ReadString(relative, made) != installedIdentity(made))
            notes.WriteString(relative, made, installedIdentity(made));
    if (!notes.UpdateFile())
        qWarning("%s: %s", qPrintable(notes.FileName()), qPrintable(notes.ErrorString()));
}

} // namespace mx
