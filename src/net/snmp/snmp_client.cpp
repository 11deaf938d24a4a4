/*
 * Sends SNMP queries over UDP and collects the answers without holding up the simulation step.
 * SnmpClient owns the socket, the cached host address and the Query and Reply records; TSNMPC
 * drives it from MachEsJetzt. While Waiting is false, a step that finds a request due lets
 * BuildRequest fill the query, stamps its request id and sends it. While Waiting is true, each
 * step polls TakeReply until an answer or the timeout, then calls HandleReply or OnNoReply.
 */
#include "net/snmp/snmp_client.h"

#include <algorithm>

#include "core/property_page.h"
#include "core/stream.h"
#include "io/pin_edit.h"
#include "net/udp_endpoint.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TSNMPC)

// ---- client
// -------------------------------------------------------------------------------------------------

SnmpClient::SnmpClient()
{
    ClearQuery();
    Reply.community = m_community;
}

SnmpClient::~SnmpClient() = default;

void SnmpClient::SetCommunity(const AnsiString& community)
{
    // An unchanged community leaves the query as it is, but a change wipes it, so callers set the
    // community before the PDU type and the bindings.
    if (community == m_community)
        return;
    m_community = community;
    ClearQuery();
    Reply = SnmpMessage{};
    Reply.community = community;
}

void SnmpClient::ClearQuery()
{
    Query = SnmpMessage{};
    Query.community = m_community;
}

void SnmpClient::AddBinding(const AnsiString& oid, const AnsiString& value, std::uint8_t type)
{
    Query.bindings.push_back(SnmpVarBind{oid, value, type});
}

void SnmpClient::SetActive(bool active)
{
    if (!active) {
        m_endpoint.reset();
        m_resolved = false; // the next run looks the host up again
        return;
    }
    if (!m_endpoint)
        m_endpoint = std::make_unique<UdpEndpoint>();
}

std::uint16_t SnmpClient::LocalPort() const
{
    return m_endpoint ? m_endpoint->LocalPort() : 0;
}

std::size_t SnmpClient::Waiting() const
{
    return m_endpoint ? m_endpoint->Waiting() : 0;
}

bool SnmpClient::SendQuery()
{
    // One look-up per host text and activation: a name that does not resolve must not cost a look-up in
    // every step.
    if (!m_resolved || m_resolvedHost != Host) {
        m_address = ResolveIPv4(Host);
        m_resolvedHost = Host;
        m_resolved = true;
    }
    QByteArray bytes;
    if (m_address.isNull() || Port == 0 || !EncodeSnmpMessage(Query, bytes))
        return false;
    SetActive(true);
    // What is still queued belongs to earlier requests.
    m_dropped += int(m_endpoint->Waiting());
    m_endpoint->Clear();
    return m_endpoint->Send(m_address, Port, bytes);
}

bool SnmpClient::fromAgent(const QHostAddress& sender, std::uint16_t port) const
{
    // A socket that also serves IPv6 can report an IPv4 sender in its IPv4-mapped form, which
    // without the conversion would not equal the resolved address.
    return port == Port && sender.isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4);
}

SnmpClient::Take SnmpClient::TakeReply()
{
    if (!m_endpoint)
        return Take::Nothing;
    while (std::optional<Datagram> d = m_endpoint->Receive(0)) {
        if (!fromAgent(d->sender, d->senderPort)) {
            ++m_dropped;
            continue;
        }
        // Decoding goes into a local record because a failed decode leaves its target undefined;
        // Reply changes only once the PDU type and request id fit.
        SnmpMessage reply;
        if (!DecodeSnmpMessage(d->data, reply) || reply.pduType != kPduGetResponse)
            return Take::Unusable;
        if (reply.requestId != Query.requestId) {
            ++m_dropped; // a late reply to an earlier request
            continue;
        }
        Reply = std::move(reply);
        return Take::Reply;
    }
    return Take::Nothing;
}

// ---- device
// -------------------------------------------------------------------------------------------------

void TSNMPC::Create()
{
    inherited::Create();
    Name = "SNMP Client";
    Client = std::make_unique<SnmpClient>();
    Client->Host = "127.0.0.1";
    Client->SetCommunity("public");
    ReadCommunity = "public";
    WriteCommunity = "private";
    RequestDelay = 10;
    BuildFlatPinList();
    OutputCount = 0;
    BaseAddress = 0;
    UpdatePorts();
}

std::uint64_t TSNMPC::delayMs() const
{
    // The 64-bit product cannot overflow for any 32-bit delay, and a negative delay counts as 0.
    // The default of 10 gives 1000 ms.
    return std::uint64_t(std::max(RequestDelay, 0)) * 100;
}

void TSNMPC::BuildRequest()
{
    Client->ClearQuery();
}

void TSNMPC::MachEsJetzt()
{
    if (!Running)
        return;
    Clock& clock = GetClock();
    if (Waiting) {
        const SnmpClient::Take taken = Client->TakeReply();
        if (taken == SnmpClient::Take::Nothing) {
            const std::uint32_t now = clock.TickCount();
            // A tick count below LastSend means the counter wrapped. The timeout then starts anew
            // from now.
            if (now < LastSend)
                LastSend = now;
            if (now - LastSend < kSnmpReplyTimeoutMs)
                return;
            LastSend = now - std::uint32_t(delayMs());
            m_dueNow = true;
        }
        // An error status or an unusable datagram ends the wait through OnNoReply just as the
        // timeout does, but only the timeout makes the next request due at once.
        Waiting = false;
        if (taken == SnmpClient::Take::Reply && Client->Reply.errorStatus == 0)
            HandleReply();
        else
            OnNoReply();
        return;
    }
    const std::uint32_t now = clock.TickCount();
    if (now < LastSend)
        LastSend = now;
    bool due = m_dueNow || std::uint64_t(now - LastSend) >= delayMs();
    if (!due)
        due = WritePending();
    if (!due)
        return;
    m_dueNow = false;
    BuildRequest();
    Client->Query.version = 0;
    // The id is set after BuildRequest, whose ClearQuery resets the whole record. It is the low 16
    // bits of the tick count: 70000 gives 4464.
    Client->Query.requestId = std::int32_t(now & 0xFFFF);
    Client->Reply = SnmpMessage{};
    Client->Reply.community = Client->Community();
    if (!Client->SendQuery()) {
        // Counts as unanswered; the next request waits for the request delay.
        LastSend = clock.TickCount();
        OnNoReply();
        return;
    }
    Waiting = true;
    LastSend = clock.TickCount();
}

void TSNMPC::SimStart()
{
    // Every run starts idle, with the first request due in its first step.
    Waiting = false;
    m_dueNow = true;
    // With a small tick count this wraps: at tick 400 and a delay of 1000 ms LastSend becomes
    // 4294966696, and the idle step pulls it back to 400. m_dueNow makes the first request go out
    // regardless.
    LastSend = GetClock().TickCount() - std::uint32_t(delayMs());
    Client->SetActive(true);
    inherited::SimStart();
}

void TSNMPC::SimStop()
{
    inherited::SimStop();
    Client->SetActive(false);
    Waiting = false;
}

void TSNMPC::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(Ports);
    HostText = Client->Host;
    PortNumber = Client->Port;
    if (!Dialog)
        return;
    Dialog->AddCaptionRow("Host");
    Dialog->AddEditRow("IP", HostText, 0, 120);
    Dialog->AddSpinRow("SNMP Port", PortNumber, 0, 65535, 120);
    Dialog->AddSpinRow("Request Delay [x 100ms]", RequestDelay, 0, 65535, 120);
}

void TSNMPC::ApplyConfig()
{
    BaseAddress = BaseEdit;
    Client->Host = HostText;
    // Clamping comes before narrowing, because 65536 cast directly would become port 0.
    Client->Port = std::uint16_t(std::clamp(PortNumber, 0, 65535));
    UpdatePorts();
    inherited::ApplyConfig();
}

void TSNMPC::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteString(Client->Host);
    w.WriteInteger(std::int32_t(Client->Port));
    w.WriteInteger(RequestDelay);
    w.WriteString(ReadCommunity);
    w.WriteString(WriteCommunity);
}

void TSNMPC::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    // These fields are read in the order writeToStream writes them; changing one side alone would
    // misread the rest.
    Client->Host = r.ReadString();
    Client->Port = std::uint16_t(ReadChoice(r, 0, 65535, UnknownChoice::Refuse, "SNMP Port"));
    RequestDelay = r.ReadInteger();
    ReadCommunity = r.ReadString();
    WriteCommunity = r.ReadString();
}

} // namespace mx
