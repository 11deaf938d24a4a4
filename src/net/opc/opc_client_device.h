#pragma once
// OPC Data Access 2.0 clients: the read client puts the values of the chosen items of a server on its text
// pins at the update rate; the write client writes its pin values to the items while "Write Enable" is high
// (every item when it rises, then only changes). Each device owns one group "ZuvuRazi" with one item per pin,
// created at run start and removed at run stop; reads come from the server's cache, writes send text that
// the server converts. Item or I/O calls that fail leave the item as it was; only a server that cannot be
// created or given a group is an error.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "io/io_interface.h"

namespace mx {

class OpcServer;
class OpcGroup;
class TOPCclientModel;

struct TItemData {
    AnsiString ItemID;
    std::uint32_t ServerHandle = 0;
    std::uint16_t CanonicalType = 0;
    AnsiString ValueText;
    std::uint16_t Quality = 0;
};

// Shows the client dialog modally on the model; answers the modal result (1 = OK).
using OpcClientDialogHook = std::function<int(TOPCclientModel& model)>;
// Installs the dialog; returns the one installed before.
OpcClientDialogHook SetOpcClientDialogHook(OpcClientDialogHook hook);

class TOPC_DA2_Client_Port : public TIOPort {
    MX_CLASS(TOPC_DA2_Client_Port, TIOPort)
public:
    // One pin per item: text inputs "$R<i>" for a read client; outputs "W<i>" and "Write Enable" for a write
    // client.
    void BuildPins(int count, bool read);
};

class TOPC_DA2_Client : public TIOInterface {
    MX_CLASS(TOPC_DA2_Client, TIOInterface)
public:
    static constexpr int kHelpContext = 36006;
    static constexpr const char* kGroupName = "ZuvuRazi";
    static constexpr Extended kBadQualityValue = -1e12L;

    TOPC_DA2_Client();
    ~TOPC_DA2_Client() override;
    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    int ShowConfigDialog() override;
    std::unique_ptr<TPropPage> CreateConfigDialog() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Beschriftung() const override { return "OPC"; }

    virtual bool IsReadClient() const { return true; }

    TOPC_DA2_Client_Port& ItemPort() { return static_cast<TOPC_DA2_Client_Port&>(*Ports.at(0)); }
    // The dialog of the open property page (made by CreateConfigDialog).
    TOPCclientModel* ConfigDialog() { return m_dialog.get(); }
    bool Connected() const { return m_server != nullptr; }
    bool HasGroup() const { return m_group != nullptr; }

    AnsiString Host;
    AnsiString Server;
    std::vector<std::unique_ptr<TItemData>> Items;
    std::uint32_t UpdateRate = 500;
    std::uint32_t LastRead = 0;

private:
    void setItems(const std::vector<AnsiString>& ids);
    void buildPins();
    // Creates the server unless one is held and adds the group with the items; throws OpcError.
    void connect();
    void releaseServer();
    void removeGroup();
    void readItems();
    void writeItems();

    std::unique_ptr<OpcServer> m_server;
    std::unique_ptr<OpcGroup> m_group;
    std::unique_ptr<TOPCclientModel> m_dialog;
    bool m_firstInterval = false; // the run's first step reads or writes without waiting for the rate
};

class TOPC_DA2_ReadClient : public TOPC_DA2_Client {
    MX_CLASS(TOPC_DA2_ReadClient, TOPC_DA2_Client)
public:
    AnsiString Praefix() const override { return "OPCR-"; }
    AnsiString BiboName() const override { return "OPC DA V2 Client\r(READ)"; }
    bool IsReadClient() const override { return true; }
};

class TOPC_DA2_WriteClient : public TOPC_DA2_Client {
    MX_CLASS(TOPC_DA2_WriteClient, TOPC_DA2_Client)
public:
    AnsiString Praefix() const override { return "OPCW-"; }
    AnsiString BiboName() const override { return "OPC DA V2 Client\r(WRITE)"; }
    bool IsReadClient() const override { return false; }
};

} // namespace mx
