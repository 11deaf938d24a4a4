#pragma once
// Names of automatic saves (the Y(t) recorder's ".GRF" files, the pen plotter's pictures): "<prefix>.<ext>"
// when the file is overwritten each time, else "<prefix> <short date> <long time>.<ext>", always inside the
// program's data folder.
//
// The prefix is the user's text from the element's page, so the whole name is cleaned: every ":" becomes "."
// (as the file names have always looked), then path separators and the other characters no file name may hold
// become "_" and control characters are dropped. A name cannot leave the data folder.

#include <QDateTime>
#include <QString>

namespace mx {

// The file name without folder. With `overwrite` an empty prefix gives an empty name (no automatic save).
// `extension` includes its dot. With `timeDots` the time's ":" become "." ("14.07.09"), else "_".
QString AutoSaveFileName(const QString& prefix, const QString& extension, bool overwrite, const QDateTime& now,
                         bool timeDots = false);

// The full path of a cleaned name in `dataFolder` (default: the program's writable "Data" folder); empty when
// the name is empty or would not lie directly in that folder.
QString AutoSaveFolderPath(const QString& fileName, const QString& dataFolder = QString());

// The recorder's ".GRF" names; an empty prefix gives no name at all.
QString RecorderAutoSaveFileName(const QString& prefix, bool overwrite, const QDateTime& now);
QString RecorderAutoSavePath(const QString& prefix, bool overwrite, const QDateTime& now,
                             const QString& dataFolder = QString());

} // namespace mx
