/*
 * Drives four kinds of serial modules, each with a fixed line setting and a shared COM port that a
 * step uses only while the device runs and the port is open. Two output modules share
 * SendOnChange, which compares the output byte with the record of what was last written. The AD210
 * is a small state machine that either sends or receives in a step, while the RD30 asks for all
 * inputs once at run start and afterwards only listens for change reports. In each stored record
 * the common box part comes first, then the module's own integers, read in the order they were
 * written.
 */
#include "drivers/makers/ak_modulbus/ak_modulbus.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/property_page.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/serial/serial_box.h"
#include "platform/clock.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TAD210AInPort)
MX_CLASS_IMPL(TAD210DigitalPort)
MX_CLASS_IMPL(TWR64DigitalPort)
MX_CLASS_IMPL(TRD30DigitalPort)
MX_CLASS_IMPL(TRelIntDigitalPort)
MX_CLASS_IMPL(TAD210)
MX_CLASS_IMPL(TWR64)
MX_CLASS_IMPL(TRelInt)
MX_CLASS_IMPL(TRD30)

namespace {

constexpr FixedLine kAd210Line{TBaudRate::br38400, TParity::None, TDataBits::_8, TStopBits::_1};
constexpr FixedLine kModuleLine{TBaudRate::br9600, TParity::None, TDataBits::_8, TStopBits::_1};
constexpr FixedLine kRelIntLine{TBaudRate::br9600, TParity::None, TDataBits::_8, TStopBits::_2};
constexpr int kRd30Inputs = 30;

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The open shared port of a running device, or nullptr.
TCate* OpenPort(TSerialInterface& device)
{
    // The returned pointer is borrowed: the local holder ends with this function, so callers use
    // the pointer within the current step and do not keep it.
    if (!device.Running)
        return nullptr;
    auto port = device.SharedComPort();
    return port && port->IsOpen() ? port.get() : nullptr;
}

// Writes the frame when the output byte of `outputs` has not reached the module yet (run start, a change, a
// write that timed out or found the port closed).
void SendOnChange(TSerialInterface& device, const TIOPort& outputs, SentRecord<std::uint8_t>& sent,
                  const std::function<std::string(std::uint8_t)>& frame)
{
    TCate* port = OpenPort(device);
    if (!port)
        return;
    // The callback's result decides whether the byte counts as sent. A frame written only in part
    // gives false and stays due.
    sent.Update(std::uint8_t(outputs.ReadWord16() & 0xFF), [&](std::uint8_t b) {
        const std::string bytes = frame(b);
        return port->Write(bytes) == int(bytes.size());
    });
}

void AddAddressRows(TSerialInterface& device, std::int32_t& deviceNumber)
{
    // Uses Dialog without a check; both callers test it first.
    device.Dialog->AddCaptionRow(Translate("Adresse"));
    device.Dialog->AddSpinRow(TranslateU("Gerät"), deviceNumber, 1, 255, 120);
}

// `first` only shifts the numbers in the names: the WR64 gets D0 to D7, the relay interface REL1
// to REL8, on pins 0 to 7 in both cases.
void EightPins(TIOPort& port, const std::string& prefix, int first)
{
    port.FreePins();
    for (int i = 0; i < 8; ++i) {
        const std::string n = prefix + std::to_string(i + first);
        port.AddPin(n, n, 0, kHigh, false);
    }
}

} // namespace

std::uint8_t Ad210PwmByte(Extended value)
{
    // Both bounds are tested before the cast to a byte, which would otherwise turn 256 into 0. So
    // -3 gives 0, 300 gives 255 and 99.7 gives 100.
    if (value < 0)
        return 0;
    if (value > 255)
        return 255;
    return std::uint8_t(RoundEven(value));
}

// ---- ports ------------------------------------------------------------------------------------------------

void TAD210AInPort::Create()
{
    inherited::Create();
    Name = "ADC";
    FreePins();
    for (int n = 1; n <= 2; ++n) {
        // The upper end is the largest raw value times the step used in receive(): 1023 * 0.03 =
        // 30.69.
        TPin& pin = AddPin("ADC " + std::to_string(n), "A" + std::to_string(n), 0, 30.69L, false);
        pin.RawMin = 0;
        pin.RawMax = 1023;
    }
    SetIsInput(true);
}

void TAD210DigitalPort::Create()
{
    inherited::Create();
    Name = "DOUT";
    FreePins();
    AddPin("PWM [0..255]", "D1", 0, 255, false);
    SetIsInput(false);
}

void TWR64DigitalPort::Create()
{
    inherited::Create();
    Name = "DOUT";
    EightPins(*this, "D", 0);
    SetIsInput(false);
}

void TRelIntDigitalPort::Create()
{
    inherited::Create();
    Name = "REL";
    EightPins(*this, "REL", 1);
    SetIsInput(false);
}

void TRD30DigitalPort::Create()
{
    inherited::Create();
    Name = "DIN";
    FreePins();
    for (int n = 1; n <= kRd30Inputs; ++n)
        AddPin("D" + std::to_string(n), "D" + std::to_string(n), 0, kHigh, false);
    SetIsInput(true);
}

// ---- AD210 ------------------------------------------------------------------------------------------------

void TAD210::Create()
{
    inherited::Create();
    Name = "AD210";
    FreePorts();
    AddPort<TAD210AInPort>();
    AddPort<TAD210DigitalPort>();
    BuildFlatPinList();
}

void TAD210::ConfigurePort()
{
    ConfigureFixedLine(*this, kAd210Line);
}

void TAD210::SimStart()
{
    Reply.clear();
    inherited::SimStart();
    if (auto port = SharedComPort(); port->IsOpen()) {
        // Whatever arrives in the first half second is thrown away, so the first two bytes read
        // later belong to the first request.
        Pause(500);
        port->PurgeIn();
        port->PurgeOut();
    }
    Waiting = false;
    // Each run begins with the PWM byte, before either input is asked for.
    State = 64;
}

// One step does one thing, a send or the read of a single byte. A full cycle therefore takes at
// least seven steps: one for the PWM pair, then three for each input (request, high byte, low
// byte).
void TAD210::MachEsJetzt()
{
    TCate* port = OpenPort(*this);
    if (!port)
        return;
    const std::uint32_t now = GetClock().TickCount();
    if (!Waiting)
        sendCommand(*port, now);
    else
        receive(*port);
}

void TAD210::sendCommand(TCate& port, std::uint32_t now)
{
    // After a wrap of the tick counter the stamp would lie in the future and block sending for a
    // long time; it is pulled back to now, and the delay starts over.
    if (now < LastCommandTick)
        LastCommandTick = now;
    // A negative delay, as a stored record could hold, counts as 0.
    if (now < LastCommandTick + std::uint32_t(std::max(RequestDelay, 0)))
        return;
    // Stamped before the write, so a failed attempt also waits the full delay before it is
    // repeated.
    LastCommandTick = now;
    // A command that did not leave (the write timed out) goes again at the next turn; only a request that left
    // is awaited.
    if (State == 64) {
        // Both bytes must leave before the state moves on; otherwise the pair is sent again. No
        // answer is awaited here, so Waiting stays false.
        if (SendByte(&port, 64) && SendByte(&port, Ad210PwmByte(Ports[1]->Pin(0).GetValue())))
            State = 58;
        return;
    }
    if (!SendByte(&port, State))
        return;
    Waiting = true;
    Reply.clear();
}

void TAD210::receive(TCate& port)
{
    const int byte = ReceiveByte(&port);
    if (byte < 0)
        return;
    Reply += char(byte);
    if (Reply.size() < 2)
        return;
    // High byte first; the casts keep bytes from 128 up from turning negative where char is
    // signed. The reply 02 00 is 512 and shows as 15.36.
    const int raw = std::uint8_t(Reply[0]) * 256 + std::uint8_t(Reply[1]);
    Ports[0]->Pin(State == 58 ? 0 : 1).SetValue(raw * 0.03L);
    // Input 1 is followed by input 2, and input 2 by the next PWM pair. The state changes only
    // after the value went to its pin, because the state alone tells which input the answer
    // belongs to.
    State = State == 58 ? 59 : 64;
    Reply.clear();
    Waiting = false;
}

void TAD210::getKonfigData()
{
    inherited::getKonfigData();
    if (!Dialog)
        return;
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", RequestDelay, 0, 5300, 120);
}

void TAD210::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
    w.WriteInteger(RequestDelay);
}

void TAD210::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
    RequestDelay = r.ReadInteger();
}

// ---- WR64 and relay interface -----------------------------------------------------------------------------

void TWR64::Create()
{
    inherited::Create();
    Name = "WR64";
    FreePorts();
    AddPort<TWR64DigitalPort>();
    BuildFlatPinList();
}

void TWR64::ConfigurePort()
{
    ConfigureFixedLine(*this, kModuleLine);
}

void TWR64::SimStart()
{
    inherited::SimStart();
    if (auto port = SharedComPort(); port->IsOpen()) {
        port->PurgeIn();
        port->PurgeOut();
    }
    Sent.Forget(); // the first step sends
}

void TWR64::MachEsJetzt()
{
    // Device 1, group 1 and the output byte 5 give the frame 01 01 05. The spin rows keep the
    // number within 1..255 and the group within 1..8, so both fit one byte.
    SendOnChange(*this, *Ports[0], Sent, [this](std::uint8_t b) {
        return std::string{char(DeviceNumber), char(Group), char(b)};
    });
}

void TWR64::getKonfigData()
{
    inherited::getKonfigData();
    if (!Dialog)
        return;
    AddAddressRows(*this, DeviceNumber);
    Dialog->AddSpinRow(Translate("Gruppe"), Group, 1, 8, 120);
}

void TWR64::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
    w.WriteInteger(DeviceNumber);
    w.WriteInteger(Group);
}

void TWR64::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
    DeviceNumber = r.ReadInteger();
    Group = r.ReadInteger();
}

void TRelInt::Create()
{
    inherited::Create();
    Name = "RelInt";
    FreePorts();
    AddPort<TRelIntDigitalPort>();
    BuildFlatPinList();
}

void TRelInt::ConfigurePort()
{
    ConfigureFixedLine(*this, kRelIntLine);
}

void TRelInt::SimStart()
{
    inherited::SimStart();
    Sent.Forget(); // the first step sends
}

void TRelInt::MachEsJetzt()
{
    SendOnChange(*this, *Ports[0], Sent, [this](std::uint8_t b) {
        // The brace list sets the length to five, so the closing zero byte is part of the string
        // and is written too.
        return std::string{char(27), char(DeviceNumber), char(64), char(b), char(0)};
    });
}

void TRelInt::getKonfigData()
{
    inherited::getKonfigData();
    if (Dialog)
        AddAddressRows(*this, DeviceNumber);
}

void TRelInt::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
    w.WriteInteger(DeviceNumber);
}

void TRelInt::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
    DeviceNumber = r.ReadInteger();
}

// ---- RD30 -------------------------------------------------------------------------------------------------

void TRD30::Create()
{
    inherited::Create();
    Name = "RD30";
    FreePorts();
    AddPort<TRD30DigitalPort>();
    BuildFlatPinList();
}

void TRD30::ConfigurePort()
{
    ConfigureFixedLine(*this, kModuleLine);
}

void TRD30::SimStart()
{
    inherited::SimStart();
    // The state request runs with the device held stopped, so no step reads the reports meanwhile.
    Running = false;
    if (auto port = SharedComPort(); port->IsOpen()) {
        // Old bytes must go first, since the four answer bytes are told apart only by their
        // position.
        port->PurgeIn();
        port->PurgeOut();
        Pause(100);
        for (std::uint8_t request : {32, 33, 34, 35})
            SendByte(port.get(), request);
        Pause(1000);
        if (port->InQueCount() >= 4) {
            std::uint8_t b[4] = {};
            if (port->Read(b, 4) == 4) {
                // Four bytes, lowest inputs first, give 8 + 8 + 8 + 6 = 30 bits; the mask drops
                // the two spare bits of the last byte. A second byte of 0x02 sets bit 9, which is
                // the pin D10.
                const std::uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3] & 63) << 24);
                for (int k = 0; k < kRd30Inputs; ++k)
                    Ports[0]->Pin(k).SetLogic((bits >> k) & 1);
            }
        }
    }
    Running = true;
}

// The low five bits name the input and bit 7 gives its new state: 0x85 sets input 5, 0x45 clears
// it. With both state bits set, bit 7 wins.
void TRD30::ApplyReport(std::uint8_t report)
{
    if ((report & 0xC0) == 0)
        return;
    const int input = report & 31;
    if (input < 1 || input > kRd30Inputs)
        return;
    Ports[0]->Pin(input - 1).SetLogic(report & 0x80);
}

void TRD30::MachEsJetzt()
{
    TCate* port = OpenPort(*this);
    if (!port)
        return;
    // Empties the queue in one step, so of several reports for one input the last one stays on the
    // pin.
    for (int byte = ReceiveByte(port); byte >= 0; byte = ReceiveByte(port))
        ApplyReport(std::uint8_t(byte));
}

void TRD30::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TRD30::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void RegisterAkModulBusDevices()
{
    RegisterClass<TAD210>();
    RegisterClass<TWR64>();
    RegisterClass<TRD30>();
    RegisterClass<TRelInt>();
}

} // namespace mx
