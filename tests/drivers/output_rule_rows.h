#pragma once
// The output rule, row by row, over a table of device kinds. Each kind comes as a rig: the device in its
// component and its stand-in hardware (fake library, fake backend, pty), which the rows drive the same way:
//   1 run, stop, new values, run: the first writes of the new run carry the new values, nothing goes out in
//     the run start;
//   2 a run with the device absent (or refusing), then a run with it present: the held outputs arrive;
//   3 the device stops taking writes during a run and takes them again: the outputs held meanwhile arrive;
//   4 a fresh program with all outputs on writes them all in its first steps;
//   5 a run that ended all on, then a run starting all off: everything goes off in the first steps;
//   6 an edge-triggered command goes out on a fall within the run; no level the last run left acts at a run
//     start. A kind whose run start sets its edge input HIGH (`lowActsAtStart`) acts once in the first round on
//     an input held LOW from the start, and not again while it stays LOW;
//   7 a run with the same values as the last one writes them again in its first steps (the device may have
//     been switched meanwhile).
// A kind leaves out the rows that do not apply to it, each with its reason.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "drivers/serial/serial_drivers_support.h"
#include "io/io_services.h"
#include "support/device_harness.h"

namespace mx::test::outputs {

// The circuit's values: every output off (0), every output on, and other values (a mix of on and off, or an
// analogue value one step of the converter beside the "on" one). "On" and "off" differ in every output.
enum class Pattern { Off, On, Other };

class Rig {
public:
    virtual ~Rig() = default;
    virtual DeviceHarness& H() = 0;
    // Puts the pattern on the component inputs.
    virtual void Drive(Pattern p) = 0;
    // What reaching the hardware looks like when every output of the pattern is written (as Take shows it;
    // typed from the device's protocol).
    virtual std::string Expect(Pattern p) = 0;
    // The output writes that reached the hardware since the last call; `expected` is what the caller looks
    // for (a pty rig waits for that many bytes, bounded).
    virtual std::string Take(const std::string& expected = {}) = 0;
    // What a run start may write before the first step: nothing, or only lines put off (as Take shows it).
    virtual std::string StartWrites() { return {}; }
    // One round of steps, in which the device writes every output once (one step for most; one per channel
    // for devices that serve a channel per step).
    virtual void Round() { H().Step(); }
    // Row 2: absent or refusing every write while false.
    virtual void Present(bool present) { (void)present; }
    // Row 3: not taking writes while false (a write times out, the library refuses it).
    virtual void Taking(bool taking) { (void)taking; }
    // Row 6: the level of the edge input, and the command one falling edge sends under "off".
    virtual void Edge(bool high) { (void)high; }
    virtual std::string EdgeCommand() { return {}; }
};

enum Row {
    NewValueAfterStop = 1,
    AbsentThenPresent,
    DropsAndReturns,
    FreshAllOn,
    OnThenOff,
    NoEdgeAtStart,
    SameValuesAgain
};

struct Kind {
    std::string name;
    std::function<std::unique_ptr<Rig>()> make;
    // Rows left out, each with its reason.
    std::vector<std::pair<Row, std::string>> without = {};
    // Row 6: the run start sets the edge input's last level HIGH, so a LOW held from the start acts in the first
    // round (sending the edge command, which carries the held outputs where the kind has any).
    bool lowActsAtStart = false;
};

// Reasons shared by many kinds.
inline const char* const kNoEdgeInput = "no edge-triggered input";
inline const char* const kEdgeOnly = "sends only on an edge of its clock; holds no output";
inline const char* const kWritesEveryStep = "port I/O: granted access never fails during a run, every step writes";

// The rows left out of a device whose only output is a command on an edge.
inline std::vector<std::pair<Row, std::string>> EdgeOnlyRows()
{
    std::vector<std::pair<Row, std::string>> rows;
    for (Row row : {NewValueAfterStop, AbsentThenPresent, DropsAndReturns, FreshAllOn, OnThenOff, SameValuesAgain})
        rows.emplace_back(row, kEdgeOnly);
    return rows;
}

// The COM number leads to the device path while the device is present, to a missing device otherwise.
inline void MapComWhilePresent(ScopedComMap& map, int com, const QString& path, bool present)
{
    if (present)
        map.map(com, path);
    else
        map.mapMissing(com);
}

// A serial device on a pty: the COM number maps to the pty (or to a missing device while absent), the rig reads
// what reaches the far end, and holds the line (output stopped, writes time out after 30 ms) while the device
// is not taking writes. Waits and sleeps take no real time.
template <class D> class SerialRig : public Rig {
public:
    explicit SerialRig(int com = 4, const std::function<void(D&)>& setup = {})
        : m_sleep(SetSleepHook([](int) {})), m_pty(com, setup), m_com(com)
    {
        m_clock.stepUs = 5000;
        EXPECT_TRUE(m_pty.ok);
        m_slave = ::open(m_pty.pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(m_slave, 0);
        dev().SharedComPort()->SetWriteTimeout(30);
    }
    ~SerialRig() override
    {
        m_pty.h.reset();
        if (m_slave >= 0)
            ::close(m_slave);
        SetSleepHook(m_sleep);
    }
    DeviceHarness& H() override { return *m_pty.h; }
    D& dev() { return m_pty.dev(); }
    std::string Take(const std::string& expected = {}) override
    {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (outputs(m_raw).size() < expected.size() && std::chrono::steady_clock::now() < deadline)
            pump(5ms);
        // Then until the line stays quiet a while, so that nothing unexpected is missed.
        for (std::size_t seen = m_raw.size(); pump(40ms), m_raw.size() != seen;)
            seen = m_raw.size();
        std::string out = outputs(m_raw);
        m_raw.clear();
        return out;
    }
    void Present(bool present) override { MapComWhilePresent(m_pty.map, m_com, m_pty.pty.path(), present); }
    void Taking(bool taking) override { ::tcflow(m_slave, taking ? TCOON : TCOOFF); }

protected:
    // The output writes among the bytes that reached the far end (all of them by default).
    virtual std::string outputs(const std::string& bytes) { return bytes; }
    // Adds what reaches the far end within `wait` to the bytes read.
    void pump(std::chrono::milliseconds wait)
    {
        pollfd p{m_pty.pty.master(), POLLIN, 0};
        ::poll(&p, 1, int(wait.count()));
        char buf[512];
        ssize_t n;
        while ((n = ::read(m_pty.pty.master(), buf, sizeof buf)) > 0)
            m_raw.append(buf, std::size_t(n));
    }
    // The far end answers.
    void reply(const std::string& bytes) { m_pty.pty.send(bytes); }
    bool waitQueued(int n) { return m_pty.waitQueued(n); }
    std::string m_raw;

private:
    SteppingClock m_clock;
    ScopedClock m_scoped{&m_clock};
    std::function<void(int)> m_sleep;
    PtyDevice<D> m_pty;
    int m_com;
    int m_slave = -1;
};

// The text lines (cut at CR) of a serial stream without the ones in `skip`, each followed by CR again.
inline std::string LinesWithout(const std::string& bytes, const std::vector<std::string>& skip)
{
    std::string out;
    std::size_t at = 0;
    for (std::size_t cr; (cr = bytes.find('\r', at)) != std::string::npos; at = cr + 1) {
        const std::string line = bytes.substr(at, cr - at);
        if (std::find(skip.begin(), skip.end(), line) == skip.end())
            out += line + "\r";
    }
    return out + bytes.substr(at);
}

// A run of pattern p over one round; what reached the hardware is taken before the stop purges anything.
inline void RunOneRound(Rig& r, Pattern p)
{
    r.Drive(p);
    r.H().Start();
    r.Round();
    r.Take(r.Expect(p));
    r.H().Stop();
    r.Take();
}

// A run of pattern p whose first round writes every output of p.
inline void ExpectFirstRoundWrites(Rig& r, Pattern p)
{
    r.Drive(p);
    r.H().Start();
    r.Round();
    const std::string expected = r.Expect(p);
    EXPECT_EQ(r.Take(expected), expected);
    r.H().Stop();
}

inline void RunRow(Row row, Rig& r, const Kind& kind)
{
    DeviceHarness& h = r.H();
    switch (row) {
    case NewValueAfterStop: {
        RunOneRound(r, Pattern::On);
        r.Drive(Pattern::Other);
        h.Start();
        EXPECT_EQ(r.Take(), r.StartWrites()) << "written in the run start, before the circuit's first step";
        r.Round();
        const std::string expected = r.Expect(Pattern::Other);
        EXPECT_EQ(r.Take(expected), expected);
        h.Stop();
        break;
    }
    case AbsentThenPresent:
        r.Present(false);
        RunOneRound(r, Pattern::On);
        r.Present(true);
        r.Take();
        ExpectFirstRoundWrites(r, Pattern::On);
        break;
    case DropsAndReturns: {
        r.Drive(Pattern::On);
        h.Start();
        r.Round();
        r.Take(r.Expect(Pattern::On));
        r.Taking(false);
        r.Drive(Pattern::Off);
        r.Round();
        r.Taking(true);
        r.Take();
        r.Round();
        const std::string expected = r.Expect(Pattern::Off);
        EXPECT_EQ(r.Take(expected), expected);
        h.Stop();
        break;
    }
    case FreshAllOn:
        ExpectFirstRoundWrites(r, Pattern::On);
        break;
    case OnThenOff:
        RunOneRound(r, Pattern::On);
        ExpectFirstRoundWrites(r, Pattern::Off);
        break;
    case NoEdgeAtStart: {
        r.Drive(Pattern::Off);
        r.Edge(true);
        h.Start();
        r.Round();
        r.Take(r.Expect(Pattern::Off));
        r.Edge(false);
        r.Round();
        const std::string command = r.EdgeCommand();
        EXPECT_EQ(r.Take(command), command) << "a fall within the run";
        r.Edge(true); // the run ends with the input high
        r.Round();
        h.Stop();
        r.Take();
        r.Edge(false);
        h.Start();
        if (kind.lowActsAtStart) {
            r.Round();
            const std::string first = r.EdgeCommand();
            EXPECT_EQ(r.Take(first), first) << "the run starts low: the first round acts once";
            r.Round();
            EXPECT_EQ(r.Take(), "") << "low held: not again";
            h.Stop(); // ends low
            r.Take();
            h.Start();
            r.Round();
            EXPECT_EQ(r.Take(first), first) << "a run starting low after one that ended low acts once as well";
            r.Round();
            EXPECT_EQ(r.Take(), "") << "low held: not again";
            h.Stop();
            break;
        }
        r.Round();
        r.Round();
        const std::string held = r.Expect(Pattern::Off);
        EXPECT_EQ(r.Take(held), held) << "the run starts low: no edge";
        h.Stop();
        break;
    }
    case SameValuesAgain:
        RunOneRound(r, Pattern::On);
        ExpectFirstRoundWrites(r, Pattern::On);
        break;
    }
}

// Makes a rig of class R (default-constructed) for the table.
template <class R> std::function<std::unique_ptr<Rig>()> RigOf()
{
    return [] { return std::make_unique<R>(); };
}

inline void RunTable(const std::vector<Kind>& kinds)
{
    for (const Kind& kind : kinds)
        for (Row row : {NewValueAfterStop, AbsentThenPresent, DropsAndReturns, FreshAllOn, OnThenOff, NoEdgeAtStart,
                        SameValuesAgain}) {
            const auto left = std::find_if(kind.without.begin(), kind.without.end(),
                                           [row](const auto& w) { return w.first == row; });
            if (left != kind.without.end()) {
                EXPECT_FALSE(left->second.empty()) << kind.name << ": row " << row << " left out without reason";
                continue;
            }
            SCOPED_TRACE(kind.name + ", row " + std::to_string(row));
            // Every row starts with a fresh program: the device as created, the hardware as the rig made it.
            std::unique_ptr<Rig> rig = kind.make();
            RunRow(row, *rig, kind);
        }
}

} // namespace mx::test::outputs
