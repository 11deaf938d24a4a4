/*
 * Runs the Rotan3 module over a serial port or UDP, one command and one reply at a time. A step
 * turns pin changes into a 5-byte command, keeps it in the shared RotanState as the command in
 * flight and sends it; a later step reads the reply into the pins. Confirmed or Lost then settles
 * the command, so a byte counts as sent only once the reply has come. SimStart has to run before
 * the steps, because it clears edges, records and pending commands. The two devices differ in
 * pacing and in how they collect the edges of the reset and load pins.
 */
#include "net/corvel/rotan3.h"

#include <exception>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "net/corvel/portix18.h"
#include "platform/clock.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TZetrix_RotanCounterPort)
MX_CLASS_IMPL(TZetrix_RotanDigitalPort)
MX_CLASS_IMPL(TZetrix_Rotan3_NETCounterPort)
MX_CLASS_IMPL(TZetrix_Rotan3_NETDigitalPort)
MX_CLASS_IMPL(TZetrix_Rotan)
MX_CLASS_IMPL(TZetrix_Rotan3_NET)

namespace {

constexpr int kStartDelayMs = 100;
// Waited at the end of a network step that sent a request or handled a reply; a step that finds
// nothing due returns before it.
constexpr int kStepPauseMs = 20;
const char* const kCounterNames[kRotanCounters] = {"CN1", "CN2", "CN3", "Z1", "Z2", "Z3"};

// The pins are added in the order of RotanCounterPin, since counterPin finds them by index. Load
// and reset names repeat for the two counter groups: k = 4 is Z2 and gets "|LD2" and "|RST2", as
// CN2 does at k = 1.
void buildCounterPort(TIOPort& port, int k)
{
    const AnsiString x = kCounterNames[k];
    const AnsiString n = std::to_string(k % 3 + 1);
    port.FreePins();
    port.Name = "Counter " + x;
    port.SetIsInput(false);
    port.AddPin("Count " + x + " (read)", x, 0, kHigh, false).IsOutput = false;
    port.AddPin("Count " + x + " (write)", x, 0, kHigh, false).IsOutput = true;
    port.AddPin("Load " + x, "|LD" + n, 0, kHigh, false).IsOutput = true;
    port.AddPin("Reset " + x, "|RST" + n, 0, kHigh, false).IsOutput = true;
}

// The order of the AddPort calls gives the RotanPort indexes: counters 0..5, inputs B, C, D 6..8,
// D's outputs ('J') 9 and D's directions ('M') 10. Another order would make the fixed indexes
// point to the wrong ports.
template <class Counter, class Digital> void addRotanPorts(TIOInterface& device)
{
    device.FreePorts();
    for (int k = 0; k < kRotanCounters; ++k)
        buildCounterPort(*device.AddPort<Counter>(), k);
    for (char code : {'B', 'C', 'D', 'J', 'M'})
        BuildPortixCodePort(*device.AddPort<Digital>(), code);
    // ChangedByte reads this pin at index 6, so it has to follow the six line pins of the port.
    TPin& freq = device.Ports.at(kRotanWriteD)->AddPin("FREQ D6", "FREQ", 0, 255, false);
    freq.DriverFlags[2] = 0;
    device.OutputCount = 0;
    device.BuildFlatPinList();
    device.UpdatePorts();
}

TPin* counterPin(TIOInterface& device, int k, int pin)
{
    return PinAt(*device.Ports.at(std::size_t(kRotanCounter1 + k)), pin);
}

// The step through a signed 64-bit value lets negative counts wrap to two's complement: -1 becomes
// 0xFFFFFFFF. A missing pin loads 0.
std::uint32_t loadValue(TIOInterface& device, int k)
{
    const TPin* pin = counterPin(device, k, kCountWrite);
    return pin ? std::uint32_t(std::int64_t(RoundEven(pin->GetValue()))) : 0;
}

} // namespace

// Example: 'G' with 1000 (0x3E8) gives 'G', 0xE8, 0x03, 0, 0.
std::array<std::uint8_t, 5> RotanCommand(char letter, std::uint32_t argument)
{
    return {std::uint8_t(letter), std::uint8_t(argument & 0xFF), std::uint8_t((argument >> 8) & 0xFF),
            std::uint8_t((argument >> 16) & 0xFF), std::uint8_t((argument >> 24) & 0xFF)};
}

// Gives one byte per call, direction before outputs before frequency, so three changes take three
// exchanges. It leaves the records alone: until Confirmed runs, the same byte is offered again.
std::optional<RotanCommandBytes> RotanState::ChangedByte(TIOInterface& device) const
{
    // The six direction pins move to bits 2..7 and are complemented, so bits 0 and 1 are always
    // set. With only the first pin high, 0x01 becomes 0x04 and then 0xFB.
    const std::uint8_t direction =
        std::uint8_t(~((device.Ports.at(kRotanDirD)->ReadWord16() & 0x3F) << 2) & 0xFF);
    if (sentDirection.Differs(direction))
        return RotanCommand('Z', direction);
    // Same shift without the complement: all six pins high give 0xFC. The mask keeps bits beyond
    // the six lines out.
    const std::uint8_t output = std::uint8_t(((device.Ports.at(kRotanWriteD)->ReadWord16() & 0x3F) << 2) & 0xFF);
    if (sentOutput.Differs(output))
        return RotanCommand('Y', output);
    const TPin* freqPin = PinAt(*device.Ports.at(kRotanWriteD), 6);
    // Only the low 8 bits are kept, so 255 is the largest value that gets through unchanged; 256
    // would be sent as 0.
    const std::uint8_t freq = freqPin ? std::uint8_t(RoundEven(freqPin->GetValue()) & 0xFF) : 0;
    if (sentFreq.Differs(freq))
        return RotanCommand('X', freq);
    return std::nullopt;
}

// Feeding the edge also stores the pin's present level, so a falling edge is reported to one call
// only and the caller must act on it or latch it.
bool RotanState::Fell(TIOInterface& device, int k, bool reset)
{
    const TPin* pin = counterPin(device, k, reset ? kCountReset : kCountLoad);
    RunEdge& e = (reset ? resetEdges : loadEdges)[std::size_t(k)];
    return pin && e.Feed(pin->IsHigh()) == RunEdge::Falling;
}

// Records the value that was sent, not the pins' present one. If 'Y' went out with 0x04 and the
// outputs are 0x0C by the time of the reply, 0x04 is recorded and ChangedByte sends 0x0C next.
// Resets, loads and polls have no record and are just cleared.
void RotanState::Confirmed()
{
    if (!inFlight)
        return;
    const std::uint8_t value = (*inFlight)[1];
    switch (char((*inFlight)[0])) {
    case 'Z':
        sentDirection.Took(value);
        break;
    case 'Y':
        sentOutput.Took(value);
        break;
    case 'X':
        sentFreq.Took(value);
        break;
    default:
        break;
    }
    inFlight.reset();
}

void RotanState::Lost()
{
    if (inFlight) {
        const char letter = char((*inFlight)[0]);
        // Only resets and loads need a copy, as their edge is already used up. 'X', 'Y' and 'Z'
        // are built anew from the pins once their records are forgotten, and a lost poll needs no
        // repeat.
        if (letter >= 'A' && letter <= 'L')
            retry = inFlight;
    }
    inFlight.reset();
    sentFreq.Forget();
    sentOutput.Forget();
    sentDirection.Forget();
}

// Layout of the 21 bytes: inputs at 0..2, three 32-bit counters at 3..14, three 16-bit counters at
// 15..20, low byte first. The caller must have received all of them, since the length is not
// checked here.
void RotanState::ApplyReply(TIOInterface& device, const std::uint8_t* r) const
{
    for (int k = 0; k < kRotanCounters; ++k) {
        TPin* pin = counterPin(device, k, kCountRead);
        if (!pin)
            continue;
        if (k < 3) {
            const std::uint8_t* b = r + 3 + 4 * k;
            // The bytes are joined unsigned and then read as signed, so a counter turned back
            // below zero shows a negative count: four bytes 0xFF give -1.
            pin->SetValue(Extended(std::int32_t(std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) |
                                                (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24))));
        } else {
            const std::uint8_t* b = r + 15 + 2 * (k - 3);
            pin->SetValue(Extended(std::int16_t(std::uint16_t(b[0] | (b[1] << 8)))));
        }
    }
    ApplyPortixInputs(*device.Ports.at(kRotanReadB), *device.Ports.at(kRotanReadB + 1),
                      *device.Ports.at(kRotanReadB + 2), r);
}

void RotanState::Restart()
{
    sentFreq.Forget();
    sentOutput.Forget();
    sentDirection.Forget();
    for (RunEdge& e : resetEdges)
        e.Reset();
    for (RunEdge& e : loadEdges)
        e.Reset();
    inFlight.reset();
    retry.reset();
}

// ---- USB ----------------------------------------------------------------------------------------------------

void TZetrix_Rotan::Create()
{
    inherited::Create();
    Name = "Pondra / Rotan3";
    addRotanPorts<TZetrix_RotanCounterPort, TZetrix_RotanDigitalPort>(*this);
}

void TZetrix_Rotan::ConfigurePort()
{
    ConfigurePondraLine(*SharedComPort());
}

void TZetrix_Rotan::getKonfigData()
{
    inherited::getKonfigData();
    if (!Dialog)
        return;
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", RequestDelay, 0, 5300, 120);
}

// Calls TIOInterface directly, not the serial base class, and writes the port number itself. The
// order base data, port byte, delay must match readFromStream.
void TZetrix_Rotan::writeToStream(TWriter& w)
{
    TIOInterface::writeToStream(w);
    WriteComByte(w, ComNumber());
    w.WriteInteger(std::int32_t(RequestDelay));
}

void TZetrix_Rotan::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    const int com = ReadComByte(r);
    RequestDelay = r.ReadInteger();
    SelectComPort(com);
    UpdatePorts();
}

void TZetrix_Rotan::SimStart()
{
    inherited::SimStart();
    Waiting = false;
    State.Restart();
    LastPoll = kCorvelDueNow;
    SettlePondraPort(*SharedComPort());
}

// One exchange spans several steps: while a reply is awaited, nothing new is sent. RequestDelay
// holds back polls only; resets, loads and changed bytes go out in the first free step.
void TZetrix_Rotan::MachEsJetzt()
{
    const auto port = SharedComPort();
    if (!Running || !port->IsOpen())
        return;
    const std::uint32_t now = GetClock().TickCount();
    if (Waiting) {
        // Reads only once the whole reply has arrived, so a partial one stays in the queue for a
        // later step.
        if (port->InQueCount() >= kRotanReplySize) {
            std::array<std::uint8_t, kRotanReplySize> reply{};
            if (port->Read(reply.data(), kRotanReplySize) == kRotanReplySize) {
                State.ApplyReply(*this, reply.data());
                State.Confirmed();
            } else {
                State.Lost();
            }
            Waiting = false;
        } else if (std::uint32_t(now - m_sentTick) >= kReplyTimeoutMs) {
            // Drops the part of the reply that did arrive, or it would be taken for the start of
            // the next one. The unsigned difference above stays right when the tick counter wraps:
            // sent at 0xFFFFFFF0 and now 5 gives 21 ms.
            port->PurgeIn();
            State.Lost();
            Waiting = false;
        }
        return;
    }
    // A command to repeat goes first, with its original argument. It also keeps the loops below
    // from feeding any edge, so falling edges are not used up while there is no room to send them.
    std::optional<RotanCommandBytes> command = State.retry;
    State.retry.reset();
    // One edge per exchange: the pins after the first falling edge are looked at in later steps.
    for (bool reset : {true, false}) {
        for (int k = 0; k < kRotanCounters && !command; ++k)
            if (State.Fell(*this, k, reset))
                command = reset ? RotanCommand(char('A' + k), 0) : RotanCommand(char('G' + k), loadValue(*this, k));
        if (command)
            break;
    }
    if (!command)
        command = State.ChangedByte(*this);
    if (!command) {
        if (!CorvelDue(now, LastPoll, RequestDelay, 0))
            return;
        LastPoll = now;
        command = RotanCommand(0, 0);
    }
    // Set before the write, because Lost takes a reset or load to repeat from here when the write
    // falls short.
    State.inFlight = command;
    if (port->Write(command->data(), int(command->size())) != int(command->size())) {
        State.Lost();
        return;
    }
    m_sentTick = now;
    Waiting = true;
}

// ---- network ------------------------------------------------------------------------------------------------

void TZetrix_Rotan3_NET::Create()
{
    inherited::Create();
    Name = "Corvel / Rotan3";
    addRotanPorts<TZetrix_Rotan3_NETCounterPort, TZetrix_Rotan3_NETDigitalPort>(*this);
}

void TZetrix_Rotan3_NET::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(CorvelPortList(*this));
    if (!Dialog)
        return;
    Link.AddRows(*Dialog, 4);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", RequestDelay, 0, 5300, 120);
}

void TZetrix_Rotan3_NET::ApplyConfig()
{
    inherited::ApplyConfig();
    Link.Apply();
}

void TZetrix_Rotan3_NET::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    Link.Write(w);
    w.WriteInteger(std::int32_t(RequestDelay));
}

void TZetrix_Rotan3_NET::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Link.Read(r);
    RequestDelay = r.ReadInteger();
}

void TZetrix_Rotan3_NET::SimStart()
{
    // These latches lie outside State, so State.Restart does not clear them.
    PendingReset.fill(false);
    PendingLoad.fill(false);
    Link.PointClient();
    inherited::SimStart();
    Waiting = false;
    State.Restart();
    CorvelRestartPacing(LastRequest, BackOff);
    SleepMs(kStartDelayMs);
}

// A latch is a flag, not a count: two pulses of one pin before its command goes out give one
// command.
void TZetrix_Rotan3_NET::LatchEdges()
{
    for (int k = 0; k < kRotanCounters; ++k) {
        if (State.Fell(*this, k, true))
            PendingReset[std::size_t(k)] = true;
        if (State.Fell(*this, k, false))
            PendingLoad[std::size_t(k)] = true;
    }
}

RotanCommandBytes TZetrix_Rotan3_NET::NextCommand()
{
    if (State.retry) {
        const RotanCommandBytes again = *State.retry;
        State.retry.reset();
        return again;
    }
    for (int k = 0; k < kRotanCounters; ++k)
        if (PendingReset[std::size_t(k)]) {
            PendingReset[std::size_t(k)] = false;
            return RotanCommand(char('A' + k), 0);
        }
    for (int k = 0; k < kRotanCounters; ++k)
        if (PendingLoad[std::size_t(k)]) {
            PendingLoad[std::size_t(k)] = false;
            return RotanCommand(char('G' + k), loadValue(*this, k));
        }
    if (auto changed = State.ChangedByte(*this))
        return *changed;
    return RotanCommand(0, 0);
}

void TZetrix_Rotan3_NET::MachEsJetzt()
{
    // Runs before the Busy check, so that a pulse is also seen in steps that neither send nor
    // receive.
    LatchEdges();
    if (Busy || !Running)
        return;
    try {
        if (Waiting) {
            std::array<std::uint8_t, kRotanReplySize> reply{};
            if (CorvelReceiveReply(Link.Client, reply.data(), kRotanReplySize)) {
                State.ApplyReply(*this, reply.data());
                State.Confirmed();
                BackOff = 0;
            } else {
                State.Lost();
                BackOff = kCorvelBackOffMs;
            }
            Waiting = false;
        } else {
            const std::uint32_t now = CorvelMsClock();
            if (!CorvelDue(now, LastRequest, RequestDelay, BackOff))
                return;
            // Reached only when the delay is over, so here resets, loads and changed bytes are
            // paced like polls, unlike on the serial device.
            const auto command = NextCommand();
            State.inFlight = command;
            if (CorvelSendRequest(Link.Client, command.data(), int(command.size()), kRotanReplySize)) {
                LastRequest = now;
                Waiting = true;
            } else {
                State.Lost();
                BackOff = kCorvelBackOffMs;
            }
        }
        WaitMs(kStepPauseMs);
    } catch (const std::exception&) {
        // No message during a run: the next exchange tries again.
    }
}

} // namespace mx
