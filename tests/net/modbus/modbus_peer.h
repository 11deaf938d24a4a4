#pragma once
// The pymodbus slave of the Modbus tests (fixtures/modbus_server.py) as a child process: over TCP on a free
// loopback port, or over RTU / ASCII on one end of a pty pair made by socat. A missing pymodbus or socat is a
// test failure with a clear message, never a skip.

#include <gtest/gtest.h>

#include <iostream>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "../net_test_support.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "support/test_paths.h"

namespace mx::test {

class ModbusSlave {
public:
    ~ModbusSlave() { Stop(); }

    // Starts the TCP slave, a slow one when `delayMs` is given (it waits that long before each access to its
    // holding registers), on a free port or on `atPort` (a slave that comes back where it was); false (with a
    // test failure) when it does not come up.
    bool StartTcp(int delayMs = 0, std::uint16_t atPort = 0)
    {
        port = atPort != 0 ? atPort : FreeLoopbackPort();
        if (port == 0) {
            ADD_FAILURE() << "no free loopback port";
            return false;
        }
        QStringList args{QStringLiteral("tcp"), QString::number(port)};
        if (delayMs > 0)
            args << QString::number(delayMs);
        if (!startServer(args))
            return false;
        const bool up = WaitUntil(
            [this] {
                QTcpSocket probe;
                probe.connectToHost(QStringLiteral("127.0.0.1"), port);
                return probe.waitForConnected(100);
            },
            10000);
        if (!up)
            ADD_FAILURE() << "the pymodbus TCP slave did not listen on 127.0.0.1:" << port << ": "
                          << m_server.readAll().toStdString();
        return up;
    }

    // Starts a pty pair and the serial slave ("rtu" or "ascii") on its far end; `device` is our end, also
    // mapped to COM number `com`.
    bool StartSerial(const QString& kind, int com)
    {
        if (!m_dir.isValid()) {
            ADD_FAILURE() << "no temporary folder";
            return false;
        }
        device = m_dir.filePath(QStringLiteral("near"));
        const QString far = m_dir.filePath(QStringLiteral("far"));
        m_socat.start(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + device,
                                                QStringLiteral("pty,raw,echo=0,link=") + far});
        if (!m_socat.waitForStarted(5000)) {
            ADD_FAILURE() << "socat could not be started (scripts/setup.sh installs it)";
            return false;
        }
        if (!WaitUntil([&] { return QFileInfo::exists(device) && QFileInfo::exists(far); }, 5000)) {
            ADD_FAILURE() << "socat made no pty pair";
            return false;
        }
        if (!startServer({kind, far}))
            return false;
        // The slave opens its end after READY, dropping what came before: ask until it answers.
        if (!WaitUntil([&] { return answersOn(kind, device); }, 60000)) {
            ADD_FAILURE() << "the " << kind.toStdString() << " slave never answered on "
                          << device.toStdString() << ": " << m_server.readAll().toStdString();
            return false;
        }
        m_com = com;
        // A COM map of this test's own, so that tests running in parallel do not share one.
        SetProgramFolder(m_dir.filePath(QStringLiteral("program")));
        SetUserDataFolder(m_dir.filePath(QStringLiteral("user")));
        if (!WriteComPortPath(com, device) || ComPortPath(com) != device) {
            ADD_FAILURE() << "COM" << com << " could not be mapped to " << device.toStdString();
            return false;
        }
        return true;
    }

    void Stop()
    {
        if (::testing::Test::HasFailure() && m_server.state() != QProcess::NotRunning)
            std::cerr << "modbus slave said: " << m_server.readAll().toStdString() << "\n";
        else
            readLog();
        for (QProcess* p : {&m_server, &m_socat})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(3000);
            }
        if (m_com > 0) {
            WriteComPortPath(m_com, QString());
            SetUserDataFolder(QString());
            SetProgramFolder(QString());
        }
        m_com = 0;
    }

    // The accesses of the slave's tables it reported ("GET hr 30 1", "SET co 21 1", …), since it started or
    // the last ClearAccesses.
    std::vector<std::string> Accesses()
    {
        readLog();
        return m_accesses;
    }
    // Waits until the slave has been quiet for a moment, so that no access made before is reported after.
    void ClearAccesses()
    {
        while (m_server.state() == QProcess::Running && m_server.waitForReadyRead(100))
            readLog();
        readLog();
        m_accesses.clear();
    }
    // While this file exists the slave refuses every write (exception 4); set before the start.
    QString refuseFile;

    std::uint16_t port = 0;
    QString device;

private:
    void readLog()
    {
        m_log += m_server.readAll();
        for (qsizetype end; (end = m_log.indexOf('\n')) >= 0;) {
            const QByteArray line = m_log.left(end).trimmed();
            m_log.remove(0, end + 1);
            if (line.startsWith("GET ") || line.startsWith("SET "))
                m_accesses.push_back(line.toStdString());
        }
    }
    // Reads holding register 0 of unit 1 once on the pty end `device`: true when a reply came. The whole
    // reply is read, so the line is quiet for the test.
    static bool answersOn(const QString& kind, const QString& device)
    {
        const QByteArray request = kind == QLatin1String("rtu") ? QByteArray::fromHex("010300000001840A")
                                                                : QByteArray(":010300000001FB\r\n");
        const int fd =
            ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool answered = false;
        if (::write(fd, request.constData(), std::size_t(request.size())) == request.size()) {
            // The first byte within a second, then the rest until the line stays quiet.
            for (int wait = 1000;; wait = 300) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, wait) <= 0)
                    break;
                char buffer[256];
                if (::read(fd, buffer, sizeof buffer) <= 0)
                    break;
                answered = true;
            }
        }
        ::close(fd);
        return answered;
    }

    bool startServer(const QStringList& args)
    {
        const QString script = QString::fromUtf8(mx::test::SourcePath("tests/net/modbus/fixtures/modbus_server.py"));
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        if (!refuseFile.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MX_MODBUS_REFUSE"), refuseFile);
            m_server.setProcessEnvironment(env);
        }
        m_server.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + args);
        if (!m_server.waitForStarted(5000)) {
            ADD_FAILURE() << "/usr/bin/python3 could not be started";
            return false;
        }
        QByteArray said;
        const bool ready = WaitUntil(
            [&] {
                said += m_server.readAll();
                return said.contains("READY") || said.contains("PYMODBUS-MISSING") ||
                       m_server.state() == QProcess::NotRunning;
            },
            // Loading pymodbus takes seconds of processor time, many more beside a busy build.
            60000);
        if (said.contains("PYMODBUS-MISSING") || !ready || !said.contains("READY")) {
            ADD_FAILURE() << "the pymodbus slave did not start (install python3-pymodbus and "
                             "python3-serial-asyncio, scripts/setup.sh does): "
                          << said.toStdString();
            return false;
        }
        return true;
    }

    QProcess m_server;
    QProcess m_socat;
    QTemporaryDir m_dir;
    int m_com = 0;
    QByteArray m_log;
    std::vector<std::string> m_accesses;
};

// A Modbus TCP peer on the test's thread that answers each request with what `reply` makes of it, written in
// the pieces it returns (a few milliseconds apart), so tests can split, reorder and corrupt replies.
class ScriptedPeer {
public:
    std::function<std::vector<QByteArray>(const QByteArray& request)> reply;
    std::vector<QByteArray> requests;

    bool Listen()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(*s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    std::uint16_t Port() const { return m_server.serverPort(); }

private:
    void serve(QTcpSocket& s)
    {
        m_pending += s.readAll();
        while (m_pending.size() >= 6) {
            const int length = (std::uint8_t(m_pending[4]) << 8) | std::uint8_t(m_pending[5]);
            if (m_pending.size() < 6 + length)
                return;
            const QByteArray request = m_pending.left(6 + length);
            m_pending.remove(0, 6 + length);
            requests.push_back(request);
            int delay = 0;
            for (const QByteArray& piece : reply(request)) {
                QPointer<QTcpSocket> guard(&s);
                QTimer::singleShot(delay, &s, [guard, piece] {
                    if (guard)
                        guard->write(piece);
                });
                delay += 20;
            }
        }
    }
    QTcpServer m_server;
    QByteArray m_pending;
};

// A TCP server that accepts and never answers.
class SilentServer {
public:
    bool Listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    std::uint16_t Port() const { return m_server.serverPort(); }
    // A client has connected (its connection is never taken).
    bool Reached() const { return m_server.hasPendingConnections(); }

private:
    QTcpServer m_server;
};

} // namespace mx::test
