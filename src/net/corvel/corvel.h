#pragma once
// The Corvel module family on UDP: the client the drivers talk through, the "TXDATA" request/reply transfer,
// asking one module for its identity, configuration record and version, finding modules (a broadcast plus the
// entries of "ExternalDeviceList.csv"), the selection of one module for a device page, and the small helpers
// the drivers share. Everything runs on the main thread and blocks while it waits for a reply.
//
// Replies to a request sent to one module count only when they come from that module's address and port; any
// other datagram is dropped, so another sender cannot set a device's pins. Answers to the broadcast are taken
// from every sender.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include "net/udp_endpoint.h"
#include "platform/types.h"

namespace mx {

constexpr std::int32_t kCorvelPort = 37155;
constexpr int kCorvelReceiveTimeoutMs = 3000;
constexpr int kCorvelDiscoveryWaitMs = 1000;
constexpr int kCorvelDrainWaitMs = 20;
constexpr std::int32_t kCorvelBackOffMs = 20000;
constexpr std::uint8_t kCorvelTypeAll = 6;
constexpr int kCorvelConfigSize = 40;
constexpr int kCorvelVersionSize = 8;

// The drivers' UDP client: the module's host and port, the receive time-out, and a socket made on first use.
constexpr int kCorvelResolveRetryMs = 20000;

class CorvelClient {
public:
    AnsiString Host;
    std::int32_t Port = kCorvelPort;
    int ReceiveTimeout = kCorvelReceiveTimeoutMs;

    // Sends to Host:Port; false when the host has no IPv4 address (or is 0.0.0.0) or the socket refused. A
    // name is looked up once; one that did not resolve is looked up again only after kCorvelResolveRetryMs
    // (the step waits for the lookup), or at once when Host changes.
    bool Send(const QByteArray& bytes);
    // Sends to a broadcast address (the discovery).
    bool SendTo(const QHostAddress& address, std::uint16_t port, const QByteArray& bytes);
    // The next datagram from the module last sent to, waiting at most `ms`; datagrams of other senders are
    // dropped.
    std::optional<QByteArray> ReceiveReply(int ms);
    // The next datagram of any sender.
    std::optional<Datagram> ReceiveAny(int ms);
    // Drops waiting datagrams until 20 ms pass without one.
    void Drain();

private:
    UdpEndpoint& endpoint();
    std::unique_ptr<UdpEndpoint> m_endpoint;
    AnsiString m_resolvedHost;
    QHostAddress m_resolved;
    std::chrono::steady_clock::time_point m_resolvedAt; // when m_resolvedHost was looked up
    QHostAddress m_peer;
    std::uint16_t m_peerPort = 0;
};

// ---- transfer ---------------------------------------------------------------------------------------------

// "TXDATA", the payload, the reply length and a zero byte.
QByteArray CorvelRequestFrame(const std::uint8_t* payload, int n, std::uint8_t replyLength);
void CorvelDrain(CorvelClient& client);
// Drains, then sends the request frame; false when it could not be sent.
bool CorvelSendRequest(CorvelClient& client, const std::uint8_t* payload, int n, std::uint8_t replyLength);
// One datagram within the client's time-out; true only when it is exactly replyLength bytes, which are then
// copied to buffer (otherwise the buffer keeps its contents).
bool CorvelReceiveReply(CorvelClient& client, std::uint8_t* buffer, std::uint8_t replyLength);
bool CorvelTransfer(CorvelClient& client, const std::uint8_t* payload, int n, std::uint8_t replyLength,
                    std::uint8_t* buffer);

// ---- modules ----------------------------------------------------------------------------------------------

// One module found: its configuration record (port LE at 0, IPv4 at 2..5, name at 22..39) and version info
// (type in byte 1). Client is the client the record is being queried through (not owned).
class TCorvel {
public:
    virtual ~TCorvel() = default;
    CorvelClient* Client = nullptr;
    std::array<std::uint8_t, kCorvelConfigSize> Config{};
    std::array<std::uint8_t, kCorvelVersionSize> VersionInfo{};
};

// A module of the external device list, addressed by the list's host and port.
class TExtCorvel : public TCorvel {
public:
    AnsiString Host;
    std::int32_t Port = 0;
};

using CorvelList = std::vector<std::unique_ptr<TCorvel>>;

AnsiString CorvelIPv4Text(const std::uint8_t* bytes);
AnsiString CorvelModuleHost(const TCorvel& record);
std::int32_t CorvelModulePort(const TCorvel& record);
// The name in configuration bytes 22..39, up to the first zero byte.
AnsiString CorvelModuleName(const TCorvel& record);
bool CorvelModuleAnswered(const TCorvel* record);
// "CLEAR", "Kelvo12", "Portix18", "FREQ", "Rotan3", "Dravo18" or "UNKNOWN" for the type byte AND 0x7F.
AnsiString CorvelTypeName(std::uint8_t type);
// Points the record's client at the record's address, drains it and sends the text.
bool CorvelSendText(TCorvel& record, const QByteArray& text);
// The version info of the record's module; eight bytes 0xFF when it does not answer.
void QueryCorvelVersion(TCorvel& record, std::array<std::uint8_t, kCorvelVersionSize>& version);
// Asks one module with a client of its own. A plain record only when the module answered its identity and
// configuration; with `external` always a TExtCorvel (zero configuration when the module did not answer).
std::unique_ptr<TCorvel> QueryCorvelModule(const AnsiString& host, std::int32_t port, bool external);
// Every module found whose version byte 1 equals the filter (every one for kCorvelTypeAll): the broadcast's
// finds in reply order, then the external list's entries in file order.
CorvelList DiscoverCorvelModules(std::uint8_t filter);

// ---- settings ---------------------------------------------------------------------------------------------

// The family's settings folder: the shared data folder + "CORVEL_CONFIG/" (the program folder when there is
// none), created when missing.
QString CorvelConfigFolder();
QString CorvelExternalListPath();
struct CorvelListEntry {
    AnsiString host;
    std::int32_t port = 0;
};
// One line of the external list, read from the right: "[…,]host,port"; host "invalid" and port 0 when it
// cannot be split or the port is no whole number.
CorvelListEntry ParseCorvelListLine(const AnsiString& line);
// Where the discovery broadcasts: "Settings/Corvel.ini" [Discovery] Broadcast, 255.255.255.255 by default.
QHostAddress CorvelBroadcastAddress();

// Upper-cased hexadecimal text weighed from the right; more than 8 characters give 0, other characters count 0
// but keep their place.
std::uint32_t HexTextToNumber(const AnsiString& text);

// ---- selection --------------------------------------------------------------------------------------------

// The selection dialog: caption and lines in, the chosen line's index out (-1: none); answers the modal
// result (1 = OK).
using CorvelSelectForm =
    std::function<int(const AnsiString& caption, const std::vector<AnsiString>& lines, int& selected)>;
// Installs the dialog (the shell at start-up) and returns the previous one.
CorvelSelectForm SetCorvelSelectForm(CorvelSelectForm form);
// "Corvel" for kCorvelTypeAll, else "Corvel /" + type name.
AnsiString CorvelSelectCaption(std::uint8_t filter);
// "Corvl /<type>: <name> (<host> - <port>)".
AnsiString CorvelSelectLine(const TCorvel& record);
// Runs the discovery, shows the modules and sets host and port to the chosen one's address; true then.
// Cancel, no choice or no dialog leave both unchanged.
bool SelectCorvelModule(std::uint8_t filter, AnsiString& host, std::int32_t& port);

// ---- driver helpers ---------------------------------------------------------------------------------------

// The drivers' millisecond clock: the performance counter in ms (the tick count when there is none).
std::uint32_t CorvelMsClock();
// True when delay + backOff ms passed since `last` (a clock below `last` is taken as the new `last`), or when
// `last` is kCorvelDueNow.
bool CorvelDue(std::uint32_t now, std::uint32_t& last, std::int32_t delay, std::int32_t backOff);
constexpr std::uint32_t kCorvelDueNow = 0xFFFFFFFFu;
// Run start: the back-off of the last run is dropped and the first step's request is due at once, so the
// first step writes the outputs the circuit computed in it.
void CorvelRestartPacing(std::uint32_t& last, std::int32_t& backOff);

} // namespace mx
