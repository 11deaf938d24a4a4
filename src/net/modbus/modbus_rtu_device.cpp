/*
 * Drives one Modbus function over a shared serial port as a small state machine. MachEsJetzt turns
 * a falling clock edge into SendRequested, a later step lets SendRequest write the frame, and
 * ApplyReply reads and checks the answer once bytes arrive or the time is up. The file-wide
 * g_active names the device whose request is in flight, and the other devices hold back their
 * requests until it is null again. SimStart clears what an earlier run left, so it has to come
 * before the first step.
 */
#include "net/modbus/modbus_rtu_device.h"

#include <algorithm>
#include <exception>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "net/modbus/modbus_engine.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TRTUPort)
MX_CLASS_IMPL(TRTUOutPort)
MX_CLASS_IMPL(TRTUInPort)
MX_CLASS_IMPL(TModbusRTU)
MX_CLASS_IMPL(TModbusRTU_ReadCoils)
MX_CLASS_IMPL(TModbusRTU_ReadDiscreteInputs)
MX_CLASS_IMPL(TModbusRTU_ReadRegs)
MX_CLASS_IMPL(TModbusRTU_ReadInputRegs)
MX_CLASS_IMPL(TModbusRTU_WriteSingleCoil)
MX_CLASS_IMPL(TModbusRTU_WriteSingleReg)
MX_CLASS_IMPL(TModbusRTU_WriteCoils)
MX_CLASS_IMPL(TModbusRTU_WriteRegs)

namespace {

// The indexes follow the order of the AddPin calls in the two port classes below, so both must
// change together.
enum ControlPin { UnitIdPin = 0, SendClockPin = 1 };
enum StatusPin { ErrorPin = 0, ConnectedPin = 1, BusyPin = 2 };

// Not owned. Set once a frame that expects a reply is written; a pointer left behind would block
// sending for every RTU device.
TModbusRTU* g_active = nullptr;

} // namespace

TModbusRTU* ModbusRtuActive()
{
    return g_active;
}

void TRTUOutPort::Create()
{
    inherited::Create();
    Name = "Control";
    AddPin("Unit-ID", "UID", 0, 255, false);
    AddPin("Send Clock", "|CLK", 0, kHigh, false);
    SetIsInput(false);
}

void TRTUInPort::Create()
{
    inherited::Create();
    Name = "Status";
    AddPin("Receive Data", "$RX", 0, kHigh, false);
    AddPin("Connected", "CN", 0, kHigh, false);
    AddPin("Busy", "BSY", 0, kHigh, false);
    SetIsInput(true);
}

TModbusRTU::~TModbusRTU()
{
    if (g_active == this)
        g_active = nullptr;
}

void TModbusRTU::Create()
{
    inherited::Create();
    GeneralHelpTopic = true;
    Name = "Modbus/RTU";
    HelpContext = 36010;
    UnitId = StoredUnitId = 255;
    StartAddress = 1;
    // The accessors fetch control, status and data as ports 0, 1 and 2, so this order is fixed.
    AddPort<TRTUOutPort>();
    AddPort<TRTUInPort>();
    StatusPort().Name = "Status";
    // TRTUInPort creates its first pin as "Receive Data"; here it becomes the display for the
    // status numbers of setStatus.
    StatusPort().Pin(ErrorPin).Name = "Error";
    StatusPort().Pin(ErrorPin).Label = "ERR";
    AddPort<TModbusRTUDataPort>();
    ResponseTimeout = 2000;
    BuildFlatPinList();
    UpdatePorts();
}

// Needs the data port that Create adds, so the fixed-function classes call it after
// inherited::Create().
void TModbusRTU::SetFunction(int code)
{
    FunctionCode = code;
    DataPort().BuildPins(code, 1);
    ChannelCount = 1;
    BuildFlatPinList();
    Name = "Modbus/RTU-" + Beschriftung();
    UpdatePorts();
}

// A COM number without a shared entry counts as closed.
bool TModbusRTU::PortOpen() const
{
    const auto port = SharedComEntry(ComNumber());
    return port && port->IsOpen();
}

void TModbusRTU::setStatus(Extended code)
{
    StatusPort().Pin(ErrorPin).SetValue(code);
}

// Gives up this device's request but leaves the error pin alone, so SendRequest sets the status
// itself afterwards.
void TModbusRTU::release()
{
    if (g_active == this)
        g_active = nullptr;
    Waiting = false;
    StatusPort().Pin(BusyPin).SetLogic(false);
}

// The frame is unit id, PDU and a CRC over both. The CRC goes out low byte first: 0x1234 is sent
// as 0x34, 0x12.
QByteArray TModbusRTU::BuildRequest() const
{
    QByteArray f;
    f.append(char(UnitId & 0xFF));
    f.append(ModbusPinPdu(FunctionCode, StartAddress, const_cast<TModbusRTU*>(this)->DataPort()));
    const std::uint16_t crc = ModbusCrc16(f);
    f.append(char(crc & 0xFF));
    f.append(char(crc >> 8));
    return f;
}

bool TModbusRTU::SendRequest()
{
    SendTime = GetClock().TickCount();
    SentUnitId = UnitId;
    const QByteArray frame = BuildRequest();
    if (!PortOpen()) {
        release();
        setStatus(kModbusStatusNotConnected);
        return false;
    }
    const auto port = SharedComPort();
    port->PurgeIn(); // what a slave sent late must not be taken for this reply
    // A failing port raises its "Write error" out of the step; a write that timed out shows as not connected.
    if (port->Write(frame.constData(), int(frame.size())) != int(frame.size())) {
        release();
        setStatus(kModbusStatusNotConnected);
        return false;
    }
    // A broadcast gets no reply, so neither Waiting nor g_active is set and the next request need
    // not wait for this one.
    if (UnitId == 0) {
        setStatus(kModbusStatusOk);
        return true;
    }
    StatusPort().Pin(BusyPin).SetLogic(true);
    Waiting = true;
    g_active = this;
    return true;
}

// The queue is counted again after the wait, because a closed port or the time limit ends it too.
// Too few bytes stay in the queue, where the purge of the next SendRequest removes them.
bool TModbusRTU::readWait(TCate& port, char* buffer, int count, int waitMs)
{
    // Real time: the reply comes from the line whatever the program's tick source does.
    WaitForAnswer(waitMs, [&] { return !port.IsOpen() || port.InQueCount() >= count; });
    if (port.InQueCount() < count)
        return false;
    return port.Read(buffer, count) == count;
}

void TModbusRTU::ApplyReply()
{
    // Cleared before the port is touched, so an exception while reading cannot keep the other
    // devices from sending.
    if (g_active == this)
        g_active = nullptr;
    QByteArray frame;
    bool valid = false;
    if (PortOpen()) {
        const auto port = SharedComPort();
        port->SetReadTimeout(std::uint32_t(std::max(ResponseTimeout, 0)));
        // Nothing came within the response time-out: the reply is not waited for a second time.
        const int headWait = port->InQueCount() > 0 ? ResponseTimeout : 0;
        char head[3];
        if (readWait(*port, head, 3, headWait)) {
            frame.append(head, 3);
            // The function code and the byte after it decide the reply's length. The tail must
            // include the CRC: a one-register reply with byte count 2 has two data and two CRC
            // bytes left, so rest is 4.
            const int rest = ModbusSerialReplyLength(std::uint8_t(head[1]), std::uint8_t(head[2])) - 1;
            QByteArray tail(rest, '\0');
            if (readWait(*port, tail.data(), rest, ResponseTimeout)) {
                frame.append(tail);
                const std::uint16_t crc = ModbusCrc16(frame.left(frame.size() - 2));
                valid = crc == std::uint16_t(std::uint8_t(frame[frame.size() - 2]) |
                                             (std::uint8_t(frame[frame.size() - 1]) << 8));
            }
        }
    }
    // Stays in force for a time-out, a short frame, a bad CRC or a reply from another unit id.
    // Otherwise the unit id and the two CRC bytes are cut off: of 7 bytes, the 4 from index 1 on
    // are the PDU.
    int status = kModbusStatusNothingRead;
    if (valid && std::uint8_t(frame[0]) == std::uint8_t(SentUnitId & 0xFF))
        status = ModbusApplyPinReply(FunctionCode, frame.mid(1, frame.size() - 3), DataPort());
    if (status != kModbusStatusNothingRead)
        StatusPort().Pin(ConnectedPin).SetLogic(true);
    setStatus(status);
}

void TModbusRTU::MachEsJetzt()
{
    if (!Running || Busy)
        return;
    // Out-of-range pin values are clamped: 300 gives 255, and -3 gives 0, which makes the request
    // a broadcast.
    UnitId = std::int32_t(std::clamp<std::int64_t>(ControlPort().Pin(UnitIdPin).GetRounded(), 0, 255));
    // The first received byte or an overdue reply ends the wait. g_active still names this device
    // then, so ApplyReply runs in this same step; with a time-out of 2000 the reply is overdue
    // from 2001 ticks on.
    if (Waiting) {
        if (PortOpen() && SharedComPort()->InQueCount() > 0) {
            Waiting = false;
        } else if (GetClock().TickCount() - SendTime > std::uint32_t(std::max(ResponseTimeout, 0))) {
            Waiting = false;
            StatusPort().Pin(ConnectedPin).SetLogic(false);
        }
    }
    if (!Waiting) {
        // While any device's request is in flight SendRequested just stays set, and the request
        // goes out in a later step.
        if (SendRequested && g_active == nullptr) {
            // A request that could not be written (port closed, write timed out) stays asked for.
            SendRequested = !SendRequest();
            return;
        }
        if (g_active == this) {
            ApplyReply();
            StatusPort().Pin(BusyPin).SetLogic(false);
        }
    }
    // Sampled after the send check, so an edge is served in the next step at the earliest. Being a
    // flag, it merges several edges during one exchange into a single further request.
    if (ModbusFallingEdge(ControlPort().Pin(SendClockPin), ControlPort().SendClock))
        SendRequested = true;
}

void TModbusRTU::SimStart()
{
    inherited::SimStart(); // opens the shared port
    // Cleared whichever device it names, since a leftover would hold back all RTU devices.
    g_active = nullptr;
    Waiting = false;
    SendRequested = false;
    // Only edges of this run send: the clock's level at the last stop or stored with the pin sends nothing.
    ControlPort().SendClock.Reset();
    StatusPort().Pin(BusyPin).SetLogic(false);
}

void TModbusRTU::SimStop()
{
    if (g_active == this)
        g_active = nullptr;
    Waiting = false;
    inherited::SimStop();
}

void TModbusRTU::getKonfigData()
{
    inherited::getKonfigData(); // line selections from the shared port, pin panel, "COM" row
    // Taken from the real pins, so the page and a later ApplyConfig start from the present layout.
    ChannelCount = int(DataPort().Pins.size());
    if (!Dialog)
        return;
    SerialDialogState& line = SerialDialog();
    Dialog->AddCaptionRow(Translate("Parameter"));
    Dialog->AddComboRow("Baud", line.baud, line.baudItems, 90);
    Dialog->AddComboRow("Data", line.dataBits, line.dataBitItems, 90);
    Dialog->AddComboRow("Parity", line.parity, line.parityItems, 90);
    Dialog->AddComboRow("Stop", line.stopBits, line.stopBitItems, 90);
    Dialog->AddCaptionRow(Translate("Funktion") + " " + FunctionText());
    Dialog->AddSpinRow("Start address", StartAddress, 1, 65536, 60);
    // Functions 5 and 6 write exactly one value, so they offer no channel count.
    if (FunctionCode != 5 && FunctionCode != 6 && !LayoutFixed())
        Dialog->AddSpinRow(Translate("Kanäle"), ChannelCount, 1, 64, 60);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Response timeout [ms]", ResponseTimeout, 0, 20000, 60);
}

void TModbusRTU::ApplyConfig()
{
    inherited::ApplyConfig();
    // During a run the page offers no channel count, and the pins the run holds stay as they are.
    if (!LayoutFixed())
        DataPort().BuildPins(FunctionCode, ChannelCount);
    BuildFlatPinList();
    UpdatePorts();
}

// readFromStream takes the values back in exactly this order. StoredUnitId is written instead of
// UnitId, which each step overwrites from the pin.
void TModbusRTU::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(std::int32_t(StoredUnitId));
    w.WriteInteger(std::int32_t(StartAddress));
    w.WriteInteger(std::int32_t(ResponseTimeout));
    w.WriteInteger(std::int32_t(ComNumber()));
    const auto port = SharedComPort();
    w.WriteInteger(std::int32_t(port->BaudRate()));
    w.WriteInteger(std::int32_t(port->Parity()));
    w.WriteInteger(std::int32_t(port->Databits()));
    w.WriteInteger(std::int32_t(port->Stopbits()));
}

void TModbusRTU::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    UnitId = StoredUnitId = r.ReadInteger();
    StartAddress = r.ReadInteger();
    ResponseTimeout = r.ReadInteger();
    // The COM number is selected first, because SharedComPort then returns the port these line
    // settings belong to. The settings are read completely before one is applied, so a port that
    // refuses them does not upset the stream position.
    SelectComPort(ReadComNumber(r));
    const TSerialLine line = ReadSerialLine(r);
    const auto port = SharedComPort();
    try {
        port->SetBaudRate(line.baud);
        port->SetParity(line.parity);
        port->SetDatabits(line.dataBits);
        port->SetStopbits(line.stopBits);
    } catch (const std::exception&) {
        // An open port that refuses the settings keeps its own.
    }
    // A damaged record must not leave the step without its pins. An empty data port is kept: the generic
    // device has none when new, and the step handles it.
    if (Ports.size() < 3 || ControlPort().Pins.size() != 2 || StatusPort().Pins.size() != 3) {
        const int fn = FunctionCode;
        // The repair replaces all three ports, even a data port that was read intact, and starts
        // again with one channel.
        FreePorts();
        AddPort<TRTUOutPort>();
        AddPort<TRTUInPort>();
        StatusPort().Pin(ErrorPin).Name = "Error";
        StatusPort().Pin(ErrorPin).Label = "ERR";
        AddPort<TModbusRTUDataPort>();
        DataPort().BuildPins(fn, 1);
        BuildFlatPinList();
        UpdatePorts();
    }
    ChannelCount = int(DataPort().Pins.size());
}

} // namespace mx
