#pragma once
// The SNMP peers of the tests, all on 127.0.0.1: snmpd with a pass_persist script that serves a TCW181-like
// tree under the vendor's enterprise number (sets allowed under "private"), a call of snmpget for cross
// checks, and a small agent in the test process for the replies snmpd would never give.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include "net/snmp/snmp_ber.h"

namespace mx::test {

// A UDP port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t FreeUdpPort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress::LocalHost, 0))
        return 0;
    return probe.localPort();
}

class SnmpdAgent {
public:
    // The tree: .1.0 DIN = 1, .2.0 .. .9.0 relays 1..8 (relay 1 on), .10.0 .. .20.0 pulse commands.
    SnmpdAgent()
    {
        const QString snmpd = QStandardPaths::findExecutable("snmpd", {"/usr/sbin", "/usr/bin", "/sbin"});
        if (snmpd.isEmpty()) {
            m_error = "snmpd is not installed (Debian package snmpd; scripts/setup.sh installs it)";
            return;
        }
        m_port = FreeUdpPort();
        const QString dir = m_dir.path();
        const QString script = dir + "/tcw181.py";
        writeFile(script, kScript);
        writeFile(dir + "/snmpd.conf", QString("agentAddress udp:127.0.0.1:%1\n"
                                               "rocommunity public 127.0.0.1\n"
                                               "rwcommunity private 127.0.0.1\n"
                                               "pass_persist .1.3.6.1.4.1.38783.3 /usr/bin/python3 %2 %3\n")
                                           .arg(m_port)
                                           .arg(script, dir + "/requests.log")
                                           .toUtf8());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SNMP_PERSISTENT_DIR", dir + "/persist");
        env.insert("MIBS", "");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(snmpd, {"-f", "-Lo", "-C", "-c", dir + "/snmpd.conf", "-p", dir + "/snmpd.pid"});
        if (!m_process.waitForStarted(5000)) {
            m_error = "snmpd did not start: " + m_process.errorString().toStdString();
            return;
        }
        // Up when snmpget gets the DIN value; the limit allows for a busy machine.
        QElapsedTimer waited;
        waited.start();
        while (!waited.hasExpired(60000)) {
            if (Get("public", "1.3.6.1.4.1.38783.3.1.0", 1) == "1")
                return;
            if (m_process.state() != QProcess::Running)
                break;
            QTest::qWait(100);
        }
        m_error = "snmpd did not answer on 127.0.0.1:" + std::to_string(m_port) + ": " +
                  m_process.readAll().toStdString();
    }
    ~SnmpdAgent()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // Empty when the agent is up, else why not.
    const std::string& Error() const { return m_error; }
    std::uint16_t Port() const { return m_port; }

    // The value snmpget reads for a numeric OID (empty on failure); it waits `seconds` for the answer.
    QString Get(const QString& community, const QString& oid, int seconds = 10) const
    {
        QProcess get;
        get.start("snmpget", {"-v1", "-c", community, "-On", "-Oqv", "-t", QString::number(seconds), "-r",
                              "0", QString("127.0.0.1:%1").arg(m_port), oid});
        if (!get.waitForFinished((seconds + 20) * 1000) || get.exitCode() != 0)
            return {};
        return QString::fromUtf8(get.readAllStandardOutput()).trimmed();
    }

    // The requests the script saw ("get <oid>", "set <oid> <type> <value>").
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        QFile log(m_dir.path() + "/requests.log");
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                if (!line.isEmpty())
                    lines.push_back(line.toStdString());
        return lines;
    }

private:
    static void writeFile(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }

    static constexpr const char* kScript = R"(import sys
log = open(sys.argv[1], 'a', buffering=1)
base = '.1.3.6.1.4.1.38783.3'
values = {base + '.%d.0' % k: 0 for k in range(1, 21)}
values[base + '.1.0'] = 1
values[base + '.2.0'] = 1
def key(oid):
    return tuple(int(x) for x in oid.strip('.').split('.'))
def out(*lines):
    sys.stdout.write(''.join(l + '\n' for l in lines))
    sys.stdout.flush()
while True:
    cmd = sys.stdin.readline()
    if not cmd:
        break
    cmd = cmd.strip()
    if cmd == 'PING':
        out('PONG')
    elif cmd in ('get', 'getnext'):
        oid = sys.stdin.readline().strip()
        log.write(cmd + ' ' + oid + '\n')
        if cmd == 'get':
            hit = oid if oid in values else None
        else:
            later = sorted((o for o in values if key(o) > key(oid)), key=key)
            hit = later[0] if later else None
        if hit:
            out(hit, 'integer', str(values[hit]))
        else:
            out('NONE')
    elif cmd == 'set':
        oid = sys.stdin.readline().strip()
        kind, _, value = sys.stdin.readline().strip().partition(' ')
        log.write('set ' + oid + ' ' + kind + ' ' + value + '\n')
        if oid not in values or oid == base + '.1.0':
            out('not-writable')
        elif kind != 'integer':
            out('wrong-type')
        else:
            values[oid] = int(value)
            out('DONE')
)";

    QTemporaryDir m_dir;
    QProcess m_process;
    std::uint16_t m_port = 0;
    std::string m_error;
};

// An agent in the test process: takes the requests that reach it and answers as the test says.
class LoopbackAgent {
public:
    LoopbackAgent() { m_socket.bind(QHostAddress::LocalHost, 0); }
    std::uint16_t Port() const { return m_socket.localPort(); }

    struct Request {
        SnmpMessage message;
        QHostAddress from;
        std::uint16_t port = 0;
    };
    // The next request that arrives within the time (nothing when none or undecodable).
    std::optional<Request> Next(int ms = 30000)
    {
        if (!QTest::qWaitFor([this] { return m_socket.hasPendingDatagrams(); }, ms))
            return std::nullopt;
        const QNetworkDatagram d = m_socket.receiveDatagram();
        Request r;
        if (!DecodeSnmpMessage(d.data(), r.message))
            return std::nullopt;
        r.from = d.senderAddress();
        r.port = std::uint16_t(d.senderPort());
        return r;
    }
    // A GetResponse to the request with the given values (by OID), as the agent's own socket sends it.
    void Answer(const Request& r, const std::function<std::optional<AnsiString>(const AnsiString&)>& value,
                std::int32_t errorStatus = 0)
    {
        m_socket.writeDatagram(Response(r, value, errorStatus), r.from, r.port);
    }
    void SendRaw(const Request& r, const QByteArray& bytes) { m_socket.writeDatagram(bytes, r.from, r.port); }

    static QByteArray Response(const Request& r,
                               const std::function<std::optional<AnsiString>(const AnsiString&)>& value,
                               std::int32_t errorStatus = 0, std::int32_t requestId = -1)
    {
        SnmpMessage reply;
        reply.community = r.message.community;
        reply.pduType = kPduGetResponse;
        reply.requestId = requestId < 0 ? r.message.requestId : requestId;
        reply.errorStatus = errorStatus;
        for (const SnmpVarBind& vb : r.message.bindings) {
            const std::optional<AnsiString> v = value(vb.oid);
            reply.bindings.push_back({vb.oid, v.value_or(vb.value), v ? kAsnOctetString : kAsnNull});
        }
        QByteArray bytes;
        EncodeSnmpMessage(reply, bytes);
        return bytes;
    }

private:
    QUdpSocket m_socket;
};

} // namespace mx::test
