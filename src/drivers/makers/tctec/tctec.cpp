/*
 * Drives two kinds of USB device through the D2XX library: a relay box written as one raw byte,
 * and a module spoken to with short text commands. Both act in MachEsJetzt once their interval has
 * elapsed, and records of what was taken keep unchanged outputs off the wire. TTop16 blocks with
 * the same BaseAddress share one handle through Top16Handles, and Top16Pending holds the block
 * waiting for an answer. While a module has an entry there, none of its blocks sends and only the
 * waiting one reads. SimStart must run first, since it sets the handle and forgets the records.
 */
#include "drivers/makers/tctec/tctec.h"

#include <algorithm>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_layout.h"
#include "platform/clock.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TSuper4Rel_Port)
MX_CLASS_IMPL(TSuper4Rel)
MX_CLASS_IMPL(TTop16_Port)
MX_CLASS_IMPL(TTop16)

// ---- Super-4 ----

void TSuper4Rel_Port::Create()
{
    inherited::Create();
    Name = "Relays";
    SetIsInput(false);
    for (int n = 1; n <= 4; ++n)
        AddPin("REL " + std::to_string(n), "REL" + std::to_string(n), 0, kHigh, false);
}

void TSuper4Rel::Create()
{
    inherited::Create();
    Name = "Super-4";
    DescriptionFilter = "TCTEC USB RELAY";
    AddPort<TSuper4Rel_Port>();
    BuildFlatPinList();
    UpdatePorts();
}

void TSuper4Rel::SimStart()
{
    Inert = !CheckD2XX();
    if (Inert)
        return;
    inherited::SimStart();
    if (Handle)
        D2xx().Reset(Handle);
    // The box was just reset: the first write of the run carries every relay, whatever the last run left.
    Sent.Forget();
    Interval = 1000;
    Ports.at(0)->IntervalElapsed(0);
}

void TSuper4Rel::MachEsJetzt()
{
    if (!Running || !Handle || !Ports.at(0)->IntervalElapsed(Interval))
        return;
    Interval = 5;
    // Relay 1 is bit 0. With relays 1 and 3 high, on is 0x05 and the inverted byte sent is 0xFA;
    // the upper four bits stay 1.
    std::uint8_t on = 0;
    for (int i = 0; i < 4; ++i)
        if (Ports[0]->Pin(i).IsHigh())
            on |= std::uint8_t(1u << i);
    // A byte the box did not take is written again at the next step.
    Sent.Update(std::uint8_t(~on), [this](std::uint8_t byte) {
        // Mask 255 makes all eight lines outputs and mode 1 is asynchronous bit-bang; without it
        // the byte would go out as serial data.
        D2xx().BitMode(Handle, 255, 1);
        std::uint32_t written = 0;
        return D2xx().WriteBytes(Handle, std::string(1, char(byte)), &written) == kFtOk && written == 1;
    });
}

// ---- TOP16DIO ----

namespace {

constexpr std::int64_t kDigitalGiveUpMs = 1000;

const char* const kFunctionTexts[] = {"Digital Input", "Digital Output", "Analog Input", "PWM Output",
                                      "Counter Input"};
const char* const kPortNames[] = {"Digital IN", "Digital OUT", "Analog IN", "PWM OUT", "COUNTER IN"};

std::string hex2(unsigned v)
{
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

// The hexadecimal digits of text[from..from+count) (positions from 0), or -1 when one is no hex digit.
std::int64_t hexAt(const std::string& text, std::size_t from, std::size_t count)
{
    // An answer that is too short counts as unreadable. "#01FF" read from 1 with count 4 gives
    // 511.
    if (text.size() < from + count)
        return -1;
    std::int64_t v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return -1;
        v = v * 16 + d;
    }
    return v;
}

std::int64_t nowMs()
{
    const std::int64_t f = PerfFrequency();
    // Multiplying first keeps the milliseconds: 1500 counts at 1,000,000 per second give 1.
    // Without a usable frequency the time stays 0, so no wait ever runs out.
    return f > 0 ? GetClock().PerformanceCounter() * 1000 / f : 0;
}

void leavePending(TTop16* block)
{
    auto& list = Top16Pending();
    list.erase(std::remove(list.begin(), list.end(), block), list.end());
}

} // namespace

std::vector<TTop16*>& Top16Pending()
{
    static std::vector<TTop16*> list;
    return list;
}

std::map<int, FtHandle>& Top16Handles()
{
    static std::map<int, FtHandle> handles;
    return handles;
}

// The shared list holds plain pointers; a block left in it would be read by MachEsJetzt of other
// blocks after its destruction.
TTop16::~TTop16()
{
    leavePending(this);
}

void TTop16::Create()
{
    inherited::Create();
    Name = "Top16";
    DescriptionFilter = "TCTEC TOP16DIO";
    AddPort<TTop16_Port>();
    RebuildPins();
    UpdatePorts();
}

void TTop16::RebuildPins()
{
    // A function this version does not know (a newer version's file) keeps its pins and sends nothing.
    if (!KnownChoice(FunctionIndex, int(std::size(kFunctionTexts)))) {
        BuildFlatPinList();
        return;
    }
    // Only a known function gets here, so it can index kPortNames. The clamp keeps the channel's
    // bit within one byte.
    Channel = std::clamp(Channel, 1, 8);
    TIOPort& port = *Ports.at(0);
    port.Name = kPortNames[FunctionIndex];
    const std::string n = std::to_string(Channel);
    auto add = [&](const std::string& name, const std::string& label, bool output) {
        TPin& pin = port.AddPin(name, label, 0, kHigh, false);
        pin.IsOutput = output;
    };
    mx::RebuildPins(port, [&] {
        // Pin 0 carries the channel's value in each function. Pin 1 exists just for the analog
        // gain and the counter reset, and Command and MachEsJetzt rely on that order.
        switch (FunctionIndex) {
        case kDigitalIn: add("DIN" + n, "DI" + n, false); break;
        case kDigitalOut: add("DOUT" + n, "DO" + n, true); break;
        case kAnalogIn:
            add("AIN" + n, "AI" + n, false);
            add("Gain Select" + n, "GS" + n, true);
            break;
        case kPwmOut: add("PWM" + n, "PW" + n, true); break;
        default:
            add("COUNT" + n, "C" + n, false);
            add("RESET" + n, "|RST" + n, true);
            break;
        }
    });
    BuildFlatPinList();
}

void TTop16::getKonfigData()
{
    inherited::getKonfigData();
    // The copies are filled even when no rows are shown, so ApplyConfig then writes back unchanged
    // values.
    EditFunction = FunctionIndex;
    EditChannel = Channel;
    if (!Dialog || LayoutFixed())
        return;
    Dialog->AddComboRow(Translate("Funktion"), EditFunction,
                        std::vector<AnsiString>(std::begin(kFunctionTexts), std::end(kFunctionTexts)), 220);
    Dialog->AddSpinRow(Translate("Kanal"), EditChannel, 1, 8, 60);
}

void TTop16::ApplyConfig()
{
    inherited::ApplyConfig();
    FunctionIndex = EditFunction;
    Channel = EditChannel;
    RebuildPins();
}

void TTop16::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    writer.WriteInteger(std::int32_t(Channel));
    writer.WriteInteger(std::int32_t(FunctionIndex));
}

void TTop16::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // The module's channel: another would read or write another line.
    Channel = ReadChoice(reader, 1, 8, UnknownChoice::Refuse, Translate("Kanal"));
    FunctionIndex =
        ReadChoice(reader, int(std::size(kFunctionTexts)), UnknownChoice::Keep, Translate("Funktion"));
    RebuildPins();
}

void TTop16::SimStart()
{
    Top16Pending().clear();
    ownsHandle = false;
    Inert = !CheckD2XX();
    if (Inert)
        return;
    inherited::SimStart();
    if (Handle) {
        // A handle here means the base start opened the module for this block. It becomes the
        // owner and publishes the handle for blocks that start later.
        ownsHandle = true;
        Top16Handles()[BaseAddress] = Handle;
        const D2xxApi& api = D2xx();
        api.Reset(Handle);
        // The line runs at 115200 baud with 8 data bits, one stop bit, no parity and no flow
        // control. The 150 ms timeouts bound how long a read can hold up the step.
        api.FlowControl(Handle, 0, 0, 0);
        api.DataCharacteristics(Handle, 8, 0, 0);
        api.Timeouts(Handle, 150, 150);
        api.Baud(Handle, 115200);
        api.PurgeQueues(Handle, kFtPurgeRx | kFtPurgeTx);
    } else if (Running) {
        // Another block of this module opened it first.
        const auto it = Top16Handles().find(BaseAddress);
        Handle = it != Top16Handles().end() ? it->second : nullptr;
    }
    DigitalSent.Forget();
    PwmSent.Forget();
    CounterReset.Reset();
    Interval = 200;
    Ports.at(0)->IntervalElapsed(0);
}

void TTop16::SimStop()
{
    // The base stop comes last: by then a borrowed handle is null and an owned one is no longer on
    // offer to other blocks.
    leavePending(this);
    if (!ownsHandle)
        Handle = nullptr; // the module's handle is closed by the block that opened it
    else
        Top16Handles().erase(BaseAddress);
    ownsHandle = false;
    inherited::SimStop();
}

std::string TTop16::Command() const
{
    TIOPort& port = *Ports.at(0);
    const std::string n = std::to_string(Channel);
    const unsigned bit = 1u << (Channel - 1);
    switch (FunctionIndex) {
    case kDigitalIn: return "#0000";
    case kDigitalOut: {
        const std::uint8_t state = port.Pin(0).IsHigh() ? 1 : 0;
        if (!DigitalSent.Differs(state))
            return {};
        // Channel 3 has bit 0x04, so off is "#0004": the first pair is the state, the second the
        // channel's bit in both cases.
        return "#" + (state ? hex2(bit) : std::string("00")) + hex2(bit);
    }
    case kAnalogIn: {
        // The gain is capped at 6 and counted down from 'Z' (90): 0 gives 'Z', 6 gives 'T', and
        // gain 2 on channel 3 sends "#X3".
        const auto gain = std::min<std::int64_t>(std::uint8_t(port.Pin(1).GetRounded()), 6);
        return "#" + std::string(1, char(90 - gain)) + n;
    }
    case kPwmOut: {
        const auto v = std::uint8_t(port.Pin(0).GetRounded());
        if (!PwmSent.Differs(v))
            return {};
        return "#P" + n + hex2(unsigned(v));
    }
    case kCounterIn:
        return "#I" + n;
    default:
        return {};
    }
}

void TTop16::send()
{
    const std::string command = Command();
    if (command.empty() || !Handle)
        return;
    std::uint32_t written = 0;
    D2xx().WriteBytes(Handle, command + '\r', &written);
    // Even a partly written command occupies the module until receive ends the wait. With nothing
    // written the turn stays free for another block.
    if (written > 0) {
        Top16Pending().push_back(this);
        PendingSince = nowMs();
    }
    if (written != command.size() + 1)
        return; // not sent whole: the next turn sends it again
    TIOPort& port = *Ports.at(0);
    if (FunctionIndex == kDigitalOut)
        DigitalSent.Took(port.Pin(0).IsHigh() ? 1 : 0);
    else if (FunctionIndex == kPwmOut)
        PwmPending = std::uint8_t(port.Pin(0).GetRounded()); // counts once the module confirms it
}

void TTop16::receive()
{
    TIOPort& port = *Ports.at(0);
    const bool digital = FunctionIndex == kDigitalIn || FunctionIndex == kDigitalOut;
    const std::uint32_t length = FunctionIndex == kPwmOut ? 4 : 6;
    std::string answer;
    const FtStatus status = D2xx().ReadBytes(Handle, length, answer);
    answer = answer.substr(0, answer.find('\0'));
    const bool complete = status == kFtOk && answer.size() == length;
    if (digital) {
        if (!complete) {
            // A module that never answers is asked again after a while instead of blocking the module.
            if (nowMs() - PendingSince > kDigitalGiveUpMs) {
                leavePending(this);
                // Forgetting the record makes Command offer the output state again, although send
                // had already counted it as taken.
                DigitalSent.Forget();
            }
            return;
        }
        // On channel 3 the digits "04" give byte 4, whose bit 2 sets the pin high. An output
        // block's pin is set from the answer too.
        const std::int64_t byte = hexAt(answer, 1, 2);
        if (byte >= 0)
            port.Pin(0).SetValue((byte >> (Channel - 1)) & 1 ? kHigh : kLow);
        leavePending(this);
        return;
    }
    // These functions get a single read. An incomplete answer frees the module and leaves pin,
    // total and PWM record as they were.
    leavePending(this);
    if (!complete)
        return;
    switch (FunctionIndex) {
    case kAnalogIn: {
        const std::int64_t v = hexAt(answer, 1, 4);
        if (v >= 0)
            port.Pin(0).SetValue(Extended(v));
        break;
    }
    case kPwmOut: PwmSent.Took(PwmPending); break;
    default: {
        const std::int64_t v = hexAt(answer, 1, 4);
        // Answers add up: 3 and then 5 give 8. A requested reset comes after the addition, so it
        // discards the current answer too.
        if (v >= 0)
            Total += std::uint32_t(v);
        if (ResetRequest) {
            Total = 0;
            ResetRequest = false;
        }
        port.Pin(0).SetValue(Extended(Total));
        break;
    }
    }
}

void TTop16::MachEsJetzt()
{
    if (!Running)
        return;
    TIOPort& port = *Ports.at(0);
    // The reset edge is sampled before the interval check, so a low pulse between two requests is
    // not missed; ResetRequest holds it until the next complete answer.
    if (FunctionIndex == kCounterIn && CounterReset.Feed(port.Pin(1).IsHigh()) == RunEdge::Falling)
        ResetRequest = true;
    if (!port.IntervalElapsed(Interval))
        return;
    Interval = 10;
    // No entry for this BaseAddress lets the block send, its own entry lets it read, and another
    // block's entry makes it wait.
    const auto& pending = Top16Pending();
    const auto sameModule =
        std::find_if(pending.begin(), pending.end(), [&](TTop16* b) { return b->BaseAddress == BaseAddress; });
    if (sameModule == pending.end())
        send();
    else if (*sameModule == this)
        receive();
}

} // namespace mx
