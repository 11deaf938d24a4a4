/*
 * Hands a table's text to another program by way of a temporary file. ExportTableText names the
 * file, writes it, narrows its permissions to the owner and then launches either the command
 * configured for the target or, without one, the desktop's default application for the file type.
 * ExportCommandFor only builds that command from the settings file and starts nothing. Failures of
 * writing and of launching are both reported to the user and come back as false.
 */
#include "instruments/table_export.h"

#include <atomic>

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include "core/folders.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"

namespace mx {

namespace {

QString sectionOf(ExportTarget target)
{
    switch (target) {
    case ExportTarget::Spreadsheet:
        return QStringLiteral("Excel");
    case ExportTarget::WordProcessor:
        return QStringLiteral("Word");
    case ExportTarget::TextEditor:
        break;
    }
    // Reached by TextEditor through the break, and by a value outside the enumeration.
    return QStringLiteral("Notepad");
}

// The spreadsheet gets the TAB-separated text under the name its type has; the others plain text.
QString suffixOf(ExportTarget target)
{
    return target == ExportTarget::Spreadsheet ? QStringLiteral(".tsv") : QStringLiteral(".txt");
}

QString newPrivateFile(ExportTarget target)
{
    // The process id keeps running instances apart, the time keeps a reused id apart, and the
    // counter separates two exports within the same millisecond.
    static std::atomic<int> counter{0};
    return GetTempFolder() + QStringLiteral("Table-%1-%2-%3%4")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QDateTime::currentMSecsSinceEpoch())
                                 .arg(++counter)
                                 .arg(suffixOf(target));
}

} // namespace

// An empty program in the result means that no command is configured; the caller then ignores the
// arguments, and with them the template.
ExportCommand ExportCommandFor(ExportTarget target, const QString& file, const QString& templatePath)
{
    const IniFile ini(ProgramPath(QString::fromLatin1(kExportSettingsFile)));
    const QStringList words =
        QProcess::splitCommand(ini.ReadString(sectionOf(target), QStringLiteral("Command")));
    ExportCommand command;
    if (words.isEmpty())
        return command;
    command.program = words.first();
    bool fileGiven = false;
    // Placeholders count only as whole words: "prog /t %t %f" without a template gives "/t" and
    // the file, while "/f:%f" passes unchanged and the file is appended after it.
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& w = words[i];
        if (w == QLatin1String("%f")) {
            command.arguments << file;
            fileGiven = true;
        } else if (w == QLatin1String("%t")) {
            if (!templatePath.isEmpty())
                command.arguments << templatePath;
        } else {
            command.arguments << w;
        }
    }
    if (!fileGiven)
        command.arguments << file;
    return command;
}

bool ExportTableText(ExportTarget target, const QByteArray& text, const QString& templatePath, const QString& who)
{
    QString file;
    QString error;
    try {
        file = newPrivateFile(target);
    } catch (const std::exception& e) {
        // The temporary folder itself is unusable: the message names it.
        error = QString::fromLocal8Bit(e.what());
        file = QDir::tempPath();
    }
    // An error from the naming step skips the write, so the folder put into file is only shown in
    // the message.
    if (!error.isEmpty() || !WriteFileAtomically(file, text, &error)) {
        ShowRunMessage(FileMessageText(who,
                                       Lang3Q("Die Datei kann nicht geschrieben werden:", "The file cannot be written:",
                                              "Impossible d'écrire dans le fichier :"),
                                       file, error),
                       QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const ExportCommand command = ExportCommandFor(target, file, templatePath);
    // True means only that the launch succeeded. The program runs on independently and may read
    // the file later, so the file is left in place.
    const bool started = command.program.isEmpty()
                             ? QDesktopServices::openUrl(QUrl::fromLocalFile(file))
                             : QProcess::startDetached(command.program, command.arguments);
    if (!started) {
        // Without a configured program the message names the file type instead, such as "tsv".
        const QString program = command.program.isEmpty() ? QFileInfo(file).suffix() : command.program;
        ShowRunMessage(ProgramNotStartedText(who, program), QString(), MB_OK | MB_ICONERROR);
    }
    return started;
}

} // namespace mx
