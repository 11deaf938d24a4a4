#pragma once
// A UDP socket on its own network thread. The main thread sends through it and takes the datagrams that
// arrived, waiting for one up to a time-out; the network thread only queues what the socket received. Used by
// the request/reply devices that talk to their modules in datagrams.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include "platform/types.h"

class QUdpSocket;

namespace mx {

class NetThread;

struct Datagram {
    QByteArray data;
    QHostAddress sender;
    std::uint16_t senderPort = 0;
};

// Datagrams beyond this many waiting are dropped, oldest first (a flooding sender cannot grow the queue).
constexpr std::size_t kMaxQueuedDatagrams = 256;

class UdpEndpoint {
public:
    // Binds to an ephemeral port on every IPv4 interface (replies to our requests come back to it).
    UdpEndpoint();
    ~UdpEndpoint();
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    bool Bound() const;
    std::uint16_t LocalPort() const;
    // Sends one datagram (broadcast addresses included); false when the socket refused it.
    bool Send(const QHostAddress& to, std::uint16_t port, const QByteArray& bytes);
    // The next datagram that `accept` allows (every one when empty), waiting at most timeoutMs of real time;
    // datagrams it refuses are dropped. Nothing when the time is up.
    std::optional<Datagram> Receive(int timeoutMs, const std::function<bool(const Datagram&)>& accept = {});
    // Drops every datagram waiting now.
    void Clear();
    std::size_t Waiting() const;

private:
    void readPending(); // network thread

    std::unique_ptr<NetThread> m_thread;
    QUdpSocket* m_socket = nullptr; // network thread
    bool m_bound = false;
    std::uint16_t m_localPort = 0;
    mutable std::mutex m_lock;
    std::condition_variable m_arrived;
    std::deque<Datagram> m_queue;
};

// The IPv4 address of a host text (dotted or a name looked up by the resolver); a null address when there is
// none. A name is looked up on a thread of its own and waited for as a peer's answer (WaitForAnswer: events go
// through, a stop ends the wait, kHostLookupLimitMs at most), so a resolver that never answers holds no stop;
// a later call for the same name joins the lookup still under way.
QHostAddress ResolveIPv4(const AnsiString& host);
constexpr int kHostLookupLimitMs = 10000;

// The resolver ResolveIPv4 asks (the system's by default); returns the one it replaces. A test seam.
using HostLookup = QList<QHostAddress> (*)(const QString& name);
HostLookup SetHostLookup(HostLookup lookup);

} // namespace mx
