#pragma once
// The keyboard focus as the window system holds it. On X11 a window that goes while it has the focus leaves
// the window manager to give it to a window of its own choosing; a window that hands the focus on before it
// goes leaves the window manager nothing to answer.

class QWindow;

namespace mx {

// The window system lets the program move the keyboard focus between its own windows itself (X11).
bool MovesWindowSystemFocus();
// The window system's keyboard focus is on the window.
bool HasWindowSystemFocus(const QWindow& window);
// Gives the window the window system's keyboard focus at once, ahead of every request the program sends after
// it (an unmapping). False when the window system refused it (the window is not on the screen).
bool GiveWindowSystemFocus(const QWindow& window);

} // namespace mx
