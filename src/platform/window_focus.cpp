#include "platform/window_focus.h"

#include <cstdlib>

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace mx {

namespace {

xcb_connection_t* connection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

bool MovesWindowSystemFocus()
{
    return connection() != nullptr;
}

bool HasWindowSystemFocus(const QWindow& window)
{
    xcb_connection_t* c = connection();
    if (!c || !window.handle())
        return false;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool has = reply && reply->focus == xcb_window_t(window.winId());
    std::free(reply);
    return has;
}

bool GiveWindowSystemFocus(const QWindow& window)
{
    xcb_connection_t* c = connection();
    if (!c || !window.handle())
        return false;
    // The time now: the focus is ours to move (the caller found it on a window of the program), and an
    // event's time the program saw may be older than the window manager's last focus change, which would void
    // it.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT,
                                                         xcb_window_t(window.winId()), XCB_CURRENT_TIME));
    const bool given = !error;
    std::free(error);
    return given;
}

} // namespace mx
