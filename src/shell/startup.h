#pragma once
// Program start: runtime mode, language, translation table, splash, the main window and the message loop.
// main() only calls RunProgram.

#include <functional>
#include <memory>

class QUrl;

namespace mx {

class TInfoDlg;

// Creates the application, runs it and returns its exit code. The environment variable MX_EXIT_AFTER_MS=<n>
// stops a run and ends the message loop n ms after the run the launch asked for started, or after the launch
// when it asked for none (smoke tests).
int RunProgram(int argc, char** argv);

// Reads the language index from "SPRACHE.INI", builds the translation table and installs Qt's own texts of
// that language.
void InitLanguage();

// Qt's catalogue for the language index (German, French; English needs none), replacing one installed
// before. False when there is none to install or the system has no such catalogue.
bool InstallQtTranslations(int language);

// Runs a tool chosen by the executable's name as the program (MX_EXIT_AFTER_MS ends it too), with the keys of
// its fields and lists as in the editor (WatchViewKeys).
int RunToolMode(const std::function<int()>& tool);

// Runtime mode from the executable's file name (anything but the editor's name is a compiled program).
void DetectRuntimeMode();

// User messages as modal message boxes; during a run (InstallRunMessages) as boxes that are not modal.
void InstallMessageBoxes();

// The help viewer: the help file is handed to the desktop's handler for its type (never to a shell); a missing
// file gives a message instead. `open` defaults to QDesktopServices::openUrl. A help request from a title bar
// reaches only the window that asked.
void InstallHelpViewer(std::function<bool(const QUrl&)> open = {});

// The start-up splash with "TITEL.BMP" from the program folder, shown and painted at once; nothing in runtime
// mode.
std::unique_ptr<TInfoDlg> ShowSplash();

// The about box with "titel.bmp" from the program folder (not shown).
std::unique_ptr<TInfoDlg> CreateAboutBox();

// The code the program ends with once its main window closed and the e-mails it waits for went (18 after an
// update was started). Given after the close: an end already asked for gets the code.
void SetProgramEndCode(int code);

// MX_EXIT_AFTER_MS as a positive number of milliseconds, or 0 when unset or not a positive number.
int ExitAfterMs();

} // namespace mx
