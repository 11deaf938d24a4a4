// The output rule over every supply and instrument with outputs: the text-command supplies, the PSP, the
// BK 1856D counter on ptys and the ELV USB-BAT box on the fake HID backend.

#include <gtest/gtest.h>

#include "drivers/instruments/supplies/elv_usb_bat.h"
#include "drivers/instruments/supplies/ibp_bk1856d.h"
#include "drivers/instruments/supplies/lab_supplies.h"
#include "drivers/instruments/supplies/psp_supply.h"
#include "drivers/output_rule_rows.h"
#include "platform/hid_backend.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

void set(DeviceHarness& h, const char* input, Extended value)
{
    const int i = h.InputIndex(input);
    ASSERT_GE(i, 0) << input;
    h.Set(i, value);
}

// LPS-300: V1, V2, OE, I1, I2, TR1, TR2, VD3, VD5, BPE, LOW. "On" has tracking 1 and the 5 V digital output, so
// that every command differs from "off".
class LpsRig : public SerialRig<TMotech_LPS305> {
public:
    void Drive(Pattern p) override
    {
        const bool on = p != Pattern::Off;
        set(H(), "V1+", p == Pattern::On ? 24 : p == Pattern::Other ? 3 : 0);
        set(H(), "V2-", on ? 12.5L : 0);
        set(H(), "OE", on ? kHigh : 0);
        set(H(), "I1+", p == Pattern::On ? 1.5L : p == Pattern::Other ? 0.5L : 0);
        set(H(), "I2-", on ? 2 : 0);
        set(H(), "TR1", on ? kHigh : 0);
        set(H(), "TR2", 0);
        set(H(), "VD3", 0);
        set(H(), "VD5", p == Pattern::On ? kHigh : 0);
        set(H(), "BPE", p == Pattern::On ? kHigh : 0);
        set(H(), "LOW", on ? kHigh : 0);
    }
    std::string Expect(Pattern p) override
    {
        switch (p) {
        case Pattern::On:
            return "VSET1 24\rVSET2 12.5\rOUT1\rISET1 1.5\rISET2 2\rTRACK1\rVDD5\rBEEP1\rLOWA1\r";
        case Pattern::Other:
            return "VSET1 3\rVSET2 12.5\rOUT1\rISET1 0.5\rISET2 2\rTRACK1\rVDD0\rBEEP0\rLOWA1\r";
        default:
            return "VSET1 0\rVSET2 0\rOUT0\rISET1 0\rISET2 0\rTRACK0\rVDD0\rBEEP0\rLOWA0\r";
        }
    }
    // Control and status port take turns.
    void Round() override { H().Step(2); }

protected:
    std::string outputs(const std::string& bytes) override
    {
        return LinesWithout(bytes, {"VOUT1", "VOUT2", "STATUS"});
    }
};

// DIGI 35: voltage, current limit, keyboard.
class Digi35Rig : public SerialRig<TVoltcraft_Digi35CPU> {
public:
    void Drive(Pattern p) override
    {
        set(H(), "U", p == Pattern::On ? 12 : p == Pattern::Other ? 12.1L : 0);
        set(H(), "I", p == Pattern::Off ? 0 : 1.5L);
        set(H(), "EN", p == Pattern::On ? kHigh : 0);
    }
    std::string Expect(Pattern p) override
    {
        switch (p) {
        case Pattern::On: return "V120\r\nC150\r\nE\r";
        case Pattern::Other: return "V121\r\nC150\r\nL\r";
        default: return "V000\r\nC000\r\nL\r";
        }
    }
};

// PSP: key lock, voltage limit, current limit, voltage and (on change) the output switch go out in every step
// of an answering supply; the supply answers its type query as type 1.
class PspRig : public SerialRig<TPSVC> {
public:
    void Drive(Pattern p) override
    {
        const bool on = p != Pattern::Off;
        set(H(), "UO", p == Pattern::On ? 12 : p == Pattern::Other ? 12.01L : 0);
        set(H(), "UM", on ? 20 : 0);
        set(H(), "IM", on ? 2 : 0);
        set(H(), "OE", p == Pattern::On ? kHigh : 0);
        set(H(), "LCK", on ? kHigh : 0);
    }
    std::string Expect(Pattern p) override
    {
        switch (p) {
        case Pattern::On:
            return Bytes({0xB0, 1, 0, 0xAD, 0, 200, 0xAC, 0, 200, 0xAA, 0x04, 0xB0, 0xAB, 1, 0});
        case Pattern::Other:
            return Bytes({0xB0, 1, 0, 0xAD, 0, 200, 0xAC, 0, 200, 0xAA, 0x04, 0xB1, 0xAB, 0, 0});
        default:
            return Bytes({0xB0, 0, 0, 0xAD, 0, 0, 0xAC, 0, 0, 0xAA, 0, 0, 0xAB, 0, 0});
        }
    }
    // The supply answers each type query; the step after the read-back port took an answer sends the settings.
    void Round() override
    {
        using namespace std::chrono_literals;
        const std::string query = Bytes({0xB2, 0, 0});
        for (int step = 0; step < 3; ++step) {
            const std::size_t before = m_raw.size();
            H().Step();
            for (int i = 0; i < 20 && m_raw.find(query, before) == std::string::npos; ++i)
                pump(20ms);
            if (m_raw.find(query, before) != std::string::npos) {
                reply(Bytes({0xB2, 1, 0}));
                waitQueued(3);
            }
        }
    }

protected:
    // The settings frames, each different frame once (they repeat every step); the queries are left out.
    std::string outputs(const std::string& bytes) override
    {
        std::vector<std::string> seen;
        std::string out;
        for (std::size_t at = 0; at + 3 <= bytes.size(); at += 3) {
            const std::string frame = bytes.substr(at, 3);
            const auto c = std::uint8_t(frame[0]);
            if ((c == 0xB0 || (c >= 0xAA && c <= 0xAD)) && std::find(seen.begin(), seen.end(), frame) == seen.end()) {
                seen.push_back(frame);
                out += frame;
            }
        }
        return out;
    }
};

// BK 1856D: remote, function, gate time, hold; the display request "D0" of every step is left out.
class Bk1856dRig : public SerialRig<TBK1856D> {
public:
    void Drive(Pattern p) override
    {
        set(H(), "RM", p == Pattern::Off ? 0 : kHigh);
        set(H(), "MOD", p == Pattern::On ? 2 : 1);
        set(H(), "GT", p == Pattern::On ? 3 : 1);
        set(H(), "/HLD", p == Pattern::On ? kHigh : 0);
    }
    std::string Expect(Pattern p) override
    {
        switch (p) {
        case Pattern::On: return "R1\rF3\rG3\rH0\r";
        case Pattern::Other: return "R1\rF2\rG1\rH1\r";
        default: return "R0\r";
        }
    }

protected:
    std::string outputs(const std::string& bytes) override { return LinesWithout(bytes, {"D0"}); }
};

// ELV USB-BAT: beeper, backlight and four lines; the wheel reset falls to reset the count. A report shows as
// its first four bytes in hexadecimal, a line report with its 20 characters.
class UsbBatRig : public Rig {
public:
    UsbBatRig() : m_sleep(SetSleepHook([](int) {}))
    {
        m_clock.stepUs = 5000;
        m_box = &m_hid.Add(kUsbBatVendor, kUsbBatProduct, "/dev/hidraw7", QStringLiteral("USB-BAT"));
        auto device = NewObject<TELV_BAT>();
        device->Wanted.DeviceIndex = 1;
        m_h = std::make_unique<DeviceHarness>(std::move(device));
        m_h->SetLogic(m_h->InputIndex("|RC"), false);
    }
    ~UsbBatRig() override
    {
        m_h.reset();
        SetSleepHook(m_sleep);
    }
    DeviceHarness& H() override { return *m_h; }
    void Drive(Pattern p) override
    {
        set(*m_h, "BP", p == Pattern::On ? kHigh : 0);
        set(*m_h, "BPD", 100);
        set(*m_h, "BL", p == Pattern::Off ? 0 : kHigh);
        for (int n = 1; n <= 4; ++n)
            m_h->SetText(m_h->InputIndex("$L" + std::to_string(n)),
                         p == Pattern::Off ? "" : p == Pattern::On ? "on " + std::to_string(n) : "x");
    }
    std::string Expect(Pattern p) override
    {
        // The two reports of line n with its text padded to 20 characters.
        const auto line = [](int n, const std::string& text) {
            return "01 00 DB 0" + std::to_string(n) + "|01 18 D8 " + std::to_string(n) + "0 '" +
                   (text + std::string(20, ' ')).substr(0, 20) + "'|";
        };
        switch (p) {
        case Pattern::On:
            return "01 02 F3 64|01 02 F1 00|" + line(0, "on 1") + line(1, "on 2") + line(2, "on 3") + line(3, "on 4");
        case Pattern::Other:
            return "01 01 F4 00|01 02 F1 00|" + line(0, "x") + line(1, "x") + line(2, "x") + line(3, "x");
        default:
            return "01 01 F4 00|01 02 F2 00|" + line(0, "") + line(1, "") + line(2, "") + line(3, "");
        }
    }
    std::string Take(const std::string& = {}) override
    {
        static const char* const kHex = "0123456789ABCDEF";
        std::string out;
        for (; m_taken < m_box->writes.size(); ++m_taken) {
            const std::string& r = m_box->writes[m_taken];
            const auto code = std::uint8_t(r[2]);
            if (code == 0xF5 || code == 0xDC) // keep-alive and run start: no output
                continue;
            for (int i = 0; i < 4; ++i)
                out += std::string{kHex[std::uint8_t(r[std::size_t(i)]) >> 4], kHex[std::uint8_t(r[std::size_t(i)]) & 15]} +
                       (i < 3 ? " " : "");
            if (code == 0xD8)
                out += " '" + r.substr(5, 20) + "'";
            out += "|";
        }
        return out;
    }
    // Absent: no attached box has the ids.
    void Present(bool present) override { m_box->entry.productId = present ? kUsbBatProduct : 1; }
    void Taking(bool taking) override { m_box->failWrites = !taking; }
    void Edge(bool high) override { m_h->SetLogic(m_h->InputIndex("|RC"), high); }
    std::string EdgeCommand() override { return "01 01 F6 00|"; }

private:
    SteppingClock m_clock;
    ScopedClock m_scoped{&m_clock};
    FakeHid m_hid;
    ScopedHid m_scopedHid{&m_hid};
    std::function<void(int)> m_sleep;
    FakeHid::Device* m_box = nullptr;
    std::size_t m_taken = 0;
    std::unique_ptr<DeviceHarness> m_h;
};

} // namespace

TEST(OutputRule, EverySupplyAndInstrumentWithOutputs)
{
    RunTable({
        {"LPS-300", RigOf<LpsRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"DIGI 35", RigOf<Digi35Rig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"PSP", RigOf<PspRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"BK 1856D", RigOf<Bk1856dRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"ELV USB-BAT", RigOf<UsbBatRig>()},
    });
}
