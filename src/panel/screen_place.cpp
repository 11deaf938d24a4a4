#include "panel/screen_place.h"

#include <algorithm>

#include <QGuiApplication>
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
