#pragma once
// Loopback helpers of the network tests: waiting for what another thread does, a free port, and a plain
// socket peer. Everything stays on 127.0.0.1.

#include <cstdint>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "core/tcp_registries.h"

namespace mx::test {

// Processes events until `done` holds or the time is up (the socket threads need real time).
inline bool WaitUntil(const std::function<bool()>& done, int ms = 30000)
{
    return QTest::qWaitFor(done, ms);
}

// A port that was free a moment ago (bound on 127.0.0.1 and released).
inline std::uint16_t FreeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const std::uint16_t port = probe.serverPort();
    probe.close();
    return port;
}

// A peer socket on the test's own thread.
struct Peer {
    QTcpSocket socket;
    QByteArray received;

    bool Connect(std::uint16_t port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        return WaitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void Send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    bool WaitReceived(qsizetype n, int ms = 30000)
    {
        return WaitUntil([&] { return received.size() >= n; }, ms);
    }
    bool WaitClosed(int ms = 30000)
    {
        return WaitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
};

// Fresh, empty registries for a test, freed again at its end.
struct ScopedRegistries {
    ScopedRegistries()
    {
        FreeTcpRegistries();
        CreateTcpRegistries();
    }
    ~ScopedRegistries() { FreeTcpRegistries(); }
};

} // namespace mx::test
