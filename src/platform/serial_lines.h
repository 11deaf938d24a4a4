#pragma once
// Modem control lines of a serial port behind one seam. The real backend drives the tty's ioctls; ptys and
// tests have no modem lines, so a simulated backend stands in, which a test (or a model of the box on the
// lines) drives from outside.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QString>

namespace mx {

// Input line states as GetModemLine reports them (the Windows modem-status bits).
constexpr unsigned kModemCts = 0x10;
constexpr unsigned kModemDsr = 0x20;
constexpr unsigned kModemRing = 0x40;
constexpr unsigned kModemRlsd = 0x80; // DCD

class SerialLineBackend {
public:
    virtual ~SerialLineBackend() = default;

    // The port's file descriptor while it is open, -1 after close.
    virtual void Attach(int fd) = 0;
    // OR of kModem* bits of the inputs; nullopt when the lines cannot be read.
    virtual std::optional<unsigned> InputLines() = 0;
    // false when the line could not be set.
    virtual bool SetDtr(bool on) = 0;
    virtual bool SetRts(bool on) = 0;
    virtual bool SetBreak(bool on) = 0;
    // True when a change of the inputs is announced through the change listener; otherwise the port's event
    // thread samples InputLines() while line events are wanted.
    virtual bool NotifiesChanges() const { return false; }
    // The port installs this to wake its event thread; called from any thread.
    void SetChangeListener(std::function<void()> listener);

protected:
    void notifyChange();

private:
    std::mutex m_listenerMutex;
    std::function<void()> m_listener;
};

// TIOCMGET / TIOCMBIS / TIOCMBIC / TIOCSBRK on the port's descriptor.
class IoctlSerialLines : public SerialLineBackend {
public:
    void Attach(int fd) override { m_fd = fd; }
    std::optional<unsigned> InputLines() override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool SetBreak(bool on) override;

private:
    int m_fd = -1;
};

// Lines held in memory. Inputs are set by the test (any thread); every change of an output is logged and
// reported to OnOutputs, synchronously on the thread that set it, so a model of the connected box can answer
// by setting inputs before the driver reads them.
class SimulatedSerialLines : public SerialLineBackend {
public:
    struct Outputs {
        bool dtr = false;
        bool rts = false;
        bool brk = false;
        bool operator==(const Outputs&) const = default;
    };

    void Attach(int fd) override;
    std::optional<unsigned> InputLines() override;
    bool SetDtr(bool on) override;
    bool SetRts(bool on) override;
    bool SetBreak(bool on) override;
    bool NotifiesChanges() const override { return true; }

    // Test side.
    void SetInputs(unsigned modemBits);
    void SetInput(unsigned modemBit, bool on);
    // Makes InputLines() fail, as on a port without modem lines.
    void SetReadable(bool readable);
    Outputs CurrentOutputs() const;
    std::vector<Outputs> OutputLog() const;
    void ClearLog();
    bool Attached() const;
    // Called after each output change, outside the backend's lock.
    std::function<void(const Outputs&)> OnOutputs;

private:
    bool changeOutputs(const std::function<void(Outputs&)>& change);

    mutable std::mutex m_mutex;
    unsigned m_inputs = 0;
    bool m_readable = true;
    bool m_attached = false;
    Outputs m_outputs;
    std::vector<Outputs> m_log;
};

// Makes the line backend of a port opened on a device path. The default gives IoctlSerialLines.
using SerialLineFactory = std::function<std::shared_ptr<SerialLineBackend>(const QString& devicePath)>;
// Installs a factory (an empty one restores the default) and returns the previous one.
SerialLineFactory SetSerialLineFactory(SerialLineFactory factory);
std::shared_ptr<SerialLineBackend> MakeSerialLines(const QString& devicePath);

// Gives every port opened on `devicePath` (any path when empty) the same simulated lines while in scope.
class ScopedSimulatedLines {
public:
    explicit ScopedSimulatedLines(const QString& devicePath = QString());
    ~ScopedSimulatedLines();
    ScopedSimulatedLines(const ScopedSimulatedLines&) = delete;
    ScopedSimulatedLines& operator=(const ScopedSimulatedLines&) = delete;
    SimulatedSerialLines& lines() { return *m_lines; }
    std::shared_ptr<SimulatedSerialLines> shared() const { return m_lines; }

private:
    std::shared_ptr<SimulatedSerialLines> m_lines;
    SerialLineFactory m_previous;
};

} // namespace mx
