#pragma once
// Answers the next modal dialog the way a user does: from inside the dialog's own event loop, with clicks and
// keys sent to its widgets.

#include <functional>
#include <memory>
#include <typeinfo>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace mx::test {

// Runs `act` on the next modal dialog once it is shown. A dialog that does not appear within `limitMs`, or
// that is still open after `act`, is a test failure; such a dialog is closed, so that the test goes on.
void AtNextModalDialog(std::function<void(QWidget& dialog)> act, int limitMs = 30000);

// The widget a key typed into `dialog` reaches: the focus widget when it is in the dialog, else the one the
// dialog gives the focus when it becomes active (it may not be active yet on a busy machine), else the dialog.
QWidget& KeysOf(QWidget& dialog);

// Runs `act` on the modal dialog of class D once it is up (it may come from inside another dialog). When it
// does not come, that is a failure and the modal dialog standing instead is closed.
template <class D> void WhenShown(std::function<void(D&)> act)
{
    auto* poll = new QTimer;
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(poll, &QTimer::timeout, [poll, since, act] {
        auto* dlg = dynamic_cast<D*>(QApplication::activeModalWidget());
        if (!dlg && since->elapsed() < 30000)
            return;
        poll->stop();
        poll->deleteLater();
        if (dlg) {
            act(*dlg);
            return;
        }
        ADD_FAILURE() << "the dialog " << typeid(D).name() << " did not come";
        if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            other->reject();
    });
    poll->start(10);
}

} // namespace mx::test
