/*
 * Holds the process-wide set of TCP endpoint registries and switches the servers on and off with a
 * run. ActivateTcpServers and DeactivateAndClearTcpRegistries do nothing until CreateTcpRegistries
 * has been called.
 */
#include "core/tcp_registries.h"

#include <algorithm>

namespace mx {

namespace {
std::unique_ptr<TcpRegistries> g_registries;
}

void TTcpRegistry::Add(std::shared_ptr<ITcpEndpoint> endpoint)
{
    if (!endpoint)
        return;
    if (m_active)
        endpoint->SetActive(true);
    m_items.push_back(std::move(endpoint));
}

void TTcpRegistry::Remove(const ITcpEndpoint* endpoint)
{
    std::erase_if(m_items, [endpoint](const auto& item) { return item.get() == endpoint; });
}

void TTcpRegistry::SetActive(bool active)
{
    // Set before the loop: an endpoint that gets added during a callback is not in the copy below
    // and takes the new state from m_active in Add.
    m_active = active;
    // An endpoint may register or drop others while it changes state; work on a copy.
    const auto items = m_items;
    for (const auto& item : items)
        item->SetActive(active);
}

void TTcpRegistry::Clear()
{
    m_items.clear();
}

TcpRegistries* GetTcpRegistries()
{
    return g_registries.get();
}

void CreateTcpRegistries()
{
    if (!g_registries)
        g_registries = std::make_unique<TcpRegistries>();
}

void FreeTcpRegistries()
{
    g_registries.reset();
}

void ActivateTcpServers()
{
    if (!g_registries)
        return;
    g_registries->Servers.SetActive(true);
    g_registries->PureServers.SetActive(true);
}

void DeactivateAndClearTcpRegistries()
{
    if (!g_registries)
        return;
    g_registries->PureServers.SetActive(false);
    // Clear drops the endpoints without deactivating them, so SetActive(false) has to come first.
    g_registries->PureServers.Clear();
    g_registries->PureClients.Clear();
    g_registries->Servers.SetActive(false);
    g_registries->Servers.Clear();
    g_registries->Clients.Clear();
}

} // namespace mx
