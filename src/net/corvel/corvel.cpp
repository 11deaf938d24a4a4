/*
 * Talks to Corvel modules over UDP with short text queries and TXDATA frames, and accepts a reply
 * by its exact length and, when one module was asked, by its sender. CorvelClient holds the
 * socket, the resolved host and the peer of the last Send, which ReceiveReply needs to pick out
 * replies. Discovery collects addresses from a broadcast, adds the entries of the external list
 * and has QueryCorvelModule ask them one after another; SelectCorvelModule offers the resulting
 * records in a dialog. The last helpers pace the drivers' requests.
 */
#include "net/corvel/corvel.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/folders.h"
#include "net/net_helpers.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

namespace {

const QByteArray kIdentityQuery("Corvel?");
const QByteArray kIdentityReply("Corvel!");
const QByteArray kConfigQuery("GETCONFIG");
const QByteArray kVersionQuery("VERSINFO");
constexpr int kBroadcastReplySize = 11;
constexpr int kListFieldLength = 100;
const char* const kInvalidHost = "invalid";

CorvelSelectForm& selectForm()
{
    static CorvelSelectForm form;
    return form;
}

// A module whose version query failed has 0xFF in byte 1, so it passes for kCorvelTypeAll but not
// for a filter naming one of the known types.
bool matchesFilter(const TCorvel& record, std::uint8_t filter)
{
    return record.VersionInfo[1] == filter || filter == kCorvelTypeAll;
}

} // namespace

// ---- client -----------------------------------------------------------------------------------------------

UdpEndpoint& CorvelClient::endpoint()
{
    if (!m_endpoint)
        m_endpoint = std::make_unique<UdpEndpoint>();
    return *m_endpoint;
}

bool CorvelClient::Send(const QByteArray& bytes)
{
    const auto now = std::chrono::steady_clock::now();
    // A resolved name is kept until Host changes. A failed lookup is remembered too, because
    // repeating it on each step would block the main thread each time.
    if (Host != m_resolvedHost ||
        (m_resolved.isNull() && now - m_resolvedAt >= std::chrono::milliseconds(kCorvelResolveRetryMs))) {
        m_resolvedHost = Host;
        m_resolved = ResolveIPv4(Host);
        m_resolvedAt = now;
    }
    if (m_resolved.isNull() || m_resolved == QHostAddress(QHostAddress::AnyIPv4) || Port <= 0 || Port > 0xFFFF)
        return false;
    // The peer changes only once the address and port are accepted; after a refused call
    // ReceiveReply still listens for the previous one.
    m_peer = m_resolved;
    m_peerPort = std::uint16_t(Port);
    return endpoint().Send(m_peer, m_peerPort, bytes);
}

// Leaves the peer alone, so answers to this datagram have to be fetched with ReceiveAny.
bool CorvelClient::SendTo(const QHostAddress& address, std::uint16_t port, const QByteArray& bytes)
{
    return endpoint().Send(address, port, bytes);
}

std::optional<QByteArray> CorvelClient::ReceiveReply(int ms)
{
    if (m_peer.isNull())
        return std::nullopt;
    const QHostAddress peer = m_peer;
    const std::uint16_t peerPort = m_peerPort;
    // A dual-stack socket can report an IPv4 sender in its IPv6-mapped form; the conversion flag
    // makes both forms compare equal.
    auto d = endpoint().Receive(ms, [&](const Datagram& x) {
        return x.senderPort == peerPort && x.sender.isEqual(peer, QHostAddress::ConvertV4MappedToIPv4);
    });
    if (!d)
        return std::nullopt;
    return d->data;
}

std::optional<Datagram> CorvelClient::ReceiveAny(int ms)
{
    return endpoint().Receive(ms);
}

void CorvelClient::Drain()
{
    // The wait restarts with each datagram dropped, so even an empty socket costs the caller 20
    // ms.
    while (endpoint().Receive(kCorvelDrainWaitMs)) {
    }
}

// ---- transfer ---------------------------------------------------------------------------------------------

QByteArray CorvelRequestFrame(const std::uint8_t* payload, int n, std::uint8_t replyLength)
{
    // The frame is n + 8 bytes long: three payload bytes give 6 + 3 + 2 = 11. The payload is
    // copied, so the caller may reuse its buffer at once.
    QByteArray frame("TXDATA");
    frame.append(reinterpret_cast<const char*>(payload), n);
    frame.append(char(replyLength));
    frame.append(char(0));
    return frame;
}

void CorvelDrain(CorvelClient& client)
{
    client.Drain();
}

bool CorvelSendRequest(CorvelClient& client, const std::uint8_t* payload, int n, std::uint8_t replyLength)
{
    client.Drain();
    return client.Send(CorvelRequestFrame(payload, n, replyLength));
}

bool CorvelReceiveReply(CorvelClient& client, std::uint8_t* buffer, std::uint8_t replyLength)
{
    const auto reply = client.ReceiveReply(client.ReceiveTimeout);
    // A datagram of another length is used up and fails the call; there is no second wait for a
    // better one. The buffer must have room for replyLength bytes.
    if (!reply || reply->size() != replyLength)
        return false;
    std::memcpy(buffer, reply->constData(), replyLength);
    return true;
}

bool CorvelTransfer(CorvelClient& client, const std::uint8_t* payload, int n, std::uint8_t replyLength,
                    std::uint8_t* buffer)
{
    // When the send fails, the && skips the receive, so the caller does not sit through the
    // time-out for a reply that cannot come.
    return CorvelSendRequest(client, payload, n, replyLength) && CorvelReceiveReply(client, buffer, replyLength);
}

// ---- modules ----------------------------------------------------------------------------------------------

AnsiString CorvelIPv4Text(const std::uint8_t* bytes)
{
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

AnsiString CorvelModuleHost(const TCorvel& record)
{
    // A listed module is reached by the list's address, even when its own configuration record
    // names another one.
    if (const auto* ext = dynamic_cast<const TExtCorvel*>(&record))
        return ext->Host;
    return CorvelIPv4Text(record.Config.data() + 2);
}

std::int32_t CorvelModulePort(const TCorvel& record)
{
    if (const auto* ext = dynamic_cast<const TExtCorvel*>(&record))
        return ext->Port;
    // Low byte first: 0x23 and 0x91 give 0x9123, which is 37155.
    return std::int32_t(record.Config[0] | (record.Config[1] << 8));
}

AnsiString CorvelModuleName(const TCorvel& record)
{
    AnsiString name;
    // The size limit matters for a name that fills its whole field, since no zero byte follows it
    // then.
    for (int i = 22; i < kCorvelConfigSize && record.Config[std::size_t(i)] != 0; ++i)
        name += char(record.Config[std::size_t(i)]);
    return name;
}

bool CorvelModuleAnswered(const TCorvel* record)
{
    if (!record)
        return false;
    // A listed module that failed its query keeps a zeroed configuration, so port bytes of 0 mark
    // it as silent. A plain record has no such mark and counts as answered whenever it exists.
    if (dynamic_cast<const TExtCorvel*>(record))
        return record->Config[0] != 0 || record->Config[1] != 0;
    return true;
}

AnsiString CorvelTypeName(std::uint8_t type)
{
    // The top bit is ignored: 0x83 is named like 3, "FREQ". The 0xFF of a failed version query
    // becomes 127 and so "UNKNOWN".
    switch (type & 0x7F) {
    case 0:
        return "CLEAR";
    case 1:
        return "Kelvo12";
    case 2:
        return "Portix18";
    case 3:
        return "FREQ";
    case 4:
        return "Rotan3";
    case 5:
        return "Dravo18";
    default:
        return "UNKNOWN";
    }
}

bool CorvelSendText(TCorvel& record, const QByteArray& text)
{
    if (!record.Client)
        return false;
    // Overwrites the client's Host and Port with the record's address, so the record must already
    // hold a valid one: a plain record needs its configuration filled in before this call.
    record.Client->Host = CorvelModuleHost(record);
    record.Client->Port = CorvelModulePort(record);
    record.Client->Drain();
    return record.Client->Send(text);
}

void QueryCorvelVersion(TCorvel& record, std::array<std::uint8_t, kCorvelVersionSize>& version)
{
    // Filled before anything can fail, so no bytes of an earlier query remain when the module is
    // silent or its reply has the wrong size.
    version.fill(0xFF);
    if (!CorvelSendText(record, kVersionQuery))
        return;
    const auto reply = record.Client->ReceiveReply(kCorvelReceiveTimeoutMs);
    if (reply && reply->size() == kCorvelVersionSize)
        std::memcpy(version.data(), reply->constData(), kCorvelVersionSize);
}

std::unique_ptr<TCorvel> QueryCorvelModule(const AnsiString& host, std::int32_t port, bool external)
{
    std::unique_ptr<TCorvel> record;
    if (external) {
        auto ext = std::make_unique<TExtCorvel>();
        ext->Host = host;
        ext->Port = port;
        record = std::move(ext);
    } else {
        record = std::make_unique<TCorvel>();
    }
    // What a failed query gives: nothing for a module the broadcast found, the bare entry for a listed one.
    auto failed = [&]() -> std::unique_ptr<TCorvel> {
        if (!external)
            return nullptr;
        // The client is a local of this function; a record handed out with the pointer still set
        // would refer to a destroyed object.
        record->Client = nullptr;
        return std::move(record);
    };
    // ParseCorvelListLine gives this host for a line it could not read; stopping here saves a name
    // lookup and a time-out.
    if (host == kInvalidHost)
        return failed();

    CorvelClient client;
    record->Client = &client;
    client.Host = host;
    client.Port = port;
    client.Drain();
    client.ReceiveTimeout = kCorvelReceiveTimeoutMs;
    if (!client.Send(kIdentityQuery))
        return failed();
    const auto identity = client.ReceiveReply(client.ReceiveTimeout);
    if (!identity || identity->size() != kIdentityQuery.size())
        return failed();
    if (*identity != kIdentityReply) {
        record->Client = nullptr;
        return record;
    }
    if (!client.Send(kConfigQuery))
        return failed();
    const auto config = client.ReceiveReply(client.ReceiveTimeout);
    if (!config || config->size() != kCorvelConfigSize)
        return failed();
    std::memcpy(record->Config.data(), config->constData(), kCorvelConfigSize);
    // Has to follow the copy of the configuration: for a plain record the version query takes its
    // address from there, and with zero bytes Send would refuse 0.0.0.0.
    QueryCorvelVersion(*record, record->VersionInfo);
    record->Client = nullptr;
    return record;
}

CorvelList DiscoverCorvelModules(std::uint8_t filter)
{
    CorvelList result;
    std::vector<AnsiString> addresses;
    {
        // The broadcast client lives in this block only, so its socket is closed before the
        // modules are queried one by one.
        CorvelClient client;
        client.Drain();
        client.SendTo(CorvelBroadcastAddress(), std::uint16_t(kCorvelPort), kIdentityQuery);
        // The wait starts anew after each datagram, so the loop ends once a whole second brings
        // none.
        while (const auto reply = client.ReceiveAny(kCorvelDiscoveryWaitMs)) {
            const QByteArray& d = reply->data;
            // A valid reply is the 7 characters of "Corvel!" and 4 address bytes, 11 in all; the
            // address therefore starts at offset 7.
            if (d.size() == kBroadcastReplySize && d.startsWith(kIdentityReply))
                addresses.push_back(CorvelIPv4Text(reinterpret_cast<const std::uint8_t*>(d.constData()) + 7));
        }
    }
    for (const AnsiString& address : addresses) {
        auto record = QueryCorvelModule(address, kCorvelPort, false);
        if (record && matchesFilter(*record, filter))
            result.push_back(std::move(record));
    }
    QFile list(CorvelExternalListPath());
    if (list.exists() && list.open(QIODevice::ReadOnly)) {
        const QByteArray all = list.readAll();
        QList<QByteArray> lines = all.split('\n');
        // Text ending in LF splits into one empty piece too many; kept, it would be parsed as an
        // entry with an invalid host.
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.pop_back(); // the end of the last line
        for (QByteArray line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
            const CorvelListEntry entry = ParseCorvelListLine(line.toStdString());
            auto record = QueryCorvelModule(entry.host, entry.port, true);
            if (record && matchesFilter(*record, filter))
                result.push_back(std::move(record));
        }
    }
    return result;
}

// ---- settings ---------------------------------------------------------------------------------------------

QString CorvelConfigFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = ProgramFolder();
    const QString folder = IncludeBackslash(base) + QStringLiteral("CORVEL_CONFIG/");
    QDir().mkpath(folder);
    return folder;
}

QString CorvelExternalListPath()
{
    // The file name is matched without regard to case, so a list spelled differently is also found
    // on a case-sensitive file system.
    return ResolveCaseInsensitive(CorvelConfigFolder() + QStringLiteral("ExternalDeviceList.csv"));
}

CorvelListEntry ParseCorvelListLine(const AnsiString& line)
{
    // Reading from the right lets extra columns stand in front: "Lab,board,37155" gives host
    // "board" and port 37155.
    const std::size_t last = line.rfind(',');
    if (last == AnsiString::npos)
        return {kInvalidHost, 0};
    const AnsiString portText = line.substr(last + 1, kListFieldLength);
    // With the comma at 0, last - 1 would wrap to the largest value and rfind would find that same
    // comma again; npos makes the host empty instead.
    const std::size_t before = last == 0 ? AnsiString::npos : line.rfind(',', last - 1);
    const std::size_t hostStart = before == AnsiString::npos ? 0 : before + 1;
    const AnsiString host = line.substr(hostStart, std::min<std::size_t>(last - hostStart, kListFieldLength));
    std::int32_t port = 0;
    if (!ParseIntText(portText, port))
        return {kInvalidHost, 0};
    return {host, port};
}

QHostAddress CorvelBroadcastAddress()
{
    const IniFile ini(ProgramPath(QStringLiteral("Settings\\Corvel.ini")));
    const QString text = ini.ReadString(QStringLiteral("Discovery"), QStringLiteral("Broadcast"),
                                        QStringLiteral("255.255.255.255"));
    QHostAddress address;
    // Text that is no address, or an IPv6 one, falls back to the general broadcast, so a bad
    // setting does not stop the discovery.
    if (!address.setAddress(text.trimmed()) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return QHostAddress(QHostAddress::Broadcast);
    return address;
}

std::uint32_t HexTextToNumber(const AnsiString& text)
{
    // Eight digits fill the 32 bits exactly; a ninth would push the first one out.
    if (text.size() > 8)
        return 0;
    std::uint32_t value = 0;
    for (char c : text) {
        const char u = char(std::toupper(static_cast<unsigned char>(c)));
        std::uint32_t digit = 0;
        if (u >= '0' && u <= '9')
            digit = std::uint32_t(u - '0');
        else if (u >= 'A' && u <= 'F')
            digit = std::uint32_t(u - 'A' + 10);
        // A character that is no digit still shifts the value: "1G" gives 1 * 16 + 0 = 16.
        value = value * 16 + digit;
    }
    return value;
}

// ---- selection --------------------------------------------------------------------------------------------

CorvelSelectForm SetCorvelSelectForm(CorvelSelectForm form)
{
    CorvelSelectForm previous = std::move(selectForm());
    selectForm() = std::move(form);
    return previous;
}

AnsiString CorvelSelectCaption(std::uint8_t filter)
{
    if (filter == kCorvelTypeAll)
        return "Corvel";
    return "Corvel /" + CorvelTypeName(filter);
}

AnsiString CorvelSelectLine(const TCorvel& record)
{
    return "Corvl /" + CorvelTypeName(record.VersionInfo[1]) + ": " + CorvelModuleName(record) + " (" +
           CorvelModuleHost(record) + " - " + std::to_string(CorvelModulePort(record)) + ")";
}

bool SelectCorvelModule(std::uint8_t filter, AnsiString& host, std::int32_t& port)
{
    const CorvelList modules = DiscoverCorvelModules(filter);
    std::vector<AnsiString> lines;
    for (const auto& m : modules)
        lines.push_back(CorvelSelectLine(*m));
    // The discovery has already run here, so the call blocks for its whole length even when no
    // dialog is installed.
    const CorvelSelectForm form = selectForm();
    if (!form)
        return false;
    int selected = -1;
    const int result = form(CorvelSelectCaption(filter), lines, selected);
    // The index is checked as well as the result, because OK can be pressed with no line chosen
    // (-1).
    if (result != 1 || selected < 0 || selected >= int(modules.size()))
        return false;
    host = CorvelModuleHost(*modules[std::size_t(selected)]);
    port = CorvelModulePort(*modules[std::size_t(selected)]);
    return true;
}

// ---- driver helpers ---------------------------------------------------------------------------------------

std::uint32_t CorvelMsClock()
{
    const std::int64_t frequency = PerfFrequency();
    // A counter of 10,000,000 ticks per second is divided by 10,000. Below 1000 ticks per second
    // the quotient would be 0, so 1 is used. The cast keeps the low 32 bits, so the clock wraps
    // after about 49.7 days.
    if (frequency > 0)
        return std::uint32_t(GetClock().PerformanceCounter() / (frequency / 1000 > 0 ? frequency / 1000 : 1));
    return GetClock().TickCount();
}

bool CorvelDue(std::uint32_t now, std::uint32_t& last, std::int32_t delay, std::int32_t backOff)
{
    // Must come before the comparison below: the marker is the largest value, so nearly any clock
    // would be below it and it would be replaced by now. The marker stays set until the caller
    // stores a new time.
    if (last == kCorvelDueNow)
        return true;
    if (now < last)
        last = now;
    // Added in 64 bits, so a large `last` cannot wrap. With last 1000, delay 50 and back-off
    // 20000, the next request is due at 21050.
    return std::uint64_t(now) >= std::uint64_t(last) + std::uint64_t(std::max(delay, 0)) +
                                     std::uint64_t(std::max(backOff, 0));
}

void CorvelRestartPacing(std::uint32_t& last, std::int32_t& backOff)
{
    last = kCorvelDueNow;
    backOff = 0;
}

} // namespace mx
