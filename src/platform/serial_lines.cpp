/*
 * Reads and sets modem control lines, either through a descriptor or in memory, and chooses which
 * of the two a port gets. MakeSerialLines asks the installed factory first and falls back to the
 * ioctl backend. In the simulated backend, outputs flow to a log and OnOutputs, while inputs flow
 * to the change listener. Both callbacks run after the state lock is released, so they can call
 * back into the backend. The factory is shared by the whole process and guarded by its own mutex.
 */
#include "platform/serial_lines.h"

#include <QFileInfo>

#include "platform/serial_termios.h"

namespace mx {

void SerialLineBackend::SetChangeListener(std::function<void()> listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_listener = std::move(listener);
}

// The listener runs with m_listenerMutex held, so once SetChangeListener returns, the replaced
// listener is no longer running. A listener must therefore not call SetChangeListener itself, as
// the mutex is not recursive.
void SerialLineBackend::notifyChange()
{
    std::lock_guard lock(m_listenerMutex);
    if (m_listener)
        m_listener();
}

// ---- IoctlSerialLines -------------------------------------------------------------------------------------

std::optional<unsigned> IoctlSerialLines::InputLines()
{
    if (m_fd < 0)
        return std::nullopt;
    unsigned bits = 0;
    if (serial_sys::GetModemBits(m_fd, bits) != 0)
        return std::nullopt;
    // Translates the system's bits into kModem* bits one by one: CTS and DCD raised together give
    // 0x10 | 0x80 = 0x90.
    unsigned out = 0;
    if (bits & serial_sys::kLineCts)
        out |= kModemCts;
    if (bits & serial_sys::kLineDsr)
        out |= kModemDsr;
    if (bits & serial_sys::kLineRi)
        out |= kModemRing;
    if (bits & serial_sys::kLineDcd)
        out |= kModemRlsd;
    return out;
}

bool IoctlSerialLines::SetDtr(bool on)
{
    return m_fd >= 0 && serial_sys::SetModemBit(m_fd, serial_sys::kLineDtr, on) == 0;
}

bool IoctlSerialLines::SetRts(bool on)
{
    return m_fd >= 0 && serial_sys::SetModemBit(m_fd, serial_sys::kLineRts, on) == 0;
}

bool IoctlSerialLines::SetBreak(bool on)
{
    return m_fd >= 0 && serial_sys::SetBreak(m_fd, on) == 0;
}

// ---- SimulatedSerialLines ---------------------------------------------------------------------------------

void SimulatedSerialLines::Attach(int fd)
{
    std::lock_guard lock(m_mutex);
    m_attached = fd >= 0;
}

std::optional<unsigned> SimulatedSerialLines::InputLines()
{
    std::lock_guard lock(m_mutex);
    if (!m_readable)
        return std::nullopt;
    return m_inputs;
}

// Edits a copy of the outputs under the lock and compares it with the current state. Setting a
// line to the value it already has succeeds without a log entry or a call to OnOutputs: two
// SetDtr(true) calls from the initial state log one entry. `change` runs under the lock and must
// not call back into this object.
bool SimulatedSerialLines::changeOutputs(const std::function<void(Outputs&)>& change)
{
    Outputs now;
    {
        std::lock_guard lock(m_mutex);
        Outputs next = m_outputs;
        change(next);
        if (next == m_outputs)
            return true;
        m_outputs = next;
        m_log.push_back(next);
        now = next;
    }
    if (OnOutputs)
        OnOutputs(now);
    return true;
}

bool SimulatedSerialLines::SetDtr(bool on)
{
    return changeOutputs([on](Outputs& o) { o.dtr = on; });
}

bool SimulatedSerialLines::SetRts(bool on)
{
    return changeOutputs([on](Outputs& o) { o.rts = on; });
}

bool SimulatedSerialLines::SetBreak(bool on)
{
    return changeOutputs([on](Outputs& o) { o.brk = on; });
}

void SimulatedSerialLines::SetInputs(unsigned modemBits)
{
    {
        std::lock_guard lock(m_mutex);
        // Bits other than the four input lines are dropped before the comparison, so a call that
        // differs only in those wakes nobody.
        const unsigned masked = modemBits & (kModemCts | kModemDsr | kModemRing | kModemRlsd);
        if (masked == m_inputs)
            return;
        m_inputs = masked;
    }
    notifyChange();
}

void SimulatedSerialLines::SetInput(unsigned modemBit, bool on)
{
    unsigned next;
    {
        std::lock_guard lock(m_mutex);
        // Computes the full input set, then leaves the lock scope because SetInputs takes the same
        // mutex. With 0x10 set, raising 0x20 passes on 0x30.
        next = on ? (m_inputs | modemBit) : (m_inputs & ~modemBit);
    }
    SetInputs(next);
}

void SimulatedSerialLines::SetReadable(bool readable)
{
    std::lock_guard lock(m_mutex);
    m_readable = readable;
}

SimulatedSerialLines::Outputs SimulatedSerialLines::CurrentOutputs() const
{
    std::lock_guard lock(m_mutex);
    return m_outputs;
}

std::vector<SimulatedSerialLines::Outputs> SimulatedSerialLines::OutputLog() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void SimulatedSerialLines::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

bool SimulatedSerialLines::Attached() const
{
    std::lock_guard lock(m_mutex);
    return m_attached;
}

// ---- factory ----------------------------------------------------------------------------------------------

namespace {

std::mutex g_factoryMutex;
SerialLineFactory g_factory;

} // namespace

SerialLineFactory SetSerialLineFactory(SerialLineFactory factory)
{
    std::lock_guard lock(g_factoryMutex);
    SerialLineFactory previous = std::move(g_factory);
    g_factory = std::move(factory);
    return previous;
}

std::shared_ptr<SerialLineBackend> MakeSerialLines(const QString& devicePath)
{
    SerialLineFactory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        // Copied so that the factory runs without the lock and may itself call
        // SetSerialLineFactory or MakeSerialLines.
        factory = g_factory;
    }
    // A factory declines a path by returning null, which leads to the ioctl backend below.
    if (factory)
        if (auto lines = factory(devicePath))
            return lines;
    return std::make_shared<IoctlSerialLines>();
}

ScopedSimulatedLines::ScopedSimulatedLines(const QString& devicePath)
    : m_lines(std::make_shared<SimulatedSerialLines>())
{
    // The canonical path lets a symlink and its target match. It is empty when the device does not
    // exist, and then only the exact text of the path counts.
    const QString wanted = devicePath.isEmpty() ? QString() : QFileInfo(devicePath).canonicalFilePath();
    auto lines = m_lines;
    // The lambda must exist before SetSerialLineFactory can return the factory it falls back to,
    // so both share this holder, which is filled by the assignment.
    auto previous = std::make_shared<SerialLineFactory>();
    *previous = SetSerialLineFactory(
        [lines, wanted, devicePath, previous](const QString& path) -> std::shared_ptr<SerialLineBackend> {
            if (devicePath.isEmpty() || path == devicePath ||
                (!wanted.isEmpty() && QFileInfo(path).canonicalFilePath() == wanted))
                return lines;
            return *previous ? (*previous)(path) : nullptr;
        });
    m_previous = *previous;
}

// Puts back the factory found at construction, so nested scopes must end in reverse order. Ports
// that already hold the simulated lines keep them alive through their shared pointer.
ScopedSimulatedLines::~ScopedSimulatedLines()
{
    SetSerialLineFactory(std::move(m_previous));
}

} // namespace mx
