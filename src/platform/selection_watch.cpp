#include "platform/selection_watch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace mx {

namespace {

using Clock = std::chrono::steady_clock;
// How often the watcher looks for the owner's answer, and answers for one that is silent.
constexpr auto kTick = std::chrono::milliseconds(20);
// The window Qt asks the owners from (its title as Qt gives it).
constexpr std::string_view kQtRequestorTitle = "Qt Clipboard Requestor Window";

xcb_atom_t Intern(xcb_connection_t* c, std::string_view name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t Owner(xcb_connection_t* c, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
    std::free(reply);
    return owner;
}

class SelectionWatcher {
public:
    // `qtBase` and `qtMask` tell the windows of Qt's own connection (this program's) from all others.
    SelectionWatcher(std::uint32_t qtBase, std::uint32_t qtMask) : m_qtBase(qtBase), m_qtMask(qtMask)
    {
        m_thread = std::thread([this] { run(); });
    }
    ~SelectionWatcher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    unsigned Arm(XSelection which)
    {
        std::lock_guard lock(m_mutex);
        m_armed = true;
        m_which = which;
        ++m_generation;
        m_wake.notify_all();
        return m_generation;
    }
    void Disarm(unsigned generation)
    {
        std::lock_guard lock(m_mutex);
        if (generation == m_generation)
            m_armed = false;
        m_wake.notify_all();
    }

private:
    bool ours(xcb_window_t w) const { return (w & ~m_qtMask) == m_qtBase; }

    // Waits a tick (less when the read ends); true while the read `generation` is still under way.
    bool armedAfterTick(unsigned generation)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait_for(lock, kTick, [&] { return m_stop || !m_armed || m_generation != generation; });
        return !m_stop && m_armed && m_generation == generation;
    }

    void run()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c)) {
            xcb_disconnect(m_c);
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_probe = xcb_generate_id(m_c);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_probe, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        m_clipboard = Intern(m_c, "CLIPBOARD");
        m_targets = Intern(m_c, "TARGETS");
        m_property = Intern(m_c, "MX_SELECTION_PROBE");
        m_stamp = Intern(m_c, "MX_SELECTION_STAMP");
        m_text = Intern(m_c, "MX_SELECTION_TEXT");
        m_netWmName = Intern(m_c, "_NET_WM_NAME");
        m_utf8 = Intern(m_c, "UTF8_STRING");
        // Qt's order of preference for a text.
        m_textForms = {m_utf8, XCB_ATOM_STRING, Intern(m_c, "TEXT"), Intern(m_c, "text/plain;charset=utf-8"),
                       Intern(m_c, "text/plain")};
        for (;;) {
            unsigned generation = 0;
            XSelection which = XSelection::Clipboard;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || (m_armed && m_generation != m_served); });
                if (m_stop)
                    break;
                generation = m_served = m_generation;
                which = m_which;
            }
            watch(generation, which == XSelection::Clipboard ? m_clipboard : xcb_atom_t(XCB_ATOM_PRIMARY));
        }
        xcb_disconnect(m_c);
    }

    // One read that may be under way. The owner is asked what it offers and then for the text in the form Qt
    // reads it, as Qt asks: an owner that answers each question within `kSelectionAnswerMs` is left to Qt.
    // One silent on either (a hung program; a bridge that tells what it offers but never brings it), or gone,
    // is answered for until the read ends.
    void watch(unsigned generation, xcb_atom_t selection)
    {
        const xcb_window_t owner = Owner(m_c, selection);
        // This program's own data Qt reads without the X server.
        if (owner != XCB_NONE && ours(owner))
            return;
        // Without an owner Qt does not ask, unless the owner it asked quit when asked (before the watcher
        // looked): that question is never answered.
        if (owner == XCB_NONE) {
            refuseUntilDone(generation, selection);
            return;
        }
        xcb_atom_t target = m_targets;
        xcb_timestamp_t asked = ask(selection, target);
        if (asked == XCB_CURRENT_TIME)
            return;
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kSelectionAnswerMs);
        while (armedAfterTick(generation)) {
            // Gone (or replaced) while asked: the request Qt sent it is never answered (the X server's
            // refusal of the watcher's question then says nothing of it).
            if (Owner(m_c, selection) != owner || Clock::now() >= deadline) {
                refuseUntilDone(generation, selection);
                return;
            }
            const std::optional<xcb_atom_t> property = answered(asked, target);
            if (!property)
                continue;
            // The text itself, or a refusal: the owner answers as it answers Qt.
            if (target != m_targets || *property == XCB_ATOM_NONE)
                return;
            target = textTarget();
            if (target == XCB_ATOM_NONE)
                return; // no text: Qt asks for nothing more
            asked = ask(selection, target);
            if (asked == XCB_CURRENT_TIME)
                return;
            deadline = Clock::now() + std::chrono::milliseconds(kSelectionAnswerMs);
        }
    }

    // The owner asked for `target` into the watcher's window; the question's time, XCB_CURRENT_TIME when the
    // server's time is not to be had. The time is the question's own, which the answer repeats: an answer to
    // an earlier one (an owner that answered late, the X server's refusal once one had quit) is no answer to
    // this one.
    xcb_timestamp_t ask(xcb_atom_t selection, xcb_atom_t target)
    {
        const xcb_timestamp_t asked = now();
        if (asked == XCB_CURRENT_TIME)
            return asked;
        xcb_convert_selection(m_c, m_probe, selection, target, target == m_targets ? m_property : m_text,
                              asked);
        xcb_flush(m_c);
        return asked;
    }

    // Of what the owner offers (its answer to TARGETS), the form Qt reads a text in; none when it offers no
    // text.
    xcb_atom_t textTarget()
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 1, m_probe, m_property, XCB_ATOM_ATOM, 0, 4096), nullptr);
        std::vector<xcb_atom_t> offered;
        if (reply && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            offered.assign(atoms, atoms + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        for (const xcb_atom_t form : m_textForms)
            if (std::find(offered.begin(), offered.end(), form) != offered.end())
                return form;
        return XCB_ATOM_NONE;
    }

    // The server's time now: that of a change to a property of the watcher's window.
    xcb_timestamp_t now()
    {
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, m_probe, m_stamp, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_c);
        const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(kSelectionAnswerMs);
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                xcb_timestamp_t time = XCB_CURRENT_TIME;
                if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    const auto* change = reinterpret_cast<xcb_property_notify_event_t*>(e);
                    if (change->window == m_probe && change->atom == m_stamp &&
                        change->state == XCB_PROPERTY_NEW_VALUE)
                        time = change->time;
                }
                std::free(e);
                if (time != XCB_CURRENT_TIME)
                    return time;
            }
            if (Clock::now() >= limit || xcb_connection_has_error(m_c))
                return XCB_CURRENT_TIME;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The owner's answer to the watcher's question for `target` asked at `asked`: the property it put the
    // answer in, XCB_ATOM_NONE for a refusal; nothing while it has not answered. The text itself is not
    // wanted: it is dropped at once (a transfer in parts is left after its first part).
    std::optional<xcb_atom_t> answered(xcb_timestamp_t asked, xcb_atom_t target)
    {
        std::optional<xcb_atom_t> property;
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY && notify->requestor == m_probe &&
                notify->time == asked && notify->target == target)
                property = notify->property;
            std::free(e);
        }
        if (property && *property == m_text)
            xcb_delete_property(m_c, m_probe, m_text);
        return property;
    }

    void refuseUntilDone(unsigned generation, xcb_atom_t selection)
    {
        do {
            const xcb_window_t requestor = qtRequestor();
            if (requestor == XCB_NONE)
                continue;
            xcb_selection_notify_event_t refusal{};
            refusal.response_type = XCB_SELECTION_NOTIFY;
            refusal.time = XCB_CURRENT_TIME;
            refusal.requestor = requestor;
            refusal.selection = selection;
            refusal.target = XCB_ATOM_NONE;
            refusal.property = XCB_ATOM_NONE;
            xcb_send_event(m_c, 0, requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&refusal));
            xcb_flush(m_c);
        } while (armedAfterTick(generation));
    }

    // Qt's requestor window: made once at Qt's first read, an unmapped child of the root.
    xcb_window_t qtRequestor()
    {
        if (m_requestor != XCB_NONE)
            return m_requestor;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return XCB_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0, n = xcb_query_tree_children_length(tree); i < n && m_requestor == XCB_NONE; ++i)
            if (ours(children[i]) && title(children[i]) == kQtRequestorTitle)
                m_requestor = children[i];
        std::free(tree);
        return m_requestor;
    }

    std::string title(xcb_window_t w)
    {
        for (const auto& [name, type] :
             {std::pair{m_netWmName, m_utf8},
              std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
            xcb_get_property_reply_t* reply =
                xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, name, type, 0, 64), nullptr);
            std::string value;
            if (reply && reply->format == 8)
                value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                             std::size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
            if (!value.empty())
                return value;
        }
        return {};
    }

    const std::uint32_t m_qtBase;
    const std::uint32_t m_qtMask;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_armed = false;
    XSelection m_which = XSelection::Clipboard;
    unsigned m_generation = 0;
    unsigned m_served = 0;

    // The watcher thread's own.
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = XCB_NONE;
    xcb_window_t m_probe = XCB_NONE;
    xcb_window_t m_requestor = XCB_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_text = XCB_ATOM_NONE;
    std::vector<xcb_atom_t> m_textForms;
    xcb_atom_t m_stamp = XCB_ATOM_NONE;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
};

SelectionWatcher* g_watcher = nullptr;

} // namespace

void WatchSelectionRead(XSelection which)
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (!g_watcher) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection())
            return;
        const xcb_setup_t* setup = xcb_get_setup(x11->connection());
        g_watcher = new SelectionWatcher(setup->resource_id_base, setup->resource_id_mask);
        QObject::connect(qGuiApp, &QObject::destroyed, [] {
            delete g_watcher;
            g_watcher = nullptr;
        });
    }
    const unsigned generation = g_watcher->Arm(which);
    // Runs once the event that may read has been handled.
    QTimer::singleShot(0, qGuiApp, [generation] {
        if (g_watcher)
            g_watcher->Disarm(generation);
    });
}

} // namespace mx
