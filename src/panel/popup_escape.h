#pragma once
// Esc that closes an open pop-up (a list, a menu, a completer) is the pop-up's. Qt hands the key on once the
// pop-up has closed (to the main window's Esc shortcut, or back to the window below), where Esc stops the
// run: those places ask here first.

namespace mx {

// Installs the application-wide watcher once; the main window and the panel window install it when they
// are made.
void WatchPopupEscape();
// The Esc key being handled now came while a pop-up was open.
bool EscapeClosedPopup();

} // namespace mx
