#pragma once
// Where a window opens on the desktop, and how it stays on it.

#include <QRect>

class QWidget;

namespace mx {

// A window's frame kept on a screen's area: a frame larger than the area is made as large as the area, then
// its left and top are kept on the area and it is moved back by what lies beyond the right and the bottom
// edge. So the title bar and the top-left corner, where a window's tabs and buttons are, stay within reach.
QRect FitOnScreen(const QRect& frame, const QRect& screen);

// Gives a top-level window the client area `client` when its frame lies on a screen there; otherwise the
// frame is kept on the screen that holds its top-left corner (else the window's own screen) as FitOnScreen
// keeps it. A window not yet framed is placed by its frame's corner, so its title bar stays within reach.
void PlaceOnScreen(QWidget& window, const QRect& client);

// Centres the window on the screen it is on (the primary screen when it has none yet), not over the window
// that owns it, and keeps it on that screen.
void CenterOnScreen(QWidget& window);

} // namespace mx
