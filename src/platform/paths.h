#pragma once
// Program folder and path rules. Stored names are Windows paths ("Data\x.txt", "C:\Mess\a.txt") and the
// program mixes the case of one file's name ("SPEED.INI"/"Speed.ini"); on Linux both must still find the
// file. Folders returned here end with '/'.

#include <QString>

namespace mx {

// The executable's folder.
QString ProgramFolder();
// Overrides the program folder (tests and tools); an empty text returns to the executable's folder.
void SetProgramFolder(const QString& folder);

// The per-user folder that takes the place of a read-only program folder: ~/.local/share/marlivox40/ for the
// editor, ~/.local/share/marlivox40/programs/<program folder>/ for a compiled program (its settings must not
// mix with the editor's, nor its circuit and states with another compiled program's of the same name:
// "/opt/anlage/" gives ".../programs/opt/anlage/").
QString UserDataFolder();
// Overrides the per-user folder (tests); an empty text returns to the default.
void SetUserDataFolder(const QString& folder);

// The folder where the program keeps and writes the sub-folder ("Settings", "Data", ...): the program
// folder's sub-folder when it (or, while it does not exist, the program folder) is writable, else the
// per-user one. The folder is not created.
QString AppDataFolder(const QString& sub);

// Windows-style stored name → Linux path: '\' becomes '/' and a drive prefix "C:" is dropped.
QString FromStoredPath(const QString& stored);

// The path as written when it exists; else each component is matched case-insensitively against the existing
// entries, as far as they match ("settings/speed.ini" finds "Settings/SPEED.INI"). Components beyond the last
// match stay as written, so a new file lands in the existing folder of another case.
QString ResolveCaseInsensitive(const QString& path);

// A file's path as the user should see it (titles, recent files, messages): absolute, with each existing
// component in its case on disk; the parts that do not exist stay as written. Never folded to one case: on
// this system two names that differ in case are two files.
QString OnDiskPath(const QString& path);

// A program-relative Windows-style name ("Settings\SPEED.INI", "Makros\TTL") to read: the per-user copy when
// the sub-folder moved there and the file exists in it, else the program folder's, else where it would be
// written. An absolute name is only resolved case-insensitively.
QString ProgramPath(const QString& relative);
// Where a program-relative name is written: in AppDataFolder() of its first component.
QString WritableProgramPath(const QString& relative);

// Where a file named by its full path is written: a file inside the program folder goes where its
// program-relative name is written (WritableProgramPath: the per-user folder when that part of the program
// folder is read-only); any other path stays as it is. `madeFor`: a file of the program folder the copy
// belongs to as well (a run-state file's project), see RetireOutdatedCopies.
QString WritablePath(const QString& path, const QString& madeFor = QString());
// As WritablePath, for a file the circuit writes (a file writer's, a sampler's): the user's data wherever it
// lies, never noted and so never retired (RetireOutdatedCopies).
QString WritableUserFilePath(const QString& path);
// Where such a file is read: the per-user copy of a file inside the program folder when it exists
// (ProgramPath), else the path itself.
QString ReadablePath(const QString& path);

// A per-user copy (a file written in the per-user folder in place of the program folder's) belongs to what
// was installed when it was made: the program folder's file it stands for (absent or not) and, in a compiled
// program, the installed comp.mod (`SetCopiesBelongTo`); a run-state file to its project too. Each is noted,
// with the installed file's size, date and content, in the per-user folder's "Copies.ini" when the program
// first asks where to write the copy. The files the circuit's writers put in "Data/", or anywhere through
// WritableUserFilePath, are the user's: not noted, never retired.
// The program, in a compiled program with every copy belonging to its comp.mod.
void SetCopiesBelongTo(const QString& relative);
// At start-up, before anything is read: a copy of which anything it belongs to is installed newer or
// different now goes, so that the installed file is read (a compiled program installed anew runs the circuit
// and starts from the states installed with it).
void RetireOutdatedCopies();

} // namespace mx
