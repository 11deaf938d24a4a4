/*
 * Both functions help a test drive a modal dialog while its caller is blocked in it. A timer finds
 * the dialog from within that dialog's event loop, and KeysOf picks the widget that typed keys go
 * to.
 */
#include "support/modal_dialog.h"

#include <memory>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

namespace mx::test {

void AtNextModalDialog(std::function<void(QWidget& dialog)> act, int limitMs)
{
    auto* poll = new QTimer(qApp);
    auto waiting = std::make_shared<QElapsedTimer>();
    waiting->start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act), waiting, limitMs] {
        const QPointer<QWidget> dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible()) {
            // The limit counts from the call and is checked only while no dialog is up, so one
            // found late is still handled.
            if (waiting->elapsed() > limitMs) {
                ADD_FAILURE() << "no dialog appeared";
                poll->deleteLater();
            }
            return;
        }
        // Deletion is deferred because the running lambda, with `act` inside it, belongs to this
        // timer's connection.
        poll->deleteLater();
        act(*dialog);
        // `act` may have destroyed the dialog, hence the guarded pointer.
        if (dialog && dialog->isVisible()) {
            ADD_FAILURE() << "the dialog did not close";
            if (auto* d = qobject_cast<QDialog*>(dialog.data()))
                d->done(QDialog::Rejected);
        }
    });
    poll->start(20);
}

QWidget& KeysOf(QWidget& dialog)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == dialog.window())
        return *focus;
    if (QWidget* own = dialog.window()->focusWidget())
        return *own;
    return dialog;
}

} // namespace mx::test
