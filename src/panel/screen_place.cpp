#include "panel/screen_place.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

namespace mx {

QRect FitOnScreen(const QRect& frame, const QRect& screen)
{
    const QSize size(std::min(frame.width(), screen.width()), std::min(frame.height(), screen.height()));
    const int x = std::clamp(frame.left(), screen.left(), screen.left() + screen.width() - size.width());
    const int y = std::clamp(frame.top(), screen.top(), screen.top() + screen.height() - size.height());
    return QRect(QPoint(x, y), size);
}

namespace {

// The decoration the window system gave the window; none before it framed the window.
QMargins DecorationOf(const QWidget& window)
{
    const QRect inner = window.geometry(), outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// Places a window on the screen again once the window system framed it, when its decoration was not known
// at its placing: a window manager frames a window only as it maps it.
class PlaceWhenFramed : public QObject {
public:
    explicit PlaceWhenFramed(QWidget& window) : QObject(&window), m_window(window)
    {
        setObjectName(QStringLiteral("PlaceWhenFramed"));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        const QEvent::Type t = e->type();
        if (watched == &m_window && (t == QEvent::Paint || t == QEvent::Move || t == QEvent::Resize) &&
            !DecorationOf(m_window).isNull()) {
            m_window.removeEventFilter(this);
            // Not from inside the window's own event.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    PlaceOnScreen(m_window, m_window.geometry());
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget& m_window;
};

} // namespace

void PlaceOnScreen(QWidget& window, const QRect& client)
{
    // A window not framed yet will most likely get the frame another window of ours has.
    QMargins decoration = DecorationOf(window);
    if (decoration.isNull() && !window.isVisible())
        for (const QWidget* other : QApplication::topLevelWidgets())
            if (other != &window && other->isVisible() && !DecorationOf(*other).isNull()) {
                decoration = DecorationOf(*other);
                break;
            }
    // The window is never smaller than its least size, whatever it is asked for.
    const QRect asked(client.topLeft(),
                      client.size().expandedTo(window.minimumSize()).expandedTo(window.minimumSizeHint()));
    const QRect frame = asked.marginsAdded(decoration);
    const QScreen* s = QGuiApplication::screenAt(frame.topLeft());
    if (!s)
        s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect fitted = s ? FitOnScreen(frame, s->availableGeometry()) : frame;
    if (DecorationOf(window).isNull() && !window.findChild<QObject*>(QStringLiteral("PlaceWhenFramed"),
                                                                     Qt::FindDirectChildrenOnly))
        new PlaceWhenFramed(window);
    if (fitted == frame) {
        window.setGeometry(client);
        return;
    }
    window.move(fitted.topLeft());
    window.resize(fitted.marginsRemoved(decoration).size());
}

void CenterOnScreen(QWidget& window)
{
    const QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    // The frame counts once the window system has given the window one.
    const QRect area = s->availableGeometry();
    const QSize frame = window.frameGeometry().size();
    const QRect centred(area.center() - QRect(QPoint(), frame).center(), frame);
    const QRect fitted = FitOnScreen(centred, area);
    window.move(fitted.topLeft());
    if (fitted.size() != frame)
        window.resize(window.size() - (frame - fitted.size()));
}

} // namespace mx
