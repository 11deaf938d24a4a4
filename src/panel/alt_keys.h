#pragma once
// An Alt combination belongs to the window it is typed in. Qt keeps the shortcuts of a tool window's parent
// working while the tool window is active: the main window's Ctrl shortcuts act from the panel, and so would
// its menu bar's letters (Alt+D would open "Datei" instead of reaching an element's hot key). For an Alt
// combination the watcher lets Qt look only at the shortcuts of the window the key was typed in (its own
// mnemonics, a dialog's buttons); a key none of them takes goes on to that window's key handling (the
// panel's hot keys and hot-key receivers).
// So does the key of a command on the parent window's own view (the sheet's clean-up, order, grid): its
// shortcut acts only while that window is active; typed in a tool window, the key is the tool window's.

class QAction;
class QKeyEvent;

namespace mx {

// The key came with Alt held as Alt: neither Ctrl+Alt nor AltGr (the keyboard's third level), which stand
// for each other on some keyboards and remote desktops.
bool HeldAlt(const QKeyEvent& key);

// The action's shortcut acts only while the action's window is the active one, never from one of its tool
// windows.
void KeepShortcutInItsWindow(QAction* action);

// Installs the application-wide watcher once (with the program's other watchers, WatchProgramWindows).
void KeepAltKeysInTheirWindow();

} // namespace mx
