#pragma once
// A small blocking SMTP client: LOGIN authentication, STARTTLS when the server offers it, or TLS from the
// first byte (SMTPS); certificates are checked against the system's trusted authorities. A STARTTLS that
// fails (refused, or a certificate not trusted) is no reason to drop the message: it goes again on a new
// connection without encryption, as plain SMTP. TLS from the first byte is never given up. Used inside the
// circuit's step, so every wait is bounded.

#include <QString>
#include <QStringList>

namespace mx {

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
    QStringList attachments; // paths of files that exist
};

// Sends the message and ends the session; on failure answers false and a reason in `error` (never the
// password). The connection is always closed afterwards.
bool SendMail(const MailMessage& message, QString* error = nullptr, int timeoutMs = 15000);

// The message as it goes out after DATA (headers, body, attachments), with CRLF line ends and before
// dot-stuffing. `boundary` separates the parts when there are attachments.
QByteArray ComposeMail(const MailMessage& message, const QByteArray& boundary);

} // namespace mx
