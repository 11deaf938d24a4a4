#pragma once
// Where a window opens on the desktop.

class QWidget;

namespace mx {

// Centres the window on the screen it is on (the primary screen when it has none yet), not over the window
// that owns it.
void CenterOnScreen(QWidget& window);

} // namespace mx
