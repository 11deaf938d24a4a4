#include "platform/window_focus.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QAbstractNativeEventFilter>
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

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The program's window on the screen with this id.
QWindow* shownWindow(xcb_window_t id)
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->isVisible() && xcb_window_t(w->winId()) == id)
            return w;
    return nullptr;
}

// A close the window manager asks by WM_DELETE_WINDOW of a window already destroyed, which Qt would drop,
// goes where the keys are (one of a window only hidden comes as a close event: dialog_activation.h).
class GoneWindowCloses : public QAbstractNativeEventFilter {
public:
    GoneWindowCloses(xcb_atom_t protocols, xcb_atom_t deleteWindow)
        : m_protocols(protocols), m_delete(deleteWindow)
    {
    }

    // A close of a window destroyed meanwhile, as it arrives.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* asked = static_cast<const xcb_client_message_event_t*>(message);
        if (asked->format != 32 || asked->type != m_protocols || asked->data.data32[0] != m_delete)
            return false;
        const QWindowList windows = QGuiApplication::allWindows();
        if (std::any_of(windows.begin(), windows.end(), [asked](const QWindow* w) {
                return w->handle() && xcb_window_t(w->winId()) == asked->window;
            }))
            return false;
        CloseWhereTheFocusIs();
        return true;
    }

private:
    xcb_atom_t m_protocols, m_delete;
};

} // namespace

void CloseWhereTheFocusIs()
{
    QMetaObject::invokeMethod(
        qGuiApp,
        [] {
            xcb_connection_t* c = connection();
            xcb_get_input_focus_reply_t* reply =
                c ? xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr) : nullptr;
            QWindow* focus = reply ? shownWindow(reply->focus) : nullptr;
            std::free(reply);
            if (focus)
                focus->close();
        },
        Qt::QueuedConnection);
}

void CloseWhereTheFocusIsForWindowsGone()
{
    static bool installed = false;
    xcb_connection_t* c = connection();
    if (installed || !c)
        return;
    installed = true;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE)
        return;
    qGuiApp->installNativeEventFilter(new GoneWindowCloses(protocols, deleteWindow));
}

bool MovesWindowSystemFocus()
{
    return connection() != nullptr;
}

FocusHandOn HandOnWindowSystemFocus(const QWindow& from, const QWindow* to, std::uint32_t inputTime)
{
    xcb_connection_t* c = connection();
    if (!c || !from.handle())
        return FocusHandOn::Elsewhere;
    // Held for one look and one move: a busy program may wait between the two longer than the user takes to
    // click another window, whose focus the move would then take back.
    xcb_grab_server(c);
    const auto focused = [c] {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return focus;
    };
    const bool has = focused() == xcb_window_t(from.winId());
    FocusHandOn result = has ? FocusHandOn::Kept : FocusHandOn::Elsewhere;
    if (has && to && to->handle()) {
        // At the time of the user's input that closed the window: the focus was the window's then, so every
        // focus change before it counts as older, and one the window manager makes later for the user's next
        // click (taken in late on a busy machine, after this move) still takes effect. Without such an input,
        // the time now: an event's time the program saw may be older than the window manager's last focus
        // change, which would void the move.
        xcb_generic_error_t* error = xcb_request_check(
            c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(to->winId()),
                                           inputTime ? xcb_timestamp_t(inputTime) : XCB_CURRENT_TIME));
        // A move the server voided (a later focus change came first) leaves the focus where it was.
        if (!error && focused() == xcb_window_t(to->winId()))
            result = FocusHandOn::Moved;
        std::free(error);
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
    return result;
}

} // namespace mx
