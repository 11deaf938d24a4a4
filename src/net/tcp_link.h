#pragma once
// The engine of the TCP link between program instances: one server per listening port shared by every
// server device on that port, one client connection per host text and port shared by every client device on
// it, and the registries that hand them out (TServers, TClients). Each server or client keeps a table of the
// last value received per channel; a device reads its channel's entry in its step.
//
// Servers and clients run their sockets on their own network threads. The tables and request marks are
// atomics written there and read whole by the main thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "net/link_packet.h"
#include "net/tcp_endpoints.h"

namespace mx {

// Program-wide: set while a TCP-link device waits after a send; every TCP-link step returns at once then
// (the wait runs other steps).
bool TcpLinkBusy();
void SetTcpLinkBusy(bool busy);

constexpr int kLinkChannels = 256;
constexpr int kLinkConnectTimeoutMs = 2000;

class TMxServer : public TcpServerBase {
public:
    explicit TMxServer(std::uint16_t port);
    ~TMxServer() override;

    // Last value received for the channel from any connection (0 until one arrives).
    double ChannelValue(std::uint8_t channel) const;
    // A peer asked for the channel's value since the last call.
    bool TakeRequest(std::uint8_t channel);
    bool RequestPending(std::uint8_t channel) const;
    // A value packet for the channel to every connection.
    void SendValue(std::uint8_t channel, Extended value);
    // Value packets whose value was not a number (ignored).
    int RejectedPackets() const;

protected:
    void connectionData(QTcpSocket& socket) override;
    void connectionClosed(QTcpSocket& socket) override;

private:
    std::unordered_map<QTcpSocket*, LinkPacketAssembler> m_assemblers; // network thread
    std::array<std::atomic<double>, kLinkChannels> m_table{};
    std::array<std::atomic<bool>, kLinkChannels> m_requests{};
    std::atomic<int> m_rejected{0};
};

class TMxClient : public TcpClientBase {
public:
    TMxClient(AnsiString host, std::uint16_t port);
    ~TMxClient() override;

    // Last value received for the channel on this connection (0 until one arrives).
    double ChannelValue(std::uint8_t channel) const;
    // The reader of this connection runs (given by TClients::ClientFor, ended by TClients::StopReader).
    bool HasReader() const { return m_reader; }
    void SetReader(bool reader) { m_reader = reader; }
    // Queue one packet; false when not connected.
    bool SendValue(std::uint8_t channel, Extended value);
    bool SendRequest(std::uint8_t channel);
    int RejectedPackets() const;

protected:
    void connectionOpened(QTcpSocket& socket) override;
    void connectionData(QTcpSocket& socket) override;

private:
    LinkPacketAssembler m_assembler; // network thread
    std::array<std::atomic<double>, kLinkChannels> m_table{};
    std::atomic<int> m_rejected{0};
    bool m_reader = false;
};

// The registries live in the run's TCP registries; entries are owned there and freed at run stop. Devices
// keep weak references, which expire then.
struct TServers {
    // The server of the port, created (not yet listening) when there is none.
    static std::shared_ptr<TMxServer> ServerForPort(std::uint16_t port);
    static void SetActive(bool active);
    static void Clear();
    static int Count();
};

struct TClients {
    // The client of exactly this host text (case-sensitive) and port, created (not connected) when there is
    // none; its reader runs again.
    static std::shared_ptr<TMxClient> ClientFor(std::uint16_t port, const AnsiString& host);
    // Ends the client's reader.
    static void StopReader(TMxClient& client);
    static void Clear();
    static int Count();
};

} // namespace mx
