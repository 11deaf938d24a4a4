#pragma once
// After a dialog or box closes, the keys go to the window it was opened from. The window system gives the
// activation to a window of its own choosing (the main window, under the panel that the user works in, which
// is a tool window), or to none: this gives it back.

namespace mx {

// Installs the application-wide watcher once, so every dialog of the program passes through it: pages, boxes,
// file and colour dialogs, nested ones too.
void ReturnActivationAfterDialogs();

// Every application-wide watcher the program's windows rely on, installed once: Esc of an open pop-up, Enter
// and Alt in lists and fields, the activation after a dialog, titles shown as given. The main window installs
// them when it is made, a stand-alone tool (whose dialog is the main window) at its start.
void WatchProgramWindows();

} // namespace mx
