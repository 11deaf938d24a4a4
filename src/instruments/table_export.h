#pragma once
// Hands a table's text to a spreadsheet, a word processor or a text editor. The text goes into a private file
// in the user's temporary folder, which is then opened by the command configured in "Settings/Export.ini"
// (section "Excel", "Word" or "Notepad", key "Command": a program and its arguments, quoted like a command
// line but never run through a shell; the argument "%f" stands for the file, "%t" for the template, which is
// left out when there is none; without "%f" the file comes last). Without a command the desktop's
// application for the file's type opens it. A template is only ever passed as one argument.

#include <QString>
#include <QStringList>

namespace mx {

enum class ExportTarget { Spreadsheet, WordProcessor, TextEditor };

inline constexpr const char* kExportSettingsFile = "Settings\\Export.ini";

struct ExportCommand {
    QString program; // empty: the desktop's application
    QStringList arguments;
};

// The command for a target with its placeholders filled in.
ExportCommand ExportCommandFor(ExportTarget target, const QString& file, const QString& templatePath);

// Writes the text into a new private file and opens it. False (and a message naming `who`, the table, and the
// file or the program) when the file could not be written or the program not started.
bool ExportTableText(ExportTarget target, const QByteArray& text, const QString& templatePath, const QString& who);

} // namespace mx
