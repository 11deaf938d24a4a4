// The real program as a compiled program: a raw TCP client's message asked for at the run's start, while its
// peer is not there yet, reaches the peer once it listens, with the text the circuit had at that edge.
//
// The message is the time of day ("$" of the system time); its send clock is the power-on reset, whose one
// falling edge comes right after the start. A raw TCP server device of the same program sends the time on a
// 200 ms clock: the first of its messages shows that the run has started (and the edge has passed) before
// the client's peer listens. The client retries at the seconds 0 and 30 of the minute, so its message comes
// seconds after the edge: sent with the text of then, it would carry the later time.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "components/sequential/clocks.h"
#include "core/project_file.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "net/raw_tcp_device.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kSafetyExitMs = 120000;

int inputNamed(const TIOBauteil& c, const char* name)
{
    for (std::size_t i = 0; i < c.Inputs.size(); ++i)
        if (c.Inputs[i]->Name == name)
            return int(i);
    ADD_FAILURE() << "no input " << name;
    return 0;
}

TBTHardware* placeRaw(SheetBuilder& b, TPlatine& sheet, int x, int y, int role, std::uint16_t port)
{
    TBTHardware* hw = PlaceHardware(sheet, "TPureTCP", x, y);
    auto& device = dynamic_cast<TPureTCP&>(*hw->Device);
    device.Role = std::uint8_t(role);
    device.Host = "127.0.0.1";
    device.TcpPort = port;
    device.EndFrameText = "13 10";
    b.Relayout(hw);
    return hw;
}

void writeProgram(const QString& path, std::uint16_t clientPort, std::uint16_t serverPort)
{
    RegisterComponentClasses();
    TProject project;
    TPlatine& sheet = *project.MainSheet();
    {
        ScopedLanguage german(0);
        SheetBuilder b(sheet);
        TBTHardware* client = placeRaw(b, sheet, 800, 0, 0, clientPort);
        TBTHardware* server = placeRaw(b, sheet, 800, 800, 1, serverPort);
        TIOBauteil* time = b.Place("TBTSysTime", 0, 0);
        TIOBauteil* reset = b.Place("TBTPowerOnReset", 0, 400);
        auto* clock = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, 600));
        clock->Interval = 2;
        b.Net(time, 4, {{client, inputNamed(*client, "$TX")}, {server, inputNamed(*server, "$TX")}}, 400);
        b.Net(reset, 0, {{client, inputNamed(*client, "|SND")}}, 440);
        b.Net(clock, 0, {{server, inputNamed(*server, "|SND")}}, 480);
        sheet.SelectAll(false);
    }
    ScopedCompModMode compMod;
    project.SaveProject(path);
}

// The time of the first whole line that came, or an invalid time.
QTime firstTime(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf("\r\n");
    return end < 0 ? QTime()
                   : QTime::fromString(QString::fromLatin1(bytes.left(end)), QStringLiteral("HH:mm:ss"));
}

} // namespace

TEST(RawTcpLatePeerProgram, TheMessageOfTheStartCarriesTheTextOfTheStart)
{
    // Far enough from the next retry second that the program starts, and its run shows, before it.
    QElapsedTimer waited;
    waited.start();
    while (QTime::currentTime().second() % 30 < 2 || QTime::currentTime().second() % 30 > 12) {
        ASSERT_LT(waited.elapsed(), 40000);
        QThread::msleep(100);
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::uint16_t clientPort = FreeLoopbackPort();
    const std::uint16_t serverPort = FreeLoopbackPort();
    ASSERT_NE(clientPort, 0);
    ASSERT_NE(serverPort, 0);
    ASSERT_NE(clientPort, serverPort);
    writeProgram(dir.path() + "/comp.mod", clientPort, serverPort);

    ProgramRun run(dir.path(), "sendlater");
    ASSERT_TRUE(run.Copied());
    QProcessEnvironment env = run.Process().processEnvironment();
    env.insert("MX_EXIT_AFTER_MS", QString::number(kSafetyExitMs));
    run.Process().setProcessEnvironment(env);
    run.Process().start(dir.path() + "/sendlater", {});
    ASSERT_TRUE(run.Process().waitForStarted(10000));

    // The run's first message from the server device: the start and its edge have passed.
    QTcpSocket probe;
    QByteArray fromServer;
    QElapsedTimer elapsed;
    elapsed.start();
    while (firstTime(fromServer).isNull() && elapsed.elapsed() < 60000) {
        if (probe.state() != QAbstractSocket::ConnectedState) {
            probe.abort();
            probe.connectToHost(QHostAddress::LocalHost, serverPort);
            probe.waitForConnected(500);
        }
        if (probe.waitForReadyRead(200))
            fromServer += probe.readAll();
        ASSERT_EQ(run.Process().state(), QProcess::Running) << run.Output().toStdString();
    }
    const QTime runShown = firstTime(fromServer);
    ASSERT_TRUE(runShown.isValid()) << run.Output().toStdString();
    // The peer comes in a later second than the one the run showed in.
    while (QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) ==
           runShown.toString(QStringLiteral("HH:mm:ss")))
        QThread::msleep(20);

    // Now the client's peer listens; the client finds it at its next retry second.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, clientPort));
    QTcpSocket* link = nullptr;
    QByteArray got;
    elapsed.restart();
    while (firstTime(got).isNull() && elapsed.elapsed() < 60000) {
        if (!link && peer.waitForNewConnection(200))
            link = peer.nextPendingConnection();
        if (link && link->waitForReadyRead(200))
            got += link->readAll();
    }
    const QTime arrived = QTime::currentTime();
    run.Process().kill();
    run.Process().waitForFinished(10000);
    const QTime sent = firstTime(got);
    ASSERT_TRUE(sent.isValid()) << "nothing came: " << got.toStdString() << "\n"
                                << run.Output().toStdString();
    // Taken at the edge, before the run showed, not when the peer was found (a retry second, after it).
    EXPECT_LE(sent, runShown) << "sent " << sent.toString().toStdString() << ", run shown at "
                              << runShown.toString().toStdString() << ", arrived at "
                              << arrived.toString().toStdString();
}
