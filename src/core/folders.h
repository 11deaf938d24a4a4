#pragma once
// Program-wide folders, the look-up of data files that components name, file-name cleaning, the temporary
// folder, web colours, the companion web server's data folder and the help viewer.

#include <functional>

#include <QString>

#include "platform/paths.h"
#include "platform/types.h"

namespace mx {

// ProgramFolder() / SetProgramFolder() come from platform/paths.h.

// The folder of the project last opened or saved (may be empty).
QString ProjectFolder();
void SetProjectFolder(const QString& folder);

// The editor's executable; a copy of it under any other name runs as a compiled stand-alone program.
inline constexpr const char* kEditorExecutableName = "marlivox40";

// A compiled stand-alone program runs in runtime mode: no help, no editing.
bool IsRuntimeMode();
void SetRuntimeMode(bool runtime);

// Adds the trailing separator ('/'; a trailing '\' of a stored name also counts); an empty path stays empty.
QString IncludeBackslash(const QString& path);

// The user's private temporary folder (<system temp>/marlivox40-<uid>/, created with mode 0700), with a
// trailing
// '/'. Throws std::system_error when it cannot be made or is not the user's own.
QString GetTempFolder();
// Copies a file into the temporary folder under its own name, replacing an older copy; false when it failed.
bool CopyToTempFolder(const QString& file);
// Copies the help file "Marlivox40.CHM" from the program folder into the temporary folder.
bool CopyHelpToTemp();

inline constexpr const char* kHelpFileName = "Marlivox40.CHM";
inline constexpr int kHelpContextCommand = 15; // the viewer's "open topic by context number"
inline constexpr int kHelpContentsTopic = 1000;
inline constexpr int kHelpContentsCommand = 1; // the viewer's "show the table of contents"

using HelpViewer = std::function<int(const QString& file, int command, int topic)>;
// Installs the help viewer (an empty function removes it) and returns the previous one.
HelpViewer SetHelpViewer(HelpViewer viewer);
bool HtmlHelpAvailable();
// The viewer's result, or 0 without a viewer.
int CallHtmlHelp(const QString& file, int command, int data);
// Opens the help at a topic (0: the contents page) from a fresh copy in the temporary folder; nothing in
// runtime mode.
void ShowHelpTopic(int topic);

// The file a component's stored name means, looked up by its file part first: a copy in the program's "Data"
// folder (the per-user one first), then a copy beside the project (in a compiled program: beside the
// program, where the compiler put it), then the name as given (a relative one from the project folder, then
// the current folder); names match case-insensitively. Found nowhere: the "Data" folder + file part, for the
// caller to report missing or to create.
QString ResolveDataFile(const QString& name);
QString ResolveDataFile(const AnsiString& name);
inline QString ResolveDataFile(const char* name)
{
    return ResolveDataFile(QString::fromUtf8(name));
}
// The file a run (and the compiler's copying) uses for a stored name: ResolveDataFile's when that one exists,
// else the name as given, so a program on the PATH, a web address or a file still missing goes on as the user
// typed it. Reading a project never replaces the stored name by either.
QString FoundDataFile(const AnsiString& name);

// Replaces \ / : * ? " < > | by '_'; every other character stays.
QString MakeValidFileName(const QString& text);
AnsiString MakeValidFileName(const AnsiString& text);
inline QString MakeValidFileName(const char* text)
{
    return MakeValidFileName(QString::fromUtf8(text));
}

// "#RRGGBB" of a colour value 0x00BBGGRR; a system colour (negative) gives "#ECE9D8".
QString ColorToHtml(TColor color);

// The companion web server's data folder: <shared data folder>/MxWebServer10/.
QString WebServerDataFolder();

} // namespace mx
