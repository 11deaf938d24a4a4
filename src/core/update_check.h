#pragma once
// What the update dialog reads from the update server's listing, and the maker's Internet addresses.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace mx {

// The setup program of an edition: 0 "Marlivox40-Basic(Update).exe", 1 Standard, 2 Full.
QString UpdateFileName(int edition);

struct UpdateListing {
    bool found = false;
    QDate date;
    qint64 size = 0;
};

// The first line containing `fileName` (compared in lower case), in the MS-DOS style of FTP listings: month in
// characters 1–2, day 4–5, two-digit year 7–8 (20YY), the size from character 25 up to the file name (its
// first word, when the update's name sits inside a longer name). A matching line whose date or size is not a
// number counts as not found.
UpdateListing FindUpdateInListing(const QStringList& lines, const QString& fileName);

// The update date has no time of day: an update of the program file's own day is not newer.
bool UpdateIsNewerThan(const QDate& update, const QDateTime& program);

// The maker's Internet addresses: "Settings/Internet.ini".
inline constexpr const char* kInternetSettingsFile = "Settings/Internet.ini";

// Section [Update]: Host (none by default: a search then cannot connect), Port (21), User and Password (the
// server's update account by default).
struct UpdateServerSettings {
    QString host;
    int port = 21;
    QString user;
    QString password;
};
UpdateServerSettings LoadUpdateServerSettings();
// Section [Forum], key URL: the user forum's web address; empty when none is set.
QString ForumAddress();

} // namespace mx
