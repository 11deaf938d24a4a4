// The output rule over the Meilhaus cards' outputs, each on its fake card library: ME-4600 analogue outputs and
// digital port C, ME-630 relays, ME-95 and ME-96 ports, ME-1400 and ME-1000 ports, ME-8100 port with its output
// enable, the 8254 load register and, on the IDS library, analogue outputs and the counter's load. A card that
// refuses a call answers an error code; an absent card refuses every call.

#include "drivers/makers/meilhaus/ids.h"
#include "drivers/makers/meilhaus/me4600.h"
#include "drivers/makers/meilhaus/me8254.h"
#include "drivers/makers/meilhaus/me_digital.h"
#include "drivers/makers/output_rule_library.h"
#include "me_fixture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// A device of a card library linked as "lib<name>.so"; `filter` picks the output calls from its log.
class MeRig : public Rig {
public:
    // Each row gets a rig of its own. The handle in `fake` opens the library by its build path,
    // and its constructor clears the fake's log and scripted values, so nothing from an earlier
    // row is left when the device makes its first call.
    MeRig(const char* built, const char* name, std::vector<std::string> filter)
        : fake(built), m_filter(std::move(filter))
    {
        // The bindings must be forgotten before a device is created: one kept from an earlier row
        // would be used again instead of the library installed here.
        ResetMeilhausBindingsForTest();
        ResetMeIdsBindingForTest();
        env.Install(built, name);
    }
    ~MeRig() override
    {
        // `h` belongs to the base class, so left alone it would outlive `env` and `fake`. Dropping
        // it here lets the device make its last calls while its binding and the library are still
        // in place.
        h.reset();
        ResetMeilhausBindingsForTest();
        ResetMeIdsBindingForTest();
    }
    // Returns the matching calls in log order. The whole log is consumed, so calls outside the
    // filter are gone as well and cannot turn up in a later Take.
    Writes Take() override
    {
        Writes kept;
        for (const std::string& call : fake.Take())
            for (const std::string& p : m_filter)
                if (call.rfind(p, 0) == 0) {
                    kept.push_back(call);
                    // A call that matches two prefixes is still kept only once.
                    break;
                }
        return kept;
    }
    // The card refuses every output call from the next run start on (its library was bound when the device
    // was created, as the cards' constructors do).
    void Absent(bool absent) override { Drop(absent); }
    // The card refuses every output call.
    void Drop(bool dropped) override { fake.Set("error", dropped ? 1 : 0); }
    // Takes ownership of the device and hands back a reference that is valid as long as `h` holds
    // it. Anything that changes the device's pins has to happen before this, because the flat pin
    // list is built here.
    template <class D> D& Place(std::unique_ptr<D> device)
    {
        device->BuildFlatPinList();
        h = std::make_unique<DeviceHarness>(std::move(device));
        return h->template DeviceAs<D>();
    }

    LibraryEnv env;
    FakeMe fake;
    // Must be assigned before the first Set: calling an empty std::function throws. `edge` may
    // stay empty, and Edge then does nothing.
    std::function<void(DeviceHarness&, Level)> set;
    std::function<void(DeviceHarness&, bool)> edge;
    void Set(Level level) override { set(H(), level); }
    void Edge(bool high) override
    {
        if (edge)
            edge(H(), high);
    }

private:
    std::vector<std::string> m_filter;
};

// Returns a factory rather than a rig, so filling the table loads no library; each call of the
// factory builds a fresh rig and device. The captures are copies, but `built` and `name` are
// copied as pointers, so their text must live as long as the factory.
template <class D>
std::function<std::unique_ptr<Rig>()> Card(const char* built, const char* name, std::vector<std::string> filter,
                                           std::function<void(D&)> prepare,
                                           std::function<void(DeviceHarness&, Level)> set,
                                           std::function<void(DeviceHarness&, bool)> edge = {})
{
    return [=] {
        // The rig comes before the device because the card's constructor binds its library, which
        // must be installed by then.
        auto rig = std::make_unique<MeRig>(built, name, filter);
        auto device = NewObject<D>();
        // Settings such as a port direction or the counter number go in before Place builds the
        // pin list.
        prepare(*device);
        rig->Place(std::move(device));
        rig->set = set;
        rig->edge = edge;
        return std::unique_ptr<Rig>(std::move(rig));
    };
}

// Drives the pins numbered 0 to count - 1 behind the prefix. `a` is the pattern of level A; as the
// rows expect, B is its complement within `count` bits, Off all zeros and On all ones: with 8 bits
// and 0x0F that is 15, 240, 0 and 255.
void Bits(DeviceHarness& h, const char* prefix, int count, Level level, std::uint64_t a)
{
    SetBits(h, Numbered(prefix, 0, count), PatternOf(level, a, count));
}

// The IDS device 0 with subdevice `sub`, set up in its page.
std::unique_ptr<Rig> IdsCard(int sub, std::function<void(DeviceHarness&, Level)> set,
                             std::function<void(DeviceHarness&, bool)> edge, std::vector<std::string> filter)
{
    auto rig = std::make_unique<MeRig>(mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain", std::move(filter));
    // Declared ahead of the device and its page host, so a table built here is freed only after
    // the host has gone.
    TranslationTableScope table;
    auto device = NewObject<TIDSInterface>();
    // This harness only hosts the device while its property page is worked; the rig gets a harness
    // of its own below.
    DeviceHarness pageHost(std::move(device));
    {
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            // The callback may see other pages too; those lack the two combo boxes and are left as
            // they are.
            if (page.Caption != "Meilhaus IDS" && page.Caption.rfind("IDS ", 0) != 0)
                return;
            auto* dev = PageRecorder::Find<TComboProp>(page, "Device");
            auto* subdevice = PageRecorder::Find<TComboProp>(page, "Subdevice");
            // A failed assertion leaves only this callback, not IdsCard, so the rig is still built
            // and the failure is reported by the test.
            ASSERT_TRUE(dev && subdevice);
            // Item 1 stands for device 0, the number expected in the logged calls, whereas the
            // subdevice's item index equals its number.
            dev->ItemIndex = 1;
            dev->Edited();
            subdevice->ItemIndex = sub;
            subdevice->Edited();
        };
        EXPECT_EQ(pageHost.Component().EditProperties(), kPropOk);
    }
    // Ownership moves out of the page host, which is left without a device, into a new harness
    // that starts with the settings made in the page.
    rig->h = std::make_unique<DeviceHarness>(std::unique_ptr<TIOInterface>(pageHost.Component().Device.release()));
    rig->set = set;
    rig->edge = edge;
    // Discards what creation and the page logged, so the first Take of the rule holds only calls
    // made after set-up.
    rig->fake.Take();
    return rig;
}

const char* const kEveryStep = "written in every step: a lost write goes again at the next";

// The expected log line of one call that writes all four channels with the same value:
// IdsOut(49151) starts "Single(4,0) [0,0,0,out,49151,0] [0,0,1,out,49151,0]" and goes on to
// channel 3.
std::string IdsOut(int value)
{
    std::string line = "Single(4,0)";
    for (int c = 0; c < 4; ++c)
        line += " [0,0," + std::to_string(c) + ",out," + std::to_string(value) + ",0]";
    return line;
}

// One row per kind of output: how to build its rig, and the exact calls expected at each level or
// on the clock edge. The analogue codes fit a span of -10 to 10 laid over the full code range and
// rounded: on the ME-4600, 2 gives 12/20 * 4095 = 2457 and 3 gives 2661.75, so 2662; on the IDS
// card, -5 gives 5/20 * 65535 = 16383.75, so 16384.
const Kind kKinds[] = {
    {.name = "ME-4600 analogue outputs",
     .make = Card<TME4600>(mx::test::FakeLibPath("mx_fake_me4000"), "ME4000", {"AOSingle"}, [](TME4600&) {},
                           [](DeviceHarness& h, Level l) { SetInputs(h, Numbered("DA", 0, 4), ValueOf(l, 0, 10, 2, 3)); }),
     .off = {"AOSingle(0,0,0x30101,0,0,2048)", "AOSingle(0,1,0x30101,0,0,2048)", "AOSingle(0,2,0x30101,0,0,2048)",
             "AOSingle(0,3,0x30101,0,0,2048)"},
     .on = {"AOSingle(0,0,0x30101,0,0,4095)", "AOSingle(0,1,0x30101,0,0,4095)", "AOSingle(0,2,0x30101,0,0,4095)",
            "AOSingle(0,3,0x30101,0,0,4095)"},
     .a = {"AOSingle(0,0,0x30101,0,0,2457)", "AOSingle(0,1,0x30101,0,0,2457)", "AOSingle(0,2,0x30101,0,0,2457)",
           "AOSingle(0,3,0x30101,0,0,2457)"},
     .b = {"AOSingle(0,0,0x30101,0,0,2662)", "AOSingle(0,1,0x30101,0,0,2662)", "AOSingle(0,2,0x30101,0,0,2662)",
           "AOSingle(0,3,0x30101,0,0,2662)"}},
    {.name = "ME-4600 digital port C",
     .make = Card<TME4600>(mx::test::FakeLibPath("mx_fake_me4000"), "ME4000", {"DIOSetByte"},
                           [](TME4600& d) { d.Digital(2).SetDirection(1); },
                           [](DeviceHarness& h, Level l) { Bits(h, "C", 8, l, 0x0F); }),
     .off = {"DIOSetByte(0,2,0)"},
     .on = {"DIOSetByte(0,2,255)"},
     .a = {"DIOSetByte(0,2,15)"},
     .b = {"DIOSetByte(0,2,240)"}},
    {.name = "ME-630 relays",
     .make =
         [] {
             // The factory is called on the spot, because the fake needs a further setting before
             // the rig is handed over.
             auto rig = Card<TME630>(mx::test::FakeLibPath("mx_fake_me630"), "ME630", {"SetRelayWord"}, [](TME630&) {},
                                     [](DeviceHarness& h, Level l) { Bits(h, "REL", 16, l, 0x0F0F); })();
             auto& me = static_cast<MeRig&>(*rig);
             // 0x5555 is 21845, which equals none of the four words expected below. As the device
             // compares with the word read back, a starting value equal to one of them would
             // suppress that write.
             me.fake.Set("relay", 0x5555); // the card holds a word of its own
             return rig;
         },
     .off = {"SetRelayWord(0,0)"},
     .on = {"SetRelayWord(0,65535)"},
     .a = {"SetRelayWord(0,3855)"},
     .b = {"SetRelayWord(0,61680)"},
     .noRewrite = "compares with the word the card reads back, which the card still holds"},
    {.name = "ME-95",
     .make = Card<TME95>(mx::test::FakeLibPath("mx_fake_me9x"), "ME9x_32", {"me95DOSetByte"}, [](TME95&) {},
                         [](DeviceHarness& h, Level l) {
                             Bits(h, "A", 8, l, 0x0F);
                             // Port B gets a different pattern from port A, so swapped ports would
                             // show: level A expects 15 and 51, level B 240 and 204.
                             Bits(h, "B", 8, l, 0x33);
                         }),
     .off = {"me95DOSetByte(0,0,0)", "me95DOSetByte(0,1,0)"},
     .on = {"me95DOSetByte(0,0,255)", "me95DOSetByte(0,1,255)"},
     .a = {"me95DOSetByte(0,0,15)", "me95DOSetByte(0,1,51)"},
     .b = {"me95DOSetByte(0,0,240)", "me95DOSetByte(0,1,204)"}},
    {.name = "ME-96",
     .make = Card<TME96>(mx::test::FakeLibPath("mx_fake_me9x"), "ME9x_32", {"me96DOSetByte"}, [](TME96&) {},
                         [](DeviceHarness& h, Level l) { Bits(h, "A", 8, l, 0x0F); }),
     .off = {"me96DOSetByte(0,0,0)"},
     .on = {"me96DOSetByte(0,0,255)"},
     .a = {"me96DOSetByte(0,0,15)"},
     .b = {"me96DOSetByte(0,0,240)"}},
    {.name = "ME-1400",
     .make = Card<TME1400>(mx::test::FakeLibPath("mx_fake_me1400"), "ME1400", {"me1400DOSetByte"}, [](TME1400&) {},
                           [](DeviceHarness& h, Level l) { Bits(h, "A", 8, l, 0x0F); }),
     .off = {"me1400DOSetByte(0,0,0)"},
     .on = {"me1400DOSetByte(0,0,255)"},
     .a = {"me1400DOSetByte(0,0,15)"},
     .b = {"me1400DOSetByte(0,0,240)"}},
    {.name = "ME-8100 with output enable",
     .make = Card<TME8100>(mx::test::FakeLibPath("mx_fake_me8100"), "ME8100", {"DOSetWord", "Tristate"}, [](TME8100&) {},
                           [](DeviceHarness& h, Level l) {
                               Bits(h, "A", 16, l, 0x0F0F);
                               // OE is high at On and A, low at Off and B, so both orders are
                               // covered: when enabling, the word is written before TristateOFF;
                               // when disabling, TristateON comes before the word.
                               SetInputs(h, {"OE"}, l == Level::On || l == Level::A ? kHigh : kLow);
                           }),
     .off = {"TristateON(0,0)", "DOSetWord(0,0,0)"},
     .on = {"DOSetWord(0,0,65535)", "TristateOFF(0,0)"},
     .a = {"DOSetWord(0,0,3855)", "TristateOFF(0,0)"},
     .b = {"TristateON(0,0)", "DOSetWord(0,0,61680)"}},
    {.name = "ME-1000",
     .make = Card<TME1000>(mx::test::FakeLibPath("mx_fake_me1000"), "ME1000", {"DOSetLong"}, [](TME1000&) {},
                           [](DeviceHarness& h, Level l) { Bits(h, "A", 32, l, 0x0F0F0F0F); }),
     .off = {"DOSetLong(0,0,0)"},
     .on = {"DOSetLong(0,0,4294967295)"},
     .a = {"DOSetLong(0,0,252645135)"},
     .b = {"DOSetLong(0,0,4042322160)"}},
    {.name = "8254 load register",
     .make = Card<TME8254>(mx::test::FakeLibPath("mx_fake_me4000"), "ME4000", {"me4000CntWrite"},
                           [](TME8254& d) {
                               d.CardType = 1;
                               d.Counter = 4;
                               d.Mode = 3;
                               d.BaseAddress = 1;
                               // Called once all four fields are set, and still ahead of the pin
                               // list that Place builds.
                               d.UpdatePorts();
                           },
                           [](DeviceHarness& h, Level) { SetInputs(h, {"I"}, 13); },
                           [](DeviceHarness& h, bool high) { SetInputs(h, {"|LD"}, high ? kHigh : kLow); }),
     .noLevels = "loads its counter on the clock only",
     .edge = {"me4000CntWrite(1,4,0x50104,13)"}},
    {.name = "IDS analogue outputs",
     .make =
         [] {
             // The empty edge function makes Edge a no-op for this row, and the prefix "Single("
             // keeps every single-value call in the log.
             return IdsCard(
                 0, [](DeviceHarness& h, Level l) { SetInputs(h, Numbered("AO", 0, 4), ValueOf(l, 0, 10, 5, -5)); },
                 {}, {"Single("});
         },
     .off = {IdsOut(32768)},
     .on = {IdsOut(65535)},
     .a = {IdsOut(49151)},
     .b = {IdsOut(16384)},
     .noAbsent = kEveryStep,
     .noDrop = kEveryStep},
    {.name = "IDS counter load",
     .make =
         [] {
             return IdsCard(
                 5,
                 [](DeviceHarness& h, Level) {
                     // The same value at every level: only an edge on |LD should send it, as 4464
                     // in the expected call.
                     SetInputs(h, {"CW"}, 4464);
                     // Reset is held inactive. ResetSubdevice is in the filter all the same, so an
                     // unwanted reset would appear beside the one load expected.
                     SetInputs(h, {"|RST"}, kHigh);
                 },
                 [](DeviceHarness& h, bool high) { SetInputs(h, {"|LD"}, high ? kHigh : kLow); },
                 {"Single(1,0) [0,5,0,out", "ResetSubdevice"});
         },
     .noLevels = "loads and resets its counter on the clock only",
     .edge = {"Single(1,0) [0,5,0,out,4464,0]"}},
};

class MeilhausOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(MeilhausOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

// Every row of the table becomes a test of its own, so a new card needs only a new row.
INSTANTIATE_TEST_SUITE_P(MeilhausCards, MeilhausOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
