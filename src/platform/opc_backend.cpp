/*
 * Holds the process-wide choice of OPC backend and implements two of them: one with no servers at
 * all, and an in-memory one working on a table of items. A client gets a server from CreateServer,
 * a group from AddGroup and item handles from AddItem, which it then passes to ReadCache and
 * Write. The fake server and group objects keep only a reference to their FakeOpcBackend, so it
 * must outlive them. Nothing here takes a lock.
 */
#include "platform/opc_backend.h"

namespace mx {

const char* const kOpcUnknownServer = "Invalid class string";

namespace {

// Null selects the built-in backend. The pointer is not owned, so whoever installs a backend keeps
// it alive until another is set.
OpcBackend* g_opc = nullptr;

// ---- the fake server
// ------------------------------------------------------------------------------------------

class FakeGroup : public OpcGroup {
public:
    FakeGroup(FakeOpcBackend& backend, std::uint32_t handle) : m_backend(backend), m_handle(handle) {}
    std::uint32_t ServerHandle() const override { return m_handle; }

    // The handle is the table position plus one, so the third item gets 3 and 0 is never given
    // out. The first exact, case-sensitive match decides, even when it refuses.
    std::optional<OpcItemResult> AddItem(const QString& itemId) override
    {
        for (std::size_t i = 0; i < m_backend.items.size(); ++i) {
            const FakeOpcBackend::Item& item = m_backend.items[i];
            if (item.id == itemId) {
                if (item.refuse)
                    return std::nullopt;
                return OpcItemResult{std::uint32_t(i + 1), item.type};
            }
        }
        return std::nullopt;
    }

    bool ReadCache(std::uint32_t serverHandle, QString& valueText, std::uint16_t& quality) override
    {
        // Counted before the lookup, so failed reads count too.
        ++m_backend.reads;
        FakeOpcBackend::Item* item = byHandle(serverHandle);
        if (!item || item->failRead)
            return false;
        valueText = item->value;
        quality = item->quality;
        return true;
    }

    bool Write(std::uint32_t serverHandle, const QString& valueText) override
    {
        FakeOpcBackend::Item* item = byHandle(serverHandle);
        if (!item || item->failWrite)
            return false;
        // The text is stored unconverted, and type and quality stay as they were. Only successful
        // writes are logged.
        item->value = valueText;
        m_backend.writes.push_back({item->id, valueText});
        return true;
    }

private:
    FakeOpcBackend::Item* byHandle(std::uint32_t handle)
    {
        // The lower bound is tested first because 0 - 1 would wrap round. With three items, handle
        // 3 gives items[2] and 4 gives null.
        return handle >= 1 && handle <= m_backend.items.size() ? &m_backend.items[handle - 1] : nullptr;
    }

    FakeOpcBackend& m_backend;
    std::uint32_t m_handle;
};

class FakeServer : public OpcServer {
public:
    explicit FakeServer(FakeOpcBackend& backend) : m_backend(backend) { ++m_backend.liveServers; }
    ~FakeServer() override { --m_backend.liveServers; }

    QStringList BrowseFlat() override
    {
        if (m_backend.failBrowse)
            throw OpcError("Browse failed");
        QStringList ids;
        for (const auto& item : m_backend.items)
            ids << item.id;
        return ids;
    }

    std::unique_ptr<OpcGroup> AddGroup(const QString& name, bool active, std::uint32_t updateRateMs,
                                       float deadBand) override
    {
        // Pushed before the handle is taken from the size, so the first group gets handle 1.
        m_backend.groups.push_back({name, active, updateRateMs, deadBand, false});
        return std::make_unique<FakeGroup>(m_backend, std::uint32_t(m_backend.groups.size()));
    }

    void RemoveGroup(std::uint32_t serverHandle, bool) override
    {
        // Marked instead of erased: handles are positions, and erasing would shift those of later
        // groups.
        if (serverHandle >= 1 && serverHandle <= m_backend.groups.size())
            m_backend.groups[serverHandle - 1].removed = true;
    }

private:
    FakeOpcBackend& m_backend;
};

} // namespace

OpcBackend& GetOpcBackend()
{
    static NoOpcBackend native;
    return g_opc ? *g_opc : native;
}

OpcBackend* SetOpcBackend(OpcBackend* backend)
{
    // Null when the built-in backend was active; passing it back restores that one.
    OpcBackend* previous = g_opc;
    g_opc = backend;
    return previous;
}

std::optional<std::vector<OpcRegistryKey>> NoOpcBackend::ClassKeys(const QString&)
{
    return std::vector<OpcRegistryKey>{};
}

std::unique_ptr<OpcServer> NoOpcBackend::CreateServer(const QString&, const QString&)
{
    throw OpcError(kOpcUnknownServer);
}

std::optional<std::vector<OpcRegistryKey>> FakeOpcBackend::ClassKeys(const QString& host)
{
    // Noted before the reachability test, so failed scans are recorded as well.
    hostsScanned.push_back(host);
    if (!registryReachable)
        return std::nullopt;
    return keys;
}

std::unique_ptr<OpcServer> FakeOpcBackend::CreateServer(const QString& host, const QString& progId)
{
    if (!servers.contains(progId, Qt::CaseInsensitive))
        throw OpcError(kOpcUnknownServer);
    created.emplace_back(host, progId);
    return std::make_unique<FakeServer>(*this);
}

FakeOpcBackend::Item* FakeOpcBackend::Find(const QString& id)
{
    // The pointer refers into the vector and dies when items is resized past its capacity.
    for (auto& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace mx
