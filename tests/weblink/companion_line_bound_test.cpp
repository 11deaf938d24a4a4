// The companion web server against a local peer on its program port that sends one endless line: the server's
// memory stays flat, and once the line ends the protocol goes on.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "panel/web_protocol.h"
#include "weblink/web_peers.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Resident memory of a process in KiB, from /proc.
long long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray readLine(QTcpSocket& s, int ms = kPeerWaitMs)
{
    WaitUntil([&] { return s.canReadLine() || s.state() != QAbstractSocket::ConnectedState; }, ms);
    return s.readLine().trimmed();
}

} // namespace

TEST(CompanionProgramPort, AnEndlessLineKeepsTheServersMemoryFlat)
{
    LinkPortTurn turn;
    ASSERT_TRUE(turn.Taken()) << turn.Why().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess companion;
    companion.start(QString::fromUtf8(mx::test::BuildPath("bin/mxwebserver")),
                    {QStringLiteral("--folder"), folder.path(), QStringLiteral("--http-port"), QStringLiteral("0")});
    ASSERT_TRUE(companion.waitForStarted(kPeerWaitMs));
    ASSERT_TRUE(WaitUntil([&] { return companion.canReadLine() || companion.state() != QProcess::Running; },
                          kPeerWaitMs));
    ASSERT_TRUE(companion.canReadLine())
        << "the companion did not come up: " << companion.readAllStandardError().toStdString();

    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), kWebLinkPort);
    ASSERT_TRUE(peer.waitForConnected(kPeerWaitMs));
    EXPECT_EQ(readLine(peer), "Name?");
    readLine(peer); // the folder
    QTest::qWait(200);
    const long long before = residentKiB(companion.processId());
    ASSERT_GT(before, 0);

    // 64 MiB of caption without a line end.
    const QByteArray block(1 << 20, 'x');
    long long highest = before;
    for (int i = 0; i < 64 && peer.state() == QAbstractSocket::ConnectedState; ++i) {
        peer.write(block);
        ASSERT_TRUE(WaitUntil([&] { return peer.bytesToWrite() == 0; }, kPeerWaitMs));
        highest = std::max(highest, residentKiB(companion.processId()));
    }
    QTest::qWait(300);
    highest = std::max(highest, residentKiB(companion.processId()));
    EXPECT_LT(highest - before, 24 * 1024) << "KiB grown while the line came in";

    // The line ends: it was the caption; the old client number follows and the server assigns one.
    ASSERT_EQ(peer.state(), QAbstractSocket::ConnectedState);
    peer.write("\r\n0\r\n");
    EXPECT_EQ(readLine(peer), "1");
    peer.abort();
    companion.kill();
    companion.waitForFinished(kPeerWaitMs);
}
