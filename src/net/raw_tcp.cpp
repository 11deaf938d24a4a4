/*
 * Cuts raw TCP byte streams into messages, by delimiter or fixed length, and hands them over one
 * at a time through a slot that must be armed for each. The server extracts straight from its
 * sockets' buffers when data arrives or the slot is armed. The client first copies socket bytes
 * into a locked inbox, and PollMessage cuts messages from that inbox on the caller's thread.
 * Servers are shared by port and clients by port and host, through registries created on first
 * use.
 */
#include "net/raw_tcp.h"

#include <algorithm>

#include <QTcpSocket>

namespace mx {

namespace {

TcpRegistries& registries()
{
    if (!GetTcpRegistries())
        CreateTcpRegistries();
    return *GetTcpRegistries();
}

} // namespace

// For a message, `consumed` counts the bytes to remove, delimiter included: "AB;C" with delimiter
// ";" gives message "AB" and consumed 3. Otherwise consumed is 0 and `message` is left as it was.
RawExtract ExtractRawMessage(const RawReceiveSettings& settings, const QByteArray& buffered,
                             QByteArray& message, qsizetype& consumed)
{
    consumed = 0;
    if (settings.mode == RawDelimiter && !settings.delimiter.isEmpty()) {
        const qsizetype at = buffered.indexOf(settings.delimiter);
        if (at > kMaxRawLine)
            return RawExtract::Overflow;
        // With a two-byte delimiter, kMaxRawLine + 1 bytes may still be a full-length line waiting
        // for its last delimiter byte; one byte more without a match is an overflow.
        if (at < 0) {
            // The delimiter may still complete behind the bytes held; beyond that the line is too long.
            return buffered.size() >= kMaxRawLine + settings.delimiter.size() ? RawExtract::Overflow
                                                                              : RawExtract::Incomplete;
        }
        message = buffered.left(at);
        consumed = at + settings.delimiter.size();
        return RawExtract::Message;
    }
    // Delimiter mode gets here only with an empty delimiter and then yields single bytes. A fixed
    // length of 0 or less becomes 1, so a message always consumes something.
    const qsizetype length =
        settings.mode == RawDelimiter ? 1 : std::clamp(settings.fixedLength, 1, kMaxRawFixedLength);
    if (buffered.size() < length)
        return RawExtract::Incomplete;
    message = buffered.left(length);
    consumed = length;
    return RawExtract::Message;
}

// ---- receive slot
// -------------------------------------------------------------------------------------------

void RawReceiveSlot::Arm()
{
    std::lock_guard lock(m_lock);
    m_armed = true;
}

bool RawReceiveSlot::Armed() const
{
    std::lock_guard lock(m_lock);
    return m_armed;
}

// Storing the text and disarming happen under one lock, so one Arm lets at most one message
// through; later ones are refused until the next Arm.
bool RawReceiveSlot::Deliver(const QByteArray& message)
{
    std::lock_guard lock(m_lock);
    if (!m_armed)
        return false;
    m_text = RawBytesToText(message);
    m_armed = false;
    return true;
}

// Fails while a message is awaited; otherwise it copies the last text without clearing it, so
// repeated calls give the same message.
bool RawReceiveSlot::TakeIfNotArmed(AnsiString& text) const
{
    std::lock_guard lock(m_lock);
    if (m_armed)
        return false;
    text = m_text;
    return true;
}

void RawReceiveSlot::SetSettings(const RawReceiveSettings& settings)
{
    std::lock_guard lock(m_lock);
    m_settings = settings;
}

RawReceiveSettings RawReceiveSlot::Settings() const
{
    std::lock_guard lock(m_lock);
    return m_settings;
}

// ---- server
// -------------------------------------------------------------------------------------------------

TPureServer::TPureServer(std::uint16_t port) : TcpServerBase(port) {}

TPureServer::~TPureServer()
{
    Shutdown();
}

int TPureServer::OverflowDrops() const
{
    return m_overflows.load();
}

void TPureServer::Arm()
{
    m_slot.Arm();
    // Bytes may have arrived while the slot was not armed, and no further data need follow to
    // trigger a look at them.
    Thread().Post([this] { tryReceive(); });
}

void TPureServer::connectionOpened(QTcpSocket& socket)
{
    socket.setReadBufferSize(kRawReceiveBuffer);
}

void TPureServer::connectionData(QTcpSocket& socket)
{
    (void)socket;
    tryReceive();
}

void TPureServer::tryReceive()
{
    if (!m_slot.Armed())
        return;
    const RawReceiveSettings settings = m_slot.Settings();
    const std::vector<QTcpSocket*> sockets = connections();
    for (QTcpSocket* socket : sockets) {
        const QByteArray waiting = socket->peek(socket->bytesAvailable());
        QByteArray message;
        qsizetype consumed = 0;
        switch (ExtractRawMessage(settings, waiting, message, consumed)) {
        case RawExtract::Incomplete:
            break;
        case RawExtract::Overflow:
            ++m_overflows;
            dropConnection(socket);
            break;
        case RawExtract::Message:
            socket->skip(consumed);
            m_slot.Deliver(message);
            // One message uses up the arming; bytes left over and the remaining connections wait
            // for the next Arm.
            return;
        }
    }
}

// ---- client
// -------------------------------------------------------------------------------------------------

TPureClient::TPureClient(AnsiString host, std::uint16_t port) : TcpClientBase(std::move(host), port)
{
    setReadBufferLimit(kRawReceiveBuffer);
}

TPureClient::~TPureClient()
{
    Shutdown();
}

int TPureClient::OverflowDrops() const
{
    return m_overflows.load();
}

void TPureClient::connectionOpened(QTcpSocket& socket)
{
    (void)socket;
    std::lock_guard lock(m_inboxLock);
    // Bytes left from an earlier connection must not run into the first message of the new one.
    m_inbox.clear();
}

void TPureClient::connectionData(QTcpSocket& socket)
{
    (void)socket;
    pull();
}

void TPureClient::pull()
{
    QTcpSocket* s = socket();
    if (!s)
        return;
    std::lock_guard lock(m_inboxLock);
    // The inbox never grows past kRawReceiveBuffer here; what does not fit stays in the socket
    // until Read makes room and posts another pull.
    const qsizetype room = kRawReceiveBuffer - m_inbox.size();
    if (room > 0)
        m_inbox.append(s->read(room));
}

qsizetype TPureClient::BytesAvailable() const
{
    std::lock_guard lock(m_inboxLock);
    return m_inbox.size();
}

QByteArray TPureClient::Peek() const
{
    std::lock_guard lock(m_inboxLock);
    return m_inbox;
}

QByteArray TPureClient::Read(qsizetype maxBytes)
{
    QByteArray out;
    {
        std::lock_guard lock(m_inboxLock);
        const qsizetype n = maxBytes < 0 ? m_inbox.size() : std::min(maxBytes, m_inbox.size());
        out = m_inbox.left(n);
        m_inbox.remove(0, n);
    }
    // Room again: take what the socket held back.
    if (!out.isEmpty())
        Thread().Post([this] { pull(); });
    return out;
}

bool TPureClient::PollMessage()
{
    if (!m_slot.Armed())
        return false;
    QByteArray message;
    qsizetype consumed = 0;
    RawExtract result;
    {
        // The lock ends with this block: Read takes it again, and Run waits for the network
        // thread, which may itself be waiting for it in pull.
        std::lock_guard lock(m_inboxLock);
        result = ExtractRawMessage(m_slot.Settings(), m_inbox, message, consumed);
    }
    if (result == RawExtract::Overflow) {
        ++m_overflows;
        Thread().Run([this] { dropConnection(); });
        std::lock_guard lock(m_inboxLock);
        m_inbox.clear();
        return false;
    }
    if (result != RawExtract::Message)
        return false;
    Read(consumed);
    return m_slot.Deliver(message);
}

// ---- registries
// ---------------------------------------------------------------------------------------------

std::shared_ptr<TPureServer> TPureServers::ServerForPort(std::uint16_t port)
{
    TTcpRegistry& reg = registries().PureServers;
    for (int i = 0; i < reg.Count(); ++i)
        if (auto* s = dynamic_cast<TPureServer*>(reg.Item(i)); s && s->Port() == port)
            return std::static_pointer_cast<TPureServer>(s->shared_from_this());
    auto server = std::make_shared<TPureServer>(port);
    reg.Add(server);
    return server;
}

void TPureServers::SetActive(bool active)
{
    registries().PureServers.SetActive(active);
}

void TPureServers::Clear()
{
    registries().PureServers.Clear();
}

int TPureServers::Count()
{
    return registries().PureServers.Count();
}

std::shared_ptr<TPureClient> TPureClients::ClientFor(std::uint16_t port, const AnsiString& host)
{
    TTcpRegistry& reg = registries().PureClients;
    // Hosts are compared as text, so a name and its numeric address get two clients.
    for (int i = 0; i < reg.Count(); ++i)
        if (auto* c = dynamic_cast<TPureClient*>(reg.Item(i)); c && c->Port() == port && c->Host() == host)
            return std::static_pointer_cast<TPureClient>(c->shared_from_this());
    auto client = std::make_shared<TPureClient>(host, port);
    reg.Add(client);
    return client;
}

void TPureClients::Clear()
{
    registries().PureClients.Clear();
}

int TPureClients::Count()
{
    return registries().PureClients.Count();
}

} // namespace mx
