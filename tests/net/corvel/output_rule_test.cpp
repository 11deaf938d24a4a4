// The output rule (net/output_rule.h) over the Corvel and Pondra modules: Portix18, Rotan3, FREQ, Kelvo12 and
// Dravo18 over UDP and on their COM ports, and the AUX lines. The network peers are module simulators on
// loopback addresses (a module that goes away stays silent, one that comes back has restarted), the USB peers
// answer on the master side of a pty (a module that is away has no device file in the run before).

#include <QDir>
#include <QTemporaryDir>

#include "core/run_state.h"
#include "io/io_services.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"
#include "kelvo12_sim.h"
#include "net/corvel/corvel_aux.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/dravo18_driver.h"
#include "net/corvel/freq.h"
#include "net/corvel/kelvo12.h"
#include "net/corvel/portix18.h"
#include "net/corvel/rotan3.h"
#include "net/output_rule.h"
#include "dravo18_sim.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kComNumber = 7;

std::string bit(bool on)
{
    return on ? "1" : "0";
}

// What a module's requests say: the outputs each one writes, and which are edge commands.
struct CommandPlan {
    std::vector<AnsiString> lines;   // digital outputs 0..n-1, by their labels
    std::vector<AnsiString> amounts; // value outputs after them
    int amountOn = 255;              // an amount's value when all is on
    std::function<void(const std::string& command, std::vector<OutWrite>& out)> decode;
    std::function<bool(const std::string& command)> isEdge;
    std::function<void(DeviceHarness& h, bool high)> edges;
};

// The settings every Corvel test runs under (corvel_fixture.h), a clock whose counter moves a millisecond on
// every read (the modules' pacing and the devices' waits run on it), and no real sleeps. The writes and edge
// commands come from the module's requests, as its CommandPlan lists them.
class CorvelRig : public OutputRig {
public:
    explicit CorvelRig(CommandPlan plan) : m_plan(std::move(plan))
    {
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        IniFile ini(ProgramFolder() + "Settings/Corvel.ini");
        ini.WriteString("Discovery", "Broadcast", "127.255.255.255");
        ini.UpdateFile();
        clock.stepUs = 1000;
        // The pause after a Dravo18 request is the module's time to answer: one on a pty is waited for instead.
        m_sleep = SetSleepHook([](int ms) {
            if (ms == kDravo18SendPauseMs)
                Dravo18PtySim::AnswerInThePause();
        });
        ClearSharedComPorts();
    }
    ~CorvelRig() override
    {
        if (h && h->Running())
            h->Stop();
        h.reset();
        ClearSharedComPorts();
        SetSleepHook(m_sleep);
        SetRunActive(false);
        qputenv("XDG_DATA_HOME", m_oldData);
    }
    DeviceHarness& H() override { return *h; }
    // A reply to the last request of a run arrives after its stop, before the next run's start purges it
    // (the sleeps that would give it that time are cut short here).
    void Stop() override
    {
        h->Stop();
        QTest::qWait(100);
    }

    int Outputs() const override { return int(m_plan.lines.size() + m_plan.amounts.size()); }
    std::string ValueOf(Level level, int output) const override
    {
        return output < int(m_plan.lines.size()) ? bit(PatternBit(level, output))
                                                 : LevelAmount(level, output, m_plan.amountOn);
    }
    void Drive(Level level) override
    {
        const int lines = int(m_plan.lines.size());
        for (int i = 0; i < lines; ++i)
            h->SetLogic(h->InputIndex(m_plan.lines[std::size_t(i)]), PatternBit(level, i));
        for (int i = 0; i < int(m_plan.amounts.size()); ++i)
            h->Set(h->InputIndex(m_plan.amounts[std::size_t(i)]), Extended(std::stoi(ValueOf(level, lines + i))));
    }
    std::vector<OutWrite> Writes() override
    {
        std::vector<OutWrite> out;
        for (const std::string& c : commands())
            m_plan.decode(c, out);
        return out;
    }
    void Edges(bool high) override
    {
        if (m_plan.edges)
            m_plan.edges(*h, high);
    }
    int EdgeCommands() override
    {
        int n = 0;
        for (const std::string& c : commands())
            n += m_plan.isEdge && m_plan.isEdge(c) ? 1 : 0;
        return n;
    }

protected:
    // The requests the module received since the last Mark.
    virtual std::vector<std::string> commands() = 0;

    ScopedComMap com;
    QTemporaryDir m_data;
    QByteArray m_oldData;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void(int)> m_sleep;
    std::unique_ptr<DeviceHarness> h;
    CommandPlan m_plan;
};

// A network module: silent while away; coming back, the device's back-off has run out. Every step takes half
// a second, so a back-off that starts later runs out within the row's steps as well.
class NetModuleRig : public CorvelRig {
public:
    NetModuleRig(CommandPlan plan, const std::string& address, std::uint8_t type)
        : CorvelRig(std::move(plan)), m_own(std::make_unique<CorvelSim>(address, kCorvelPort, type, "Module")),
          sim(*m_own)
    {
    }
    // A module whose simulator the rig's own member holds.
    NetModuleRig(CommandPlan plan, CorvelSim& module) : CorvelRig(std::move(plan)), sim(module) {}
    void Mark() override { sim.clear(); }
    void Present(bool present) override
    {
        sim.silent = !present;
        if (present)
            clock.AdvanceMs(kCorvelBackOffMs + 1000);
    }
    void Step() override
    {
        clock.AdvanceMs(500);
        h->Step();
    }

protected:
    // The payloads of the data requests.
    std::vector<std::string> commands() override
    {
        std::vector<std::string> out;
        for (const auto& [payload, length] : sim.requests())
            out.push_back(payload);
        return out;
    }
    template <class D> D& make(const char* address)
    {
        h = DeviceHarness::Make<D>();
        AllInputsLow(*h);
        auto& d = h->DeviceAs<D>();
        d.Link.Host = address;
        d.RequestDelay = 0;
        d.Link.Client.ReceiveTimeout = 300;
        return d;
    }

private:
    std::unique_ptr<CorvelSim> m_own;

protected:
    CorvelSim& sim;
};

// A USB module on a pty: fixed-size requests, each answered by `answer` (kept in order).
class PtyModule {
public:
    PtyModule(std::size_t requestSize, std::function<std::string(const std::string&)> answer)
        : m_size(requestSize), m_answer(std::move(answer))
    {
        m_thread = std::thread([this] { loop(); });
    }
    ~PtyModule()
    {
        m_stop = true;
        m_thread.join();
    }
    PtyModule(const PtyModule&) = delete;
    PtyModule& operator=(const PtyModule&) = delete;

    std::vector<std::string> Requests() const
    {
        std::lock_guard lock(m_lock);
        return m_requests;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_requests.clear();
    }
    Pty pty;

private:
    void loop()
    {
        std::string pending;
        while (!m_stop) {
            pending += pty.receive(1, std::chrono::milliseconds(5));
            while (pending.size() >= m_size) {
                const std::string request = pending.substr(0, m_size);
                pending.erase(0, m_size);
                {
                    std::lock_guard lock(m_lock);
                    m_requests.push_back(request);
                }
                pty.send(m_answer(request));
            }
        }
    }
    std::size_t m_size;
    std::function<std::string(const std::string&)> m_answer;
    mutable std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A USB module: away, its COM number names no device in the run before.
class UsbRig : public CorvelRig {
public:
    using CorvelRig::CorvelRig;
    void Present(bool present) override
    {
        if (present)
            com.map(kComNumber, path());
        else
            com.mapMissing(kComNumber);
    }

protected:
    virtual QString path() const = 0;
    template <class D> D& make()
    {
        com.map(kComNumber, path());
        h = DeviceHarness::Make<D>();
        AllInputsLow(*h);
        auto& d = h->DeviceAs<D>();
        d.SelectComPort(kComNumber);
        return d;
    }
};

class PtyModuleRig : public UsbRig {
public:
    PtyModuleRig(CommandPlan plan, std::size_t requestSize, std::function<std::string(const std::string&)> answer)
        : UsbRig(std::move(plan)), module(requestSize, std::move(answer))
    {
    }
    void Mark() override { module.Clear(); }

protected:
    QString path() const override { return module.pty.path(); }
    std::vector<std::string> commands() override { return module.Requests(); }
    PtyModule module;
};

// ---- Portix18: the 18 lines a write request carries (output bytes 4..6 of 7) ---------------------------------

CommandPlan portixSpec()
{
    CommandPlan s;
    s.lines = {"B0", "B1", "B2", "B3", "B4", "B5", "C0", "C1", "C2",
               "C3", "C4", "C5", "D2", "D3", "D4", "D5", "D6", "D7"};
    s.decode = [](const std::string& r, std::vector<OutWrite>& out) {
        if (r.size() != 7 || (std::uint8_t(r[0]) & 0x80)) // read-only
            return;
        for (int i = 0; i < 18; ++i) {
            const std::uint8_t byte = std::uint8_t(r[std::size_t(4 + i / 6)]);
            out.push_back({i, bit((byte >> (i / 6 == 2 ? i % 6 + 2 : i % 6)) & 1)});
        }
    };
    return s;
}

// The module's inputs read its outputs back; a read-only reply gives every line as an output.
std::string portixReply(const std::array<std::uint8_t, 3>& state)
{
    std::string r(24, '\0');
    for (int g = 0; g < 3; ++g) {
        r[std::size_t(g)] = char(state[std::size_t(g)]);
        r[std::size_t(15 + g)] = char(0xFF);
    }
    return r;
}

class PortixNetRig : public NetModuleRig {
public:
    PortixNetRig() : NetModuleRig(portixSpec(), "127.0.60.2", 2)
    {
        sim.setDataAnswer([this](const std::string& payload) {
            std::lock_guard lock(m_lock);
            if (payload.size() == 7 && !(std::uint8_t(payload[0]) & 0x80))
                for (int g = 0; g < 3; ++g)
                    m_state[std::size_t(g)] = std::uint8_t(payload[std::size_t(4 + g)]);
            return portixReply(m_state);
        });
        make<TZetrix_Portix18_NET>("127.0.60.2").ProhibitWrite = false;
    }
    // A module that comes back has restarted: its outputs are off.
    void Present(bool present) override
    {
        if (present) {
            std::lock_guard lock(m_lock);
            m_state = {};
        }
        NetModuleRig::Present(present);
    }

private:
    std::mutex m_lock;
    std::array<std::uint8_t, 3> m_state{};
};

class PortixUsbRig : public PtyModuleRig {
public:
    PortixUsbRig()
        : PtyModuleRig(portixSpec(), 7,
                       [](const std::string& r) {
                           return portixReply({std::uint8_t(r[4]), std::uint8_t(r[5]), std::uint8_t(r[6])}).substr(0, 15);
                       })
    {
        make<TZetrix_Multi>();
    }
};

// ---- Rotan3: 'Y' the lines D2..D7, 'X' the frequency byte; edges: the load and reset pins of the six
// counters (component inputs 3k + 1 and 3k + 2), sent as 'A'..'L' -----------------------------------------------

CommandPlan rotanSpec()
{
    CommandPlan s;
    s.lines = {"D2", "D3", "D4", "D5", "D6", "D7"};
    s.amounts = {"FREQ"};
    s.decode = [](const std::string& c, std::vector<OutWrite>& out) {
        if (c.size() != 5)
            return;
        const std::uint8_t arg = std::uint8_t(c[1]);
        if (c[0] == 'Y')
            for (int i = 0; i < 6; ++i)
                out.push_back({i, bit((arg >> (i + 2)) & 1)});
        else if (c[0] == 'X')
            out.push_back({6, std::to_string(arg)});
    };
    s.isEdge = [](const std::string& c) { return c.size() == 5 && c[0] >= 'A' && c[0] <= 'L'; };
    s.edges = [](DeviceHarness& h, bool high) {
        for (int k = 0; k < kRotanCounters; ++k) {
            h.SetLogic(3 * k + 1, high);
            h.SetLogic(3 * k + 2, high);
        }
    };
    return s;
}

class RotanNetRig : public NetModuleRig {
public:
    RotanNetRig() : NetModuleRig(rotanSpec(), "127.0.60.3", 4)
    {
        sim.setReply(std::string(kRotanReplySize, '\0'));
        make<TZetrix_Rotan3_NET>("127.0.60.3");
    }
};

class RotanUsbRig : public PtyModuleRig {
public:
    RotanUsbRig()
        : PtyModuleRig(rotanSpec(), 5, [](const std::string&) { return std::string(kRotanReplySize, '\0'); })
    {
        make<TZetrix_Rotan>();
    }
};

// ---- FREQ: "DOUT" B2, B3, B5, D3, D6 in byte 0 (bits 3..7) and D7 in byte 8 (bit 7), the compare values CP1
// and CP3 in bytes 1 and 2; edges: "Counter Reset" (byte 3 bit 3) and "Trigger/ Sync" (byte 8 bit 4) ------------

CommandPlan freqSpec()
{
    CommandPlan s;
    s.lines = {"B2", "B3", "B5", "D3", "D6", "D7"};
    s.amounts = {"CP1", "CP3"};
    s.decode = [](const std::string& c, std::vector<OutWrite>& out) {
        if (c.size() != std::size_t(kFreqCommandSize))
            return;
        for (int i = 0; i < 5; ++i)
            out.push_back({i, bit((std::uint8_t(c[0]) >> (i + 3)) & 1)});
        out.push_back({5, bit(std::uint8_t(c[8]) & 0x80)});
        out.push_back({6, std::to_string(std::uint8_t(c[1]))});
        out.push_back({7, std::to_string(std::uint8_t(c[2]))});
    };
    s.isEdge = [](const std::string& c) {
        return c.size() == std::size_t(kFreqCommandSize) &&
               ((std::uint8_t(c[3]) & 0x08) || (std::uint8_t(c[8]) & 0x10));
    };
    s.edges = [](DeviceHarness& h, bool high) {
        h.SetLogic(h.InputIndex("|RES"), high);
        h.SetLogic(h.InputIndex("|TG2"), high);
    };
    return s;
}

class FreqNetRig : public NetModuleRig {
public:
    FreqNetRig() : NetModuleRig(freqSpec(), "127.0.60.4", 3)
    {
        sim.setReply(std::string(kFreqReplySize, '\0'));
        make<TZetrixFreqNet>("127.0.60.4").ProhibitWrite = false;
    }
};

class FreqUsbRig : public PtyModuleRig {
public:
    FreqUsbRig()
        : PtyModuleRig(freqSpec(), std::size_t(kFreqCommandSize),
                       [](const std::string&) { return std::string(kFreqReplySize, '\0'); })
    {
        make<TZetrixFreq>();
    }
};

// ---- AUX: "AUXD<n>ON"/"AUXD<n>OFF" for D2..D7, "LEDON"/"LEDOFF" -------------------------------------------------

CommandPlan auxSpec()
{
    CommandPlan s;
    s.lines = {"D2", "D3", "D4", "D5", "D6", "D7", "LED"};
    s.decode = [](const std::string& d, std::vector<OutWrite>& out) {
        const bool on = d.size() > 2 && d.compare(d.size() - 2, 2, "ON") == 0;
        if (d == "LEDON" || d == "LEDOFF")
            out.push_back({6, bit(on)});
        else if (d.size() >= 7 && d.compare(0, 4, "AUXD") == 0)
            out.push_back({d[4] - '2', bit(on)});
    };
    return s;
}

class AuxRig : public NetModuleRig {
public:
    AuxRig() : NetModuleRig(auxSpec(), "127.0.60.5", 2)
    {
        make<TZetrix_AUX_NET>("127.0.60.5").ProhibitWrite = false;
    }

protected:
    // Text datagrams, not data requests.
    std::vector<std::string> commands() override { return sim.received(); }
};

// ---- Kelvo12: the status request "B", twelve "1"/"0", eight "-" -------------------------------------------------

CommandPlan kelvoSpec()
{
    CommandPlan s;
    s.lines = {"DB0", "DB1", "DB2", "DB3", "DB4", "DB5", "DC0", "DC1", "DC2", "DC3", "DC4", "DC5"};
    s.decode = [](const std::string& frame, std::vector<OutWrite>& out) {
        if (frame.size() != 21 || frame[0] != 'B')
            return;
        for (int i = 0; i < 12; ++i)
            out.push_back({i, std::string(1, frame[std::size_t(1 + i)])});
    };
    return s;
}

class KelvoNetRig : public NetModuleRig {
public:
    KelvoNetRig() : NetModuleRig(kelvoSpec(), "127.0.60.6", 1)
    {
        sim.setReply(Kelvo12Reply({}));
        h = DeviceHarness::Make<TZetrix_Kelvo12NET>();
        AllInputsLow(*h);
        auto& d = h->DeviceAs<TZetrix_Kelvo12NET>();
        d.Host = "127.0.60.6";
        d.RequestDelay = 0;
        d.AutoUpload = false;
        d.ProhibitWrite = false;
        d.Client.ReceiveTimeout = 300;
    }
};

class KelvoUsbRig : public UsbRig {
public:
    KelvoUsbRig() : UsbRig(kelvoSpec()), module(pty)
    {
        module.setStatusReply(Kelvo12Reply({}));
        auto& d = make<TZetrix_Kelvo12>();
        d.AutoUpload = false;
        d.RequestDelay = 0;
    }
    void Mark() override { module.clear(); }

protected:
    QString path() const override { return pty.path(); }
    std::vector<std::string> commands() override { return module.frames(); }

private:
    Pty pty;
    Kelvo12UsbSim module;
};

// ---- Dravo18: the 18 channel parameters of an "S" frame (bytes 2..19). Channel 1 (WRITE B0) blinks, so a
// change of its pin names it in byte 1: that is the edge command. --------------------------------------------------

CommandPlan dravoSpec()
{
    CommandPlan s;
    s.amounts = {"B0", "B1", "B2", "B3", "B4", "B5", "C0", "C1", "C2",
                 "C3", "C4", "C5", "D2", "D3", "D4", "D5", "D6", "D7"};
    s.amountOn = 5;
    s.decode = [](const std::string& r, std::vector<OutWrite>& out) {
        if (r.size() == 20 && r[0] == 'S')
            for (int i = 0; i < 18; ++i)
                out.push_back({i, std::to_string(std::uint8_t(r[std::size_t(2 + i)]))});
    };
    s.isEdge = [](const std::string& r) { return r.size() == 20 && (r[0] == 'S' || r[0] == 'T') && r[1] != 0; };
    s.edges = [](DeviceHarness& h, bool high) { h.Set(h.InputIndex("B0"), high ? 3 : 1); };
    return s;
}

TZetrix_Dravo18& makeDravo(std::unique_ptr<DeviceHarness>& h, Dravo18Module& module)
{
    module.modes[0] = 7; // blink
    h = DeviceHarness::Make<TZetrix_Dravo18>();
    AllInputsLow(*h);
    auto& d = h->DeviceAs<TZetrix_Dravo18>();
    d.RequestDelay = 0;
    d.ProhibitWrite = false;
    return d;
}

// The module's table answers through its simulator, made before the rig's base uses it.
struct DravoUdp {
    Dravo18UdpSim udp{"127.0.60.7"};
};

class DravoNetRig : private DravoUdp, public NetModuleRig {
public:
    DravoNetRig() : NetModuleRig(dravoSpec(), udp.sim)
    {
        auto& d = makeDravo(h, udp.module);
        d.Host = "127.0.60.7";
        d.Client.ReceiveTimeout = 300;
    }
    void Mark() override { udp.module.Clear(); }

protected:
    std::vector<std::string> commands() override { return udp.module.Requests(); }
};

class DravoUsbRig : public UsbRig {
public:
    DravoUsbRig() : UsbRig(dravoSpec())
    {
        com.map(kComNumber, path());
        auto& d = makeDravo(h, sim.module);
        d.UseUsb = true;
        d.ComNumber = kComNumber;
        sim.queuedAtTheTable = [this] {
            TCate* port = h ? h->DeviceAs<TZetrix_Dravo18>().ComPort.get() : nullptr;
            return port && port->IsOpen() ? port->Native().InQueCount() : -1;
        };
    }
    void Mark() override { sim.module.Clear(); }

protected:
    QString path() const override { return sim.pty.path(); }
    std::vector<std::string> commands() override { return sim.module.Requests(); }
    Dravo18PtySim sim;
};

// ---- the table ------------------------------------------------------------------------------------------------

const std::string kNoEdges = "the device has no edge-triggered command: every output is a held value";
const std::string kSerialBack =
    "the COM port opens at the run start: a module unplugged during a run is back in the next one (row 2)";

template <class Rig> std::function<std::unique_ptr<OutputRig>()> make()
{
    return [] { return std::make_unique<Rig>(); };
}

const OutputKind kKinds[] = {
    {"Portix18Net", make<PortixNetRig>(), {{6, kNoEdges}}, 2},
    {"Portix18Usb", make<PortixUsbRig>(), {{3, kSerialBack}, {6, kNoEdges}}, 2},
    {"Rotan3Net", make<RotanNetRig>(), {}, 6},
    {"Rotan3Usb", make<RotanUsbRig>(), {{3, kSerialBack}}, 6},
    {"FreqNet", make<FreqNetRig>(), {}, 2},
    {"FreqUsb", make<FreqUsbRig>(), {{3, kSerialBack}}, 2},
    {"AuxNet", make<AuxRig>(), {{6, kNoEdges}}, 2},
    {"Kelvo12Net", make<KelvoNetRig>(), {{6, kNoEdges}}, 2},
    {"Kelvo12Usb", make<KelvoUsbRig>(), {{3, kSerialBack}, {6, kNoEdges}}, 2},
    // The blink channel is named once in a run's first requests, whatever its pin did in the last run.
    {"Dravo18Net", make<DravoNetRig>(), {}, 2, false, false, 1},
    {"Dravo18Usb", make<DravoUsbRig>(), {{3, kSerialBack}}, 2, false, false, 1},
};

} // namespace

MX_OUTPUT_RULE_SUITES(CorvelFolder, kKinds);
