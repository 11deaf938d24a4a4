#pragma once
// The keyboard focus as the window system holds it. On X11 a window that goes while it has the focus leaves
// the window manager to give it to a window of its own choosing; a window that hands the focus on before it
// goes leaves the window manager nothing to answer.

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
// manager moves meanwhile (the user's click on another window) is not taken back.
FocusHandOn HandOnWindowSystemFocus(const QWindow& from, const QWindow* to);

} // namespace mx
