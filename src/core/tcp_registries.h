#pragma once
// The four registries of the program-to-program TCP link and raw TCP: clients and servers of each. The
// network devices register their endpoints here; the run control activates the servers at run start and
// deactivates them and clears all four registries at run stop. Created at start-up, freed at close.

#include <memory>
#include <vector>

namespace mx {

// A registered client or server. Servers listen only while active; clients ignore activation.
class ITcpEndpoint {
public:
    virtual ~ITcpEndpoint() = default;
    virtual void SetActive(bool active) { (void)active; }
};

class TTcpRegistry {
public:
    void Add(std::shared_ptr<ITcpEndpoint> endpoint);
    void Remove(const ITcpEndpoint* endpoint);
    // Activates or deactivates every registered endpoint; endpoints added later follow the state.
    void SetActive(bool active);
    bool Active() const { return m_active; }
    void Clear();
    int Count() const { return int(m_items.size()); }
    ITcpEndpoint* Item(int i) const { return m_items[i].get(); }

private:
    std::vector<std::shared_ptr<ITcpEndpoint>> m_items;
    bool m_active = false;
};

struct TcpRegistries {
    TTcpRegistry Clients;     // TCP-link clients (TClients)
    TTcpRegistry Servers;     // TCP-link servers (TServers)
    TTcpRegistry PureClients; // raw-TCP clients (TPureClients)
    TTcpRegistry PureServers; // raw-TCP servers (TPureServers)
};

// nullptr before CreateTcpRegistries and after FreeTcpRegistries.
TcpRegistries* GetTcpRegistries();
void CreateTcpRegistries();
void FreeTcpRegistries();

// Run start: TCP-link servers, then raw-TCP servers become active.
void ActivateTcpServers();
// Run stop: raw-TCP servers down and both raw registries cleared, then the same for the TCP link.
void DeactivateAndClearTcpRegistries();

} // namespace mx
