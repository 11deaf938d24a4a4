// The output rule over the Universal Library boxes' outputs on the fake library: the PMD boxes' digital ports
// (PMD-1008 with its counter reset as an edge, PMD-1208LS/FS, PMD-1408FS, PMD-1024), the PMD-1008's direction
// lines, the PMD-1608's and the RedLab boxes' digital lines, the PMD-31xx's analogue outputs, the TEMP/TC-AI's
// counter reset and the generic device's clock. A box that is unplugged or refuses answers an error code for
// its output calls.

#include "drivers/makers/output_rule_library.h"
#include "drivers/makers/ul/pmd1008.h"
#include "drivers/makers/ul/pmd_boxes.h"
#include "drivers/makers/ul/redlab.h"
#include "drivers/makers/ul/ul_binding.h"
#include "drivers/makers/ul/ul_interface.h"
#include "drivers/makers/fake_call_log.h"
#include "fake_cbw32.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// A box on the fake library; `write` is the library call of its outputs (refused with code 1 while dropped),
// `set` drives them, `prepare` sets the box up.
class BoxRig : public Rig {
public:
    // Hands back a factory, not a rig, so the static table holds just names and callbacks. The
    // fake library is loaded when the factory runs. The default empty `edge` marks a box without
    // an edge input.
    template <class D>
    static std::function<std::unique_ptr<Rig>()> Make(std::string write, std::vector<std::string> edgeCalls,
                                                      std::function<void(D&)> prepare,
                                                      std::function<void(DeviceHarness&, Level)> set,
                                                      std::function<void(DeviceHarness&, bool)> edge = {})
    {
        // Captures by copy, because the factory runs long after the parameters of Make are gone.
        return [=] {
            // The rig comes before the device: its constructor resets the library state and loads
            // the fake, which has to be in place before a box is created.
            auto rig = std::make_unique<BoxRig>(write, edgeCalls, set, edge);
            auto device = NewObject<D>();
            prepare(*device);
            // `prepare` may have turned ports or lines into outputs, so the flat pin list is built
            // after it and before the harness takes the device over.
            device->BuildFlatPinList();
            rig->h = std::make_unique<DeviceHarness>(std::move(device));
            // Puts every input to 0 so that each row starts from the same known level.
            for (int i = 0; i < rig->h->Component().InputCount; ++i)
                rig->h->Set(i, 0); // open inputs read high
            // The loop has just pulled the edge input to 0 as well; it goes back high here, so
            // that a later Edge(false) is a real high-to-low change. Rows without an edge callback
            // skip this, since calling an empty std::function throws.
            if (rig->m_edge)
                rig->m_edge(*rig->h, true);
            return std::unique_ptr<Rig>(std::move(rig));
        };
    }
    // `env` and `fake` are already constructed when the body runs, as members are initialised
    // first. The body may therefore use them at once.
    BoxRig(std::string write, std::vector<std::string> edgeCalls, std::function<void(DeviceHarness&, Level)> set,
           std::function<void(DeviceHarness&, bool)> edge)
        : m_write(std::move(write)), m_edgeCalls(std::move(edgeCalls)), m_set(std::move(set)), m_edge(std::move(edge))
    {
        // State left by an earlier rig is cleared first, then the fake is installed under the name
        // cbw32, and only then is the library loaded. Loading before Install would not find the
        // fake.
        ResetUniversalLibraryForTest();
        ResetULFunctionListForTest();
        env.Install(mx::test::FakeLibPath("mx_fake_cbw32"), "cbw32");
        LoadUniversalLibrary();
    }
    ~BoxRig() override
    {
        // The device goes first, while `env` and `fake` still exist; members are destroyed only
        // after this body. The resets then leave nothing behind for the next rig.
        h.reset();
        ResetUniversalLibraryForTest();
        ResetULFunctionListForTest();
    }
    void Set(Level level) override { m_set(H(), level); }
    // Needs a row made with an edge callback: without one, the call throws std::bad_function_call.
    void Edge(bool high) override { m_edge(H(), high); }
    // Keeps the level writes and the edge calls in the order they were made and drops the rest,
    // such as input reads, so a row can compare whole lists.
    Writes Take() override
    {
        Writes kept;
        // rfind with position 0 matches only at the start of the text. The added parenthesis makes
        // the name match in full, so a longer function name with the same beginning is not taken.
        for (const std::string& call : fake.Take())
            if (call.rfind(m_write + "(", 0) == 0 || isEdgeCall(call))
                kept.push_back(call);
        return kept;
    }
    // Keeps the edge calls alone. It takes from the same log as Take(), so level writes found on
    // the way are discarded.
    Writes Commands() override
    {
        Writes kept;
        for (const std::string& call : fake.Take())
            if (isEdgeCall(call))
                kept.push_back(call);
        return kept;
    }
    void Absent(bool absent) override { Drop(absent); }
    // Code 1 is the refusal and 0 restores success. Only the function named by m_write is
    // affected: a refused cbDOut leaves cbCLoad32 as it was, while cbFlashLED is both write and
    // edge call in its row.
    void Drop(bool dropped) override { fake.Result(m_write.c_str(), dropped ? 1 : 0); }

    ScopedTranslationTable translations;
    LibraryEnv env;
    FakeUL fake{mx::test::FakeLibPath("mx_fake_cbw32")};

private:
    // Compares beginnings, so an entry may be a bare function name and match with any arguments.
    // An empty list matches nothing.
    bool isEdgeCall(const std::string& call) const
    {
        for (const std::string& c : m_edgeCalls)
            if (call.rfind(c, 0) == 0)
                return true;
        return false;
    }
    std::string m_write;
    std::vector<std::string> m_edgeCalls;
    std::function<void(DeviceHarness&, Level)> m_set;
    std::function<void(DeviceHarness&, bool)> m_edge;
};

// The box's digital ports (by their place in its port list) as outputs.
void PortsOut(TIOInterface& d, std::initializer_list<int> ports)
{
    // The numbers are places in the box's own list, not library port numbers: ports A, B and C sit
    // at 5, 6 and 7 on the PMD-1008 but at 0, 1 and 2 on the PMD-1024.
    for (int i : ports)
        d.Ports.at(std::size_t(i))->SetIsInput(false);
}

std::function<void(DeviceHarness&, Level)> PortBits(std::vector<const char*> letters)
{
    // Each letter gets the same eight-bit pattern. With the mask 0x0F, level a sets bits 0 to 3
    // and is expected as 15; level b is the complement, 240.
    return [letters](DeviceHarness& h, Level l) {
        for (const char* p : letters)
            SetBits(h, Numbered(p, 0, 8), PatternOf(l, 0x0F, 8));
    };
}

// Digital lines of a port as outputs.
void LinesOut(TIOPort& port)
{
    for (auto& pin : port.Pins)
        pin->IsOutput = true;
}

std::function<void(DeviceHarness&, Level)> LineBits(const char* prefix)
{
    // Keeps only the pointer to the prefix, so the text must outlive the function; the table
    // passes string literals.
    return [prefix](DeviceHarness& h, Level l) { SetBits(h, Numbered(prefix, 0, 8), PatternOf(l, 0x0F, 8)); };
}

std::function<void(DeviceHarness&, bool)> Pin(const char* name)
{
    // The pin name is also held as a bare pointer and has to be a literal or live as long.
    return [name](DeviceHarness& h, bool high) { SetInputs(h, {name}, high ? kHigh : kLow); };
}

Writes Ports(int a, int b)
{
    // The board is number 0, and port 10 is written before port 11. The order matters because
    // lists are compared as a whole.
    return {"cbDOut(0,10," + std::to_string(a) + ")", "cbDOut(0,11," + std::to_string(b) + ")"};
}

// Port C is written as two halves, the upper one (13) before the lower one (12). Level a, 0x0F,
// gives 0 for the upper half and 15 for the lower; level b, 0xF0, gives 15 and 0.
Writes PortsWithC(int a, int cHigh, int cLow)
{
    Writes w = Ports(a, a);
    w.push_back("cbDOut(0,13," + std::to_string(cHigh) + ")");
    w.push_back("cbDOut(0,12," + std::to_string(cLow) + ")");
    return w;
}

// Eight lines of the auxiliary port, each 0 or 1 as the pattern's bits ("11110000" for 0x0F).
Writes Lines(const char* bits)
{
    Writes w;
    for (int n = 0; n < 8; ++n)
        w.push_back("cbDBitOut(0,1," + std::to_string(n) + "," + bits[n] + ")");
    return w;
}

Writes Directions(const char* directions)
{
    Writes w;
    for (int n = 0; n < 4; ++n)
        w.push_back("cbDConfigBit(0,1," + std::to_string(n) + "," + directions[n] + ")");
    return w;
}

// The fake turns volts into hundredths on range code 100, so the levels 0, 10, 2 and 3 V are
// expected as 0, 1000, 200 and 300, on all sixteen channels in order.
Writes Analogue(int raw)
{
    Writes w;
    for (int n = 0; n < 16; ++n)
        w.push_back("cbAOut(0," + std::to_string(n) + ",100," + std::to_string(raw) + ")");
    return w;
}

// Serves as both noAbsent and noDrop of the PMD-1608 row.
const char* const kEveryStep = "written in every step: a lost write goes again at the next";

// Each row pairs a rig factory with the exact writes expected for the levels off, on, a and b, and
// for the edge. The functions named in Make decide what Take() sees, so a new row must name the
// same calls there as in its lists. Fields left out keep their defaults.
const Kind kKinds[] = {
    {.name = "PMD-1008 ports",
     .make = BoxRig::Make<TPMD1008>("cbDOut", {"cbCLoad32"}, [](TPMD1008& d) { PortsOut(d, {5, 6, 7}); },
                                    PortBits({"A", "B", "C"}), Pin("/RES")),
     .off = PortsWithC(0, 0, 0),
     .on = PortsWithC(255, 15, 15),
     .a = PortsWithC(15, 0, 15),
     .b = PortsWithC(240, 15, 0),
     .edge = {"cbCLoad32(0,1,0)"}},
    {.name = "PMD-1008 direction lines",
     .make = BoxRig::Make<TPMD1008>("cbDConfigBit", {}, [](TPMD1008&) {},
                                    [](DeviceHarness& h, Level l) { SetBits(h, Numbered("DR", 0, 4), PatternOf(l, 0x3, 4)); }),
     .off = Directions("1111"),
     .on = Directions("2222"),
     .a = Directions("2211"),
     .b = Directions("1122")},
    {.name = "PMD-1208LS ports",
     .make = BoxRig::Make<TPMD1208LS>("cbDOut", {}, [](TPMD1208LS& d) { PortsOut(d, {2, 3}); }, PortBits({"A", "B"})),
     .off = Ports(0, 0),
     .on = Ports(255, 255),
     .a = Ports(15, 15),
     .b = Ports(240, 240)},
    {.name = "PMD-1208FS ports",
     .make = BoxRig::Make<TPMD1208FS>("cbDOut", {}, [](TPMD1208FS& d) { PortsOut(d, {2, 3}); }, PortBits({"A", "B"})),
     .off = Ports(0, 0),
     .on = Ports(255, 255),
     .a = Ports(15, 15),
     .b = Ports(240, 240)},
    {.name = "PMD-1408FS ports",
     .make = BoxRig::Make<TPMD1408FS>("cbDOut", {}, [](TPMD1408FS& d) { PortsOut(d, {2, 3}); }, PortBits({"A", "B"})),
     .off = Ports(0, 0),
     .on = Ports(255, 255),
     .a = Ports(15, 15),
     .b = Ports(240, 240)},
    {.name = "PMD-1024 ports",
     .make = BoxRig::Make<TPMD1024>("cbDOut", {}, [](TPMD1024& d) { PortsOut(d, {0, 1, 2}); }, PortBits({"A", "B", "C"})),
     .off = PortsWithC(0, 0, 0),
     .on = PortsWithC(255, 15, 15),
     .a = PortsWithC(15, 0, 15),
     .b = PortsWithC(240, 15, 0)},
    {.name = "PMD-1608 lines",
     .make = BoxRig::Make<TPMD1608>("cbDBitOut", {}, [](TPMD1608& d) { LinesOut(*d.Ports[3]); }, LineBits("DIO")),
     .off = Lines("00000000"),
     .on = Lines("11111111"),
     .a = Lines("11110000"),
     .b = Lines("00001111"),
     .noAbsent = kEveryStep,
     .noDrop = kEveryStep},
    {.name = "RedLab TEMP lines",
     .make = BoxRig::Make<TPMD_Temp>("cbDBitOut", {}, [](TPMD_Temp& d) { LinesOut(*d.Lines); }, LineBits("IO")),
     .off = Lines("00000000"),
     .on = Lines("11111111"),
     .a = Lines("11110000"),
     .b = Lines("00001111")},
    {.name = "RedLab RL5201 lines",
     .make = BoxRig::Make<TPMD_RL5201>("cbDBitOut", {}, [](TPMD_RL5201& d) { LinesOut(*d.Lines); }, LineBits("IO")),
     .off = Lines("00000000"),
     .on = Lines("11111111"),
     .a = Lines("11110000"),
     .b = Lines("00001111")},
    {.name = "RedLab RL5203 lines",
     .make = BoxRig::Make<TPMD_RL5203>("cbDBitOut", {}, [](TPMD_RL5203& d) { LinesOut(*d.Lines); }, LineBits("IO")),
     .off = Lines("00000000"),
     .on = Lines("11111111"),
     .a = Lines("11110000"),
     .b = Lines("00001111")},
    {.name = "RedLab TEMP/TC-AI lines",
     .make = BoxRig::Make<TPMD_RLTempAI>("cbDBitOut", {"cbCLoad32"}, [](TPMD_RLTempAI& d) { LinesOut(*d.Lines); },
                                         LineBits("IO"), Pin("|RST")),
     .off = Lines("00000000"),
     .on = Lines("11111111"),
     .a = Lines("11110000"),
     .b = Lines("00001111"),
     .edge = {"cbCLoad32(0,1,0)"}},
    {.name = "PMD-31xx analogue outputs",
     .make = BoxRig::Make<TPMD_31xx>("cbAOut", {}, [](TPMD_31xx&) {},
                                     [](DeviceHarness& h, Level l) { SetInputs(h, Numbered("CH", 0, 16), ValueOf(l, 0, 10, 2, 3)); }),
     .off = Analogue(0),
     .on = Analogue(1000),
     .a = Analogue(200),
     .b = Analogue(300)},
    {.name = "PMD-31xx lines",
     .make = BoxRig::Make<TPMD_31xx>("cbDBitOut", {}, [](TPMD_31xx& d) { LinesOut(*d.Lines); }, LineBits("DIO")),
     .off = Lines("00000000"),
     .on = Lines("11111111"),
     .a = Lines("11110000"),
     .b = Lines("00001111")},
    {.name = "Universal Library function",
     .make = BoxRig::Make<TULInterface>("cbFlashLED", {"cbFlashLED"}, [](TULInterface&) {},
                                        [](DeviceHarness&, Level) {}, Pin("|clk")),
     .noLevels = "calls its function on the clock only",
     .edge = {"cbFlashLED(0)"}},
};

// Parameterised by Kind, so each row of the table becomes a test of its own and a failure names
// its box.
class UlOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(UlOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(UniversalLibraryBoxes, UlOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
