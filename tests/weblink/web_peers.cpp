/*
 * Lets a test play the far end of the web link. LinkPortTurn comes first: it holds the one fixed
 * port for this test, and after that either ScriptServer listens there itself or Companion starts
 * a server process that does. Work that blocks on a socket runs on a second thread, the script in
 * ScriptServer and the request in HttpGet, while the test's own thread stays in WaitUntil and
 * keeps Qt events moving. RunInBrowser and ClickInBrowser judge success by the caller's condition,
 * not by anything the browser prints.
 */
#include "weblink/web_peers.h"

#include <csignal>
#include <future>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QThread>

#include "panel/web_protocol.h"
#include "platform/socket_owner.h"
#include "support/test_paths.h"

namespace mx::test {

bool WaitUntil(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0, and one that came true during the last sleep still counts.
    while (!condition()) {
        if (t.hasExpired(ms))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

LinkPortTurn::LinkPortTurn()
{
    const QByteArray lockFile =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/mx-web-link-port.lock"));
    // The lock marks the holder, not the file, so a file left in the temp folder blocks nobody. A
    // flock lock belongs to the open file description: without O_CLOEXEC a child process would
    // inherit it and keep the lock after this object is gone.
    m_fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_why = QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(lockFile));
        return;
    }
    // LOCK_NB turns waiting for the lock into polling, so events are still handled meanwhile.
    if (!WaitUntil([this] { return ::flock(m_fd, LOCK_EX | LOCK_NB) == 0; }, kPeerWaitMs)) {
        m_why = QStringLiteral("another test run kept the link port");
        return;
    }
    // The lock binds only those who take it, and a server process can outlive its test, so the
    // port itself is checked too. On failure the lock stays held until the destructor.
    if (!WaitUntil([] { return !LoopbackListening(kWebLinkPort); }, kPeerWaitMs)) {
        m_why = QStringLiteral("port %1 is in use").arg(kWebLinkPort);
        return;
    }
    m_taken = true;
}

LinkPortTurn::~LinkPortTurn()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

bool EndProcessesOf(const QString& path)
{
    const QString target = QFileInfo(path).absoluteFilePath();
    // Scans /proc anew on each call, so processes started or ended meanwhile are accounted for. A
    // process whose exe link cannot be read, such as a zombie, gives an empty name and does not
    // match.
    const auto running = [&] {
        QList<pid_t> pids;
        for (const QString& entry :
             QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            if (!number)
                continue;
            // The kernel adds " (deleted)", ten characters, once the file was removed or replaced,
            // as a rebuild does; without the cut a process still running the old file would be
            // missed.
            QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry));
            if (exe.endsWith(QLatin1String(" (deleted)")))
                exe.chop(10);
            if (exe == target)
                pids << pid;
        }
        return pids;
    };
    for (const pid_t pid : running())
        ::kill(pid, SIGTERM);
    if (WaitUntil([&] { return running().isEmpty(); }, 10000))
        return true;
    for (const pid_t pid : running())
        ::kill(pid, SIGKILL);
    return WaitUntil([&] { return running().isEmpty(); }, kPeerWaitMs);
}

ScriptServer::ScriptServer(std::function<void(ScriptServer&)> script)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kWebLinkPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 4) != 0)
        qWarning("scripted server: port %d not available", int(kWebLinkPort));
    // The thread starts last, when the socket is ready. m_done is atomic because Wait reads it
    // from another thread.
    m_thread = std::thread([this, script = std::move(script)] {
        script(*this);
        m_done = true;
    });
}

ScriptServer::~ScriptServer()
{
    // The join comes before the close because the script may still use the socket. It handles no
    // events, so a script that depends on this thread's events has to be finished through Wait
    // first.
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen);
}

std::unique_ptr<WebLineSocket> ScriptServer::Accept(int ms)
{
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return nullptr;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<WebLineSocket>(fd);
}

bool ScriptServer::Wait(int ms)
{
    return WaitUntil([this] { return m_done.load(); }, ms);
}

QStringList ReadPage(WebLineSocket& c)
{
    QStringList lines;
    bool ok = false;
    const int n = c.ReadLine(kPeerWaitMs).toInt(&ok);
    for (int i = 0; ok && i < n; ++i)
        lines << c.ReadLine(kPeerWaitMs);
    return lines;
}

Companion::Companion(const QString& folder)
{
    m_process.start(QString::fromUtf8(mx::test::BuildPath("bin/mxwebserver")),
                    {QStringLiteral("--folder"), folder, QStringLiteral("--http-port"), QStringLiteral("0")});
    if (!m_process.waitForStarted(kPeerWaitMs)) {
        m_error = m_process.errorString();
        return;
    }
    // The first line names the HTTP address.
    WaitUntil([this] { return m_process.canReadLine() || m_process.state() != QProcess::Running; },
              kPeerWaitMs);
    const QByteArray line = m_process.readLine().trimmed();
    const qsizetype colon = line.lastIndexOf(':');
    m_port = quint16(line.mid(colon + 1).chopped(line.endsWith('/') ? 1 : 0).toUInt());
    if (m_port == 0)
        m_error = QString::fromUtf8(line + m_process.readAllStandardError());
}

Companion::~Companion()
{
    Kill();
}

void Companion::Kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(kPeerWaitMs);
}

HttpReply HttpGet(quint16 port, const QByteArray& target)
{
    // The socket lives wholly in the task's thread, where the waitFor calls drive it without an
    // event loop.
    auto result = std::async(std::launch::async, [port, target] {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!s.waitForConnected(kPeerWaitMs))
            return QByteArray();
        s.write("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        s.waitForBytesWritten(kPeerWaitMs);
        QByteArray all;
        while (s.waitForReadyRead(kPeerWaitMs))
            all += s.readAll();
        return all + s.readAll();
    });
    // The request ends by itself (each of its steps has its limit); events go on meanwhile.
    WaitUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              4 * kPeerWaitMs);
    const QByteArray raw = result.get();
    HttpReply reply;
    // For "HTTP/1.0 303 See Other" the second word gives 303; a request that got no answer has
    // status 0 and an empty body.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    reply.status = raw.split(' ').value(1).toInt();
    reply.body = end < 0 ? QByteArray() : raw.mid(end + 4);
    return reply;
}

bool RunInBrowser(const QString& chromium, quint16 port, const QString& folder, const QString& html,
                  const std::function<bool()>& arrived)
{
    QFile page(folder + QStringLiteral("/TempFiles/browser.html"));
    if (!page.open(QIODevice::WriteOnly))
        return false;
    page.write(html.toUtf8());
    page.close();
    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(chromium, {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                             QStringLiteral("--no-first-run"), QStringLiteral("--user-data-dir=") + folder + QStringLiteral("/chromium"),
                             QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--dump-dom"),
                             QStringLiteral("http://127.0.0.1:%1/TempFiles/browser.html").arg(port)});
    if (!browser.waitForStarted(kPeerWaitMs))
        return false;
    const bool ok = WaitUntil(arrived, kPeerWaitMs);
    browser.kill();
    browser.waitForFinished(kPeerWaitMs);
    return ok;
}

bool ClickInBrowser(const QString& chromium, quint16 port, const QString& folder, const QString& page,
                    const QString& link, const std::function<bool()>& arrived)
{
    // The frame loads again after the click, so `clicked` keeps the handler from clicking on the
    // new page too. The script can search the frame because both pages come from the same server.
    // One arg call fills both places at once, so a "%2" inside `page`, as in "%2F", is not taken
    // for the link's place.
    return RunInBrowser(chromium, port, folder,
                        QStringLiteral("<html><body><iframe id=\"f\" src=\"%1\"></iframe><script>\n"
                                       "var clicked = false;\n"
                                       "document.getElementById('f').onload = function() {\n"
                                       "  if (clicked) return;\n"
                                       "  var a = this.contentDocument.querySelector('a[href*=\"%2\"]');\n"
                                       "  if (a) { clicked = true; a.click(); }\n"
                                       "};\n"
                                       "</script></body></html>\n")
                            .arg(page, link),
                        arrived);
}

} // namespace mx::test
