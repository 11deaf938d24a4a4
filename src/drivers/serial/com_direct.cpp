/*
 * Drives and reads the modem lines of one COM port as digital pins, holding the port only between
 * SimStart and SimStop. The device owns the SerialPort and lends its raw pointer to both port
 * objects, whose steps copy pins to lines or lines to pins and do nothing while the pointer is
 * null. The pointer is therefore withdrawn before the port is closed or destroyed. BaseAddress
 * holds a COM number; I/O addresses from old files are converted on load.
 */
#include "drivers/serial/com_direct.h"

#include <algorithm>

#include "core/property_page.h"
#include "core/stream.h"
#include "io/pin_edit.h"
#include "io/serial/serial_interface.h"
#include "platform/ini_file.h"
#include "platform/serial_lines.h"
#include "platform/serial_port.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TCOM_DOutPort)
MX_CLASS_IMPL(TCOM_DInPort)
MX_CLASS_IMPL(TCOM_D)

namespace {

constexpr int kComDirectHelp = 18755;
// An index past the pin list reads as low, so a port with fewer pins is never indexed out of
// range.
bool high(const TIOPort& port, std::size_t i)
{
    return i < port.Pins.size() && port.Pins[i]->GetValue() > kThreshold;
}

} // namespace

void TCOM_DOutPort::Create()
{
    inherited::Create();
    Name = LangText("COM-Ausgänge", "COM outputs", "Sorties COM");
    FreePins();
    AddPin("Data terminal ready", "DTR", 0, kHigh, false);
    AddPin("Ready to send", "RTS", 0, kHigh, false);
    AddPin("Transmit data", "TXD", 0, kHigh, false);
    SetIsInput(false);
}

void TCOM_DOutPort::MachEsJetzt()
{
    // All three lines every step; a port that did not open ignores them.
    if (BaseAddress == 0 || !Handle)
        return;
    Handle->SetDtr(high(*this, 0));
    Handle->SetRts(high(*this, 1));
    // A break holds the transmit line in its spacing state, which lets TXD act as a plain output
    // although no data is sent.
    Handle->SetBreak(high(*this, 2));
}

void TCOM_DInPort::Create()
{
    inherited::Create();
    Name = LangText("COM-Eingänge", "COM inputs", "Entrées COM");
    FreePins();
    AddPin("Clear to send", "CTS", 0, kHigh, false);
    AddPin("Data set ready", "DSR", 0, kHigh, false);
    AddPin("Ring indicator", "RI", 0, kHigh, false);
    AddPin("Data carrier detect", "DCD", 0, kHigh, false);
    SetIsInput(true);
}

void TCOM_DInPort::MachEsJetzt()
{
    if (BaseAddress == 0 || !Handle)
        return;
    const std::optional<unsigned> lines = Handle->InputLines();
    if (!lines)
        return; // the inputs keep their values
    // The masks stand in the pin order of Create. With CTS and RI active, pins 0 and 2 go high and
    // the other two low.
    const unsigned bits[] = {kModemCts, kModemDsr, kModemRing, kModemRlsd};
    for (std::size_t i = 0; i < 4 && i < Pins.size(); ++i)
        Pins[i]->SetValue((*lines & bits[i]) ? kHigh : kLow);
}

TCOM_D::~TCOM_D()
{
    // Both port objects still hold the raw pointer here; it is cleared before m_port is destroyed
    // with the members.
    setHandle(nullptr);
}

void TCOM_D::Create()
{
    inherited::Create();
    Name = "COM-Port";
    GeneralHelpTopic = true;
    AddPort<TCOM_DOutPort>();
    AddPort<TCOM_DInPort>();
    BuildFlatPinList(); // 3 outputs
    BaseAddress = 0;
    HelpContext = kComDirectHelp;
    UpdatePorts();
}

void TCOM_D::setHandle(SerialPort* handle)
{
    for (auto& p : Ports) {
        if (auto* out = dynamic_cast<TCOM_DOutPort*>(p.get()))
            out->Handle = handle;
        if (auto* in = dynamic_cast<TCOM_DInPort*>(p.get()))
            in->Handle = handle;
    }
}

bool TCOM_D::PortOpen() const
{
    return m_port && m_port->IsOpen();
}

void TCOM_D::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste([this] {
        std::vector<TIOPort*> ports;
        for (auto& p : Ports)
            ports.push_back(p.get());
        return ports;
    }());
    // A number the list lacks (COM 100, the last of the table) shows no entry and stays unless one is chosen.
    BaseEdit = BaseAddress;
    if (Dialog)
        Dialog->AddComboRow("COM", BaseEdit, TSerialInterface::ComChoices(), 130);
}

void TCOM_D::ApplyConfig()
{
    // The new number must be in place before ClearPins, which starts the device and so opens the
    // port under it.
    BaseAddress = BaseEdit;
    inherited::ApplyConfig();
    UpdatePorts();
    ClearPins();
}

void TCOM_D::ClearPins()
{
    // Clearing needs an open port, so it runs inside a start. A running device is stopped and
    // restarted, which reopens its port, and stays running; an idle one is stopped again.
    const bool wasRunning = Running;
    if (wasRunning)
        SimStop();
    SimStart();
    inherited::ClearPins();
    if (!wasRunning)
        SimStop();
}

void TCOM_D::SimStart()
{
    inherited::SimStart();
    setHandle(nullptr);
    m_port.reset();
    // Number 0 means no port. One that fails to open is dropped, so m_port stays null and the
    // steps do nothing.
    if (BaseAddress > 0) {
        auto port = std::make_unique<SerialPort>();
        port->SetEventMask(0);
        if (port->OpenCom(BaseAddress)) {
            // Opening raises DTR and RTS on most ports: nothing stays on before the first step sets the lines.
            port->SetDtr(false);
            port->SetRts(false);
            port->SetBreak(false);
            m_port = std::move(port);
        }
    }
    setHandle(m_port.get());
}

void TCOM_D::SimStop()
{
    inherited::SimStop();
    setHandle(nullptr);
    if (m_port)
        m_port->Close();
    m_port.reset();
}

void TCOM_D::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    file.WriteInteger(section, QStringLiteral("COM"), BaseAddress);
}

void TCOM_D::LoadConnection(IniFile& file, const QString& section)
{
    BaseAddress = file.ReadInteger(section, QStringLiteral("COM"), 0);
    UpdatePorts();
}

int TCOM_D::ComNumberOfStoredAddress(int address)
{
    // A stored 0x2F8 becomes COM 2, while a stored 5 stays 5.
    switch (address) {
    case 0x3F8: return 1;
    case 0x2F8: return 2;
    case 0x3E8: return 3;
    case 0x2E8: return 4;
    // Every number of the COM table is a COM number; an address of some other card is none.
    default:
        return address > kMaxComNumber ? 0 : address;
    }
}

void TCOM_D::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    // The steps and the upgrade below rely on fixed pin places, so other counts are refused before
    // anything is changed.
    if (Ports.size() != 2 || Ports[0]->Pins.size() < 2 || Ports[0]->Pins.size() > 3 || Ports[1]->Pins.size() != 4)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
    BaseAddress = ComNumberOfStoredAddress(BaseAddress);
    // Files from before the TXD output.
    TIOPort& out = *Ports[0];
    // The added pin gets its index, range and direction by hand. The flat list is rebuilt
    // afterwards so that it includes the third output.
    if (out.Pins.size() == 2) {
        TPin& pin = out.AddPin("TXD", "TXD", 0, kHigh, false);
        pin.PinIndex = 2;
        pin.RawMin = 0;
        pin.RawMax = 5;
        pin.Value = 0;
        pin.IsOutput = true;
    }
    BuildFlatPinList();
    UpdatePorts();
}

AnsiString TCOM_D::BiboName() const
{
    return LangText("COM-Port\r(direkt)", "COM-Port\r(direct)", "Port COM\r(direct)");
}

} // namespace mx
