#include "platform/smtp_client.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSslSocket>
#include <QUuid>

namespace mx {

namespace {

// A header text: plain when it is printable ASCII, else an RFC 2047 encoded word.
QByteArray headerText(const QString& text)
{
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            ascii = false;
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

QByteArray textPart(const QStringList& lines)
{
    const QByteArray body = lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    return "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines(body);
}

class Session {
public:
    Session(int timeoutMs, QString* error) : m_timeout(timeoutMs), m_error(error) {}
    ~Session() { m_socket.abort(); }

    bool connect(const MailMessage& m)
    {
        if (m.implicitTls) {
            m_socket.connectToHostEncrypted(m.host, quint16(m.port));
            if (!m_socket.waitForEncrypted(m_timeout))
                return fail(QStringLiteral("TLS connection failed: ") + m_socket.errorString());
        } else {
            m_socket.connectToHost(m.host, quint16(m.port));
            if (!m_socket.waitForConnected(m_timeout))
                return fail(QStringLiteral("connection failed: ") + m_socket.errorString());
        }
        return expect(220);
    }

    bool hello(const QString& name)
    {
        if (command("EHLO " + name.toLatin1()) == 250)
            return true;
        return command("HELO " + name.toLatin1(), 250) == 250;
    }

    bool startTls(const QString& name)
    {
        if (m_socket.isEncrypted() || !offered("STARTTLS"))
            return true;
        if (command("STARTTLS", 220) != 220)
            return false;
        m_socket.startClientEncryption();
        if (!m_socket.waitForEncrypted(m_timeout))
            return fail(QStringLiteral("STARTTLS failed: ") + m_socket.errorString());
        return hello(name);
    }

    bool login(const QString& user, const QString& password)
    {
        if (user.isEmpty())
            return true;
        if (command("AUTH LOGIN", 334) != 334)
            return false;
        if (command(user.toUtf8().toBase64(), 334) != 334)
            return false;
        // The password line is never part of an error text.
        if (command(password.toUtf8().toBase64(), 235, false) != 235)
            return fail(QStringLiteral("login refused"));
        return true;
    }

    // Sends a line and reads the reply; a reply other than `want` (when given) is a failure.
    int command(const QByteArray& line, int want = 0, bool quoteLine = true)
    {
        m_socket.write(line + "\r\n");
        if (!flush())
            return 0;
        const int code = reply();
        if (want && code != want && code != 0) {
            fail(QStringLiteral("server answered %1 to %2").arg(code).arg(
                     quoteLine ? QString::fromLatin1(line.left(40)) : QStringLiteral("a command")));
            return code;
        }
        return code;
    }

    bool expect(int want)
    {
        const int code = reply();
        if (code != want)
            return fail(QStringLiteral("unexpected server reply %1").arg(code));
        return true;
    }

    bool send(const QByteArray& data)
    {
        m_socket.write(data);
        return flush();
    }

    void quit()
    {
        if (m_socket.state() == QAbstractSocket::ConnectedState) {
            m_socket.write("QUIT\r\n");
            m_socket.flush();
            m_socket.waitForBytesWritten(500);
            m_socket.disconnectFromHost();
        }
    }

    bool fail(const QString& why)
    {
        if (m_error && m_error->isEmpty())
            *m_error = why;
        return false;
    }

private:
    bool offered(const char* keyword) const
    {
        for (const QByteArray& l : m_lastLines)
            if (l.mid(4).toUpper().startsWith(keyword))
                return true;
        return false;
    }

    bool flush()
    {
        while (m_socket.bytesToWrite() > 0)
            if (!m_socket.waitForBytesWritten(m_timeout))
                return fail(QStringLiteral("connection lost while sending: ") + m_socket.errorString());
        return true;
    }

    // Reads one (possibly multi-line) reply; 0 when the connection broke or timed out.
    int reply()
    {
        m_lastLines.clear();
        for (;;) {
            while (!m_socket.canReadLine()) {
                if (!m_socket.waitForReadyRead(m_timeout)) {
                    fail(QStringLiteral("no reply from the server: ") + m_socket.errorString());
                    return 0;
                }
            }
            QByteArray l = m_socket.readLine(4096);
            while (l.endsWith('\n') || l.endsWith('\r'))
                l.chop(1);
            m_lastLines.push_back(l);
            if (l.size() < 3) {
                fail(QStringLiteral("malformed server reply"));
                return 0;
            }
            if (l.size() == 3 || l[3] != '-') {
                bool ok = false;
                const int code = l.left(3).toInt(&ok);
                return ok ? code : 0;
            }
        }
    }

    QSslSocket m_socket;
    int m_timeout;
    QString* m_error;
    QList<QByteArray> m_lastLines;
};

QByteArray address(const QString& a)
{
    return "<" + a.toUtf8() + ">";
}

} // namespace

QByteArray ComposeMail(const MailMessage& m, const QByteArray& boundary)
{
    QByteArray out;
    out += "From: ";
    if (!m.senderName.isEmpty())
        out += headerText(m.senderName) + " ";
    out += address(m.senderAddress) + "\r\n";
    if (!m.recipients.isEmpty()) {
        QByteArrayList to;
        for (const QString& r : m.recipients)
            if (!r.isEmpty())
                to << r.toUtf8();
        if (!to.isEmpty())
            out += "To: " + to.join(", ") + "\r\n";
    }
    out += "Subject: " + headerText(m.subject) + "\r\n";
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    out += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
           (offset < 0 ? "-" : "+") + QByteArray::number(100 * (qAbs(offset) / 60) + qAbs(offset) % 60).rightJustified(4, '0') +
           "\r\n";
    out += "MIME-Version: 1.0\r\n";
    if (m.attachments.isEmpty())
        return out + textPart(m.bodyLines);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + textPart(m.bodyLines);
    for (const QString& path : m.attachments) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray name = headerText(QFileInfo(path).fileName());
        out += "--" + boundary + "\r\n";
        out += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        out += base64Lines(f.readAll());
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

namespace {

enum class Delivery { Sent, Failed, StartTlsFailed };

Delivery deliver(const MailMessage& m, bool startTls, QString* error, int timeoutMs)
{
    Session s(timeoutMs, error);
    if (!s.connect(m) || !s.hello(m.heloName))
        return Delivery::Failed;
    if (startTls && !s.startTls(m.heloName))
        return Delivery::StartTlsFailed;
    if (!s.login(m.login, m.password))
        return Delivery::Failed;
    if (s.command("MAIL FROM:" + address(m.senderAddress), 250) != 250)
        return Delivery::Failed;
    for (const QString& r : m.recipients) {
        const int code = s.command("RCPT TO:" + address(r));
        if (code != 250 && code != 251) {
            s.fail(QStringLiteral("recipient <%1> refused (%2)").arg(r).arg(code));
            return Delivery::Failed;
        }
    }
    if (s.command("DATA", 354) != 354)
        return Delivery::Failed;
    const QByteArray boundary = "=_mx_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray data = ComposeMail(m, boundary);
    // Dot-stuffing: a line beginning with "." gets a second one.
    data.replace("\r\n.", "\r\n..");
    if (data.startsWith('.'))
        data.prepend('.');
    if (!data.endsWith("\r\n"))
        data += "\r\n";
    if (!s.send(data) || s.command(".", 250) != 250)
        return Delivery::Failed;
    s.quit();
    return Delivery::Sent;
}

} // namespace

bool SendMail(const MailMessage& m, QString* error, int timeoutMs)
{
    QString why;
    const Delivery first = deliver(m, !m.implicitTls, &why, timeoutMs);
    if (first == Delivery::StartTlsFailed) {
        // Without TLS chosen the message goes as plain SMTP: a server whose STARTTLS does not work (refused,
        // a certificate not trusted here) gets it on a new connection without it.
        QString plain;
        if (deliver(m, false, &plain, timeoutMs) == Delivery::Sent) {
            if (error)
                error->clear();
            return true;
        }
        why += QStringLiteral("; without STARTTLS: ") + plain;
    }
    if (error)
        *error = why;
    return first == Delivery::Sent;
}

} // namespace mx
