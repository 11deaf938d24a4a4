#include "components/files/files_common.h"

#include <QDir>
#include <QFileInfo>

#include "components/analog/analog_common.h"
#include "core/colors.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx::files {

void DrawSpeaker(QPainter& canvas, const TIOBauteil& c)
{
    const TColor ink = analog::MarkInk(c);
    analog::DrawMarkLine(canvas, c, {{-15, -10}, {-5, -10}, {-5, 10}, {-15, 10}, {-15, -10}}, 2, ink);
    analog::DrawMarkLine(canvas, c, {{-5, -10}, {10, -22}, {10, 22}, {-5, 10}}, 2, ink);
}

QString HostPath(const AnsiString& stored)
{
    return FromStoredPath(AnsiToQ(stored));
}

AnsiString FilePart(const AnsiString& stored)
{
    const std::size_t cut = stored.find_last_of("\\/:");
    return cut == AnsiString::npos ? stored : stored.substr(cut + 1);
}

AnsiString ResolvedName(const AnsiString& stored)
{
    return QToAnsi(ResolveDataFile(stored));
}

AnsiString WritableName(const AnsiString& stored)
{
    // A folder that is there (a relative one from the project's folder, the current one) keeps the name.
    const QString path = HostPath(stored);
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const bool folderThere = cut >= 0 && QFileInfo(ResolveCaseInsensitive(path.left(cut + 1))).isDir();
    const QString target = folderThere ? ResolveCaseInsensitive(path) : ResolveDataFile(stored);
    // A file of a read-only program folder (a compiled program's own Data) is written in its per-user place,
    // and stays there as the user's when the program is installed anew.
    const QString writable = WritableUserFilePath(target);
    if (writable != target)
        return QToAnsi(writable);
    return folderThere ? stored : QToAnsi(target);
}

void MakeDataFolderFor(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        return;
    if (QDir::cleanPath(folder) == QDir::cleanPath(AppDataFolder(QStringLiteral("Data"))))
        QDir().mkpath(folder);
}

void RunReport::Report(const TIOBauteil& who, const QString& what, const QString& file, const QString& why)
{
    if (m_shown)
        return;
    m_shown = true;
    ShowRunMessage(FileMessageText(ReporterName(who), what, file, why), QString(), MB_OK | MB_ICONERROR);
}

} // namespace mx::files
