/*
 * Exchanges pin states with three parallel-port boards by reading and writing the port's registers
 * directly. Each board is a device whose Create adds one output port and one input port and leaves
 * the base address at 0, which keeps the board idle. On a step an output port turns its pin word
 * into register writes, and an input port turns status bits into pin levels. The analyser's two
 * ports share the data and control registers, so its device runs only one of them per step.
 */
#include "drivers/cards/lpt_boards/lpt_boards.h"

#include "core/registry.h"
#include "core/translation.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TWatchdogRelOutPort)
MX_CLASS_IMPL(TWatchdogRelInPort)
MX_CLASS_IMPL(TWatchdogRel)
MX_CLASS_IMPL(TELVAnalyserDOutPort)
MX_CLASS_IMPL(TELVAnalyserDInPort)
MX_CLASS_IMPL(TELVAnalyser)
MX_CLASS_IMPL(TCSI7001DOutPort)
MX_CLASS_IMPL(TCSI7001DInPort)
MX_CLASS_IMPL(TCSI7001)

namespace {

// Below this base the registers would be the machine's own chips.
constexpr int kLowestBase = 255;

// Strobe pacing of the relay card: a rewrite only more than 5 ms after the previous one.
constexpr std::int32_t kRelayPeriodMs = 5;

// The unsigned subtraction survives the wrap of the 32-bit tick counter: from 0xFFFFFFFE to 4 it
// gives 6, which is past a period of 5. A difference equal to ms is not yet past.
bool ticksPast(std::uint32_t since, std::int32_t ms)
{
    return std::int32_t(GetClock().TickCount() - since) > ms;
}

} // namespace

// ---- Hygrosens relay card with watchdog

void TWatchdogRelOutPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Relais", "Relays", "Relais");
    const AnsiString prefix = LangText("Relais ", "Relay ", "Relais ");
    for (int n = 1; n <= 8; ++n)
        AddPin(prefix + std::to_string(n), "R" + std::to_string(n), 0, kHigh, false);
}

void TWatchdogRelOutPort::SimStart()
{
    inherited::SimStart();
    // Paced as if the last write were a period ago: the first step of the run writes the relays.
    LastWrite = GetClock().TickCount() - std::uint32_t(kRelayPeriodMs + 1);
}

void TWatchdogRelOutPort::MachEsJetzt()
{
    if (BaseAddress < kLowestBase || !ticksPast(LastWrite, kRelayPeriodMs))
        return;
    // Stamped before the strobe, so the 2 ms pulse counts within the period instead of lengthening
    // it.
    LastWrite = GetClock().TickCount();
    OutByte(BaseAddress, std::uint8_t(ReadWord16() & 0xFF));
    // The card takes the byte on the strobe line (control bit 0).
    OutByte(BaseAddress + 2, 1);
    WaitMs(2);
    OutByte(BaseAddress + 2, 0);
}

void TWatchdogRelInPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Eingänge (220V!)", "Inputs (220V!)", "Entrées (220V!)");
    const AnsiString prefix = LangText("Eingang ", "Input ", "Entrée ");
    const AnsiString label = LangText("E", "I", "I");
    for (int n = 1; n <= 4; ++n)
        AddPin(prefix + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
}

void TWatchdogRelInPort::MachEsJetzt()
{
    if (BaseAddress < kLowestBase)
        return;
    // One read serves all four pins, so they show the same moment. With s = 0x20, pin 0 goes high
    // through bit 5, pin 2 goes high because bit 7 is clear, and pins 1 and 3 go low.
    const std::uint8_t s = InByte(BaseAddress + 1);
    Pin(0).SetLogic((s & 0x20) != 0);
    Pin(1).SetLogic((s & 0x10) != 0);
    Pin(2).SetLogic((s & 0x80) == 0); // BUSY is inverted on the connector
    Pin(3).SetLogic((s & 0x08) != 0);
}

void TWatchdogRel::Create()
{
    inherited::Create();
    Name = LangText("Relaiskarte mit Watchdog", "Relay card with watchdog", "Carte relais avec watchdog");
    GeneralHelpTopic = true;
    HelpContext = 37000;
    AddPort<TWatchdogRelOutPort>()->Owner = this;
    AddPort<TWatchdogRelInPort>()->Owner = this;
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

AnsiString TWatchdogRel::BiboName() const
{
    return LangText("HYGROSENS-Relais\rmit Watchdog", "HYGROSENS-Relay\rwith Watchdog",
                    "Relais HYGROSENS\ravec Watchdog");
}

AnsiString TWatchdogRel::Beschriftung() const
{
    return LangText("HYGROSENS Relais", "HYGROSENS relay", "Relais HYGROSENS");
}

void TWatchdogRel::getKonfigData()
{
    inherited::getKonfigData();
    AddLptAddressRows(*this);
}

void TWatchdogRel::ApplyConfig()
{
    ApplyLptAddress(*this);
    inherited::ApplyConfig();
}

// ---- ELV analyser

std::uint8_t AnalyserSelectByte(int k)
{
    // The first eight inputs carry their index in the low bits under bit 7; the last four carry it
    // from bit 4 up, with bit 3 set. For k = 10 that is 2 * 16 + 8 = 40 = 0x28.
    return k < 8 ? std::uint8_t(0x80 + k) : std::uint8_t((k - 8) * 16 + 8);
}

void TELVAnalyserDOutPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    for (int n = 1; n <= 12; ++n)
        AddPin(Translate("Ausgang") + " A" + std::to_string(n), "A" + std::to_string(n), 0, kHigh, false);
}

void TELVAnalyserDOutPort::MachEsJetzt()
{
    if (!Running || BaseAddress < kLowestBase)
        return;
    // Read once, so both latches get halves of the same sample: 0x0801 sends 0x01 to the first and
    // 0x08 to the second.
    const std::uint16_t w = ReadWord16();
    const int control = BaseAddress + 2;
    // Low byte into the first latch, high byte into the second, each taken on its control pattern.
    OutByte(BaseAddress, std::uint8_t(w & 0xFF));
    OutByte(control, 0);
    OutByte(control, 6);
    OutByte(BaseAddress, std::uint8_t(w >> 8));
    OutByte(control, 5);
    OutByte(control, 6);
    WaitMs(1);
    OutByte(BaseAddress, 0);
}

void TELVAnalyserDInPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    for (int n = 1; n <= 12; ++n)
        AddPin(Translate("Eingang") + " E" + std::to_string(n), "E" + std::to_string(n), 0, kHigh, false);
}

void TELVAnalyserDInPort::MachEsJetzt()
{
    if (!Running || BaseAddress < kLowestBase)
        return;
    const int control = BaseAddress + 2;
    std::uint16_t bits = 0;
    // Each round selects one input, waits, and reads it on status bit 6, where a low level means
    // on. For k = 9 the select byte is 0x18, and a clear bit 6 sets 0x0200 in the result.
    for (int k = 11; k >= 0; --k) {
        OutByte(BaseAddress, AnalyserSelectByte(k));
        OutByte(control, 0);
        OutByte(control, 6);
        WaitMs(1);
        if ((InByte(BaseAddress + 1) & 0x40) == 0)
            bits |= std::uint16_t(1u << k);
        OutByte(BaseAddress, 0);
    }
    WriteWord16(bits);
}

void TELVAnalyser::Create()
{
    inherited::Create();
    Name = "ELV-Analyzer";
    GeneralHelpTopic = true;
    FreePorts();
    // MachEsJetzt addresses the ports by index, so the output port must be added first and the
    // input port second.
    AddPort<TELVAnalyserDOutPort>()->Owner = this;
    AddPort<TELVAnalyserDInPort>()->Owner = this;
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TELVAnalyser::MachEsJetzt()
{
    // A port still inside its wait is served by the step that started it.
    if (Busy || Ports[0]->Busy || Ports[1]->Busy)
        return;
    TIOPort& port = Turn ? *Ports[0] : *Ports[1];
    Turn = !Turn;
    port.MachEsJetzt();
}

void TELVAnalyser::ClearPins()
{
    if (Running) {
        TIOInterface::ClearPins();
        return;
    }
    // The ports do nothing while Running is false, so clearing outside a run needs this start for
    // the cleared outputs to reach the card. The matching SimStop also puts the control lines back
    // to rest.
    SimStart();
    TIOInterface::ClearPins();
    SimStop();
}

void TELVAnalyser::SimStop()
{
    // Latches back to their rest pattern while port access is still held.
    if (Running)
        PortWriteByte(BaseAddress + 2, 4);
    inherited::SimStop();
}

// ---- ELV-CSI 7001

void TCSI7001DOutPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Relaisaugänge", "Relay outputs", "Sorties relais");
    for (int n = 1; n <= 8; ++n)
        AddPin(Translate("Relais") + " " + std::to_string(n), "R" + std::to_string(n), 0, kHigh, false);
}

void TCSI7001DOutPort::MachEsJetzt()
{
    if (BaseAddress >= kLowestBase)
        OutByte(BaseAddress, std::uint8_t(ReadWord16() & 0xFF));
}

void TCSI7001DOutPort::readFromStream(TReader& reader)
{
    // The recorded pins must be loaded before a strobe pin among them can be dropped.
    inherited::readFromStream(reader);
    DropStrobePins(*this);
}

void TCSI7001DInPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Optoeingänge", "Opto inputs", "Entrées opto");
    const AnsiString prefix = LangText("Optoeingang ", "Input ", "Entrée ");
    for (int n = 1; n <= 8; ++n)
        AddPin(prefix + std::to_string(n), "IN" + std::to_string(n), 0, kHigh, false);
}

void TCSI7001DInPort::MachEsJetzt()
{
    if (BaseAddress < kLowestBase)
        return;
    const int control = BaseAddress + 2;
    // Both helpers read the control register back, so a pulse on one line keeps the levels of the
    // other low control bits. The masks 0x0D and 0x0E also clear bits 4 to 7.
    auto orControl = [&](std::uint8_t bits) { OutByte(control, std::uint8_t(InByte(control) | bits)); };
    auto andControl = [&](std::uint8_t mask) { OutByte(control, std::uint8_t(InByte(control) & mask)); };
    // Load the opto states into the shift register, then clock them out, the last input first.
    orControl(0x02);
    andControl(0x0D);
    std::uint16_t bits = 0;
    // Each bit is sampled before its clock pulse, since the first one is already present after the
    // load. A low status bit counts as 1, and the first sample ends in bit 7 after seven further
    // shifts: low once, then high seven times, gives 0x80.
    for (int i = 0; i < 8; ++i) {
        bits = std::uint16_t(bits << 1);
        if ((InByte(BaseAddress + 1) & 0x40) == 0)
            bits |= 1;
        orControl(0x01);
        andControl(0x0E);
    }
    WriteWord16(bits);
}

void TCSI7001::Create()
{
    inherited::Create();
    Name = "ELV-CSI 7001";
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<TCSI7001DOutPort>()->Owner = this;
    AddPort<TCSI7001DInPort>()->Owner = this;
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void RegisterLptBoards()
{
    // Only the devices are registered here; their port objects come from AddPort in each device's
    // Create.
    RegisterClass<TWatchdogRel>();
    RegisterClass<TELVAnalyser>();
    RegisterClass<TCSI7001>();
}

} // namespace mx
