/*
 * Builds the names and full paths of automatic saves. A name is put together from prefix, optional
 * date and time, and extension, and is then cleaned as a whole; the path step joins it to a folder
 * and refuses what would not lie directly in it. The recorder functions chain both steps with
 * their own extension. An empty string means "no save" at each stage, so callers test for it
 * before writing.
 */
#include "instruments/autosave_name.h"

#include <QDir>
#include <QFileInfo>

#include "core/folders.h"
#include "core/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

QString AutoSaveFileName(const QString& prefix, const QString& extension, bool overwrite, const QDateTime& now,
                         bool timeDots)
{
    if (overwrite && prefix.isEmpty())
        return QString();
    QString name = prefix;
    if (!overwrite) {
        const QString date = AnsiToQ(DateText(now, 0));
        QString time = AnsiToQ(TimeOfDayText(true, now, now.time().msecsSinceStartOfDay() / 1000));
        // Has to happen before MakeValidFileName, which would turn the colons into "_" first and
        // leave nothing for the replacement further down: 14:07:09 becomes 14.07.09 with
        // `timeDots` and 14_07_09 without.
        if (timeDots)
            time.replace(QLatin1Char(':'), QLatin1Char('.'));
        name += QLatin1Char(' ') + MakeValidFileName(date) + QLatin1Char(' ') + MakeValidFileName(time);
    }
    name += extension;
    name.replace(QLatin1Char(':'), QLatin1Char('.'));
    name = MakeValidFileName(name);
    QString clean;
    clean.reserve(name.size());
    for (QChar c : name)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
            clean += c;
    return clean;
}

QString AutoSaveFolderPath(const QString& name, const QString& dataFolder)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return QString();
    const QString folder = dataFolder.isEmpty() ? AppDataFolder(QStringLiteral("Data")) : dataFolder;
    const QString path = QDir(folder).filePath(name);
    // Belt and braces: the cleaned name must resolve to an entry directly in the folder.
    if (QFileInfo(path).absoluteDir() != QDir(QFileInfo(folder).absoluteFilePath()))
        return QString();
    return path;
}

QString RecorderAutoSaveFileName(const QString& prefix, bool overwrite, const QDateTime& now)
{
    if (prefix.isEmpty())
        return QString();
    return AutoSaveFileName(prefix, QStringLiteral(".GRF"), overwrite, now);
}

QString RecorderAutoSavePath(const QString& prefix, bool overwrite, const QDateTime& now,
                             const QString& dataFolder)
{
    return AutoSaveFolderPath(RecorderAutoSaveFileName(prefix, overwrite, now), dataFolder);
}

} // namespace mx
