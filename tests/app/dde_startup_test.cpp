// The real program (the editor) offers its DDE service from the start, on a private session bus.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/program_runner.h"

using namespace mx::test;

TEST(DdeStartup, TheProgramOffersItsServiceUnderItsOwnName)
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        GTEST_SKIP() << "no dbus-daemon";
    const QString address = QString::fromLatin1(daemon.readLine().trimmed());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProgramRun run(dir.path(), QStringLiteral("marlivox40"));
    ASSERT_TRUE(run.Copied());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    env.insert("MX_EXIT_AFTER_MS", "15000");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    run.Process().setProcessEnvironment(env);
    run.Process().start(dir.filePath("marlivox40"), {});
    ASSERT_TRUE(run.Process().waitForStarted(10000));

    // An item the program does not have is refused by the program itself, not by the bus.
    QString answer;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 12000) {
        QProcess gdbus;
        gdbus.setProcessEnvironment(env);
        gdbus.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", "dde.marlivox40", "--object-path", "/DDE",
                                              "--method", "dde.Conversation.Request", "MAIN_DDES1_S0"});
        gdbus.waitForFinished(5000);
        answer = QString::fromUtf8(gdbus.readAllStandardOutput() + gdbus.readAllStandardError());
        if (answer.contains("NoItem"))
            break;
        QThread::msleep(200);
    }
    EXPECT_TRUE(answer.contains("dde.Error.NoItem")) << answer.toStdString();
    run.Process().kill();
    run.Process().waitForFinished(5000);
    daemon.kill();
    daemon.waitForFinished(3000);
}
