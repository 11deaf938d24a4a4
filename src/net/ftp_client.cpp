/*
 * A blocking FTP client on Qt sockets. Connect logs in over the control connection and selects
 * binary mode; ChangeDir, List and Retrieve need that connection. A transfer opens a second
 * connection through openData, receive drains it into a device, and the closing reply is then read
 * from the control connection. Replies pass through m_buffer, which keeps bytes that came early
 * for the next read. Failures return false and leave their text in m_error.
 */
#include "net/ftp_client.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

namespace mx {

namespace {
constexpr int kMaxReplyLines = 1000;
}

TFtpClient::TFtpClient() = default;

TFtpClient::~TFtpClient()
{
    Disconnect();
}

// Always returns false, so a caller can set the error and leave in one statement.
bool TFtpClient::fail(const QString& error)
{
    m_error = error;
    return false;
}

bool TFtpClient::Connected() const
{
    return m_control && m_control->state() == QAbstractSocket::ConnectedState;
}

// Does nothing without a control socket, so it can be called at any time. The answer to QUIT is
// not awaited, and clearing the buffer keeps old bytes out of the next connection's greeting.
void TFtpClient::Disconnect()
{
    if (!m_control)
        return;
    if (Connected()) {
        m_control->write("QUIT\r\n");
        m_control->waitForBytesWritten(1000);
        m_control->disconnectFromHost();
    }
    delete m_control;
    m_control = nullptr;
    m_buffer.clear();
}

// Takes one reply from the buffer and leaves what follows it for the next call. For "220-Hello"
// and then "220 Ready" the code is 220 and the text "Hello", as only the first line's text is
// kept.
bool TFtpClient::readReply(Reply& reply)
{
    // "ddd text" or a multi-line reply "ddd-..." ended by "ddd text".
    QString code;
    for (int lines = 0; lines < kMaxReplyLines;) {
        const int eol = int(m_buffer.indexOf('\n'));
        if (eol < 0) {
            // Limits memory when the server sends data without a line end.
            if (m_buffer.size() > 64 * 1024)
                return fail(QStringLiteral("reply line too long"));
            // The reply may already wait in the socket (it came while the data connection was read).
            if (m_control->bytesAvailable() > 0) {
                m_buffer += m_control->readAll();
                continue;
            }
            if (!m_control->waitForReadyRead(Settings.readTimeoutMs))
                return fail(QStringLiteral("no reply from the server: ") + m_control->errorString());
            m_buffer += m_control->readAll();
            continue;
        }
        const QString line = QString::fromLatin1(m_buffer.left(eol)).trimmed();
        m_buffer.remove(0, eol + 1);
        ++lines;
        if (code.isEmpty()) {
            // toInt gives 0 for text that is not a number, so "abc" and "000" are both rejected.
            if (line.size() < 3 || !line.left(3).toInt())
                return fail(QStringLiteral("unreadable reply: ") + line.left(80));
            code = line.left(3);
            reply.text = line.mid(4);
            if (line.size() == 3 || line.at(3) != QLatin1Char('-'))
                break;
        } else if (line.startsWith(code + QLatin1Char(' '))) {
            break;
        }
    }
    reply.code = code.toInt();
    return true;
}

// True means that a reply was read, not that the server agreed: a refusal such as 550 also returns
// true, and the caller has to check the code.
bool TFtpClient::command(const QString& line, Reply& reply)
{
    if (!Connected())
        return fail(QStringLiteral("not connected"));
    m_control->write(line.toLatin1() + "\r\n");
    if (!m_control->waitForBytesWritten(Settings.readTimeoutMs))
        return fail(m_control->errorString());
    return readReply(reply);
}

bool TFtpClient::Connect()
{
    Disconnect();
    m_error.clear();
    if (Settings.host.isEmpty())
        return fail(QStringLiteral("no update server is configured"));
    m_control = new QTcpSocket;
    m_control->connectToHost(Settings.host, Settings.port);
    if (!m_control->waitForConnected(Settings.connectTimeoutMs)) {
        // The error text has to be taken before Disconnect deletes the socket that holds it.
        fail(m_control->errorString());
        Disconnect();
        return false;
    }
    Reply r;
    if (!readReply(r) || r.code != 220) {
        // m_error was cleared at the start, so an empty one means that a reply came with the wrong
        // code; a connection error already has its own text.
        if (m_error.isEmpty())
            m_error = QStringLiteral("greeting %1").arg(r.code);
        Disconnect();
        return false;
    }
    if (!command(QStringLiteral("USER ") + Settings.user, r)) {
        Disconnect();
        return false;
    }
    // 331 asks for the password. A server that answers USER with 230 has already logged in, and
    // PASS is skipped.
    if (r.code == 331 && !command(QStringLiteral("PASS ") + Settings.password, r)) {
        Disconnect();
        return false;
    }
    if (r.code != 230) {
        m_error = QStringLiteral("log-in refused (%1)").arg(r.code);
        Disconnect();
        return false;
    }
    if (!command(QStringLiteral("TYPE I"), r) || r.code != 200) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("binary mode refused (%1)").arg(r.code);
        Disconnect();
        return false;
    }
    return true;
}

bool TFtpClient::ChangeDir(const QString& dir)
{
    Reply r;
    if (!command(QStringLiteral("CWD ") + dir, r))
        return false;
    return r.code == 250 || fail(QStringLiteral("no directory %1 (%2)").arg(dir).arg(r.code));
}

// On success the caller owns `data` and must delete it; the server has sent only its preliminary
// reply, so the closing one must still be read after the transfer. On failure `data` is null.
bool TFtpClient::openData(const QString& cmd, QTcpSocket*& data, Reply& reply)
{
    data = nullptr;
    if (Settings.passive) {
        if (!command(QStringLiteral("PASV"), reply))
            return false;
        static const QRegularExpression numbers(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
        const QRegularExpressionMatch m = numbers.match(reply.text);
        if (reply.code != 227 || !m.hasMatch())
            return fail(QStringLiteral("passive mode refused (%1)").arg(reply.code));
        // The port comes as two bytes, high one first: 19,137 means 19 × 256 + 137 = 5001.
        const int port = m.captured(5).toInt() * 256 + m.captured(6).toInt();
        if (port <= 0 || port > 65535)
            return fail(QStringLiteral("passive mode reply names no port"));
        data = new QTcpSocket;
        // Connects to the host of the control connection and ignores the address in the reply,
        // which behind address translation may be one that cannot be reached from here.
        data->connectToHost(m_control->peerAddress(), quint16(port));
        if (!data->waitForConnected(Settings.connectTimeoutMs)) {
            fail(data->errorString());
            delete data;
            data = nullptr;
            return false;
        }
        // 150 says that the data connection is about to open, 125 that it is open already.
        if (!command(cmd, reply) || (reply.code != 150 && reply.code != 125)) {
            if (reply.code)
                m_error = QStringLiteral("%1 refused (%2)").arg(cmd.section(QLatin1Char(' '), 0, 0)).arg(reply.code);
            delete data;
            data = nullptr;
            return false;
        }
        return true;
    }
    // Active mode: the server connects to us, so listening has to begin before PORT names the
    // port. Port 0 lets the system choose a free one.
    QTcpServer server;
    if (!server.listen(m_control->localAddress(), 0))
        return fail(server.errorString());
    const quint32 ip = m_control->localAddress().toIPv4Address();
    const quint16 port = server.serverPort();
    // The port is split into high and low byte: 50000 goes out as 195,80.
    const QString portCmd = QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                                .arg(ip >> 24)
                                .arg((ip >> 16) & 0xFF)
                                .arg((ip >> 8) & 0xFF)
                                .arg(ip & 0xFF)
                                .arg(port >> 8)
                                .arg(port & 0xFF);
    if (!command(portCmd, reply))
        return false;
    if (reply.code != 200)
        return fail(QStringLiteral("active mode refused (%1)").arg(reply.code));
    if (!command(cmd, reply) || (reply.code != 150 && reply.code != 125)) {
        if (reply.code)
            m_error = QStringLiteral("%1 refused (%2)").arg(cmd.section(QLatin1Char(' '), 0, 0)).arg(reply.code);
        return false;
    }
    if (!server.hasPendingConnections() && !server.waitForNewConnection(Settings.connectTimeoutMs))
        return fail(QStringLiteral("the server did not open the data connection"));
    data = server.nextPendingConnection();
    // The socket is a child of the local QTcpServer, which would delete it on return.
    data->setParent(nullptr);
    return true;
}

// The server marks the end of the data by closing the connection. `progress` gets the total so
// far, not the size of the block.
bool TFtpClient::receive(QTcpSocket* data, QIODevice& target, const std::function<void(qint64)>& progress)
{
    qint64 total = 0;
    for (;;) {
        // Looked at once per round, so an abort can take up to the read timeout to be noticed on a
        // silent connection.
        if (m_abort) {
            m_aborted = true;
            return fail(QStringLiteral("aborted"));
        }
        if (data->bytesAvailable() == 0) {
            // A closed connection is the end only when no bytes are left to read; the last block
            // can still be waiting after the close.
            if (data->state() != QAbstractSocket::ConnectedState)
                break;
            if (!data->waitForReadyRead(Settings.readTimeoutMs)) {
                // The wait also fails when the server closes during it, which is the normal end
                // and not a timeout.
                if (data->state() != QAbstractSocket::ConnectedState)
                    break;
                return fail(QStringLiteral("transfer timed out"));
            }
        }
        const QByteArray block = data->readAll();
        if (!block.isEmpty()) {
            if (target.write(block) != block.size())
                return fail(QStringLiteral("cannot write: ") + target.errorString());
            total += block.size();
            if (progress)
                progress(total);
        }
    }
    return true;
}

bool TFtpClient::List(const QString& pattern, QStringList& lines)
{
    lines.clear();
    // Cleared on entry, so an abort requested before the call has no effect on it.
    m_abort = m_aborted = false;
    QTcpSocket* data = nullptr;
    Reply r;
    if (!openData(QStringLiteral("LIST ") + pattern, data, r))
        return false;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const bool ok = receive(data, buffer, {});
    delete data;
    if (!ok || !readReply(r))
        return false;
    if (r.code != 226 && r.code != 250)
        return fail(QStringLiteral("listing failed (%1)").arg(r.code));
    // Splitting "a\r\nb\r\n" leaves an empty last piece, which is dropped, and a carriage return
    // on each name, which is removed.
    for (const QByteArray& line : buffer.data().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QString::fromLatin1(line).remove(QLatin1Char('\r'));
    return true;
}

// Data is written as it arrives, so after a failure `target` may hold part of the file. It must be
// open for writing.
bool TFtpClient::Retrieve(const QString& name, QIODevice& target, const std::function<void(qint64)>& progress)
{
    m_abort = m_aborted = false;
    QTcpSocket* data = nullptr;
    Reply r;
    if (!openData(QStringLiteral("RETR ") + name, data, r))
        return false;
    const bool ok = receive(data, target, progress);
    if (!ok && m_aborted) {
        data->abort();
        delete data;
        // The server answers the interrupted transfer and the abort; the connection is not reused after it.
        Disconnect();
        return false;
    }
    delete data;
    if (!ok || !readReply(r))
        return false;
    // A closed data connection alone does not prove a complete file; the server's closing code
    // decides.
    if (r.code != 226 && r.code != 250)
        return fail(QStringLiteral("transfer failed (%1)").arg(r.code));
    return true;
}

} // namespace mx
