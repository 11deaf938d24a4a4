#pragma once
// What the "OPC Data Access 2.0 Client" dialog edits: host, server, update rate and the ordered item IDs the
// device takes, with the server list of the host and the item list of the chosen server. The dialog widget
// (shell) shows this model and forwards its controls' actions to it; the device fills it and reads it back.

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "net/opc/opc_server_list.h"

namespace mx {

class OpcServer;

class TOPCclientModel {
public:
    static constexpr int kMinUpdateRate = 10;
    static constexpr int kMaxUpdateRate = 100000;
    static constexpr int kUpdateRateStep = 50;
    static constexpr int kHelpContext = 36006;

    TOPCclientModel();
    ~TOPCclientModel();
    TOPCclientModel(const TOPCclientModel&) = delete;
    TOPCclientModel& operator=(const TOPCclientModel&) = delete;

    struct Buttons {
        bool add = false, del = false, clear = false, up = false, down = false;
    };

    // The dialog is shown: lists the host's servers, then shows the items of the server named in the
    // server text without emptying the chosen items. Throws OpcError when the server cannot be reached.
    void Show();
    // A computer was chosen: the server text is emptied and the host's servers are listed again.
    void ChooseHost(const QString& host);
    // Lists the servers of the host in ServerList.
    void FillServers();
    // The server text changed; a change by the user empties the chosen items first. Throws OpcError.
    void ServerChanged(bool byUser);
    // The items of the chosen server in Available (emptied first). Throws OpcError.
    void FillItems();
    // Frees the server object held while its items are shown.
    void ReleaseServer();

    void Add();    // the available item at AvailableIndex goes to the end of Selected
    void Delete(); // removes the chosen item at SelectedIndex
    void Clear();
    void Up();
    void Down();
    Buttons ButtonStates() const;

    QString Host;
    QString ServerText;
    int UpdateRate = 500;
    QStringList Servers;   // ProgIDs of the last server scan
    QStringList Available; // item IDs of the chosen server
    QStringList Selected;  // item IDs the device takes, in pin order
    int AvailableIndex = -1;
    int SelectedIndex = -1;

private:
    std::unique_ptr<TOPCServerList> m_serverList;
    std::unique_ptr<OpcServer> m_server;
};

} // namespace mx
