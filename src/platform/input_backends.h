#pragma once
// Reading game controllers and exchanging MIDI messages. The program uses the Linux implementations (joystick
// nodes /dev/input/jsN, raw MIDI nodes /dev/snd/midiCxDy in the order of the device inventory); tests install
// fakes for their lifetime.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>

namespace mx {

// ---- joysticks and game pads -------------------------------------------------------------------------------

// One reading: six axes as raw positions 0..65535 (32767 centred), the buttons as a mask (button 1 = bit 0)
// and the hat in hundredths of a degree clockwise from forward (65535 centred).
struct JoystickState {
    std::array<std::uint16_t, 6> axes{32767, 32767, 32767, 32767, 32767, 32767};
    std::uint32_t buttons = 0;
    std::uint16_t pov = 65535;
};

class JoystickBackend {
public:
    virtual ~JoystickBackend() = default;
    // The highest joystick number the machine could have (numbers from 1).
    virtual int DeviceCount() = 0;
    // The current reading of joystick `number`; false when it cannot be read.
    virtual bool Read(int number, JoystickState& state) = 0;
};

JoystickBackend& GetJoystickBackend();
JoystickBackend* SetJoystickBackend(JoystickBackend* backend);

// /dev/input/js(number - 1), opened once and read without blocking: the state follows the node's events.
class LinuxJoysticks : public JoystickBackend {
public:
    ~LinuxJoysticks() override;
    int DeviceCount() override { return 16; }
    bool Read(int number, JoystickState& state) override;
    QString inputFolder = QStringLiteral("/dev/input");

private:
    struct Node {
        int fd = -1;
        JoystickState state;
        std::array<std::uint8_t, 64> axisMap{};
        int hatX = 0, hatY = 0;
    };
    std::map<int, Node> m_nodes;
};

class FakeJoysticks : public JoystickBackend {
public:
    int DeviceCount() override { return count; }
    bool Read(int number, JoystickState& state) override;
    int count = 2;
    std::map<int, JoystickState> sticks; // readable joysticks by number
    int reads = 0;
};

class ScopedJoystickBackend {
public:
    explicit ScopedJoystickBackend(JoystickBackend* b) : m_previous(SetJoystickBackend(b)) {}
    ~ScopedJoystickBackend() { SetJoystickBackend(m_previous); }
    ScopedJoystickBackend(const ScopedJoystickBackend&) = delete;
    ScopedJoystickBackend& operator=(const ScopedJoystickBackend&) = delete;

private:
    JoystickBackend* m_previous;
};

// ---- MIDI ---------------------------------------------------------------------------------------------------

// Short messages are status + data 1 x 256 + data 2 x 65536.
using MidiReceiver = std::function<void(std::uint32_t message)>;

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // Opens input `id` (position in the inventory's input list); messages go to `receive` on a thread of the
    // backend until the input is closed. 0 when it cannot be opened, else a handle.
    virtual int OpenIn(int id, MidiReceiver receive) = 0;
    // Returns only after the receiver is no longer called.
    virtual void CloseIn(int handle) = 0;
    virtual int OpenOut(int id) = 0;
    virtual void CloseOut(int handle) = 0;
    virtual bool ShortMsg(int handle, std::uint32_t message) = 0;
};

MidiBackend& GetMidiBackend();
MidiBackend* SetMidiBackend(MidiBackend* backend);

// The number of bytes of a short message with this status (1 to 3; 0 for system exclusive).
int MidiMessageLength(std::uint8_t status);

// Splits a raw MIDI byte stream into short messages (running status, real-time bytes in between, system
// exclusive skipped).
class MidiParser {
public:
    // The complete message this byte ends, if any.
    bool Feed(std::uint8_t byte, std::uint32_t& message);

private:
    std::uint8_t m_status = 0;
    std::uint8_t m_data[2] = {};
    int m_have = 0;
    bool m_sysex = false;
};

// Raw MIDI nodes: one reader thread per open input.
class LinuxMidi : public MidiBackend {
public:
    LinuxMidi();
    ~LinuxMidi() override;
    int OpenIn(int id, MidiReceiver receive) override;
    void CloseIn(int handle) override;
    int OpenOut(int id) override;
    void CloseOut(int handle) override;
    bool ShortMsg(int handle, std::uint32_t message) override;

private:
    struct Input;
    std::map<int, std::unique_ptr<Input>> m_inputs;
    std::map<int, int> m_outputs; // handle → fd
    int m_next = 1;
};

class FakeMidi : public MidiBackend {
public:
    int OpenIn(int id, MidiReceiver receive) override;
    void CloseIn(int handle) override;
    int OpenOut(int id) override;
    void CloseOut(int handle) override;
    bool ShortMsg(int handle, std::uint32_t message) override;
    // Delivers a message on input `id` as the MIDI system's thread would.
    void Inject(int id, std::uint32_t message);
    int inputs = 2, outputs = 2;
    std::vector<std::pair<int, std::uint32_t>> sent; // (output id, message)
    int openIns = 0, openOuts = 0, inOpens = 0;

private:
    std::mutex m_mutex;
    std::map<int, std::pair<int, MidiReceiver>> m_in; // handle → (id, receiver)
    std::map<int, int> m_out;                        // handle → id
    int m_next = 1;
};

class ScopedMidiBackend {
public:
    explicit ScopedMidiBackend(MidiBackend* b) : m_previous(SetMidiBackend(b)) {}
    ~ScopedMidiBackend() { SetMidiBackend(m_previous); }
    ScopedMidiBackend(const ScopedMidiBackend&) = delete;
    ScopedMidiBackend& operator=(const ScopedMidiBackend&) = delete;

private:
    MidiBackend* m_previous;
};

} // namespace mx
