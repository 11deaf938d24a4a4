/*
 * Reads an eight-channel 12-bit converter by clocking it bit by bit over the modem lines of a
 * serial port: DTR is the clock, RTS carries the command and the answer comes back on an input
 * line. The same exchange exists twice, once on the UART registers and once through the shared COM
 * port object. Each step makes one 12-clock exchange and stores one result, and Counter moves on
 * to the next channel, so a full round takes eight steps.
 */
#include "drivers/makers/conrad/conrad8.h"

#include "core/registry.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(T8KanalInterfaceAInPort)
MX_CLASS_IMPL(T8KanalInterface)
MX_CLASS_IMPL(T8KanalInterface_APIAInPort)
MX_CLASS_IMPL(T8KanalInterface_API)

namespace {

constexpr int kChannels = 8;
constexpr int kClocks = 12;
constexpr int kMcrRepeats = 10;

void AddPins(TIOPort& port)
{
    port.FreePins();
    for (int n = 0; n < kChannels; ++n) {
        const std::string k = std::to_string(n);
        TPin& pin = port.AddPin(LangText(("Kanal " + k).c_str(), ("Channel " + k).c_str(), ("Canal " + k).c_str()),
                                "K" + k, 0, 5.0L, true);
        // A 12-bit result reaches 4095 at most, one step short of the raw maximum.
        pin.RawMax = 4096;
    }
    port.SetIsInput(true);
}

} // namespace

std::string Conrad8Command(int channel)
{
    // The channel bits go out in the order 0, 2, 1 after a leading 1. Channel 3 gives 1101 and
    // then the fixed tail: 110111101111, twelve characters for the twelve clocks.
    auto bit = [channel](int n) { return ((channel >> n) & 1) ? '1' : '0'; };
    return std::string{'1', bit(0), bit(2), bit(1)} + "11101111";
}

// ---- registers ---------------------------------------------------------------------------------------------

void T8KanalInterfaceAInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    AddPins(*this);
}

void T8KanalInterfaceAInPort::setMcrBit(std::uint8_t bit, bool on) const
{
    const int mcr = BaseAddress + kUartMcr;
    // Reads the register first so that the other modem control bits keep their state.
    const std::uint8_t v = Read(mcr);
    const auto next = on ? std::uint8_t(v | bit) : std::uint8_t(v & ~bit);
    // Writing the same value ten times changes nothing in the register but holds the new level for
    // that long before the next line change.
    for (int i = 0; i < kMcrRepeats; ++i)
        Write(mcr, next);
}

void T8KanalInterfaceAInPort::MachEsJetzt()
{
    if (!Usable(BaseAddress) || !TickGapPassed(LastTick, 3))
        return;
    const std::string command = Conrad8Command(Counter);
    int result = 0;
    // The command bit is set while DTR is off and so is steady when DTR goes on; the answer bit is
    // read after that. The input is inverted: CTS off counts as 1. The first clock gives bit 11,
    // the last bit 0, so CTS off on just those two yields 2048 + 1 = 2049.
    for (int i = 1; i <= kClocks; ++i) {
        setMcrBit(kMcrDtr, false);
        setMcrBit(kMcrRts, command[std::size_t(i - 1)] == '1');
        setMcrBit(kMcrDtr, true);
        if (!(Read(BaseAddress + kUartMsr) & kMsrCts))
            result |= 1 << (kClocks - i);
    }
    // DTR stays on from the last clock while RTS goes off and on again; both lines rest on between
    // steps.
    setMcrBit(kMcrRts, false);
    setMcrBit(kMcrRts, true);
    // Conrad8Pin, not Counter itself, decides which pin the result belongs to.
    Pin(Conrad8Pin(Counter)).SetRawValue(std::uint16_t(result));
    Counter = std::uint8_t((Counter + 1) % kChannels);
}

void T8KanalInterface::Create()
{
    inherited::Create();
    Name = LangText("Conrad 8-Kanal-Interface", "Conrad 8-Channel-Interface", "Interface Conrad 8 Canaux");
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<T8KanalInterfaceAInPort>()->Owner = this;
    BaseAddress = 0x3F8;
    UpdatePorts();
    BuildFlatPinList();
}

void T8KanalInterface::getKonfigData()
{
    inherited::getKonfigData();
    AddUartAddressRows(*this);
}

void T8KanalInterface::ApplyConfig()
{
    inherited::ApplyConfig();
    ApplyUartAddress(*this);
}

// The port does its register access with its own BaseAddress, so a changed device address has to
// be copied down to it.
void T8KanalInterface::UpdatePorts()
{
    for (auto& p : Ports)
        p->BaseAddress = BaseAddress;
}

AnsiString T8KanalInterface::BiboName() const
{
    return LangText("CONRAD\r8-Kanal", "CONRAD\r8-Channel", "CONRAD\r8 Canaux");
}

// ---- lines -------------------------------------------------------------------------------------------------

void T8KanalInterface_APIAInPort::Create()
{
    inherited::Create();
    Name = LangText("Analog-Eingänge", "Analogue inputs", "Entrées analogiques");
    AddPins(*this);
}

void T8KanalInterface_APIAInPort::MachEsJetzt()
{
    // Without an open port Counter stays where it is, and the round goes on from there later.
    if (!TickGapPassed(LastTick, 2) || !comm || !comm->IsOpen())
        return;
    const std::string command = Conrad8Command(Counter);
    int result = 0;
    // Same exchange as in the register version, with the same bit order and inversion; a change to
    // one belongs in the other too.
    for (int i = 1; i <= kClocks; ++i) {
        comm->SetDTR(false);
        comm->SetRTS(command[std::size_t(i - 1)] == '1');
        comm->SetDTR(true);
        if (!comm->GetModemLine(1))
            result |= 1 << (kClocks - i);
    }
    comm->SetRTS(false);
    comm->SetRTS(true);
    Pin(Conrad8Pin(Counter)).SetRawValue(std::uint16_t(result));
    Counter = std::uint8_t((Counter + 1) % kChannels);
}

void T8KanalInterface_API::Create()
{
    inherited::Create();
    Name = LangText("Conrad 8-Kanal", "Conrad 8 Channel", "8 canaux Conrad");
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<T8KanalInterface_APIAInPort>();
    BuildFlatPinList();
}

void T8KanalInterface_API::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void T8KanalInterface_API::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

AnsiString T8KanalInterface_API::BiboName() const
{
    return LangText("CONRAD\r8-Kanal", "CONRAD\r8-Channel", "8 Canaux\rCONRAD");
}

void RegisterConradDevices()
{
    RegisterClass<T8KanalInterface>();
    RegisterClass<T8KanalInterface_API>();
}

} // namespace mx
