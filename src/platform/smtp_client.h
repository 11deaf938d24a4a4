#pragma once
// A small SMTP client: LOGIN authentication, STARTTLS when the server offers it, or TLS from the first byte
// (SMTPS); certificates are checked against the system's trusted authorities. A STARTTLS that fails (refused,
// or a certificate not trusted) is no reason to drop the message: it goes again on a new connection without
// encryption, as plain SMTP. TLS from the first byte is never given up. Every wait is bounded; messages go out
// from a thread of their own (MailOutbox), so that a server that accepts and never answers holds no run.

#include <atomic>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace mx {

// A file carried by a message: its name and its bytes as they were when the message was made, so that what
// goes out later (the server answers slowly, another project was opened meanwhile, the file was rewritten) is
// what the sender attached.
struct MailAttachment {
    QString name;
    QByteArray data;
};

struct MailMessage {
    QString host;
    int port = 25;
    bool implicitTls = false; // TLS from the start; otherwise STARTTLS when offered and working, else plain
    QString login;            // empty: no authentication
    QString password;
    QString heloName;
    QString senderAddress;
    QString senderName;
    QStringList recipients;
    QString subject;
    QStringList bodyLines;
    QList<MailAttachment> attachments;
};

// Sends the message and ends the session; on failure answers false and a reason in `error` (never the
// password). The connection is always closed afterwards. Each wait for the server lasts at most `timeoutMs`;
// `cancel` (when given) set from another thread ends the session within a twentieth of a second. Runs its
// waits on the calling thread's events: called on a thread of its own (a QThread), never the main thread.
bool SendMail(const MailMessage& message, QString* error = nullptr, int timeoutMs = 15000,
              const std::atomic<bool>* cancel = nullptr);

// Sends messages one after another on a thread of its own; each result comes back on the main thread (from its
// event loop) in the order they were handed over. Messages beyond kMaxWaiting that wait for the one under way
// fail at once. A message handed over goes out whatever becomes of the outbox: deleting it (its component
// removed, the project replaced or closed) hands the session under way and what waits over to the program,
// whose thread goes on with them, each bounded by its time-out, and their results still come back.
class MailOutbox {
public:
    static constexpr int kMaxWaiting = 16;
    using Transport = std::function<bool(const MailMessage&, QString* error, const std::atomic<bool>& cancel)>;
    using Done = std::function<void(bool sent, const QString& error)>;

    explicit MailOutbox(Transport transport);
    ~MailOutbox();
    MailOutbox(const MailOutbox&) = delete;
    MailOutbox& operator=(const MailOutbox&) = delete;

    void Send(MailMessage message, Done done);
    // Messages handed over whose result has not come back yet.
    int Pending() const;

    // What the outbox and its thread share; outlives an outbox deleted with messages under way.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

// Messages handed to any outbox, a deleted one too, whose result has not come back yet (main thread).
int MailsUnderWay();
// Gives up what deleted outboxes still send: their sessions end at once, nothing is reported but a line in the
// log naming how many were not sent. For the program's end, once it waited as long as it would.
void GiveUpHandedOverMails();
// Calls GiveUpHandedOverMails when it goes: a window whose end is the program's declares it before what owns
// the outboxes.
struct MailsGivenUpAtEnd {
    MailsGivenUpAtEnd() = default;
    ~MailsGivenUpAtEnd() { GiveUpHandedOverMails(); }
    MailsGivenUpAtEnd(const MailsGivenUpAtEnd&) = delete;
    MailsGivenUpAtEnd& operator=(const MailsGivenUpAtEnd&) = delete;
};

// The message as it goes out after DATA (headers, body, attachments), with CRLF line ends and before
// dot-stuffing. `boundary` separates the parts when there are attachments.
QByteArray ComposeMail(const MailMessage& message, const QByteArray& boundary);

} // namespace mx
