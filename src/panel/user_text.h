#pragma once
// A text the user typed (a panel, tab or macro name, a hint, a caption, a unit, a description, a file name)
// on a control that reads more into a text than its characters, '&' as a mnemonic mark or tags as rich text:
// every such text is shown as typed, whatever it holds; what is stored is the text as typed.

#include <QString>

class QLabel;

namespace mx {

enum class ShownIn {
    Caption,  // tabs, menu entries, actions, buttons, group boxes: '&' marks the mnemonic
    RichText, // tool tips and boxes: a text that looks like HTML is taken as HTML
};

// The text to give such a control so that it shows `typed`.
QString AsTyped(const QString& typed, ShownIn where);
// The typed text back from a caption made with AsTyped.
QString TypedCaption(const QString& caption);

// A label that shows a user's text shows it as plain text (a label reads its text back as it was given).
void ShowAsTyped(QLabel& label, const QString& typed);

// Every window's title bar shows the title the window was given, character for character: Qt reads "[*]" in a
// title as the place of a modified mark, which no window of ours uses, and would drop it from a panel title,
// a caption or a hint the user typed. Installs the application-wide watcher once; the main window installs it
// when it is made.
void WatchWindowTitles();

// A one-line field holds one line: a tab, carriage return or line feed a user pastes or drops into any line edit
// of the program (a name, a title, a hint) becomes one blank, before anyone reads the edit, so that no name
// shows its end as a menu entry's shortcut or goes on in another line. What the program itself puts into a
// field stays as it is. Installs the application-wide watcher once; the program's start-up installs it.
void WatchOneLineFields();
// The text a one-line field keeps of `typed`.
QString OneLine(const QString& typed);

} // namespace mx
