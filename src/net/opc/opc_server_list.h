#pragma once
// The OPC servers installed on a host, found by a scan of its class registry: every key with an "OPC"
// subkey whose name converts to a CLSID is a server. A CLSID is listed once (the first key in key order
// wins), ProgIDs sort without regard to case and a ProgID listed already keeps its first entry.

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

namespace mx {

struct TOPCServerInfo {
    QString ProgID;
    QString CLSID;
    QString Description;
    QString Vendor;
};

class TOPCServerList {
public:
    explicit TOPCServerList(QString host) : Host(std::move(host)) {}

    // Scans the registry again; the number of servers.
    int Fill();
    // Adds a server unless its CLSID or its ProgID is listed already.
    void AddServer(const QString& progId, const QString& clsid, const QString& vendor, const QString& description);
    void Clear();
    // The sorted ProgIDs.
    QStringList Items() const;
    const TOPCServerInfo* Find(const QString& progId) const;
    int Count() const { return int(m_entries.size()); }

    QString Host; // empty: this computer
    bool RegistryReachable = false;
    bool RegistryRead = false;

private:
    void scanRegistry();
    std::vector<std::unique_ptr<TOPCServerInfo>> m_entries; // sorted by ProgID
};

} // namespace mx
