#pragma once
// Pieces the file, recorder, program-start, time and sound components share: file names as the host sees
// them, the loudspeaker mark and the one report per run of a file that could not be written. Marks, page
// tails and the pin-count check are the analog family's (components/analog/analog_common.h).

#include <QString>

#include "core/grundbt.h"

class QPainter;

namespace mx::files {

// The loudspeaker of the sound components: a 10 x 20 box and a cone, pen width 2.
void DrawSpeaker(QPainter& canvas, const TIOBauteil& c);

// A stored name (Windows separators, maybe a drive) as a host path.
QString HostPath(const AnsiString& stored);
// The file part of a stored name, without its folder ("\" and "/" both separate).
AnsiString FilePart(const AnsiString& stored);
// ResolveDataFile as a stored name.
AnsiString ResolvedName(const AnsiString& stored);
// The stored name a component writes to: a name whose folder exists stays as it is; any other name (no
// folder, a folder of another machine such as "C:\Daten\") becomes ResolvedName, so a new file lands in the
// running program's Data folder (the per-user one when the program folder is read-only). A file inside a
// read-only program folder (a compiled program's own "Data\...") is written in its per-user place
// (WritablePath).
AnsiString WritableName(const AnsiString& stored);

// Creates the program's data folder when `path` lies in it and the folder does not exist yet: a fresh
// program folder has none, and a component that writes there makes it when it first needs it. Other folders
// are left alone (a missing folder named by the user is not invented).
void MakeDataFolderFor(const QString& path);

// A file failure during a run is told once per run: the first failure after Arm() is told, the others until
// the next Arm() are dropped. Report() shows a message that does not hold the run (ShowRunMessage), naming the
// component, what failed, the file and why (FileMessageText).
class RunReport {
public:
    void Arm() { m_shown = false; }
    void Report(const TIOBauteil& who, const QString& what, const QString& file, const QString& why = {});
    bool Shown() const { return m_shown; }

private:
    bool m_shown = false;
};

} // namespace mx::files
