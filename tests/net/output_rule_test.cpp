// The output rule (output_rule.h) over the devices of the network folder itself: the TCP link between program
// instances as client and as server (analogue and digital), the raw TCP device as client and as server, and
// the AVR-NET-IO. Their peers run on 127.0.0.1: a link server or client speaking the 16-byte packets, a raw
// TCP server or client that cuts the framed messages, and the text-line board.

#include <QTcpServer>
#include <QTcpSocket>

#include "core/run_state.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "line_board.h"
#include "net/avr_net_io.h"
#include "net/link_packet.h"
#include "net/raw_tcp_device.h"
#include "net/register_net.h"
#include "net/tcp_device.h"
#include "net_test_support.h"
#include "output_rule.h"

using namespace mx;
using namespace mx::test;

namespace {

QDateTime at(int minute, int second)
{
    return QDateTime(QDate(2024, 1, 1), QTime(12, minute, second));
}

std::string number(double v)
{
    return QString::number(v, 'g', 10).toStdString();
}

// A listening peer on a fixed loopback port that keeps every byte its connections sent, and that can go away
// and come back on the same port.
class LoopbackServer {
public:
    explicit LoopbackServer(std::uint16_t port) : m_port(port)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                m_sockets.push_back(s);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { received += s->readAll(); });
            }
        });
    }
    bool Listen() { return m_server.listen(QHostAddress::LocalHost, m_port); }
    void Close()
    {
        m_server.close();
        for (QTcpSocket* s : m_sockets) {
            s->abort();
            s->deleteLater();
        }
        m_sockets.clear();
    }
    int Connections() const
    {
        int n = 0;
        for (QTcpSocket* s : m_sockets)
            n += s->state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return n;
    }
    QByteArray received;

private:
    std::uint16_t m_port;
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_sockets;
};

// What the network rigs share: the registries, a clock for the reconnect marks, no real sleeps, and the run's
// start and stop as the shell does them (servers activated after the run start, registries cleared at stop).
class NetRig : public OutputRig {
public:
    NetRig()
    {
        BuildTranslationTable();
        RegisterNetClasses();
        clock.now = at(0, 5);
        m_sleep = SetSleepHook([](int) {});
        port = FreeLoopbackPort();
    }
    ~NetRig() override
    {
        if (h && h->Running())
            h->Stop();
        DeactivateAndClearTcpRegistries();
        SetSleepHook(m_sleep);
        SetRunActive(false);
    }
    DeviceHarness& H() override { return *h; }
    void Start() override
    {
        h->Start();
        ActivateTcpServers();
    }
    void Stop() override
    {
        h->Stop();
        DeactivateAndClearTcpRegistries();
    }

protected:
    // The next second a client retries at (one of every `every` seconds), each time another one than before.
    void nextMark(int every)
    {
        m_minute = (m_minute + 1) % 60;
        m_mark = (m_mark + every) % 60;
        clock.now = at(m_minute, m_mark);
    }
    // Back to a second that is no mark.
    void offMark() { clock.now = at(m_minute, 7); }

    ScopedRegistries registries;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::uint16_t port = 0;
    std::unique_ptr<DeviceHarness> h;

private:
    std::function<void(int)> m_sleep;
    int m_minute = 0;
    int m_mark = 0;
};

// A client device talks to a listening peer, a server device to a peer that connects once the servers are
// active; both peers keep what they received. Away, the listening peer closes; the connecting one drops.
class RoleRig : public NetRig {
public:
    // `markEvery`: the seconds at which a client device retries (every 20 or 30).
    RoleRig(bool client, int markEvery) : m_client(client), m_markEvery(markEvery), m_server(port)
    {
        if (client)
            m_server.Listen();
        QObject::connect(&m_peer, &QTcpSocket::readyRead, &m_peer, [this] { m_fromServer += m_peer.readAll(); });
        QObject::connect(&m_peer, &QTcpSocket::connected, &m_peer, [this] { peerConnected(m_peer); });
    }
    void Mark() override
    {
        m_server.received.clear();
        m_fromServer.clear();
    }
    void Present(bool present) override
    {
        m_present = present;
        if (m_client) {
            if (!present) {
                m_server.Close();
                offMark();
            } else {
                m_server.Listen();
                nextMark(m_markEvery);
            }
        } else if (!present) {
            m_peer.abort();
        } else if (h->Running()) {
            m_peer.connectToHost(QHostAddress::LocalHost, port);
        }
    }
    void Start() override
    {
        NetRig::Start();
        if (!m_client && m_present)
            m_peer.connectToHost(QHostAddress::LocalHost, port);
    }
    void Stop() override
    {
        m_peer.abort();
        NetRig::Stop();
    }
    bool Linked() override
    {
        if (m_client)
            return clientConnected();
        return m_peer.state() == QAbstractSocket::ConnectedState && serverConnections() > 0;
    }

protected:
    // What the peer received from the device.
    const QByteArray& received() const { return m_client ? m_server.received : m_fromServer; }
    virtual bool clientConnected() = 0;
    virtual int serverConnections() = 0;
    // The connecting peer is up (a program's link client asks for its channel then).
    virtual void peerConnected(QTcpSocket& peer) { (void)peer; }

private:
    bool m_client;
    int m_markEvery;
    LoopbackServer m_server; // the peer of a client device
    QTcpSocket m_peer;       // the peer of a server device
    QByteArray m_fromServer;
    bool m_present = true;
};

// ---- TCP link -------------------------------------------------------------------------------------------------

constexpr std::uint8_t kChannel = 5;

class LinkRig : public RoleRig {
public:
    LinkRig(TcpRole role, TcpSignal signal) : RoleRig(role == TcpClientRole, 20), m_signal(signal)
    {
        auto d = NewObject<TTCP>();
        d->Role = role;
        d->TcpPort = port;
        d->Channel = kChannel;
        d->SetSignalType(signal);
        h = std::make_unique<DeviceHarness>(std::move(d));
        h->SetLogic(h->InputIndex("EN"), true);
    }
    TTCP& device() { return h->DeviceAs<TTCP>(); }

    int Outputs() const override { return m_signal == TcpDigital ? 16 : 1; }
    std::string ValueOf(Level level, int output) const override
    {
        if (m_signal == TcpDigital)
            return PatternBit(level, output) ? "1" : "0";
        return number(analog(level));
    }
    void Drive(Level level) override
    {
        if (m_signal == TcpDigital)
            for (int i = 0; i < 16; ++i)
                h->SetLogic(h->InputIndex("TX" + std::to_string(i)), PatternBit(level, i));
        else
            h->Set(h->InputIndex("TX"), Extended(analog(level)));
    }
    std::vector<OutWrite> Writes() override
    {
        const QByteArray& bytes = received();
        std::vector<OutWrite> out;
        for (qsizetype at = 0; at + qsizetype(kLinkPacketSize) <= bytes.size(); at += qsizetype(kLinkPacketSize)) {
            const LinkPacket p = DecodeLinkPacket(reinterpret_cast<const std::uint8_t*>(bytes.constData() + at));
            if (p.kind != std::uint8_t(LinkKind::Value) || p.channel != kChannel)
                continue;
            if (m_signal == TcpDigital) {
                const std::uint16_t word = LinkValueToDigitalWord(double(p.value));
                for (int i = 0; i < 16; ++i)
                    out.push_back({i, (word >> i) & 1 ? "1" : "0"});
            } else {
                out.push_back({0, number(double(p.value))});
            }
        }
        return out;
    }

protected:
    bool clientConnected() override { return device().Client() && device().Client()->Connected(); }
    int serverConnections() override { return device().Server() ? device().Server()->ConnectionCount() : 0; }
    void peerConnected(QTcpSocket& peer) override
    {
        const LinkBytes request = EncodeLinkRequest(kChannel);
        peer.write(reinterpret_cast<const char*>(request.data()), qsizetype(request.size()));
    }

private:
    static double analog(Level level)
    {
        const double values[] = {0, 5, 1.5, 3.25};
        return values[int(level)];
    }
    TcpSignal m_signal;
};

// ---- raw TCP --------------------------------------------------------------------------------------------------

// Messages are framed by the bytes 2 and 3.
class RawRig : public RoleRig {
public:
    explicit RawRig(int role) : RoleRig(role == 0, 30)
    {
        auto d = NewObject<TPureTCP>();
        d->Role = std::uint8_t(role);
        d->TcpPort = port;
        d->StartFrameText = "2";
        d->EndFrameText = "3";
        h = std::make_unique<DeviceHarness>(std::move(d));
        h->SetLogic(h->InputIndex("|SND"), false);
        h->SetLogic(h->InputIndex("|REC"), false);
    }
    TPureTCP& device() { return h->DeviceAs<TPureTCP>(); }

    int Outputs() const override { return 1; }
    std::string ValueOf(Level level, int) const override
    {
        const char* texts[] = {"off", "on", "alpha", "beta"};
        return texts[int(level)];
    }
    void Drive(Level level) override { h->SetText(h->InputIndex("$TX"), ValueOf(level, 0)); }
    std::vector<OutWrite> Writes() override
    {
        std::vector<OutWrite> out;
        for (const QByteArray& m : messages())
            out.push_back({0, m.toStdString()});
        return out;
    }
    // The server samples its send clock at most once a millisecond.
    void Step() override
    {
        clock.AdvanceMs(2);
        h->Step();
    }
    void Ask() override
    {
        Edges(true);
        Step();
        Edges(false);
    }
    void Edges(bool high) override { h->SetLogic(h->InputIndex("|SND"), high); }
    int EdgeCommands() override { return int(messages().size()); }

protected:
    bool clientConnected() override { return device().Client() && device().Client()->Connected(); }
    int serverConnections() override { return device().Server() ? device().Server()->ConnectionCount() : 0; }

private:
    std::vector<QByteArray> messages()
    {
        const QByteArray& bytes = received();
        std::vector<QByteArray> out;
        for (qsizetype from = bytes.indexOf('\x02'); from >= 0; from = bytes.indexOf('\x02', from + 1)) {
            const qsizetype end = bytes.indexOf('\x03', from);
            if (end < 0)
                break;
            out.push_back(bytes.mid(from + 1, end - from - 1));
        }
        return out;
    }
};

// ---- AVR-NET-IO -------------------------------------------------------------------------------------------------

class AvrRig : public NetRig {
public:
    AvrRig()
    {
        auto d = NewObject<TNetAVRTCP>();
        d->Host = "127.0.0.1";
        d->TcpPort = port;
        d->ResponseTimeout = 200;
        h = std::make_unique<DeviceHarness>(std::move(d));
        Present(true);
    }
    TNetAVRTCP& device() { return h->DeviceAs<TNetAVRTCP>(); }

    int Outputs() const override { return 8; }
    std::string ValueOf(Level level, int output) const override { return PatternBit(level, output) ? "1" : "0"; }
    void Drive(Level level) override
    {
        for (int i = 0; i < 8; ++i)
            h->SetLogic(h->InputIndex("DO" + std::to_string(i)), PatternBit(level, i));
    }
    std::vector<OutWrite> Writes() override
    {
        std::vector<std::string> lines = m_lines;
        if (m_board)
            for (const std::string& l : m_board->Lines())
                lines.push_back(l);
        std::vector<OutWrite> out;
        for (const std::string& l : lines)
            if (l.size() == 11 && l.rfind("SETPORT ", 0) == 0)
                out.push_back({l[8] - '1', l.substr(10)});
        return out;
    }
    void Mark() override
    {
        m_lines.clear();
        if (m_board)
            m_board->ClearLines();
    }
    // A board that goes away closes its connection and stops listening; one that comes back has restarted.
    void Present(bool present) override
    {
        if (!present) {
            if (m_board)
                for (const std::string& l : m_board->Lines())
                    m_lines.push_back(l);
            m_board.reset();
            offMark();
            return;
        }
        m_board = std::make_unique<LineBoard>(port);
        m_board->SetAnswer([](const std::string& line) -> std::string {
            return line.rfind("SETPORT ", 0) == 0 ? "ACK" : "0";
        });
        nextMark(30);
    }
    bool Linked() override { return device().Client() && device().Client()->Connected(); }

private:
    std::unique_ptr<LineBoard> m_board;
    std::vector<std::string> m_lines;
};

const std::string kNoEdges = "the device has no edge-triggered command: every output is a held value";
const std::string kNoHeld = "messages go out only on an edge of \"Send clock\": the device holds no output";

const OutputKind kKinds[] = {
    {"TcpLinkClientAnalogue", [] { return std::make_unique<LinkRig>(TcpClientRole, TcpAnalog); },
     {{6, kNoEdges}}, 2},
    {"TcpLinkClientDigital", [] { return std::make_unique<LinkRig>(TcpClientRole, TcpDigital); },
     {{6, kNoEdges}}, 2},
    {"TcpLinkServerAnalogue", [] { return std::make_unique<LinkRig>(TcpServerRole, TcpAnalog); },
     {{6, kNoEdges}}, 2},
    {"TcpLinkServerDigital", [] { return std::make_unique<LinkRig>(TcpServerRole, TcpDigital); },
     {{6, kNoEdges}}, 2},
    {"RawTcpClient", [] { return std::make_unique<RawRig>(0); }, {{4, kNoHeld}, {5, kNoHeld}}, 2, true},
    {"RawTcpServer", [] { return std::make_unique<RawRig>(1); },
     {{3, "a server keeps no link of its own: each message goes to the peers connected then"},
      {4, kNoHeld},
      {5, kNoHeld}},
     2,
     true},
    {"AvrNetIo", [] { return std::make_unique<AvrRig>(); }, {{6, kNoEdges}}, 3},
};

} // namespace

MX_OUTPUT_RULE_SUITES(NetFolder, kKinds);
