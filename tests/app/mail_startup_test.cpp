// The e-mail component as a user sets it up in the German editor: placed from the library with a switch of
// the panel on its "|SND", its page filled in with keys ("Verschlüsselung" left at "---"), the project saved
// and read back, then a run in which the switch is clicked on and off. The mail reaches a local server whose
// STARTTLS answers 454, one whose certificate is self-signed and one without STARTTLS: without encryption
// chosen the message goes as plain SMTP where STARTTLS does not work.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QComboBox>
#include <QSslSocket>
#include <QTest>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "components/comm/email.h"
#include "panel/bt_switches.h"
#include "panel/panel_binding.h"
#include "panel/switch_element.h"
#include "support/modal_dialog.h"
#include "support/smtp_peer.h"

using namespace mx;
using namespace mx::test;

namespace {

class MailAtStartUp : public GermanEditorSession {
protected:
    // The row's text replaced by typing.
    void typeInto(const AnsiString& caption, const QString& text)
    {
        TPropEditor* row = PageRow(propertyDialog, caption);
        QWidget* control = row ? row->MainControl() : nullptr;
        ASSERT_NE(control, nullptr) << caption;
        control->setFocus();
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(control, text);
    }
    // A few steps and display ticks of the run.
    void steps()
    {
        for (int i = 0; i < 3; ++i) {
            program.display.Fire();
            program.sim.Fire();
        }
    }
};

} // namespace

TEST_F(MailAtStartUp, WithoutEncryptionEveryServerGetsTheMail)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    QTemporaryDir certificates, out;
    ASSERT_TRUE(certificates.isValid() && out.isValid());
    MakeTestCertificates(certificates.path());
    auto* mail = placeFromLibrary<TBTEmailSenden>("TBTEmailSenden", QPoint(1200, 300));
    auto* toggle = placeFromLibrary<TBTSchalter>("TBTSchalter", QPoint(300, 300));
    ASSERT_TRUE(mail && toggle);
    SheetBuilder(*form->MainSheet()).Net(toggle, 0, {{mail, 0}}, 800);
    const QString project = program.dir.filePath("Meldung.prj");

    const struct {
        const char* server;
        QStringList args;
    } cases[] = {
        {"STARTTLS answered with 454",
         SmtpServerArgs(certificates.path(), "starttls") << "--tls-optional" << "--refuse-starttls"},
        {"STARTTLS with a self-signed certificate",
         SmtpServerArgs(certificates.path(), "starttls", false) << "--tls-optional"},
        {"no STARTTLS offered", SmtpServerArgs(certificates.path(), "plain")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server);
        QFile::remove(out.filePath("mail-1.json"));
        SmtpServer server(out.path(), c.args);
        ASSERT_NE(server.port, 0);

        bool filled = false;
        AtNextModalDialog([&](QWidget&) {
            typeInto("Server", "127.0.0.1");
            typeInto("Port", QString::number(server.port));
            typeInto("Login name", "user");
            typeInto("Password", "pa55word");
            typeInto("Email address", "anlage@example.org");
            typeInto(TranslateU("Empfänger"), "ops@example.org");
            typeInto(TranslateU("Text"), "Pegel 7 hoch");
            TPropEditor* encryption = PageRow(propertyDialog, TranslateU("Verschlüsselung"));
            auto* list = encryption ? qobject_cast<QComboBox*>(encryption->MainControl()) : nullptr;
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->currentText(), "---");
            filled = !HasFatalFailure();
            QTest::mouseClick(propertyDialog.OKBtn, Qt::LeftButton);
        });
        form->MainSheet()->SelectAllObjects(false);
        form->MainSheet()->SelectObject(mail, true);
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
        ASSERT_TRUE(filled);

        ASSERT_TRUE(form->SaveProject(project));
        ASSERT_TRUE(form->OpenProject(project));
        mail = FindFirst<TBTEmailSenden>(*form->MainSheet());
        toggle = FindFirst<TBTSchalter>(*form->MainSheet());
        ASSERT_TRUE(mail && toggle);
        EXPECT_EQ(mail->Port, server.port);
        EXPECT_EQ(mail->Encryption, 0);
        auto* element = dynamic_cast<TSchalter*>(ElementOf(*toggle));
        ASSERT_NE(element, nullptr);

        key(Qt::Key_F9);
        ASSERT_TRUE(RunActive());
        steps();
        QTest::mouseClick(element, Qt::LeftButton); // on
        steps();
        EXPECT_TRUE(mail->PreviousSend);
        QTest::mouseClick(element, Qt::LeftButton); // off: the falling edge sends
        steps();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ReceivedMail(out.path()).isEmpty(); }, 30000));
        key(Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                program.sim.Fire();
                return !RunActive();
            },
            30000));
        const QJsonObject m = ReceivedMail(out.path());
        EXPECT_FALSE(m["tls"].toBool());
        EXPECT_TRUE(m["authenticated"].toBool());
        EXPECT_EQ(m["mail_from"].toString(), "anlage@example.org");
        EXPECT_EQ(m["rcpt_tos"].toArray(), QJsonArray{"ops@example.org"});
        EXPECT_EQ(m["body"].toString(), "Pegel 7 hoch\r\n");
        EXPECT_TRUE(ReceivedMail(out.path(), 2).isEmpty()) << "sent once";
    }
}
