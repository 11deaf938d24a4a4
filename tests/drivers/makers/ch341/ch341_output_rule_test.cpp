// The output rule over every CH341-based output device: the DAC, the Tresk relay board, the Vanta9 module and
// the generic CH341 component on the fake libraries, and the USB relay card on a pty.

#include <gtest/gtest.h>

#include "ch341_fixture.h"
#include "drivers/makers/ch341/ch341a.h"
#include "drivers/makers/ch341/vanta9.h"
#include "drivers/makers/ch341/zetrix_outputs.h"
#include "drivers/makers/ch341/zetrix_relay.h"
#include "drivers/output_rule_rows.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// The data word of a logged SetOutput call (its last argument).
unsigned setOutputData(const std::string& call)
{
    return unsigned(std::stoul(call.substr(call.rfind(',') + 1), nullptr, 16));
}

// A device on a fake bridge library; a library that answers failure stands for a module that is unplugged.
template <class D> class LibraryRig : public Rig {
public:
    explicit LibraryRig(const char* built = mx::test::FakeLibPath("mx_fake_ch341"), const char* as = "libCH341DLL.so")
        : m_fake(built)
    {
        m_bench.install(built, as);
        m_h = DeviceHarness::Make<D>();
    }
    ~LibraryRig() override { m_h.reset(); }
    DeviceHarness& H() override { return *m_h; }
    std::string Take(const std::string& = {}) override { return render(m_fake.Take()); }
    void Present(bool present) override { m_fake.setResult(present ? 1 : 0); }
    void Taking(bool taking) override { m_fake.setResult(taking ? 1 : 0); }

protected:
    virtual std::string render(const Calls& calls) = 0;
    void set(const std::string& input, Extended value) { m_h->Set(m_h->InputIndex(input), value); }

private:
    CH341Bench m_bench;
    FakeCH341 m_fake;
    std::unique_ptr<DeviceHarness> m_h;
};

// The DAC's bit streams back to the raw words of both channels.
class DacRig : public LibraryRig<TZetrix_DAC> {
public:
    void Drive(Pattern p) override
    {
        set("A", p == Pattern::On ? 4.095L : p == Pattern::Other ? 4.094L : 0);
        set("B", p == Pattern::Off ? 0 : 4.095L);
    }
    std::string Expect(Pattern p) override
    {
        return p == Pattern::On ? "A 4095 B 4095|" : p == Pattern::Other ? "A 4094 B 4095|" : "A 0 B 0|";
    }

protected:
    std::string render(const Calls& calls) override
    {
        std::string out;
        for (const std::string& c : calls) {
            if (c.rfind("BitStreamSPI", 0) != 0)
                continue;
            const std::vector<int> bytes = LoggedBytes(c);
            const long a = DecodeDacWord(bytes, 0), b = DecodeDacWord(bytes, 50);
            if (a < 0 || b < 0 || a >> 16 != 0 || b >> 16 != 0x21)
                out += "bad stream|";
            else
                out += "A " + std::to_string((a & 0xFFFF) / 16) + " B " + std::to_string((b & 0xFFFF) / 16) + "|";
        }
        return out;
    }
};

// The Tresk board as its shift register sees the calls: a bit at each clocked word (0x08), the byte at the
// latch (0x01).
class TreskRig : public LibraryRig<TZetrix_Tresk> {
public:
    void Drive(Pattern p) override
    {
        for (int n = 1; n <= 8; ++n)
            set("REL" + std::to_string(n), p == Pattern::On || (p == Pattern::Other && n % 2 == 1) ? kHigh : 0);
    }
    std::string Expect(Pattern p) override
    {
        return p == Pattern::On ? "REL ff|" : p == Pattern::Other ? "REL 55|" : "REL 00|";
    }

protected:
    std::string render(const Calls& calls) override
    {
        std::string out;
        unsigned shift = 0;
        for (const std::string& c : calls) {
            if (c.rfind("SetOutput", 0) != 0)
                continue;
            const unsigned data = setOutputData(c);
            if (data & 0x08)
                shift = (shift << 1 | ((data & 0x20) ? 1 : 0)) & 0xFF;
            if (data & 0x01) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%02x", shift);
                out += std::string("REL ") + hex + "|";
            }
        }
        return out;
    }
};

// Vanta9: all nine high give the data word 0x3EF00, OUT0 alone 0x400.
class Vanta9Rig : public LibraryRig<TUSBVanta9> {
public:
    Vanta9Rig() : LibraryRig(mx::test::FakeLibPath("mx_fake_vanta9"), "libUVanta9DLL.so") {}
    void Drive(Pattern p) override
    {
        for (int i = 0; i < 9; ++i)
            set("OUT" + std::to_string(i), p == Pattern::On || (p == Pattern::Other && i == 0) ? kHigh : 0);
    }
    std::string Expect(Pattern p) override
    {
        return p == Pattern::On ? "0x3ef00|" : p == Pattern::Other ? "0x400|" : "0x0|";
    }

protected:
    std::string render(const Calls& calls) override
    {
        std::string out;
        for (const std::string& c : calls)
            if (c.rfind("SetOutput(0,0xffffffff,0xffffffff,", 0) == 0)
                out += c.substr(c.rfind(',') + 1, c.size() - c.rfind(',') - 2) + "|";
        return out;
    }
};

// The generic component calling SetOutput on each falling clock.
class CH341ARig : public LibraryRig<TCH341A> {
public:
    CH341ARig() { H().DeviceAs<TCH341A>().Function = 11; }
    void Drive(Pattern) override
    {
        for (const char* pin : {"wa", "wb", "wc"})
            set(pin, 0);
    }
    std::string Expect(Pattern) override { return ""; }
    void Edge(bool high) override { set("|CLK", high ? kHigh : 0); }
    std::string EdgeCommand() override { return "SetOutput(0,0x0,0x0,0x0)|"; }

protected:
    std::string render(const Calls& calls) override
    {
        std::string out;
        for (const std::string& c : calls)
            if (c.rfind("SetOutput", 0) == 0)
                out += c + "|";
        return out;
    }
};

// The USB relay card: one relay per step, relay number plus 0x80 for on.
class RelayCardRig : public SerialRig<TZetrixRelais> {
public:
    void Drive(Pattern p) override
    {
        for (int n = 1; n <= 8; ++n)
            H().SetLogic(H().InputIndex("RL" + std::to_string(n)),
                         p == Pattern::On || (p == Pattern::Other && n % 2 == 1));
    }
    std::string Expect(Pattern p) override
    {
        switch (p) {
        case Pattern::On: return Bytes({0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88});
        case Pattern::Other: return Bytes({0x81, 0x02, 0x83, 0x04, 0x85, 0x06, 0x87, 0x08});
        default: return Bytes({1, 2, 3, 4, 5, 6, 7, 8});
        }
    }
    void Round() override { H().Step(8); }
};

} // namespace

TEST(OutputRule, EveryCH341OutputDevice)
{
    RunTable({
        {"USB DAC", RigOf<DacRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"Tresk relay board", RigOf<TreskRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"Vanta9", RigOf<Vanta9Rig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
        {"CH341A", RigOf<CH341ARig>(), EdgeOnlyRows()},
        {"USB relay card", RigOf<RelayCardRig>(), {{NoEdgeAtStart, kNoEdgeInput}}},
    });
}
