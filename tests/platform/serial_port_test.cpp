/*
 * Tests a serial port against pseudo terminals: the port opens the slave side by its path, while
 * the test writes, reads and inspects the line through the master. Port events arrive through the
 * Qt event loop, so tests that expect them run it with WaitFor. A pty has no modem lines;
 * simulated ones, set up for the pty's path before the port opens, stand in for them. The last
 * tests map COM numbers to device paths through an ini file in temporary folders and list devices
 * from directories they fill themselves.
 */
#include <gtest/gtest.h>

#include <ctime>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/paths.h"
#include "platform/serial_port.h"
#include "platform/serial_termios.h"

namespace mx {
namespace {

using namespace std::chrono_literals;

// A pty pair made in the test: the port opens the slave path, the test plays the instrument on the master.
class Pty {
public:
    // The master is made non-blocking so that send and receive can keep to their deadlines: a
    // blocking write to a full pty, or a blocking read with nothing queued, would hold the test up
    // without limit.
    Pty()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
            return;
        m_path = QString::fromLocal8Bit(name);
        ::close(slave); // the port under test is the only one on the slave side
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty()
    {
        if (m_master >= 0)
            ::close(m_master);
    }
    bool ok() const { return m_master >= 0; }
    int master() const { return m_master; }
    QString path() const { return m_path; }

    // A short write moves done on by what was taken; a full pty is tried again after 1 ms. After 2
    // s the rest is dropped without reporting it, so a caller notices only by the bytes missing at
    // the port.
    void send(const std::string& bytes) const
    {
        std::size_t done = 0;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (done < bytes.size() && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = ::write(m_master, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                std::this_thread::sleep_for(1ms);
        }
    }
    // Reads until `count` bytes arrived or the bounded wait ends.
    std::string receive(std::size_t count) const
    {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        // Each poll waits at most 50 ms, so the deadline is looked at again even when nothing
        // arrives. Whatever a read delivers is kept, so the result can be longer than count; after
        // a timeout it is shorter.
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_master, POLLIN, 0};
            ::poll(&p, 1, 50);
            char buf[4096];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n > 0)
                out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

private:
    int m_master = -1;
    QString m_path;
};

// Holds each byte value once, 0 to 255 in order, including those a tty in cooked mode would act on
// or translate, such as 0x03, 0x0D, 0x11 and 0x13.
std::string AllBytes()
{
    std::string s(256, '\0');
    for (int i = 0; i < 256; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>(i);
    return s;
}

// Runs the event loop until pred holds or 20 s pass (a limit for a busy machine).
template <typename Pred> bool WaitFor(Pred pred)
{
    return QTest::qWaitFor(pred, 20000);
}

double ProcessCpuMs()
{
    // CPU time of the whole process, all threads.
    return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// ---- settings and data ------------------------------------------------------------------------------------

SerialSettings Line(std::uint32_t baud, int bits, SerialParity parity = SerialParity::None,
                    SerialStopBits stop = SerialStopBits::One)
{
    SerialSettings s;
    s.baudRate = baud;
    s.dataBits = bits;
    s.parity = parity;
    s.stopBits = stop;
    return s;
}

// One row of the settings table: settings is what the port is asked for, expected what the line
// has to end up with. They differ where the port substitutes a value, and approximated marks those
// rows.
struct LineCase {
    const char* name;
    SerialSettings settings;
    serial_sys::LineConfig expected;
    bool approximated;
};

TEST(SerialPortTest, RoundTripsAtEverySetting)
{
    const LineCase cases[] = {
        {"9600 8N1",
         Line(9600, 8, SerialParity::None, SerialStopBits::One),
         {9600, 8, serial_sys::Parity::None, 1},
         false},
        {"1200 7N2",
         Line(1200, 7, SerialParity::None, SerialStopBits::Two),
         {1200, 7, serial_sys::Parity::None, 2},
         false},
        {"14400 8E1 (no Bxxx code)",
         Line(14400, 8, SerialParity::Even, SerialStopBits::One),
         {14400, 8, serial_sys::Parity::Even, 1},
         false},
        {"256000 8 mark",
         Line(SerialBaudRateOfIndex(14), 8, SerialParity::Mark, SerialStopBits::One),
         {256000, 8, serial_sys::Parity::Mark, 1},
         false},
        {"19200 7O1",
         Line(19200, 7, SerialParity::Odd, SerialStopBits::One),
         {19200, 7, serial_sys::Parity::Odd, 1},
         false},
        {"600 6 space",
         Line(600, 6, SerialParity::Space, SerialStopBits::One),
         {600, 6, serial_sys::Parity::Space, 1},
         false},
        {"4 data bits use 5",
         Line(110, 4, SerialParity::None, SerialStopBits::OneAndHalf),
         {110, 5, serial_sys::Parity::None, 2},
         true},
        {"1.5 stop bits with 8 data bits use 2",
         Line(56000, 8, SerialParity::None, SerialStopBits::OneAndHalf),
         {56000, 8, serial_sys::Parity::None, 2},
         true},
    };
    const std::string bytes = AllBytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        SerialPort port;
        port.ApplySettings(c.settings); // stored while closed, applied at open
        ASSERT_TRUE(port.Open(pty.path())) << port.LastError();
        const SerialApplyResult r = port.LastApply();
        EXPECT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.approximated, c.approximated);
        EXPECT_EQ(r.note.isEmpty(), !c.approximated);

        // A pty keeps the rate and the stop bits; size and parity are checked on the flags given to it.
        serial_sys::LineConfig got;
        ASSERT_EQ(serial_sys::ReadLine(pty.master(), got), 0);
        EXPECT_EQ(got.baud, c.expected.baud);
        EXPECT_EQ(got.stopBits, c.expected.stopBits);
        // The sizes the port reports as used are turned into termios flags and back. Asked for 4
        // data bits the port must report 5, or the decoded line would not match the expected 5; in
        // the same way 1.5 stop bits become 2. Parity comes from the table, so here only its
        // conversion there and back is checked.
        serial_sys::LineConfig given = c.expected;
        given.dataBits = r.dataBitsUsed;
        given.stopBits = r.stopBitsUsed;
        const serial_sys::LineConfig back =
            serial_sys::LineOfFlags(serial_sys::LineFlags(given), c.expected.baud);
        EXPECT_EQ(back.dataBits, c.expected.dataBits);
        EXPECT_EQ(back.parity, c.expected.parity);
        EXPECT_EQ(back.stopBits, c.expected.stopBits);
        EXPECT_EQ(back.baud, c.expected.baud);

        // Port to instrument: every byte value unchanged (raw mode, no translation).
        EXPECT_EQ(port.Write(bytes.data(), static_cast<int>(bytes.size())), 256);
        EXPECT_EQ(pty.receive(256), bytes);
        // Instrument to port.
        pty.send(bytes);
        std::string in(256, '\0');
        // ReadWait is needed here because the bytes just sent may not have reached the port yet;
        // Read would return at once with whatever is queued.
        EXPECT_EQ(port.ReadWait(in.data(), 256), 256);
        EXPECT_EQ(in, bytes);
    }
}

TEST(SerialPortTest, SettingsChangeWhileOpenAndBadValuesAreRefused)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.path()));
    EXPECT_TRUE(port.ApplySettings(Line(128000, 8, SerialParity::Odd, SerialStopBits::Two)).ok);
    serial_sys::LineConfig got;
    ASSERT_EQ(serial_sys::ReadLine(pty.master(), got), 0);
    EXPECT_EQ(got.baud, 128000u);
    EXPECT_EQ(got.stopBits, 2);

    // 3 and 9 data bits lie one step beyond the 4 and 8 that the round-trip table accepts. Each
    // refusal has to come before the tty is touched, since the line read back below must be
    // unchanged.
    for (const SerialSettings& bad : {Line(9600, 3), Line(9600, 9), Line(0, 8)}) {
        const SerialApplyResult r = port.ApplySettings(bad);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, EINVAL);
    }
    ASSERT_EQ(serial_sys::ReadLine(pty.master(), got), 0);
    EXPECT_EQ(got.baud, 128000u); // the tty keeps the last good settings
    // The rate table is not in ascending order: index 14 is 256000 and index 15 the lower 230400,
    // so an index must not be worked out from the size of a rate. Index 18 has no rate and gives
    // 0, which ApplySettings refuses as shown above.
    EXPECT_EQ(kSerialBaudRates[14], 256000u);
    EXPECT_EQ(kSerialBaudRates[15], 230400u);
    EXPECT_EQ(SerialBaudRateOfIndex(18), 0u);
}

TEST(SerialPortTest, ClosedAndFailedPortsDoNothing)
{
    SerialPort port;
    char buf[4] = {};
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Read(buf, 4), 0);
    EXPECT_EQ(port.Write("x", 1), 0);
    // The queue counts are -1 on a closed port, which sets it apart from an open port with an
    // empty queue, where the count is 0. Read and Write make no such difference and just report 0
    // bytes.
    EXPECT_EQ(port.InQueCount(), -1);
    EXPECT_EQ(port.OutQueCount(), -1);
    EXPECT_FALSE(port.SetDtr(true));
    port.PurgeIn();

    EXPECT_FALSE(port.Open(QStringLiteral("/nonexistent/tty")));
    EXPECT_EQ(port.LastError(), ENOENT);
    // A regular file can be opened but is no terminal, so the attempt fails later than for a
    // missing path, with ENOTTY instead of ENOENT. The port must give the file up again and count
    // as closed.
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_FALSE(port.Open(plain.fileName()));
    EXPECT_EQ(port.LastError(), ENOTTY);
    EXPECT_FALSE(port.IsOpen());
    // COM numbers start at 1; for 0 ComPortPath gives an empty path, so there is nothing to open.
    EXPECT_FALSE(port.OpenCom(0));
}

TEST(SerialPortTest, SecondOpenerFails)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort first;
    SerialPort second;
    ASSERT_TRUE(first.Open(pty.path()));
    EXPECT_FALSE(second.Open(pty.path()));
    // Linux by default lets a tty be opened more than once, so the refusal rests on the first port
    // claiming the line for itself. Close must release that claim, or the second open at the end
    // would fail as well.
    EXPECT_EQ(second.LastError(), EBUSY);
    EXPECT_FALSE(second.IsOpen());
    first.Close();
    EXPECT_TRUE(second.Open(pty.path()));
}

TEST(SerialPortTest, ReadsReturnAtOnceAndQueueBeyondTheBuffer)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    // 16 is far below the 100 bytes sent further down, so the receive queue has to hold more than
    // the size asked for.
    port.SetBufferSizes(16, 16);
    ASSERT_TRUE(port.Open(pty.path()));
    char buf[128];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(buf, 10), 0); // nothing queued: at once
    EXPECT_EQ(port.Read(buf, 0), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 100ms);

    std::string sent;
    for (int i = 0; i < 100; ++i)
        sent += static_cast<char>('A' + i % 26);
    pty.send(sent);
    // Waiting for the full count before the first Read shows that all 100 bytes are held at once
    // and none were dropped at the 16-byte size.
    ASSERT_TRUE(WaitFor([&] { return port.InQueCount() == 100; })) << port.InQueCount();
    std::string got;
    // 100 is not a multiple of 7: fourteen full reads take 98 bytes, and the last must return the
    // 2 that are left instead of waiting for more.
    while (got.size() < sent.size()) {
        const int n = port.Read(buf, 7);
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(got, sent);

    pty.send("xyz");
    // The purge may come only after all three bytes are counted; bytes still on their way would
    // arrive after it and make the checks below fail at random.
    ASSERT_TRUE(WaitFor([&] { return port.InQueCount() == 3; }));
    port.PurgeIn();
    EXPECT_EQ(port.InQueCount(), 0);
    EXPECT_EQ(port.Read(buf, 3), 0);
}

TEST(SerialPortTest, WriteGivesUpAfterItsTimeout)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    port.SetTimeouts(100, 50);
    ASSERT_TRUE(port.Open(pty.path()));
    const std::string block(1 << 20, 'w'); // far more than a pty holds while nobody reads
    const auto start = std::chrono::steady_clock::now();
    // Part of the 1048576 bytes does get into the pty before it is full, yet the result is -1 and
    // not a partial count. A caller therefore cannot tell from it how much went out.
    EXPECT_EQ(port.Write(block.data(), static_cast<int>(block.size())), -1);
    EXPECT_EQ(port.LastError(), ETIMEDOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// ---- events -----------------------------------------------------------------------------------------------

TEST(SerialPortTest, EventsReachTheMainThreadAndBytesStayQueued)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    std::vector<std::uint32_t> events;
    std::vector<int> queued;
    bool onMainThread = true;
    // The handler leaves the bytes unread and notes the queue length, which shows that they can be
    // read by the time the event is delivered. onMainThread is combined over the calls, so a
    // single call on another thread keeps it false.
    port.SetEventHandler([&](std::uint32_t mask) {
        onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        events.push_back(mask);
        queued.push_back(port.InQueCount());
    });
    port.SetEventMask(kEvRxChar | kEvRxFlag);
    SerialSettings settings;
    // The arrival of this byte adds kEvRxFlag to the event: "abc" raises kEvRxChar alone, while
    // "d\n" raises one event with both bits.
    settings.eventChar = '\n';
    port.ApplySettings(settings);
    ASSERT_TRUE(port.Open(pty.path()));

    pty.send("abc");
    ASSERT_TRUE(WaitFor([&] { return !events.empty(); }));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(events[0], kEvRxChar);
    EXPECT_EQ(queued[0], 3);

    // The handler left the bytes queued: no further event until more arrive, and no busy loop meanwhile.
    const double cpuBefore = ProcessCpuMs();
    // qWait keeps the event loop running, so a repeated event would be delivered and counted. A
    // thread spinning on the unread bytes would use close to the full 150 ms of processor time,
    // well over the limit of 60.
    QTest::qWait(150);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_LT(ProcessCpuMs() - cpuBefore, 60.0);

    pty.send("d\n");
    ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; }));
    EXPECT_EQ(events[1], kEvRxChar | kEvRxFlag);
    char buf[8] = {};
    // The 5 bytes are the 3 left from the first send plus the 2 of the second.
    EXPECT_EQ(port.Read(buf, 8), 5);
    EXPECT_EQ(std::string(buf, 5), "abcd\n");

    // Each arrival is reported promptly, also when the handler reads everything.
    port.SetEventHandler([&](std::uint32_t mask) {
        events.push_back(mask);
        port.Read(buf, 8);
    });
    events.clear();
    const auto start = std::chrono::steady_clock::now();
    // The next byte is sent only after the event for the previous one, so arrivals cannot merge
    // into one event. Ten of them within 1 s allow 100 ms each on average.
    for (std::size_t i = 1; i <= 10; ++i) {
        pty.send("x");
        ASSERT_TRUE(WaitFor([&] { return events.size() >= i; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(SerialPortTest, ClosingWhileDataFlowsNeverHangs)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    std::atomic<bool> stop{false};
    // The writer runs through all the rounds, so data keeps coming while a port closes and also
    // between two ports. As the master is non-blocking, a full pty makes write fail at once and
    // the loop still gets to see stop.
    std::thread writer([&] {
        const std::string chunk(64, 'z');
        while (!stop.load()) {
            [[maybe_unused]] const ssize_t n = ::write(pty.master(), chunk.data(), chunk.size());
            std::this_thread::sleep_for(1ms);
        }
    });
    int handled = 0;
    for (int round = 0; round < 20; ++round) {
        SerialPort port;
        port.SetEventHandler([&](std::uint32_t) {
            char buf[256];
            port.Read(buf, sizeof buf);
            ++handled;
        });
        ASSERT_TRUE(port.Open(pty.path()));
        // handled keeps counting across the rounds, so the wait asks for an event newer than this
        // value. That way the port is known to be receiving when it is closed.
        const int before = handled;
        ASSERT_TRUE(WaitFor([&] { return handled > before; }));
        const auto start = std::chrono::steady_clock::now();
        if (round % 2)
            port.Close(); // the other rounds close in the destructor
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    }
    // A handler that closes its own port.
    {
        SerialPort port;
        bool closed = false;
        // Close is called here from within the port's own event delivery, so it must not wait for
        // that delivery to finish, or it would wait for itself.
        port.SetEventHandler([&](std::uint32_t) {
            port.Close();
            closed = true;
        });
        ASSERT_TRUE(port.Open(pty.path()));
        EXPECT_TRUE(WaitFor([&] { return closed; }));
        EXPECT_FALSE(port.IsOpen());
        QTest::qWait(20); // hand-overs still queued for the closed port are dropped
    }
    stop.store(true);
    writer.join();
}

TEST(SerialPortTest, WriteRaisesTxEmpty)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    std::uint32_t seen = 0;
    port.SetEventHandler([&](std::uint32_t mask) { seen |= mask; });
    ASSERT_TRUE(port.Open(pty.path()));
    // The mask is set with the port already open and has to take effect for the very next write.
    // The event comes through the event loop, so having received the four bytes does not mean it
    // has been seen yet.
    port.SetEventMask(kEvTxEmpty);
    ASSERT_EQ(port.Write("ping", 4), 4);
    EXPECT_EQ(pty.receive(4), "ping");
    EXPECT_TRUE(WaitFor([&] { return (seen & kEvTxEmpty) != 0; }));
}

// ---- modem lines ------------------------------------------------------------------------------------------

TEST(SerialPortTest, PtyHasNoModemLines)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.Open(pty.path()));
    // nullopt says that the lines cannot be read at all; a value of 0 would mean that they were
    // read and are all low.
    EXPECT_EQ(port.InputLines(), std::nullopt);
    EXPECT_FALSE(port.SetDtr(true));
}

TEST(SerialPortTest, SimulatedLinesDriveAndReport)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // The simulated lines must exist before Open, because the port attaches to them while opening
    // this path. The stored settings then have to show in the outputs right after the open,
    // without a further call.
    ScopedSimulatedLines sim(pty.path());
    SerialPort port;
    std::uint32_t seen = 0;
    port.SetEventHandler([&](std::uint32_t mask) { seen |= mask; });
    SerialSettings meter;
    meter.dtr = true; // the multimeter preset: DTR on, RTS off
    meter.rts = false;
    port.ApplySettings(meter);
    ASSERT_TRUE(port.Open(pty.path()));
    EXPECT_TRUE(sim.lines().Attached());
    EXPECT_EQ(sim.lines().CurrentOutputs(), (SimulatedSerialLines::Outputs{true, false, false}));

    // A box that answers DTR low with DSR high.
    sim.lines().OnOutputs = [&](const SimulatedSerialLines::Outputs& o) {
        sim.lines().SetInput(kModemDsr, !o.dtr);
    };
    EXPECT_TRUE(port.SetDtr(false));
    // The answer of the box must be visible as soon as SetDtr returns, since nothing runs the
    // event loop in between. The event for the same change follows only once WaitFor runs the
    // loop.
    EXPECT_EQ(port.InputLines().value_or(0), kModemDsr);
    EXPECT_TRUE(WaitFor([&] { return (seen & kEvDsr) != 0; }));

    // DSR is named again because this call sets the input lines together; left out, it would drop.
    sim.lines().SetInputs(kModemDsr | kModemCts | kModemRlsd);
    EXPECT_TRUE(WaitFor([&] { return (seen & (kEvCts | kEvRlsd)) == (kEvCts | kEvRlsd); }));
    // seen only gathers bits and never loses one, so the ring bit must be absent here, or the wait
    // after raising the line would prove nothing.
    EXPECT_EQ(seen & kEvRing, 0u);
    sim.lines().SetInput(kModemRing, true);
    EXPECT_TRUE(WaitFor([&] { return (seen & kEvRing) != 0; }));

    EXPECT_TRUE(port.SetBreak(true));
    EXPECT_TRUE(port.SetRts(true));
    const auto log = sim.lines().OutputLog();
    // SetDtr, SetBreak and SetRts each add an entry. An entry holds the full state and not just
    // the change, so the last one shows DTR still low along with break and RTS on.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.back(), (SimulatedSerialLines::Outputs{false, true, true}));

    port.Close();
    EXPECT_FALSE(sim.lines().Attached());
    EXPECT_FALSE(port.SetRts(false));
}

// ---- COM numbers ------------------------------------------------------------------------------------------

class ComPortMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Temporary folders keep the test away from the ini file of a real installation, for
        // reading as well as for writing.
        SetProgramFolder(m_program.path());
        SetUserDataFolder(m_user.path());
    }
    void TearDown() override
    {
        // The overrides hold for the whole process, so they are taken back here; otherwise later
        // tests would look into folders that are already deleted.
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }
    void writeIni(const QByteArray& text)
    {
        // QFile::open does not create missing folders, so Settings has to be made first.
        QDir().mkpath(m_program.filePath(QStringLiteral("Settings")));
        QFile f(m_program.filePath(QStringLiteral("Settings/ComPorts.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir m_program;
    QTemporaryDir m_user;
};

TEST_F(ComPortMapTest, NumbersMapThroughTheIniFile)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    writeIni("[Ports]\r\nCOM3=" + pty.path().toLocal8Bit() +
             "\r\ncom5 = /dev/ttyUSB0\r\nCOM6=relative/tty\r\n");
    // Keys match in either case and with spaces around the equals sign, as com5 shows. A number
    // without a usable entry falls back to /dev/ttyS with the number less one, so COM6 gives ttyS5
    // and COM100 gives ttyS99.
    EXPECT_EQ(ComPortPath(3), pty.path());
    EXPECT_EQ(ComPortPath(5), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ComPortPath(6), QStringLiteral("/dev/ttyS5")); // only absolute paths count
    EXPECT_EQ(ComPortPath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(ComPortPath(100), QStringLiteral("/dev/ttyS99"));
    EXPECT_EQ(ComPortPath(0), QString());

    SerialPort port;
    ASSERT_TRUE(port.OpenCom(3));
    EXPECT_EQ(port.DevicePath(), pty.path());

    EXPECT_TRUE(WriteComPortPath(7, QStringLiteral("/dev/ttyACM0")));
    EXPECT_EQ(ComPortPath(7), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(ComPortPath(3), pty.path()); // the other entries came along
    // Writing an empty path takes the mapping back, so COM7 is the default ttyS6 again. A relative
    // path is refused already when written, not just passed over when read.
    EXPECT_TRUE(WriteComPortPath(7, QString()));
    EXPECT_EQ(ComPortPath(7), QStringLiteral("/dev/ttyS6"));
    EXPECT_FALSE(WriteComPortPath(8, QStringLiteral("relative")));
}

TEST(SerialDeviceListTest, ListsPortsInNaturalOrder)
{
    QTemporaryDir dev;
    QTemporaryDir sys;
    auto touch = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // The names are out of order and include two, tty0 and null, that must not be listed. ttyUSB2
    // and ttyUSB10 tell number order from text order, which would put ttyUSB10 first.
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyS0", "ttyS1", "ttyS12", "tty0", "null"})
        touch(dev.filePath(QString::fromLatin1(name)));
    touch(sys.filePath(QStringLiteral("ttyS1/type")));
    // Only ttyS1 gets a type file. ttyS0 and ttyS12 have none and are still expected in the list,
    // so a missing file must not hide a port.
    QFile type(sys.filePath(QStringLiteral("ttyS1/type")));
    ASSERT_TRUE(type.open(QIODevice::WriteOnly));
    type.write("0\n"); // no UART behind ttyS1
    type.close();
    QDir().mkpath(dev.filePath(QStringLiteral("serial/by-id")));
    // The link is expected in the list under its own name, in addition to the ttyUSB2 it points
    // to.
    ASSERT_TRUE(QFile::link(dev.filePath(QStringLiteral("ttyUSB2")),
                            dev.filePath(QStringLiteral("serial/by-id/usb-FTDI_FT232R-if00-port0"))));

    const QStringList expected = {dev.filePath(QStringLiteral("ttyUSB2")),
                                  dev.filePath(QStringLiteral("ttyUSB10")),
                                  dev.filePath(QStringLiteral("ttyACM0")),
                                  dev.filePath(QStringLiteral("ttyS0")),
                                  dev.filePath(QStringLiteral("ttyS12")),
                                  dev.filePath(QStringLiteral("serial/by-id/usb-FTDI_FT232R-if00-port0"))};
    // Both lists are joined into plain text, so a mismatch prints the full paths in their order.
    EXPECT_EQ(ListSerialDevices(dev.path(), sys.path()).join(' ').toStdString(),
              expected.join(' ').toStdString());
}

} // namespace
} // namespace mx
