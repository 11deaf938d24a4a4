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

FocusHandOn HandOnWindowSystemFocus(const QWindow& from, const QWindow* to)
{
    xcb_connection_t* c = connection();
    if (!c || !from.handle())
        return FocusHandOn::Elsewhere;
    // Held for one look and one move: a busy program may wait between the two longer than the user takes to
    // click another window, whose focus the move would then take back.
    xcb_grab_server(c);
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool has = reply && reply->focus == xcb_window_t(from.winId());
    std::free(reply);
    FocusHandOn result = has ? FocusHandOn::Kept : FocusHandOn::Elsewhere;
    if (has && to && to->handle()) {
        // The time now: the focus is ours to move (it is on a window of the program), and an event's time the
        // program saw may be older than the window manager's last focus change, which would void it.
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(to->winId()), XCB_CURRENT_TIME));
        if (!error)
            result = FocusHandOn::Moved;
        std::free(error);
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
    return result;
}

} // namespace mx
