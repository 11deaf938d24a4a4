// The output rule over the BMC cards on the fake control: meM-PIO and USB-PIO ports, the meM-ADfo, meM-ADDA and
// USB-AD12 digital and analogue outputs, the PC20's analogue outputs, and on the LIBADX control the iM-AD25a's
// lines, the generic device's line and analogue output and the USB-AD16f's outputs. A card that refuses (or is
// absent) fails the output's put.

#include "drivers/makers/bmc/bmc_libadx.h"
#include "drivers/makers/bmc/bmc_memx.h"
#include "drivers/makers/bmc/bmc_mempio.h"
#include "drivers/makers/bmc/bmc_pc20.h"
#include "drivers/makers/output_rule_control.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// A card of class D on `control`, its outputs put with dispatch id `put`; `every` steps make one exchange.
template <class D> class BmcRig : public ControlRig<D> {
public:
    // The text kept in m_put ends with the opening bracket, so a rig for id 1 would not also match
    // puts of 10 or 14. The defaults suit cards that write in a single step without any time
    // passing.
    BmcRig(const char* control, int put, std::function<void(D&)> prepare,
           std::function<void(DeviceHarness&, Level)> set, int every = 1, int intervalMs = 0)
        : ControlRig<D>(control, put, prepare), m_put("put " + std::to_string(put) + " ("), m_set(std::move(set)),
          m_every(every), m_intervalMs(intervalMs)
    {
        this->fake.Answer(1, -1, 1); // a LIBADX device opens
    }
    void Set(Level level) override { m_set(this->H(), level); }
    Writes Take() override
    {
        // A put that the control refused is logged with "failed" and does not count as a write.
        // The prefix must stand at the very start of the call.
        Writes kept;
        for (const std::string& call : this->Calls(m_put))
            if (call.rfind(m_put, 0) == 0 && call.find("failed") == std::string::npos)
                kept.push_back(call);
        return kept;
    }
    void Exchange() override
    {
        // The clock moves before the steps, so a card that waits for an interval finds it already
        // over. The USB-AD16f rows use 51 ms and one step, the other LIBADX rows many steps and no
        // added time.
        this->env.clock.AdvanceMs(m_intervalMs);
        this->H().Step(m_every);
    }

private:
    std::string m_put;
    std::function<void(DeviceHarness&, Level)> m_set;
    int m_every, m_intervalMs;
};

template <class D>
std::function<std::unique_ptr<Rig>()> Card(const char* control, int put, std::function<void(D&)> prepare,
                                           std::function<void(DeviceHarness&, Level)> set, int every = 1,
                                           int intervalMs = 0)
{
    // Returns a factory, not a rig, so each call gives a fresh device and control. Everything is
    // captured by value because the table outlives this call; for the control name that copies
    // only the pointer, so it has to be a string literal.
    return [=] { return std::make_unique<BmcRig<D>>(control, put, prepare, set, every, intervalMs); };
}

// Sets count pins named from prefix and first, with pin k taking bit k of the pattern. The
// argument a is the pattern for level A, and the table expects its complement for level B: 0x0F
// over 8 pins gives 15 and 240, 0x3 over 4 pins gives 3 and 12.
std::function<void(DeviceHarness&, Level)> Bits(const char* prefix, int first, int count, std::uint64_t a)
{
    return [=](DeviceHarness& h, Level l) { SetBits(h, Numbered(prefix, first, count), PatternOf(l, a, count)); };
}

// Gives all the pins the same voltage: 0 for Off, 5 for On, 2 for A and 3 for B. All four lie
// within the ±5 V limit of the meM cards, so they arrive unchanged.
std::function<void(DeviceHarness&, Level)> Volts(std::vector<std::string> pins)
{
    return [pins](DeviceHarness& h, Level l) { SetInputs(h, pins, ValueOf(l, 0, 5, 2, 3)); };
}

void Card1(TIOInterface& d)
{
    // The card number must not stay 0: the meM-PIO and the PC20 are idle with it and would write
    // nothing.
    d.BaseAddress = 1;
    d.UpdatePorts();
}

// meM-PIO / USB-PIO with ports A, B and C as outputs.
template <class D> void AllOutputs(D& d)
{
    // No input bit is set, which makes both halves of port C outputs as well. The order matters:
    // the ports take their direction from this value in UpdatePorts, and the flat pin list is
    // built from the ports afterwards.
    d.Directions = 0x80;
    Card1(d);
    d.BuildFlatPinList();
}

std::function<void(DeviceHarness&, Level)> PioPorts()
{
    // Drives all 24 pins with the same pattern per port, so one number describes the three
    // expected writes.
    return [](DeviceHarness& h, Level l) {
        for (const char* p : {"A", "B", "C"})
            SetBits(h, Numbered(p, 0, 8), PatternOf(l, 0x0F, 8));
    };
}

// Port C appears as a single write although it has two halves: for 15 its low half is all high and
// its high half all low.
Writes PioWrites(int v)
{
    const std::string n = std::to_string(v);
    return {"put 14 (h1," + n + ")", "put 14 (h2," + n + ")", "put 14 (h3," + n + ")"};
}

Writes Lines(const std::string& head, const char* bits)
{
    Writes w;
    for (int k = 0; bits[k]; ++k)
        w.push_back(head + std::to_string(k) + ",b" + bits[k] + ")");
    return w;
}

// The number of steps that make one exchange in the iM-AD25a and generic LIBADX rows; a single
// step is not taken as enough for them.
const int kLibadxRound = 101;

// Each row pairs a rig factory with the complete list of writes that the levels Off, On, A and B
// must produce, in the order they are logged. An output with several ports or lines therefore
// lists one write for each of them.
const Kind kKinds[] = {
    {.name = "meM-PIO",
     .make = Card<TBMCMEMPIO>("meMPIO", 14, AllOutputs<TBMCMEMPIO>, PioPorts()),
     .off = PioWrites(0),
     .on = PioWrites(255),
     .a = PioWrites(15),
     .b = PioWrites(240)},
    {.name = "USB-PIO",
     .make = Card<TBMCUSBPIO>("meMPIO", 14, AllOutputs<TBMCUSBPIO>, PioPorts()),
     .off = PioWrites(0),
     .on = PioWrites(255),
     .a = PioWrites(15),
     .b = PioWrites(240)},
    {.name = "meM-ADfo relays",
     .make = Card<TBMCMEMADFO>("meMADfo", 14, Card1, Bits("R", 1, 8, 0x0F)),
     .off = {"put 14 (2,0)"},
     .on = {"put 14 (2,255)"},
     .a = {"put 14 (2,15)"},
     .b = {"put 14 (2,240)"}},
    {.name = "meM-ADfo analogue output",
     .make = Card<TBMCMEMADFO>("meMADfo", 10, Card1, Volts({"AO1"})),
     .off = {"put 10 (1,f0)"},
     .on = {"put 10 (1,f5)"},
     .a = {"put 10 (1,f2)"},
     .b = {"put 10 (1,f3)"}},
    {.name = "meM-ADDA digital outputs",
     .make = Card<TBMCMEMADDA>("meMADDA", 14, Card1, Bits("DO", 1, 4, 0x3)),
     .off = {"put 14 (2,0)"},
     .on = {"put 14 (2,15)"},
     .a = {"put 14 (2,3)"},
     .b = {"put 14 (2,12)"}},
    {.name = "meM-ADDA analogue output",
     .make = Card<TBMCMEMADDA>("meMADDA", 10, Card1, Volts({"AO1"})),
     .off = {"put 10 (1,f0)"},
     .on = {"put 10 (1,f5)"},
     .a = {"put 10 (1,f2)"},
     .b = {"put 10 (1,f3)"}},
    {.name = "USB-AD12 digital outputs",
     .make = Card<TBMC_USB_AD12>("meMADDA", 14, Card1, Bits("DO", 1, 4, 0x3)),
     .off = {"put 14 (2,0)"},
     .on = {"put 14 (2,15)"},
     .a = {"put 14 (2,3)"},
     .b = {"put 14 (2,12)"}},
    {.name = "USB-AD12 analogue output",
     .make = Card<TBMC_USB_AD12>("meMADDA", 10, Card1, Volts({"AO1"})),
     .off = {"put 10 (1,f0)"},
     .on = {"put 10 (1,f5)"},
     .a = {"put 10 (1,f2)"},
     .b = {"put 10 (1,f3)"}},
    {.name = "PC20 analogue outputs",
     .make = Card<TBMC_PC20>("PC20", 4, Card1, Volts({"AO1", "AO2"})),
     .off = {"put 4 (1,d0)", "put 4 (2,d0)"},
     .on = {"put 4 (1,d5)", "put 4 (2,d5)"},
     .a = {"put 4 (1,d2)", "put 4 (2,d2)"},
     .b = {"put 4 (1,d3)", "put 4 (2,d3)"}},
    {.name = "iM-AD25a lines",
     .make = Card<TBMC_AD25A>("LIBADX", 20, [](TBMC_AD25A& d) { d.IP = "10.0.0.2"; }, Bits("D", 1, 4, 0x3),
                              kLibadxRound),
     .off = Lines("put 20 (1,", "0000"),
     .on = Lines("put 20 (1,", "1111"),
     .a = Lines("put 20 (1,", "1100"),
     .b = Lines("put 20 (1,", "0011")},
    {.name = "LIBADX line",
     .make = Card<TBMC_LIBADX>(
         "LIBADX", 20,
         [](TBMC_LIBADX& d) {
             d.DeviceText = "usbbase";
             d.Port().SetFunction(5);
             d.Port().Index = 2;
             d.Port().RangeLine = 3;
             d.BuildFlatPinList();
         },
         [](DeviceHarness& h, Level l) { SetInputs(h, {"DOUT"}, l == Level::On || l == Level::A ? kHigh : kLow); },
         kLibadxRound),
     .off = {"put 20 (2,3,b0)"},
     .on = {"put 20 (2,3,b1)"},
     .a = {"put 20 (2,3,b1)"},
     .b = {"put 20 (2,3,b0)"}},
    {.name = "LIBADX analogue output",
     .make = Card<TBMC_LIBADX>(
         "LIBADX", 16,
         [](TBMC_LIBADX& d) {
             d.DeviceText = "usbbase";
             // Function 1 gives the port an AOUT pin instead. This row uses 3 V for A and 2 V for
             // B, the reverse of Volts, and its expected writes are swapped to match.
             d.Port().SetFunction(1);
             d.Port().Index = 2;
             d.Port().RangeLine = 3;
             d.BuildFlatPinList();
         },
         [](DeviceHarness& h, Level l) { SetInputs(h, {"AOUT"}, ValueOf(l, 0, 5, 3, 2)); }, kLibadxRound),
     .off = {"put 16 (2,3,f0)"},
     .on = {"put 16 (2,3,f5)"},
     .a = {"put 16 (2,3,f3)"},
     .b = {"put 16 (2,3,f2)"}},
    {.name = "USB-AD16f analogue outputs",
     .make = Card<TAD16f>("LIBADX", 16, [](TAD16f& d) { d.DeviceText = "usbbase"; }, Volts({"AO0", "AO1"}), 1, 51),
     .off = {"put 16 (1,0,f0)", "put 16 (2,0,f0)"},
     .on = {"put 16 (1,0,f5)", "put 16 (2,0,f5)"},
     .a = {"put 16 (1,0,f2)", "put 16 (2,0,f2)"},
     .b = {"put 16 (1,0,f3)", "put 16 (2,0,f3)"}},
    {.name = "USB-AD16f lines",
     .make = Card<TAD16f>("LIBADX", 20, [](TAD16f& d) { d.DeviceText = "usbbase"; }, Bits("DO", 0, 4, 0x3), 1, 51),
     .off = Lines("put 20 (2,", "0000"),
     .on = Lines("put 20 (2,", "1111"),
     .a = Lines("put 20 (2,", "1100"),
     .b = Lines("put 20 (2,", "0011")},
};

// Holds no state of its own, since the rigs come from the row's factory.
class BmcOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(BmcOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

// The row names contain spaces and hyphens, which gtest does not accept in test names, so
// KindTestName supplies the suffix.
INSTANTIATE_TEST_SUITE_P(BmcCards, BmcOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
