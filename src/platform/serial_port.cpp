/*
 * Maps COM numbers to tty paths and runs one open tty as a port with its own receive queue and
 * event thread. Open locks and sets up the descriptor, then starts eventLoop, which polls the tty
 * and an eventfd, moves arriving bytes into m_queue and posts event bits to the thread that owns
 * m_receiver, where dispatchPending calls the handler. Read takes from that queue and can refill
 * it itself, while Write goes straight to the descriptor. When locks nest, m_writeMutex comes
 * before m_fdMutex, and m_fdMutex before m_bufMutex or m_settingsMutex. Close joins the thread
 * before it takes the descriptor away, so eventLoop uses m_fd without m_fdMutex.
 */
#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/serial_termios.h"

namespace mx {

// ---- COM numbers and device paths -------------------------------------------------------------------------

QString ComPortPath(int comNumber)
{
    if (comNumber < 1)
        return QString();
    IniFile ini(ProgramPath(QString::fromLatin1(kComPortsIni)));
    const QString mapped =
        ini.ReadString(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(comNumber)).trimmed();
    // Only absolute paths: a relative one would depend on the working folder.
    if (!mapped.isEmpty() && QDir::isAbsolutePath(mapped))
        return mapped;
    // COM numbers start at 1 and ttyS numbers at 0, so COM3 without a usable entry becomes
    // /dev/ttyS2.
    return QStringLiteral("/dev/ttyS%1").arg(comNumber - 1);
}

bool WriteComPortPath(int comNumber, const QString& devicePath)
{
    // An empty path passes because it asks for removal. A relative one is refused here, since
    // ComPortPath would ignore it when reading the entry back.
    if (comNumber < 1 || (!devicePath.isEmpty() && !QDir::isAbsolutePath(devicePath)))
        return false;
    const QString relative = QString::fromLatin1(kComPortsIni);
    IniFile ini(WritableProgramPath(relative), ProgramPath(relative));
    const QString key = QStringLiteral("COM%1").arg(comNumber);
    if (devicePath.isEmpty())
        ini.DeleteKey(QStringLiteral("Ports"), key);
    else
        ini.WriteString(QStringLiteral("Ports"), key, devicePath);
    return ini.UpdateFile();
}

namespace {

// "ttyUSB2" before "ttyUSB10": runs of digits compare by value.
bool NaturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const qulonglong va = a.mid(i, ei - i).toULongLong();
            const qulonglong vb = b.mid(j, ej - j).toULongLong();
            // "ttyUSB2" against "ttyUSB10" compares 2 with 10 and is decided here. Runs of equal
            // value such as "07" and "7" differ in length, which is why i and j advance
            // separately.
            if (va != vb)
                return va < vb;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // One name is used up, and the one with less left sorts first: "ttyS" before "ttyS1". Two
    // names used up together give false, as std::sort requires for equal elements.
    return a.size() - i < b.size() - j;
}

} // namespace

QStringList ListSerialDevices(const QString& devRoot, const QString& sysTtyRoot)
{
    auto sorted = [](QStringList names) {
        std::sort(names.begin(), names.end(), NaturalLess);
        return names;
    };
    const QDir dev(devRoot);
    // Device nodes are neither regular files nor folders to QDir, so without System they would not
    // be listed. Files also admits plain files under a moved root.
    const auto filters = QDir::System | QDir::Files | QDir::NoDotAndDotDot;
    QStringList result;
    for (const char* pattern : {"ttyUSB*", "ttyACM*"})
        for (const QString& name : sorted(dev.entryList({QString::fromLatin1(pattern)}, filters)))
            result << dev.filePath(name);
    // Most ttyS nodes exist without a UART; sysfs says which have one (type 0 = none).
    for (const QString& name : sorted(dev.entryList({QStringLiteral("ttyS*")}, filters))) {
        // Only a type file that can be read and holds 0 drops the name. When sysfs has no such
        // file, the device stays in the list.
        QFile type(sysTtyRoot + QLatin1Char('/') + name + QStringLiteral("/type"));
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0")
            continue;
        result << dev.filePath(name);
    }
    const QDir byId(dev.filePath(QStringLiteral("serial/by-id")));
    // These links point at devices that may be listed above already, so one adapter can appear
    // twice under different paths.
    if (byId.exists())
        for (const QString& name : sorted(byId.entryList(filters | QDir::AllEntries)))
            result << byId.filePath(name);
    return result;
}

std::uint32_t SerialBaudRateOfIndex(int index)
{
    // The 0 for a bad index is not a usable rate: applyLocked answers a baudRate of 0 with EINVAL.
    if (index < 0 || index >= static_cast<int>(kSerialBaudRates.size()))
        return 0;
    return kSerialBaudRates[static_cast<std::size_t>(index)];
}

// ---- the port ---------------------------------------------------------------------------------------------

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kLineSampleMs = 20;   // modem lines without change notification
constexpr int kTxEmptySampleMs = 5; // transmit queue while a write is pending
// How long the tty is left out of the poll set after a hang-up before it is tried again.
constexpr int kHangupBackoffMs = 200;

int Remaining(SteadyClock::time_point deadline)
{
    // The cast cuts off fractions, so 0.7 ms left gives 0. Write takes that as expired, and
    // eventLoop raises it to 1 so that poll still sleeps.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

// The hand-over to the owner's thread: a posted event owned by Qt's queue (dropped with the receiver), so the
// event thread shares nothing with the one that runs it.
class SerialPort::Receiver : public QObject {
public:
    explicit Receiver(SerialPort* port) : m_port(port) {}

    static QEvent::Type EventType()
    {
        // The type is registered once, on first use, and shared by all ports. That makes the
        // static_cast in event() valid once the type matches.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    class PortEvent : public QEvent {
    public:
        explicit PortEvent(std::uint64_t generation) : QEvent(EventType()), generation(generation) {}
        // The opening that posted the event; dispatchPending compares it with the current one.
        const std::uint64_t generation;
    };

    bool event(QEvent* e) override
    {
        if (e->type() != EventType())
            return QObject::event(e);
        // The handler behind this call may destroy the port and this receiver with it, so no
        // member is touched afterwards.
        m_port->dispatchPending(static_cast<PortEvent*>(e)->generation);
        return true;
    }

private:
    // Not owned: the port owns this receiver and cannot be copied, so the pointer holds for the
    // receiver's whole life.
    SerialPort* m_port;
};

SerialPort::SerialPort() : m_receiver(std::make_unique<Receiver>(this)) {}

SerialPort::~SerialPort()
{
    // The event thread polls m_wakeFd, so it has to be joined before that descriptor is closed.
    Close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool SerialPort::OpenCom(int comNumber)
{
    const QString path = ComPortPath(comNumber);
    // This return comes before Open, so a bad COM number leaves a port that is already open as it
    // was.
    if (path.isEmpty()) {
        fail(ENODEV);
        return false;
    }
    return Open(path);
}

bool SerialPort::Open(const QString& devicePath)
{
    // Needed even for the same device: the flock of the earlier descriptor would make the new one
    // fail with EBUSY.
    Close();
    const QByteArray native = QFile::encodeName(devicePath);
    int fd;
    do {
        // O_NONBLOCK keeps open from waiting for a carrier and lets read and write end with
        // EAGAIN, on which their loops rely. O_CLOEXEC matters for the lock as well: a descriptor
        // inherited by a started program would keep the flock alive.
        fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail(errno);
        return false;
    }
    // The Windows port is not shared; flock holds against every other opener (TIOCEXCL alone does not stop
    // root).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Taken before close, which may overwrite errno.
        const int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        fail(err);
        return false;
    }
    if (!::isatty(fd)) {
        ::close(fd);
        fail(ENOTTY);
        return false;
    }
    serial_sys::SetExclusive(fd, true);

    // Made at the first opening and kept until the destructor. Being non-blocking, it can never
    // hold up a thread that calls wake().
    if (m_wakeFd < 0)
        m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        fail(errno);
        ::close(fd);
        return false;
    }

    std::shared_ptr<SerialLineBackend> lines = MakeSerialLines(devicePath);
    {
        std::unique_lock lock(m_fdMutex);
        m_fd = fd;
        m_path = devicePath;
        m_lines = lines;
    }
    lines->Attach(fd);
    lines->SetChangeListener([this] { wake(); });
    {
        std::lock_guard lock(m_bufMutex);
        m_queue.clear();
    }
    // Must be 0 before the thread starts: postEvents takes a leftover bit for a hand-over on its
    // way and would not post one.
    m_pending.store(0);
    m_txPending.store(false);
    m_stop.store(false);
    {
        std::shared_lock lock(m_fdMutex);
        applyLocked();
    }
    // Close counts up as well, so no two openings share a number. On a new port the Close above
    // makes it 1, this makes it 2, and the next Close makes it 3, which voids events that carry 2.
    const std::uint64_t generation = ++m_generation;
    // Line changes count from here on, not from whenever the thread gets to run.
    const std::optional<unsigned> initialLines = lines->InputLines();
    // Started last, because the loop reads the descriptor, the backend and the flags set above.
    m_thread = std::thread([this, generation, initialLines] { eventLoop(generation, initialLines); });
    return true;
}

void SerialPort::Close()
{
    if (m_thread.joinable()) {
        // The thread never waits for the owner's thread (hand-overs are posted), so joining cannot deadlock.
        m_stop.store(true);
        // Has to follow the store to m_stop. In the other order the thread could use up the wake,
        // see no stop and poll again without a time-out.
        wake();
        m_thread.join();
    }
    std::shared_ptr<SerialLineBackend> lines;
    int fd;
    {
        // Waits for a Write that holds the locks to finish. A Write inside its wait callback holds
        // neither, so the port can be closed from there.
        std::lock_guard writeLock(m_writeMutex);
        std::unique_lock lock(m_fdMutex);
        fd = m_fd;
        m_fd = -1;
        lines = std::move(m_lines);
    }
    ++m_generation; // queued hand-overs of this opening are void
    m_pending.store(0);
    if (lines) {
        // Others may still hold the backend through Lines(), so it is cut off from this port and
        // from the descriptor before that is closed.
        lines->SetChangeListener(nullptr);
        lines->Attach(-1);
    }
    if (fd >= 0) {
        serial_sys::SetExclusive(fd, false);
        ::close(fd); // releases the flock
    }
    {
        // Besides dropping unread bytes, taking m_bufMutex after m_stop was set means a ReadWait
        // has either seen the stop or is already asleep, where the notify below reaches it.
        std::lock_guard lock(m_bufMutex);
        m_queue.clear();
    }
    m_bufCond.notify_all();
}

bool SerialPort::IsOpen() const
{
    std::shared_lock lock(m_fdMutex);
    return m_fd >= 0;
}

QString SerialPort::DevicePath() const
{
    // Close does not clear m_path, so a closed port still names the device it last had open.
    std::shared_lock lock(m_fdMutex);
    return m_path;
}

// ---- settings ---------------------------------------------------------------------------------------------

SerialApplyResult SerialPort::ApplySettings(const SerialSettings& settings)
{
    {
        std::lock_guard lock(m_settingsMutex);
        m_settings = settings;
    }
    {
        std::lock_guard lock(m_bufMutex);
        m_eventChar = settings.eventChar;
    }
    // On a closed port this still checks and translates the settings but touches no tty; Open
    // applies the stored ones again.
    std::shared_lock lock(m_fdMutex);
    return applyLocked();
}

// The caller holds m_fdMutex, shared is enough, but neither m_settingsMutex nor m_bufMutex, which
// are locked here and are not recursive. Working on a copy keeps m_settingsMutex free during the
// tty calls.
SerialApplyResult SerialPort::applyLocked()
{
    SerialSettings s;
    {
        std::lock_guard lock(m_settingsMutex);
        s = m_settings;
    }
    {
        std::lock_guard lock(m_bufMutex);
        m_eventChar = s.eventChar;
    }
    SerialApplyResult r;
    QStringList notes;
    serial_sys::LineConfig config;
    config.baud = s.baudRate;
    // No early return, so the result is filled in all the same: 9 data bits give EINVAL together
    // with dataBitsUsed 8, and the tty keeps the line settings it had.
    if (s.dataBits < 4 || s.dataBits > 8 || s.baudRate == 0) {
        r.ok = false;
        r.error = EINVAL;
    }
    config.dataBits = std::clamp(s.dataBits, 5, 8);
    if (s.dataBits == 4) {
        notes << QStringLiteral("4 data bits are not available; 5 are used");
        r.approximated = true;
    }
    switch (s.parity) {
    case SerialParity::None:
        config.parity = serial_sys::Parity::None;
        break;
    case SerialParity::Odd:
        config.parity = serial_sys::Parity::Odd;
        break;
    case SerialParity::Even:
        config.parity = serial_sys::Parity::Even;
        break;
    case SerialParity::Mark:
        config.parity = serial_sys::Parity::Mark;
        break;
    case SerialParity::Space:
        config.parity = serial_sys::Parity::Space;
        break;
    }
    config.stopBits = s.stopBits == SerialStopBits::One ? 1 : 2;
    // Tests the clamped value. With 4 data bits config.dataBits is 5 by now, so 1.5 stop bits add
    // no second note.
    if (s.stopBits == SerialStopBits::OneAndHalf && config.dataBits != 5) {
        notes << QStringLiteral("1.5 stop bits exist only with 5 data bits; 2 are used");
        r.approximated = true;
    }
    config.rtsCts = s.flow == SerialFlow::RtsCts;
    if (s.flow == SerialFlow::DtrDsr) {
        notes << QStringLiteral("Linux has no DTR/DSR handshake; the line runs without flow control");
        r.approximated = true;
    }
    r.dataBitsUsed = config.dataBits;
    r.stopBitsUsed = config.stopBits;
    r.note = notes.join(QStringLiteral("; "));

    if (r.ok && m_fd >= 0) {
        if (int err = serial_sys::ApplyLine(m_fd, config)) {
            r.ok = false;
            r.error = err;
        }
    }
    // The presets follow only when the line settings were accepted. Their own results are not
    // looked at, so a backend that refuses a line does not make the apply fail.
    if (r.ok && m_fd >= 0 && m_lines) {
        if (s.dtr)
            m_lines->SetDtr(*s.dtr);
        if (s.rts)
            m_lines->SetRts(*s.rts);
    }
    // Success does not reset the stored error, so LastError() means something only after a call
    // that reported failure.
    if (!r.ok)
        fail(r.error);
    std::lock_guard lock(m_settingsMutex);
    m_lastApply = r;
    return r;
}

SerialSettings SerialPort::Settings() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

SerialApplyResult SerialPort::LastApply() const
{
    std::lock_guard lock(m_settingsMutex);
    return m_lastApply;
}

void SerialPort::SetTimeouts(std::uint32_t readMs, std::uint32_t writeMs)
{
    // Calls compute their deadline at the start, so one that is already waiting keeps the old
    // time-out.
    m_readTimeout.store(readMs);
    m_writeTimeout.store(writeMs);
}

void SerialPort::SetBufferSizes(std::size_t readBytes, std::size_t writeBytes)
{
    // With a size of 0 the queue would always count as full and the tty would never be polled.
    m_readBufferSize.store(std::max<std::size_t>(readBytes, 1));
    m_writeBufferSize.store(writeBytes);
    wake(); // a larger queue may take more now
}

// ---- data -------------------------------------------------------------------------------------------------

std::uint32_t SerialPort::fillQueueLocked(bool& hangup)
{
    std::uint32_t events = 0;
    std::uint8_t chunk[4096];
    const std::size_t cap = m_readBufferSize.load();
    while (m_queue.size() < cap) {
        // Never reads past the limit: with 4000 bytes queued and a cap of 4096, at most 96 are
        // taken and the rest stays in the tty.
        const std::size_t want = std::min(sizeof chunk, cap - m_queue.size());
        const ssize_t n = ::read(m_fd, chunk, want);
        if (n > 0) {
            m_queue.insert(m_queue.end(), chunk, chunk + n);
            events |= kEvRxChar;
            if (std::find(chunk, chunk + n, m_eventChar) != chunk + n)
                events |= kEvRxFlag;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Only a would-block answer means "empty for now". Bytes read before the hang-up stay in
        // the queue and keep their events.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            hangup = true; // a tty answers EOF or EIO once the other side has gone
        break;
    }
    return events;
}

int SerialPort::Read(void* data, int count)
{
    if (count <= 0 || data == nullptr)
        return 0;
    std::shared_lock fdLock(m_fdMutex);
    if (m_fd < 0)
        return 0;
    std::lock_guard lock(m_bufMutex);
    // While the queue is full the event thread leaves the tty out of its poll, so it must be woken
    // once there is room again.
    const bool wasFull = m_queue.size() >= m_readBufferSize.load();
    if (m_queue.size() < static_cast<std::size_t>(count)) {
        bool hangup = false;
        fillQueueLocked(hangup); // bytes the event thread has not moved yet
    }
    const auto n = std::min<std::size_t>(m_queue.size(), static_cast<std::size_t>(count));
    std::copy_n(m_queue.begin(), n, static_cast<std::uint8_t*>(data));
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
    if (wasFull)
        wake();
    return static_cast<int>(n);
}

int SerialPort::ReadWait(void* data, int count)
{
    if (count <= 0 || data == nullptr)
        return 0;
    {
        // Without this check a closed port would cost the caller the whole read time-out.
        std::shared_lock fdLock(m_fdMutex);
        if (m_fd < 0)
            return 0;
    }
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(m_readTimeout.load());
    // The queue never holds more than the read buffer; the rest is read from the tty directly.
    const std::size_t wanted =
        std::min<std::size_t>(static_cast<std::size_t>(count), m_readBufferSize.load());
    {
        // m_fdMutex is not held during the wait, so Close can take it. With a count of 10000 and a
        // buffer of 4096 the wait ends at 4096; the full count could never be reached.
        std::unique_lock lock(m_bufMutex);
        m_bufCond.wait_until(lock, deadline, [&] { return m_queue.size() >= wanted || m_stop.load(); });
    }
    // Runs after a time-out too, so fewer bytes than asked for, or 0, is a normal result.
    return Read(data, count);
}

int SerialPort::Write(const void* data, int count)
{
    return Write(data, count, {});
}

int SerialPort::Write(const void* data, int count, const WriteWait& wait)
{
    std::unique_lock writeLock(m_writeMutex);
    std::shared_lock fdLock(m_fdMutex);
    if (m_fd < 0)
        return 0;
    if (count <= 0 || data == nullptr)
        return 0;
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(m_writeTimeout.load());
    const auto* p = static_cast<const std::uint8_t*>(data);
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, p + done, static_cast<std::size_t>(count - done));
        if (n > 0) {
            done += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(errno);
            return -1;
        }
        // Reached when the tty takes nothing more. The deadline covers the whole call and does not
        // start again after a partial write.
        const int left = Remaining(deadline);
        if (left == 0) {
            fail(ETIMEDOUT);
            return -1;
        }
        // Without a callback both locks stay held while polling, so Close on another thread can
        // block until the write time-out. The poll result is not needed: the next write or the
        // deadline decides.
        if (!wait) {
            pollfd pfd{m_fd, POLLOUT, 0};
            ::poll(&pfd, 1, left);
            continue;
        }
        // Unlocked so that the callback can let handlers read from or close the port. Another
        // Write may get in here and put its bytes between two parts of this one.
        fdLock.unlock();
        writeLock.unlock();
        const bool waited = wait(left, [this] {
            std::shared_lock lock(m_fdMutex);
            pollfd pfd{m_fd, POLLOUT, 0};
            // A closed port also answers true, which ends the wait at once and leaves the m_fd
            // check below to return 0.
            return m_fd < 0 || ::poll(&pfd, 1, 0) > 0;
        });
        // The same order as in Close; the reverse could deadlock with it.
        writeLock.lock();
        fdLock.lock();
        if (m_fd < 0)
            return 0; // closed meanwhile
        if (!waited) {
            fail(ETIMEDOUT);
            return -1;
        }
    }
    // Tells eventLoop to watch the output queue until it is empty, and the wake makes it recompute
    // a poll time-out that may be endless.
    m_txPending.store(true);
    wake();
    return done;
}

int SerialPort::InQueCount() const
{
    std::shared_lock fdLock(m_fdMutex);
    if (m_fd < 0)
        return -1;
    // fillQueueLocked moves bytes under this lock, so none is missed or counted twice between the
    // two places: 100 queued and 20 in the tty give 120.
    std::lock_guard lock(m_bufMutex);
    const int inTty = serial_sys::InQueue(m_fd);
    return static_cast<int>(m_queue.size()) + std::max(inTty, 0);
}

int SerialPort::OutQueCount() const
{
    std::shared_lock fdLock(m_fdMutex);
    if (m_fd < 0)
        return -1;
    // A failed query counts as 0, since -1 is kept for a closed port.
    return std::max(serial_sys::OutQueue(m_fd), 0);
}

void SerialPort::PurgeIn()
{
    std::shared_lock fdLock(m_fdMutex);
    if (m_fd < 0)
        return;
    // Held over both steps, so the event thread cannot move bytes from the tty into the queue just
    // emptied.
    std::lock_guard lock(m_bufMutex);
    m_queue.clear();
    serial_sys::Flush(m_fd, 0);
    wake();
}

void SerialPort::PurgeOut()
{
    std::shared_lock fdLock(m_fdMutex);
    if (m_fd >= 0)
        serial_sys::Flush(m_fd, 1);
}

// ---- modem lines ------------------------------------------------------------------------------------------

std::optional<unsigned> SerialPort::InputLines()
{
    auto lines = Lines();
    return lines ? lines->InputLines() : std::nullopt;
}

bool SerialPort::SetDtr(bool on)
{
    auto lines = Lines();
    return lines && lines->SetDtr(on);
}

bool SerialPort::SetRts(bool on)
{
    auto lines = Lines();
    return lines && lines->SetRts(on);
}

bool SerialPort::SetBreak(bool on)
{
    auto lines = Lines();
    return lines && lines->SetBreak(on);
}

std::shared_ptr<SerialLineBackend> SerialPort::Lines() const
{
    // Returns a shared copy, so the backend outlives a Close that comes during a caller's call,
    // and m_fdMutex is not held while the line is switched.
    std::shared_lock lock(m_fdMutex);
    return m_lines;
}

// ---- events -----------------------------------------------------------------------------------------------

void SerialPort::SetEventHandler(EventHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_handler = std::move(handler);
}

void SerialPort::wake() const
{
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        // The eventfd adds up writes, so several wakes before the thread runs merge into one. A
        // failed write on a full counter does no harm, as the descriptor is readable then anyway.
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void SerialPort::postEvents(std::uint32_t events, std::uint64_t generation)
{
    // The mask applies when an event is raised: bits masked out are dropped and do not come back
    // when the mask is widened.
    events &= m_eventMask.load();
    if (events == 0)
        return;
    // Coalesce: one hand-over in flight at a time carries every event raised until it runs.
    if (m_pending.fetch_or(events) != 0)
        return;
    // Reached only when m_pending was 0. If kEvTxEmpty follows kEvRxChar before the handler runs,
    // one posted event delivers 0x0005.
    QCoreApplication::postEvent(m_receiver.get(), new Receiver::PortEvent(generation));
}

void SerialPort::dispatchPending(std::uint64_t generation)
{
    // Checked before m_pending is touched, or a stale event would take the bits of the current
    // opening.
    if (generation != m_generation.load())
        return;
    // Emptied before the handler runs, so an event raised during it posts a new hand-over instead
    // of being lost.
    const std::uint32_t events = m_pending.exchange(0);
    if (events == 0)
        return;
    EventHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_handler; // a copy: the handler may close or destroy the port
    }
    if (handler)
        handler(events);
}

void SerialPort::eventLoop(std::uint64_t generation, std::optional<unsigned> initialLines)
{
    std::shared_ptr<SerialLineBackend> lines = Lines();
    // Last input-line state; haveLines is false while the lines cannot be read.
    bool haveLines = initialLines.has_value();
    unsigned lastLines = initialLines.value_or(0);
    // A backend that notifies calls wake() through its listener, so its lines need no timed
    // sampling.
    const bool notifies = lines && lines->NotifiesChanges();
    auto hangupUntil = SteadyClock::time_point::min();
    bool reportedHangup = false;

    while (!m_stop.load()) {
        bool queueFull;
        {
            std::lock_guard lock(m_bufMutex);
            queueFull = m_queue.size() >= m_readBufferSize.load();
        }
        const bool inBackoff = SteadyClock::now() < hangupUntil;
        // poll ignores an entry with a negative descriptor. A full queue or a dead tty would
        // otherwise report ready at once each time and keep the loop spinning.
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {(queueFull || inBackoff) ? -1 : m_fd, POLLIN, 0}};

        int timeout = -1;
        const std::uint32_t mask = m_eventMask.load();
        const bool wantLines = (mask & (kEvCts | kEvDsr | kEvRing | kEvRlsd)) != 0;
        if (wantLines && !notifies && haveLines)
            timeout = kLineSampleMs;
        // The shorter period wins: with line sampling at 20 ms and a write pending, the loop wakes
        // every 5 ms.
        if (m_txPending.load() && (mask & kEvTxEmpty))
            timeout = timeout < 0 ? kTxEmptySampleMs : std::min(timeout, kTxEmptySampleMs);
        if (inBackoff) {
            const int left = std::max(Remaining(hangupUntil), 1);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }

        const int rc = ::poll(fds, 2, timeout);
        if (m_stop.load())
            break;
        if (rc < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            // Resets the counter to 0; otherwise the next poll would return immediately.
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
        }

        std::uint32_t events = 0;
        if (fds[1].fd >= 0 && fds[1].revents) {
            bool hangup = false;
            {
                std::lock_guard lock(m_bufMutex);
                events |= fillQueueLocked(hangup);
            }
            if (events & kEvRxChar)
                m_bufCond.notify_all();
            // Hang-up flags are not acted on in a pass that still brought bytes, so the remaining
            // input is delivered first.
            if (!hangup && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(events & kEvRxChar))
                hangup = true;
            if (hangup) {
                // The device went away (unplugged adapter, closed pty side): look again later instead of
                // spinning on a descriptor that stays readable.
                hangupUntil = SteadyClock::now() + std::chrono::milliseconds(kHangupBackoffMs);
                // A device that stays away fails again after each pause, but EIO is stored once
                // until bytes arrive again.
                if (!reportedHangup) {
                    reportedHangup = true;
                    fail(EIO);
                }
            } else if (events) {
                reportedHangup = false;
            }
        }

        if (wantLines && lines && (notifies || haveLines)) {
            const std::optional<unsigned> now = lines->InputLines();
            if (now && haveLines) {
                // Only the two states are compared. A pulse that rises and falls between two
                // samples leaves no difference and raises nothing.
                const unsigned changed = *now ^ lastLines;
                if (changed & kModemCts)
                    events |= kEvCts;
                if (changed & kModemDsr)
                    events |= kEvDsr;
                if (changed & kModemRing)
                    events |= kEvRing;
                if (changed & kModemRlsd)
                    events |= kEvRlsd;
            }
            // A sampled backend that fails one read keeps its last state and is asked again;
            // clearing haveLines would end the sampling for good. A notifying one becomes unknown,
            // and its next good read only sets a new base without events.
            if (now || notifies) {
                haveLines = now.has_value();
                lastLines = now.value_or(0);
            }
        }

        if (m_txPending.load()) {
            const int outQ = serial_sys::OutQueue(m_fd);
            // A failed query counts as empty too, so a pending write cannot keep the 5 ms sampling
            // going for ever.
            if (outQ <= 0) {
                m_txPending.store(false);
                events |= kEvTxEmpty;
            }
        }

        if (events)
            postEvents(events, generation);
    }
}

} // namespace mx
