/*
 * Runs a circuit device that exchanges free-form messages over TCP, either as a client or through
 * a shared server. SimStart parses the frame and delimiter texts, resets the clocks and gets hold
 * of the connection; each MachEsJetzt step then moves data between the pins and that connection,
 * and SimStop lets go of it. The connection objects are shared and held here by weak pointers
 * only, so a step locks them anew and copes with a missing one. Port, mode and length are edited
 * in copies that ApplyConfig takes over.
 */
#include "net/raw_tcp_device.h"

#include <string>

#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "net/net_helpers.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TPureTCPPort)
MX_CLASS_IMPL(TPureTCPOutPort)
MX_CLASS_IMPL(TPureTCPInPort)
MX_CLASS_IMPL(TPureTCP)

namespace {

// The retry test is the wall-clock second modulo this value, so it should divide 60: 25 would give
// marks at 0, 25 and 50 and then a gap of only 10 seconds.
constexpr int kRetryEverySeconds = 30;

// Both enums are indexes into the pins, so they must follow the order of the AddPin calls in the
// two Create methods below.
enum OutPin { TransmitData = 0, SendClock = 1, ReceiveClock = 2 };
enum InPin { ReceiveData = 0, ConnectedPin = 1, BusyPin = 2 };

std::int64_t g_sendGateStamp = 0;

QByteArray bytesOf(const ByteSequence& seq)
{
    // Copies by count, so zero bytes inside a frame sequence are sent; the delimiter, in contrast,
    // stops at its first zero.
    return QByteArray(reinterpret_cast<const char*>(seq.data()), seq.count);
}

// A falling edge of a clock pin within this run.
bool fallingEdge(const TPin& pin, RunEdge& clock)
{
    return clock.Feed(pin.IsHigh()) == RunEdge::Falling;
}

} // namespace

// With 10,000,000 ticks per second a millisecond is 10,000 ticks: after an opening at 50,000 a
// call at 59,999 gets false and one at 60,000 gets true. A true result uses up the gate for all
// callers, whether or not they then send.
bool RawSendGateOpen()
{
    Clock& clock = GetClock();
    const std::int64_t now = clock.PerformanceCounter();
    // At least one tick, since a counter slower than 1000 ticks per second would give 0 and leave
    // the gate open all the time.
    const std::int64_t oneMs = std::max<std::int64_t>(PerfFrequency() / 1000, 1);
    // A counter that reads less than the stamp has gone back; opening then avoids a wait until it
    // catches up.
    if (now - g_sendGateStamp >= oneMs || now < g_sendGateStamp) {
        g_sendGateStamp = now;
        return true;
    }
    return false;
}

// ---- ports
// --------------------------------------------------------------------------------------------------

void TPureTCPOutPort::Create()
{
    inherited::Create();
    Name = "Transmit";
    AddPin("Transmit Data", "$TX", 0, kHigh, false);
    AddPin("Send clock", "|SND", 0, kHigh, false);
    AddPin("Receive clock", "|REC", 0, kHigh, false);
    SetIsInput(false);
}

void TPureTCPInPort::Create()
{
    inherited::Create();
    Name = "Receive";
    AddPin("Receive Data", "$RX", 0, kHigh, false);
    AddPin("Connected", "CN", 0, kHigh, false);
    AddPin("Busy", "BSY", 0, kHigh, false);
    SetIsInput(true);
}

// ---- device
// -------------------------------------------------------------------------------------------------

void TPureTCP::Create()
{
    inherited::Create();
    Name = "$TCP";
    ResponseTimeout = 1000;
    // The transmit port has to be added first: TransmitPort() and ReceivePort() take Ports[0] and
    // Ports[1] by position and cast without a check.
    AddPort<TPureTCPOutPort>();
    AddPort<TPureTCPInPort>();
    FixedLength = 1;
    ReceiveMode = RawDelimiter;
    DelimiterText = "13";
    BaseAddress = 3389;
    UpdatePorts();
    HelpContext = 35990;
    BuildFlatPinList();
}

// Uses the parsed Delimiter, not DelimiterText, so a changed text takes effect only after the next
// parseFrames().
RawReceiveSettings TPureTCP::ReceiveSettings() const
{
    RawReceiveSettings s;
    s.mode = ReceiveMode;
    s.fixedLength = FixedLength;
    // The delimiter ends at its first 0 byte.
    s.delimiter = QByteArray(reinterpret_cast<const char*>(Delimiter.data()));
    return s;
}

// Must run before anything calls ReceiveSettings() or TransmitFrame() in a run. Cut sequences are
// reported, and the start then goes on with them.
void TPureTCP::parseFrames()
{
    StartFrame = ParseByteSequence(StartFrameText);
    EndFrame = ParseByteSequence(EndFrameText);
    Delimiter = ParseByteSequence(DelimiterText);
    FramesCut = StartFrame.truncated || EndFrame.truncated || Delimiter.truncated;
    if (FramesCut)
        ShowRunMessage(AnsiToQ(ByteSequenceCutNote()), AnsiToQ(Name), MB_ICONWARNING);
}

QByteArray TPureTCP::TransmitFrame()
{
    AnsiString text = TransmitPort().Pin(TransmitData).Text;
    // Only the text is cut, before framing, so the end frame is kept: 1005 bytes become 1001 plus
    // both frames, and CutTransmits goes up by one.
    if (text.size() > std::size_t(kRawMaxTransmitText)) {
        text.resize(kRawMaxTransmitText);
        ++CutTransmits;
    }
    QByteArray frame = bytesOf(StartFrame);
    frame.append(text.data(), qsizetype(text.size()));
    frame.append(bytesOf(EndFrame));
    return frame;
}

// A client that another device has already connected, or is connecting, is used as it is: it keeps
// the read time-out and receive settings it has. Only an unconnected one takes over the values of
// this device. Connect may throw, which both callers catch.
std::shared_ptr<TPureClient> TPureTCP::connectClient(int timeoutMs)
{
    std::shared_ptr<TPureClient> client = TPureClients::ClientFor(TcpPort, Host);
    m_client = client;
    if (client->GetState() == TcpClientBase::State::Unconnected) {
        client->ReadTimeoutMs = ResponseTimeout;
        client->Connect(timeoutMs);
        client->Receiver().SetSettings(ReceiveSettings());
    }
    return client;
}

// Called on each step while the link is down. At second 30 the first step tries and stores 30,
// later steps in that second return early, and second 31 sets the marker back to -1, so that the
// mark at 0 is free to try again.
void TPureTCP::retryOnMark(int timeoutMs)
{
    const int seconds = GetClock().Now().time().second();
    if (seconds % kRetryEverySeconds != 0) {
        m_lastRetrySecond = -1;
        return;
    }
    // One attempt per mark: the attempt runs in the background and would only be refused again.
    if (seconds == m_lastRetrySecond)
        return;
    m_lastRetrySecond = seconds;
    try {
        connectClient(timeoutMs);
    } catch (const std::exception&) {
        // The next mark tries again.
    }
}

void TPureTCP::SimStart()
{
    parseFrames();
    CutTransmits = 0;
    m_lastRetrySecond = -1;
    // Only edges of this run count: the clocks' levels at the last stop (or stored with the pins) send nothing.
    for (int i = 0; i < 2 && i < int(Ports.size()); ++i)
        if (auto* port = dynamic_cast<TPureTCPPort*>(Ports[std::size_t(i)].get())) {
            port->SendClock.Reset();
            port->ReceiveClock.Reset();
        }
    // A frame left over from the last run must not go out when this one connects.
    PendingFrame.reset();
    if (Role == 0) {
        try {
            connectClient(kRawStartConnectTimeoutMs);
        } catch (const std::exception&) {
            // The step tries again on the next mark.
        }
    } else {
        std::shared_ptr<TPureServer> server = TPureServers::ServerForPort(TcpPort);
        // The server device started last on a port decides how its messages are cut.
        server->Receiver().SetSettings(ReceiveSettings());
        // Kept as a weak pointer, so this device alone does not keep the server alive.
        m_server = server;
    }
    inherited::SimStart();
}

// The client link is closed explicitly, even when it is not fully up yet. A server is only let go
// of, because other devices may share its port.
void TPureTCP::SimStop()
{
    if (!Running)
        return;
    if (Role == 0)
        if (std::shared_ptr<TPureClient> client = m_client.lock();
            client && client->GetState() != TcpClientBase::State::Unconnected)
            client->Disconnect();
    m_client.reset();
    m_server.reset();
    inherited::SimStop();
}

void TPureTCP::MachEsJetzt()
{
    if (!Running)
        return;
    if (Role == 0)
        ClientCycle();
    else
        ServerCycle();
}

void TPureTCP::ServerCycle()
{
    TPureTCPPort& out = TransmitPort();
    TPureTCPPort& in = ReceivePort();
    std::shared_ptr<TPureServer> server = m_server.lock();
    if (!server) {
        in.Pin(ConnectedPin).SetLogic(false);
        return;
    }
    AnsiString text;
    // The result is fetched before the receive clock is looked at. A message that Arm() finds
    // already waiting therefore shows up in the next step, and the circuit sees "Busy" high for at
    // least one step.
    if (server->Receiver().TakeIfNotArmed(text)) {
        in.Pin(ReceiveData).Text = text;
        in.Pin(BusyPin).SetLogic(false);
    }
    in.Pin(ConnectedPin).SetLogic(server->ConnectionCount() > 0);
    if (fallingEdge(out.Pin(ReceiveClock), out.ReceiveClock)) {
        in.Pin(BusyPin).SetLogic(true);
        server->Arm();
    }
    // The gate is asked first: while it is closed the send clock is not fed, so a level change is
    // left for a later step to notice instead of being used up without a send.
    if (RawSendGateOpen() && fallingEdge(out.Pin(SendClock), out.SendClock))
        server->SendToAll(TransmitFrame());
}

// Unlike the server, the client holds one frame back until it can be sent. A second send edge
// during an outage replaces the first frame, so no queue builds up. The receive clock is fed only
// while connected.
void TPureTCP::ClientCycle()
{
    TPureTCPPort& out = TransmitPort();
    TPureTCPPort& in = ReceivePort();
    std::shared_ptr<TPureClient> client = m_client.lock();
    // The send clock is watched while the link is down as well: what it asks for then goes out when the
    // link is back, taken now (the circuit may have moved on by then).
    if (fallingEdge(out.Pin(SendClock), out.SendClock))
        PendingFrame = TransmitFrame();
    // The order matters: PollMessage may complete the message that TakeIfNotArmed then shows in
    // the same step, and arming comes last so that "Busy" stays high until a later step.
    if (client && client->Connected()) {
        // Reception follows the server's handshake.
        client->PollMessage();
        AnsiString text;
        if (client->Receiver().TakeIfNotArmed(text)) {
            in.Pin(ReceiveData).Text = text;
            in.Pin(BusyPin).SetLogic(false);
        }
        // A failing write drops the connection; the message stays pending for the reconnect.
        if (PendingFrame && client->Send(*PendingFrame))
            PendingFrame.reset();
        if (fallingEdge(out.Pin(ReceiveClock), out.ReceiveClock)) {
            in.Pin(BusyPin).SetLogic(true);
            client->Arm();
        }
    } else {
        retryOnMark(kRawStepConnectTimeoutMs);
        // The retry may have put another client into m_client, so the pin below must not be set
        // from the old pointer.
        client = m_client.lock();
    }
    in.Pin(ConnectedPin).SetLogic(client && client->Connected());
}

// ---- dialog, stream and connection
// --------------------------------------------------------------------------

void TPureTCP::giveDialogPorts()
{
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
}

// Calls the TIOInterface version directly and so skips the rows of this class. The copies are
// still filled, because ApplyConfig writes them back whatever the page showed; stale ones would
// overwrite the stored settings.
void TPureTCP::beginDriverPage()
{
    TIOInterface::getKonfigData();
    SetPortliste(Ports);
    EditRole = Role;
    EditReceiveMode = ReceiveMode;
    EditFixedLength = FixedLength;
    EditPort = std::to_string(TcpPort);
}

void TPureTCP::getKonfigData()
{
    inherited::getKonfigData();
    giveDialogPorts();
    // Row pointers from an earlier dialog are cleared first. They stay null when there is no
    // dialog, and m_typRow also while the settings are locked, which OptionsChanged checks.
    m_typRow = m_modeRow = nullptr;
    m_hostRow = m_delimiterRow = m_fixedRow = nullptr;
    EditRole = Role;
    EditReceiveMode = ReceiveMode;
    EditFixedLength = FixedLength;
    EditPort = std::to_string(TcpPort);
    if (!Dialog)
        return;
    const auto changed = [this](TProp&) { OptionsChanged(); };
    const AnsiString fixed = Translate("Fest") + " (n Bytes)";
    Dialog->AddCaptionRow("TCP");
    if (!settingsLocked()) {
        m_typRow = Dialog->AddComboRow(Translate("Typ"), EditRole, {"Client", "Server"}, 120);
        m_typRow->OnChange = changed;
    }
    Dialog->AddEditRow("Host", Host, 0, 120);
    m_hostRow = Dialog->LastRow();
    Dialog->AddEditRow("Port [TCP]", EditPort, 6, 60);
    Dialog->AddCaptionRow("RX");
    m_modeRow =
        Dialog->AddComboRow("Synchronisation", EditReceiveMode, {Translate("Trennzeichen"), fixed}, 120);
    m_modeRow->OnChange = changed;
    m_delimiterRow = Dialog->AddSyncRow(Translate("Trennzeichen"), DelimiterText);
    m_fixedRow = Dialog->AddSpinRow(fixed, EditFixedLength, 1, kMaxRawFixedLength, 60);
    Dialog->AddCaptionRow("TX");
    Dialog->AddFrameRow(Translate("Rahmen"), StartFrameText, EndFrameText);
    Dialog->AddCaptionRow(Translate("Optionen"));
    OptionsChanged();
}

// Role is taken from the combo at once, while the mode is only read from its row and stored by
// ApplyConfig. A mode above 1, as a derived driver may use, disables both the delimiter and the
// length row.
void TPureTCP::OptionsChanged()
{
    if (Dialog && !settingsLocked() && m_typRow)
        Role = m_typRow->ItemIndex == 1 ? 1 : 0;
    const int mode = Dialog && m_modeRow ? m_modeRow->ItemIndex : ReceiveMode;
    HostRowEnabled = Role == 0;
    DelimiterRowEnabled = mode == RawDelimiter;
    FixedRowEnabled = mode == RawFixed;
    if (Dialog) {
        for (auto [row, enabled] : {std::pair{m_hostRow, HostRowEnabled}, std::pair{m_delimiterRow, DelimiterRowEnabled},
                                    std::pair{m_fixedRow, FixedRowEnabled}})
            if (row)
                row->Enabled = enabled;
    }
    giveDialogPorts();
}

// Role is left alone while the device is running or compiled. Clearing the row pointers keeps a
// later OptionsChanged from touching rows of a closed dialog.
void TPureTCP::ApplyConfig()
{
    inherited::ApplyConfig();
    if (!settingsLocked())
        Role = EditRole == 1 ? 1 : 0;
    ApplyPortText(EditPort, TcpPort);
    ReceiveMode = std::uint8_t(EditReceiveMode);
    FixedLength = EditFixedLength;
    UpdatePorts();
    m_typRow = m_modeRow = nullptr;
    m_hostRow = m_delimiterRow = m_fixedRow = nullptr;
}

// The order and types here are the storage format: readFromStream must read the same fields in the
// same sequence, and a change makes existing records unreadable.
void TPureTCP::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(std::int32_t(Role));
    w.WriteString(Host);
    w.WriteInteger(std::int32_t(TcpPort));
    w.WriteInteger(std::int32_t(ReceiveMode));
    w.WriteInteger(FixedLength);
    w.WriteString(DelimiterText);
    w.WriteString(StartFrameText);
    w.WriteString(EndFrameText);
    w.WriteInteger(ResponseTimeout);
}

void TPureTCP::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    // Client or server and the port: another of either could not be run. How a message ends is a byte (a
    // derived driver's own modes beyond the page's two read fixed lengths).
    Role = std::uint8_t(ReadChoice(r, 2, UnknownChoice::Refuse, Translate("Typ")));
    Host = r.ReadString();
    // The range is checked on the full integer before narrowing; a bare cast would turn 65616 into
    // port 80.
    TcpPort = std::uint16_t(ReadChoice(r, 0, 65535, UnknownChoice::Refuse, "Port [TCP]"));
    ReceiveMode = std::uint8_t(ReadChoice(r, 0, 255, UnknownChoice::Refuse, "Synchronisation"));
    FixedLength = r.ReadInteger();
    DelimiterText = r.ReadString();
    StartFrameText = r.ReadString();
    EndFrameText = r.ReadString();
    ResponseTimeout = r.ReadInteger();
    // A damaged record must not leave this device's steps without their pins; derived drivers bring their
    // own.
    if (&ClassInfo() == &StaticClassInfo()) {
        // Three is the pin count that both Create methods make and that the pin enums index. A
        // replaced port needs the flat pin list built again.
        if (TransmitPort().Pins.size() != 3) {
            Ports[0] = NewObject<TPureTCPOutPort>();
            BuildFlatPinList();
        }
        if (ReceivePort().Pins.size() != 3) {
            Ports[1] = NewObject<TPureTCPInPort>();
            BuildFlatPinList();
        }
        UpdatePorts();
    }
}

void TPureTCP::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteString(section, QStringLiteral("ADDRESS"), AnsiToQ(Host));
}

// Only the host is read back, not the name or the TCP port. A missing entry sets the host to "0"
// and does not keep the current one.
void TPureTCP::LoadConnection(IniFile& file, const QString& section)
{
    Host = QToAnsi(file.ReadString(section, QStringLiteral("ADDRESS"), QStringLiteral("0")));
}

} // namespace mx
