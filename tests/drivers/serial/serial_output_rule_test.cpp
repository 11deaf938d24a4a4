// The output rule over every serial output device of the generic COM folder: the serial relay cards, the COM
// send kinds and the request/response exchange on a pty, and the two line devices (RTS/DTR block, modem-line
// I/O) on the simulated line backend.

#include <gtest/gtest.h>

#include "drivers/output_rule_rows.h"
#include "drivers/serial/com_direct.h"
#include "drivers/serial/com_interface.h"
#include "drivers/serial/serial_relay.h"
#include "platform/serial_lines.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// One card: command 3, card 1, the relay byte and the check byte; the initialising frame of the run start
// (1, 1, 0, 0) is no output.
class RelayRig : public SerialRig<TSerRelais> {
public:
    void Drive(Pattern p) override
    {
        for (int k = 1; k <= 8; ++k)
            H().SetLogic(H().InputIndex("1K" + std::to_string(k)),
                         p == Pattern::On || (p == Pattern::Other && k % 2 == 1));
    }
    std::string Expect(Pattern p) override
    {
        switch (p) {
        case Pattern::On: return Bytes({3, 1, 0xFF, 0xFD});
        case Pattern::Other: return Bytes({3, 1, 0x55, 0x57});
        default: return Bytes({3, 1, 0, 2});
        }
    }

protected:
    std::string outputs(const std::string& bytes) override
    {
        std::string out;
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
            if (bytes[at] == 3)
                out += bytes.substr(at, 4);
        return out;
    }
};

// A send kind: its payload pins at 0 under "off", the edge input "|SND".
template <class D> class SendRig : public SerialRig<D> {
public:
    using SerialRig<D>::H;
    SendRig(std::function<void(D&)> setup, std::string command)
        : SerialRig<D>(4, std::move(setup)), m_command(std::move(command))
    {
    }
    void Drive(Pattern) override
    {
        const int snd = H().InputIndex("|SND");
        for (int i = 0; i < H().Component().InputCount; ++i)
            if (i == snd)
                continue;
            else if (H().Component().Inputs[i]->IsTextPin())
                H().SetText(i, "");
            else
                H().Set(i, 0);
    }
    std::string Expect(Pattern) override { return ""; }
    void Edge(bool high) override { H().SetLogic(H().InputIndex("|SND"), high); }
    std::string EdgeCommand() override { return m_command; }

private:
    std::string m_command;
};

// The request/response exchange sends its request on a fall of "|CK".
class RequestRig : public SerialRig<TComRequestResponse> {
public:
    RequestRig() { H().SetText(H().InputIndex("$REQ"), "ping"); }
    void Drive(Pattern) override {}
    std::string Expect(Pattern) override { return ""; }
    void Edge(bool high) override { H().SetLogic(H().InputIndex("|CK"), high); }
    std::string EdgeCommand() override { return "ping"; }
};

// A device on the simulated modem lines: Take shows the lines as they are when they changed since the last
// call.
class LinesRig : public Rig {
public:
    std::string Take(const std::string& = {}) override
    {
        const auto log = m_lines.lines().OutputLog();
        if (log.size() == m_seen)
            return "";
        m_seen = log.size();
        const SimulatedSerialLines::Outputs o = m_lines.lines().CurrentOutputs();
        return show(o);
    }

protected:
    virtual std::string show(const SimulatedSerialLines::Outputs& o) = 0;
    ScopedSimulatedLines m_lines;
    std::size_t m_seen = 0;
};

// The RTS/DTR block on the shared port.
class ControlRig : public LinesRig {
public:
    ControlRig() : m_pty(4) { EXPECT_TRUE(m_pty.ok); }
    DeviceHarness& H() override { return *m_pty.h; }
    void Drive(Pattern p) override
    {
        H().SetLogic(H().InputIndex("RTS"), p == Pattern::On);
        H().SetLogic(H().InputIndex("DTR"), p != Pattern::Off);
    }
    std::string Expect(Pattern p) override
    {
        return p == Pattern::On ? "RTS 1 DTR 1|" : p == Pattern::Other ? "RTS 0 DTR 1|" : "RTS 0 DTR 0|";
    }
    // Opening the port puts both lines off, whatever the last run left.
    std::string StartWrites() override { return "RTS 0 DTR 0|"; }
    void Present(bool present) override { MapComWhilePresent(m_pty.map, 4, m_pty.pty.path(), present); }

protected:
    std::string show(const SimulatedSerialLines::Outputs& o) override
    {
        return std::string("RTS ") + (o.rts ? "1" : "0") + " DTR " + (o.dtr ? "1" : "0") + "|";
    }

private:
    PtyDevice<TComControl> m_pty;
};

// The modem-line I/O device opens its own port.
class ComDirectRig : public LinesRig {
public:
    ComDirectRig()
    {
        EXPECT_TRUE(m_pty.ok() && m_map.map(3, m_pty.path()));
        auto device = NewObject<TCOM_D>();
        device->BaseAddress = 3;
        device->UpdatePorts();
        m_h = std::make_unique<DeviceHarness>(std::move(device));
    }
    DeviceHarness& H() override { return *m_h; }
    void Drive(Pattern p) override
    {
        H().SetLogic(H().InputIndex("DTR"), p != Pattern::Off);
        H().SetLogic(H().InputIndex("RTS"), p == Pattern::On);
        H().SetLogic(H().InputIndex("TXD"), p != Pattern::Off);
    }
    std::string Expect(Pattern p) override
    {
        return p == Pattern::On      ? "DTR 1 RTS 1 TXD 1|"
               : p == Pattern::Other ? "DTR 1 RTS 0 TXD 1|"
                                     : "DTR 0 RTS 0 TXD 0|";
    }
    // Opening the port puts the lines off, whatever the last run left.
    std::string StartWrites() override { return "DTR 0 RTS 0 TXD 0|"; }
    void Present(bool present) override { MapComWhilePresent(m_map, 3, m_pty.path(), present); }

protected:
    std::string show(const SimulatedSerialLines::Outputs& o) override
    {
        return std::string("DTR ") + (o.dtr ? "1" : "0") + " RTS " + (o.rts ? "1" : "0") + " TXD " +
               (o.brk ? "1" : "0") + "|";
    }

private:
    ScopedComMap m_map;
    Pty m_pty;
    std::unique_ptr<DeviceHarness> m_h;
};

template <class D> std::function<std::unique_ptr<Rig>()> sendRig(std::function<void(D&)> setup, std::string command)
{
    return [setup, command] { return std::make_unique<SendRig<D>>(setup, command); };
}

} // namespace

TEST(OutputRule, EverySerialOutputDevice)
{
    ScopedNumberLocale c(QLocale::c());
    const char* const linesNeverRefuse = "the modem lines of an open port take every change; every step sets them";
    RunTable({
        {"serial relay card", RigOf<RelayRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"COM send byte", sendRig<TComByteSenden>({}, std::string(1, '\0')), EdgeOnlyRows()},
        {"COM send sequence",
         sendRig<TComBytefolgeSenden>(
             [](TComBytefolgeSenden& d) {
                 static_cast<TComBytefolgeOutPort&>(*d.Ports[0]).Texts[1] = "\"A\"";
                 d.ParseFrame();
             },
             "A\r\n"),
         EdgeOnlyRows()},
        {"COM send value",
         sendRig<TComZahlSenden>(
             [](TComZahlSenden& d) {
                 auto& format = static_cast<TComZahlOutPort&>(*d.Ports[0]).Format;
                 format.KindBits = fkFixed;
                 format.DigitCount = 1;
                 format.DecimalCount = 1;
                 d.ParseFrame();
             },
             " 0.0\r\n"),
         EdgeOnlyRows()},
        {"COM send string",
         sendRig<TComStringSenden>([](TComStringSenden& d) { d.HeaderText = "\"<\""; d.ParseFrame(); }, "<\r\n"),
         EdgeOnlyRows()},
        {"COM request/response", RigOf<RequestRig>(), EdgeOnlyRows()},
        {"COM RTS/DTR block", RigOf<ControlRig>(), {{DropsAndReturns, linesNeverRefuse}, {NoEdgeAtStart, kNoEdgeInput}}},
        {"COM port (direct lines)", RigOf<ComDirectRig>(),
         {{DropsAndReturns, linesNeverRefuse}, {NoEdgeAtStart, kNoEdgeInput}}},
    });
}
