#pragma once
// A local SMTP server for the e-mail tests (tests/components/comm/smtp_server.py on python3-aiosmtpd,
// 127.0.0.1 only, a free port of its own), and the certificates it shows: one the tests make trusted like a
// system authority, and a self-signed one nobody here trusts.

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include "support/test_paths.h"

namespace mx::test {

// One server; each message it takes is written to `folder`/mail-<n>.json (n counts from 1 per server).
class SmtpServer {
public:
    SmtpServer(const QString& folder, const QStringList& args)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(QStringList{QString::fromUtf8(mx::test::SourcePath("tests/components/comm/smtp_server.py")), QStringLiteral("--out"), folder} +
                               args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // Generous for a machine busy with other work, where the interpreter alone may take many seconds.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && !m_process.canReadLine() && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(200);
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("READY "))
            port = line.mid(6).toInt();
    }
    ~SmtpServer()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;
    // How often the server said `word` so far ("EHLO" for a greeting taken, "REFUSED" for a recipient refused;
    // it says them with --answer-after or --refuse-recipient); waits up to `waitMs` for news.
    int Said(const QByteArray& word, int waitMs = 0)
    {
        m_process.waitForReadyRead(waitMs);
        while (m_process.canReadLine())
            m_said << m_process.readLine().trimmed();
        return int(m_said.count(word));
    }
    // A server started with --answer-when-told answers now, the greeting and every later command.
    void Answer()
    {
        m_process.write("answer\n");
        m_process.waitForBytesWritten(5000);
    }
    int port = 0;

private:
    QProcess m_process;
    QByteArrayList m_said;
};

// Message n as the server wrote it; empty when there is none.
inline QJsonObject ReceivedMail(const QString& folder, int n = 1)
{
    QFile f(folder + QStringLiteral("/mail-%1.json").arg(n));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// "cert.pem"/"key.pem", trusted from now on like a system authority (the checks stay on), and
// "untrusted-cert.pem"/"untrusted-key.pem", self-signed, in `folder`; all for 127.0.0.1.
inline void MakeTestCertificates(const QString& folder)
{
    for (const char* prefix : {"", "untrusted-"}) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"),
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", QStringLiteral("%1key.pem").arg(prefix),
                 "-out", QStringLiteral("%1cert.pem").arg(prefix), "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                 "subjectAltName=IP:127.0.0.1"});
        p.waitForFinished(30000);
    }
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificates(folder + QStringLiteral("/cert.pem"));
    QSslConfiguration::setDefaultConfiguration(conf);
}

// The server's arguments: its mode, the certificate it shows (the trusted one or the self-signed one) and the
// account "user" / "pa55word".
inline QStringList SmtpServerArgs(const QString& certificates, const char* mode, bool trusted = true)
{
    const QString prefix = trusted ? QString() : QStringLiteral("untrusted-");
    return {"--mode", mode, "--cert", certificates + "/" + prefix + "cert.pem", "--key",
            certificates + "/" + prefix + "key.pem", "--user", "user", "--password", "pa55word"};
}

} // namespace mx::test
