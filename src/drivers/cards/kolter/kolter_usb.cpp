/*
 * Shifts words to and from the mini modules by switching modem lines, with a wait after every
 * clock pulse. A run start resets the module; after that each step of the device picks the next
 * port and calls its MachEsJetzt. Output ports pack their pins into a word and hand it to
 * sendChange or ShiftOut, while input ports unpack what ShiftIn returns. The ports of a module use
 * the same lines, so a transfer must finish before another begins.
 */
#include "drivers/cards/kolter/kolter_usb.h"

#include "drivers/cards/kolter/kolter_isa.h"
#include "drivers/cards/kolter/vmodul.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TKolterUSBPort)
MX_CLASS_IMPL(TKolterUSBInterface)
MX_CLASS_IMPL(TKolterUSBOutPort)
MX_CLASS_IMPL(TMini_CounterInPort)
MX_CLASS_IMPL(TMini_CounterOutPort)
MX_CLASS_IMPL(TMini_Counter)
MX_CLASS_IMPL(TMini_DACOutPort)
MX_CLASS_IMPL(TMini_DAC)
MX_CLASS_IMPL(TMini_IOOutPort)
MX_CLASS_IMPL(TMini_IOInPort)
MX_CLASS_IMPL(TMini_IO)
MX_CLASS_IMPL(TMini_ProtoOutPort)
MX_CLASS_IMPL(TMini_ProtoInPort)
MX_CLASS_IMPL(TMini_Proto)
MX_CLASS_IMPL(TOpto4OutOutPort)
MX_CLASS_IMPL(TOpto4Out)
MX_CLASS_IMPL(TOpto4InInPort)
MX_CLASS_IMPL(TOpto4In)

// ---- the line discipline

void TKolterUSBPort::Create()
{
    inherited::Create();
    // Input is the default for ports of this family; the output ports set it to false after
    // calling this Create.
    SetIsInput(true);
}

void TKolterUSBPort::DataHigh()
{
    if (comm)
        comm->SetDTR(true);
}

void TKolterUSBPort::DataLow()
{
    if (comm)
        comm->SetDTR(false);
}

void TKolterUSBPort::ClockPulse()
{
    if (comm) {
        // Dropping the break first makes sure the next call produces a real edge, even if the
        // break had been left on.
        comm->SetBreak(false);
        comm->SetBreak(true);
    }
    // The wait also runs without a port object. It dominates the transfer time: 16 bits take 96 ms
    // in pulses alone.
    WaitMs(6);
    if (comm)
        comm->SetBreak(false);
}

// The count is the index of the last bit: 1 sends two bits, 15 sends sixteen. Value 2 with count 1
// sends a 0 and then a 1. The limit of 16 keeps a larger count from sending bits the word does not
// have.
void TKolterUSBPort::ShiftOut(std::uint16_t value, std::uint8_t count)
{
    if (comm)
        comm->SetRTS(true);
    WaitMs(1);
    for (int bit = 0; bit <= count && bit < 16; ++bit) {
        if ((value >> bit) & 1)
            DataHigh();
        else
            DataLow();
        // The data line has to be set before the pulse, because the pulse marks the bit as valid.
        ClockPulse();
    }
    if (comm)
        comm->SetRTS(false);
    WaitMs(1);
}

// The DTR pulse comes first, and bit 0 is sampled before any clock; each pulse then moves on to
// the next bit. With count 1, a low and then a high line give the value 2. Without a port object
// the result is 0.
std::uint16_t TKolterUSBPort::ShiftIn(std::uint8_t count)
{
    if (comm) {
        comm->SetDTR(true);
        comm->SetDTR(false);
    }
    std::uint16_t value = 0;
    for (int bit = 0; bit <= count && bit < 16; ++bit) {
        if (comm && comm->GetModemLine(1))
            value = std::uint16_t(value | (1u << bit));
        ClockPulse();
    }
    return value;
}

void TKolterUSBInterface::Create()
{
    inherited::Create();
    Name = "Kolter USB Interface";
    Index = 0;
}

void TKolterUSBInterface::ConfigurePort()
{
    FixedLine line;
    line.baud = TBaudRate::br256000;
    line.dataBits = TDataBits::_7;
    ConfigureFixedLine(*this, line);
}

void TKolterUSBInterface::SimStart()
{
    // MachEsJetzt advances before it serves, so starting from 0 gives the second port the first
    // turn; a module with one port wraps back to 0.
    Index = 0;
    inherited::SimStart();
    ResetModule();
}

void TKolterUSBInterface::ResetModule()
{
    const auto comm = SharedComPort();
    // Capturing by reference is enough because ResetLineSequence calls the function directly and
    // does not keep it. Any letter other than B and D means RTS.
    ResetLineSequence([&comm](char line, bool on) {
        if (line == 'B')
            comm->SetBreak(on);
        else if (line == 'D')
            comm->SetDTR(on);
        else
            comm->SetRTS(on);
    });
}

void TKolterUSBInterface::MachEsJetzt()
{
    if (Busy || Ports.empty())
        return;
    // One busy port holds back the whole device, since a second transfer would mix its pulses into
    // the first on the same lines. Index is left alone, so no port loses its turn.
    for (const auto& port : Ports)
        if (port->Busy)
            return;
    Index = Index + 1 >= int(Ports.size()) ? 0 : Index + 1;
    Ports[std::size_t(Index)]->MachEsJetzt();
}

void TKolterUSBInterface::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TKolterUSBInterface::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void TKolterUSBOutPort::Create()
{
    inherited::Create();
    SetIsInput(false);
}

void TKolterUSBOutPort::SimStart()
{
    TIOPort::SimStart();
    LastValue = -1;
}

void TKolterUSBOutPort::sendChange(std::uint16_t value, std::uint8_t count)
{
    // Compared as 32-bit signed, so the word 0xFFFF is 65535 and cannot be mistaken for the -1 set
    // at run start.
    if (std::int32_t(value) == LastValue)
        return;
    // The value is noted before it is shifted out, so callers test portOpen first; otherwise a
    // word could count as sent without a port.
    LastValue = value;
    ShiftOut(value, count);
}

// ---- counter

void TMini_CounterInPort::Create()
{
    inherited::Create();
    Name = LangText("Zähler", "Counter", "Compteur");
    AddPin(LangText("Zählerstand", "Count", "Compteur"), "Z", 0, kHigh, false);
}

// Fetches the count in two halves, sending a select word before each: 0x0000 for the low half,
// 0x8000 for the high one. A high half of 2 and a low half of 5 give 131077. The largest result
// just fits 32 bits. The four transfers wait nearly 390 ms in total.
std::uint32_t TMini_CounterInPort::ReadCount()
{
    ShiftOut(0x0000, 15);
    const std::uint32_t low = ShiftIn(15);
    ShiftOut(0x8000, 15);
    const std::uint32_t high = ShiftIn(15);
    return high * 65536u + low;
}

void TMini_CounterInPort::MachEsJetzt()
{
    // With the port closed the pin keeps its last count.
    if (portOpen())
        Pin(0).SetValue(Extended(ReadCount()));
}

void TMini_CounterOutPort::Create()
{
    inherited::Create();
    // This port derives from the plain port class rather than TKolterUSBOutPort, so it has to turn
    // itself into an output.
    SetIsInput(false);
    Name = "Reset";
    AddPin("Reset", "RST", 0, kHigh, false);
}

void TMini_CounterOutPort::SimStart()
{
    inherited::SimStart();
    // A pin that is low at run start is therefore no edge; it must be seen high before a reset can
    // follow.
    LastLevel = false;
}

void TMini_CounterOutPort::MachEsJetzt()
{
    if (!portOpen())
        return;
    const bool level = Pin(0).IsHigh();
    if (level == LastLevel)
        return;
    // Rising edges are stored too, though nothing is sent for them, because the next falling edge
    // is recognised by this value.
    LastLevel = level;
    if (!level) { // a falling edge resets the counter
        ShiftOut(0x6000, 15);
        // The second word takes the reset bits back to 0.
        ShiftOut(0x0000, 15);
    }
}

void TMini_Counter::Create()
{
    inherited::Create();
    Name = "Kolter USB-Counter";
    AddPort<TMini_CounterInPort>();
    // Being second, the reset port gets the first turn of a run.
    AddPort<TMini_CounterOutPort>();
    UpdatePorts();
    BuildFlatPinList();
}

// ---- D/A converter

void TMini_DACOutPort::Create()
{
    inherited::Create();
    Name = LangText("DAC-Ausgang", "DAC output", "Sortie DAC");
    AddPin("DAC", "DAC", -10, 10, false).RawMax = 65535;
}

void TMini_DACOutPort::MachEsJetzt()
{
    if (!portOpen())
        return;
    // The range is set again before each reading, so the raw value is based on -10 to 10 and 65535
    // steps. Raw 0 goes out as 65535, raw 65535 as 0.
    SetPinRanges(*this, -10, 10, 65535);
    // The converter takes the word inverted.
    sendChange(std::uint16_t(65535 - Pin(0).GetRawValue()), 15);
}

void TMini_DAC::Create()
{
    inherited::Create();
    Name = "Kolter USB-DAC1";
    AddPort<TMini_DACOutPort>();
    UpdatePorts();
    BuildFlatPinList();
}

// ---- two relays, two opto inputs

void TMini_IOOutPort::Create()
{
    inherited::Create();
    Name = LangText("Relaisausgänge", "Relay outputs", "Sorties relais");
    AddPin("Relais 1", "R1", 0, kHigh, false);
    AddPin("Relais 2", "R2", 0, kHigh, false);
}

void TMini_IOOutPort::MachEsJetzt()
{
    // Relay 1 is bit 0 and relay 2 is bit 1: with relay 2 alone switched on the word is 2, and
    // count 1 sends both bits.
    if (portOpen())
        sendChange(std::uint16_t((Pin(0).IsHigh() ? 1 : 0) + (Pin(1).IsHigh() ? 2 : 0)), 1);
}

void TMini_IOInPort::Create()
{
    inherited::Create();
    Name = LangText("Optoeingänge", "Opto inputs", "Entrées Opto");
    AddPin("Opto 1", "O1", 0, kHigh, false);
    AddPin("Opto 2", "O2", 0, kHigh, false);
}

void TMini_IOInPort::MachEsJetzt()
{
    if (!portOpen())
        return;
    // Inputs are read on every turn, with no change test. A value of 2 means opto 1 low and opto 2
    // high.
    const std::uint16_t v = ShiftIn(1);
    Pin(0).SetLogic((v & 1) != 0);
    Pin(1).SetLogic((v & 2) != 0);
}

void TMini_IO::Create()
{
    inherited::Create();
    Name = "Kolter USB-IO";
    AddPort<TMini_IOOutPort>();
    AddPort<TMini_IOInPort>();
    UpdatePorts();
    BuildFlatPinList();
}

// ---- 16 TTL lines each way

void TMini_ProtoOutPort::Create()
{
    inherited::Create();
    Name = LangText("TTL-Ausgänge", "TTL outputs", "Sorties TTL");
    NumberedPins(*this, "TTL-Ausgang ", "TTL output ", "Sortie TTL ", "O", 0, 15);
}

void TMini_ProtoOutPort::MachEsJetzt()
{
    // Count 15 covers the full word, so one changed line resends all 16.
    if (portOpen())
        sendChange(ReadWord16(), 15);
}

void TMini_ProtoInPort::Create()
{
    inherited::Create();
    Name = LangText("TTL-Eingänge", "TTL inputs", "Entrées TTL");
    NumberedPins(*this, "TTL-Eingang ", "TTL input ", "Entrée TTL ", "I", 0, 15);
}

void TMini_ProtoInPort::MachEsJetzt()
{
    if (portOpen())
        WriteWord16(ShiftIn(15));
}

void TMini_Proto::Create()
{
    inherited::Create();
    Name = "Kolter USB-Proto";
    AddPort<TMini_ProtoOutPort>();
    AddPort<TMini_ProtoInPort>();
    UpdatePorts();
    BuildFlatPinList();
}

// ---- four opto outputs, four opto inputs

void TOpto4OutOutPort::Create()
{
    inherited::Create();
    Name = LangText("Ausgänge", "Outputs", "Sorties");
    NumberedPins(*this, "Opto ", "Opto ", "Opto ", "O", 1, 4);
}

void TOpto4OutOutPort::MachEsJetzt()
{
    if (!portOpen())
        return;
    // Pins are numbered from 1 but bits from 0: Opto 1 and Opto 3 high give 5, sent as four bits.
    int v = 0;
    for (int i = 0; i < 4; ++i)
        if (Pin(i).IsHigh())
            v |= 1 << i;
    sendChange(std::uint16_t(v), 3);
}

void TOpto4Out::Create()
{
    inherited::Create();
    Name = "Kolter USB Opto-4 Out";
    AddPort<TOpto4OutOutPort>();
    UpdatePorts();
    BuildFlatPinList();
}

void TOpto4InInPort::Create()
{
    inherited::Create();
    Name = LangText("Eingänge", "Inputs", "Entrées");
    NumberedPins(*this, "Opto ", "Opto ", "Opto ", "O", 1, 4);
}

void TOpto4InInPort::MachEsJetzt()
{
    if (!portOpen())
        return;
    // Count 3 reads four bits; a value of 8 sets Opto 4 high and the other three low.
    const std::uint16_t v = ShiftIn(3);
    for (int i = 0; i < 4; ++i)
        Pin(i).SetLogic(((v >> i) & 1) != 0);
}

void TOpto4In::Create()
{
    inherited::Create();
    Name = "Kolter USB Opto-4 In";
    AddPort<TOpto4InInPort>();
    UpdatePorts();
    BuildFlatPinList();
}

} // namespace mx
