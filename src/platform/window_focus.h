#pragma once
// The keyboard focus as the window system holds it. On X11 a window that goes while it has the focus leaves
// the window manager to give it to a window of its own choosing; a window that hands the focus on before it
// goes leaves the window manager nothing to answer.

#include <cstdint>

class QWindow;

namespace mx {

// The window system lets the program move the keyboard focus between its own windows itself (X11).
bool MovesWindowSystemFocus();
// Where the window system's keyboard focus went when a window handed it on.
enum class FocusHandOn {
    Elsewhere, // it was no longer the window's (the window manager or the user moved it): it stays there
    Moved,     // the other window has it
    Kept,      // still the window's: the other window is not on the screen, or the window system refused it
};
// Gives `to` the window system's keyboard focus at once if `from` has it, ahead of every request the program
// sends after it (an unmapping). The look and the move are one step for the window system: a focus the window
// manager moves meanwhile (the user's click on another window) is not taken back, nor one it moves later for
// a click after `inputTime`, the window system's time of the user's input that closes `from` (0: none).
FocusHandOn HandOnWindowSystemFocus(const QWindow& from, const QWindow* to, std::uint32_t inputTime);

// The window manager asks a close (WM_DELETE_WINDOW) of the window it last knew with the keyboard focus. On a
// busy machine that may be a box the user closed a moment before, the focus having gone on since, to the
// box's opener or to the window the user clicked; the window manager sent the close after every focus change
// it made before, so the focus the X server holds now is where the key was typed, and a close of a window no
// longer shown goes there. Closes the window that has the focus once the events before this call are
// delivered (X11).
void CloseWhereTheFocusIs();
// Installs, once, the watcher that does so for a close of a window already destroyed, which Qt would drop
// (one of a window only hidden comes as a close event to the window: the dialog watcher takes it).
void CloseWhereTheFocusIsForWindowsGone();

} // namespace mx
