/*
 * Runs one channel of a TCP link as a simulated device whose pins are exchanged with a peer as
 * client or server. SimStart fits the pins, clears what was remembered of the last run and looks
 * up the shared client or server; after that each MachEsJetzt call runs ClientCycle or ServerCycle
 * until SimStop lets go of the endpoint. Both cycles send the transmit pins when the value changed
 * or was asked for, and put the received channel value on the receive pins. The dialog and stream
 * methods change role, channel and signal type, and the pin layout must follow the signal type.
 */
#include "net/tcp_device.h"

#include <string>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "net/net_helpers.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TTCPOutPort)
MX_CLASS_IMPL(TTCPInPort)
MX_CLASS_IMPL(TTCP)

namespace {

constexpr int kPinsPerWord = 16;
// Attempts fall on wall clock seconds divisible by this: 0, 20 and 40 of each minute.
constexpr int kReconnectEverySeconds = 20;
constexpr int kPauseAfterRequestMs = 100;
// A clock second is 0 to 59, so this value never equals one.
constexpr std::uint16_t kNoSecond = 0xFFFF;

// One pin per bit plus the closing enable or status pin: 17 for digital, 2 for analogue. It has to
// agree with what both BuildPins methods add, because repairPins rebuilds a port whose count
// differs.
std::size_t pinCountFor(int signalType)
{
    return signalType == TcpDigital ? kPinsPerWord + 1 : 2;
}

} // namespace

// ---- ports
// --------------------------------------------------------------------------------------------------

void TTCPOutPort::Create()
{
    inherited::Create();
    Name = "Tranmit";
    BuildPins(TcpAnalog);
}

// Transmit Enable is added last in both layouts, and the cycles find it as the last pin, so
// nothing may be added after it. The device's flat pin list is not updated here; the caller does
// that with BuildFlatPinList.
void TTCPOutPort::BuildPins(int signalType)
{
    RebuildPins(*this, [&] {
        if (signalType == TcpDigital)
            for (int i = 0; i < kPinsPerWord; ++i)
                AddPin("Transmit " + std::to_string(i), "TX" + std::to_string(i), 0, kHigh, false);
        else
            AddPin("Transmit", "TX", 0, kHigh, false);
        AddPin("Transmit Enable", "EN", 0, kHigh, false);
        SetIsInput(false);
    });
}

void TTCPInPort::Create()
{
    inherited::Create();
    Name = "Receive";
    BuildPins(TcpAnalog);
}

// Same layout rule as on the transmit side: data pins from index 0, Connected last.
void TTCPInPort::BuildPins(int signalType)
{
    RebuildPins(*this, [&] {
        if (signalType == TcpDigital)
            for (int i = 0; i < kPinsPerWord; ++i)
                AddPin("Receive " + std::to_string(i), "RX" + std::to_string(i), 0, kHigh, false);
        else
            AddPin("Receive", "RX", 0, kHigh, false);
        AddPin("Connected", "CN", 0, kHigh, false);
        SetIsInput(true);
    });
}

// ---- device
// -------------------------------------------------------------------------------------------------

void TTCP::Create()
{
    inherited::Create();
    Name = "Marlivox TCP";
    // The order is fixed: TransmitPort() takes index 0 of Ports and ReceivePort() index 1, each
    // with an unchecked cast.
    AddPort<TTCPOutPort>();
    AddPort<TTCPInPort>();
    BaseAddress = 3389;
    UpdatePorts();
    HelpContext = 35990;
    BuildFlatPinList();
}

void TTCP::SetSignalType(int type)
{
    // Whatever is not TcpDigital counts as analogue, so a combo index of -1 (nothing selected)
    // gives analogue.
    const std::uint8_t t = type == TcpDigital ? TcpDigital : TcpAnalog;
    // An unchanged type must not rebuild the pins; OptionsChanged and ApplyConfig both come here
    // with the same choice.
    if (t == SignalType)
        return;
    SignalType = t;
    ReceivePort().BuildPins(t);
    TransmitPort().BuildPins(t);
    BuildFlatPinList();
}

// Compares only the number of pins. A digital device whose port holds 2 pins gets 17 new ones,
// while a port that fits keeps its pins. The cycles rely on this, since they take the last pin as
// enable or status.
void TTCP::repairPins()
{
    const std::size_t n = pinCountFor(SignalType);
    if (TransmitPort().Pins.size() != n) {
        TransmitPort().BuildPins(SignalType);
        BuildFlatPinList();
    }
    if (ReceivePort().Pins.size() != n) {
        ReceivePort().BuildPins(SignalType);
        BuildFlatPinList();
    }
}

// Both signal types end in one number, so the comparison with Transmitted works the same for a
// word and for an analogue level.
Extended TTCP::TransmitValue()
{
    TTCPOutPort& out = TransmitPort();
    if (SignalType == TcpDigital)
        return DigitalWordToLinkValue(out.ReadWord16());
    return out.Pin(0).GetValue();
}

void TTCP::showReceived(double value)
{
    TTCPInPort& in = ReceivePort();
    if (SignalType == TcpDigital) {
        // The word write covers the whole port; "Connected" is set after it.
        in.WriteWord16(LinkValueToDigitalWord(value));
    } else {
        in.Pin(0).SetValue(value);
    }
}

void TTCP::connectClient()
{
    // Devices with the same host and port get the same client. Only a weak pointer is kept, so
    // this device does not prolong the client's life.
    std::shared_ptr<TMxClient> client = TClients::ClientFor(TcpPort, Host);
    m_client = client;
    // A connect already under way is not started twice: Connect does nothing unless the state is
    // Unconnected.
    if (!client->Connected())
        client->Connect(kLinkConnectTimeoutMs);
}

void TTCP::waitAfterSend()
{
    // The destructor lowers the flag even when the wait throws. While it is up, ClientCycle and
    // ServerCycle return at once, so a step entered during the wait cannot send again.
    struct BusyScope {
        BusyScope() { SetTcpLinkBusy(true); }
        ~BusyScope() { SetTcpLinkBusy(false); }
    } busy;
    TransmitPort().WaitMs(0.1);
}

void TTCP::SimStart()
{
    repairPins();
    // No mark has been tried in this run yet (a kept second would skip the first mark).
    LastReconnectSecond = kNoSecond;
    // The first step that reaches a peer sends the value the circuit computed then.
    TransmitPort().Transmitted.Forget();
    // The connection counters start at 0 and only rise, so -1 makes the first look count as a new
    // connection even when the count is still 0.
    m_seenConnections = -1;
    if (Role == TcpClientRole) {
        RequestFlag = true;
        try {
            connectClient();
        } catch (const std::exception&) {
            // The step tries again on the next mark.
        }
    } else {
        m_server = TServers::ServerForPort(TcpPort);
    }
    inherited::SimStart();
}

// Only the client role closes its connection here; a server is merely released. With a shared
// client the first device to stop disconnects it, and the next one finds it Unconnected and skips
// that.
void TTCP::SimStop()
{
    inherited::SimStop();
    if (Role == TcpClientRole) {
        if (std::shared_ptr<TMxClient> client = m_client.lock()) {
            TClients::StopReader(*client);
            // A connect still under way is given up as well.
            if (client->GetState() != TcpClientBase::State::Unconnected)
                client->Disconnect();
        }
    }
    m_client.reset();
    m_server.reset();
}

void TTCP::MachEsJetzt()
{
    if (!Running)
        return;
    if (Role == TcpClientRole)
        ClientCycle();
    else
        ServerCycle();
}

// Receives first, then sends. The receive pins are therefore refreshed even while Transmit Enable
// is low.
void TTCP::ServerCycle()
{
    if (TcpLinkBusy() || Busy || TransmitPort().Busy)
        return;
    std::shared_ptr<TMxServer> server = m_server.lock();
    TTCPInPort& in = ReceivePort();
    TPin& connected = in.Pin(int(in.Pins.size()) - 1);
    // Without a server the data pins keep their last values and only Connected goes low.
    if (!server) {
        connected.SetLogic(false);
        return;
    }
    showReceived(server->ChannelValue(Channel));
    const bool anyPeer = server->ConnectionCount() > 0;
    connected.SetLogic(anyPeer);

    TTCPOutPort& out = TransmitPort();
    // A peer that joined holds nothing of ours yet.
    if (server->AcceptedConnections() != m_seenConnections) {
        m_seenConnections = server->AcceptedConnections();
        out.Transmitted.Forget();
    }
    // Returning before TakeRequest leaves a request waiting, and Transmitted stays as it was, so a
    // change made while disabled is still seen as one once the pin goes high.
    if (!out.Pin(int(out.Pins.size()) - 1).IsHigh())
        return;
    const Extended value = TransmitValue();
    // A request is answered even when the value is unchanged; requests of other channels never hold a change
    // back. Without a peer nothing goes out, and nothing counts as sent.
    const bool requested = server->TakeRequest(Channel);
    if (anyPeer && (requested || out.Transmitted.Differs(value))) {
        server->SendValue(Channel, value);
        out.Transmitted.Took(value);
        waitAfterSend();
    }
}

// Connected, it sends, asks and then reads; otherwise it tries to reconnect on the clock marks.
// RequestFlag links the two: a reconnect attempt or a new connection count sets it, and the next
// enabled step uses it up.
void TTCP::ClientCycle()
{
    if (TcpLinkBusy() || Busy || TransmitPort().Busy)
        return;
    std::shared_ptr<TMxClient> client = m_client.lock();
    if (!client || !client->HasReader())
        return;
    TTCPOutPort& out = TransmitPort();
    if (client->Connected()) {
        // A new connection (made by this device or another one on it): the server holds nothing of ours.
        if (client->Connections() != m_seenConnections) {
            m_seenConnections = client->Connections();
            out.Transmitted.Forget();
            RequestFlag = true;
        }
        // While Transmit Enable is low neither value nor request goes out and RequestFlag stays
        // set; receiving goes on below.
        if (out.Pin(int(out.Pins.size()) - 1).IsHigh()) {
            const Extended value = TransmitValue();
            // RequestFlag forces the value out even when it equals the last one sent.
            if (out.Transmitted.Differs(value) || RequestFlag) {
                // A value that cannot go out drops the connection; the reconnect sends it again.
                if (client->SendValue(Channel, value))
                    out.Transmitted.Took(value);
                waitAfterSend();
            }
            if (RequestFlag) {
                client->SendRequest(Channel);
                // Gives the server its step to answer before the receive side is read.
                SleepMs(kPauseAfterRequestMs);
                RequestFlag = false;
            }
        }
        showReceived(client->ChannelValue(Channel));
    } else {
        const int seconds = GetClock().Now().time().second();
        // The first step within second 20 tries and stores 20; further steps in that second find
        // it stored, and second 21 fails the division test.
        if (seconds != LastReconnectSecond && seconds % kReconnectEverySeconds == 0) {
            LastReconnectSecond = std::uint16_t(seconds);
            RequestFlag = true;
            try {
                connectClient();
                // connectClient may have put another client into m_client; the Connected pin below
                // must show that one.
                client = m_client.lock();
            } catch (const std::exception&) {
                // Tried again on the next mark.
            }
        }
    }
    TTCPInPort& in = ReceivePort();
    in.Pin(int(in.Pins.size()) - 1).SetLogic(client && client->Connected());
}

// ---- dialog and stream
// --------------------------------------------------------------------------------------

void TTCP::giveDialogPorts()
{
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    // The dialog gets plain pointers; the ports stay owned by Ports.
    SetPortliste(ports);
}

void TTCP::getKonfigData()
{
    inherited::getKonfigData();
    // Cleared first because a locked device gets no type and signal rows, and OptionsChanged tells
    // by null that a row is absent.
    m_typRow = m_signalRow = nullptr;
    m_hostRow = nullptr;
    EditRole = Role;
    EditChannel = Channel;
    EditSignal = SignalType;
    EditPort = std::to_string(TcpPort);
    if (!Dialog)
        return;
    const auto changed = [this](TProp&) { OptionsChanged(); };
    if (!settingsLocked()) {
        m_typRow = Dialog->AddComboRow(Translate("Typ"), EditRole, {"Client", "Server"}, 120);
        m_typRow->OnChange = changed;
    }
    Dialog->AddEditRow("Port [TCP]", EditPort, 6, 60);
    // Host has no Edit copy: the row is given the member itself, and ApplyConfig does not touch
    // it.
    Dialog->AddEditRow("Host", Host, 0, 120);
    // Has to follow the Host row directly, as it fetches whichever row was added last.
    m_hostRow = Dialog->LastRow();
    Dialog->AddCaptionRow(Translate("Übertragung"));
    Dialog->AddSpinRow(Translate("Kanal"), EditChannel, 0, 255, 60);
    if (!settingsLocked()) {
        m_signalRow = Dialog->AddComboRow(Translate("Signal"), EditSignal,
                                          {Translate("Analog"), Translate("Digital")}, 120);
        m_signalRow->OnChange = changed;
    }
    // Brings the Host row and the port list in line with the current role before the user changes
    // anything.
    OptionsChanged();
}

// Takes role and signal type over while the dialog is open, so the ports it shows already have the
// chosen layout. The port list is handed over again at the end because a new signal type rebuilds
// the pins.
void TTCP::OptionsChanged()
{
    if (Dialog && !settingsLocked()) {
        if (m_typRow)
            Role = m_typRow->ItemIndex == TcpServerRole ? TcpServerRole : TcpClientRole;
        if (m_signalRow)
            SetSignalType(m_signalRow->ItemIndex);
    }
    HostRowEnabled = Role == TcpClientRole;
    if (Dialog && m_hostRow)
        m_hostRow->Enabled = HostRowEnabled;
    giveDialogPorts();
}

void TTCP::ApplyConfig()
{
    inherited::ApplyConfig();
    if (!settingsLocked())
        Role = EditRole == TcpServerRole ? TcpServerRole : TcpClientRole;
    // Keeps the low 8 bits: 255 stays 255, 256 would become 0.
    Channel = std::uint8_t(EditChannel & 0xFF);
    ApplyPortText(EditPort, TcpPort);
    if (!settingsLocked())
        SetSignalType(EditSignal);
    UpdatePorts();
    // The rows belong to the dialog; with null here a later OptionsChanged leaves them alone.
    m_typRow = m_signalRow = nullptr;
    m_hostRow = nullptr;
}

// The order of the fields is the record format. readFromStream has to read the same five in the
// same order, after the inherited part.
void TTCP::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(std::int32_t(Role));
    w.WriteString(Host);
    w.WriteInteger(std::int32_t(TcpPort));
    w.WriteInteger(std::int32_t(Channel));
    w.WriteInteger(std::int32_t(SignalType));
}

void TTCP::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    // Client or server, the port, the channel and the signal: another of any of them could not be run.
    Role = std::uint8_t(ReadChoice(r, TcpClientRole, TcpServerRole, UnknownChoice::Refuse, Translate("Typ")));
    Host = r.ReadString();
    TcpPort = std::uint16_t(ReadChoice(r, 0, 65535, UnknownChoice::Refuse, "Port [TCP]"));
    Channel = std::uint8_t(ReadChoice(r, 0, 255, UnknownChoice::Refuse, Translate("Kanal")));
    // The pins came with the record; the type only has to say how to read them.
    SignalType =
        std::uint8_t(ReadChoice(r, TcpAnalog, TcpDigital, UnknownChoice::Refuse, Translate("Signal")));
    // Comes last because the expected pin count depends on the signal type just read.
    repairPins();
}

} // namespace mx
