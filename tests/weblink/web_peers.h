#pragma once
// Peers of the web link for tests: a scripted protocol server on the link's port, the companion web server as
// a child process, a small HTTP client and a headless browser. Everything waits while the main thread keeps
// handling events, because the link hands its work to the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "panel/web_link.h"

namespace mx::test {

// Handles events until the condition holds; false after `ms`.
bool WaitUntil(const std::function<bool()>& condition, int ms);

// A limit for waits on other processes: it only ends a test that fails anyway, so it allows for a machine
// busy with other work.
constexpr int kPeerWaitMs = 60000;

// The link port for one test at a time on the whole machine: ctest's resource lock keeps the tests of one
// build apart, this also those of other build trees and waits until an earlier holder's listener is gone.
class LinkPortTurn {
public:
    LinkPortTurn();
    ~LinkPortTurn();
    LinkPortTurn(const LinkPortTurn&) = delete;
    LinkPortTurn& operator=(const LinkPortTurn&) = delete;
    // False when the turn did not come within kPeerWaitMs; Why() says what held it.
    bool Taken() const { return m_taken; }
    QString Why() const { return m_why; }

private:
    int m_fd = -1;
    bool m_taken = false;
    QString m_why;
};

// Ends every process that runs the executable at `path` (a companion the program started on its own), first
// asking, then by force; true once none is left.
bool EndProcessesOf(const QString& path);

// Listens on 127.0.0.1:31234 and runs the script on its own thread.
class ScriptServer {
public:
    explicit ScriptServer(std::function<void(ScriptServer&)> script);
    ~ScriptServer();
    // The next connection, or nullptr after `ms`.
    std::unique_ptr<WebLineSocket> Accept(int ms);
    // Handles events until the script ended.
    bool Wait(int ms);

private:
    int m_listen = -1;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Count line, then that many lines (the answer to "FPL=").
QStringList ReadPage(WebLineSocket& c);

// The companion web server, started with its own folder and a free HTTP port (take a LinkPortTurn first).
class Companion {
public:
    explicit Companion(const QString& folder);
    ~Companion();
    bool Started() const { return m_port != 0; }
    QString Error() const { return m_error; }
    quint16 HttpPort() const { return m_port; }
    void Kill();

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

struct HttpReply {
    int status = 0;
    QByteArray body;
};
// GET on 127.0.0.1 from another thread while this one handles events.
HttpReply HttpGet(quint16 port, const QByteArray& target);

// Loads `html` in a headless browser as the page "browser.html" of `folder`/TempFiles, which the server at
// `port` serves. The browser is stopped once `arrived` answers true (or after a minute). False when it did
// not arrive.
bool RunInBrowser(const QString& chromium, quint16 port, const QString& folder, const QString& html,
                  const std::function<bool()>& arrived);

// Loads `page` in a frame of a headless browser and clicks its first link whose address contains `link`.
bool ClickInBrowser(const QString& chromium, quint16 port, const QString& folder, const QString& page,
                    const QString& link, const std::function<bool()>& arrived);

} // namespace mx::test
