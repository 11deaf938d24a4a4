// Another program of the desktop, for the window-manager tests: it takes the X clipboard and the primary
// selection and holds them until it is ended (the X server then leaves them without an owner), or it reads
// the clipboard's text.
//   mx_clipboard_owner text TEXT        holds TEXT
//   mx_clipboard_owner file PATH        holds the UTF-8 text of the file (NUL bytes, control characters and
//                                       hundreds of kilobytes included)
//   mx_clipboard_owner image            holds a picture and nothing else
//   mx_clipboard_owner latin1 TEXT      holds TEXT as an old X program does: as STRING (ISO 8859-1) only
//   mx_clipboard_owner late MS TEXT     holds TEXT, but answers each request MS milliseconds after it came
//   mx_clipboard_owner mute             holds them and never answers a request
//   mx_clipboard_owner targets          holds them and tells what it offers (UTF8_STRING, STRING, TEXT) but
//                                       never answers a request for the data (a bridge whose other side is
//                                       silent)
//   mx_clipboard_owner quit             holds them and quits when it is first asked, without an answer
//   mx_clipboard_owner read             prints the clipboard's text
// It says "held" on its standard output once it holds them. The xcb modes speak the X protocol themselves,
// as the programs they stand for do, and say "lost" once another program took the clipboard (a copy).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <poll.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The owner as a plain X client: `answer` tells what it does with a request.
enum class Answer { Latin1, Late, Mute, Quit, Targets };

int HoldWithXcb(Answer answer, const std::string& latin1, int lateMs)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        std::fputs("mx_clipboard_owner: no X display\n", stderr);
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD"), targets = Atom(c, "TARGETS"), text = Atom(c, "TEXT"),
                     utf8 = Atom(c, "UTF8_STRING");

    // Ownership needs a real time stamp: the one of a property change of our own.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_timestamp_t now = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool stamped = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (stamped)
            now = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
        std::free(e);
        if (stamped)
            break;
    }
    for (const xcb_atom_t selection : {clipboard, xcb_atom_t(XCB_ATOM_PRIMARY)}) {
        xcb_set_selection_owner(c, window, selection, now);
        // Held once the server says so (a round trip: every program asked later finds it held).
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
        const bool held = owner && owner->owner == window;
        std::free(owner);
        if (!held) {
            std::fputs("mx_clipboard_owner: the selection was not given\n", stderr);
            return 1;
        }
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);

    const auto reply = [&](const xcb_selection_request_event_t& request) {
        xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        // Latin1 offers STRING and TEXT (answered as STRING); Late offers UTF8_STRING (the bytes as given).
        const bool asString =
            answer == Answer::Latin1 && (request.target == XCB_ATOM_STRING || request.target == text);
        const bool asUtf8 = answer == Answer::Late && request.target == utf8;
        if (request.target == targets) {
            const std::vector<xcb_atom_t> offered =
                answer == Answer::Latin1    ? std::vector<xcb_atom_t>{targets, XCB_ATOM_STRING, text}
                : answer == Answer::Targets ? std::vector<xcb_atom_t>{targets, utf8, XCB_ATOM_STRING, text}
                                            : std::vector<xcb_atom_t>{targets, utf8};
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                std::uint32_t(offered.size()), offered.data());
        } else if (answer == Answer::Targets) {
            return; // the data never comes
        } else if (asString || asUtf8) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                asString ? xcb_atom_t(XCB_ATOM_STRING) : utf8, 8,
                                std::uint32_t(latin1.size()), latin1.data());
        } else {
            property = XCB_ATOM_NONE; // refused
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(c);
    };

    // Each request is answered `lateMs` after it came, whatever came meanwhile (a copy elsewhere is told at
    // once).
    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<Clock::time_point, xcb_selection_request_event_t>> pending;
    for (;;) {
        const Clock::time_point now = Clock::now();
        for (auto due = pending.begin(); due != pending.end();) {
            if (due->first > now) {
                ++due;
                continue;
            }
            reply(due->second);
            due = pending.erase(due);
        }
        int waitMs = -1; // none pending: until an event comes
        for (const auto& [at, request] : pending) {
            const int left = std::max(0, int(std::chrono::ceil<std::chrono::milliseconds>(at - now).count()));
            waitMs = waitMs < 0 ? left : std::min(waitMs, left);
        }
        pollfd connection{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&connection, 1, waitMs);
        if (xcb_connection_has_error(c))
            return 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_SELECTION_CLEAR &&
                reinterpret_cast<xcb_selection_clear_event_t*>(e)->selection == clipboard) {
                std::fputs("lost\n", stdout);
                std::fflush(stdout);
            }
            if ((e->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(e);
                if (answer == Answer::Quit)
                    std::_Exit(0); // the X server closes the connection: no owner, no answer
                if (answer != Answer::Mute)
                    pending.emplace_back(Clock::now() + std::chrono::milliseconds(lateMs), request);
            }
            std::free(e);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "latin1" && argc > 2)
        return HoldWithXcb(Answer::Latin1, QString::fromUtf8(argv[2]).toLatin1().toStdString(), 0);
    if (what == "late" && argc > 3)
        return HoldWithXcb(Answer::Late, argv[3], std::atoi(argv[2]));
    if (what == "mute")
        return HoldWithXcb(Answer::Mute, {}, 0);
    if (what == "targets")
        return HoldWithXcb(Answer::Targets, {}, 0);
    if (what == "quit")
        return HoldWithXcb(Answer::Quit, {}, 0);

    QGuiApplication app(argc, argv);
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (what == "read") {
        const QByteArray text = clipboard->text().toUtf8();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        return 0;
    }
    QString held;
    if (what == "text" && argc > 2) {
        held = QString::fromUtf8(argv[2]);
    } else if (what == "file" && argc > 2) {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fputs("mx_clipboard_owner: cannot read the file\n", stderr);
            return 2;
        }
        held = QString::fromUtf8(file.readAll());
    } else if (what != "image") {
        std::fputs(
            "usage: mx_clipboard_owner text TEXT | file PATH | image | latin1 TEXT | late MS TEXT | mute | "
            "targets | quit | read\n",
            stderr);
        return 2;
    }
    for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
        auto* data = new QMimeData;
        if (what == "image") {
            QImage picture(16, 16, QImage::Format_RGB32);
            picture.fill(Qt::red);
            data->setImageData(picture);
        } else {
            data->setText(held);
        }
        clipboard->setMimeData(data, mode);
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
