/*
 * Runs the client end of a line protocol on its own thread and lets the main thread do the panel's
 * share of each request. A connection goes from a retried connect and a check of the listener's
 * owner into a loop that reads a command and dispatches it. The handlers read their further lines
 * on the worker, queue a closure to the main thread through onMain, and send the answer once it
 * has run. The worker and the main thread share a reference-counted Connection whose atomic flags
 * carry cancel and completion. Disconnecting only signals the worker; joining is left to a later
 * Connect or the destructor.
 */
#include "panel/web_link.h"

#include <chrono>
#include <condition_variable>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QUrl>

#include "panel/frontplatte.h"
#include "platform/socket_owner.h"
#include "panel/web_protocol.h"
#include "platform/text.h"

namespace mx {

namespace {

using Clock = std::chrono::steady_clock;

// A number line of the protocol; nullopt-like false when the line holds none.
bool parseNumber(const QString& line, int& value)
{
    // Surrounding blanks are accepted, so " 12 " gives 12. An empty line, "12a" or 3000000000,
    // which does not fit an int, fails and leaves value as the caller set it.
    bool ok = false;
    const int v = line.trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}


} // namespace

// ---- line socket
// --------------------------------------------------------------------------------------------

WebLineSocket::~WebLineSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WebLineSocket::Shutdown()
{
    // The flag is set before the shutdown, so a worker woken from poll finds it. The descriptor
    // stays open until the destructor: closing it here could let the system give its number to
    // another file while the worker still uses it.
    m_closed = true;
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

bool WebLineSocket::WriteLine(const QString& line)
{
    if (m_closed)
        return false;
    const QByteArray bytes = line.toUtf8() + "\r\n";
    // send may take only part of the data, so the loop goes on from what was accepted: of 5000
    // bytes with 3000 taken, the next call offers the last 2000. MSG_NOSIGNAL turns a vanished
    // peer into an error return instead of a SIGPIPE.
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(m_fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            m_closed = true;
            return false;
        }
        sent += n;
    }
    return true;
}

QString WebLineSocket::ReadLine(int timeoutMs)
{
    // One deadline covers the whole call, so bytes that trickle in do not prolong it. What has
    // arrived by then stays in m_buffer, and the next call continues with it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The buffer is served before m_closed is checked, so a line that arrived whole still
        // comes out after the connection has ended.
        const qsizetype lf = m_buffer.indexOf('\n');
        if (lf >= 0 && lf <= kWebMaxLine) {
            QByteArray line = m_buffer.left(lf);
            m_buffer.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return QString::fromUtf8(line);
        }
        // The limit counts bytes before decoding. With 250000 bytes and no LF, two calls yield
        // 100000 each and the remaining 50000 wait for more data.
        if (m_buffer.size() >= kWebMaxLine) {
            const QByteArray piece = m_buffer.left(kWebMaxLine);
            m_buffer.remove(0, kWebMaxLine);
            return QString::fromUtf8(piece);
        }
        if (m_closed)
            return QString();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return QString();
        pollfd p{m_fd, POLLIN, 0};
        // Waiting at most a second at a time brings the loop back to the m_closed and deadline
        // checks; r is 0 when a slice passes without data.
        const int r = ::poll(&p, 1, int(std::min<long long>(left, 1000)));
        if (r < 0 && errno != EINTR) {
            m_closed = true;
            return QString();
        }
        if (r <= 0)
            continue;
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            m_closed = true;
            return QString();
        }
        m_buffer.append(chunk, n);
    }
}

namespace {
std::atomic<bool> g_allowed{true};
} // namespace

void SetWebLinkAllowed(bool allowed)
{
    // This only stores the flag; a link that is already running goes on.
    g_allowed = allowed;
}

bool WebLinkAllowed()
{
    return g_allowed;
}

// ---- the link
// -----------------------------------------------------------------------------------------------

struct TWebLink::Connection {
    // Goes from false to true once and is not reset; a new connection gets a new object.
    std::atomic<bool> cancel{false};
    // Set as the last act of run, so joining a worker marked done hardly waits.
    std::atomic<bool> done{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> registered{false};
    std::mutex mutex; // guards socket creation against a cancel
    std::unique_ptr<WebLineSocket> socket;
    std::condition_variable wake; // hand-overs wait on it
    // Set by action and used up by the next page that is written with a head.
    bool refreshSoon = false;     // worker only

    void Cancel()
    {
        // The flag comes before the lock. run stores the socket under the same mutex and then
        // checks the flag, so whichever side is first, the socket gets shut down.
        cancel = true;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (socket)
                socket->Shutdown();
        }
        wake.notify_all();
    }
};

TWebLink::TWebLink(TFrontplatte& window) : m_window(window), m_context(new QObject()) {}

TWebLink::~TWebLink()
{
    // All workers are signalled before the first join, so they wind down side by side instead of
    // one after another.
    for (Worker& w : m_workers)
        w.connection->Cancel();
    reap(true);
    // Deleted only after the joins, because workers post to it. Its deletion also discards
    // hand-overs still in the queue.
    delete m_context;
}

bool TWebLink::Active() const
{
    // m_current is used by the main thread alone; the worker works on its own reference to the
    // same object.
    return m_current && !m_current->done && !m_current->cancel;
}

bool TWebLink::Registered() const
{
    return Active() && m_current->registered;
}

void TWebLink::reap(bool all)
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (all || it->connection->done) {
            // A std::thread destroyed while still joinable terminates the program, so the join has
            // to precede the erase.
            if (it->thread.joinable())
                it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void TWebLink::Connect()
{
    Disconnect();
    reap(false);
    auto c = std::make_shared<Connection>();
    // Set before the thread starts, so Active() is true as soon as Connect returns. An earlier
    // worker that is still winding down stays in m_workers for a later reap.
    m_current = c;
    m_workers.push_back(Worker{c, std::thread([this, c] { run(c); })});
}

void TWebLink::Disconnect()
{
    if (m_current) {
        // No join here: a hand-over may itself call this, as the "ShutDown!" command does, and its
        // worker is then waiting for that very hand-over to end.
        m_current->Cancel();
        m_current.reset();
    }
}

bool TWebLink::onMain(const std::shared_ptr<Connection>& c, const std::function<void()>& fn)
{
    // The task runs under its mutex: once the main thread has begun it, the worker waits for its end; a worker
    // that gave up marks it abandoned, and the main thread then skips it (its captures may be gone).
    struct Task {
        std::mutex mutex;
        bool finished = false;
        bool abandoned = false;
    };
    // Shared, because the queued closure can run after the worker has given up and left this
    // function.
    auto task = std::make_shared<Task>();
    QMetaObject::invokeMethod(
        m_context,
        [c, task, fn] {
            {
                std::lock_guard<std::mutex> lock(task->mutex);
                if (!task->abandoned && !c->cancel)
                    fn();
                task->finished = true;
            }
            c->wake.notify_all();
        },
        Qt::QueuedConnection);
    // The limit applies to a task that has not begun. If fn starts after 9.9 s and takes 3 s, the
    // wait cannot retake the mutex before fn ends, so the call returns true after about 12.9 s.
    const auto until = Clock::now() + std::chrono::milliseconds(kHandOverTimeoutMs);
    std::unique_lock<std::mutex> lock(task->mutex);
    // Short slices: a cancel from the main thread ends the wait at once, so nobody waits for this worker.
    while (!task->finished && !c->cancel && Clock::now() < until)
        c->wake.wait_for(lock, std::chrono::milliseconds(50));
    // The mutex is held here, so fn has either finished or not begun, and the mark reliably stops
    // a late start.
    if (!task->finished)
        task->abandoned = true;
    // A cancel gives false even when fn has run, for instance when fn itself disconnected the
    // link.
    return task->finished && !c->cancel;
}

void TWebLink::run(const std::shared_ptr<Connection>& c)
{
    // Connect, retrying while a companion that was just started opens its port.
    const auto until = Clock::now() + std::chrono::milliseconds(kConnectTryMs);
    int fd = -1;
    while (!c->cancel && Clock::now() < until) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(kWebLinkPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            break;
        ::close(fd);
        // Back to -1, so that running out of time is not taken for an open connection. Refused
        // attempts come about every 200 ms, roughly twenty within the 4000 ms.
        fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (fd >= 0) {
        // The server's end of this connection must belong to our own user; another local user listening on
        // the port would otherwise receive the panel and operate it.
        sockaddr_in local{};
        socklen_t len = sizeof local;
        long owner = -1;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
            // The owner is looked up by the pair of ports and tried again for about 200 ms while
            // the result is negative. An owner that stays unknown remains -1 and is refused like a
            // foreign one.
            for (int i = 0; i < 20 && owner < 0; ++i) {
                owner = SocketOwner(kWebLinkPort, ntohs(local.sin_port));
                if (owner < 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (owner != long(::getuid())) {
            qWarning("Web link: the server on port %d does not belong to this user; not connected.",
                     int(kWebLinkPort));
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0) {
        std::lock_guard<std::mutex> lock(c->mutex);
        c->socket = std::make_unique<WebLineSocket>(fd);
        if (c->cancel)
            c->socket->Shutdown();
        else
            c->connected = true;
    }
    if (c->connected)
        serve(c);
    c->connected = false;
    c->done = true;
}

void TWebLink::serve(const std::shared_ptr<Connection>& c)
{
    WebLineSocket& s = *c->socket;
    while (!c->cancel && s.Connected()) {
        const QString command = s.ReadLine(kWebReadTimeoutMs);
        // A time-out and a blank line look the same here; both lead back to the loop condition.
        // Unknown commands are passed over as well.
        if (command.isEmpty())
            continue;
        if (command == QLatin1String("Name?")) {
            registration(c);
        } else if (command == QLatin1String("Action!")) {
            action(c);
        } else if (command == QLatin1String("ShutDown!")) {
            QPointer<TFrontplatte> window(&m_window);
            onMain(c, [window] {
                if (window)
                    window->DisconnectWebServer();
            });
            break;
        } else if (command.startsWith(QLatin1String("FPL="))) {
            page(c, command);
        }
    }
}

namespace {

// The next non-empty line, or empty when the connection went.
QString readServerLine(WebLineSocket& s, const std::atomic<bool>& cancel)
{
    // Has no time limit of its own: read time-outs are repeated until a line, a cancel or the end
    // of the connection. Values that may be empty are therefore read with ReadLine directly.
    while (!cancel && s.Connected()) {
        const QString line = s.ReadLine(kWebReadTimeoutMs);
        if (!line.isEmpty())
            return line;
    }
    return QString();
}

} // namespace

void TWebLink::registration(const std::shared_ptr<Connection>& c)
{
    WebLineSocket& s = *c->socket;
    const QString folder = s.ReadLine(kWebReadTimeoutMs);
    QPointer<TFrontplatte> window(&m_window);
    QString caption;
    int oldNumber = 0;
    bool accepted = false;
    // Capturing locals by reference works because onMain returns only when the closure has
    // finished or can no longer start.
    if (!onMain(c, [&] {
            if (!window)
                return;
            accepted = window->AcceptWebServerFolder(folder);
            caption = window->windowTitle();
            oldNumber = window->WebClientNumber();
        }))
        return;
    if (!accepted) {
        // Files go only into a folder that is ours: without one the link ends and stays down.
        onMain(c, [window] {
            if (window)
                window->RefuseWebServer();
        });
        // RefuseWebServer has disconnected by now, and the cancel ends the loop in serve.
        return;
    }
    s.WriteLine(caption);
    s.WriteLine(QString::number(oldNumber));
    int number = 0;
    if (!parseNumber(readServerLine(s, c->cancel), number))
        return;
    onMain(c, [window, number] {
        if (window)
            window->WebRegistered(number);
    });
    c->registered = true;
}

void TWebLink::action(const std::shared_ptr<Connection>& c)
{
    WebLineSocket& s = *c->socket;
    const QString query = s.ReadLine(kWebReadTimeoutMs);
    int code = 0;
    // The range check guards the later narrowing to eight bits, where 257 would turn into code 1.
    if (!parseNumber(readServerLine(s, c->cancel), code) || code < 0 || code > 255)
        return;
    // Percent escapes first, then "+" as a blank.
    QString decoded = QUrl::fromPercentEncoding(query.toUtf8());
    decoded.replace(QLatin1Char('+'), QLatin1Char(' '));
    QPointer<TFrontplatte> window(&m_window);
    onMain(c, [window, decoded, code] {
        if (window)
            window->ApplyWebAction(decoded, std::uint8_t(code));
    });
    c->refreshSoon = true;
}

void TWebLink::page(const std::shared_ptr<Connection>& c, const QString& command)
{
    WebLineSocket& s = *c->socket;
    // An empty element name asks for the whole page, and only then is a page head written.
    const QString element = s.ReadLine(kWebReadTimeoutMs);
    int n = 0;
    if (!parseNumber(command.mid(4, 20), n))
        return;
    QStringList lines;
    // The main thread works on a copy, since the field belongs to the worker. After a failed
    // hand-over the copy is dropped and the request stands for the next page.
    bool refreshSoon = c->refreshSoon;
    QPointer<TFrontplatte> window(&m_window);
    if (!onMain(c, [&, window] {
            if (!window)
                return;
            if (n < 0 || n >= window->TabCount())
                return; // no such panel: an empty page
            if (element.isEmpty())
                window->WritePageHead(lines, refreshSoon);
            window->BuildWebPage(n, QToAnsi(element), lines);
        }))
        return;
    c->refreshSoon = refreshSoon;
    // The count precedes the lines: three lines go out as "3" and then the lines, an empty page as
    // "0" alone.
    s.WriteLine(QString::number(lines.size()));
    for (const QString& line : lines)
        if (!s.WriteLine(line))
            return;
    // The closing line is awaited after an empty page too. If the connection drops instead, the
    // empty result counts as a missed keep-alive.
    const QString keepAlive = readServerLine(s, c->cancel);
    onMain(c, [window, keepAlive] {
        if (window)
            window->CheckKeepAlive(keepAlive);
    });
}

} // namespace mx
