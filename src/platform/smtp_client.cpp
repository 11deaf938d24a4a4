/*
 * Composes e-mails, delivers them over SMTP and queues them for a background thread.
 * MailOutbox::Send puts a message in the queue of its Shared state, whose thread passes it to the
 * transport and posts the result back to the main thread. SendMail fits behind such a transport:
 * it runs one Session through greeting, hello, optional TLS, login, envelope and data, in that
 * order, and may repeat this without STARTTLS. The message counts belong to the main thread, while
 * the queue and the orphaned flag are guarded by a lock. Shared outlives its outbox while results
 * are due.
 */
#include "platform/smtp_client.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace mx {

namespace {

// A header text: plain when it is printable ASCII, else an RFC 2047 encoded word.
QByteArray headerText(const QString& text)
{
    // Control characters count as not plain, so a line break in a subject is encoded instead of
    // starting a new header line. "Über" becomes =?UTF-8?B?w5xiZXI=?=.
    bool ascii = true;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            ascii = false;
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// MIME allows at most 76 characters on an encoded line. 100 bytes make 136 characters, so one line
// of 76 and one of 60; empty data gives no line at all.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b.size(); i += 76)
        out += b.mid(i, 76) + "\r\n";
    return out;
}

// Returns part headers, a blank line and the body. ComposeMail uses it both as the end of the
// message's own headers and as the first part of a multipart message.
QByteArray textPart(const QStringList& lines)
{
    const QByteArray body = lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
    return "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           base64Lines(body);
}

// Every wait is a slice at a time on this thread's events, so that a send given up ends at once.
constexpr int kSliceMs = 50;

// One SMTP conversation. Its steps build on each other: connect, hello, startTls, login, then
// commands. The socket is driven by the event loops in await, so a Session is built and used on
// one thread.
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
        // No wanted code is passed, because a server that refuses EHLO is not an error yet: HELO
        // gets its turn. The lines of the EHLO reply stay in m_lastLines for offered().
        if (command("EHLO " + name.toLatin1()) == 250)
            return true;
        return command("HELO " + name.toLatin1(), 250) == 250;
    }

    // Needs the hello reply to be the last one read, since offered() looks there. True also means
    // that there was nothing to do: the link is already encrypted or the server does not offer
    // STARTTLS.
    bool startTls(const QString& name)
    {
        if (m_socket.isEncrypted() || !offered("STARTTLS"))
            return true;
        if (command("STARTTLS", 220) != 220)
            return false;
        m_socket.startClientEncryption();
        if (!await([this] { return m_socket.isEncrypted() || broken(); }))
            return fail(QStringLiteral("STARTTLS failed: ") + why());
        // The server forgets the first greeting once TLS is up, so hello must be repeated before
        // login or mail commands.
        return hello(name);
    }

    bool login(const QString& user, const QString& password)
    {
        if (user.isEmpty())
            return true;
        // The server asks for the name and then for the password with code 334, each answered in
        // base64; 235 means accepted.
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
        // Code 0 stands for no usable reply, so it is not reported as something the server
        // answered.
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
            // The message has been accepted by now, so QUIT gets half a second to leave and its
            // reply is not awaited.
            await([this] { return m_socket.bytesToWrite() == 0 || broken(); }, 500);
            m_socket.disconnectFromHost();
        }
    }

    bool fail(const QString& why)
    {
        // The first reason wins: a later, more general failure does not overwrite the one that
        // caused it.
        if (m_error && m_error->isEmpty())
            *m_error = why;
        return false;
    }

private:
    bool offered(const char* keyword) const
    {
        // Skips the code and its separator: "250-starttls" is compared as "STARTTLS". The keyword
        // must be given in capitals.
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
        // The order matters: a send given up or timed out may have no socket error to show.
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
        // The condition is tested before the clock, so one that already holds succeeds whatever
        // time is left. Socket signals end a slice early; without any, the slice timer brings the
        // loop back to check `cancel`.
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
        // All buffered bytes must leave within one time-out, the whole message included. Bytes
        // left over after a true wait mean that the connection broke.
        if (!await([this] { return m_socket.bytesToWrite() == 0 || broken(); }) || m_socket.bytesToWrite() > 0)
            return fail(QStringLiteral("connection lost while sending: ") + why());
        return true;
    }

    // Reads one (possibly multi-line) reply; 0 when the connection broke or timed out.
    int reply()
    {
        m_lastLines.clear();
        for (;;) {
            // canReadLine is asked again because a server may send its last line and close: that
            // line is still read, while a closed socket without one fails. The time-out starts
            // afresh for each line.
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
            // "250-SIZE" announces more lines, "250 OK" or a bare "250" ends the reply. A code
            // that is not a number gives 0.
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
        // Without a usable recipient the To line is left out rather than sent empty.
        if (!to.isEmpty())
            out += "To: " + to.join(", ") + "\r\n";
    }
    out += "Subject: " + headerText(m.subject) + "\r\n";
    const QDateTime now = QDateTime::currentDateTime();
    // Minutes from UTC, written as hours and minutes with the sign apart: 330 gives 100 * 5 + 30 =
    // 530, padded to "+0530", and -210 gives "-0330". The C locale keeps day and month names
    // English.
    const int offset = now.offsetFromUtc() / 60;
    out += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
           (offset < 0 ? "-" : "+") + QByteArray::number(100 * (qAbs(offset) / 60) + qAbs(offset) % 60).rightJustified(4, '0') +
           "\r\n";
    out += "MIME-Version: 1.0\r\n";
    // No blank line is added here, because textPart continues the header block and ends it itself.
    if (m.attachments.isEmpty())
        return out + textPart(m.bodyLines);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + textPart(m.bodyLines);
    for (const MailAttachment& a : m.attachments) {
        const QByteArray name = headerText(a.name);
        out += "--" + boundary + "\r\n";
        out += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        out += base64Lines(a.data);
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

namespace {

// StartTlsFailed stands apart because it alone leads to a second attempt. It arises before login
// and MAIL FROM, so repeating cannot deliver the message twice.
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
        // 251 means that the server forwards the mail. One refused recipient ends the delivery
        // before DATA, so none of the others gets the message either.
        if (code != 250 && code != 251) {
            s.fail(QStringLiteral("recipient <%1> refused (%2)").arg(r).arg(code));
            return Delivery::Failed;
        }
    }
    if (s.command("DATA", 354) != 354)
        return Delivery::Failed;
    // "=_" cannot occur in base64 text, so no line of an encoded part can be taken for the
    // boundary.
    const QByteArray boundary = "=_mx_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    QByteArray data = ComposeMail(m, boundary);
    // Dot-stuffing: a line beginning with "." gets a second one.
    data.replace("\r\n.", "\r\n..");
    // The first line has no CRLF before it, so the replacement above cannot reach it.
    if (data.startsWith('.'))
        data.prepend('.');
    // The final "." must stand on a line of its own to end the data.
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
    // Collected locally, so that the caller's text is written once and can hold the reasons of
    // both attempts.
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

namespace {

// Main thread only.
int g_mailsUnderWay = 0;

// Once an outbox is deleted, this list is what keeps its Shared, and so its running thread, alive.
// Main thread only.
std::vector<std::shared_ptr<MailOutbox::Shared>>& handedOver()
{
    static std::vector<std::shared_ptr<MailOutbox::Shared>> outboxes;
    return outboxes;
}

} // namespace

// `transport` is set before the thread starts and not changed afterwards, so the thread reads it
// without the lock; `lock` guards `waiting` and `orphaned`.
struct MailOutbox::Shared {
    Transport transport;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::pair<MailMessage, Done>> waiting;
    // Set on the main thread only; results posted after it are dropped there.
    std::atomic<bool> cancel{false};
    // Under the lock: the outbox was deleted with messages under way; the thread ends once none waits.
    bool orphaned = false;
    std::unique_ptr<QThread> thread;
    // Messages handed over whose result has not come back (main thread).
    int pending = 0;

    // The thread's loop: one message at a time, until the outbox ends or, handed over, nothing waits.
    void work()
    {
        for (;;) {
            std::pair<MailMessage, Done> next;
            {
                std::unique_lock guard(lock);
                wake.wait(guard, [this] { return cancel.load() || orphaned || !waiting.empty(); });
                // Cancel drops whatever still waits, whereas an orphaned outbox empties its queue
                // first. An empty queue at this point means orphaned.
                if (cancel.load() || waiting.empty())
                    return;
                next = std::move(waiting.front());
                waiting.pop_front();
            }
            QString error;
            bool sent = false;
            // The lock is released by now, so Send does not block the main thread during a slow
            // delivery. An exception must not leave the thread function, which would end the
            // program; it becomes a failed result.
            try {
                sent = transport && transport(next.first, &error, cancel);
            } catch (const std::exception& e) {
                error = QString::fromLocal8Bit(e.what());
            }
            post(std::move(next.second), sent, error);
        }
    }

    // Called from the outbox's thread, and from Send for a refused message. The call is queued in
    // both cases, so `done` does not run inside Send.
    void post(Done done, bool sent, const QString& error)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // `alive` tells whether `self` still exists; a cancel (on the main thread) comes before anything is freed.
        QMetaObject::invokeMethod(
            app,
            [self = this, alive = std::weak_ptr<bool>(token), done = std::move(done), sent, error] {
                // `self` may be read only while `alive` holds. After a cancel, end() has already
                // settled the counts, and taking this result off again would make them negative.
                if (alive.expired() || self->cancel.load())
                    return;
                --self->pending;
                --g_mailsUnderWay;
                if (self->pending == 0 && self->isOrphan())
                    // Its thread ends by itself now; it is joined once this result was handled.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(), [alive] { forget(alive); }, Qt::QueuedConnection);
                // Comes last, with the counts already lowered and `self` no longer needed, so the
                // callback may delete the outbox or send again.
                if (done)
                    done(sent, error);
            },
            Qt::QueuedConnection);
    }

    bool isOrphan()
    {
        std::lock_guard guard(lock);
        return orphaned;
    }

    // Ends the thread; what it had not sent is given up.
    void end()
    {
        {
            // The flag changes under the lock so that the thread cannot miss it between testing
            // its condition and going to sleep. The order is cancel, wake, join, then settle the
            // counts; a second call finds nothing left to do.
            std::lock_guard guard(lock);
            cancel = true;
        }
        wake.notify_all();
        if (thread)
            thread->wait();
        if (pending > 0)
            qWarning().noquote() << QStringLiteral("%1 e-mail(s) not sent: given up before the server took them.")
                                        .arg(pending);
        // Results posted but not yet handled are dropped by the cancel, so their share of the
        // global count is taken off here: with 3 pending it falls by 3.
        g_mailsUnderWay -= pending;
        pending = 0;
    }

    // A handed-over outbox that has nothing left to send leaves the program's list.
    static void forget(const std::weak_ptr<bool>& alive)
    {
        auto& list = handedOver();
        for (auto it = list.begin(); it != list.end(); ++it) {
            // If the Shared is gone already, lock() gives null, which matches no entry.
            if ((*it)->token != alive.lock() || (*it)->pending > 0)
                continue;
            // Holds the object past the erase, which may remove its last other owner, until end()
            // has joined the thread.
            const std::shared_ptr<Shared> gone = *it;
            list.erase(it);
            gone->end();
            return;
        }
    }

    std::shared_ptr<bool> token = std::make_shared<bool>(true);
};

int MailsUnderWay()
{
    return g_mailsUnderWay;
}

void GiveUpHandedOverMails()
{
    std::vector<std::shared_ptr<MailOutbox::Shared>> list;
    // The list is emptied first, so a queued forget() finds nothing to end again. Each Shared
    // loses this owner on return, after its thread was joined.
    list.swap(handedOver());
    for (const auto& shared : list)
        shared->end();
}

MailOutbox::MailOutbox(Transport transport) : m_shared(std::make_shared<Shared>())
{
    m_shared->transport = std::move(transport);
}

MailOutbox::~MailOutbox()
{
    QCoreApplication* app = QCoreApplication::instance();
    // With nothing pending the thread is idle and joins quickly; without an application no result
    // could come back.
    if (m_shared->pending == 0 || !app) {
        m_shared->end();
        return;
    }
    // What was handed over still goes out: the program keeps the thread until its last result came back, and
    // gives it up at the latest when the application ends.
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->orphaned = true;
    }
    m_shared->wake.notify_all();
    static QPointer<QCoreApplication> watched;
    // Connects once per application object. The QPointer turns null when that object goes, so a
    // later application is watched as well.
    if (watched != app) {
        watched = app;
        QObject::connect(app, &QObject::destroyed, [] { GiveUpHandedOverMails(); });
    }
    handedOver().push_back(m_shared);
}

int MailOutbox::Pending() const
{
    return m_shared->pending;
}

void MailOutbox::Send(MailMessage message, Done done)
{
    // Counted before the limit is checked, because a refused message also comes back through post,
    // which lowers both counts again.
    ++m_shared->pending;
    ++g_mailsUnderWay;
    {
        std::lock_guard guard(m_shared->lock);
        // With one message under way and 16 waiting, the next one is refused. Posting under the
        // lock is possible because post takes no lock itself and `done` runs later.
        if (int(m_shared->waiting.size()) >= kMaxWaiting) {
            m_shared->post(std::move(done), false,
                           QStringLiteral("the server has not taken the %1 messages before it yet").arg(kMaxWaiting));
            return;
        }
        m_shared->waiting.emplace_back(std::move(message), std::move(done));
    }
    if (!m_shared->thread) {
        // The thread starts with the first message. It gets a plain pointer, since a shared one
        // would let the thread keep its own owner alive; end() joins it before Shared is freed.
        m_shared->thread.reset(QThread::create([shared = m_shared.get()] { shared->work(); }));
        m_shared->thread->start();
    }
    m_shared->wake.notify_all();
}

} // namespace mx
