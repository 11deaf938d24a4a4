/*
 * Drives the VModul boxes over the control lines of a COM port that the device opens at run start
 * and closes at run stop. The device owns the port object and lends it to its ports as Handle, so
 * handles are set after opening and cleared on stopping. For each transfer a port uses a
 * VModulLine, which hides whether a clock pulse is a timed break or, on the USB boxes, a written
 * zero byte. The I/O boxes send changed relay words and read 16 inputs at intervals; the A/D boxes
 * alternate between requesting a channel and receiving its value.
 */
#include "drivers/cards/kolter/vmodul.h"

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/cards/kolter/kolter_isa.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/serial_port.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TVModulOutPort)
MX_CLASS_IMPL(TVModulInPort)
MX_CLASS_IMPL(TVModul)
MX_CLASS_IMPL(TVModulUSBOutPort)
MX_CLASS_IMPL(TVModulUSBInPort)
MX_CLASS_IMPL(TVModulUSB)
MX_CLASS_IMPL(TxcomUSBOutPort)
MX_CLASS_IMPL(TxcomUSB)
MX_CLASS_IMPL(TVModulADAInPort)
MX_CLASS_IMPL(TVModulAD)
MX_CLASS_IMPL(TVModulADUSBAInPort)
MX_CLASS_IMPL(TVModulADUSB)
MX_CLASS_IMPL(TMini_ADAInPort)
MX_CLASS_IMPL(TMini_AD)

namespace {

std::uint32_t Ticks()
{
    return GetClock().TickCount();
}

// The pointers are borrowed: the device keeps ownership, so the list is stale once FreePorts has
// run.
std::vector<TIOPort*> Portliste(TIOInterface& device)
{
    std::vector<TIOPort*> ports;
    for (auto& p : device.Ports)
        ports.push_back(p.get());
    return ports;
}

void SaveCom(TIOInterface& device, IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(device.Name));
    file.WriteString(section, QStringLiteral("COM"), QString::number(device.BaseAddress));
}

void LoadCom(TIOInterface& device, IniFile& file, const QString& section)
{
    // A missing entry or text that is no number gives 0, which means no port. UpdatePorts follows
    // here as after every other change of BaseAddress in these boxes.
    device.BaseAddress = file.ReadString(section, QStringLiteral("COM"), QStringLiteral("0")).toInt();
    device.UpdatePorts();
}

} // namespace

// ---- lines

void VModulLine::Clock(int pulseMs, int afterMs, bool clearBreak)
{
    // Without USB the break itself is the pulse and pulseMs its width; afterMs and clearBreak have
    // no effect on this path.
    if (!m_usb) {
        if (m_port) {
            m_port->SetBreak(false);
            m_port->SetBreak(true);
        }
        Wait(pulseMs);
        if (m_port)
            m_port->SetBreak(false);
        return;
    }
    if (m_port) {
        if (clearBreak)
            m_port->SetBreak(false);
        const std::uint8_t zero = 0;
        // The zero byte is the clock pulse. At the 256000 baud and 7 data bits of setUsbLine, its
        // start bit and seven zero bits hold the line for about 31 microseconds, so pulseMs is not
        // used here.
        m_port->Write(&zero, 1);
    }
    Wait(afterMs);
}

void VModulLine::Data(bool bit)
{
    Dtr(bit);
    // Gives the data line a millisecond to settle before the caller's clock pulse.
    Wait(1);
}

void VModulLine::Rts(bool on)
{
    if (m_port)
        m_port->SetRts(on);
}

void VModulLine::Dtr(bool on)
{
    if (m_port)
        m_port->SetDtr(on);
}

bool VModulLine::Cts()
{
    // No port, or a failed query of the lines, reads as low.
    if (!m_port)
        return false;
    const auto lines = m_port->InputLines();
    return lines && (*lines & kModemCts) != 0;
}

void VModulLine::Wait(int ms)
{
    if (ms > 0 && m_waiter)
        m_waiter->WaitMs(ms);
}

// Takes all three lines low, waits 5 ms, then gives eight RTS pulses of 3 ms with DTR held low,
// about 29 ms in all. The lines are reached through a callback because the mini modules use
// another port type. SleepMs blocks the caller, unlike the waits of a transfer, which go through
// the waiter.
void ResetLineSequence(const std::function<void(char line, bool on)>& set)
{
    set('B', false);
    set('D', false);
    set('R', false);
    SleepMs(5);
    for (int i = 0; i < 8; ++i) {
        set('D', false);
        set('R', true);
        SleepMs(3);
        set('D', false);
        set('R', false);
    }
}

void ResetLineBox(SerialPort* port)
{
    ResetLineSequence([port](char line, bool on) {
        // Without a port the lines are skipped, but the sequence still spends its sleep time.
        if (!port)
            return;
        if (line == 'B')
            port->SetBreak(on);
        else if (line == 'D')
            port->SetDtr(on);
        else
            port->SetRts(on);
    });
}

// ---- the box's port

VModulPortOwner::~VModulPortOwner() = default;

void VModulPortOwner::openPort(int comNumber)
{
    // The old port is closed before anything else, so choosing 0 also releases it. The new one is
    // stored after a successful open, so a failed open leaves no port.
    closePort();
    if (comNumber == 0)
        return;
    auto port = std::make_unique<SerialPort>();
    if (port->OpenCom(comNumber))
        m_port = std::move(port);
}

void VModulPortOwner::closePort()
{
    if (m_port) {
        m_port->Close();
        m_port.reset();
    }
}

void VModulPortOwner::setUsbLine()
{
    if (!m_port)
        return;
    SerialSettings s;
    s.baudRate = 256000;
    s.dataBits = 7;
    s.parity = SerialParity::None;
    s.stopBits = SerialStopBits::One;
    // DTR and RTS start low because they carry data and frame transfers here; a high level would
    // look like the start of one.
    s.dtr = false;
    s.rts = false;
    m_port->ApplySettings(s);
}

// The position in the list is the COM number: entry 0 is no port, entry 3 is COM 3. The dialog
// index can therefore be used as BaseAddress directly, and inserting an entry would break that.
const std::vector<AnsiString>& VModulPortOwner::comItems()
{
    static std::vector<AnsiString> items;
    if (items.empty()) {
        items.push_back(Translate("Kein"));
        for (int n = 1; n <= 19; ++n)
            items.push_back("COM " + std::to_string(n));
    }
    return items;
}

// ---- VModul-I/O

void TVModulOutPort::Create()
{
    inherited::Create();
    Name = LangText("Relais", "Relays", "Relais");
    NumberedPins(*this, "Relais ", "Relay ", "Relais ", "R", 1, 16);
}

// RTS frames the word, which goes out lowest bit first. With 1 ms of data and 3 ms of clock per
// bit the waits add up to 5 + 64 + 1 = 70 ms.
void TVModulOutPort::set_relais(std::uint16_t word)
{
    VModulLine l = line();
    l.Rts(true);
    l.Wait(5);
    for (int bit = 0; bit < 16; ++bit) {
        l.Data(((word >> bit) & 1) != 0);
        l.Clock(3, 0, true);
    }
    l.Rts(false);
    l.Wait(1);
}

void TVModulOutPort::MachEsJetzt()
{
    // Without an open port nothing counts as sent.
    if (BaseAddress == 0 || !Handle)
        return;
    const std::uint16_t w = ReadWord16();
    // The signed 32-bit compare keeps the start value -1 distinct from every 16-bit word,
    // including 0xFFFF.
    if (std::int32_t(w) == LastWord)
        return;
    LastWord = w;
    set_relais(w);
}

void TVModulInPort::Create()
{
    inherited::Create();
    Name = LangText("Optoeingänge", "Opto inputs", "Entrées Opto");
    NumberedPins(*this, "Eingang ", "Input ", "Entrée ", "I", 1, 16);
}

// The DTR pulse with RTS low loads the inputs; after it the first one can be read before any
// clock.
void TVModulInPort::loadInputs(VModulLine& line, bool usb)
{
    line.Rts(false);
    line.Dtr(true);
    line.Wait(1);
    line.Dtr(false);
    if (usb)
        line.Rts(false);
}

void TVModulInPort::MachEsJetzt()
{
    // Unsigned subtraction survives the wrap of the tick counter: from 4294967290 to 6 it gives
    // 12, which passes the limit of 10.
    if (BaseAddress == 0 || std::uint32_t(Ticks() - LastTick) <= 10)
        return;
    VModulLine line(Handle, this, false);
    loadInputs(line, false);
    for (int i = 0; i < 16; ++i) {
        Pin(i).SetLogic(line.Cts());
        line.Clock(3, 0, true);
    }
    // Taken after the transfer, so the pause is counted from its end and not from its start.
    LastTick = Ticks();
}

void TVModul::Create()
{
    inherited::Create();
    Name = "VModul-I/O";
    AddPort<TVModulOutPort>();
    AddPort<TVModulInPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TVModul::MachEsJetzt()
{
    inherited::MachEsJetzt();
}

void TVModul::SimStart()
{
    inherited::SimStart();
    openPort(BaseAddress);
    // The handles can be fetched only after openPort, which replaces the port object.
    out().Handle = Handle();
    in().Handle = Handle();
    out().LastWord = -1; // the first word of every run is sent
    in().LastTick = 0;
}

void TVModul::SimStop()
{
    inherited::SimStop();
    closePort();
    // closePort has destroyed the object, so the borrowed pointers must not outlive it.
    out().Handle = nullptr;
    in().Handle = nullptr;
}

void TVModul::ClearPins()
{
    // A restart reopens the port and forgets the last word, so the cleared state is sent again. An
    // idle box is started just long enough to clear its pins. SimStart and SimStop are overridden
    // by the USB box, whose line setup is thereby included.
    if (Running) {
        SimStop();
        SimStart();
        inherited::ClearPins();
    } else {
        SimStart();
        inherited::ClearPins();
        SimStop();
    }
}

void TVModul::getKonfigData()
{
    inherited::getKonfigData();
    ComIndex = BaseEdit;
    SetPortliste(Portliste(*this));
    if (Dialog)
        Dialog->AddComboRow("COM", ComIndex, comItems(), 130);
}

void TVModul::ApplyConfig()
{
    BaseAddress = ComIndex;
    inherited::ApplyConfig();
    UpdatePorts();
    // While running, this also moves the box to the newly chosen COM port, since ClearPins
    // restarts it.
    ClearPins();
}

void TVModul::SaveConnection(IniFile& file, const QString& section)
{
    SaveCom(*this, file, section);
}

void TVModul::LoadConnection(IniFile& file, const QString& section)
{
    LoadCom(*this, file, section);
}

void TVModulUSBOutPort::Create()
{
    inherited::Create();
    Name = LangText("Relais des VModul-I/O", "VModul relays", "Relais VModul");
}

// The clock needs no wait here, so the pace comes from the 1 ms in Data: about 18 ms for the word
// against 70 ms with break pulses.
void TVModulUSBOutPort::set_relais(std::uint16_t word)
{
    VModulLine l(Handle, this, true);
    l.Rts(true);
    l.Wait(1);
    for (int bit = 0; bit < 16; ++bit) {
        l.Data(((word >> bit) & 1) != 0);
        l.Clock(0, 0, true);
    }
    l.Rts(false);
    l.Wait(1);
}

void TVModulUSBInPort::Create()
{
    inherited::Create();
    Name = LangText("Opto-Eingänge des VModul-I/O", "VModul inputs", "Entrées VModul");
}

void TVModulUSBInPort::MachEsJetzt()
{
    if (BaseAddress == 0)
        return;
    const std::uint32_t now = Ticks();
    // After a wrap of the tick counter the pause starts afresh: with now at 4, the next read comes
    // at 20 or later.
    if (now < LastTick)
        LastTick = now;
    if (now - LastTick <= 15)
        return;
    VModulLine line(Handle, this, true);
    loadInputs(line, true);
    for (int i = 0; i < 16; ++i) {
        Pin(i).SetLogic(line.Cts());
        line.Clock(0, 0, true);
        // The next input gets 7 ms to appear before it is sampled, which makes a full read about
        // 113 ms long.
        line.Wait(7);
    }
    LastTick = Ticks();
}

void TVModulUSB::Create()
{
    inherited::Create();
    Name = "VModul-I/O-USB";
    // Drops the ports made by the base Create; otherwise the box would have both sets. The flat
    // pin list has to be rebuilt afterwards because the old pins are gone.
    FreePorts();
    AddPort<TVModulUSBOutPort>();
    AddPort<TVModulUSBInPort>();
    UpdatePorts();
    BuildFlatPinList();
}

void TVModulUSB::SimStart()
{
    closePort();
    inherited::SimStart();
    // Needs the port that the base start has opened, and comes before the reset so that its pulses
    // run with the final settings.
    setUsbLine();
    ResetLineBox(Handle());
}

void TxcomUSBOutPort::Create()
{
    inherited::Create();
    Name = LangText("TTL-Ausgänge", "TTL outputs", "Sorties TTL");
    NumberedPins(*this, "Ausgang ", "Output ", "Sortie ", "O", 1, 16);
}

void TxcomUSB::Create()
{
    inherited::Create();
    Name = "Kolter USB-PROTO";
    FreePorts();
    AddPort<TxcomUSBOutPort>();
    // The same input port as in the USB I/O box under another name, so changes to its timing
    // affect both.
    AddPort<TVModulUSBInPort>()->Name = LangText("TTL-Eingänge", "TTL inputs", "Entrées TTL");
    UpdatePorts();
    BuildFlatPinList();
}

// ---- VModul A/D

void TVModulADAInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    NumberedPins(*this, "Analog ", "Analogue ", "Analogique ", "A", 0, 15, -10, 10);
    SetRange(0);
}

void TVModulADAInPort::SetRange(int code)
{
    SetJumperRange(*this, code);
}

// Sends the channel number as eight bits, lowest first, inside an RTS frame. Channel 0 goes out as
// 1 and channel 15 as 16, which sets bit 4 alone. The line is passed by value, and the timing
// comes from the caller because the two kinds of box differ.
void TVModulADAInPort::request(VModulLine line, int rtsWaitMs, int clockPulseMs, int clockAfterMs)
{
    line.Rts(true);
    line.Wait(rtsWaitMs);
    const int number = Channel + 1; // the box counts its channels from 1
    for (int bit = 0; bit < 8; ++bit) {
        line.Data(((number >> bit) & 1) != 0);
        line.Clock(clockPulseMs, clockAfterMs, false);
    }
    line.Rts(false);
}

void TVModulADAInPort::receive(VModulLine line, bool inverted, int clockPulseMs, int clockAfterMs, int channels)
{
    line.Dtr(true);
    line.Wait(1);
    line.Dtr(false);
    std::uint16_t value = 0;
    for (int bit = 0; bit < 16; ++bit) {
        // On the USB box a low line means 1. Without a port Cts is false, so a plain read gives 0
        // and an inverted one 65535.
        if (line.Cts() != inverted)
            value = std::uint16_t(value | (1u << bit));
        line.Clock(clockPulseMs, clockAfterMs, false);
    }
    if (Channel < Pins.size())
        Pin(Channel).SetRawValue(value);
    // Moves on to the next channel and wraps: with 16 channels 15 is followed by 0, with one
    // channel it stays at 0.
    Channel = std::uint8_t(Channel + 1 >= channels ? 0 : Channel + 1);
    Requested = false;
}

void TVModulADAInPort::KanalAnfordern()
{
    request(VModulLine(Handle, this, false), 2, 1, 0);
    Requested = true;
}

void TVModulADAInPort::Receive()
{
    receive(VModulLine(Handle, this, false), false, 1, 0, 16);
}

void TVModulADAInPort::MachEsJetzt()
{
    if (BaseAddress == 0)
        return;
    const std::uint32_t now = Ticks();
    const std::uint32_t elapsed = now < LastTick ? 0 : now - LastTick;
    if (elapsed <= 8)
        return;
    // Request and reception take separate steps with more than 8 ms between them, so a round of 16
    // channels needs 32 such steps.
    if (Requested)
        Receive();
    else
        KanalAnfordern();
    LastTick = Ticks();
}

void TVModulADUSBAInPort::KanalAnfordern()
{
    Requested = true;
    request(VModulLine(Handle, this, true), 1, 0, 2);
}

void TVModulADUSBAInPort::Receive()
{
    // The pin count sets the number of channels, so a port with a single pin keeps asking for
    // channel 0.
    receive(VModulLine(Handle, this, true), true, 0, 2, int(Pins.size()));
}

void TVModulAD::Create()
{
    inherited::Create();
    Name = "Kolter VModul A/D";
    RangeCode = 0;
    AddPort<TVModulADAInPort>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TVModulAD::SimStart()
{
    inherited::SimStart();
    openPort(BaseAddress);
    // A run must begin with a request; a leftover true would make the first step read an answer
    // nobody asked for.
    Analog().Requested = false;
    Analog().Channel = 0;
    Analog().Handle = Handle();
    Analog().LastTick = 0;
    ResetLineBox(Handle());
}

void TVModulAD::SimStop()
{
    inherited::SimStop();
    closePort();
    Analog().Handle = nullptr;
}

void TVModulAD::getKonfigData()
{
    inherited::getKonfigData();
    ComIndex = BaseEdit;
    SetPortliste(Portliste(*this));
    if (!Dialog)
        return;
    Dialog->AddComboRow("COM", ComIndex, comItems(), 130);
    RangeIndex = RangeCode;
    Dialog->AddComboRow(Translate("Bereich") + " [Jumper]", RangeIndex, JumperRangeItems(), 130);
}

void TVModulAD::ApplyConfig()
{
    BaseAddress = ComIndex;
    RangeCode = RangeIndex;
    // The port has its own ranges on the pins, so the code has to be passed on whenever it
    // changes.
    Analog().SetRange(RangeCode);
    inherited::ApplyConfig();
    UpdatePorts();
}

void TVModulAD::writeToStream(TWriter& w)
{
    // The range code stands in front of the device block; readFromStream relies on this order.
    w.WriteInteger(RangeCode);
    inherited::writeToStream(w);
}

void TVModulAD::readFromStream(TReader& r)
{
    // A code outside the jumper list is refused before the device block is read, so RangeCode
    // stays unchanged in that case.
    const int range = ReadChoice(r, int(JumperRangeItems().size()), UnknownChoice::Refuse,
                                 Translate("Bereich") + " [Jumper]");
    inherited::readFromStream(r);
    RangeCode = range;
    Analog().SetRange(RangeCode); // the stored code wins over the pins' ranges
}

void TVModulAD::SaveConnection(IniFile& file, const QString& section)
{
    SaveCom(*this, file, section);
}

void TVModulAD::LoadConnection(IniFile& file, const QString& section)
{
    LoadCom(*this, file, section);
}

void TVModulADUSB::Create()
{
    inherited::Create();
    Name = "VModul A/D-USB";
    FreePorts();
    AddPort<TVModulADUSBAInPort>();
    UpdatePorts();
    BuildFlatPinList();
}

void TVModulADUSB::SimStart()
{
    closePort();
    inherited::SimStart();
    setUsbLine();
    // The base start has already pulsed the lines with the port's earlier settings; the reset is
    // repeated under the USB settings.
    ResetLineBox(Handle());
}

void TMini_ADAInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingang", "Analogue input", "Entrée analogique");
    // Replaces the pins of the base Create by a single one. SetRange has to follow, because the
    // new pin has not been given the jumper range.
    FreePins();
    AddPin(Name, "A", -10, 10, false);
    SetRange(0);
}

void TMini_AD::Create()
{
    inherited::Create();
    Name = "VModul A/D-USB -mini-";
    // The base ports go first, so the box ends up with one port and one pin.
    FreePorts();
    AddPort<TMini_ADAInPort>();
    UpdatePorts();
    BuildFlatPinList();
}

} // namespace mx
