#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace mx {

namespace {

QString g_programFolder;
QString g_userDataFolder;

QString withSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString executablePath()
{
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
    const QString folder = QDir::cleanPath(QFileInfo(ProgramFolder()).absoluteFilePath()) + QLatin1Char('/');
    const QString file = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return file.startsWith(folder) ? file.mid(folder.size()) : QString();
}

bool sameFile(const QString& a, const QString& b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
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
    if (!program.isEmpty() && program.compare(QStringLiteral("marlivox40"), Qt::CaseInsensitive) != 0)
        folder += program + QLatin1Char('/');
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
    if (info.exists() ? isWritableDir(inProgram) : isWritableDir(program))
        return withSlash(inProgram);
    return withSlash(ResolveCaseInsensitive(UserDataFolder() + name));
}

QString FromStoredPath(const QString& stored)
{
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter() &&
        path.at(0).unicode() < 0x80)
        path.remove(0, 2);
    return path;
}

QString ResolveCaseInsensitive(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'));
    QString resolved = absolute ? QStringLiteral("/") : QString();
    qsizetype i = absolute ? 1 : 0;
    for (; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        const QString dir = resolved.isEmpty() ? QStringLiteral(".") : resolved;
        QString match;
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
    const QString writable = WritableProgramPath(relative);
    if (QFileInfo::exists(writable))
        return writable;
    const QString inProgram = ResolveCaseInsensitive(ProgramFolder() + name);
    if (QFileInfo::exists(inProgram))
        return inProgram;
    return writable;
}

QString WritableProgramPath(const QString& relative)
{
    const QString name = FromStoredPath(relative);
    if (QDir::isAbsolutePath(name))
        return ResolveCaseInsensitive(name);
    const auto [sub, rest] = splitFirst(name);
    if (rest.isEmpty() && !name.contains(QLatin1Char('/'))) {
        // A file right in the program folder ("SPRACHE.INI") or a sub-folder named alone ("Data").
        const QString inProgram = ResolveCaseInsensitive(ProgramFolder() + name);
        if (QFileInfo(inProgram).isDir())
            return AppDataFolder(name);
        return ResolveCaseInsensitive(AppDataFolder(QString()) + name);
    }
    return ResolveCaseInsensitive(AppDataFolder(sub) + rest);
}

QString WritablePath(const QString& path)
{
    const QString relative = programRelative(path);
    if (relative.isEmpty())
        return path;
    const QString writable = WritableProgramPath(relative);
    return sameFile(writable, path) ? path : writable;
}

QString ReadablePath(const QString& path)
{
    const QString relative = programRelative(path);
    if (relative.isEmpty())
        return path;
    const QString writable = WritableProgramPath(relative);
    return QFileInfo::exists(writable) && !sameFile(writable, path) ? writable : path;
}

} // namespace mx
