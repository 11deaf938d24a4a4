#pragma once
// "SNMP Client": the base of the devices that poll an SNMP agent over UDP. At most one request is in flight;
// the step never waits for the network: it sends a request when one is due and takes the reply in a later
// step. Subclasses choose the bindings (BuildRequest), map the reply to their pins (HandleReply), react to a
// missing or failed reply (OnNoReply) and ask for writes between the periodic reads (WritePending).
//
// A datagram counts as the reply only when it comes from the agent's address and port and carries the
// request id just sent; anything else is dropped and the device keeps waiting. Not registered by name.

#include <cstdint>
#include <memory>
#include <vector>

#include <QHostAddress>

#include "io/io_interface.h"
#include "net/snmp/snmp_ber.h"

namespace mx {

class UdpEndpoint;

// Without a reply for this long a request counts as unanswered.
constexpr std::uint32_t kSnmpReplyTimeoutMs = 10000;
constexpr std::uint16_t kSnmpDefaultPort = 161;

// The SNMP client of a device: the agent's address, the live community and the query and reply records.
// Its UDP socket is bound on the first send after it was made inactive.
class SnmpClient {
public:
    SnmpClient();
    ~SnmpClient();
    SnmpClient(const SnmpClient&) = delete;
    SnmpClient& operator=(const SnmpClient&) = delete;

    enum class Take { Nothing, Reply, Unusable };

    AnsiString Host = "127.0.0.1";
    std::uint16_t Port = kSnmpDefaultPort;
    SnmpMessage Query;
    SnmpMessage Reply;

    const AnsiString& Community() const { return m_community; }
    // A different community clears both records, which take the new one.
    void SetCommunity(const AnsiString& community);
    // Empties the query and gives it the client's community.
    void ClearQuery();
    void AddBinding(const AnsiString& oid, const AnsiString& value, std::uint8_t type);
    // Encodes the query and sends it to Host and Port; false when it could not go out (no address for the
    // host, a binding that cannot be encoded, the socket refused it).
    bool SendQuery();
    // Takes the reply to the query from the datagrams that arrived: Reply (in Reply), Unusable (a datagram
    // of the agent that is no well-formed response) or Nothing (none yet; strangers' datagrams and replies
    // with another request id are dropped).
    Take TakeReply();
    void SetActive(bool active);
    bool Active() const { return m_endpoint != nullptr; }
    // The local UDP port while active (0 otherwise).
    std::uint16_t LocalPort() const;
    // Datagrams dropped since the client was made: from other senders or with another request id.
    int Dropped() const { return m_dropped; }
    // Datagrams that arrived and were neither taken nor dropped yet.
    std::size_t Waiting() const;

private:
    bool fromAgent(const QHostAddress& sender, std::uint16_t port) const;
    std::unique_ptr<UdpEndpoint> m_endpoint;
    AnsiString m_community = "public";
    AnsiString m_resolvedHost;
    QHostAddress m_address;
    bool m_resolved = false;
    int m_dropped = 0;
};

class TSNMPC : public TIOInterface {
    MX_CLASS(TSNMPC, TIOInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "SNMPC"; }
    AnsiString BiboName() const override { return "SNMP Client"; }
    AnsiString Beschriftung() const override { return "SNMP"; }

    virtual void BuildRequest();
    virtual void HandleReply() {}
    virtual void OnNoReply() {}
    virtual bool WritePending() { return false; }

    AnsiString HostText;          // dialog copy of the client's host
    std::int32_t PortNumber = 0;  // dialog copy of the client's port
    AnsiString ReadCommunity = "public";
    AnsiString WriteCommunity = "private";
    bool Waiting = false;
    std::uint32_t LastSend = 0;   // tick count of the last send
    std::int32_t RequestDelay = 10; // x 100 ms
    std::vector<AnsiString> ReadList;
    std::vector<AnsiString> WriteList;
    std::unique_ptr<SnmpClient> Client;

private:
    std::uint64_t delayMs() const;
    bool m_dueNow = false; // the next request goes out in the next idle step
};

} // namespace mx
