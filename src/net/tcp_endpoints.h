#pragma once
// The socket halves shared by the TCP link and raw TCP: a listening server with its connections and a client
// connection, each on its own network thread. The main thread starts, stops and feeds them; what arrives is
// handled on the network thread by the derived class, which leaves results for the main thread in atomics or
// lock-protected fields. Registered in the run's TCP registries (core/tcp_registries.h), which own them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>

#include "core/tcp_registries.h"
#include "net/net_thread.h"
#include "platform/types.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace mx {

// Peers beyond this many are refused by a server.
constexpr int kMaxServerConnections = 64;
// A peer that leaves this much of our data unread is dropped instead of growing the send buffer.
constexpr qint64 kMaxUnsentBytes = 1 << 20;

class TcpServerBase : public ITcpEndpoint, public std::enable_shared_from_this<TcpServerBase> {
public:
    explicit TcpServerBase(std::uint16_t port);
    ~TcpServerBase() override;

    std::uint16_t Port() const { return m_port; }
    // Listens on every interface (true) or closes every connection and stops listening (false). Waits until
    // done. A port that cannot be opened is reported to the user once per activation.
    void SetActive(bool active) override;
    bool Listening() const;
    // The actual port while listening (differs from Port() only for port 0).
    std::uint16_t ListeningPort() const;
    QString ListenError() const;
    int ConnectionCount() const;
    // Connections accepted since the server was made: a change tells a device that a peer (re)joined.
    int AcceptedConnections() const { return m_accepted.load(); }
    // Queues the bytes for every open connection. A connection whose write fails, or that leaves more than
    // kMaxUnsentBytes unread, is dropped.
    void Broadcast(const QByteArray& bytes);

protected:
    // Ends the network thread; the most derived class calls it first in its destructor.
    void Shutdown();
    NetThread& Thread() { return *m_thread; }

    // ---- on the network thread ----
    virtual void connectionOpened(QTcpSocket& socket) { (void)socket; }
    virtual void connectionData(QTcpSocket& socket) = 0;
    virtual void connectionClosed(QTcpSocket& socket) { (void)socket; }
    void dropConnection(QTcpSocket* socket);
    const std::vector<QTcpSocket*>& connections() const { return m_sockets; }

private:
    void listen();
    void closeAll();
    void acceptPending();

    const std::uint16_t m_port;
    std::unique_ptr<NetThread> m_thread;
    QTcpServer* m_server = nullptr;     // network thread
    std::vector<QTcpSocket*> m_sockets; // network thread
    std::atomic<bool> m_listening{false};
    std::atomic<std::uint16_t> m_boundPort{0};
    std::atomic<int> m_connectionCount{0};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_errorLock;
    QString m_listenError;
};

class TcpClientBase : public ITcpEndpoint, public std::enable_shared_from_this<TcpClientBase> {
public:
    enum class State { Unconnected, Connecting, Connected };

    TcpClientBase(AnsiString host, std::uint16_t port);
    ~TcpClientBase() override;

    const AnsiString& Host() const { return m_host; }
    std::uint16_t Port() const { return m_port; }
    State GetState() const;
    bool Connected() const;
    // Starts connecting and returns at once; gives up after timeoutMs. Nothing while connecting or connected.
    void Connect(int timeoutMs);
    // Closes the connection (sending what is queued first) and waits until it is closed.
    void Disconnect();
    // Queues the bytes; false (nothing queued) when not connected. A failing write drops the connection.
    bool Send(const QByteArray& bytes);
    // Connection attempts started so far.
    int ConnectAttempts() const;
    // Connections opened so far: a device that saw another count last time talks to a peer that may have
    // lost what it was sent before (a reconnect, possibly of another device on the same connection).
    int Connections() const { return m_connections.load(); }

protected:
    void Shutdown();
    NetThread& Thread() { return *m_thread; }

    // ---- on the network thread ----
    virtual void connectionOpened(QTcpSocket& socket) { (void)socket; }
    virtual void connectionData(QTcpSocket& socket) = 0;
    void dropConnection();
    QTcpSocket* socket() const { return m_socket; }
    // Bytes the socket buffers before it stops reading (0: no limit); set before the first Connect.
    void setReadBufferLimit(qint64 bytes) { m_readLimit = bytes; }

private:
    void startConnect(int timeoutMs);

    const AnsiString m_host;
    const std::uint16_t m_port;
    std::unique_ptr<NetThread> m_thread;
    QTcpSocket* m_socket = nullptr; // network thread
    QTimer* m_timer = nullptr;      // network thread
    std::atomic<State> m_state{State::Unconnected};
    std::atomic<int> m_attempts{0};
    std::atomic<int> m_connections{0};
    qint64 m_readLimit = 0;
};

} // namespace mx
