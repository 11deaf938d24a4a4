#pragma once
// MIDI devices: "MIDI OUT" sends one kind of message, "MIDI IN" receives one kind, "MIDI THRU" passes an
// input to an output without the circuit. Each send or receive device has one port whose class follows the
// message type; a sending port sends on a falling edge of its clock (or when its value changes), a receiving
// port presents one queued message at a time with a falling clock (a handshake of six low and at least six
// high steps). All MIDI inputs and outputs are opened and shared through the program's MIDI administrator.

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TMIDIInterface;

// Where a port's data goes (the message types share these layouts).
enum class MidiLayout : std::uint8_t { Note, PolyAftertouch, ControlChange, ProgramChange, ChannelAftertouch, Pitchwheel, Others };

// The list of the fifteen message types and their status bytes (channel 0 for the channel messages).
const std::vector<AnsiString>& MidiTypeList();
std::uint8_t MidiTypeStatus(int type);

class TMidiPort : public TIOPort {
    MX_CLASS(TMidiPort, TIOPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;

    // ---- added operations ----
    // A message from the MIDI input thread.
    virtual void Enqueue(std::uint32_t message);
    // Puts a queued message on the pins (main thread).
    virtual void Deliver(std::uint32_t message);
    virtual void SetChannelFilter(bool on);
    virtual void SetDataFilter(bool on);

    bool ChannelFilter = false;
    bool DataFilter = false;
    int Handle = 0;
    bool ClockEdge = false;
    RunEdge Clock; // a send port's clock, HIGH at every run start
    int Countdown = 0;
    SentRecord<std::int64_t> Sent; // the value a send port sends on change, as the output took it
    std::uint8_t Status = 0; // the full status byte (channel 0) of the port's messages
    MidiLayout Layout = MidiLayout::Note;
    bool Sending = true;

    std::size_t Queued();
    // Builds the name and pins of the layout (the clock last).
    void buildPins();

protected:
    std::mutex m_lock;
    std::deque<std::uint32_t> m_queue;
    // Filter values as the last step saw them, for the input thread.
    int m_filterChannel = 0, m_filterData = 0;

private:
    void stepSend();
    void stepReceive();
    int channelPin() const;
    int dataFilterPin() const;
};

// One class per port kind, as files and the pin dialog name them.
#define MX_MIDI_PORT(Name)                                                                                  \
    class Name : public TMidiPort {                                                                         \
        MX_CLASS(Name, TMidiPort)                                                                           \
    public:                                                                                                 \
        void Create() override;                                                                             \
    };
MX_MIDI_PORT(TMidiSendNotePort)
MX_MIDI_PORT(TMidiSendPolyAftertouchPort)
MX_MIDI_PORT(TMidiSendControlChangePort)
MX_MIDI_PORT(TMidiSendPrgChangePort)
MX_MIDI_PORT(TMidiSendChannelAftertouchPort)
MX_MIDI_PORT(TMidiSendPitchwheelPort)
MX_MIDI_PORT(TMidiSendOthersPort)
MX_MIDI_PORT(TMidiReceiveNotePort)
MX_MIDI_PORT(TMidiReceivePolyAftertouchPort)
MX_MIDI_PORT(TMidiReceiveControlChangePort)
MX_MIDI_PORT(TMidiReceivePrgChangePort)
MX_MIDI_PORT(TMidiReceiveChannelAftertouchPort)
MX_MIDI_PORT(TMidiReceivePitchwheelPort)
MX_MIDI_PORT(TMidiReceiveOthersPort)
#undef MX_MIDI_PORT

// The program's MIDI inputs and outputs: a handle per id, shared by every device that uses the id and closed
// with the last of them. Received messages go to the ports of the devices opened on the input they came
// from.
class TMidiAdministrator {
public:
    int OpenIn(TMIDIInterface* device, int id);
    void CloseIn(TMIDIInterface* device);
    int OpenOut(TMIDIInterface* device, int id);
    void CloseOut(TMIDIInterface* device);
    // Passes input `inDevice`'s messages to an output as they arrive (MIDI THRU).
    void Connect(TMIDIInterface* inDevice, int outHandle);
    void Disconnect(TMIDIInterface* inDevice);
    bool Send(int handle, std::uint32_t message);
    // From a backend's input thread.
    void Dispatch(int id, std::uint32_t message);

private:
    struct Client {
        TMIDIInterface* device;
        int id;
        int handle;
        int thruHandle = 0;
    };
    std::mutex m_mutex;
    std::vector<Client> m_in, m_out;
};

TMidiAdministrator& MidiAdministrator();

class TMIDIInterface : public TIOInterface {
    MX_CLASS(TMIDIInterface, TIOInterface)
public:
    void Create() override;
    // ---- added operation ----
    virtual void SetMessageType(int type);

    void SimStart() override;
    void SimStop() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "MIDI-"; }
    AnsiString BiboName() const override { return "MIDI OUT"; }
    AnsiString Beschriftung() const override { return "MIDI"; }
    // The name is typed on the page.
    bool KeepsStoredName() const override { return true; }

    enum class Role { Send, Receive, Thru };
    virtual Role MidiRole() const { return Role::Send; }
    TMidiPort* Port() const { return Ports.empty() ? nullptr : static_cast<TMidiPort*>(Ports[0].get()); }

    int MessageType = 1;
    int SecondDevice = 0;
    int Handle = 0;
    int ThruHandle = 0;

    // Dialog values.
    int DialogDevice = 0, DialogSecond = 0, DialogType = 0;
    bool DialogChannelFilter = false, DialogDataFilter = false;

protected:
    void open();
    void close();
};

class TMIDIReceiveInterface : public TMIDIInterface {
    MX_CLASS(TMIDIReceiveInterface, TMIDIInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "MIDI IN"; }
    Role MidiRole() const override { return Role::Receive; }
};

class TMIDIThruInterface : public TMIDIInterface {
    MX_CLASS(TMIDIThruInterface, TMIDIInterface)
public:
    void Create() override;
    AnsiString BiboName() const override { return "MIDI THRU"; }
    Role MidiRole() const override { return Role::Thru; }
};

} // namespace mx
