#pragma once
// A user in front of the program's real message boxes (the caller installs them as the start-up does): each
// box is read once it is up and answered with Enter, and the window it stood over is active again, as a
// window manager makes it. A mouse button still held when a box comes up is let go over the window that the
// box now blocks, as on a desktop, where that release never reaches the window.

#include <vector>

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWindow>

class QWidget;

namespace mx::test {

class MessageBoxUser {
public:
    struct Box {
        QString title;
        QString text;
    };

    MessageBoxUser();
    ~MessageBoxUser();
    MessageBoxUser(const MessageBoxUser&) = delete;
    MessageBoxUser& operator=(const MessageBoxUser&) = delete;

    // A left click through the widget's window at a point of the widget (its centre when none is given):
    // press, then release unless a box took it.
    void click(QWidget* widget, QPoint at = QPoint(-1, -1));

    const std::vector<Box>& boxes() const { return m_boxes; }
    void clear() { m_boxes.clear(); }

private:
    void answer();

    QTimer m_poll;
    std::vector<Box> m_boxes;
    QPointer<QWindow> m_held; // the window a pressed button was pressed in
    QPoint m_heldAt;
};

} // namespace mx::test
