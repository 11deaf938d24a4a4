/*
 * Carries channel values between program instances over TCP. Bytes arriving on a socket are cut
 * into packets by a LinkPacketAssembler, and each finished packet updates an atomic table entry or
 * request mark that other threads read without a lock. The server needs one assembler per socket
 * because its peers' streams interleave; the client has a single stream and restarts its assembler
 * with each connection. Outgoing packets are encoded first and then handed to the base class as a
 * byte array. The registry functions search for a matching entry before they create one, so equal
 * ports or hosts share a connection.
 */
#include "net/tcp_link.h"

#include <cmath>

#include <QTcpSocket>

namespace mx {

namespace {

// Not atomic and not locked, so it has to be set and read on one thread.
bool g_linkBusy = false;

// Copies the bytes, so the result stays valid after the temporary that the callers pass in is
// gone.
QByteArray toBytes(const LinkBytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// Reads what the socket holds in bounded chunks and feeds it to the assembler.
template <class F> void readPackets(QTcpSocket& socket, LinkPacketAssembler& assembler, F&& onPacket)
{
    std::uint8_t chunk[1024];
    for (;;) {
        const qint64 n = socket.read(reinterpret_cast<char*>(chunk), qint64(sizeof chunk));
        // Zero means the socket is drained, a negative count means an error; both end the loop.
        // With 2500 bytes waiting the reads give 1024, 1024 and 452.
        if (n <= 0)
            break;
        assembler.Feed(chunk, std::size_t(n), onPacket);
    }
}

// Creates the registries on first use, so even a mere Count() or Clear() brings them into being.
TcpRegistries& registries()
{
    if (!GetTcpRegistries())
        CreateTcpRegistries();
    return *GetTcpRegistries();
}

} // namespace

bool TcpLinkBusy()
{
    return g_linkBusy;
}
void SetTcpLinkBusy(bool busy)
{
    g_linkBusy = busy;
}

// ---- server
// -------------------------------------------------------------------------------------------------

TMxServer::TMxServer(std::uint16_t port) : TcpServerBase(port) {}

TMxServer::~TMxServer()
{
    // Has to happen here and not only in the base class: the tables and assemblers that the
    // handlers use are destroyed as soon as this body ends.
    Shutdown();
}

double TMxServer::ChannelValue(std::uint8_t channel) const
{
    // A uint8_t ends at 255, so the index cannot leave the 256 entries.
    return m_table[channel].load();
}

bool TMxServer::TakeRequest(std::uint8_t channel)
{
    // Reads and clears in one step, so a request arriving at the same moment is not lost. Several
    // requests before the call count as one.
    return m_requests[channel].exchange(false);
}

bool TMxServer::RequestPending(std::uint8_t channel) const
{
    return m_requests[channel].load();
}

int TMxServer::RejectedPackets() const
{
    return m_rejected.load();
}

void TMxServer::SendValue(std::uint8_t channel, Extended value)
{
    Broadcast(toBytes(EncodeLinkValue(channel, value)));
}

void TMxServer::connectionData(QTcpSocket& socket)
{
    // The first data from a socket creates its assembler. A NaN leaves the channel's previous
    // value standing, and packets of other kinds have no effect.
    readPackets(socket, m_assemblers[&socket], [this](const LinkPacket& p) {
        if (p.kind == std::uint8_t(LinkKind::Value)) {
            if (std::isnan(p.value))
                ++m_rejected;
            else
                m_table[p.channel] = double(p.value);
        } else if (p.kind == std::uint8_t(LinkKind::Request)) {
            m_requests[p.channel] = true;
        }
    });
}

void TMxServer::connectionClosed(QTcpSocket& socket)
{
    // A later socket may be allocated at the same address and would otherwise inherit the half
    // packet left here.
    m_assemblers.erase(&socket);
}

// ---- client
// -------------------------------------------------------------------------------------------------

TMxClient::TMxClient(AnsiString host, std::uint16_t port) : TcpClientBase(std::move(host), port) {}

TMxClient::~TMxClient()
{
    Shutdown();
}

double TMxClient::ChannelValue(std::uint8_t channel) const
{
    return m_table[channel].load();
}

int TMxClient::RejectedPackets() const
{
    return m_rejected.load();
}

bool TMxClient::SendValue(std::uint8_t channel, Extended value)
{
    return Send(toBytes(EncodeLinkValue(channel, value)));
}

bool TMxClient::SendRequest(std::uint8_t channel)
{
    return Send(toBytes(EncodeLinkRequest(channel)));
}

void TMxClient::connectionOpened(QTcpSocket& socket)
{
    (void)socket;
    // A packet cut by the previous connection's end must not shift this one.
    m_assembler.Reset();
}

void TMxClient::connectionData(QTcpSocket& socket)
{
    readPackets(socket, m_assembler, [this](const LinkPacket& p) {
        // Only values matter on this side; a request from the server is dropped.
        if (p.kind != std::uint8_t(LinkKind::Value))
            return;
        if (std::isnan(p.value))
            ++m_rejected;
        else
            m_table[p.channel] = double(p.value);
    });
}

// ---- registries
// ---------------------------------------------------------------------------------------------

std::shared_ptr<TMxServer> TServers::ServerForPort(std::uint16_t port)
{
    // The cast skips entries of another type. The returned pointer shares ownership with the
    // registry's own.
    TTcpRegistry& reg = registries().Servers;
    for (int i = 0; i < reg.Count(); ++i)
        if (auto* s = dynamic_cast<TMxServer*>(reg.Item(i)); s && s->Port() == port)
            return std::static_pointer_cast<TMxServer>(s->shared_from_this());
    auto server = std::make_shared<TMxServer>(port);
    reg.Add(server);
    return server;
}

void TServers::SetActive(bool active)
{
    registries().Servers.SetActive(active);
}

void TServers::Clear()
{
    registries().Servers.Clear();
}

int TServers::Count()
{
    return registries().Servers.Count();
}

std::shared_ptr<TMxClient> TClients::ClientFor(std::uint16_t port, const AnsiString& host)
{
    TTcpRegistry& reg = registries().Clients;
    for (int i = 0; i < reg.Count(); ++i)
        if (auto* c = dynamic_cast<TMxClient*>(reg.Item(i)); c && c->Port() == port && c->Host() == host) {
            // The client found may have had its reader stopped; it goes on with the values it
            // already holds.
            c->SetReader(true);
            return std::static_pointer_cast<TMxClient>(c->shared_from_this());
        }
    auto client = std::make_shared<TMxClient>(host, port);
    client->SetReader(true);
    reg.Add(client);
    return client;
}

void TClients::StopReader(TMxClient& client)
{
    // Clears the flag only. The client stays registered, so a later ClientFor finds it again.
    client.SetReader(false);
}

void TClients::Clear()
{
    registries().Clients.Clear();
}

int TClients::Count()
{
    return registries().Clients.Count();
}

} // namespace mx
