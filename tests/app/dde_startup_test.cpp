// The real programs offer their DDE service from the start, on a private session bus: the editor under its
// own name, and two compiled programs that pass a text from one to the other.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/comm/dde.h"
#include "components/text/text_convert.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

// A private session bus for one test.
struct PrivateBus {
    PrivateBus()
    {
        daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        // Generous for a machine busy with other work; the wait ends as soon as the daemon names its address.
        if (daemon.waitForStarted(60000) && daemon.waitForReadyRead(60000))
            address = QString::fromLatin1(daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        daemon.kill();
        daemon.waitForFinished(3000);
    }
    QProcessEnvironment environment(int exitAfterMs) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        env.insert("MX_EXIT_AFTER_MS", QString::number(exitAfterMs));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
    // Polls an item of a program's service until it holds `want` or the time is up; answers the last reply.
    QString waitForItem(const QString& service, const QString& item, const QString& want, int ms) const
    {
        QString answer;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QProcess gdbus;
            gdbus.setProcessEnvironment(environment(0));
            gdbus.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "dde." + service, "--object-path",
                                                  "/DDE", "--method", "dde.Conversation.Request", item});
            gdbus.waitForFinished(5000);
            answer = QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError()).trimmed();
            if (answer.contains(want))
                break;
            QThread::msleep(200);
        }
        return answer;
    }
    QProcess daemon;
    QString address;
};

// A compiled program whose circuit `build` draws.
void writeProgram(const QString& path, void (*build)(TPlatine&))
{
    RegisterComponentClasses();
    TProject project;
    build(*project.MainSheet());
    ScopedCompModMode compMod;
    project.SaveProject(path);
}

// "alpha": a text constant on input S0 of a DDE server.
void buildAlpha(TPlatine& sheet)
{
    SheetBuilder b(sheet);
    auto* text = static_cast<TBT_Str_Fest*>(b.Place("TBT_Str_Fest", 0, 0));
    text->Text = "from alpha";
    b.Attach("TBT_DDE_Server", 400, text, 0, 0);
}

// "beta": a DDE client linked to alpha's item, its text on input S0 of beta's own server.
void buildBeta(TPlatine& sheet)
{
    SheetBuilder b(sheet);
    auto* client = static_cast<TBT_DDE_Client*>(b.Place("TBT_DDE_Client", 0, 0));
    client->Service = "alpha";
    client->Topic = "DDE";
    client->ItemName = "MAIN_DDES1_S0";
    b.Attach("TBT_DDE_Server", 400, client, 0, 0);
}

} // namespace

TEST(DdeStartup, TheProgramOffersItsServiceUnderItsOwnName)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProgramRun run(dir.path(), QStringLiteral("marlivox40"));
    ASSERT_TRUE(run.Copied());
    run.Process().setProcessEnvironment(bus.environment(15000));
    run.Process().start(dir.filePath("marlivox40"), {});
    ASSERT_TRUE(run.Process().waitForStarted(10000));
    // An item the program does not have is refused by the program itself, not by the bus.
    const QString answer = bus.waitForItem("marlivox40", "MAIN_DDES1_S0", "NoItem", 12000);
    EXPECT_TRUE(answer.contains("dde.Error.NoItem")) << answer.toStdString();
    run.Process().kill();
    run.Process().waitForFinished(5000);
}

// Two compiled programs: beta's client links to alpha's published item and republishes its text.
TEST(DdeStartup, TwoProgramsExchangeATextThroughDde)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a")) && QDir().mkpath(dir.filePath("b")));
    writeProgram(dir.filePath("a/comp.mod"), buildAlpha);
    writeProgram(dir.filePath("b/comp.mod"), buildBeta);
    ProgramRun alpha(dir.filePath("a"), QStringLiteral("alpha"));
    ProgramRun beta(dir.filePath("b"), QStringLiteral("beta"));
    ASSERT_TRUE(alpha.Copied() && beta.Copied());
    alpha.Process().setProcessEnvironment(bus.environment(25000));
    beta.Process().setProcessEnvironment(bus.environment(25000));
    alpha.Process().start(dir.filePath("a/alpha"), {});
    ASSERT_TRUE(alpha.Process().waitForStarted(10000));
    EXPECT_EQ(bus.waitForItem("alpha", "MAIN_DDES1_S0", "from alpha", 12000), "('from alpha',)");
    beta.Process().start(dir.filePath("b/beta"), {});
    ASSERT_TRUE(beta.Process().waitForStarted(10000));
    EXPECT_EQ(bus.waitForItem("beta", "MAIN_DDES1_S0", "from alpha", 12000), "('from alpha',)")
        << beta.Output().toStdString();
    for (ProgramRun* p : {&alpha, &beta}) {
        p->Process().kill();
        p->Process().waitForFinished(5000);
    }
}
