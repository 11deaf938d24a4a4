// The output rule (net/output_rule.h) over the Teracom models. The peer is an agent in the test process on
// 127.0.0.1 that answers every request at once (the values read are 0) and keeps the SetRequests; away, it
// answers every SetRequest with an error status. Relays are written by the falling "Set REL" inputs, so the
// kinds are edge-driven; pulses, "ALL ON/OFF/PULSE" and pulse times are their other edge commands.

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include "core/run_state.h"
#include "core/translation.h"
#include "net/output_rule.h"
#include "net/snmp/register_snmp.h"
#include "net/snmp/teracom.h"
#include "platform/clock.h"
#include "snmp_peers.h"

using namespace mx;
using namespace mx::test;

namespace {

class AnsweringAgent {
public:
    AnsweringAgent()
    {
        m_socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] { serve(); });
    }
    std::uint16_t Port() const { return m_socket.localPort(); }

    bool refuseSets = false;
    std::vector<SnmpMessage> sets; // every SetRequest that arrived

private:
    void serve()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_socket.receiveDatagram();
            LoopbackAgent::Request r;
            if (!DecodeSnmpMessage(d.data(), r.message))
                continue;
            r.from = d.senderAddress();
            r.port = std::uint16_t(d.senderPort());
            const bool set = r.message.pduType == kPduSetRequest;
            if (set)
                sets.push_back(r.message);
            const std::int32_t error = set && refuseSets ? 5 : 0; // genErr
            m_socket.writeDatagram(
                LoopbackAgent::Response(
                    r, [](const AnsiString&) -> std::optional<AnsiString> { return AnsiString("0"); }, error),
                r.from, r.port);
        }
    }
    QUdpSocket m_socket;
};

template <class Model> class TeracomRig : public OutputRig {
public:
    TeracomRig()
    {
        BuildTranslationTable();
        RegisterSnmpDevices();
        h = DeviceHarness::Make<Model>();
        auto& d = h->DeviceAs<Model>();
        d.Client->Host = "127.0.0.1";
        d.Client->Port = agent.Port();
        d.RequestDelay = 5; // 500 ms: edges are looked at in the steps between the periodic reads
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->SetLogic(i, false);
    }
    ~TeracomRig() override
    {
        if (h->Running())
            h->Stop();
        SetRunActive(false);
    }
    TTeracomSNMP& device() { return h->DeviceAs<TTeracomSNMP>(); }
    DeviceHarness& H() override { return *h; }

    int Outputs() const override { return int(model().writePins.size()); }
    std::string ValueOf(Level level, int output) const override { return PatternBit(level, output) ? "1" : "0"; }
    void Drive(Level level) override
    {
        for (int i = 0; i < Outputs(); ++i)
            h->SetLogic(h->InputIndex(model().writePins[std::size_t(i)].label), PatternBit(level, i));
    }
    // The relays the SetRequests wrote, under either enterprise number.
    std::vector<OutWrite> Writes() override
    {
        std::vector<OutWrite> out;
        for (std::size_t s = m_mark; s < agent.sets.size(); ++s)
            for (const SnmpVarBind& vb : agent.sets[s].bindings)
                for (int i = 0; i < Outputs(); ++i)
                    for (const AnsiString& prefix : TeracomPrefixes())
                        if (vb.oid == prefix + model().writePins[std::size_t(i)].oid)
                            out.push_back({i, vb.value});
        return out;
    }
    void Mark() override { m_mark = agent.sets.size(); }

    void Present(bool present) override { agent.refuseSets = !present; }
    // The agent answers on the test's thread; the request delay runs on the fake clock.
    void Step() override
    {
        clock.AdvanceMs(50);
        h->Step();
        QTest::qWait(2);
    }
    // Edges are looked at only between exchanges: "Set REL" stays high until the device looked at it.
    void Ask() override
    {
        setEdges(true, true);
        Hold();
        setEdges(false, true);
    }
    // Until two steps began with no request in flight (the agent answers while the test waits), however long
    // the agent takes on a busy machine.
    void Hold() override
    {
        QElapsedTimer waited;
        waited.start();
        for (int idle = 0; idle < 2 && !waited.hasExpired(30000);) {
            idle += device().Waiting ? 0 : 1;
            Step();
            QTest::qWait(5);
        }
    }
    void Edges(bool high) override { setEdges(high, false); }
    int EdgeCommands() override { return int(agent.sets.size() - m_mark); }

private:
    static const TeracomModel& model()
    {
        static const TeracomModel& m = *NewObject<Model>()->Model();
        return m;
    }
    void setEdges(bool high, bool setRelaysOnly)
    {
        for (const TeracomControl& c : model().controls)
            if (!setRelaysOnly || c.kind == TeracomControl::SetRelays)
                h->SetLogic(h->InputIndex(c.label), high);
    }
    AnsweringAgent agent;
    FakeClock clock;
    ScopedClock scoped{&clock};
    std::unique_ptr<DeviceHarness> h;
    std::size_t m_mark = 0;
};

const std::map<int, std::string> kLeftOut = {
    {4, "relays are written only on a falling \"Set REL\": the device sends no relay state unasked"},
    {5, "relays are written only on a falling \"Set REL\": the device sends no relay state unasked"},
};

template <class M> OutputKind kind(const char* name)
{
    return {name, [] { return std::make_unique<TeracomRig<M>>(); }, kLeftOut, 8, true};
}

const OutputKind kKinds[] = {
    kind<TCW100>("Tcw120"), kind<TCW110>("Tcw110"), kind<TCW112>("Tcw112"), kind<TCW121>("Tcw121"),
    kind<TCW122>("Tcw122"), kind<TCW180>("Tcw180"), kind<TCW181>("Tcw181"), kind<TCW240B>("Tcw240b"),
};

} // namespace

MX_OUTPUT_RULE_SUITES(SnmpFolder, kKinds);
