/*
 * Moves datagrams between a socket on a network thread and a caller that waits for replies. The
 * socket is touched only by code running on that thread; what it receives crosses over through a
 * queue guarded by m_lock, and m_arrived wakes a waiting Receive. During a step, Receive waits
 * through WaitForAnswer instead of blocking on the condition variable. Host names are resolved on
 * detached threads, and callers asking for the same name share one pending result.
 */
#include "net/udp_endpoint.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "io/io_services.h"
#include "net/net_thread.h"
#include "platform/text.h"

namespace mx {

UdpEndpoint::UdpEndpoint() : m_thread(std::make_unique<NetThread>())
{
    // Run has to return only after the lambda has finished: m_bound and m_localPort are read later
    // without a lock, and Send passes its locals by reference.
    m_thread->Run([this] {
        m_socket = new QUdpSocket(m_thread->Context());
        // Port 0 lets the system choose, so the real number is known only after the bind.
        m_bound = m_socket->bind(QHostAddress::AnyIPv4, 0);
        m_localPort = m_socket->localPort();
        QObject::connect(m_socket, &QUdpSocket::readyRead, m_socket, [this] { readPending(); });
    });
}

UdpEndpoint::~UdpEndpoint()
{
    // The thread deletes the socket (a child of its context) before it ends.
    m_thread.reset();
}

bool UdpEndpoint::Bound() const
{
    return m_bound;
}

std::uint16_t UdpEndpoint::LocalPort() const
{
    return m_localPort;
}

void UdpEndpoint::readPending()
{
    // Takes everything that is waiting, since one readyRead may stand for several datagrams.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_socket->receiveDatagram();
        if (!d.isValid())
            break;
        Datagram item{d.data(), d.senderAddress(), std::uint16_t(d.senderPort())};
        {
            // The lock ends before the notification, so a woken Receive does not run straight into
            // a held mutex.
            std::lock_guard lock(m_lock);
            if (m_queue.size() >= kMaxQueuedDatagrams)
                m_queue.pop_front();
            m_queue.push_back(std::move(item));
        }
        m_arrived.notify_all();
    }
}

bool UdpEndpoint::Send(const QHostAddress& to, std::uint16_t port, const QByteArray& bytes)
{
    if (!m_bound || to.isNull() || port == 0)
        return false;
    bool sent = false;
    // An error gives -1, which never equals the size and so counts as not sent.
    m_thread->Run([&] { sent = m_socket->writeDatagram(bytes, to, port) == bytes.size(); });
    return sent;
}

std::optional<Datagram> UdpEndpoint::Receive(int timeoutMs, const std::function<bool(const Datagram&)>& accept)
{
    // The first datagram `accept` allows; the ones before it are dropped. Called with the queue locked.
    const auto takeLocked = [&]() -> std::optional<Datagram> {
        while (!m_queue.empty()) {
            Datagram d = std::move(m_queue.front());
            m_queue.pop_front();
            // `accept` runs with m_lock held. It must not call Receive, Clear or Waiting on this
            // endpoint, as the mutex is not recursive and the call would deadlock.
            if (!accept || accept(d))
                return d;
        }
        return std::nullopt;
    };
    if (StepUnderWay()) {
        // A module that does not answer holds no stop: the wait lets events through and ends at a stop.
        std::optional<Datagram> taken;
        // The condition itself takes the datagram out. It holds the lock just for the check, so
        // the network thread can queue more in between.
        WaitForAnswer(timeoutMs, [&] {
            std::lock_guard lock(m_lock);
            taken = takeLocked();
            return taken.has_value();
        });
        return taken;
    }
    // The deadline is fixed once, so refused datagrams do not prolong the wait. A negative
    // time-out counts as zero.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    std::unique_lock lock(m_lock);
    for (;;) {
        if (std::optional<Datagram> d = takeLocked())
            return d;
        // A datagram that arrives just as the time runs out still gets its turn: the queue is not
        // empty, so the loop tries it once more.
        if (m_arrived.wait_until(lock, deadline) == std::cv_status::timeout && m_queue.empty())
            return std::nullopt;
    }
}

void UdpEndpoint::Clear()
{
    std::lock_guard lock(m_lock);
    m_queue.clear();
}

std::size_t UdpEndpoint::Waiting() const
{
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

namespace {

QList<QHostAddress> SystemLookup(const QString& name)
{
    return QHostInfo::fromName(name).addresses();
}

std::atomic<HostLookup> g_hostLookup{&SystemLookup};

// A lookup under way or done; `address` is written before `done` is set.
struct PendingLookup {
    QHostAddress address;
    std::atomic<bool> done{false};
};

// The lookups under way by name. Kept for the program's life: a lookup may outlast the call (and the run)
// that started it.
struct PendingLookups {
    std::mutex lock;
    std::map<QString, std::shared_ptr<PendingLookup>> byName;
};
PendingLookups& pendingLookups()
{
    // Never deleted, because a detached lookup thread may still use it while the program's statics
    // are being destroyed.
    static auto* pending = new PendingLookups;
    return *pending;
}

std::shared_ptr<PendingLookup> lookUp(const QString& name)
{
    PendingLookups& pending = pendingLookups();
    std::lock_guard lock(pending.lock);
    if (auto found = pending.byName.find(name); found != pending.byName.end())
        return found->second;
    auto lookup = std::make_shared<PendingLookup>();
    pending.byName.emplace(name, lookup);
    // The resolver is fixed at the start; a later SetHostLookup does not affect a lookup under
    // way.
    std::thread([lookup, name, ask = g_hostLookup.load()] {
        // The first IPv4 address wins. Without one the address stays null and the lookup still
        // ends as done.
        for (const QHostAddress& a : ask(name))
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                lookup->address = a;
                break;
            }
        PendingLookups& pending = pendingLookups();
        std::lock_guard lock(pending.lock);
        // Finished lookups leave the map, so results are not cached and the next call asks again.
        if (auto found = pending.byName.find(name); found != pending.byName.end() && found->second == lookup)
            pending.byName.erase(found);
        // Pairs with the acquire loads in ResolveIPv4, which makes the address visible there in
        // full.
        lookup->done.store(true, std::memory_order_release);
    }).detach();
    return lookup;
}

} // namespace

QHostAddress ResolveIPv4(const AnsiString& host)
{
    const QString text = AnsiToQ(host).trimmed();
    if (text.isEmpty())
        return {};
    QHostAddress address;
    // A numeric address needs no lookup. An IPv6 one gives a null address at once.
    if (address.setAddress(text))
        return address.protocol() == QAbstractSocket::IPv4Protocol ? address : QHostAddress();
    const std::shared_ptr<PendingLookup> lookup = lookUp(text);
    WaitForAnswer(kHostLookupLimitMs, [&] { return lookup->done.load(std::memory_order_acquire); });
    // After a time-out or stop the thread may still be writing the address, so it is read only
    // once `done` is set.
    return lookup->done.load(std::memory_order_acquire) ? lookup->address : QHostAddress();
}

HostLookup SetHostLookup(HostLookup lookup)
{
    // Null brings the system's resolver back.
    return g_hostLookup.exchange(lookup ? lookup : &SystemLookup);
}

} // namespace mx
