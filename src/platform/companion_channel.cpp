/*
 * Packs a code and a value into an eight-byte frame and writes it to a local socket that is opened
 * at the first Send and kept open for later ones.
 */
#include "platform/companion_channel.h"

#include <QLocalSocket>

namespace mx {

namespace {

constexpr int kConnectMs = 200;
constexpr int kWriteMs = 500;

QString& SocketName()
{
    static QString name;
    return name;
}

} // namespace

QString CompanionSocketName()
{
    return SocketName().isEmpty() ? QStringLiteral("TQuendra") : SocketName();
}

void SetCompanionSocketName(const QString& name)
{
    SocketName() = name;
}

CompanionChannel::CompanionChannel() = default;
CompanionChannel::~CompanionChannel() = default;

bool CompanionChannel::Send(std::uint32_t code, std::int32_t value)
{
    if (!m_socket)
        m_socket = std::make_unique<QLocalSocket>();
    // Comparing the name lets a changed socket name take effect at the next Send instead of
    // writing on to the old listener.
    if (m_socket->state() != QLocalSocket::ConnectedState || m_socket->serverName() != CompanionSocketName()) {
        m_socket->abort();
        m_socket->connectToServer(CompanionSocketName());
        if (!m_socket->waitForConnected(kConnectMs)) {
            m_socket->abort();
            return false;
        }
    }
    // Code 0x0102 with value -2 becomes 02 01 00 00 FE FF FF FF.
    char frame[8];
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        frame[i] = char((code >> (8 * i)) & 0xFF);
        frame[4 + i] = char((v >> (8 * i)) & 0xFF);
    }
    // The message is synchronous for the sender: it has left when Send returns.
    const bool written = m_socket->write(frame, sizeof frame) == qint64(sizeof frame);
    m_socket->flush();
    if (!written || (m_socket->bytesToWrite() > 0 && !m_socket->waitForBytesWritten(kWriteMs))) {
        // Dropping the connection keeps a partly sent frame from shifting the eight-byte
        // boundaries of later ones.
        m_socket->abort();
        return false;
    }
    return true;
}

CompanionChannel& Companion()
{
    static CompanionChannel channel;
    return channel;
}

} // namespace mx
