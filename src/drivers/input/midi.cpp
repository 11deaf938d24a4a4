/*
 * Connects simulated pins to MIDI channel and system messages, in both directions. A device picks
 * one port class by message type; its layout fixes the pins, and each simulation step either packs
 * pins into a message or unpacks a queued one. All traffic passes through one administrator, which
 * opens each device number once for all its clients and fans incoming messages out to their ports
 * and thru outputs. Input arrives on the backend's thread, so the port queue and the client lists
 * each have a lock, taken in the order administrator, then port. A run opens the devices before
 * the ports start and closes them after they stop.
 */
#include "drivers/input/midi.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/hardware_connections.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "platform/input_backends.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TMidiPort)
MX_CLASS_IMPL(TMidiSendNotePort)
MX_CLASS_IMPL(TMidiSendPolyAftertouchPort)
MX_CLASS_IMPL(TMidiSendControlChangePort)
MX_CLASS_IMPL(TMidiSendPrgChangePort)
MX_CLASS_IMPL(TMidiSendChannelAftertouchPort)
MX_CLASS_IMPL(TMidiSendPitchwheelPort)
MX_CLASS_IMPL(TMidiSendOthersPort)
MX_CLASS_IMPL(TMidiReceiveNotePort)
MX_CLASS_IMPL(TMidiReceivePolyAftertouchPort)
MX_CLASS_IMPL(TMidiReceiveControlChangePort)
MX_CLASS_IMPL(TMidiReceivePrgChangePort)
MX_CLASS_IMPL(TMidiReceiveChannelAftertouchPort)
MX_CLASS_IMPL(TMidiReceivePitchwheelPort)
MX_CLASS_IMPL(TMidiReceiveOthersPort)
MX_CLASS_IMPL(TMIDIInterface)
MX_CLASS_IMPL(TMIDIReceiveInterface)
MX_CLASS_IMPL(TMIDIThruInterface)

namespace {

constexpr int kMidiHelp = 35991;
// Steps a receive port waits after each change of its clock pin, so the circuit has time to take
// the data before the next change.
constexpr int kHandshakeSteps = 5;
constexpr int kTypeCount = 15;

// One selectable message type: its caption, its status byte (channel bits zero for the channel
// messages) and the pin layout it needs.
struct TypeInfo {
    const char* text;
    std::uint8_t status;
    MidiLayout layout;
};

// The index is the message type that the dialog offers and the stream stores, so reordering
// entries would change the meaning of saved files. The first six also have to match the order of
// the port tables in SetMessageType; everything from index 6 on shares the Others port.
const TypeInfo kTypes[kTypeCount] = {
    {"Note On/Off", 0x90, MidiLayout::Note},
    {"Poly Aftertouch", 0xA0, MidiLayout::PolyAftertouch},
    {"Control Change", 0xB0, MidiLayout::ControlChange},
    {"Program Change", 0xC0, MidiLayout::ProgramChange},
    {"Channel Aftertouch", 0xD0, MidiLayout::ChannelAftertouch},
    {"Pitchwheel", 0xE0, MidiLayout::Pitchwheel},
    {"Tune Request", 0xF6, MidiLayout::Others},
    {"Timing Clock", 0xF8, MidiLayout::Others},
    {"Start", 0xFA, MidiLayout::Others},
    {"Continue", 0xFB, MidiLayout::Others},
    {"Stop", 0xFC, MidiLayout::Others},
    {"Active Sensing", 0xFE, MidiLayout::Others},
    {"System Reset", 0xFF, MidiLayout::Others},
    {"Song Select", 0xF3, MidiLayout::Others},
    {"Song Position", 0xF2, MidiLayout::Others},
};

// The pin value as an integer in 0..max (nearest, halves to even; below 0 or not a number gives 0).
int clampedInt(Extended x, int max)
{
    // Written as a negated comparison so that not-a-number, which fails every comparison, also
    // ends up here.
    if (!(x >= 0))
        return 0;
    // Tested before the conversion, because a huge or infinite value does not fit an int.
    if (x >= max)
        return max;
    return int(RoundEven(x));
}

// Caption part for a port of the Others layout. The default stands for 0xFF, the one remaining
// status of that layout in kTypes.
const char* othersName(std::uint8_t status)
{
    switch (status) {
    case 0xF2:
        return "Song Position";
    case 0xF3:
        return "Song Select";
    case 0xF6:
        return "Tune Request";
    case 0xF8:
        return "Timing Clock";
    case 0xFA:
        return "Start";
    case 0xFB:
        return "Continue";
    case 0xFC:
        return "Stop";
    case 0xFE:
        return "Active Sensing";
    default:
        return "System Reset";
    }
}

// Gives every port class a creator with the same signature, so SetMessageType can keep them in
// plain function pointer tables.
template <class P> std::unique_ptr<TIOPort> make()
{
    return NewObject<P>();
}

} // namespace

const std::vector<AnsiString>& MidiTypeList()
{
    // Built at the first call and then shared, so the returned reference stays valid for the rest
    // of the program.
    static const std::vector<AnsiString> list = [] {
        std::vector<AnsiString> l;
        for (const TypeInfo& t : kTypes)
            l.push_back(t.text);
        return l;
    }();
    return list;
}

// Out-of-range types are clamped to the ends of the table: -1 gives 0x90 and 99 gives 0xF2.
std::uint8_t MidiTypeStatus(int type)
{
    return kTypes[std::clamp(type, 0, kTypeCount - 1)].status;
}

// ---- ports ------------------------------------------------------------------------------------------------

void TMidiPort::Create()
{
    inherited::Create();
    Name = "MIDI";
}

// Builds name and pins from Sending, Layout and Status, which must be set beforehand. The pin
// order is a contract: channelPin, dataFilterPin, stepSend and Deliver address pins by fixed
// index. It can run again on the same port, as SetMessageType does after changing Status, because
// the old pins are freed first.
void TMidiPort::buildPins()
{
    FreePins();
    const char* prefix = Sending ? "Send " : "Receive ";
    auto seven = [&](const char* name, const char* label) { AddPin(name, label, 0, 127, false); };
    switch (Layout) {
    case MidiLayout::Note:
        Name = std::string(prefix) + "Note ON/OFF";
        AddPin("ON/OFF", "ON", 0, kHigh, false);
        AddPin("Channel", "CHN", 0, 15, false);
        seven("Note", "NOTE");
        seven("Velocity", "VEL");
        break;
    case MidiLayout::PolyAftertouch:
        Name = std::string(prefix) + "Poly Aftertouch";
        AddPin("Channel", "CHN", 0, 15, false);
        seven("Note", "NOTE");
        seven(Sending ? "Polyphonic Aftertouch" : "PolyAftertouch", "PAT");
        break;
    case MidiLayout::ControlChange:
        Name = std::string(prefix) + "Control Change";
        AddPin("Channel", "CHN", 0, 15, false);
        seven("Control", "CTL");
        seven("Value", "VAL");
        break;
    case MidiLayout::ProgramChange:
        Name = std::string(prefix) + "Program Change";
        AddPin("Channel", "CHN", 0, 15, false);
        seven("Program", "PRG");
        break;
    case MidiLayout::ChannelAftertouch:
        Name = std::string(prefix) + "Channel Aftertouch";
        AddPin("Channel", "CHN", 0, 15, false);
        seven("Channel Aftertouch", "CAT");
        break;
    case MidiLayout::Pitchwheel:
        Name = std::string(prefix) + "Pitchwheel";
        AddPin("Channel", "CHN", 0, 15, false);
        AddPin("Pitchwheel", "PTCH", 0, 16383, false);
        break;
    case MidiLayout::Others:
        Name = std::string(prefix) + othersName(Status);
        // Only these two messages carry data: the position has 14 bits (0 to 16383), the song
        // number 7. The other system messages get nothing but the clock pin.
        if (Status == 0xF2)
            AddPin(Sending ? "Position" : "Song Position", "POS", 0, 16383, false);
        else if (Status == 0xF3)
            seven("Song", "SONG");
        break;
    }
    // Added last in every layout; both step methods find the clock as the last pin, whatever the
    // number of data pins.
    AddPin("Clock", "|CLK", 0, kHigh, false);
    SetIsInput(!Sending);
    // A new receive port has its filter pins as device outputs until the configuration sets the filters.
    if (!Sending) {
        if (channelPin() >= 0)
            Pin(channelPin()).IsOutput = true;
        if (dataFilterPin() >= 0)
            Pin(dataFilterPin()).IsOutput = true;
    }
}

// Index of the channel pin, or -1 for system messages, which have no channel. In the note layout
// ON/OFF comes first, so the channel moves to 1.
int TMidiPort::channelPin() const
{
    if (Layout == MidiLayout::Others)
        return -1;
    return Layout == MidiLayout::Note ? 1 : 0;
}

// Index of the pin that the first data byte can be filtered by, or -1. Channel aftertouch and
// pitchwheel have none: their data is the measured value itself, not a selector such as a note or
// controller number.
int TMidiPort::dataFilterPin() const
{
    switch (Layout) {
    case MidiLayout::Note:
        return 2;
    case MidiLayout::PolyAftertouch:
    case MidiLayout::ControlChange:
    case MidiLayout::ProgramChange:
        return 1;
    default:
        return -1;
    }
}

// Keeps the flag for every layout, but turns the pin's direction only on a receive port that has a
// channel pin. Deliver leaves the pin alone while the filter is on, since the pin then supplies
// the wanted channel.
void TMidiPort::SetChannelFilter(bool on)
{
    ChannelFilter = on;
    if (!Sending && channelPin() >= 0)
        Pin(channelPin()).IsOutput = on;
}

// Same rule as the channel filter, for the pin that dataFilterPin names.
void TMidiPort::SetDataFilter(bool on)
{
    DataFilter = on;
    if (!Sending && dataFilterPin() >= 0)
        Pin(dataFilterPin()).IsOutput = on;
}

std::size_t TMidiPort::Queued()
{
    // The input thread may be adding to the queue through Enqueue at this moment.
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

void TMidiPort::SimStart()
{
    inherited::SimStart();
    // A send port's clock starts HIGH in every run, so a clock LOW in the first step is a falling edge; the
    // value the port sends on change is unknown, so the first step sends it.
    Clock.ResetTo(true);
    Sent.Forget();
    Countdown = 0;
    // The input may already be open, so the queue is emptied under the lock. The filter values are
    // read here too, so that messages arriving before the first step are compared with this run's
    // pins.
    std::lock_guard lock(m_lock);
    m_queue.clear();
    if (channelPin() >= 0)
        m_filterChannel = clampedInt(Pin(channelPin()).GetValue(), 15);
    if (dataFilterPin() >= 0)
        m_filterData = clampedInt(Pin(dataFilterPin()).GetValue(), 127);
}

void TMidiPort::MachEsJetzt()
{
    // Cleared in each step, so it is true only in the step that saw the falling edge, and stays
    // false on receive ports.
    ClockEdge = false;
    if (Sending)
        stepSend();
    else
        stepReceive();
}

// Sends at most one message per step: on a falling clock edge, or when the watched value differs
// from the last one sent. A change of channel, note, velocity or controller number alone sends
// nothing; it goes out with the next message.
void TMidiPort::stepSend()
{
    // The clock is fed before any return, so no level change is missed.
    ClockEdge = Clock.Feed(Pin(int(Pins.size()) - 1).GetValue() > kThreshold) == RunEdge::Falling;
    auto pin = [&](int i, int max) { return clampedInt(Pin(i).GetValue(), max); };
    std::uint32_t d1 = 0, d2 = 0;
    std::uint8_t status = Status;
    // The value compared for a send on change: note on/off, the value or pressure, the program, the wheel.
    std::optional<std::int64_t> watched;
    switch (Layout) {
    case MidiLayout::Note: {
        const bool on = Pin(0).IsHigh();
        watched = on;
        // The channel sits in the low four bits: on channel pin value 3, note on is 0x93 and note
        // off 0x83.
        status = std::uint8_t((on ? 0x90 : 0x80) + pin(1, 15));
        d1 = std::uint32_t(pin(2, 127));
        d2 = std::uint32_t(pin(3, 127));
        break;
    }
    case MidiLayout::PolyAftertouch:
    case MidiLayout::ControlChange:
        status = std::uint8_t(Status + pin(0, 15));
        d1 = std::uint32_t(pin(1, 127));
        d2 = std::uint32_t(pin(2, 127));
        watched = d2;
        break;
    case MidiLayout::ProgramChange:
    case MidiLayout::ChannelAftertouch:
        status = std::uint8_t(Status + pin(0, 15));
        d1 = std::uint32_t(pin(1, 127));
        watched = d1;
        break;
    case MidiLayout::Pitchwheel: {
        status = std::uint8_t(Status + pin(0, 15));
        const auto v = std::uint32_t(pin(1, 16383));
        // The 14-bit value is split into two 7-bit bytes, low part first: 8192 gives d1 = 0 and d2
        // = 64.
        d1 = v & 0x7F;
        d2 = v >> 7;
        watched = v;
        break;
    }
    case MidiLayout::Others:
        if (Status == 0xF2) {
            const auto v = std::uint32_t(pin(0, 16383));
            d1 = v & 0x7F;
            d2 = v >> 7;
        } else if (Status == 0xF3) {
            d1 = std::uint32_t(pin(0, 127));
        }
        break;
    }
    if (!ClockEdge && !(watched && Sent.Differs(*watched)))
        return;
    // A message the output refuses (no device) leaves the value unsent for the next step.
    if (MidiAdministrator().Send(Handle, status | d1 << 8 | d2 << 16) && watched)
        Sent.Took(*watched);
}

// Hands queued messages to the circuit one at a time: data pins first, then clock LOW, later clock
// HIGH again. With a full queue, a message delivered in step 0 is followed by HIGH in step 6 and
// the next message in step 12.
void TMidiPort::stepReceive()
{
    {
        // The filter values are copied from the pins in every step, even during the countdown,
        // because Enqueue runs on the input thread and compares with these copies instead of the
        // pins.
        std::lock_guard lock(m_lock);
        if (channelPin() >= 0)
            m_filterChannel = clampedInt(Pin(channelPin()).GetValue(), 15);
        if (dataFilterPin() >= 0)
            m_filterData = clampedInt(Pin(dataFilterPin()).GetValue(), 127);
    }
    TPin& clock = Pin(int(Pins.size()) - 1);
    if (Countdown > 0) {
        --Countdown;
        return;
    }
    if (clock.GetValue() > kThreshold) {
        std::uint32_t message;
        {
            std::lock_guard lock(m_lock);
            // Leaves without starting a countdown, so the clock rests HIGH and a new message is
            // taken in the first step after it arrives.
            if (m_queue.empty())
                return;
            message = m_queue.front();
            m_queue.pop_front();
        }
        // Called after the lock is released, and before the clock falls: the falling edge tells
        // the circuit that the data pins are valid.
        Deliver(message);
        clock.SetValue(kLow);
    } else {
        clock.SetValue(kHigh);
    }
    Countdown = kHandshakeSteps;
}

// Called from Dispatch for each message of the input, and keeps only those that fit this port's
// type and filters. Filtering happens on arrival, so a later change of a filter pin does not
// affect messages already queued.
void TMidiPort::Enqueue(std::uint32_t message)
{
    if (Sending)
        return;
    const auto status = std::uint8_t(message & 0xFF);
    const auto d1 = int(message >> 8 & 0x7F);
    // System messages use the whole status byte, so it is compared in full; for channel messages
    // the low four bits are the channel and are masked off.
    if (Layout == MidiLayout::Others) {
        if (status != Status)
            return;
    } else if (Layout == MidiLayout::Note) {
        // Both note off (0x80) and note on (0x90) belong to the note port, which shows them on one
        // ON/OFF pin.
        if ((status & 0xF0) != 0x80 && (status & 0xF0) != 0x90)
            return;
    } else if ((status & 0xF0) != Status) {
        return;
    }
    std::lock_guard lock(m_lock);
    if (ChannelFilter && channelPin() >= 0 && (status & 0x0F) != m_filterChannel)
        return;
    if (DataFilter && dataFilterPin() >= 0 && d1 != m_filterData)
        return;
    m_queue.push_back(message);
}

// Unpacks a message onto the pins, skipping those that act as filters. For example 0x403C91 on a
// note port without filters sets channel 1, note 60, velocity 64 and ON.
void TMidiPort::Deliver(std::uint32_t message)
{
    const auto status = std::uint8_t(message & 0xFF);
    const Extended channel = status & 0x0F;
    const Extended d1 = message >> 8 & 0x7F;
    const Extended d2 = message >> 16 & 0x7F;
    auto setChannel = [&] {
        if (!ChannelFilter)
            Pin(channelPin()).SetValue(channel);
    };
    // Must be called only for layouts where dataFilterPin is not -1; the others write their pins
    // directly.
    auto setData = [&](Extended v) {
        if (!DataFilter)
            Pin(dataFilterPin()).SetValue(v);
    };
    switch (Layout) {
    case MidiLayout::Note:
        setChannel();
        setData(d1);
        Pin(3).SetValue(d2);
        // By MIDI convention a note on with velocity 0 means note off, so the pin goes HIGH only
        // for a velocity above 0.
        Pin(0).SetLogic((status & 0xF0) == 0x90 && d2 > 0);
        break;
    case MidiLayout::PolyAftertouch:
    case MidiLayout::ControlChange:
        setChannel();
        setData(d1);
        Pin(2).SetValue(d2);
        break;
    case MidiLayout::ProgramChange:
        setChannel();
        setData(d1);
        break;
    case MidiLayout::ChannelAftertouch:
        setChannel();
        Pin(1).SetValue(d1);
        break;
    case MidiLayout::Pitchwheel:
        setChannel();
        // Joins the two 7-bit halves again: d2 = 64 and d1 = 5 give 8197.
        Pin(1).SetValue(d2 * 128 + d1);
        break;
    case MidiLayout::Others:
        if (Status == 0xF2)
            Pin(0).SetValue(d2 * 128 + d1);
        else if (Status == 0xF3)
            Pin(0).SetValue(d1);
        break;
    }
}

// Generates Create for each port class. The three fields are set before buildPins, which derives
// everything from them.
#define MX_MIDI_PORT_CREATE(Name, sending, layout, status)                                                  \
    void Name::Create()                                                                                     \
    {                                                                                                       \
        inherited::Create();                                                                                \
        Sending = sending;                                                                                  \
        Layout = layout;                                                                                    \
        Status = status;                                                                                    \
        buildPins();                                                                                        \
    }
// Channel messages take a status with zero channel bits, since stepSend adds the channel. The 0xF2
// of the two Others ports is just a start value that SetMessageType replaces with the chosen
// type's status.
MX_MIDI_PORT_CREATE(TMidiSendNotePort, true, MidiLayout::Note, 0x90)
MX_MIDI_PORT_CREATE(TMidiSendPolyAftertouchPort, true, MidiLayout::PolyAftertouch, 0xA0)
MX_MIDI_PORT_CREATE(TMidiSendControlChangePort, true, MidiLayout::ControlChange, 0xB0)
MX_MIDI_PORT_CREATE(TMidiSendPrgChangePort, true, MidiLayout::ProgramChange, 0xC0)
MX_MIDI_PORT_CREATE(TMidiSendChannelAftertouchPort, true, MidiLayout::ChannelAftertouch, 0xD0)
MX_MIDI_PORT_CREATE(TMidiSendPitchwheelPort, true, MidiLayout::Pitchwheel, 0xE0)
MX_MIDI_PORT_CREATE(TMidiSendOthersPort, true, MidiLayout::Others, 0xF2)
MX_MIDI_PORT_CREATE(TMidiReceiveNotePort, false, MidiLayout::Note, 0x90)
MX_MIDI_PORT_CREATE(TMidiReceivePolyAftertouchPort, false, MidiLayout::PolyAftertouch, 0xA0)
MX_MIDI_PORT_CREATE(TMidiReceiveControlChangePort, false, MidiLayout::ControlChange, 0xB0)
MX_MIDI_PORT_CREATE(TMidiReceivePrgChangePort, false, MidiLayout::ProgramChange, 0xC0)
MX_MIDI_PORT_CREATE(TMidiReceiveChannelAftertouchPort, false, MidiLayout::ChannelAftertouch, 0xD0)
MX_MIDI_PORT_CREATE(TMidiReceivePitchwheelPort, false, MidiLayout::Pitchwheel, 0xE0)
MX_MIDI_PORT_CREATE(TMidiReceiveOthersPort, false, MidiLayout::Others, 0xF2)
#undef MX_MIDI_PORT_CREATE

// ---- administrator ----------------------------------------------------------------------------------------

TMidiAdministrator& MidiAdministrator()
{
    static TMidiAdministrator administrator;
    return administrator;
}

// Registers the device as a client of input id and returns the handle. The backend is asked only
// for the first client of an id; later ones share its handle. The id counts from 0.
int TMidiAdministrator::OpenIn(TMIDIInterface* device, int id)
{
    {
        std::lock_guard lock(m_mutex);
        for (const Client& c : m_in)
            if (c.id == id) {
                // Copied before push_back, which may move the list and leave c dangling; for the
                // same reason the loop is left at once.
                const int shared = c.handle;
                m_in.push_back({device, id, shared});
                return shared;
            }
    }
    // Opened outside the lock: the backend's thread may already dispatch.
    const int handle = GetMidiBackend().OpenIn(id, [this, id](std::uint32_t m) { Dispatch(id, m); });
    std::lock_guard lock(m_mutex);
    m_in.push_back({device, id, handle});
    return handle;
}

// Removes the device's record and closes the backend input only when no other client uses the same
// id. A device without a record is ignored.
void TMidiAdministrator::CloseIn(TMIDIInterface* device)
{
    int handle = 0;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_in.begin(), m_in.end(), [&](const Client& c) { return c.device == device; });
        if (it == m_in.end())
            return;
        const int id = it->id;
        handle = it->handle;
        m_in.erase(it);
        if (std::any_of(m_in.begin(), m_in.end(), [&](const Client& c) { return c.id == id; }))
            return;
    }
    // Outside the lock: closing waits for the input thread, which may be inside Dispatch.
    if (handle != 0)
        GetMidiBackend().CloseIn(handle);
}

// As OpenIn, but a negative id means no output: it returns handle 0 and leaves no record.
int TMidiAdministrator::OpenOut(TMIDIInterface* device, int id)
{
    if (id < 0)
        return 0;
    std::lock_guard lock(m_mutex);
    for (const Client& c : m_out)
        if (c.id == id) {
            const int shared = c.handle;
            m_out.push_back({device, id, shared});
            return shared;
        }
    const int handle = GetMidiBackend().OpenOut(id);
    m_out.push_back({device, id, handle});
    return handle;
}

// Drops the device's record; the backend output is closed with the last client of its id, and only
// if there is a real handle.
void TMidiAdministrator::CloseOut(TMIDIInterface* device)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_out.begin(), m_out.end(), [&](const Client& c) { return c.device == device; });
    if (it == m_out.end())
        return;
    const int id = it->id;
    const int handle = it->handle;
    m_out.erase(it);
    if (handle != 0 && std::none_of(m_out.begin(), m_out.end(), [&](const Client& c) { return c.id == id; }))
        GetMidiBackend().CloseOut(handle);
}

// Stores the output on the device's input records, from where Dispatch forwards to it. The device
// must have been through OpenIn first, otherwise there is no record to mark.
void TMidiAdministrator::Connect(TMIDIInterface* inDevice, int outHandle)
{
    std::lock_guard lock(m_mutex);
    for (Client& c : m_in)
        if (c.device == inDevice)
            c.thruHandle = outHandle;
}

void TMidiAdministrator::Disconnect(TMIDIInterface* inDevice)
{
    Connect(inDevice, 0);
}

// Returns false for handle 0, which stands for no open output; stepSend then keeps its value as
// unsent. The lock keeps CloseOut from closing the handle during the call.
bool TMidiAdministrator::Send(int handle, std::uint32_t message)
{
    if (handle == 0)
        return false;
    std::lock_guard lock(m_mutex);
    return GetMidiBackend().ShortMsg(handle, message);
}

// Entry point for the backend's input callback. Every client of the id gets the message, first to
// its thru output, then to its port if it has one. The lock is held throughout, so no record
// disappears during the walk; Enqueue takes the port's lock inside it, so code holding a port's
// lock must not call the administrator.
void TMidiAdministrator::Dispatch(int id, std::uint32_t message)
{
    std::lock_guard lock(m_mutex);
    for (const Client& c : m_in) {
        if (c.id != id)
            continue;
        if (c.thruHandle != 0)
            GetMidiBackend().ShortMsg(c.thruHandle, message);
        if (TMidiPort* port = c.device->Port())
            port->Enqueue(message);
    }
}

// ---- devices ----------------------------------------------------------------------------------------------

void TMIDIInterface::Create()
{
    inherited::Create();
    switch (MidiRole()) {
    case Role::Send:
        Name = "MIDI OUT message";
        break;
    case Role::Receive:
        Name = "MIDI IN message";
        break;
    case Role::Thru:
        Name = "MIDI THRU";
        break;
    }
    HelpContext = kMidiHelp;
    BaseAddress = 0;
    FreePorts();
    // Any value other than 0 works here: it gets the next call past the test for an unchanged
    // type, so the first port is really built.
    MessageType = 1;
    SetMessageType(0);
}

// Replaces the port by one of the class for the given type, an index into kTypes. Does nothing if
// the type is unchanged; a thru device ends up without ports.
void TMIDIInterface::SetMessageType(int type)
{
    if (type == MessageType)
        return;
    MessageType = type;
    // Pins of the same meaning (the channel, a note) keep what the user gave them; a record read into the
    // ports of another type gives its pins to the port of its own type.
    RebuildPorts(*this, [&] {
        FreePorts();
        if (MidiRole() == Role::Thru)
            return;
        const bool send = MidiRole() == Role::Send;
        static std::unique_ptr<TIOPort> (*const kSend[])() = {
            make<TMidiSendNotePort>, make<TMidiSendPolyAftertouchPort>, make<TMidiSendControlChangePort>,
            make<TMidiSendPrgChangePort>, make<TMidiSendChannelAftertouchPort>, make<TMidiSendPitchwheelPort>,
            make<TMidiSendOthersPort>};
        static std::unique_ptr<TIOPort> (*const kReceive[])() = {
            make<TMidiReceiveNotePort>, make<TMidiReceivePolyAftertouchPort>, make<TMidiReceiveControlChangePort>,
            make<TMidiReceivePrgChangePort>, make<TMidiReceiveChannelAftertouchPort>,
            make<TMidiReceivePitchwheelPort>, make<TMidiReceiveOthersPort>};
        // Types 0 to 5 have their own class, all from 6 up share the last one. Type 14 (Song
        // Position) gives kind 6, then status 0xF2 and a position pin.
        const int kind = std::min(type, 6);
        Ports.push_back((send ? kSend : kReceive)[kind]());
        if (kind == 6) {
            TMidiPort& port = *Port();
            port.Status = MidiTypeStatus(type);
            // The pins made in Create belong to the start status, so name and pins are built again
            // for the real one.
            port.buildPins();
        }
    });
}

// BaseAddress and SecondDevice count from 1 with 0 for none, while the administrator's ids count
// from 0. Receive and thru test for 0 here; for outputs the resulting -1 is turned down by
// OpenOut.
void TMIDIInterface::open()
{
    Handle = ThruHandle = 0;
    TMidiAdministrator& admin = MidiAdministrator();
    switch (MidiRole()) {
    case Role::Receive:
        if (BaseAddress > 0)
            Handle = admin.OpenIn(this, BaseAddress - 1);
        break;
    case Role::Send:
        Handle = admin.OpenOut(this, BaseAddress - 1);
        break;
    case Role::Thru:
        if (BaseAddress > 0) {
            Handle = admin.OpenIn(this, BaseAddress - 1);
            ThruHandle = admin.OpenOut(this, SecondDevice - 1);
            admin.Connect(this, ThruHandle);
        }
        break;
    }
}

void TMIDIInterface::close()
{
    TMidiAdministrator& admin = MidiAdministrator();
    // The link is cut before the output closes, so Dispatch cannot forward to a closed handle.
    if (MidiRole() == Role::Thru)
        admin.Disconnect(this);
    // Both closes are called for every role, since each ignores a device it has no record of.
    admin.CloseIn(this);
    admin.CloseOut(this);
    Handle = ThruHandle = 0;
}

// The port gets its handle before the base class starts the run, so it is ready for the first
// step.
void TMIDIInterface::SimStart()
{
    UpdatePorts();
    open();
    if (TMidiPort* port = Port())
        port->Handle = Handle;
    inherited::SimStart();
}

// The reverse of SimStart. After close the handle is 0, and so is the port's, which makes any
// later Send return false.
void TMIDIInterface::SimStop()
{
    inherited::SimStop();
    close();
    if (TMidiPort* port = Port())
        port->Handle = Handle;
}

void TMIDIInterface::getKonfigData()
{
    inherited::getKonfigData();
    if (!Dialog)
        return;
    DialogDevice = BaseAddress;
    DialogSecond = SecondDevice;
    DeviceInventory& inventory = GetDeviceInventory();
    const std::vector<AnsiString> inputs = MidiDeviceChoices(inventory.MidiInputs());
    const std::vector<AnsiString> outputs = MidiDeviceChoices(inventory.MidiOutputs());
    if (MidiRole() == Role::Thru) {
        Dialog->ShowPinBtn = false;
        Dialog->AddCaptionRow("MIDI");
        Dialog->AddComboRow(Translate("Eingang"), DialogDevice, inputs, 200);
        Dialog->AddComboRow("Thru to", SecondDevice, outputs, 200);
        return;
    }
    Dialog->ShowPinBtn = true;
    std::vector<TIOPort*> ports;
    for (auto& p : Ports)
        ports.push_back(p.get());
    SetPortliste(ports);
    Dialog->AddEditRow(Translate("Name"), Name, 200, 200);
    Dialog->AddCaptionRow("MIDI");
    const bool receive = MidiRole() == Role::Receive;
    Dialog->AddComboRow(receive ? Translate("Eingang") : Translate("Ausgang"), DialogDevice,
                        receive ? inputs : outputs, 200);
    // Type and filters can change only while the circuit is neither compiled nor running, because
    // a new type replaces the ports and pins. ApplyConfig tests the same flags, as the dialog
    // copies below are not filled in this case.
    if (EditCompiled || EditRunning)
        return;
    DialogType = MessageType;
    TComboProp* typeRow = Dialog->AddComboRow("MSG", DialogType, MidiTypeList(), 200);
    if (!receive)
        return;
    DialogChannelFilter = Port() && Port()->ChannelFilter;
    DialogDataFilter = Port() && Port()->DataFilter;
    Dialog->AddCaptionRow(Translate("Filter"));
    TCheckProp* channelRow = Dialog->AddCheckRow("Channel", DialogChannelFilter);
    static const char* const kDataCaptions[] = {"Note", "Note", "Control", "Program"};
    // The clamp only keeps the index valid; for types above 3 the row is hidden by showRows.
    TCheckProp* dataRow = Dialog->AddCheckRow(kDataCaptions[std::clamp(MessageType, 0, 3)], DialogDataFilter);
    // Channel messages (types 0 to 5) can be filtered by channel, and types 0 to 3 also by their
    // first data byte, whose caption follows the type.
    auto showRows = [channelRow, dataRow](int type) {
        channelRow->Visible = type <= 5;
        dataRow->Visible = type <= 3;
        if (type <= 3)
            dataRow->RowCaption = kDataCaptions[type];
    };
    showRows(MessageType);
    TPropPage* page = Dialog;
    // A new type takes effect at once, not just on apply. That frees the old ports, so the port
    // list has to be refilled before the page lays itself out again.
    typeRow->OnChange = [this, page, showRows](TProp& row) {
        SetMessageType(static_cast<TComboProp&>(row).ItemIndex);
        std::vector<TIOPort*> list;
        for (auto& p : Ports)
            list.push_back(p.get());
        SetPortliste(list);
        showRows(MessageType);
        if (page->OnLayoutChange)
            page->OnLayoutChange();
    };
}

void TMIDIInterface::ApplyConfig()
{
    BaseAddress = DialogDevice;
    if (MidiRole() != Role::Thru && !EditCompiled && !EditRunning) {
        // The type comes first, because it may replace the port that the filters are then set on.
        SetMessageType(DialogType);
        if (TMidiPort* port = Port()) {
            port->SetChannelFilter(DialogChannelFilter);
            port->SetDataFilter(DialogDataFilter);
        }
    }
    inherited::ApplyConfig();
    // The port takes the device number at once, not at the next run start.
    UpdatePorts();
    BuildFlatPinList();
}

void TMIDIInterface::writeToStream(TWriter& w)
{
    TIOInterface::writeToStream(w);
    w.WriteInteger(std::int32_t(MessageType));
    w.WriteInteger(std::int32_t(SecondDevice));
    // A thru device has no port and so writes no filter flags; readFromStream makes the same test,
    // which keeps both sides in step.
    if (TMidiPort* port = Port()) {
        w.WriteBoolean(port->ChannelFilter);
        w.WriteBoolean(port->DataFilter);
    }
}

void TMIDIInterface::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    // Read before the flags: it creates the port that decides whether flags follow in the stream
    // and that receives them.
    SetMessageType(ReadChoice(r, kTypeCount, UnknownChoice::Refuse, "MSG"));
    // The outputs of this machine: one it lacks stays chosen.
    SecondDevice = ReadKeptChoice(r);
    if (TMidiPort* port = Port()) {
        port->SetChannelFilter(r.ReadBoolean());
        port->SetDataFilter(r.ReadBoolean());
    }
    BuildFlatPinList();
}

// Stores the device numbers under keys named by direction; a thru device uses both, with
// BaseAddress as its input and SecondDevice as its output.
void TMIDIInterface::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    switch (MidiRole()) {
    case Role::Send:
        file.WriteInteger(section, QStringLiteral("MIDIOUT"), BaseAddress);
        break;
    case Role::Receive:
        file.WriteInteger(section, QStringLiteral("MIDIIN"), BaseAddress);
        break;
    case Role::Thru:
        file.WriteInteger(section, QStringLiteral("MIDIIN"), BaseAddress);
        file.WriteInteger(section, QStringLiteral("MIDIOUT"), SecondDevice);
        break;
    }
}

// A missing key gives 0, which means no device. The ports are updated at the end so they follow
// the loaded number.
void TMIDIInterface::LoadConnection(IniFile& file, const QString& section)
{
    switch (MidiRole()) {
    case Role::Send:
        BaseAddress = file.ReadInteger(section, QStringLiteral("MIDIOUT"), 0);
        break;
    case Role::Receive:
        BaseAddress = file.ReadInteger(section, QStringLiteral("MIDIIN"), 0);
        break;
    case Role::Thru:
        BaseAddress = file.ReadInteger(section, QStringLiteral("MIDIIN"), 0);
        SecondDevice = file.ReadInteger(section, QStringLiteral("MIDIOUT"), 0);
        break;
    }
    UpdatePorts();
}

void TMIDIReceiveInterface::Create()
{
    inherited::Create();
}

void TMIDIThruInterface::Create()
{
    inherited::Create();
}

} // namespace mx
