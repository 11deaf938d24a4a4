/*
 * Keeps the state behind the client dialog: the scanned servers of a host, the items browsed from
 * one server and the ordered selection. Choosing a host empties the server text and scans again; a
 * named server is created and browsed into Available. The add, delete and move methods work by
 * index and leave Selected alone when that index is out of range.
 */
#include "net/opc/opc_client_model.h"

#include "platform/opc_backend.h"

namespace mx {

TOPCclientModel::TOPCclientModel() = default;
TOPCclientModel::~TOPCclientModel() = default;

void TOPCclientModel::Show()
{
    FillServers();
    ServerChanged(false);
}

void TOPCclientModel::ChooseHost(const QString& host)
{
    Host = host;
    ServerText.clear();
    FillServers();
}

void TOPCclientModel::FillServers()
{
    m_serverList = std::make_unique<TOPCServerList>(Host);
    m_serverList->Fill();
    Servers = m_serverList->Items();
}

void TOPCclientModel::ServerChanged(bool byUser)
{
    if (ServerText.isEmpty())
        return;
    if (byUser) {
        Selected.clear();
        SelectedIndex = -1;
    }
    FillItems();
}

void TOPCclientModel::FillItems()
{
    Available.clear();
    AvailableIndex = -1;
    // The old server goes before the new one is created, so if CreateServer throws, Available is
    // empty and no server is held.
    ReleaseServer();
    m_server = GetOpcBackend().CreateServer(Host, ServerText);
    Available = m_server->BrowseFlat();
}

void TOPCclientModel::ReleaseServer()
{
    m_server.reset();
}

void TOPCclientModel::Add()
{
    if (AvailableIndex >= 0 && AvailableIndex < Available.size())
        Selected << Available[AvailableIndex];
}

void TOPCclientModel::Delete()
{
    if (SelectedIndex >= 0 && SelectedIndex < Selected.size())
        Selected.removeAt(SelectedIndex);
    SelectedIndex = -1;
}

void TOPCclientModel::Clear()
{
    Selected.clear();
    SelectedIndex = -1;
}

// The moved item stays chosen, so that repeated presses keep moving it.
void TOPCclientModel::Up()
{
    if (SelectedIndex > 0 && SelectedIndex < Selected.size()) {
        Selected.swapItemsAt(SelectedIndex, SelectedIndex - 1);
        --SelectedIndex;
    }
}

void TOPCclientModel::Down()
{
    // Adding 1 before comparing keeps the last item in place: with 3 items, index 2 gives 3 < 3
    // and nothing moves.
    if (SelectedIndex >= 0 && SelectedIndex + 1 < Selected.size()) {
        Selected.swapItemsAt(SelectedIndex, SelectedIndex + 1);
        ++SelectedIndex;
    }
}

TOPCclientModel::Buttons TOPCclientModel::ButtonStates() const
{
    Buttons b;
    const bool chosen = SelectedIndex >= 0 && SelectedIndex < Selected.size();
    b.add = AvailableIndex >= 0 && AvailableIndex < Available.size();
    b.del = chosen;
    b.clear = !Selected.isEmpty();
    b.up = chosen && SelectedIndex > 0;
    b.down = chosen && SelectedIndex + 1 < Selected.size();
    return b;
}

} // namespace mx
