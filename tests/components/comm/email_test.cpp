// The e-mail component: its record, the placeholder and recipient rules, and sending to a local SMTP
// server (python3-aiosmtpd on 127.0.0.1) in plain mode with STARTTLS, to servers whose STARTTLS fails and
// to one without it, with TLS from the start (never given up for plain), with a refused login and with a
// server that drops the connection in the middle of a message.

#include "components/comm/email.h"

#include <atomic>
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "core/persistent.h"
#include "core/run_state.h"
#include "platform/text.h"
#include "support/message_capture.h"
#include "support/record_bytes.h"
#include "support/smtp_peer.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::MakeTestCertificates;
using test::ReceivedMail;
using test::SmtpServer;
using test::SmtpServerArgs;

TEST(EmailRules, PlaceholdersAreReplacedFromTheHighestNumberDown)
{
    auto c = NewObject<TBTEmailSenden>();
    c->SetInputCount(TBTEmailSenden::kFixedInputs + 12);
    test::StepRunner r(*c);
    for (int k = 1; k <= 12; ++k)
        r.SetText(k + 2, "<" + std::to_string(k) + ">");
    struct Case {
        const char* line;
        const char* want;
    } cases[] = {
        {"$P1 and $P12", "<1> and <12>"},
        {"$P1$P1", "<1><1>"},
        {"$p1 stays", "$p1 stays"},
        {"$P13", "<1>3"},
        {"no placeholder", "no placeholder"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c->ReplacePlaceholders(k.line), k.want) << k.line;
}

TEST(EmailRules, RecipientsOfToAreSplitAtEverySemicolonKeepingEmptyPieces)
{
    struct Case {
        const char* text;
        std::vector<AnsiString> want;
    } cases[] = {
        {"a@x.org;;b@x.org;", {"a@x.org", "", "b@x.org"}},
        {"  a@x.org  ", {"a@x.org"}},
        {"a@x.org; b@x.org", {"a@x.org", " b@x.org"}},
        {"", {}},
        {";", {""}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TBTEmailSenden::SplitRecipients(k.text), k.want) << k.text;
}

TEST(EmailRules, RecordGatesRecipientsAndEncryptionByVersion)
{
    auto c = NewObject<TBTEmailSenden>();
    c->Host = "mail.example.org";
    c->Port = 587;
    c->Password = "secret";
    c->TextLines = {"one", "two"};
    c->Recipients = {"r@example.org"};
    c->Encryption = 1;
    const QByteArray full = test::RecordBytes(*c);
    auto back = test::LoadRecordBytes<TBTEmailSenden>(full);
    EXPECT_EQ(back->Recipients, c->Recipients);
    EXPECT_EQ(back->Encryption, 1);
    EXPECT_EQ(back->Password, "secret");
    EXPECT_EQ(test::RecordBytes(*back), full);

    // Version 45: no encryption word; version 41: no recipients either.
    c->Encryption = 0;
    QByteArray v45 = test::RecordBytes(*c);
    v45.chop(1 + 1); // Integer 0: tag and one byte
    auto b45 = test::LoadRecordBytes<TBTEmailSenden>(v45, 45);
    EXPECT_EQ(b45->Recipients, c->Recipients);
    EXPECT_EQ(b45->Encryption, 0);
    c->Recipients.clear();
    QByteArray v41 = test::RecordBytes(*c);
    v41.chop(2 + 2); // two Integers 0
    auto b41 = test::LoadRecordBytes<TBTEmailSenden>(v41, 41);
    EXPECT_TRUE(b41->Recipients.empty());
}

QStringList g_warnings;
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

class EmailSending : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            return;
        MakeTestCertificates(certs->path());
    }
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
        ASSERT_TRUE(out.isValid());
        g_warnings.clear();
        previousHandler = qInstallMessageHandler(captureWarnings);
        mail = NewObject<TBTEmailSenden>();
        mail->SetLabel("Plant 7");
        mail->Host = "127.0.0.1";
        mail->LoginName = "user";
        mail->Password = "pa55word";
        mail->SenderAddress = "plant7@example.org";
        mail->Recipients = {" ops@example.org ", ""};
        mail->TextLines = {"Level $P1 at $P2", ".dot line"};
        QFile att(out.filePath("report.txt"));
        att.open(QIODevice::WriteOnly);
        att.write("measured\n");
        att.close();
        mail->Attachments = {QToAnsi(out.filePath("report.txt")), QToAnsi(out.filePath("missing.txt"))};
        mail->SetInputCount(TBTEmailSenden::kFixedInputs + 2);
        runner = std::make_unique<test::StepRunner>(*mail);
        runner->SetText(1, "boss@example.org");
        runner->SetText(2, "Alarm");
        runner->SetText(3, "12.5");
        runner->SetText(4, "10:15");
    }
    void TearDown() override { qInstallMessageHandler(previousHandler); }

    // A falling edge on "|SND", and the outbox's answer back on this thread.
    void sendEdge()
    {
        runner->SetLogic(0, true);
        runner->Step();
        runner->SetLogic(0, false);
        runner->Step();
        EXPECT_TRUE(QTest::qWaitFor([this] { return mail->MailsPending() == 0; }, 60000));
    }
    QJsonObject received(int n = 1) { return ReceivedMail(out.path(), n); }
    bool passwordLogged() const
    {
        for (const QString& w : g_warnings)
            if (w.contains(QStringLiteral("pa55word")))
                return true;
        return false;
    }

    // A server of its own for the next send: the component sends to its port, the log starts empty, and what
    // the component told before is told again, as after a run's start.
    std::unique_ptr<SmtpServer> serve(const QStringList& args)
    {
        g_warnings.clear();
        ForgetRunMessages();
        auto server = std::make_unique<SmtpServer>(out.path(), args);
        mail->Port = server->port;
        return server;
    }
    QStringList serverArgs(const char* mode, bool trusted = true) const
    {
        return SmtpServerArgs(certs->path(), mode, trusted);
    }

    static inline std::unique_ptr<QTemporaryDir> certs = std::make_unique<QTemporaryDir>();
    QTemporaryDir out;
    std::unique_ptr<TBTEmailSenden> mail;
    std::unique_ptr<test::StepRunner> runner;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(EmailSending, PlainModeUpgradesByStartTlsLogsInAndDeliversTheMessage)
{
    SmtpServer server(out.path(), serverArgs("starttls"));
    ASSERT_NE(server.port, 0);
    mail->Port = server.port;
    sendEdge();
    const QJsonObject m = received();
    ASSERT_FALSE(m.isEmpty()) << g_warnings.join('\n').toStdString();
    EXPECT_TRUE(m["tls"].toBool());
    EXPECT_TRUE(m["authenticated"].toBool());
    EXPECT_EQ(m["subject"].toString(), "Alarm");
    EXPECT_EQ(m["mail_from"].toString(), "plant7@example.org");
    EXPECT_TRUE(m["from"].toString().contains("Plant 7"));
    EXPECT_EQ(m["rcpt_tos"].toArray(), (QJsonArray{"ops@example.org", "boss@example.org"}));
    EXPECT_EQ(m["body"].toString(), "Level 12.5 at 10:15\r\n.dot line\r\n");
    const QJsonObject att = m["attachments"].toObject();
    EXPECT_EQ(att.keys(), QStringList{"report.txt"});
    EXPECT_EQ(att["report.txt"].toString(), "measured\n");
    EXPECT_FALSE(passwordLogged());
}

TEST_F(EmailSending, TlsModeSpeaksTlsFromTheStart)
{
    SmtpServer server(out.path(), serverArgs("tls"));
    ASSERT_NE(server.port, 0);
    mail->Port = server.port;
    mail->Encryption = 1;
    // The TLS path takes the page's recipient lines as they stand (untrimmed, empty ones included).
    mail->Recipients = {"ops@example.org"};
    sendEdge();
    const QJsonObject m = received();
    ASSERT_FALSE(m.isEmpty()) << g_warnings.join('\n').toStdString();
    EXPECT_TRUE(m["tls"].toBool());
    EXPECT_TRUE(m["authenticated"].toBool());
    EXPECT_EQ(m["rcpt_tos"].toArray(), (QJsonArray{"ops@example.org", "boss@example.org"}));
    EXPECT_EQ(m["attachments"].toObject().keys(), QStringList{"report.txt"});
}

// "---" delivers to every kind of server: with STARTTLS where it works, as plain SMTP on a new connection
// where the server refuses it or shows a certificate that is not trusted, and where it is not offered.
TEST_F(EmailSending, WithoutEncryptionEveryServerGetsTheMessage)
{
    struct Case {
        const char* server;
        QStringList args;
        bool tls;
    } cases[] = {
        {"STARTTLS offered and working", serverArgs("starttls"), true},
        {"STARTTLS answered with 454", serverArgs("starttls") << "--tls-optional" << "--refuse-starttls", false},
        {"STARTTLS with a self-signed certificate", serverArgs("starttls", false) << "--tls-optional", false},
        {"no STARTTLS offered", serverArgs("plain"), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.server);
        const auto server = serve(k.args);
        ASSERT_NE(server->port, 0);
        sendEdge();
        const QJsonObject m = received();
        if (m.isEmpty()) {
            ADD_FAILURE() << "not delivered: " << g_warnings.join('\n').toStdString();
            continue;
        }
        EXPECT_EQ(m["tls"].toBool(), k.tls);
        EXPECT_TRUE(m["authenticated"].toBool());
        EXPECT_EQ(m["subject"].toString(), "Alarm");
        EXPECT_EQ(m["rcpt_tos"].toArray(), (QJsonArray{"ops@example.org", "boss@example.org"}));
        EXPECT_EQ(m["body"].toString(), "Level 12.5 at 10:15\r\n.dot line\r\n");
        EXPECT_EQ(m["attachments"].toObject().keys(), QStringList{"report.txt"});
        EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
        // Sent once: the failed STARTTLS session delivered nothing.
        EXPECT_TRUE(received(2).isEmpty());
        QFile::remove(out.filePath(QStringLiteral("mail-1.json")));
    }
}

// "TLS" never sends without it: a certificate that is not trusted, or a server that does not speak TLS,
// gets nothing, and the user is told why.
TEST_F(EmailSending, TlsModeNeverFallsBackToPlain)
{
    struct Case {
        const char* server;
        QStringList args;
    } cases[] = {
        {"TLS with a self-signed certificate", serverArgs("tls", false)},
        {"no TLS at all", serverArgs("plain")},
    };
    mail->Encryption = 1;
    mail->Recipients = {"ops@example.org"};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.server);
        test::MessageCapture messages;
        const auto server = serve(k.args);
        ASSERT_NE(server->port, 0);
        sendEdge();
        EXPECT_TRUE(received().isEmpty());
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_TRUE(messages.lastText().startsWith("Die E-Mail konnte nicht gesendet werden:\n"))
            << messages.lastText().toStdString();
        EXPECT_FALSE(messages.lastText().contains(QString::fromLatin1(mail->Password.c_str())));
        EXPECT_FALSE(passwordLogged());
    }
}

TEST_F(EmailSending, FailuresStayInsideTheStepAndAreTold)
{
    struct Case {
        const char* what;
        QStringList args;
        const char* password;
    } cases[] = {
        {"refused login", serverArgs("starttls"), "wrong"},
        {"server vanishes during the message", serverArgs("starttls") << "--vanish", "pa55word"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        test::MessageCapture messages;
        const auto server = serve(k.args);
        ASSERT_NE(server->port, 0);
        mail->Password = k.password;
        QElapsedTimer t;
        t.start();
        sendEdge();
        EXPECT_LT(t.elapsed(), 10000);
        EXPECT_TRUE(received().isEmpty());
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_TRUE(messages.lastText().startsWith("Die E-Mail konnte nicht gesendet werden:\n"))
            << messages.lastText().toStdString();
        EXPECT_FALSE(messages.lastText().contains(QString::fromLatin1(mail->Password.c_str())));
        EXPECT_FALSE(passwordLogged());
    }
    // The next send starts a clean session.
    SmtpServer server(out.path(), serverArgs("starttls"));
    mail->Port = server.port;
    mail->Password = "pa55word";
    sendEdge();
    EXPECT_FALSE(received().isEmpty());
}

TEST_F(EmailSending, NothingIsSentWithoutAFallingEdge)
{
    std::atomic<int> sends = 0;
    auto previous = TBTEmailSenden::Transport();
    TBTEmailSenden::Transport() = [&](const MailMessage&, QString*, const std::atomic<bool>&) {
        ++sends;
        return true;
    };
    runner->SetLogic(0, false);
    runner->Step(3); // LOW from the start: no edge
    EXPECT_EQ(mail->MailsPending(), 0);
    runner->SetLogic(0, true);
    runner->Step();
    runner->SetLogic(0, false);
    runner->Step(2);
    EXPECT_TRUE(QTest::qWaitFor([this] { return mail->MailsPending() == 0; }, 60000));
    EXPECT_EQ(sends.load(), 1);
    TBTEmailSenden::Transport() = previous;
}

} // namespace
} // namespace mx

namespace mx {
namespace {

// A server on loopback that takes the connection and never says a word: the steps hand their messages over and
// go on, and the messages wait their turn. Removing the component holds nothing and gives nothing up: the
// session under way stays open and its messages still count; only the program's end gives them up, at once and
// with nothing told but the log.
TEST(EmailOutbox, AServerThatNeverAnswersHoldsNoStep)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<std::unique_ptr<QTcpSocket>> sessions;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silent.nextPendingConnection())
            sessions.emplace_back(s);
    });
    test::MessageCapture messages;
    auto mail = NewObject<TBTEmailSenden>();
    mail->Host = "127.0.0.1";
    mail->Port = silent.serverPort();
    mail->Recipients = {"ops@example.org"};
    auto runner = std::make_unique<test::StepRunner>(*mail);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i) {
        runner->SetLogic(0, true);
        runner->Step();
        runner->SetLogic(0, false);
        runner->Step();
    }
    EXPECT_LT(t.elapsed(), 1000) << "the steps waited for the server";
    EXPECT_EQ(mail->MailsPending(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessions.size() >= 1; }, 30000));
    t.restart();
    runner.reset();
    mail.reset();
    EXPECT_LT(t.elapsed(), 2000) << "removing the component waited for the server";
    EXPECT_EQ(MailsUnderWay(), 3);
    QTest::qWait(300);
    EXPECT_EQ(sessions.size(), 1u) << "one session at a time";
    EXPECT_EQ(sessions.front()->state(), QAbstractSocket::ConnectedState) << "the session under way was cut";
    t.restart();
    GiveUpHandedOverMails();
    EXPECT_LT(t.elapsed(), 2000) << "the end waited for the server";
    EXPECT_EQ(MailsUnderWay(), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return sessions.front()->state() == QAbstractSocket::UnconnectedState; }, 10000))
        << "the session was not ended";
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// A message whose send edge came goes out after its component was removed (the project replaced or closed),
// from a server that answers the greeting after 3 s; a refusal that comes then is told, in a box that holds
// nothing, once.
TEST(EmailOutbox, WhatWasHandedOverGoesOutAfterTheComponentWent)
{
    const struct {
        const char* server;
        QStringList args;
        bool arrives;
    } cases[] = {
        {"a server that answers after 3 s", {"--mode", "plain", "--answer-after", "3"}, true},
        {"a server that answers after 3 s and refuses the recipient",
         {"--mode", "plain", "--answer-after", "3", "--refuse-recipient"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        SmtpServer server(out.path(), c.args);
        ASSERT_NE(server.port, 0);
        test::MessageCapture messages;
        ForgetRunMessages(); // each case a run of its own
        auto mail = NewObject<TBTEmailSenden>();
        mail->Host = "127.0.0.1";
        mail->Port = server.port;
        mail->SenderAddress = "plant7@example.org";
        mail->Recipients = {"ops@example.org"};
        mail->TextLines = {"Level high"};
        auto runner = std::make_unique<test::StepRunner>(*mail);
        runner->SetLogic(0, true);
        runner->Step();
        runner->SetLogic(0, false);
        runner->Step();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.Said("EHLO", 50) > 0; }, 30000));
        runner.reset();
        mail.reset();
        ASSERT_TRUE(QTest::qWaitFor([] { return MailsUnderWay() == 0; }, 60000));
        const QJsonObject m = ReceivedMail(out.path());
        if (c.arrives) {
            EXPECT_EQ(m["rcpt_tos"].toArray(), QJsonArray{"ops@example.org"});
            EXPECT_EQ(m["body"].toString(), "Level high\r\n");
            EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        } else {
            EXPECT_TRUE(m.isEmpty());
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_TRUE(messages.lastText().startsWith("Die E-Mail konnte nicht gesendet werden:\n"))
                << messages.lastText().toStdString();
            EXPECT_TRUE(messages.messages().front().modeless);
        }
    }
}

} // namespace
} // namespace mx
