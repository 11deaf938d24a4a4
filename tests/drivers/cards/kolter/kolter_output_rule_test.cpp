// The output rule over every Kolter card and box with outputs: the ISA and PCI cards on the simulated port
// I/O, the VModul boxes and the mini USB modules on the simulated modem lines with a model of their shift
// registers.

#include <gtest/gtest.h>

#include "drivers/cards/kolter/kolter_isa.h"
#include "drivers/cards/kolter/kolter_pci.h"
#include "drivers/cards/kolter/kolter_usb.h"
#include "drivers/cards/kolter/register_kolter.h"
#include "drivers/cards/kolter/vmodul.h"
#include "drivers/cards/port_card_rig.h"
#include "shift_box.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

constexpr int kIsa = 0x300;
constexpr int kPci = 0xC000;

std::function<void(DeviceHarness&, Pattern)> digital(std::vector<std::string> labels)
{
    return [labels](DeviceHarness& h, Pattern p) { DriveDigital(h, labels, p); };
}

// Every analogue input of the labels at one value per pattern, and the digital labels as DriveDigital does.
std::function<void(DeviceHarness&, Pattern)> analogue(std::vector<std::string> labels, Extended on, Extended other,
                                                      Extended off, std::vector<std::string> digitalLabels = {})
{
    return [=](DeviceHarness& h, Pattern p) {
        for (const auto& label : labels)
            h.Set(h.InputIndex(label), p == Pattern::On ? on : p == Pattern::Other ? other : off);
        DriveDigital(h, digitalLabels, p);
    };
}

PortCard pciDigital(int variant, std::vector<std::string> labels, std::string on, std::string other)
{
    return {CardAt<TPCIDigitalkarte>(kPci,
                                     [variant](TPCIDigitalkarte& d) {
                                         d.Variant = std::uint8_t(variant);
                                         d.BuildPorts(variant);
                                     }),
            digital(std::move(labels)), WritesAt(kPci, {0}), std::move(on), std::move(other), "+0=0|"};
}

// A box on the modem lines of COM 8: each frame it clocks in shows as its word in hexadecimal.
class LineBoxRig : public Rig {
public:
        // `zeroByteClock`: the box is clocked by zero bytes on the port (the VModul USB kinds), else by the break.
    LineBoxRig(std::function<std::unique_ptr<DeviceHarness>()> make, std::function<void(DeviceHarness&, Pattern)> drive,
               std::array<std::string, 3> expect, int round, bool zeroByteClock)
        : m_drive(std::move(drive)), m_expect(std::move(expect)), m_round(round)
    {
        m_box.breakClocks = !zeroByteClock;
        EXPECT_TRUE(m_wire.ok);
        m_h = make();
    }
    ~LineBoxRig() override
    {
        m_h.reset();
        ClearSharedComPorts();
    }
    DeviceHarness& H() override { return *m_h; }
    void Drive(Pattern p) override { m_drive(*m_h, p); }
    // {on, other, off}
    std::string Expect(Pattern p) override { return m_expect[p == Pattern::On ? 0 : p == Pattern::Other ? 1 : 2]; }
    void Round() override { m_h->Step(m_round); }
    std::string Take(const std::string& = {}) override
    {
        m_wire.drain();
        std::string out;
        for (; m_taken < m_box.frames.size(); ++m_taken)
            out += shown(ShiftBox::Word(m_box.frames[m_taken]));
        return out;
    }
    void Present(bool present) override { MapComWhilePresent(m_wire.map, 8, m_wire.pty.path(), present); }

protected:
    virtual std::string shown(std::uint16_t word)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%X|", unsigned(word));
        return text;
    }
    ShiftBox m_box;

private:
    SteppingClock m_clock;
    ScopedClock m_scoped{&m_clock};
    BoxWire m_wire{m_box, 8};
    std::function<void(DeviceHarness&, Pattern)> m_drive;
    std::array<std::string, 3> m_expect;
    int m_round;
    std::size_t m_taken = 0;
    std::unique_ptr<DeviceHarness> m_h;
};

// The mini counter's reset: a fall of "RST" clocks in 6000 (then 0); its count reads clock in 0 and 8000.
class CounterResetRig : public LineBoxRig {
public:
    CounterResetRig()
        : LineBoxRig([] { return shared<TMini_Counter>(); }, [](DeviceHarness&, Pattern) {}, {"", "", ""}, 2, false)
    {
    }
    void Edge(bool high) override { H().SetLogic(H().InputIndex("RST"), high); }
    std::string EdgeCommand() override { return "6000|"; }
    template <class D> static std::unique_ptr<DeviceHarness> shared()
    {
        auto d = NewObject<D>();
        d->SelectComPort(8);
        d->UpdatePorts();
        return std::make_unique<DeviceHarness>(std::move(d));
    }

protected:
    std::string shown(std::uint16_t word) override { return word == 0x6000 ? "6000|" : ""; }
};

// A box opening its own port (the VModul kinds), or a mini module on the shared port object.
template <class D> std::function<std::unique_ptr<DeviceHarness>()> ownPort()
{
    return [] {
        auto h = DeviceHarness::Make<D>();
        h->Device().BaseAddress = 8;
        h->Device().UpdatePorts();
        return h;
    };
}
template <class D> std::function<std::unique_ptr<DeviceHarness>()> sharedPort()
{
    return [] { return CounterResetRig::shared<D>(); };
}

Kind lineBox(std::string name, std::function<std::unique_ptr<DeviceHarness>()> make,
             std::function<void(DeviceHarness&, Pattern)> drive, std::array<std::string, 3> expect, int round,
             bool zeroByteClock)
{
    return {std::move(name),
            [=] { return std::make_unique<LineBoxRig>(make, drive, expect, round, zeroByteClock); },
            {{DropsAndReturns, "the modem lines of an open port take every change"}, {NoEdgeAtStart, kNoEdgeInput}}};
}

} // namespace

TEST(OutputRule, EveryKolterCardAndBoxWithOutputs)
{
    RegisterKolterDevices();
    const std::array<std::string, 3> word16 = {"FFFF|", "5555|", "0|"};
    RunTable({
        // ISA: the AD12LC's 8255 port A set to output, the Opto-3 word at +2, the DAC4's four words (-10..10 V
        // in 4095 steps).
        PortCardKind("AD12LC digital port", {CardAt<TAD12LC>(kIsa,
                                                               [](TAD12LC& d) {
                                                                   d.Digital().SetOutputMode();
                                                                   d.ControlWord = 0x88;
                                                                   d.BuildFlatPinList();
                                                               }),
                                              digital(Labels("P", 1, 8)), WritesAt(kIsa, {0}), "+0=FF|", "+0=55|",
                                              "+0=0|"}),
        PortCardKind("Opto-3", {CardAt<TOpto3>(kIsa), digital(Labels("OA", 0, 15)), WritesAt(kIsa, {2}),
                                "+2=FFFF|", "+2=5555|", "+2=0|"}),
        PortCardKind("DAC4", {CardAt<TDAC4>(kIsa), analogue(Labels("K", 1, 4), 10, 9.995L, -10),
                              WritesAt(kIsa, {0, 2, 4, 6}), "+0=FFF|+2=FFF|+4=FFF|+6=FFF|",
                              "+0=FFE|+2=FFE|+4=FFE|+6=FFE|", "+0=0|+2=0|+4=0|+6=0|"}),
        // PCI analogue card: four converters as low and high byte, then the digital output at +10.
        PortCardKind("PCI analogue card",
                     {CardAt<TPCIAnalogkarte>(kPci), analogue({"DAA", "DAB", "DAC", "DAD"}, 10, 9.995L, -10, {"DO"}),
                      WritesAt(kPci, {0x20, 0x24, 0x28, 0x2C, 0x30, 0x34, 0x38, 0x3C, 0x10}),
                      "+20=FF|+24=F|+28=FF|+2C=F|+30=FF|+34=F|+38=FF|+3C=F|+10=1|",
                      "+20=FE|+24=F|+28=FE|+2C=F|+30=FE|+34=F|+38=FE|+3C=F|+10=1|",
                      "+20=0|+24=0|+28=0|+2C=0|+30=0|+34=0|+38=0|+3C=0|+10=0|"}),
        PortCardKind("PCI digital card, 8 relays", pciDigital(0, Labels("Re", 1, 8), "+0=FF|", "+0=55|")),
        PortCardKind("PCI digital card, 16 relays",
                     pciDigital(1, Labels("R", 1, 16), "+0=FFFF|", "+0=5555|")),
        PortCardKind("PCI digital card, 16 relays and opto inputs",
                     pciDigital(2, Labels("R", 1, 16), "+0=FFFF|", "+0=5555|")),
        PortCardKind("PCI digital card, TTL",
                     pciDigital(3, Labels("DO", 0, 15), "+0=FFFF|", "+0=5555|")),
        PortCardKind("PCI digital card, opto",
                     pciDigital(4, Labels("OA", 0, 15), "+0=FFFF|", "+0=5555|")),
        PortCardKind("PCI counter outputs", {CardAt<TCounter1>(kPci), digital(Labels("DIO", 1, 3)),
                                             WritesAt(kPci, {0xFC}), "+FC=7|", "+FC=5|", "+FC=0|"}),
        // PCI-DAC 416: four words (-2.5..2.5 V in 65535 steps), the digital pair at +3C.
        PortCardKind("PCI-DAC 416", {CardAt<TDAC416>(kPci), analogue(Labels("DA", 1, 4), 2.5L, 2.49992L, -2.5L, {"D0", "D1"}),
                                     WritesAt(kPci, {0, 4, 8, 12, 0x3C}), "+0=FFFF|+4=FFFF|+8=FFFF|+C=FFFF|+3C=3|",
                                     "+0=FFFE|+4=FFFE|+8=FFFE|+C=FFFE|+3C=1|", "+0=0|+4=0|+8=0|+C=0|+3C=0|"}),
        // Boxes: one frame of the output word (relays, TTL lines, opto outputs; the DAC takes its word
        // inverted, -10..10 V in 65535 steps).
        lineBox("VModul-I/O", ownPort<TVModul>(), digital(Labels("R", 1, 16)), word16, 1, false),
        lineBox("VModul-I/O USB", ownPort<TVModulUSB>(), digital(Labels("R", 1, 16)), word16, 1, true),
        lineBox("USB-PROTO (xcom)", ownPort<TxcomUSB>(), digital(Labels("O", 1, 16)), word16, 1, true),
        lineBox("mini DAC", sharedPort<TMini_DAC>(), analogue({"DAC"}, 10, 9.9997L, -10), {"0|", "1|", "FFFF|"}, 1,
                false),
        lineBox("mini IO relays", sharedPort<TMini_IO>(), digital({"R1", "R2"}), {"3|", "1|", "0|"}, 2, false),
        lineBox("mini Proto", sharedPort<TMini_Proto>(), digital(Labels("O", 0, 15)), word16, 2, false),
        lineBox("Opto-4 out", sharedPort<TOpto4Out>(), digital(Labels("O", 1, 4)), {"F|", "5|", "0|"}, 1, false),
        {"mini counter reset",
         [] { return std::make_unique<CounterResetRig>(); },
         EdgeOnlyRows()},
    });
}
