#pragma once
// Answers the next modal dialog the way a user does: from inside the dialog's own event loop, with clicks and
// keys sent to its widgets.

#include <functional>

class QWidget;

namespace mx::test {

// Runs `act` on the next modal dialog once it is shown. A dialog that does not appear within `limitMs`, or
// that is still open after `act`, is a test failure; such a dialog is closed, so that the test goes on.
void AtNextModalDialog(std::function<void(QWidget& dialog)> act, int limitMs = 30000);

} // namespace mx::test
