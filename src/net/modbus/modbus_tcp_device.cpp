/*
 * Runs one Modbus function over the raw-TCP client connection and collects the reply across steps.
 * A falling clock edge sets SendRequested; a later MachEsJetzt step with a live link and no
 * request in flight calls SendRequest, and the following steps call ReadReply until the matching
 * frame is there or the time-out ends the wait. Bytes gather in m_rx between steps, so a reply may
 * come in pieces. g_active and the transaction counter are shared by all these devices, which lets
 * one request at a time onto the wire.
 */
#include "net/modbus/modbus_tcp_device.h"

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "net/net_helpers.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TModbusTCP)
MX_CLASS_IMPL(TModbus_ReadCoils)
MX_CLASS_IMPL(TModbus_ReadDiscreteInputs)
MX_CLASS_IMPL(TModbus_ReadRegs)
MX_CLASS_IMPL(TModbus_ReadInputRegs)
MX_CLASS_IMPL(TModbus_WriteSingleCoil)
MX_CLASS_IMPL(TModbus_WriteSingleReg)
MX_CLASS_IMPL(TModbus_WriteCoils)
MX_CLASS_IMPL(TModbus_WriteRegs)

namespace {

enum StatusPin { ErrorPin = 0, ConnectedPin = 1, BusyPin = 2 };
constexpr int kStepConnectTimeoutMs = 3000;
// Room for four frames of the largest Modbus TCP size, 1040 bytes; ReadReply asks only for what
// still fits.
constexpr int kMaxBuffered = 4 * 260;

TModbusTCP* g_active = nullptr;
std::int32_t g_counter = 0;

} // namespace

TModbusTCP* ModbusTcpActive()
{
    return g_active;
}
std::int32_t& ModbusTcpTransactionCounter()
{
    return g_counter;
}

TModbusTCP::~TModbusTCP()
{
    // A device deleted during its request must free the slot, or the others could not send.
    if (g_active == this)
        g_active = nullptr;
}

void TModbusTCP::Create()
{
    inherited::Create();
    GeneralHelpTopic = true;
    Name = "Modbus/TCP";
    HelpContext = 36010;
    TcpPort = 502;
    UnitId = 1;
    StartAddress = 1;
    // The two raw-TCP ports are reused: the transmit port swaps its pins for one clock pin, and
    // the first pin of the receive port becomes the error display.
    TPureTCPPort& control = TransmitPort();
    control.Name = "Control";
    control.FreePins();
    control.AddPin("Send Clock", "|CLK", 0, kHigh, false);
    control.SetIsInput(false);
    TIOPort& status = ReceivePort();
    status.Name = "Status";
    status.Pin(ErrorPin).Name = "Error";
    status.Pin(ErrorPin).Label = "ERR";
    // Must be the third port, as DataPort() reads index 2.
    AddPort<TModbusTCPDataPort>();
    ReceiveMode = 2;
    BuildFlatPinList();
    UpdatePorts();
}

void TModbusTCP::SetFunction(int code)
{
    FunctionCode = code;
    DataPort().BuildPins(code, 1);
    ChannelCount = 1;
    BuildFlatPinList();
    Name = "Modbus/TCP-" + Beschriftung();
    UpdatePorts();
}

void TModbusTCP::setStatus(Extended code)
{
    StatusPort().Pin(ErrorPin).SetValue(code);
}

void TModbusTCP::release()
{
    if (g_active == this)
        g_active = nullptr;
    StatusPort().Pin(BusyPin).SetLogic(false);
}

// Shows kHigh instead of one of the Modbus status numbers, which sets an overdue reply apart from
// an unusable one.
void TModbusTCP::timeOut()
{
    release();
    setStatus(kHigh);
    WaitCount = 0;
}

// Each call uses up a transaction id, even if the frame is never sent, and keeps it in Transaction
// for ReadReply to compare.
QByteArray TModbusTCP::BuildRequest()
{
    std::int32_t& counter = ModbusTcpTransactionCounter();
    // Runs from 1 to 30000 and then starts at 1 again, so 0 is not used as an id.
    counter = counter + 1 > 30000 ? 1 : counter + 1;
    Transaction = std::uint16_t(counter & 0xFFFF);
    const QByteArray pdu = ModbusPinPdu(FunctionCode, StartAddress, DataPort());
    QByteArray f;
    f.append(char(Transaction & 0xFF)); // low byte first, as the peers of this program expect
    f.append(char(Transaction >> 8));
    f.append(char(0));
    f.append(char(0));
    // The length field counts the unit id and the PDU, not the six bytes before them: a 5-byte PDU
    // gives 6, sent as 0x00, 0x06.
    const int length = int(pdu.size()) + 1;
    f.append(char(length >> 8));
    f.append(char(length & 0xFF));
    f.append(char(UnitId & 0xFF));
    f.append(pdu);
    return f;
}

bool TModbusTCP::SendRequest()
{
    std::shared_ptr<TPureClient> client = m_client.lock();
    const QByteArray frame = BuildRequest();
    if (client)
        (void)client->Read(); // bytes of an earlier, abandoned exchange
    // Half a frame left from an earlier reply would shift the start of the new one.
    m_rx.clear();
    if (!client || !client->Send(frame)) {
        // The request is lost: say so instead of waiting for a reply that cannot come.
        release();
        setStatus(kModbusStatusNotConnected);
        return false;
    }
    StatusPort().Pin(BusyPin).SetLogic(true);
    g_active = this;
    m_sendTick = GetClock().TickCount();
    return true;
}

bool TModbusTCP::ReadReply()
{
    std::shared_ptr<TPureClient> client = m_client.lock();
    if (!client)
        return false;
    m_rx.append(client->Read(kMaxBuffered - m_rx.size()));
    // Seven bytes are the header up to and including the unit id. The loop goes on because several
    // frames may be buffered at once.
    while (m_rx.size() >= 7) {
        const int length = (std::uint8_t(m_rx[4]) << 8) | std::uint8_t(m_rx[5]);
        // The length covers at least unit id and function code (2) and at most unit id and a
        // 253-byte PDU (254), which makes the largest frame 6 + 254 = 260 bytes.
        if (length < 2 || length > 254) {
            // Not Modbus: drop what is buffered and let the time-out end the request.
            m_rx.clear();
            return false;
        }
        // The rest is still on its way; the bytes stay in m_rx for the next step.
        if (m_rx.size() < 6 + length)
            return false;
        const QByteArray frame = m_rx.left(6 + length);
        m_rx.remove(0, 6 + length);
        const std::uint16_t tid = std::uint16_t(std::uint8_t(frame[0]) | (std::uint8_t(frame[1]) << 8));
        if (tid != Transaction)
            continue; // a late reply to an earlier request
        release();
        // Skips the six header bytes and the unit id, so the PDU starts at its function code.
        setStatus(ModbusApplyPinReply(FunctionCode, frame.mid(7), DataPort()));
        return true;
    }
    return false;
}

void TModbusTCP::MachEsJetzt()
{
    if (!Running || Busy)
        return;
    TIOPort& status = StatusPort();
    std::shared_ptr<TPureClient> client = m_client.lock();
    if (client && client->Connected()) {
        if (SendRequested && g_active == nullptr) {
            // A request that could not be written stays asked for.
            SendRequested = !SendRequest();
            WaitCount = 0;
            status.Pin(ConnectedPin).SetLogic(true);
            return;
        }
        // The buffer is read before the time is checked, so a reply that is already there counts
        // even when it is late.
        if (g_active == this && !ReadReply()) {
            WaitCount = std::int32_t(GetClock().TickCount() - m_sendTick);
            if (WaitCount > std::max(ResponseTimeout, 0))
                timeOut();
        }
    } else {
        // Without a link no reply can come, so the slot is freed for the other devices.
        if (g_active == this)
            release();
        setStatus(kModbusStatusNotConnected);
        retryOnMark(kStepConnectTimeoutMs);
        // Fetched again, because the retry may have put a new client in place.
        client = m_client.lock();
    }
    // Watched while the link is down as well: a request clocked then goes out once the link is back.
    if (ModbusFallingEdge(ControlPort().Pin(0), ControlPort().SendClock))
        SendRequested = true;
    status.Pin(ConnectedPin).SetLogic(client && client->Connected());
}

void TModbusTCP::SimStart()
{
    Role = 0; // always the client, whatever a record said
    ReceiveMode = 2;
    SendRequested = false;
    WaitCount = 0;
    // Bytes of an earlier run must not be taken for the start of a reply.
    m_rx.clear();
    inherited::SimStart();
    g_active = nullptr;
}

void TModbusTCP::SimStop()
{
    if (g_active == this)
        g_active = nullptr;
    inherited::SimStop();
}

void TModbusTCP::getKonfigData()
{
    // Starts a page of its own instead of calling inherited::getKonfigData().
    beginDriverPage();
    ChannelCount = int(DataPort().Pins.size());
    if (!Dialog)
        return;
    Dialog->AddCaptionRow("TCP");
    Dialog->AddEditRow("Host [IP]", Host, 0, 120);
    Dialog->AddEditRow("Port [TCP]", EditPort, 6, 60);
    Dialog->AddCaptionRow(Translate("Funktion") + " " + FunctionText());
    Dialog->AddSpinRow("Start address", StartAddress, 1, 65536, 60);
    if (FunctionCode != 5 && FunctionCode != 6 && !LayoutFixed())
        Dialog->AddSpinRow(Translate("Kanäle"), ChannelCount, 1, 64, 60);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Unit ID", UnitId, 0, 255, 60);
    Dialog->AddSpinRow("Response timeout [ms]", ResponseTimeout, 0, 20000, 60);
}

void TModbusTCP::ApplyConfig()
{
    // Calls TIOInterface directly, past TPureTCP, so the port text is taken over here. A text that
    // is no number leaves TcpPort as it was.
    TIOInterface::ApplyConfig();
    ApplyPortText(EditPort, TcpPort);
    // During a run the page offers no channel count, and the pins the run holds stay as they are.
    if (!LayoutFixed())
        DataPort().BuildPins(FunctionCode, ChannelCount);
    BuildFlatPinList();
    UpdatePorts();
}

// Both values follow the inherited record, and readFromStream expects them in this order.
void TModbusTCP::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(std::int32_t(UnitId));
    w.WriteInteger(std::int32_t(StartAddress));
}

void TModbusTCP::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    UnitId = r.ReadInteger();
    StartAddress = r.ReadInteger();
    // A damaged record must not leave the step without its pins.
    if (ControlPort().Pins.size() != 1) {
        ControlPort().FreePins();
        ControlPort().AddPin("Send Clock", "|CLK", 0, kHigh, false);
    }
    if (StatusPort().Pins.size() != 3) {
        // Slot 1 is what StatusPort() returns, so a new port placed there takes over at once; it
        // needs the same names as in Create.
        Ports[1] = NewObject<TPureTCPInPort>();
        StatusPort().Name = "Status";
        StatusPort().Pin(ErrorPin).Name = "Error";
        StatusPort().Pin(ErrorPin).Label = "ERR";
    }
    // An empty data port is kept: the generic device has none when new, and the step handles it.
    if (Ports.size() < 3)
        AddPort<TModbusTCPDataPort>();
    // Rebuilt in any case, since the ports may have been read, repaired or added just now.
    BuildFlatPinList();
    UpdatePorts();
    ChannelCount = int(DataPort().Pins.size());
}

} // namespace mx
