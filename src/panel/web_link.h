#pragma once
// The web link: the program is the client of the companion web server's line protocol on 127.0.0.1:31234.
// One worker thread per connection reads the server's commands and answers them; everything that reads or
// changes the panel (registration, pages, actions, the keep-alive rule) runs on the main thread, handed over
// with a time-out. The link talks only to a listener that belongs to our own user.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

class QObject;

namespace mx {

class TFrontplatte;

// Test seam: unit tests of the panel that publish switch the link off, so that they never reach (or start) a
// companion on the machine's one port. On by default.
void SetWebLinkAllowed(bool allowed);
bool WebLinkAllowed();

// The line transport over a connected socket: lines go out with CR LF, come in up to LF with a CR before it
// dropped; a read waits at most `timeoutMs` and then yields an empty line; longer lines come in pieces of
// kWebMaxLine characters. Text is UTF-8 on the wire.
class WebLineSocket {
public:
    explicit WebLineSocket(int fd) : m_fd(fd) {}
    ~WebLineSocket();
    WebLineSocket(const WebLineSocket&) = delete;
    WebLineSocket& operator=(const WebLineSocket&) = delete;

    bool WriteLine(const QString& line);
    // One line (empty after a time-out or when the connection is gone).
    QString ReadLine(int timeoutMs);
    bool Connected() const { return !m_closed; }
    // Wakes a blocked read and ends the connection; safe from any thread.
    void Shutdown();
    int Fd() const { return m_fd; }

private:
    int m_fd;
    std::atomic<bool> m_closed{false};
    QByteArray m_buffer;
};

class TWebLink {
public:
    explicit TWebLink(TFrontplatte& window);
    // Ends every connection and waits for the workers (they never wait for the main thread once cancelled).
    ~TWebLink();
    TWebLink(const TWebLink&) = delete;
    TWebLink& operator=(const TWebLink&) = delete;

    // Starts a worker that connects (it retries for a few seconds while a companion starts up). Main thread.
    void Connect();
    // Ends the connection; the worker goes without being waited for. Main thread.
    void Disconnect();
    // Connected, or still connecting.
    bool Active() const;
    bool Registered() const;

    // How long a worker waits for the main thread to build a page or apply an action.
    static constexpr int kHandOverTimeoutMs = 10000;
    // How long a new worker tries to connect.
    static constexpr int kConnectTryMs = 4000;

private:
    struct Connection;
    void run(const std::shared_ptr<Connection>& c);
    // Runs `fn` on the main thread and waits for it; false after the time-out or a cancel.
    bool onMain(const std::shared_ptr<Connection>& c, const std::function<void()>& fn);
    void serve(const std::shared_ptr<Connection>& c);
    void registration(const std::shared_ptr<Connection>& c);
    void action(const std::shared_ptr<Connection>& c);
    void page(const std::shared_ptr<Connection>& c, const QString& command);
    void reap(bool all);

    TFrontplatte& m_window;
    QObject* m_context; // main-thread target of the hand-overs
    std::shared_ptr<Connection> m_current;
    struct Worker {
        std::shared_ptr<Connection> connection;
        std::thread thread;
    };
    std::vector<Worker> m_workers;
};

} // namespace mx
