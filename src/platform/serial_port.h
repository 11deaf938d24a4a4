#pragma once
// A serial port on a Linux tty with the behaviour the drivers were written against on Windows: opened by COM
// number and exclusively, reads that return at once with what is queued, writes bounded by a time-out, the
// Windows line settings (including rates without a Bxxx code, mark/space parity), modem lines behind a
// backend, and one event thread per open port that hands port events to the thread that created the port.
//
// Bytes that arrive are moved by the event thread from the tty into the port's own receive queue (up to the
// read buffer size; beyond that they stay in the tty), so a receive event is raised once per arrival and not
// again for bytes that a handler chose to leave queued. Events reported: received bytes, the event character,
// transmit queue empty and changes of the modem inputs; a tty gives no notice of breaks and line errors, so
// kEvBreak and kEvErr never occur.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>

#include <QString>
#include <QStringList>

#include "platform/serial_lines.h"

namespace mx {

// ---- COM numbers and device paths -------------------------------------------------------------------------

// The map file: section "Ports", keys "COM1" … "COM100", values absolute device paths.
inline constexpr const char* kComPortsIni = "Settings\\ComPorts.ini";

// Device path of a COM number: the map file's entry when it holds an absolute path, else /dev/ttyS<n-1>.
// Empty for numbers below 1.
QString ComPortPath(int comNumber);
// Writes (an empty path removes) the entry of a COM number into the writable map file; false on failure.
bool WriteComPortPath(int comNumber, const QString& devicePath);
// Serial devices present: ttyUSB*, ttyACM*, ttyS* with a UART behind them, and the links in serial/by-id,
// each group in natural order. The roots can be moved for tests.
QStringList ListSerialDevices(const QString& devRoot = QStringLiteral("/dev"),
                              const QString& sysTtyRoot = QStringLiteral("/sys/class/tty"));

// ---- settings ---------------------------------------------------------------------------------------------

enum class SerialParity { None, Odd, Even, Mark, Space };
enum class SerialStopBits { One, OneAndHalf, Two };
// Hardware handshake. Linux offers RTS/CTS (CRTSCTS); it has no DTR/DSR handshake, which then runs without
// flow control and says so in the apply result's note.
enum class SerialFlow { None, RtsCts, DtrDsr };

// The baud selection in its stored order; index 14 is 256000 and 15 is 230400 (not ascending).
inline constexpr std::array<std::uint32_t, 18> kSerialBaudRates = {
    110,   300,   600,   1200,   2400,   4800,   9600,   14400,  19200,
    38400, 56000, 57600, 115200, 128000, 256000, 230400, 460800, 921600};
// 0 for an index outside the table.
std::uint32_t SerialBaudRateOfIndex(int index);

struct SerialSettings {
    std::uint32_t baudRate = 9600; // any rate; those without a Bxxx code go through BOTHER
    int dataBits = 8;              // 4..8
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
    SerialFlow flow = SerialFlow::None;
    // Control-line presets applied with every apply (DCB DTR/RTS control); nullopt leaves the line as it is.
    std::optional<bool> dtr;
    std::optional<bool> rts;
    // Its arrival raises kEvRxFlag.
    std::uint8_t eventChar = 0;
};

// What the tty was given. Linux has no 4 data bits (5 are used) and no separate 1.5 stop bits (CSTOPB is
// set, which a 16550 sends as 1.5 stop bits with 5 data bits and as 2 otherwise).
struct SerialApplyResult {
    bool ok = true;
    int error = 0; // errno when !ok
    int dataBitsUsed = 8;
    int stopBitsUsed = 1; // 1 or 2 (2 stands for CSTOPB)
    bool approximated = false;
    QString note; // why approximated; empty otherwise
};

// ---- events -----------------------------------------------------------------------------------------------

// The Windows EV_* bits, as the event mask and the reported events use them.
constexpr std::uint32_t kEvRxChar = 0x0001;
constexpr std::uint32_t kEvRxFlag = 0x0002;
constexpr std::uint32_t kEvTxEmpty = 0x0004;
constexpr std::uint32_t kEvCts = 0x0008;
constexpr std::uint32_t kEvDsr = 0x0010;
constexpr std::uint32_t kEvRlsd = 0x0020;
constexpr std::uint32_t kEvBreak = 0x0040;
constexpr std::uint32_t kEvErr = 0x0080;
constexpr std::uint32_t kEvRing = 0x0100;
constexpr std::uint32_t kEvAll = 0x01FF;

// ---- the port ---------------------------------------------------------------------------------------------

class SerialPort {
public:
    // Events go to the thread that constructs the port (it must run a Qt event loop to receive them).
    SerialPort();
    // Closes the port; pending events are dropped.
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens exclusively (flock plus TIOCEXCL): a second opener of the same device, in this process or
    // another, fails with EBUSY. The stored settings are applied; when the tty refuses them the port stays
    // open and LastApply() tells why. false when the device cannot be opened (LastError()).
    bool Open(const QString& devicePath);
    bool OpenCom(int comNumber);
    // Stops and joins the event thread, then releases the device. Safe at any time, also from an event
    // handler.
    void Close();
    bool IsOpen() const;
    QString DevicePath() const;
    int LastError() const { return m_lastError.load(); }

    // Stores the settings and applies them when open.
    SerialApplyResult ApplySettings(const SerialSettings& settings);
    SerialSettings Settings() const;
    SerialApplyResult LastApply() const;

    // Milliseconds; ReadWait and Write wait at most this long.
    void SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs);
    std::uint32_t ReadTimeout() const { return m_readTimeout.load(); }
    std::uint32_t WriteTimeout() const { return m_writeTimeout.load(); }
    // The receive queue holds at most readBytes (the rest waits in the tty); the write size is kept only.
    void SetBufferSizes(std::size_t readBytes, std::size_t writeBytes);
    std::size_t ReadBufferSize() const { return m_readBufferSize.load(); }
    std::size_t WriteBufferSize() const { return m_writeBufferSize.load(); }

    // Returns at once with up to count queued bytes: 0 when closed, nothing is queued or count <= 0.
    int Read(void* data, int count);
    // Waits up to the read time-out until count bytes are queued, then reads what is there.
    int ReadWait(void* data, int count);
    // count bytes handed to the tty: count; 0 when closed; -1 when the write time-out passed first or the
    // tty failed (LastError()); bytes handed over before that are sent all the same.
    int Write(const void* data, int count);
    // The same, but while the tty takes no more (a peer that holds the flow control) `wait(ms, writable)`
    // waits, at most ms, until `writable()` answers true; false when it gave up before (the write ends as at
    // its time-out). The port is not locked meanwhile, so the wait may let events through that use it.
    using WriteWait = std::function<bool(int ms, const std::function<bool()>& writable)>;
    int Write(const void* data, int count, const WriteWait& wait);
    // Bytes queued for reading / not yet sent; -1 when closed.
    int InQueCount() const;
    int OutQueCount() const;
    void PurgeIn();
    void PurgeOut();

    // Modem lines through the line backend; false / nullopt when closed or not possible.
    std::optional<unsigned> InputLines();
    bool SetDtr(bool on);
    bool SetRts(bool on);
    bool SetBreak(bool on);
    // The backend of the open port (nullptr when closed).
    std::shared_ptr<SerialLineBackend> Lines() const;

    // Events the thread reports (kEv* bits, default all).
    void SetEventMask(std::uint32_t mask) { m_eventMask.store(mask & kEvAll); }
    std::uint32_t EventMask() const { return m_eventMask.load(); }
    // Runs on the constructing thread with the events gathered since the last call (coalesced, never 0).
    using EventHandler = std::function<void(std::uint32_t events)>;
    void SetEventHandler(EventHandler handler);

private:
    void eventLoop(std::uint64_t generation, std::optional<unsigned> initialLines);
    void wake() const;
    void postEvents(std::uint32_t events, std::uint64_t generation);
    void dispatchPending(std::uint64_t generation);
    SerialApplyResult applyLocked();
    void fail(int err) { m_lastError.store(err); }
    // Moves what the tty holds into the queue; returns the events that arrival raises. Caller holds
    // m_bufMutex.
    std::uint32_t fillQueueLocked(bool& hangup);

    class Receiver;
    std::unique_ptr<Receiver> m_receiver; // lives in the constructing thread, which runs the handler

    // Exclusive while the descriptor is opened or closed, shared while it is used.
    mutable std::shared_mutex m_fdMutex;
    std::mutex m_writeMutex; // one writer at a time
    mutable std::mutex m_settingsMutex;
    int m_fd = -1;
    int m_wakeFd = -1;
    QString m_path;
    SerialSettings m_settings;
    SerialApplyResult m_lastApply;
    std::shared_ptr<SerialLineBackend> m_lines;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_generation{0};

    mutable std::mutex m_bufMutex;
    std::condition_variable m_bufCond;
    std::deque<std::uint8_t> m_queue;
    std::uint8_t m_eventChar = 0;

    std::atomic<std::uint32_t> m_readTimeout{1000};
    std::atomic<std::uint32_t> m_writeTimeout{1000};
    std::atomic<std::size_t> m_readBufferSize{4096};
    std::atomic<std::size_t> m_writeBufferSize{2048};
    std::atomic<std::uint32_t> m_eventMask{kEvAll};
    std::atomic<std::uint32_t> m_pending{0};
    std::atomic<bool> m_txPending{false};
    std::atomic<int> m_lastError{0};

    std::mutex m_handlerMutex;
    EventHandler m_handler;
};

} // namespace mx
