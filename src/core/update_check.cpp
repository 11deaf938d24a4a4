/*
 * Picks one program out of an FTP directory listing by name, reads its date and size from fixed
 * columns, and decides whether it is later than the installed program file. The server and forum
 * addresses come from the same settings file, opened anew on each call. No function keeps state:
 * the name from UpdateFileName suits FindUpdateInListing, and the date found there suits
 * UpdateIsNewerThan.
 */
#include "core/update_check.h"

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace mx {

QString UpdateFileName(int edition)
{
    // Any edition other than 0 and 1 gets the full version's name, not just 2.
    switch (edition) {
    case 0:
        return QStringLiteral("Marlivox40-Basic(Update).exe");
    case 1:
        return QStringLiteral("Marlivox40-Standard(Update).exe");
    default:
        return QStringLiteral("Marlivox40-Full(Update).exe");
    }
}

UpdateListing FindUpdateInListing(const QStringList& lines, const QString& fileName)
{
    UpdateListing out;
    const QString name = fileName.toLower();
    for (const QString& line : lines) {
        const int at = int(line.toLower().indexOf(name));
        if (at < 0)
            continue;
        bool okM = false, okD = false, okY = false, okS = false;
        // A line beginning "04-17-23" gives month 4, day 17 and year 23, hence 17 April 2023.
        const int month = line.mid(0, 2).toInt(&okM);
        const int day = line.mid(3, 2).toInt(&okD);
        const int year = line.mid(6, 2).toInt(&okY);
        // A longer name that contains the update's name puts its own beginning before it: the size is the
        // first word of that text.
        const QString sizeText = at > 24 ? line.mid(24, at - 24).trimmed().section(QLatin1Char(' '), 0, 0) : QString();
        // An empty text or a word such as "<DIR>" fails the conversion, so okS stays false and the
        // entry counts as not found.
        const qint64 size = sizeText.toLongLong(&okS);
        const QDate date(2000 + year, month, day);
        if (okM && okD && okY && okS && date.isValid() && size >= 0) {
            out.found = true;
            out.date = date;
            out.size = size;
        }
        return out; // the first matching line decides
    }
    return out;
}

bool UpdateIsNewerThan(const QDate& update, const QDateTime& program)
{
    // The update counts from midnight: one dated 17 April is newer than a program of 16 April
    // 23:59, but not than one of 17 April 00:00.
    return QDateTime(update, QTime(0, 0)) > program;
}

UpdateServerSettings LoadUpdateServerSettings()
{
    IniFile ini(WritableProgramPath(QLatin1String(kInternetSettingsFile)));
    UpdateServerSettings s;
    const QString section = QStringLiteral("Update");
    s.host = ini.ReadString(section, QStringLiteral("Host"), QString()).trimmed();
    s.port = ini.ReadInteger(section, QStringLiteral("Port"), 21);
    s.user = ini.ReadString(section, QStringLiteral("User"), QStringLiteral("Software-Update"));
    s.password = ini.ReadString(section, QStringLiteral("Password"), QStringLiteral("KLORIN73"));
    return s;
}

QString ForumAddress()
{
    IniFile ini(WritableProgramPath(QLatin1String(kInternetSettingsFile)));
    return ini.ReadString(QStringLiteral("Forum"), QStringLiteral("URL"), QString()).trimmed();
}

} // namespace mx
