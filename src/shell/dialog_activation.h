#pragma once
// After a dialog or box closes, the keys go to the window it was opened from. A window system left to itself
// gives the activation to a window of its own choosing (the main window, under the panel that the user works in,
// which is a tool window), or to none: the dialog hands it on as it goes, and a window the user goes to next keeps
// it.

class QWidget;

namespace mx {

// Installs the application-wide watcher once, so every dialog of the program passes through it: pages, boxes,
// file and colour dialogs, nested ones too.
void ReturnActivationAfterDialogs();
// The dialog, shown next, hands the activation back to `window` rather than to the window active when it is
// shown: a box a run shows by itself belongs to the run's window, whichever window the start was typed in.
void ReturnActivationTo(QWidget& dialog, QWidget& window);

// Every application-wide watcher the program's windows rely on, installed once: Esc of an open pop-up, Enter
// and Alt in lists and fields, Alt combinations kept in the window they are typed in, the activation after a
// dialog, a window manager's close of a window gone taken where the keys are, the windows the circuit opens
// in a run, titles shown as given, pastes that bring no text. The main window installs them when it is made,
// a stand-alone tool (whose dialog is the main window) at its start.
void WatchProgramWindows();

} // namespace mx
