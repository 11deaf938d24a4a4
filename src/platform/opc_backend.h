#pragma once
// The seam to OPC Data Access 2.0 servers. OPC DA rides on COM and DCOM, which this platform does not have:
// the program's backend lists no server and creates none, so OPC clients stay unconfigured or fail their run
// start with the error a missing server gives. Tests install FakeOpcBackend, an in-process server.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QString>
#include <QStringList>

namespace mx {

// A failing server call that raises (a server that cannot be created or browsed); what() is the text shown.
class OpcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Variant type of string items (VT_BSTR) and the quality of a good value.
constexpr std::uint16_t kOpcTypeString = 8;
constexpr std::uint16_t kOpcQualityGood = 0xC0;

// One key of the class registry of a host, as the server list reads it.
struct OpcRegistryKey {
    QString name;        // the key name (a ProgID for servers)
    QString description; // its default value; empty when it has none
    bool hasOpcKey = false;
    QString clsid;  // the CLSID the name converts to; empty when it converts to none
    QString vendor; // default value of "OPC\Vendor"; empty when there is none
};

struct OpcItemResult {
    std::uint32_t serverHandle = 0;
    std::uint16_t canonicalType = 0; // variant type
};

// An OPC group with its item management and synchronous I/O.
class OpcGroup {
public:
    virtual ~OpcGroup() = default;
    virtual std::uint32_t ServerHandle() const = 0;
    // Adds one item (no access path, active, client handle 0, requested type empty); nothing when the server
    // refuses it.
    virtual std::optional<OpcItemResult> AddItem(const QString& itemId) = 0;
    // Reads an item from the server's cache: the value's text form ("True"/"False" for Booleans) and its
    // quality; false when the call failed (then nothing is given).
    virtual bool ReadCache(std::uint32_t serverHandle, QString& valueText, std::uint16_t& quality) = 0;
    // Writes the text as a string value, which the server converts to the item's type; false on failure.
    virtual bool Write(std::uint32_t serverHandle, const QString& valueText) = 0;
};

// One created server object.
class OpcServer {
public:
    virtual ~OpcServer() = default;
    // Item IDs of the whole address space (flat browse, filter "*"); throws OpcError.
    virtual QStringList BrowseFlat() = 0;
    // Adds a group (no time bias, default locale); throws OpcError.
    virtual std::unique_ptr<OpcGroup> AddGroup(const QString& name, bool active, std::uint32_t updateRateMs,
                                               float deadBand) = 0;
    virtual void RemoveGroup(std::uint32_t serverHandle, bool force) = 0;
};

class OpcBackend {
public:
    virtual ~OpcBackend() = default;
    // The keys of the class registry of the host (empty: this computer), in key order; nothing when the
    // registry cannot be reached.
    virtual std::optional<std::vector<OpcRegistryKey>> ClassKeys(const QString& host) = 0;
    // Creates the server with this ProgID on the host (empty: this computer); throws OpcError.
    virtual std::unique_ptr<OpcServer> CreateServer(const QString& host, const QString& progId) = 0;
};

// The active backend (the platform's unless a test installed another).
OpcBackend& GetOpcBackend();
// Installs a backend (nullptr restores the platform's) and returns the previous one.
OpcBackend* SetOpcBackend(OpcBackend* backend);

class ScopedOpcBackend {
public:
    explicit ScopedOpcBackend(OpcBackend* backend) : m_previous(SetOpcBackend(backend)) {}
    ~ScopedOpcBackend() { SetOpcBackend(m_previous); }
    ScopedOpcBackend(const ScopedOpcBackend&) = delete;
    ScopedOpcBackend& operator=(const ScopedOpcBackend&) = delete;

private:
    OpcBackend* m_previous;
};

// The platform's backend: an empty class registry; every server name is unknown.
class NoOpcBackend : public OpcBackend {
public:
    std::optional<std::vector<OpcRegistryKey>> ClassKeys(const QString& host) override;
    std::unique_ptr<OpcServer> CreateServer(const QString& host, const QString& progId) override;
};

// The error text of a ProgID no server is registered under.
extern const char* const kOpcUnknownServer;

// An in-process OPC server: every ProgID in `servers` creates a server over the shared item table.
class FakeOpcBackend : public OpcBackend {
public:
    struct Item {
        QString id;
        std::uint16_t type = 5; // VT_R8
        QString value;
        std::uint16_t quality = kOpcQualityGood;
        bool refuse = false;    // AddItem fails
        bool failRead = false;  // ReadCache fails
        bool failWrite = false; // Write fails
    };
    struct Group {
        QString name;
        bool active = false;
        std::uint32_t updateRate = 0;
        float deadBand = -1;
        bool removed = false;
    };
    struct Write {
        QString itemId, text;
    };

    std::optional<std::vector<OpcRegistryKey>> ClassKeys(const QString& host) override;
    std::unique_ptr<OpcServer> CreateServer(const QString& host, const QString& progId) override;

    Item* Find(const QString& id);

    bool registryReachable = true;
    std::vector<OpcRegistryKey> keys;
    QStringList servers{QStringLiteral("Fake.OPC.1")};
    std::vector<Item> items;
    bool failBrowse = false;

    // What the clients did.
    std::vector<QString> hostsScanned;
    std::vector<std::pair<QString, QString>> created; // host, ProgID
    std::vector<Group> groups;
    std::vector<Write> writes;
    int reads = 0;
    int liveServers = 0; // server objects not yet released
};

} // namespace mx
