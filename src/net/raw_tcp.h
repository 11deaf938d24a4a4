#pragma once
// The engine of raw TCP: free-form messages between the circuit and any TCP peer. One server per listening
// port shared by every server device on it, one client connection per host text and port shared by every
// client device on it (and by the drivers built on raw TCP), and their registries (TPureServers,
// TPureClients).
//
// Receiving is a handshake: the circuit arms the server (or client); the next message completed on a
// connection is stored and disarms it. A message ends at a delimiter (the delimiter is not kept), is a single
// byte (empty delimiter), or is a fixed number of bytes. Bytes that arrive while disarmed wait, bounded, for
// the next arming; a peer that sends more than that stalls (TCP flow control).

#include <cstdint>
#include <memory>
#include <mutex>

#include <QByteArray>

#include "net/tcp_endpoints.h"
#include "platform/types.h"

namespace mx {

constexpr std::uint16_t kRawDefaultPort = 31000;
// A delimited message longer than this is a protocol violation: the connection is dropped.
constexpr int kMaxRawLine = 16384;
constexpr int kMaxRawFixedLength = 1000;
// Received bytes held per connection before the socket stops reading.
constexpr int kRawReceiveBuffer = 32768;
constexpr int kRawStartConnectTimeoutMs = 20000;
constexpr int kRawStepConnectTimeoutMs = 10000;

enum RawReceiveMode : std::uint8_t { RawDelimiter = 0, RawFixed = 1 };

struct RawReceiveSettings {
    std::uint8_t mode = RawDelimiter; // anything but RawDelimiter reads fixed-length messages
    QByteArray delimiter;             // empty in delimiter mode: every byte is a message
    int fixedLength = 1;              // used clamped to 1..kMaxRawFixedLength
};

enum class RawExtract { Incomplete, Message, Overflow };

// Looks for the next message at the start of `buffered`. Message: `message` holds it and `consumed` the bytes
// it took (with the delimiter). Overflow: no delimiter within kMaxRawLine bytes.
RawExtract ExtractRawMessage(const RawReceiveSettings& settings, const QByteArray& buffered,
                             QByteArray& message, qsizetype& consumed);

// The message text as the circuit sees it: one character per byte.
inline AnsiString RawBytesToText(const QByteArray& bytes)
{
    return AnsiString(bytes.constData(), std::size_t(bytes.size()));
}

// The receive handshake shared by server and client (thread-safe).
class RawReceiveSlot {
public:
    void Arm();
    bool Armed() const;
    // Stores a completed message and disarms; false (nothing stored) when not armed.
    bool Deliver(const QByteArray& message);
    // The last stored message; false while armed (the caller keeps its text).
    bool TakeIfNotArmed(AnsiString& text) const;
    void SetSettings(const RawReceiveSettings& settings);
    RawReceiveSettings Settings() const;

private:
    mutable std::mutex m_lock;
    bool m_armed = false;
    AnsiString m_text;
    RawReceiveSettings m_settings;
};

class TPureServer : public TcpServerBase {
public:
    explicit TPureServer(std::uint16_t port);
    ~TPureServer() override;

    RawReceiveSlot& Receiver() { return m_slot; }
    // Arms the server and looks at what already waits.
    void Arm();
    // The bytes to every connection.
    void SendToAll(const QByteArray& bytes) { Broadcast(bytes); }
    // Connections dropped for a delimited message beyond kMaxRawLine.
    int OverflowDrops() const;

protected:
    void connectionOpened(QTcpSocket& socket) override;
    void connectionData(QTcpSocket& socket) override;

private:
    void tryReceive();
    RawReceiveSlot m_slot;
    std::atomic<int> m_overflows{0};
};

class TPureClient : public TcpClientBase {
public:
    TPureClient(AnsiString host, std::uint16_t port);
    ~TPureClient() override;

    // The read time-out that the drivers on this connection use (ms); a device sets its response time-out.
    int ReadTimeoutMs = 1000;
    RawReceiveSlot& Receiver() { return m_slot; }

    // ---- received bytes (main thread) ----
    qsizetype BytesAvailable() const;
    QByteArray Peek() const;
    // Removes and returns up to maxBytes (all when negative).
    QByteArray Read(qsizetype maxBytes = -1);
    void Arm() { m_slot.Arm(); }
    // When armed: takes the next complete message out of the received bytes and delivers it. A delimited
    // message beyond kMaxRawLine drops the connection. True when a message was delivered.
    bool PollMessage();
    int OverflowDrops() const;

protected:
    void connectionOpened(QTcpSocket& socket) override;
    void connectionData(QTcpSocket& socket) override;

private:
    void pull(); // network thread: moves socket bytes into the inbox while there is room
    RawReceiveSlot m_slot;
    mutable std::mutex m_inboxLock;
    QByteArray m_inbox;
    std::atomic<int> m_overflows{0};
};

struct TPureServers {
    static std::shared_ptr<TPureServer> ServerForPort(std::uint16_t port);
    static void SetActive(bool active);
    static void Clear();
    static int Count();
};

struct TPureClients {
    static std::shared_ptr<TPureClient> ClientFor(std::uint16_t port, const AnsiString& host);
    static void Clear();
    static int Count();
};

} // namespace mx
