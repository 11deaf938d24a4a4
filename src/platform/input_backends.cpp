/*
 * Turns Linux joystick and raw MIDI device nodes into joystick readings and 32-bit MIDI messages,
 * and provides in-memory fakes behind the same interfaces. Callers reach a backend through the Get
 * functions, which return the installed one or else a native one created on first use. Joystick
 * events are drained on the caller's own thread inside Read, while each open MIDI input has a
 * thread that passes its bytes through a MidiParser and calls the receiver. MIDI handles count up
 * from 1, with inputs and outputs sharing the counter, so 0 is free to mean failure.
 */
#include "platform/input_backends.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <linux/input.h>
#include <linux/joystick.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>

#include "platform/hw_backends.h"

namespace mx {

namespace {
JoystickBackend* g_joysticks = nullptr;
MidiBackend* g_midi = nullptr;

// Longest wait of a reader thread before it looks at its stop flag again, so closing an idle input
// can take about this long.
constexpr int kMidiPollMs = 100;

std::uint16_t rawAxis(int value)
{
    // Node values run -32767..32767; the raw range 0..65535 has its centre at 32767.
    const int raw = value + 32767;
    // The clamp matters for -32768, which gives -1 and would otherwise wrap to 65535, the opposite
    // end of the axis.
    return std::uint16_t(raw < 0 ? 0 : raw > 65535 ? 65535 : raw);
}

std::uint16_t hatAngle(int x, int y)
{
    if (x == 0 && y == 0)
        return 65535;
    static const std::uint16_t kAngles[3][3] = {
        // x = -1, 0, 1 for y = -1 (forward), 0, 1
        {31500, 0, 4500},
        {27000, 65535, 9000},
        {22500, 18000, 13500},
    };
    // Only the signs choose column and row: right and forward (1, -1) gives cx 2 and cy 0, hence
    // 4500.
    const int cx = x < 0 ? 0 : x > 0 ? 2 : 1;
    const int cy = y < 0 ? 0 : y > 0 ? 2 : 1;
    return kAngles[cy][cx];
}
} // namespace

JoystickBackend& GetJoystickBackend()
{
    static LinuxJoysticks native;
    return g_joysticks ? *g_joysticks : native;
}

// Null brings the native backend back. The pointer is neither owned nor guarded by a lock, so the
// caller keeps the backend alive while it is installed and swaps it while no other thread asks for
// one.
JoystickBackend* SetJoystickBackend(JoystickBackend* backend)
{
    JoystickBackend* previous = g_joysticks;
    g_joysticks = backend;
    return previous;
}

LinuxJoysticks::~LinuxJoysticks()
{
    for (auto& [n, node] : m_nodes)
        if (node.fd >= 0)
            ::close(node.fd);
}

bool LinuxJoysticks::Read(int number, JoystickState& state)
{
    if (number < 1)
        return false;
    // The first call for a number adds an entry with fd -1. It stays when the open fails, so the
    // next call simply tries the open again.
    Node& node = m_nodes[number];
    if (node.fd < 0) {
        const QByteArray path = QDir(inputFolder).filePath(QStringLiteral("js%1").arg(number - 1)).toLocal8Bit();
        node.fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (node.fd < 0)
            return false;
        // A reopened node starts from rest. The driver then queues events flagged JS_EVENT_INIT
        // with the present positions, and the loop below takes them like ordinary changes.
        node.state = JoystickState();
        node.hatX = node.hatY = 0;
        // 0xFF matches none of the axis codes handled below, so an entry left at it is ignored.
        node.axisMap.fill(0xFF);
        // The map translates the driver's axis number to an ABS_ code. Without it the number
        // itself serves as the code: axis 0 is ABS_X, axis 16 is ABS_HAT0X.
        if (::ioctl(node.fd, JSIOCGAXMAP, node.axisMap.data()) < 0)
            for (std::size_t i = 0; i < node.axisMap.size(); ++i)
                node.axisMap[i] = std::uint8_t(i);
    }
    js_event events[64];
    for (;;) {
        const ssize_t n = ::read(node.fd, events, sizeof events);
        if (n < 0) {
            // EAGAIN means the queue is empty, the usual way out of the loop; the state gathered
            // so far is then the current reading.
            if (errno == EAGAIN || errno == EINTR)
                break;
            ::close(node.fd); // unplugged: opened again at the next read
            node.fd = -1;
            return false;
        }
        if (n == 0)
            break;
        for (std::size_t i = 0; i < std::size_t(n) / sizeof(js_event); ++i) {
            const js_event& e = events[i];
            const int type = e.type & ~JS_EVENT_INIT;
            if (type == JS_EVENT_BUTTON && e.number < 32) {
                if (e.value)
                    node.state.buttons |= 1u << e.number;
                else
                    node.state.buttons &= ~(1u << e.number);
            } else if (type == JS_EVENT_AXIS && e.number < node.axisMap.size()) {
                const int code = node.axisMap[e.number];
                // ABS_X to ABS_RZ are the codes 0 to 5 and index the six axes directly.
                if (code <= ABS_RZ)
                    node.state.axes[std::size_t(code)] = rawAxis(e.value);
                else if (code == ABS_HAT0X || code == ABS_HAT0Y) {
                    (code == ABS_HAT0X ? node.hatX : node.hatY) = e.value < 0 ? -1 : e.value > 0 ? 1 : 0;
                    // An event carries one hat direction, so the other is remembered in the node:
                    // hatX 1 and then hatY 1 moves pov from 9000 to 13500.
                    node.state.pov = hatAngle(node.hatX, node.hatY);
                }
            }
        }
    }
    state = node.state;
    return true;
}

bool FakeJoysticks::Read(int number, JoystickState& state)
{
    ++reads;
    const auto it = sticks.find(number);
    if (it == sticks.end())
        return false;
    state = it->second;
    return true;
}

// ---- MIDI ---------------------------------------------------------------------------------------------------

MidiBackend& GetMidiBackend()
{
    static LinuxMidi native;
    return g_midi ? *g_midi : native;
}

MidiBackend* SetMidiBackend(MidiBackend* backend)
{
    MidiBackend* previous = g_midi;
    g_midi = backend;
    return previous;
}

int MidiMessageLength(std::uint8_t status)
{
    // Program change (0xC0) and channel pressure (0xD0) have one data byte. The mask catches both:
    // 0xC5 and 0xD2 give 2, 0x90 gives 3.
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    case 0xF0:
        return 0;
    default:
        return 1;
    }
}

// Gathers data bytes behind the last status until MidiMessageLength is reached. 0x90 0x3C 0x40
// gives 0x403C90 at the third byte; a following 0x3E 0x00 gives 0x003E90, because the status is
// kept. `message` is written only when the result is true.
bool MidiParser::Feed(std::uint8_t byte, std::uint32_t& message)
{
    if (byte >= 0xF8) { // real time: between any bytes
        message = byte;
        return true;
    }
    if (byte & 0x80) {
        // A new status discards the data of an unfinished message. After 0xF0 data is skipped
        // until the next status byte; 0xF7 leaves no status behind.
        m_sysex = byte == 0xF0;
        m_status = byte == 0xF7 ? 0 : byte;
        m_have = 0;
        if (m_status != 0 && !m_sysex && MidiMessageLength(m_status) == 1) {
            message = m_status;
            m_status = 0;
            return true;
        }
        return false;
    }
    // Data without a status, as when listening begins in the middle of a message, belongs to
    // nothing and is dropped.
    if (m_sysex || m_status == 0)
        return false;
    m_data[m_have++] = byte;
    if (m_have < MidiMessageLength(m_status) - 1)
        return false;
    message = m_status | std::uint32_t(m_data[0]) << 8 | (m_have > 1 ? std::uint32_t(m_data[1]) << 16 : 0);
    m_have = 0;
    if (m_status >= 0xF0)
        m_status = 0; // system common messages have no running status
    return true;
}

// Held through a unique_ptr, so its address stays the same while the reader thread uses it by raw
// pointer.
struct LinuxMidi::Input {
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread reader;
};

namespace {
QByteArray midiNodePath(int id)
{
    // The inventory is asked at every open, so `id` is a position in the list as it is then. An id
    // outside it gives an empty path, which the open methods turn into handle 0.
    const std::vector<QString> names = GetDeviceInventory().MidiInputs();
    if (id < 0 || id >= int(names.size()))
        return {};
    return (QStringLiteral("/dev/snd/") + names[std::size_t(id)]).toLocal8Bit();
}
} // namespace

LinuxMidi::LinuxMidi() = default;

LinuxMidi::~LinuxMidi()
{
    while (!m_inputs.empty())
        CloseIn(m_inputs.begin()->first);
    while (!m_outputs.empty())
        CloseOut(m_outputs.begin()->first);
}

int LinuxMidi::OpenIn(int id, MidiReceiver receive)
{
    const QByteArray path = midiNodePath(id);
    if (path.isEmpty())
        return 0;
    auto input = std::make_unique<Input>();
    input->fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (input->fd < 0)
        return 0;
    Input* in = input.get();
    in->reader = std::thread([in, receive = std::move(receive)] {
        // Lives as long as the thread, so a message split over two reads is still put together.
        MidiParser parser;
        std::uint8_t buf[256];
        while (!in->stop.load()) {
            pollfd p{in->fd, POLLIN, 0};
            if (::poll(&p, 1, kMidiPollMs) <= 0)
                continue;
            const ssize_t n = ::read(in->fd, buf, sizeof buf);
            if (n <= 0) {
                // Only the thread ends here. The entry stays until CloseIn joins the thread and
                // closes the descriptor.
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    break; // the device went away
                continue;
            }
            std::uint32_t message;
            for (ssize_t i = 0; i < n; ++i)
                if (parser.Feed(buf[i], message))
                    receive(message);
        }
    });
    const int handle = m_next++;
    m_inputs[handle] = std::move(input);
    return handle;
}

void LinuxMidi::CloseIn(int handle)
{
    const auto it = m_inputs.find(handle);
    if (it == m_inputs.end())
        return;
    // The order matters: the reader uses the descriptor and the Input until it has ended, so both
    // go only after the join. The join also means that this must be called from a thread other
    // than the reader.
    it->second->stop.store(true);
    it->second->reader.join();
    ::close(it->second->fd);
    m_inputs.erase(it);
}

int LinuxMidi::OpenOut(int id)
{
    const QByteArray path = midiNodePath(id);
    if (path.isEmpty())
        return 0;
    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int handle = m_next++;
    m_outputs[handle] = fd;
    return handle;
}

void LinuxMidi::CloseOut(int handle)
{
    const auto it = m_outputs.find(handle);
    if (it == m_outputs.end())
        return;
    ::close(it->second);
    m_outputs.erase(it);
}

bool LinuxMidi::ShortMsg(int handle, std::uint32_t message)
{
    const auto it = m_outputs.find(handle);
    if (it == m_outputs.end())
        return false;
    const auto status = std::uint8_t(message & 0xFF);
    // Data bytes are cut to 7 bits, since a set high bit would make the device read them as a
    // status.
    const std::uint8_t bytes[3] = {status, std::uint8_t(message >> 8 & 0x7F), std::uint8_t(message >> 16 & 0x7F)};
    // Status 0xF0 has length 0; at least the status byte is written.
    const int length = std::max(1, MidiMessageLength(status));
    return ::write(it->second, bytes, std::size_t(length)) == length;
}

int FakeMidi::OpenIn(int id, MidiReceiver receive)
{
    // Inject holds the same lock while it calls receivers, so CloseIn waits for a delivery under
    // way. A receiver must therefore not open or close inputs itself.
    std::lock_guard lock(m_mutex);
    if (id < 0 || id >= inputs)
        return 0;
    const int handle = m_next++;
    m_in[handle] = {id, std::move(receive)};
    // openIns falls again on closing; inOpens counts every successful open.
    ++openIns;
    ++inOpens;
    return handle;
}

void FakeMidi::CloseIn(int handle)
{
    std::lock_guard lock(m_mutex);
    if (m_in.erase(handle))
        --openIns;
}

int FakeMidi::OpenOut(int id)
{
    if (id < 0 || id >= outputs)
        return 0;
    const int handle = m_next++;
    m_out[handle] = id;
    ++openOuts;
    return handle;
}

void FakeMidi::CloseOut(int handle)
{
    if (m_out.erase(handle))
        --openOuts;
}

bool FakeMidi::ShortMsg(int handle, std::uint32_t message)
{
    const auto it = m_out.find(handle);
    if (it == m_out.end())
        return false;
    // Records the output's id, not the handle, so a test can compare it across reopenings.
    sent.emplace_back(it->second, message);
    return true;
}

void FakeMidi::Inject(int id, std::uint32_t message)
{
    std::lock_guard lock(m_mutex);
    for (auto& [handle, in] : m_in)
        if (in.first == id)
            in.second(message);
}

} // namespace mx
