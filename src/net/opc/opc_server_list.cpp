/*
 * Builds the server list from a host's class keys and keeps it sorted by ProgID without regard to
 * case. Fill empties the list, scans and returns the count. Insertion and lookup share one
 * comparison for their binary search, so the order must hold after every insert.
 */
#include "net/opc/opc_server_list.h"

#include <algorithm>

#include "platform/opc_backend.h"

namespace mx {

namespace {

bool lessProgId(const std::unique_ptr<TOPCServerInfo>& entry, const QString& progId)
{
    return QString::compare(entry->ProgID, progId, Qt::CaseInsensitive) < 0;
}

} // namespace

int TOPCServerList::Fill()
{
    Clear();
    RegistryReachable = false;
    RegistryRead = false;
    scanRegistry();
    return Count();
}

void TOPCServerList::scanRegistry()
{
    const std::optional<std::vector<OpcRegistryKey>> keys = GetOpcBackend().ClassKeys(Host);
    // Both flags stay false when the backend gives no keys, which tells a failed scan from one
    // that found no servers.
    if (!keys)
        return;
    RegistryReachable = true;
    for (const OpcRegistryKey& key : *keys)
        if (key.hasOpcKey && !key.clsid.isEmpty())
            AddServer(key.name, key.clsid, key.vendor, key.description);
    RegistryRead = true;
}

void TOPCServerList::AddServer(const QString& progId, const QString& clsid, const QString& vendor,
                               const QString& description)
{
    // The list is not ordered by CLSID, so this check walks all entries.
    for (const auto& entry : m_entries)
        if (QString::compare(entry->CLSID, clsid, Qt::CaseInsensitive) == 0)
            return;
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), progId, lessProgId);
    // The search stops at the first entry not less than progId, so an equal one can only be here.
    if (at != m_entries.end() && QString::compare((*at)->ProgID, progId, Qt::CaseInsensitive) == 0)
        return;
    m_entries.insert(at, std::make_unique<TOPCServerInfo>(TOPCServerInfo{progId, clsid, description, vendor}));
}

void TOPCServerList::Clear()
{
    m_entries.clear();
}

QStringList TOPCServerList::Items() const
{
    QStringList ids;
    for (const auto& entry : m_entries)
        ids << entry->ProgID;
    return ids;
}

const TOPCServerInfo* TOPCServerList::Find(const QString& progId) const
{
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), progId, lessProgId);
    if (at != m_entries.end() && QString::compare((*at)->ProgID, progId, Qt::CaseInsensitive) == 0)
        return at->get();
    return nullptr;
}

} // namespace mx
