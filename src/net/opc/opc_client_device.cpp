#include "net/opc/opc_client_device.h"

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "io/pin_layout.h"
#include "net/opc/opc_client_model.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/opc_backend.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TOPC_DA2_Client_Port)
MX_CLASS_IMPL(TOPC_DA2_Client)
MX_CLASS_IMPL(TOPC_DA2_ReadClient)
MX_CLASS_IMPL(TOPC_DA2_WriteClient)

namespace {

// The most items a record may name: one pin each, as many as a port record may hold.
constexpr int kMaxItems = 4095;

OpcClientDialogHook& dialogHook()
{
    static OpcClientDialogHook hook;
    return hook;
}

} // namespace

OpcClientDialogHook SetOpcClientDialogHook(OpcClientDialogHook hook)
{
    OpcClientDialogHook old = std::move(dialogHook());
    dialogHook() = std::move(hook);
    return old;
}

// ---- port
// ---------------------------------------------------------------------------------------------------------

void TOPC_DA2_Client_Port::BuildPins(int count, bool read)
{
    RebuildPins(*this, [&] {
        for (int i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            if (read)
                AddPin("Read Item " + n, "$R" + n, 0, 5.0L, false);
            else
                AddPin("Write Item " + n, "W" + n, 0, 5.0L, false);
        }
        if (!read)
            AddPin("Write Enable", "EN", 0, 5.0L, false);
        SetIsInput(read);
    });
}

// ---- device
// -------------------------------------------------------------------------------------------------------

TOPC_DA2_Client::TOPC_DA2_Client() = default;

TOPC_DA2_Client::~TOPC_DA2_Client()
{
    // The group belongs to the server object: it goes first.
    m_group.reset();
    m_server.reset();
}

void TOPC_DA2_Client::Create()
{
    inherited::Create();
    const bool read = IsReadClient();
    Name = read ? "OPC Data Access V2 Client (Read)" : "OPC Data Access V2 Client (Write)";
    TOPC_DA2_Client_Port* port = AddPort<TOPC_DA2_Client_Port>();
    port->Name = read ? "Read items" : "Write items";
    port->BuildPins(0, read);
    Host.clear();
    Server.clear();
    Items.clear();
    UpdateRate = 500;
    BuildFlatPinList();
    UpdatePorts();
    HelpContext = kHelpContext;
}

void TOPC_DA2_Client::setItems(const std::vector<AnsiString>& ids)
{
    Items.clear();
    for (const AnsiString& id : ids) {
        auto item = std::make_unique<TItemData>();
        item->ItemID = id;
        Items.push_back(std::move(item));
    }
}

void TOPC_DA2_Client::buildPins()
{
    ItemPort().BuildPins(int(Items.size()), IsReadClient());
    BuildFlatPinList();
}

// ---- configuration
// ------------------------------------------------------------------------------------------------

std::unique_ptr<TPropPage> TOPC_DA2_Client::CreateConfigDialog()
{
    m_dialog = std::make_unique<TOPCclientModel>();
    return inherited::CreateConfigDialog();
}

void TOPC_DA2_Client::getKonfigData()
{
    inherited::getKonfigData();
    if (!m_dialog)
        m_dialog = std::make_unique<TOPCclientModel>();
    TOPCclientModel& dlg = *m_dialog;
    dlg.Selected.clear();
    for (const auto& item : Items)
        dlg.Selected << AnsiToQ(item->ItemID);
    dlg.SelectedIndex = -1;
    dlg.Host = AnsiToQ(Host);
    dlg.ServerText = AnsiToQ(Server);
    dlg.UpdateRate = int(UpdateRate);
}

int TOPC_DA2_Client::ShowConfigDialog()
{
    const OpcClientDialogHook& hook = dialogHook();
    int result = kPropCancel;
    if (hook && m_dialog) {
        result = hook(*m_dialog);
        m_dialog->ReleaseServer();
    }
    if (result != kPropOk)
        RestoreConfig();
    return result;
}

void TOPC_DA2_Client::ApplyConfig()
{
    inherited::ApplyConfig();
    if (!m_dialog)
        return;
    const TOPCclientModel& dlg = *m_dialog;
    UpdateRate = std::uint32_t(
        std::clamp(dlg.UpdateRate, TOPCclientModel::kMinUpdateRate, TOPCclientModel::kMaxUpdateRate));
    // The run holds the item pins and their server's connection: only the update rate is taken then.
    if (LayoutFixed())
        return;
    const AnsiString server = QToAnsi(dlg.ServerText);
    if (server != Server)
        releaseServer();
    Host = QToAnsi(dlg.Host);
    Server = server;
    // The server names the device; without one it keeps its name (a stored empty name reads back as the
    // device's own, so OK on the page would change it again).
    if (!Server.empty())
        Name = Server;
    std::vector<AnsiString> ids;
    for (const QString& id : dlg.Selected)
        ids.push_back(QToAnsi(id));
    setItems(ids);
    buildPins();

    // Connecting once tells the items' types: a string item of a write client becomes a text pin.
    try {
        SimStart();
        TOPC_DA2_Client_Port& port = ItemPort();
        for (std::size_t i = 0; i < Items.size(); ++i) {
            TPin& pin = port.Pin(int(i));
            pin.Name = Items[i]->ItemID;
            if (!IsReadClient() && Items[i]->CanonicalType == kOpcTypeString)
                pin.Label = "$" + pin.Label;
        }
        SimStop();
    } catch (const OpcError& e) {
        // The page's OK still takes the settings; the server that cannot be reached is told (a run's start
        // tells it through the hardware component).
        ShowMessage(QString::fromLocal8Bit(e.what()));
        SimStop();
        releaseServer();
    }
    BuildFlatPinList();
}

// ---- stream
// -------------------------------------------------------------------------------------------------------

void TOPC_DA2_Client::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteString(Host);
    w.WriteString(Server);
    w.WriteInteger(std::int32_t(UpdateRate));
    w.WriteInteger(std::int32_t(Items.size()));
    for (const auto& item : Items)
        w.WriteString(item->ItemID);
}

void TOPC_DA2_Client::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Host = r.ReadString();
    Server = r.ReadString();
    UpdateRate = std::uint32_t(r.ReadInteger());
    const int count = r.ReadInteger();
    // The step takes item i's value from pin i: a record whose pins do not fit its items is damaged.
    const int pins = int(ItemPort().Pins.size());
    if (count < 0 || count > kMaxItems || pins != count + (IsReadClient() ? 0 : 1))
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    std::vector<AnsiString> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(r.ReadString());
    setItems(ids);
}

// ---- run
// ----------------------------------------------------------------------------------------------------------

void TOPC_DA2_Client::removeGroup()
{
    if (m_group && m_server)
        m_server->RemoveGroup(m_group->ServerHandle(), false);
    m_group.reset();
}

void TOPC_DA2_Client::releaseServer()
{
    m_group.reset();
    m_server.reset();
}

void TOPC_DA2_Client::SimStart()
{
    if (Running)
        return;
    if (Server.empty())
        return;
    // A server that cannot be reached throws: the hardware component tells it and leaves the device alone
    // for this run.
    connect();
    // A new run writes every item once "Write Enable" is seen high (the base forgets what the server took),
    // and its first step reads or writes at once.
    if (!IsReadClient())
        ItemPort().Pin(int(Items.size())).SentState = 0;
    inherited::SimStart();
    m_firstInterval = true;
}

void TOPC_DA2_Client::connect()
{
    removeGroup();
    OpcBackend& backend = GetOpcBackend();
    if (!m_server)
        m_server = backend.CreateServer(AnsiToQ(Host), AnsiToQ(Server));
    m_group = m_server->AddGroup(QString::fromLatin1(kGroupName), true, UpdateRate, 0.0f);
    for (auto& item : Items) {
        if (const std::optional<OpcItemResult> added = m_group->AddItem(AnsiToQ(item->ItemID))) {
            item->ServerHandle = added->serverHandle;
            item->CanonicalType = added->canonicalType;
        }
    }
}

void TOPC_DA2_Client::SimStop()
{
    if (!Running)
        return;
    inherited::SimStop();
    removeGroup();
    releaseServer();
}

void TOPC_DA2_Client::MachEsJetzt()
{
    if (!Running || !m_group)
        return;
    const std::uint32_t now = GetClock().TickCount();
    if (now < LastRead)
        LastRead = now;
    if (!m_firstInterval && std::uint64_t(now) < std::uint64_t(LastRead) + UpdateRate)
        return;
    m_firstInterval = false;
    LastRead = now;
    if (IsReadClient())
        readItems();
    else
        writeItems();
}

void TOPC_DA2_Client::readItems()
{
    TOPC_DA2_Client_Port& port = ItemPort();
    for (std::size_t i = 0; i < Items.size(); ++i) {
        TItemData& item = *Items[i];
        QString text;
        std::uint16_t quality = 0;
        if (m_group->ReadCache(item.ServerHandle, text, quality)) {
            item.ValueText = QToAnsi(text);
            item.Quality = quality;
        }
        TPin& pin = port.Pin(int(i));
        if (item.Quality < 64) {
            pin.SetValue(kBadQualityValue);
            pin.Text = "bad item quality (" + std::to_string(item.Quality) + ")";
        } else {
            pin.SetValue(ParseNumber(item.ValueText));
            pin.Text = item.ValueText;
        }
    }
}

void TOPC_DA2_Client::writeItems()
{
    TOPC_DA2_Client_Port& port = ItemPort();
    TPin& enable = port.Pin(int(Items.size()));
    const bool high = enable.IsHigh();
    if (std::uint8_t(high) != enable.SentState) {
        enable.SentState = std::uint8_t(high);
        // "Write Enable" just went high: every item is written again.
        if (high)
            for (std::size_t i = 0; i < Items.size(); ++i)
                port.Pin(int(i)).ForgetSent();
    }
    if (!high)
        return;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        TItemData& item = *Items[i];
        TPin& pin = port.Pin(int(i));
        // A write that fails is not counted as sent: the next interval tries again.
        if (item.CanonicalType == kOpcTypeString) {
            if (!pin.NeedsSendText(pin.Text))
                continue;
            if (m_group->Write(item.ServerHandle, AnsiToQ(pin.Text))) {
                item.ValueText = pin.Text;
                pin.MarkSentText(pin.Text);
            }
        } else {
            const Extended value = pin.GetValue();
            if (!pin.NeedsSend(value))
                continue;
            const AnsiString text = FloatToStr(value);
            if (m_group->Write(item.ServerHandle, AnsiToQ(text))) {
                item.ValueText = text;
                pin.MarkSent(value);
            }
        }
    }
}

} // namespace mx
