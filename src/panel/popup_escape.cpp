#include "panel/popup_escape.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace mx {

namespace {

class PopupEscapeWatcher : public QObject {
public:
    using QObject::QObject;
    bool marked = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // The first delivery of the key still finds the pop-up open; the shortcut and the window's own
        // handling come after it has closed. The mark lasts until this key has been handled.
        if ((e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) && !marked &&
            static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && QApplication::activePopupWidget()) {
            marked = true;
            QMetaObject::invokeMethod(
                this, [this] { marked = false; }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, e);
    }
};

QPointer<PopupEscapeWatcher>& watcher()
{
    static QPointer<PopupEscapeWatcher> w;
    return w;
}

} // namespace

void WatchPopupEscape()
{
    if (watcher() || !qApp)
        return;
    watcher() = new PopupEscapeWatcher(qApp);
    qApp->installEventFilter(watcher());
}

bool EscapeClosedPopup()
{
    return watcher() && watcher()->marked;
}

} // namespace mx
