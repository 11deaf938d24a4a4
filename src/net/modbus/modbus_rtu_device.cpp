#include "net/modbus/modbus_rtu_device.h"

#include <algorithm>
#include <map>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "net/modbus/modbus_engine.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/serial_port.h"
#include "platform/text.h"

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

enum ControlPin { UnitIdPin = 0, SendClockPin = 1 };
enum StatusPin { ErrorPin = 0, ConnectedPin = 1, BusyPin = 2 };

TModbusRTU* g_active = nullptr;

// RTU devices on one COM number share its port (a port opens exclusively); the first opener's line settings
// hold while it is open. Main thread only.
std::shared_ptr<SerialPort> acquirePort(int com, const SerialSettings& settings)
{
    static std::map<int, std::weak_ptr<SerialPort>> ports;
    if (std::shared_ptr<SerialPort> open = ports[com].lock(); open && open->IsOpen())
        return open;
    auto port = std::make_shared<SerialPort>();
    port->ApplySettings(settings);
    port->OpenCom(com);
    ports[com] = port;
    return port;
}

const std::vector<AnsiString>& baudItems()
{
    static const std::vector<AnsiString> items = [] {
        std::vector<AnsiString> v;
        for (std::uint32_t b : kSerialBaudRates)
            v.push_back(std::to_string(b));
        return v;
    }();
    return items;
}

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
    UnitId = 255;
    StartAddress = 1;
    AddPort<TRTUOutPort>();
    AddPort<TRTUInPort>();
    StatusPort().Name = "Status";
    StatusPort().Pin(ErrorPin).Name = "Error";
    StatusPort().Pin(ErrorPin).Label = "ERR";
    AddPort<TModbusRTUDataPort>();
    ResponseTimeout = 2000;
    BuildFlatPinList();
    UpdatePorts();
}

void TModbusRTU::SetFunction(int code)
{
    FunctionCode = code;
    DataPort().BuildPins(code, 1);
    ChannelCount = 1;
    BuildFlatPinList();
    Name = "Modbus/RTU-" + Beschriftung();
    UpdatePorts();
}

bool TModbusRTU::PortOpen() const
{
    return m_port && m_port->IsOpen();
}

void TModbusRTU::setStatus(Extended code)
{
    StatusPort().Pin(ErrorPin).SetValue(code);
}

void TModbusRTU::release()
{
    if (g_active == this)
        g_active = nullptr;
    Waiting = false;
    StatusPort().Pin(BusyPin).SetLogic(false);
}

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

void TModbusRTU::SendRequest()
{
    SendTime = GetClock().TickCount();
    const QByteArray frame = BuildRequest();
    if (!PortOpen()) {
        release();
        setStatus(kModbusStatusNotConnected);
        return;
    }
    m_port->PurgeIn(); // what a slave sent late must not be taken for this reply
    if (m_port->Write(frame.constData(), int(frame.size())) != int(frame.size())) {
        release();
        setStatus(kModbusStatusNotConnected);
        return;
    }
    if (UnitId == 0) {
        setStatus(kModbusStatusOk);
        return;
    }
    StatusPort().Pin(BusyPin).SetLogic(true);
    Waiting = true;
    g_active = this;
}

void TModbusRTU::ApplyReply()
{
    if (g_active == this)
        g_active = nullptr;
    QByteArray frame;
    bool valid = false;
    if (PortOpen()) {
        m_port->SetTimeouts(std::uint32_t(std::max(ResponseTimeout, 0)), m_port->WriteTimeout());
        char head[3];
        if (m_port->ReadWait(head, 3) == 3) {
            frame.append(head, 3);
            const int rest = ModbusSerialReplyLength(std::uint8_t(head[1]), std::uint8_t(head[2])) - 1;
            QByteArray tail(rest, '\0');
            if (m_port->ReadWait(tail.data(), rest) == rest) {
                frame.append(tail);
                const std::uint16_t crc = ModbusCrc16(frame.left(frame.size() - 2));
                valid = crc == std::uint16_t(std::uint8_t(frame[frame.size() - 2]) |
                                             (std::uint8_t(frame[frame.size() - 1]) << 8));
            }
        }
    }
    int status = kModbusStatusNothingRead;
    if (valid && std::uint8_t(frame[0]) == std::uint8_t(UnitId & 0xFF))
        status = ModbusApplyPinReply(FunctionCode, frame.mid(1, frame.size() - 3), DataPort());
    if (status != kModbusStatusNothingRead)
        StatusPort().Pin(ConnectedPin).SetLogic(true);
    setStatus(status);
}

void TModbusRTU::MachEsJetzt()
{
    if (!Running || Busy)
        return;
    UnitId = std::int32_t(std::clamp<std::int64_t>(ControlPort().Pin(UnitIdPin).GetRounded(), 0, 255));
    if (Waiting) {
        if (PortOpen() && m_port->InQueCount() > 0) {
            Waiting = false;
        } else if (GetClock().TickCount() - SendTime > std::uint32_t(std::max(ResponseTimeout, 0))) {
            Waiting = false;
            StatusPort().Pin(ConnectedPin).SetLogic(false);
        }
    }
    if (!Waiting) {
        if (SendRequested && g_active == nullptr) {
            SendRequest();
            SendRequested = false;
            return;
        }
        if (g_active == this) {
            ApplyReply();
            StatusPort().Pin(BusyPin).SetLogic(false);
        }
    }
    if (ModbusFallingEdge(ControlPort().Pin(SendClockPin), ControlPort().LastSendClock))
        SendRequested = true;
}

void TModbusRTU::SimStart()
{
    SerialSettings s;
    s.baudRate = SerialBaudRateOfIndex(BaudIndex);
    if (s.baudRate == 0)
        s.baudRate = 9600;
    s.dataBits = std::clamp(4 + DataBitsIndex, 5, 8);
    s.parity = Parity >= 0 && Parity <= 4 ? SerialParity(Parity) : SerialParity::None;
    s.stopBits =
        StopBitsIndex >= 0 && StopBitsIndex <= 2 ? SerialStopBits(StopBitsIndex) : SerialStopBits::One;
    m_port = acquirePort(ComNumber, s);
    g_active = nullptr;
    Waiting = false;
    SendRequested = false;
    StatusPort().Pin(BusyPin).SetLogic(false);
    inherited::SimStart();
}

void TModbusRTU::SimStop()
{
    if (g_active == this)
        g_active = nullptr;
    Waiting = false;
    m_port.reset(); // the last device on the port closes it
    inherited::SimStop();
}

void TModbusRTU::getKonfigData()
{
    inherited::getKonfigData();
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
    ChannelCount = int(DataPort().Pins.size());
    if (!Dialog)
        return;
    Dialog->AddSpinRow("COM", ComNumber, 1, 100, 60);
    Dialog->AddCaptionRow(Translate("Parameter"));
    Dialog->AddComboRow("Baud", BaudIndex, baudItems(), 90);
    Dialog->AddComboRow("Data", DataBitsIndex, {"4", "5", "6", "7", "8"}, 90);
    Dialog->AddComboRow("Parity", Parity, {"None", "Odd", "Even", "Mark", "Space"}, 90);
    Dialog->AddComboRow("Stop", StopBitsIndex, {"1", "1.5", "2"}, 90);
    Dialog->AddCaptionRow(Translate("Funktion") + " " + FunctionText());
    Dialog->AddSpinRow("Start address", StartAddress, 1, 65536, 60);
    if (FunctionCode != 5 && FunctionCode != 6)
        Dialog->AddSpinRow(Translate("Kan\xE4le"), ChannelCount, 1, 64, 60);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Response timeout [ms]", ResponseTimeout, 0, 20000, 60);
}

void TModbusRTU::ApplyConfig()
{
    inherited::ApplyConfig();
    DataPort().BuildPins(FunctionCode, ChannelCount);
    BuildFlatPinList();
    UpdatePorts();
}

void TModbusRTU::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(std::int32_t(UnitId));
    w.WriteInteger(std::int32_t(StartAddress));
    w.WriteInteger(std::int32_t(ResponseTimeout));
    w.WriteInteger(std::int32_t(ComNumber));
    w.WriteInteger(std::int32_t(BaudIndex));
    w.WriteInteger(std::int32_t(Parity));
    w.WriteInteger(std::int32_t(DataBitsIndex));
    w.WriteInteger(std::int32_t(StopBitsIndex));
}

void TModbusRTU::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    UnitId = r.ReadInteger();
    StartAddress = r.ReadInteger();
    ResponseTimeout = r.ReadInteger();
    ComNumber = r.ReadInteger();
    BaudIndex = std::clamp<std::int32_t>(r.ReadInteger(), 0, int(kSerialBaudRates.size()) - 1);
    Parity = std::clamp<std::int32_t>(r.ReadInteger(), 0, 4);
    DataBitsIndex = std::clamp<std::int32_t>(r.ReadInteger(), 0, 4);
    StopBitsIndex = std::clamp<std::int32_t>(r.ReadInteger(), 0, 2);
    // A damaged record must not leave the step without its pins.
    if (Ports.size() < 3 || ControlPort().Pins.size() != 2 || StatusPort().Pins.size() != 3 ||
        DataPort().Pins.empty()) {
        const int fn = FunctionCode;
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

void TModbusRTU::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteInteger(section, QStringLiteral("COM"), ComNumber);
}

void TModbusRTU::LoadConnection(IniFile& file, const QString& section)
{
    ComNumber = file.ReadInteger(section, QStringLiteral("COM"), ComNumber);
}

} // namespace mx
