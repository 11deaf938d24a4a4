#pragma once
// Names of the Y(t) recorder's automatic saves: "<prefix>.GRF" when the file is overwritten each time, else
// "<prefix> <short date> <long time>.GRF", always inside the program's data folder.
//
// The prefix is the user's text from the element's page, so the whole name is cleaned: every ":" becomes "."
// (as the file names have always looked), then path separators and the other characters no file name may hold
// become "_" and control characters are dropped. A name cannot leave the data folder.

#include <QDateTime>
#include <QString>

namespace mx {

// The file name without folder; empty when the prefix is empty (no automatic save).
QString RecorderAutoSaveFileName(const QString& prefix, bool overwrite, const QDateTime& now);

// The full path in `dataFolder` (default: the program's writable "Data" folder); empty when the prefix is
// empty or the name would not lie directly in that folder.
QString RecorderAutoSavePath(const QString& prefix, bool overwrite, const QDateTime& now,
                             const QString& dataFolder = QString());

} // namespace mx
