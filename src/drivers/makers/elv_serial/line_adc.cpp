/*
 * Reads two kinds of analogue converter by switching and sampling the modem lines of a COM port
 * bit by bit. The ADS12 protocol is written once, in Ads12Lines, on four virtual line operations;
 * one port class carries these out on UART registers, the other on the comm object. A reading
 * there takes two transfers: SelectChannel sends the command and, after a wait, ReadResult clocks
 * the value in. The LTC2400 gets no command: its port sets the lines at run start, then reads 32
 * bits when the converter is ready.
 */
#include "drivers/makers/elv_serial/line_adc.h"

#include "io/io_services.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TADS12AInPort)
MX_CLASS_IMPL(TADS12)
MX_CLASS_IMPL(TADS12_APIAInPort)
MX_CLASS_IMPL(TADS12_API)
MX_CLASS_IMPL(TLTC2400AInPort)
MX_CLASS_IMPL(TLTC2400)

namespace {

constexpr int kAds12Channels = 8;
constexpr Extended kLtcFullScale = 268435455.0L; // 0x0FFFFFFF

AnsiString ADS12Name()
{
    return LangText("ADS 12 AD-Wandler", "ADS 12 AD-Converter", "Convertisseur A/N ADS12");
}

void AddAds12Pins(TIOPort& port)
{
    port.Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    port.FreePins();
    for (int n = 0; n < kAds12Channels; ++n) {
        const std::string k = std::to_string(n);
        TPin& pin = port.AddPin(LangText(("Kanal " + k).c_str(), ("Channel " + k).c_str(), ("Canal " + k).c_str()),
                                "IN" + k, 0, 4.095L, false);
        // With 4095 counts over 4.095 one count is 0.001, so a raw 2500 shows as 2.5.
        pin.RawMax = 4095;
    }
    port.SetIsInput(true);
}

bool Open(const std::shared_ptr<TCate>& comm)
{
    return comm && comm->IsOpen();
}

} // namespace

// Channel bit 0 moves to command bit 6, channel bits 1 and 2 move to bits 4 and 5. Channel 5
// (binary 101) adds 0x40 and 0x20 to 0x8E, which gives 0xEE.
std::uint8_t Ads12Command(int channel)
{
    return std::uint8_t(0x8E | ((channel & 1) * 64) | ((channel & 6) * 8));
}

// Positions 4 to 31 form a 28-bit number, most significant bit first; 0 and 1 are ignored. A '0'
// at position 2 marks a negative value and takes off 2^28, so 28 ones give -1. With '1' at both 2
// and 3 full scale is added, so 28 zeros give 268435455. Fewer than 32 characters give 0.
std::int64_t Ltc2400Value(const std::string& bits)
{
    if (bits.size() < 32)
        return 0;
    std::int64_t value = 0;
    for (std::size_t i = 4; i < 32; ++i)
        value = value * 2 + (bits[i] == '1' ? 1 : 0);
    if (bits[2] == '0')
        value -= 0x10000000;
    else if (bits[3] == '1')
        value += 0x0FFFFFFF;
    return value;
}

void Ads12Lines::SelectChannel(int channel)
{
    SetSelect(true);
    SetClock(false);
    SetData(false);
    SetSelect(false);
    SetSelect(false);
    const std::uint8_t command = Ads12Command(channel);
    // Most significant bit first. The data line is set before the clock rises and stays put until
    // the clock has fallen.
    for (int bit = 7; bit >= 0; --bit) {
        SetData(((command >> bit) & 1) != 0);
        SetClock(true);
        SetClock(false);
    }
    SetData(false);
    SetSelect(true);
}

int Ads12Lines::ReadResult(TIOPort& port)
{
    SetData(false);
    SetSelect(false);
    int result = 0;
    // Clocks 15 down to 4 fill bits 11 to 0, so the first one is worth 2048. The overrange value
    // is assigned, not ORed; it can only come up in the last four clocks, when no more bits are
    // ORed in, so it stays exactly 10000.
    for (int n = 15; n >= 0; --n) {
        SetClock(true);
        port.WaitMs(-0.001);
        SetClock(false);
        port.WaitMs(-0.001);
        if (DataBit()) {
            if (n >= 4)
                result |= 1 << (n - 4);
            else
                result = kAds12Overrange;
        }
    }
    SetSelect(true);
    SetData(false);
    return result;
}

// ---- ADS12, registers --------------------------------------------------------------------------------------

void TADS12AInPort::Create()
{
    inherited::Create();
    AddAds12Pins(*this);
}

void TADS12AInPort::SimStart()
{
    TIOPort::SimStart();
}

void TADS12AInPort::SetSelect(bool on)
{
    const int lcr = BaseAddress + kUartLcr;
    const std::uint8_t v = Read(lcr);
    Write(lcr, on ? std::uint8_t(v | 0x40) : std::uint8_t(v & 0xB0));
}

void TADS12AInPort::SetClock(bool on)
{
    SetBits(BaseAddress + kUartMcr, kMcrRts, on);
}

void TADS12AInPort::SetData(bool on)
{
    SetBits(BaseAddress + kUartMcr, kMcrDtr, on);
}

bool TADS12AInPort::DataBit()
{
    return !(Read(BaseAddress + kUartMsr) & kMsrCts);
}

// Channel counts modulo 8, so the eight passes cover each channel once and end where they began.
void TADS12AInPort::MachEsJetzt()
{
    if (!Usable(BaseAddress))
        return;
    for (int i = 0; i < kAds12Channels; ++i) {
        SelectChannel(Channel);
        WaitMs(2);
        Pin(Channel).SetRawValue(std::uint16_t(ReadResult(*this)));
        Channel = (Channel + 1) % kAds12Channels;
    }
}

void TADS12::Create()
{
    inherited::Create();
    Name = ADS12Name();
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<TADS12AInPort>()->Owner = this;
    BaseAddress = 0x3F8;
    UpdatePorts();
    BuildFlatPinList();
}

void TADS12::getKonfigData()
{
    inherited::getKonfigData();
    AddUartAddressRows(*this);
}

void TADS12::ApplyConfig()
{
    inherited::ApplyConfig();
    ApplyUartAddress(*this);
}

// The port reaches the UART through its own copy of the address, so a change in the device has no
// effect on it until it is copied here.
void TADS12::UpdatePorts()
{
    for (auto& p : Ports)
        p->BaseAddress = BaseAddress;
}

// ---- ADS12, lines ------------------------------------------------------------------------------------------

void TADS12_APIAInPort::Create()
{
    inherited::Create();
    AddAds12Pins(*this);
}

void TADS12_APIAInPort::SimStart()
{
    TIOPort::SimStart();
}

void TADS12_APIAInPort::SetSelect(bool on)
{
    comm->SetBreak(on);
}

void TADS12_APIAInPort::SetClock(bool on)
{
    comm->SetRTS(on);
}

void TADS12_APIAInPort::SetData(bool on)
{
    comm->SetDTR(on);
}

bool TADS12_APIAInPort::DataBit()
{
    return !comm->GetModemLine(1);
}

// The line operations use comm without testing it, hence the Open checks before each channel and
// again after the wait. A return part way leaves Channel on the one not yet read, and the next
// call goes on from there.
void TADS12_APIAInPort::MachEsJetzt()
{
    if (!Open(comm))
        return;
    for (int i = 0; i < kAds12Channels; ++i) {
        if (!Open(comm))
            return;
        SelectChannel(Channel);
        WaitMs(2);
        if (!Open(comm))
            return;
        Pin(Channel).SetRawValue(std::uint16_t(ReadResult(*this)));
        Channel = (Channel + 1) % kAds12Channels;
    }
}

void TADS12_API::Create()
{
    inherited::Create();
    Name = ADS12Name();
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<TADS12_APIAInPort>();
    BuildFlatPinList();
}

void TADS12_API::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TADS12_API::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

// ---- LTC2400 -----------------------------------------------------------------------------------------------

void TLTC2400AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    FreePins();
    AddPin(LangText("Eingang E1", "Input E1", "Entrée E1"), "E1", 0, 5.0L, true);
    SetIsInput(true);
}

void TLTC2400AInPort::SimStart()
{
    TIOPort::SimStart();
    if (!Open(comm))
        return;
    // Straight on the platform port: the object's break also purges the queues.
    SerialPort& port = comm->Native();
    // The sequence has to end with the break on, since the reads rely on it and do not set it
    // again.
    port.SetBreak(true);
    port.SetBreak(false);
    port.SetBreak(true);
    SleepMs(10);
    comm->SetRTS(true);
    comm->SetRTS(false);
}

// Each bit is sampled before the DTR pulse that moves on to the next, so the first one is what
// stands on CTS right after the RTS pulse. The caller must have checked that comm is open.
std::int64_t TLTC2400AInPort::ReadRaw()
{
    comm->SetRTS(true);
    comm->SetRTS(false);
    std::string bits;
    for (int i = 0; i < 32; ++i) {
        bits += comm->GetModemLine(1) ? '1' : '0';
        comm->SetDTR(true);
        comm->SetDTR(false);
    }
    return Ltc2400Value(bits);
}

void TLTC2400AInPort::MachEsJetzt()
{
    // CTS on at this point means there is no result to fetch yet; the pin keeps its value until a
    // later step.
    if (!Open(comm) || comm->GetModemLine(1))
        return;
    const std::int64_t raw = ReadRaw();
    // Full scale maps to the pin's Max: with Max at 5.0, a raw 134217728 gives about 2.5.
    Pin(0).SetValue(Extended(raw) / kLtcFullScale * Pin(0).Max);
}

void TLTC2400::Create()
{
    inherited::Create();
    Name = "LTC2400";
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<TLTC2400AInPort>();
    BuildFlatPinList();
}

void TLTC2400::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TLTC2400::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

} // namespace mx
