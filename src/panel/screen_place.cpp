#include "panel/screen_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace mx {

void CenterOnScreen(QWidget& window)
{
    // The frame counts once the window system has given the window one.
    if (const QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen())
        window.move(s->availableGeometry().center() -
                    QRect(QPoint(), window.frameGeometry().size()).center());
}

} // namespace mx
