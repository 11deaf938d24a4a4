/*
 * Reads three kinds of analogue converters by switching modem lines by hand: RTS sends, DTR is the
 * clock, and CTS brings the result back bit by bit, highest first. Each kind has one port class
 * that writes UART registers and one that calls the comm object; two macros generate the devices
 * around them. SimStart sets the break condition, and each step that goes ahead puts one raw value
 * on a pin. The 6-10 and 8-12 ports read one channel per step, with Counter holding the turn
 * between steps.
 */
#include "drivers/makers/serai/serai.h"
#include "drivers/makers/serai/serai_usb.h"

#include <cmath>

#include "core/registry.h"
#include "io/io_services.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TSerai18AInPort)
MX_CLASS_IMPL(TSerai610AInPort)
MX_CLASS_IMPL(TSerai812AInPort)
MX_CLASS_IMPL(TSerai18)
MX_CLASS_IMPL(TSerai610)
MX_CLASS_IMPL(TSerai812)
MX_CLASS_IMPL(TSerai18_APIAInPort)
MX_CLASS_IMPL(TSerai610_APIAInPort)
MX_CLASS_IMPL(TSerai812_APIAInPort)
MX_CLASS_IMPL(TSerai18_API)
MX_CLASS_IMPL(TSerai610_API)
MX_CLASS_IMPL(TSerai812_API)

namespace {

constexpr int kUartBase = 0x3F8;
constexpr int kSerai610Channels = 6;
constexpr int kSerai812Channels = 8;
constexpr std::uint32_t kSerai610GapMs = 3;
// Each attempt takes three averages of four transfers, so a width that never fits costs 11 * 12 =
// 132 transfers.
constexpr int kRecognitionAttempts = 11;

AnsiString InputsName()
{
    return LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
}

void AddSerai18Pin(TIOPort& port)
{
    TPin& pin = port.AddPin(LangText("Eingang E1", "Input E1", "Entrée E1"), "E1", 0, 5.0L, true);
    pin.RawMax = 255;
}

void AddSerai610Pins(TIOPort& port)
{
    struct Range {
        Extended min, max;
    };
    // One entry per connector K2 to K7, found at k - 2: K4 takes ranges[2], -10 to 10.
    static const Range ranges[kSerai610Channels] = {{-5, 5}, {0, 10}, {-10, 10}, {-10, 10}, {0, 10}, {-5, 5}};
    for (int k = 2; k <= 7; ++k) {
        const std::string n = std::to_string(k);
        const Range& r = ranges[k - 2];
        TPin& pin = port.AddPin(
            LangText(("Klemme " + n).c_str(), ("Connector " + n).c_str(), ("Connecteur " + n).c_str()), "K" + n,
            r.min, r.max, true);
        // Full scale of a ten-bit result; the comm port replaces it through setRawMax once it
        // tries twelve bits.
        pin.RawMax = 1023;
    }
}

void AddSerai812Pins(TIOPort& port, bool apiLabels)
{
    for (int k = 1; k <= kSerai812Channels; ++k) {
        const std::string n = std::to_string(k);
        const AnsiString label = apiLabels ? LangText("K", "CH", "C") + n : "CH" + n;
        TPin& pin = port.AddPin(LangText(("Kanal " + n).c_str(), ("Channel " + n).c_str(), ("Canal " + n).c_str()),
                                label, 0, 4.095L, true);
        pin.RawMax = 4095;
    }
}

// The bit of a SERAI 6-10 transfer for channel c sent at clock i: c3, c2, c1, c0, then zeros.
bool AddressBit(int channel, int clock)
{
    // Channel 13 is 1101 in binary, so clocks 0 to 3 send 1, 1, 0, 1. The clock is tested first,
    // because from clock 4 on the shift count would be negative.
    return clock < 4 && ((channel >> (3 - clock)) & 1) != 0;
}

bool Open(const std::shared_ptr<TCate>& comm)
{
    return comm && comm->IsOpen();
}

} // namespace

std::uint8_t Serai812Control(int channel)
{
    // The even channels 0, 2, 4, 6 take the codes 7 down to 4, the odd ones 3 down to 0, so the
    // channel number cannot be used directly.
    static const int s[kSerai812Channels] = {7, 3, 6, 2, 5, 1, 4, 0};
    const int v = channel >= 0 && channel < kSerai812Channels ? s[channel] : 0;
    // The code lands in bits 4 to 6, which are clear in 0x8E: channel 0 gives 0x8E + 0x70 = 0xFE,
    // channel 1 gives 0xBE. A channel outside 0..7 gets 0x8E, the same as channel 7.
    return std::uint8_t(0x8E + 16 * v);
}

int Serai610Pin(int counter)
{
    // A transfer returns the conversion of the address sent one transfer earlier, so the value
    // belongs to the channel before Counter: 3 fills pin 2, and 0 wraps round to pin 5.
    return counter == 0 ? kSerai610Channels - 1 : counter - 1;
}

// ---- SERAI 1-8, registers --------------------------------------------------------------------------------

void TSerai18AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analog-Eingänge", "Analogue inputs", "Entrées analogiques");
    FreePins();
    AddSerai18Pin(*this);
    SetIsInput(true);
}

void TSerai18AInPort::SimStart()
{
    // The step writes only the modem control register, so the break set here lasts through the
    // run.
    if (Usable(BaseAddress))
        Write(BaseAddress + kUartLcr, kLcrBreak);
}

void TSerai18AInPort::MachEsJetzt()
{
    const int base = BaseAddress;
    if (!Usable(base))
        return;
    const int mcr = base + kUartMcr;
    Write(mcr, kMcrRts);
    Delay(base, 2);
    Write(mcr, 0);
    Delay(base, 2);
    int sum = 0;
    for (int w = 128; w >= 1; w >>= 1) {
        // CTS is sampled before the clock pulse: the first bit is taken as already on the line,
        // and each DTR pulse brings the next. Set at weights 128 and 2 only, it gives 130.
        const std::uint8_t msr = Read(base + kUartMsr);
        Write(mcr, kMcrDtr);
        Delay(base, 2);
        Write(mcr, 0);
        Delay(base, 2);
        if (msr & kMsrCts)
            sum += w;
    }
    Pin(0).SetRawValue(std::uint16_t(sum));
}

// ---- SERAI 6-10, registers -------------------------------------------------------------------------------

void TSerai610AInPort::Create()
{
    inherited::Create();
    Name = InputsName();
    FreePins();
    AddSerai610Pins(*this);
    SetIsInput(true);
}

void TSerai610AInPort::SimStart()
{
    TIOPort::SimStart();
    const int base = BaseAddress;
    if (!Usable(base))
        return;
    // Bit 7 of the line control register maps the divisor onto the first two addresses, here 12,
    // or 9600 baud with the usual UART clock. The 0x03 below clears that bit again, so the second
    // write to base + 1 disables the interrupts instead of changing the divisor.
    Write(base + kUartLcr, 0x80);
    Write(base, 0x0C);
    Write(base + 1, 0x00);
    Write(base + kUartLcr, 0x03);
    Write(base + 1, 0x00);
    Write(base + kUartMcr, 0x00);
    Delay(base, 3);
    SetBits(base + kUartMcr, kMcrRts, false);
    SetBits(base + kUartMcr, kMcrDtr, false);
    // The break is set last, since the plain write of 0x03 to this register would clear it again.
    SetBits(base + kUartLcr, kLcrBreak, true);
}

void TSerai610AInPort::MachEsJetzt()
{
    const int base = BaseAddress;
    if (!Usable(base) || !TickGapPassed(LastTick, kSerai610GapMs))
        return;
    // Without DSR the step ends with Counter unchanged, so the same channel is tried again.
    if (!(Read(base + kUartMsr) & kMsrDsr))
        return;
    const int mcr = base + kUartMcr;
    SetBits(mcr, kMcrDtr, false);
    int result = 0;
    // Address and result share the ten clocks: the address goes out on RTS while the previous
    // conversion comes in. RTS is set before DTR rises, and CTS is read while DTR is high.
    for (int i = 0; i < 10; ++i) {
        SetBits(mcr, kMcrRts, AddressBit(Counter, i));
        // Doubling before adding makes the first bit the highest: bits 1, 0, 1 build up 1, 2, 5.
        result *= 2;
        SetBits(mcr, kMcrDtr, true);
        if (Read(base + kUartMsr) & kMsrCts)
            result += 1;
        SetBits(mcr, kMcrDtr, false);
    }
    Pin(Serai610Pin(Counter)).SetRawValue(std::uint16_t(result));
    Counter = std::uint8_t((Counter + 1) % kSerai610Channels);
}

// ---- SERAI 8-12, registers -------------------------------------------------------------------------------

void TSerai812AInPort::Create()
{
    inherited::Create();
    Name = InputsName();
    FreePins();
    AddSerai812Pins(*this, false);
    SetIsInput(true);
}

void TSerai812AInPort::SimStart()
{
    TIOPort::SimStart();
    if (!Usable(BaseAddress))
        return;
    Write(BaseAddress + kUartMcr, 0x00);
    Write(BaseAddress + kUartLcr, kLcrBreak);
}

// Exchanges one byte, highest bit first: a bit of out is put on RTS, DTR is pulsed, and CTS is
// read after DTR has fallen. Both lines are low on return.
std::uint8_t TSerai812AInPort::transfer(std::uint8_t out) const
{
    const int base = BaseAddress;
    const int mcr = base + kUartMcr;
    std::uint8_t in = 0;
    for (int m = 0x80; m >= 1; m >>= 1) {
        const std::uint8_t d = (out & m) ? kMcrRts : 0;
        Write(mcr, d);
        Delay(base, 2);
        // Each write replaces the whole register, so the data bit is repeated to keep RTS steady
        // while DTR rises.
        Write(mcr, std::uint8_t(d + kMcrDtr));
        Delay(base, 2);
        Write(mcr, d);
        Delay(base, 2);
        if (Read(base + kUartMsr) & kMsrCts)
            in = std::uint8_t(in + m);
    }
    Write(mcr, 0x00);
    return in;
}

void TSerai812AInPort::MachEsJetzt()
{
    if (!Usable(BaseAddress))
        return;
    // The byte that comes back with the control byte is dropped; the result arrives in the next
    // two, clocked in while zeros are sent.
    transfer(Serai812Control(Counter));
    const int h = transfer(0);
    const int l = transfer(0);
    // The twelve result bits are left-aligned in the two bytes: h = 0x80 and l = 0x10 give 2048 +
    // 1 = 2049.
    Pin(Counter).SetRawValue(std::uint16_t(h * 16 + (l >> 4)));
    Counter = std::uint8_t((Counter + 1) % kSerai812Channels);
}

// ---- register devices ------------------------------------------------------------------------------------

#define MX_SERAI_REGISTER_DEVICE_IMPL(Class, Port, name, prefix, caption, label)                             \
    void Class::Create()                                                                                       \
    {                                                                                                          \
        inherited::Create();                                                                                   \
        Name = name;                                                                                           \
        GeneralHelpTopic = true;                                                                               \
        FreePorts();                                                                                           \
        AddPort<Port>()->Owner = this;                                                                         \
        BaseAddress = kUartBase;                                                                               \
        UpdatePorts();                                                                                         \
        BuildFlatPinList();                                                                                    \
    }                                                                                                          \
    void Class::getKonfigData()                                                                                \
    {                                                                                                          \
        inherited::getKonfigData();                                                                            \
        AddUartAddressRows(*this);                                                                             \
    }                                                                                                          \
    void Class::ApplyConfig()                                                                                  \
    {                                                                                                          \
        inherited::ApplyConfig();                                                                              \
        ApplyUartAddress(*this);                                                                               \
    }                                                                                                          \
    void Class::UpdatePorts()                                                                                  \
    {                                                                                                          \
        for (auto& p : Ports)                                                                                  \
            p->BaseAddress = BaseAddress;                                                                      \
    }                                                                                                          \
    AnsiString Class::Praefix() const { return prefix; }                                                       \
    AnsiString Class::BiboName() const { return caption; }                                                     \
    AnsiString Class::Beschriftung() const { return label; }
// The port works with its own copy of BaseAddress, which UpdatePorts refreshes; Create therefore
// sets the address before it calls UpdatePorts.
MX_SERAI_REGISTER_DEVICE_IMPL(TSerai18, TSerai18AInPort, "SERAI 1-8", "SE-", "SERAI 1-8", "")
MX_SERAI_REGISTER_DEVICE_IMPL(TSerai610, TSerai610AInPort, "SERAI 6-10", "S610-", "SERAI 6-10", "SERAI 6-10")
MX_SERAI_REGISTER_DEVICE_IMPL(TSerai812, TSerai812AInPort, "SERAI 8-12", "S812-", "SERAI 8-12", "SERAI 8-12")
#undef MX_SERAI_REGISTER_DEVICE_IMPL

// ---- SERAI 1-8, lines ------------------------------------------------------------------------------------

void TSerai18_APIAInPort::Create()
{
    inherited::Create();
    Name = InputsName();
    FreePins();
    AddSerai18Pin(*this);
    SetIsInput(true);
}

void TSerai18_APIAInPort::SimStart()
{
    TIOPort::SimStart();
    if (Open(comm))
        comm->SetBreak(true);
}

// Follows the register port's sequence: an RTS pulse, then eight CTS samples, each taken before
// its DTR pulse moves the converter on.
void TSerai18_APIAInPort::MachEsJetzt()
{
    if (!Open(comm))
        return;
    comm->SetRTS(true);
    comm->SetRTS(false);
    int sum = 0;
    for (int w = 128; w >= 1; w >>= 1) {
        const bool cts = comm->GetModemLine(1);
        comm->SetDTR(true);
        WaitMs(2);
        comm->SetDTR(false);
        if (cts)
            sum += w;
    }
    Pin(0).SetRawValue(std::uint16_t(sum));
    WaitMs(5);
}

// ---- SERAI 6-10, lines -----------------------------------------------------------------------------------

void TSerai610_APIAInPort::Create()
{
    inherited::Create();
    Name = InputsName();
    FreePins();
    AddSerai610Pins(*this);
    SetIsInput(true);
}

// Sends the address of channel and returns the result of the address before it. Bits sets the
// number of clocks; at 0 the loop does not run and the result is 0.
int TSerai610_APIAInPort::transfer(int channel)
{
    comm->SetDTR(false);
    int result = 0;
    for (int i = 0; i < Bits; ++i) {
        comm->SetRTS(AddressBit(channel, i));
        comm->SetDTR(true);
        result = result * 2 + (comm->GetModemLine(1) ? 1 : 0);
        comm->SetDTR(false);
    }
    return result;
}

void TSerai610_APIAInPort::setRawMax(std::uint16_t max)
{
    for (auto& pin : Pins)
        pin->RawMax = max;
}

// Tells whether the current Bits fits the converter. It reads three addresses outside the six
// inputs and expects a low value from 12, a high one from 13 and half their distance from 11.
bool TSerai610_APIAInPort::check()
{
    auto average = [this](int channel) {
        transfer(channel); // the result of the previous address
        int sum = 0;
        for (int i = 0; i < 3; ++i)
            sum += transfer(channel);
        return sum / 3;
    };
    for (int attempt = 0; attempt < kRecognitionAttempts; ++attempt) {
        const int a12 = average(12);
        const int a13 = average(13);
        const int a11 = average(11);
        // With ten bits, a12 = 0, a13 = 1023 and a11 = 512 pass: half the distance is 511.5, only
        // 0.5 away. Dividing by 2.0 keeps that half.
        if (std::fabs((a13 - a12) / 2.0 - a11) < 10 && a12 < 512 && a13 > 512)
            return true;
        // One clock outside a transfer shifts where the next attempt starts in the converter's
        // cycle, so eleven attempts try offsets 0 to 10 and can pick up a converter left in the
        // middle of a transfer.
        comm->SetDTR(true);
        comm->SetDTR(false);
    }
    return false;
}

void TSerai610_APIAInPort::SimStart()
{
    TIOPort::SimStart();
    if (!Open(comm))
        return;
    comm->SetRTS(false);
    comm->SetDTR(false);
    comm->SetBreak(true);
    SleepMs(20);
    // Bits must be set before check, whose transfers clock that many times.
    Bits = 10;
    setRawMax(1023);
    if (check())
        return;
    Bits = 12;
    setRawMax(4095);
    // When neither width fits, Bits becomes 0, and the steps of this run put raw 0 on the pins
    // without a clock pulse.
    if (!check())
        Bits = 0;
}

void TSerai610_APIAInPort::MachEsJetzt()
{
    if (!Open(comm) || !TickGapPassed(LastTick, kSerai610GapMs))
        return;
    // With this line off, the same channel stays next in turn.
    if (!comm->GetModemLine(2))
        return;
    Pin(Serai610Pin(Counter)).SetRawValue(std::uint16_t(transfer(Counter)));
    Counter = std::uint8_t((Counter + 1) % kSerai610Channels);
}

// ---- SERAI 8-12, lines -----------------------------------------------------------------------------------

void TSerai812_APIAInPort::Create()
{
    inherited::Create();
    Name = InputsName();
    FreePins();
    AddSerai812Pins(*this, true);
    SetIsInput(true);
}

void TSerai812_APIAInPort::SimStart()
{
    TIOPort::SimStart();
    if (!Open(comm))
        return;
    comm->SetBreak(true);
    comm->SetDTR(false);
    comm->SetRTS(false);
}

// Sends the control byte in eight clocks and reads the answer in sixteen more. The value goes to
// Counter's own pin, unlike on the 6-10, because the answer follows its control byte within the
// same step.
void TSerai812_APIAInPort::MachEsJetzt()
{
    // A second transfer begun while one is under way would mix its clocks into the first, so a
    // step that finds Busy set does nothing.
    if (!Open(comm) || Busy)
        return;
    const std::uint8_t control = Serai812Control(Counter);
    for (int m = 0x80; m >= 1; m >>= 1) {
        comm->SetRTS((control & m) != 0);
        WaitMs(-0.01);
        comm->SetDTR(true);
        WaitMs(-0.01);
        comm->SetDTR(false);
        WaitMs(-0.01);
    }
    comm->SetRTS(false);
    WaitMs(0.01);
    int result = 0;
    for (int clock = 0; clock < 16; ++clock) {
        comm->SetDTR(true);
        WaitMs(-0.01);
        comm->SetDTR(false);
        WaitMs(-0.01);
        // The first twelve clocks weigh 2048 down to 1, so CTS at clocks 0 and 11 gives 2049. The
        // last four only complete the second byte, whose low half the register port drops too.
        if (comm->GetModemLine(1) && clock < 12)
            result += 2048 >> clock;
    }
    Pin(Counter).SetRawValue(std::uint16_t(result));
    WaitMs(1);
    Counter = std::uint8_t((Counter + 1) % kSerai812Channels);
}

// ---- API devices -----------------------------------------------------------------------------------------

#define MX_SERAI_API_DEVICE_IMPL(Class, Port, name, help, prefix, caption, label)                            \
    void Class::Create()                                                                                       \
    {                                                                                                          \
        inherited::Create();                                                                                   \
        Name = name;                                                                                           \
        GeneralHelpTopic = help;                                                                               \
        FreePorts();                                                                                           \
        AddPort<Port>();                                                                                       \
        BuildFlatPinList();                                                                                    \
    }                                                                                                          \
    void Class::writeToStream(TWriter& w) { WriteBoxRecord(*this, w); }                                        \
    void Class::readFromStream(TReader& r) { ReadBoxRecord(*this, r); }                                        \
    AnsiString Class::Praefix() const { return prefix; }                                                       \
    AnsiString Class::BiboName() const { return caption; }                                                     \
    AnsiString Class::Beschriftung() const { return label; }
// These ports reach the line through comm, and the box record functions store and load the
// devices. Name, prefix, caption and label equal those of the register devices, so they do not
// tell the two forms apart.
MX_SERAI_API_DEVICE_IMPL(TSerai18_API, TSerai18_APIAInPort, "SERAI 1-8", true, "SE-", "SERAI 1-8", "")
MX_SERAI_API_DEVICE_IMPL(TSerai610_API, TSerai610_APIAInPort, "SERAI 6-10", false, "S610-", "SERAI 6-10",
                         "SERAI 6-10")
MX_SERAI_API_DEVICE_IMPL(TSerai812_API, TSerai812_APIAInPort, "SERAI 8-12", false, "S812-", "SERAI 8-12",
                         "SERAI 8-12")
#undef MX_SERAI_API_DEVICE_IMPL

void RegisterSeraiDevices()
{
    RegisterClass<TSerai18>();
    RegisterClass<TSerai610>();
    RegisterClass<TSerai812>();
    RegisterClass<TSerai18_API>();
    RegisterClass<TSerai610_API>();
    RegisterClass<TSerai812_API>();
    RegisterClass<TSerai812_USB>();
}

} // namespace mx
