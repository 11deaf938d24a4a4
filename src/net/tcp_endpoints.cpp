/*
 * Runs the listening and the connecting end of a TCP link on network threads of their own. Public
 * calls from the main thread hand their work to that thread, with Run where the result is needed
 * at once and with Post where the caller goes on. Sockets, timer and connection list are touched
 * only there, while state and counters go back through atomics and the listen error through a
 * lock. Errors, closed peers and failed writes all end in dropConnection, which has to cope with
 * being called again for the same loss.
 */
#include "net/tcp_endpoints.h"

#include <algorithm>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "core/run_state.h"
#include "io/io_port.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

namespace {

// Writes without blocking; false when the socket refused the bytes or the peer stopped reading.
bool writeOrFail(QTcpSocket& socket, const QByteArray& bytes)
{
    if (socket.state() != QAbstractSocket::ConnectedState)
        return false;
    // The new bytes count too: with 1,048,000 bytes waiting, 1,000 more would make 1,049,000,
    // above the limit of 1,048,576, so nothing is written. Reaching the limit exactly is still
    // allowed.
    if (socket.bytesToWrite() + bytes.size() > kMaxUnsentBytes)
        return false;
    if (socket.write(bytes) != bytes.size())
        return false;
    // Hands the bytes to the system now instead of waiting for the event loop.
    socket.flush();
    return true;
}

} // namespace

// ---- server
// -------------------------------------------------------------------------------------------------

TcpServerBase::TcpServerBase(std::uint16_t port) : m_port(port), m_thread(std::make_unique<NetThread>()) {}

TcpServerBase::~TcpServerBase()
{
    Shutdown();
}

// The sockets are closed on their own thread before it ends. A second call finds no thread and
// returns, so the base destructor may follow a derived one that already called this.
void TcpServerBase::Shutdown()
{
    if (!m_thread)
        return;
    m_thread->Run([this] { closeAll(); });
    m_thread.reset();
}

// Out of line: inlined atomic loads through shared pointers trip a false GCC 12 overflow warning.
bool TcpServerBase::Listening() const
{
    return m_listening.load();
}
std::uint16_t TcpServerBase::ListeningPort() const
{
    return m_boundPort.load();
}
int TcpServerBase::ConnectionCount() const
{
    return m_connectionCount.load();
}

QString TcpServerBase::ListenError() const
{
    std::lock_guard lock(m_errorLock);
    return m_listenError;
}

void TcpServerBase::SetActive(bool active)
{
    if (!m_thread)
        return;
    m_thread->Run([this, active] { active ? listen() : closeAll(); });
    // Run has finished by now, so m_listening holds the outcome of this activation. Asking again
    // while already listening leaves it true and shows no message.
    if (active && !m_listening.load()) {
        const QString error = ListenError();
        const QString text = AnsiToQ(LangText("TCP-Server: Port %1 kann nicht geöffnet werden.",
                                              "TCP server: port %1 cannot be opened.",
                                              "Serveur TCP : le port %1 ne peut pas être ouvert."))
                                 .arg(m_port);
        ShowRunMessage(error.isEmpty() ? text : text + QLatin1Char('\n') + error, QStringLiteral("TCP"),
                       MB_ICONWARNING);
    }
}

// Creates the QTcpServer on first use, on the network thread, so its signals are handled there.
// closeAll only closes it, and a later activation listens with the same object.
void TcpServerBase::listen()
{
    if (m_server && m_server->isListening())
        return;
    if (!m_server) {
        m_server = new QTcpServer(m_thread->Context());
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { acceptPending(); });
    }
    if (m_server->listen(QHostAddress::Any, m_port)) {
        // Stored before m_listening turns true, so whoever sees the server listening also finds
        // its port. For port 0 this is the one the system chose.
        m_boundPort = m_server->serverPort();
        m_listening = true;
        std::lock_guard lock(m_errorLock);
        m_listenError.clear();
    } else {
        m_listening = false;
        std::lock_guard lock(m_errorLock);
        m_listenError = m_server->errorString();
    }
}

void TcpServerBase::closeAll()
{
    // Listening stops before the connections are dropped, so no new peer can join during the loop
    // below.
    if (m_server)
        m_server->close();
    m_listening = false;
    m_boundPort = 0;
    // dropConnection takes the socket out of m_sockets, which is what ends this loop.
    while (!m_sockets.empty())
        dropConnection(m_sockets.back());
}

void TcpServerBase::acceptPending()
{
    // One newConnection signal may stand for several waiting peers, so the queue is emptied until
    // it returns null.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // With 64 connections open the next peer is cut off before it is listed or counted, so
        // devices do not take it for a new peer.
        if (int(m_sockets.size()) >= kMaxServerConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Listed before the signals are connected, because dropConnection ignores a socket it
        // cannot find in the list.
        m_sockets.push_back(socket);
        m_connectionCount = int(m_sockets.size());
        // Only ever rises, unlike the connection count: one peer leaving and another joining keeps
        // the count at 1 but still shows here.
        ++m_accepted;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { connectionData(*socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket,
                         [this, socket] { dropConnection(socket); });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                         [this, socket](QAbstractSocket::SocketError) { dropConnection(socket); });
        connectionOpened(*socket);
        // Bytes that came with the connection.
        if (socket->bytesAvailable() > 0)
            connectionData(*socket);
    }
}

// One loss can report both an error and a disconnect. The first call removes the socket from the
// list, the second finds nothing and returns, so connectionClosed runs once per connection.
void TcpServerBase::dropConnection(QTcpSocket* socket)
{
    const auto it = std::find(m_sockets.begin(), m_sockets.end(), socket);
    if (it == m_sockets.end())
        return;
    m_sockets.erase(it);
    m_connectionCount = int(m_sockets.size());
    connectionClosed(*socket);
    socket->disconnect(); // no further signals of this socket
    socket->abort();
    // Deleted later because this may be running inside one of the socket's own signals.
    socket->deleteLater();
}

void TcpServerBase::Broadcast(const QByteArray& bytes)
{
    if (!m_thread || bytes.isEmpty())
        return;
    // The bytes are captured by value, since the caller goes on before they are written.
    m_thread->Post([this, bytes] {
        // Dropping edits the list.
        const std::vector<QTcpSocket*> sockets = m_sockets;
        for (QTcpSocket* socket : sockets)
            if (!writeOrFail(*socket, bytes))
                dropConnection(socket);
    });
}

// ---- client
// -------------------------------------------------------------------------------------------------

TcpClientBase::TcpClientBase(AnsiString host, std::uint16_t port)
    : m_host(std::move(host)), m_port(port), m_thread(std::make_unique<NetThread>())
{
}

TcpClientBase::~TcpClientBase()
{
    Shutdown();
}

void TcpClientBase::Shutdown()
{
    if (!m_thread)
        return;
    m_thread->Run([this] {
        if (m_socket) {
            // With its signals cut, abort() cannot reach dropConnection or a derived handler
            // during teardown. That is why the state is set by hand below.
            m_socket->disconnect();
            m_socket->abort();
        }
        m_state = State::Unconnected;
    });
    m_thread.reset();
}

TcpClientBase::State TcpClientBase::GetState() const
{
    return m_state.load();
}
bool TcpClientBase::Connected() const
{
    return m_state.load() == State::Connected;
}
int TcpClientBase::ConnectAttempts() const
{
    return m_attempts.load();
}

void TcpClientBase::Connect(int timeoutMs)
{
    if (!m_thread)
        return;
    State expected = State::Unconnected;
    // Check and change are one step, so of several devices sharing this client only one starts the
    // attempt; the others find Connecting or Connected and return.
    if (!m_state.compare_exchange_strong(expected, State::Connecting))
        return;
    ++m_attempts;
    m_thread->Post([this, timeoutMs] { startConnect(timeoutMs); });
}

void TcpClientBase::startConnect(int timeoutMs)
{
    // Socket and timer are made once, on the network thread, and reused by later attempts. The
    // read limit is taken over only here.
    if (!m_socket) {
        m_socket = new QTcpSocket(m_thread->Context());
        m_socket->setReadBufferSize(m_readLimit);
        m_timer = new QTimer(m_thread->Context());
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] {
            // A timeout that comes after the connection is up must not drop it.
            if (m_state.load() == State::Connecting)
                dropConnection();
        });
        QObject::connect(m_socket, &QTcpSocket::connected, m_socket, [this] {
            m_timer->stop();
            // Counted before the state shows it, so a device that sees the connection sees its count.
            ++m_connections;
            m_state = State::Connected;
            connectionOpened(*m_socket);
        });
        QObject::connect(m_socket, &QTcpSocket::readyRead, m_socket, [this] { connectionData(*m_socket); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, m_socket, [this] { dropConnection(); });
        // A refused connection reports an error but no disconnect, so both signals are needed.
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, m_socket,
                         [this](QAbstractSocket::SocketError) { dropConnection(); });
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    // Connect has set this already, but the abort() above can run dropConnection through the
    // disconnected signal and put it back to Unconnected.
    m_state = State::Connecting;
    // Zero or a negative timeout becomes 1 ms.
    m_timer->start(std::max(timeoutMs, 1));
    m_socket->connectToHost(AnsiToQ(m_host), m_port);
}

// Stops the timer first, so a timeout of the failed attempt cannot hit the next one. Socket and
// timer are kept for reuse, and a call with the socket already closed changes nothing more.
void TcpClientBase::dropConnection()
{
    if (m_timer)
        m_timer->stop();
    // abort() may report the disconnect again; the state is already down by then.
    m_state = State::Unconnected;
    if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_state = State::Unconnected;
}

void TcpClientBase::Disconnect()
{
    if (!m_thread)
        return;
    m_thread->Run([this] {
        if (m_timer)
            m_timer->stop();
        if (m_socket && m_socket->state() != QAbstractSocket::UnconnectedState) {
            m_socket->flush();
            m_socket->disconnectFromHost();
            // disconnectFromHost() stays in closing while bytes are still waiting; abort() ends
            // that at once, so the caller returns to a closed socket.
            if (m_socket->state() != QAbstractSocket::UnconnectedState)
                m_socket->abort();
        }
        m_state = State::Unconnected;
    });
}

// True means queued, not delivered. The state is tested again on the network thread because the
// connection may be lost in between; the bytes are then discarded.
bool TcpClientBase::Send(const QByteArray& bytes)
{
    if (!m_thread || !Connected())
        return false;
    m_thread->Post([this, bytes] {
        if (m_socket && m_state.load() == State::Connected && !writeOrFail(*m_socket, bytes))
            dropConnection();
    });
    return true;
}

} // namespace mx
