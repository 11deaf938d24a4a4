/*
 * Runs a request-and-answer exchange over a shared serial line and spreads each answer over pins.
 * The device's MachEsJetzt paces it: it drops a queue that is out of step, lets a motor port write
 * the request, then reads one answer and passes the analogue value to the last port. The Extension
 * variant replaces only the request, the answer layout and the two size limits, so the pacing
 * stays in one place. Port accessors cast by position, so the order in which Create adds ports is
 * part of the contract.
 */
#include "drivers/makers/fischertechnik/ft_intelligent.h"

#include <utility>

#include "io/serial/serial_box.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TFT_IntelligentDOutPort)
MX_CLASS_IMPL(TFT_IntelligentExtensionDOutPort)
MX_CLASS_IMPL(TFT_IntelligentDInPort)
MX_CLASS_IMPL(TFT_IntelligentExtensionDInPort)
MX_CLASS_IMPL(TFT_IntelligentAInPort)
MX_CLASS_IMPL(TFT_Intelligent)
MX_CLASS_IMPL(TFT_IntelligentExtension)

namespace {
// Compared with <=, so a new exchange starts 21 ms after the last one at the earliest.
constexpr std::uint32_t kExchangeMs = 20;
} // namespace

// ---- motor ports

void TFT_IntelligentDOutPort::Create()
{
    inherited::Create();
    Name = LangText("Motorausgänge", "Motor outputs", "Sorties moteurs");
    buildPins(1, "Motor ");
}

// Pins go in pairs, left before right, because MotorByte takes bit i from pin i: firstMotor 5
// gives M5L as bit 0, M5R as bit 1 and M8R as bit 7.
void TFT_IntelligentDOutPort::buildPins(int firstMotor, const char* frenchMotor)
{
    // The Extension's Create has already run the base Create, so the pins M1..M4 must go before
    // M5..M8 are added.
    FreePins();
    for (int k = firstMotor; k < firstMotor + 4; ++k) {
        const std::string n = std::to_string(k);
        AddPin(LangText(("Motor " + n + " links").c_str(), ("Motor " + n + " left").c_str(),
                        (frenchMotor + n + " gauche").c_str()),
               "M" + n + "L", 0, kHigh, false);
        AddPin(LangText(("Motor " + n + " rechts").c_str(), ("Motor " + n + " right").c_str(),
                        (frenchMotor + n + " droite").c_str()),
               "M" + n + "R", 0, kHigh, false);
    }
    SetIsInput(false);
}

// Answers the new command. A Command that is neither a nor b becomes a, so starting at 0xC5 the
// first request carries 0xC9.
std::uint8_t TFT_IntelligentDOutPort::toggle(std::uint8_t a, std::uint8_t b)
{
    Command = Command == a ? b : a;
    return Command;
}

void TFT_IntelligentDOutPort::MachEsJetzt()
{
    // The command toggles even when comm is null and nothing is written.
    const std::uint8_t request[2] = {toggle(0xC5, 0xC9), MotorByte()};
    if (comm)
        comm->Write(request, 2);
}

void TFT_IntelligentExtensionDOutPort::Create()
{
    inherited::Create();
    Name = LangText("Motorausgänge (Extension)", "Motor outputs (Extension)", "Sorties moteurs (Extension)");
    buildPins(5, "Moteur ");
    // Replaces the inherited 0xC5, so that the first toggle yields 0xCA and the pair alternates
    // from there.
    Command = 0xC6;
}

void TFT_IntelligentExtensionDOutPort::MachEsJetzt()
{
    const std::uint8_t request[3] = {toggle(0xC6, 0xCA), MainByte, MotorByte()};
    if (comm)
        comm->Write(request, 3);
}

// ---- input ports

void TFT_IntelligentDInPort::Create()
{
    inherited::Create();
    Name = LangText("Digital-Eingänge", "Digital inputs", "Entrées digitales");
    buildPins(1);
}

void TFT_IntelligentDInPort::buildPins(int first)
{
    FreePins();
    for (int n = first; n < first + 8; ++n)
        AddPin(LangText("Digitaleingang E", "Digital input E", "Entrée digitale E") + std::to_string(n),
               "E" + std::to_string(n), 0, kHigh, false);
    SetIsInput(true);
}

void TFT_IntelligentDInPort::TakeByte(std::uint8_t bits)
{
    for (int i = 0; i < 8; ++i)
        Pin(i).SetValue(bits & (1u << i) ? kHigh : kLow);
    // The stamp of the pin written last is copied to all eight, so inputs from one byte never
    // differ in time. Bits 0x05 set the first and third pin high and the other six low.
    const std::int64_t stamp = Pin(7).TimeStamp;
    for (int i = 0; i < 8; ++i)
        Pin(i).TimeStamp = stamp;
}

void TFT_IntelligentExtensionDInPort::Create()
{
    inherited::Create();
    Name = LangText("Digitaleingänge (Extension)", "Digital inputs (Extension)",
                    "Entrées digitales (Extension)");
    buildPins(9);
}

void TFT_IntelligentAInPort::Create()
{
    inherited::Create();
    Name = LangText("Analog-Eingänge", "Analogue inputs", "Entrées analogiques");
    FreePins();
    TPin& ex =
        AddPin(LangText("Analog EX [%]", "Analogue EX [%]", "Analogique EX [%]"), "EX", 0, 100.0L, true);
    TPin& ey =
        AddPin(LangText("Analog EY [%]", "Analogue EY [%]", "Analogique EY [%]"), "EY", 0, 100.0L, true);
    // Both references are used after the second AddPin, so this relies on pins keeping their
    // address while others are added.
    for (TPin* pin : {&ex, &ey}) {
        pin->RawMin = 0;
        pin->RawMax = 1024;
    }
    SetIsInput(true);
}

void TFT_IntelligentAInPort::MachEsJetzt()
{
    // Pin 0 is EX and pin 1 is EY, in the order Create adds them. One call refreshes one of them;
    // the other keeps its previous value.
    Pin(Command == 0xC5 || Command == 0xCA ? 1 : 0).SetRawValue(Value);
}

// ---- the interface alone

void TFT_Intelligent::Create()
{
    inherited::Create();
    Name = "ft-Intelligent Interface";
    GeneralHelpTopic = true;
    FreePorts();
    // MotorPort and InputPort cast Ports[0] and Ports[1], and AnalogPort casts the last port;
    // another order here would make those casts wrong.
    AddPort<TFT_IntelligentDOutPort>();
    AddPort<TFT_IntelligentDInPort>();
    AddPort<TFT_IntelligentAInPort>();
    BuildFlatPinList();
    UpdatePorts();
}

void TFT_Intelligent::ConfigurePort()
{
    ApplyFixedLine(*SharedComPort(), FixedLine{}); // 9600 baud, 8N1; the port number stays
}

void TFT_Intelligent::SimStart()
{
    ClearPins();
    inherited::SimStart();
    // A stamp left from an earlier run would look older than 100 ms and purge the queue at the
    // first partial answer.
    m_partialSince.reset();
}

void TFT_Intelligent::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TFT_Intelligent::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

// Judges by the remainder: 4 queued bytes with 3-byte answers leave 1. The first partial count
// only notes the time; noted at 1000, it still answers false at 1100 and true from 1101. A whole
// count, including an empty queue, clears the note.
bool TFT_Intelligent::answersOutOfStep(TCate& port, std::uint32_t now)
{
    // At an exchange the previous request's answer has had 20 ms or more to arrive whole.
    if (port.InQueCount() % answerSize() == 0) {
        m_partialSince.reset();
        return false;
    }
    if (!m_partialSince) {
        m_partialSince = now;
        return false;
    }
    if (now - *m_partialSince <= kFtResyncMs)
        return false;
    m_partialSince.reset();
    return true;
}

void TFT_Intelligent::MachEsJetzt()
{
    const auto port = SharedComPort();
    if (port->Port() == 0 || !port->IsOpen())
        return;
    const std::uint32_t now = GetClock().TickCount();
    // Unsigned subtraction keeps the distance right when the tick count wraps to 0.
    if (now - LastExchange <= kExchangeMs)
        return;
    LastExchange = now;
    // Purging comes before the new request, so the answer to that request is not thrown away with
    // the old bytes.
    if (answersOutOfStep(*port, now))
        port->PurgeIn();
    // While an earlier request is still waiting to go out nothing is sent, and the command does
    // not toggle either.
    if (port->OutQueCount() == 0)
        sendRequest();
    // The interface alone reads from 3 queued bytes on. With the Extension the limit equals the
    // answer size, so one whole answer of 4 bytes stays queued until a fifth byte arrives.
    if (port->InQueCount() <= readLimit())
        return;
    std::uint8_t answer[4] = {};
    if (port->Read(answer, answerSize()) != answerSize())
        return;
    // Must run before the analogue port is filled, since it sets InputPort().Analog.
    const std::uint8_t command = takeAnswer(answer);
    TFT_IntelligentAInPort& analog = AnalogPort();
    analog.Value = InputPort().Analog;
    analog.Command = command;
    analog.MachEsJetzt();
}

void TFT_Intelligent::sendRequest()
{
    MotorPort().MachEsJetzt();
}

std::uint8_t TFT_Intelligent::takeAnswer(const std::uint8_t* answer)
{
    TFT_IntelligentDInPort& inputs = InputPort();
    inputs.TakeByte(answer[0]);
    // High byte first: 0x02 and 0x10 give 0x0210, which is 528.
    inputs.Analog = std::uint16_t(answer[1] << 8 | answer[2]);
    return MotorPort().Command;
}

// ---- with the Extension

void TFT_IntelligentExtension::Create()
{
    inherited::Create();
    Name = "ft-Interface + Extension";
    AddPort<TFT_IntelligentExtensionDOutPort>();
    AddPort<TFT_IntelligentExtensionDInPort>();
    // The base added motors, inputs and analogue as 0 to 2, and the Extension's motors and inputs
    // follow as 3 and 4. The swap puts the Extension inputs at 2 and the analogue port last, where
    // the accessors expect them.
    std::swap(Ports[2], Ports[4]);
    BuildFlatPinList();
    UpdatePorts();
}

void TFT_IntelligentExtension::sendRequest()
{
    TFT_IntelligentExtensionDOutPort& extension = ExtensionMotorPort();
    // MainByte must be set before the write. The main motor port only supplies its bits here; its
    // own command neither toggles nor goes out.
    extension.MainByte = MotorPort().MotorByte();
    extension.MachEsJetzt();
}

std::uint8_t TFT_IntelligentExtension::takeAnswer(const std::uint8_t* answer)
{
    TFT_IntelligentExtensionDInPort& extension = ExtensionInputPort();
    // Layout of the four bytes: main inputs, Extension inputs, then the analogue value, high byte
    // first.
    extension.FirstByte = answer[0];
    extension.TakeByte(answer[1]);
    InputPort().TakeByte(answer[0]);
    InputPort().Analog = std::uint16_t(answer[2] << 8 | answer[3]);
    extension.Analog = InputPort().Analog;
    return ExtensionMotorPort().Command;
}

} // namespace mx
