/*
 * Polls two serial experiment interfaces without waiting for them. In each device Phase picks the
 * input port whose turn it is; a step with an empty output queue refreshes one output port and
 * then sends that input port's request, and a step that finds a received byte hands it to the same
 * port and passes the phase on. Outstanding, kept in the input port, stops further commands while
 * a reply is due. ClearPins puts phase and Outstanding back to the start, and SimStart calls it
 * before a run begins.
 */
#include "drivers/makers/compulab/compulab.h"
#include "drivers/makers/compulab/compulab_usb.h"

#include "core/registry.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TCompuLabDOutPort)
MX_CLASS_IMPL(TCompuLabDInPort)
MX_CLASS_IMPL(TCompuLabAInPort)
MX_CLASS_IMPL(TCompuLab)
MX_CLASS_IMPL(TSiosDOutPort)
MX_CLASS_IMPL(TSiosAOutPort)
MX_CLASS_IMPL(TSiosDInPort)
MX_CLASS_IMPL(TSiosAInPort)
MX_CLASS_IMPL(TSios)

namespace {

constexpr FixedLine kLine{TBaudRate::br19200, TParity::None, TDataBits::_8, TStopBits::_2};

AnsiString DigitalOutputsName()
{
    return LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
}
AnsiString DigitalInputsName()
{
    return LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
}
AnsiString AnalogInputsName()
{
    return LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
}

// True once both bytes went to the driver.
bool SendPair(TCate* port, std::uint8_t command, std::uint8_t data)
{
    // The data byte is tried only after its command byte was accepted, so it never goes out alone.
    return SendByte(port, command) && SendByte(port, data);
}

// Gives the pin a raw range of one byte, so the ports can pass reply and command bytes straight
// through the raw value; max is the voltage at the top of the pin's range.
void AddRawPin(TIOPort& port, const AnsiString& name, const AnsiString& label, Extended max)
{
    TPin& pin = port.AddPin(name, label, 0, max, true);
    pin.RawMin = 0;
    pin.RawMax = 255;
}

} // namespace

void ByteRequestPort::Request(TCate* port)
{
    // A request that did not leave (no port, a write that timed out) is not awaited: the turn asks again.
    if (!Outstanding)
        Outstanding = SendByte(port, RequestByte());
}

// Apply has to run while the port still names the channel that was asked for; the analogue ports
// move to their next channel inside it. With no byte read, the request stays outstanding and the
// channel stays put.
void ByteRequestPort::TakeReply(TCate* port)
{
    const int reply = ReceiveByte(port);
    if (reply < 0)
        return;
    Apply(std::uint8_t(reply));
    Outstanding = false;
}

// ---- CompuLAB ----------------------------------------------------------------------------------------------

void TCompuLabDOutPort::Create()
{
    inherited::Create();
    Name = DigitalOutputsName();
}

void TCompuLabDOutPort::MachEsJetzt()
{
    // Sent on each call whether or not the outputs changed, so a pair that failed is made good by
    // the next refresh.
    SendPair(comm.get(), 0x48, std::uint8_t(ReadWord16() & 0xFF));
}

void TCompuLabDInPort::Create()
{
    inherited::Create();
    Name = DigitalInputsName();
}

void TCompuLabDInPort::Apply(std::uint8_t reply)
{
    WriteWord16(reply);
}

void TCompuLabAInPort::Create()
{
    inherited::Create();
    Name = AnalogInputsName();
    FreePins();
    AddRawPin(*this, LangText("Analog A", "Analogue A", "Analogique A"), "AIA", 5.0L);
    AddRawPin(*this, LangText("Analog B", "Analogue B", "Analogique B"), "AIB", 5.0L);
    SetIsInput(true);
}

void TCompuLabAInPort::Apply(std::uint8_t reply)
{
    // ChannelA also chooses the request byte, and it flips only here: a request that has to be
    // repeated asks for the same channel, and each reply lands on the pin it was asked for. The
    // first reply goes to pin 1, "Analog B".
    Pin(ChannelA ? 0 : 1).SetRawValue(reply);
    ChannelA = !ChannelA;
}

void TCompuLab::Create()
{
    inherited::Create();
    Name = "CompuLAB-Interface";
    FreePorts();
    AddPort<TCompuLabDOutPort>();
    AddPort<TCompuLabDInPort>();
    AddPort<TCompuLabAInPort>();
    BuildFlatPinList();
    Phase = 1;
}

// Phase equals the index in Ports, so the casts hold only while Create adds the ports in its
// present order.
ByteRequestPort& TCompuLab::phasePort()
{
    if (Phase == 1)
        return static_cast<TCompuLabDInPort&>(*Ports[1]);
    return static_cast<TCompuLabAInPort&>(*Ports[2]);
}

void TCompuLab::MachEsJetzt()
{
    const auto port = SharedComPort();
    if (port->Port() == 0)
        return;
    ByteRequestPort& awaited = phasePort();
    if (port->OutQueCount() == 0) {
        // Outputs go out just ahead of a new request, not while a reply is due. From a fresh
        // device the line carries 0x48 and data, 0x40, then after the reply 0x48 and data, 0x3A
        // for channel B, and two replies later 0x3C for channel A.
        if (!awaited.Outstanding)
            Ports[0]->MachEsJetzt();
        awaited.Request(port.get());
    }
    if (port->InQueCount() >= 1) {
        awaited.TakeReply(port.get());
        Phase = Phase == 1 ? 2 : 1;
    }
}

void TCompuLab::ClearPins()
{
    Phase = 1;
    // A request left over from an earlier run would otherwise keep the next one from sending
    // anything. The cast to the concrete port is needed because ByteRequestPort is a separate
    // base, not part of TIOPort.
    static_cast<TCompuLabDInPort&>(*Ports[1]).Outstanding = false;
    static_cast<TCompuLabAInPort&>(*Ports[2]).Outstanding = false;
    inherited::ClearPins();
}

void TCompuLab::SimStart()
{
    ClearPins();
    inherited::SimStart();
}

void TCompuLab::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TCompuLab::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void TCompuLab::ConfigurePort()
{
    ConfigureFixedLine(*this, kLine);
}

// ---- SIOS --------------------------------------------------------------------------------------------------

void TSiosDOutPort::Create()
{
    inherited::Create();
    Name = DigitalOutputsName();
}

void TSiosDOutPort::MachEsJetzt()
{
    SendPair(comm.get(), 0x10, std::uint8_t(ReadWord16() & 0xFF));
}

// Writes zero straight to the interface, past the pins, so the next refresh sends the pin values
// again.
void TSiosDOutPort::ClearPins()
{
    SendPair(comm.get(), 0x10, 0x00);
}

void TSiosAOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    FreePins();
    AddRawPin(*this, LangText("Analog Ausgang A", "Analogue output A", "Sortie analogique A"), "AOA", 5.0L);
    AddRawPin(*this, LangText("Analog Ausgang B", "Analogue output B", "Sortie analogique B"), "AOB", 5.0L);
    SetIsInput(false);
}

void TSiosAOutPort::MachEsJetzt()
{
    if (ToggleA)
        SendPair(comm.get(), 0x40, std::uint8_t(Pin(0).GetRawValue()));
    else
        SendPair(comm.get(), 0x41, std::uint8_t(Pin(1).GetRawValue()));
    // The turn passes even when the pair was not sent; that channel is then refreshed at its next
    // turn, two calls later.
    ToggleA = !ToggleA;
}

void TSiosAOutPort::ClearPins()
{
    SendPair(comm.get(), 0x40, 0x00);
    SendPair(comm.get(), 0x41, 0x00);
}

void TSiosDInPort::Create()
{
    inherited::Create();
    Name = DigitalInputsName();
}

void TSiosDInPort::ClearPins()
{
    // Lets the port ask again after clearing, even if a reply was still due.
    Outstanding = false;
    TIOPort::ClearPins();
}

void TSiosDInPort::Apply(std::uint8_t reply)
{
    WriteWord16(reply);
}

void TSiosAInPort::Create()
{
    inherited::Create();
    Name = AnalogInputsName();
    FreePins();
    const char* letters = "ABCD";
    for (int k = 0; k < 4; ++k) {
        const std::string c(1, letters[k]);
        // Inputs A and B reach 5 V, C and D only 2.5 V, each over the same byte range.
        AddRawPin(*this,
                  LangText(("Analogeingang " + c).c_str(), ("Analogue input " + c).c_str(),
                           ("Entrée analogique " + c).c_str()),
                  "AI" + c, k < 2 ? 5.0L : 2.5L);
    }
    SetIsInput(true);
}

void TSiosAInPort::ClearPins()
{
    Outstanding = false;
    TIOPort::ClearPins();
}

void TSiosAInPort::Apply(std::uint8_t reply)
{
    // Channel still names the input that was requested (0x30 + Channel). It advances after the
    // value is stored and wraps from 3 to 0.
    Pin(Channel).SetRawValue(reply);
    Channel = (Channel + 1) % 4;
}

void TSios::Create()
{
    inherited::Create();
    Name = "SIOS-Interface";
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<TSiosDOutPort>();
    AddPort<TSiosAOutPort>();
    AddPort<TSiosDInPort>();
    AddPort<TSiosAInPort>();
    BuildFlatPinList();
    Phase = 2;
    AnalogTurn = false;
}

// As in CompuLAB, Phase is the index in Ports: 2 for the digital inputs, 3 for the analogue ones.
ByteRequestPort& TSios::phasePort()
{
    if (Phase == 2)
        return static_cast<TSiosDInPort&>(*Ports[2]);
    return static_cast<TSiosAInPort&>(*Ports[3]);
}

void TSios::MachEsJetzt()
{
    const auto port = SharedComPort();
    if (port->Port() == 0)
        return;
    ByteRequestPort& awaited = phasePort();
    if (port->OutQueCount() == 0) {
        // The turn passes to the other outputs only once these were sent: with prompt replies a turn flipped in
        // every step would never reach the analogue outputs.
        if (!awaited.Outstanding) {
            // From a fresh device, with every request answered, the output turns run digital,
            // analogue B, digital, analogue A, so each analogue output is refreshed on every
            // fourth turn. The requests beside them are 0x20, 0x30, 0x20, 0x31.
            Ports[AnalogTurn ? 1 : 0]->MachEsJetzt();
            AnalogTurn = !AnalogTurn;
        }
        awaited.Request(port.get());
    }
    if (port->InQueCount() >= 1) {
        awaited.TakeReply(port.get());
        Phase = Phase == 2 ? 3 : 2;
    }
}

void TSios::ClearPins()
{
    Phase = 2;
    AnalogTurn = false;
    static_cast<TSiosDInPort&>(*Ports[2]).Outstanding = false;
    static_cast<TSiosAInPort&>(*Ports[3]).Outstanding = false;
    inherited::ClearPins();
}

void TSios::SimStart()
{
    ClearPins();
    inherited::SimStart();
}

void TSios::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TSios::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void TSios::ConfigurePort()
{
    ConfigureFixedLine(*this, kLine);
}

void RegisterCompuLabDevices()
{
    RegisterClass<TCompuLab>();
    RegisterClass<TSios>();
    // The USB model has no registration function of its own here; it is registered along with the
    // serial ones.
    RegisterClass<TCompulab_USB>();
}

} // namespace mx
