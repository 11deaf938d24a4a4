#pragma once
// A paste into a multi-line field of the program (a page's text rows, the keyboard field, the parts list, a
// print's caption) brings text or nothing. Qt's multi-line fields take the first format of what the clipboard
// offers without asking whether it offers any, and an X clipboard or primary selection without an owner
// (after a login, once the program that copied has quit) offers none: the paste would end the program. A
// paste whose clipboard holds no text (none at all, a picture) therefore does nothing, however it is asked
// for: Ctrl+V, Shift+Insert, Ctrl+Shift+Insert, the context menu's paste entry, the middle button. One-line
// fields, combo boxes and spin boxes ask for the text alone and paste nothing without it.
// In every field a paste or its context menu reads under watch (`WatchSelectionRead`): an owner that never
// answers, tells what it offers but never brings it, or quits when asked holds the program a second, not five
// seconds a question.

namespace mx {

// Installs the application-wide watcher once; WatchProgramWindows installs it with the others.
void GuardEmptyPastes();

} // namespace mx
