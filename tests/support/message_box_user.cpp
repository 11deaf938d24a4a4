/*
 * A 10 ms timer looks for a visible modal message box, records its title and text and presses
 * Enter in it. The timer keeps ticking in the box's own event loop, so a box is answered even
 * while the code that opened it is blocked.
 */
#include "support/message_box_user.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

namespace mx::test {

MessageBoxUser::MessageBoxUser()
{
    QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
    m_poll.start(10);
}

MessageBoxUser::~MessageBoxUser()
{
    m_poll.stop();
}

void MessageBoxUser::answer()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    if (m_held) {
        // Cleared before the release goes out: click() may still be inside its mousePress, and the
        // null pointer tells it not to send a second release.
        QWindow* window = m_held;
        m_held = nullptr;
        QTest::mouseRelease(window, Qt::LeftButton, {}, m_heldAt);
    }
    m_boxes.push_back({box->windowTitle(), box->text()});
    // Enter may close the box and destroy its owner, which this pointer then shows as null.
    QPointer<QWidget> owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    QTest::keyClick(box, Qt::Key_Return);
    // The window manager gives the keys back to the window the box stood over.
    if (owner && owner->isVisible())
        owner->activateWindow();
}

void MessageBoxUser::click(QWidget* widget, QPoint point)
{
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    const QPoint at = widget->mapTo(top, point == QPoint(-1, -1) ? widget->rect().center() : point);
    m_held = window;
    m_heldAt = at;
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    if (m_held) {
        m_held = nullptr;
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    }
}

} // namespace mx::test
