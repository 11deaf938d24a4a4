#include "platform/smtp_client.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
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

// Every wait is a slice at a time on this thread's events, so that a send given up ends at once.
constexpr int kSliceMs = 50;

class Session {
public:
    Session(int timeoutMs, QString* error, const std::atomic<bool>* cancel)
        : m_timeout(timeoutMs), m_error(error), m_cancel(cancel)
    {
    }
    ~Session() { m_socket.abort(); }

    bool connect(const MailMessage& m)
    {
        if (m.implicitTls) {
            m_socket.connectToHostEncrypted(m.host, quint16(m.port));
            if (!await([this] { return m_socket.isEncrypted() || broken(); }))
                return fail(QStringLiteral("TLS connection failed: ") + why());
        } else {
            m_socket.connectToHost(m.host, quint16(m.port));
            if (!await([this] { return m_socket.state() == QAbstractSocket::ConnectedState || broken(); }))
                return fail(QStringLiteral("connection failed: ") + why());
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
        if (!await([this] { return m_socket.isEncrypted() || broken(); }))
            return fail(QStringLiteral("STARTTLS failed: ") + why());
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
            await([this] { return m_socket.bytesToWrite() == 0 || broken(); }, 500);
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

    bool broken() const { return m_socket.state() == QAbstractSocket::UnconnectedState; }
    bool cancelled() const { return m_cancel && m_cancel->load(); }

    // Why a wait ended without what it waited for.
    QString why() const
    {
        if (cancelled())
            return QStringLiteral("given up");
        if (!broken())
            return QStringLiteral("no answer within %1 s").arg(m_timeout / 1000.0);
        return m_socket.errorString();
    }

    // Lets this thread's events through until `done` holds; false when the time (`ms`, else the session's) ran
    // out or the send was given up.
    bool await(const std::function<bool()>& done, int ms = -1)
    {
        QElapsedTimer clock;
        clock.start();
        const qint64 limit = ms < 0 ? m_timeout : ms;
        while (!done()) {
            const qint64 left = limit - clock.elapsed();
            if (cancelled() || left <= 0)
                return false;
            QEventLoop loop;
            QTimer slice;
            slice.setSingleShot(true);
            QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
            QObject::connect(&m_socket, &QIODevice::readyRead, &loop, &QEventLoop::quit);
            QObject::connect(&m_socket, &QIODevice::bytesWritten, &loop, &QEventLoop::quit);
            QObject::connect(&m_socket, &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
            QObject::connect(&m_socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
            slice.start(int(std::min<qint64>(left, kSliceMs)));
            loop.exec();
        }
        return true;
    }

    bool flush()
    {
        if (!await([this] { return m_socket.bytesToWrite() == 0 || broken(); }) || m_socket.bytesToWrite() > 0)
            return fail(QStringLiteral("connection lost while sending: ") + why());
        return true;
    }

    // Reads one (possibly multi-line) reply; 0 when the connection broke or timed out.
    int reply()
    {
        m_lastLines.clear();
        for (;;) {
            if (!await([this] { return m_socket.canReadLine() || broken(); }) || !m_socket.canReadLine()) {
                fail(QStringLiteral("no reply from the server: ") + why());
                return 0;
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
    const std::atomic<bool>* m_cancel;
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

Delivery deliver(const MailMessage& m, bool startTls, QString* error, int timeoutMs,
                 const std::atomic<bool>* cancel)
{
    Session s(timeoutMs, error, cancel);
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

bool SendMail(const MailMessage& m, QString* error, int timeoutMs, const std::atomic<bool>* cancel)
{
    QString why;
    const Delivery first = deliver(m, !m.implicitTls, &why, timeoutMs, cancel);
    if (first == Delivery::StartTlsFailed) {
        // Without TLS chosen the message goes as plain SMTP: a server whose STARTTLS does not work (refused,
        // a certificate not trusted here) gets it on a new connection without it.
        QString plain;
        if (deliver(m, false, &plain, timeoutMs, cancel) == Delivery::Sent) {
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

// ---- the outbox -------------------------------------------------------------------------------------------

struct MailOutbox::Shared {
    Transport transport;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::pair<MailMessage, Done>> waiting;
    // Set on the main thread only (by the outbox's end); results posted after it are dropped there.
    std::atomic<bool> cancel{false};
    std::unique_ptr<QThread> thread;

    // The thread's loop: one message at a time, until the outbox ends.
    void work()
    {
        for (;;) {
            std::pair<MailMessage, Done> next;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return cancel.load() || !waiting.empty(); });
                if (cancel.load())
                    return;
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            QString error;
            bool sent = false;
            try {
                sent = transport && transport(next.first, &error, cancel);
            } catch (const std::exception& e) {
                error = QString::fromLocal8Bit(e.what());
            }
            post(std::move(next.second), sent, error);
        }
    }

    void post(Done done, bool sent, const QString& error)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // `self` keeps the flag alive; the outbox's end (on the main thread) sets it before anything is freed.
        QMetaObject::invokeMethod(
            app,
            [self = this, alive = std::weak_ptr<bool>(token), done = std::move(done), sent, error] {
                if (alive.expired() || self->cancel.load())
                    return;
                done(sent, error);
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<bool> token = std::make_shared<bool>(true);
};

MailOutbox::MailOutbox(Transport transport) : m_shared(std::make_shared<Shared>())
{
    m_shared->transport = std::move(transport);
}

MailOutbox::~MailOutbox()
{
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->cancel = true;
        if (!m_shared->waiting.empty())
            qWarning().noquote() << QStringLiteral("%1 e-mail(s) not sent: the sender was removed.")
                                        .arg(m_shared->waiting.size());
    }
    m_shared->wake.notify_all();
    if (m_shared->thread)
        m_shared->thread->wait();
    m_shared->token.reset();
}

void MailOutbox::Send(MailMessage message, Done done)
{
    ++m_pending;
    // The count goes down on the main thread, when the result is handed over.
    Done counted = [this, done = std::move(done)](bool sent, const QString& error) {
        --m_pending;
        if (done)
            done(sent, error);
    };
    {
        std::lock_guard guard(m_shared->lock);
        if (int(m_shared->waiting.size()) >= kMaxWaiting) {
            m_shared->post(std::move(counted), false,
                           QStringLiteral("the server has not taken the %1 messages before it yet").arg(kMaxWaiting));
            return;
        }
        m_shared->waiting.emplace_back(std::move(message), std::move(counted));
    }
    if (!m_shared->thread) {
        m_shared->thread.reset(QThread::create([shared = m_shared.get()] { shared->work(); }));
        m_shared->thread->start();
    }
    m_shared->wake.notify_all();
}

} // namespace mx
