/*
 * Checks the six gate types against a table of input levels, inversion marks and expected results,
 * building each gate by name and running one step per row. Further tests cover output levels, the
 * input count page, gates sharing a net on a sheet, and saved records. Open inputs read HIGH
 * before any inversion is applied, and many of the expected values rest on that.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "components/logic/bt_gates.h"
#include "components/logic/logic_test_util.h"
#include "core/translation.h"
#include "support/step_runner.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// The value differs from 0 and 1, so one list can describe LOW, HIGH and open inputs.
constexpr int O = -1; // open input

std::unique_ptr<TBTGateBase> MakeGate(const std::string& cls, int inputs)
{
    std::unique_ptr<TBTGateBase> g;
    // A name that matches none of the branches yields an EXOR without complaint, so a typing error
    // in the table shows up as a wrong result, not as a failure here.
    if (cls == "INV")
        g = NewObject<TBTInverter>();
    else if (cls == "AND")
        g = NewObject<TBTAnd>();
    else if (cls == "NAND")
        g = NewObject<TBTNand>();
    else if (cls == "OR")
        g = NewObject<TBTOr>();
    else if (cls == "NOR")
        g = NewObject<TBTNor>();
    else
        g = NewObject<TBTExor>();
    // The inverter keeps the single input it was created with; `inputs` is ignored for it.
    if (cls != "INV")
        g->SetInputCount(inputs);
    return g;
}

// One row of the truth table; the length of `in` also sets the input count of the gate.
struct GateCase {
    const char* gate;
    std::vector<int> in;       // 0 LOW, 1 HIGH, O open
    std::vector<int> inverted; // indices of inputs marked inverted
    bool expected;
};

// clang-format off
const GateCase kCases[] = {
    // Open inputs read HIGH.
    {"AND",  {O, O}, {}, true},
    {"NAND", {O, O}, {}, false},
    {"OR",   {O, O}, {}, true},
    {"NOR",  {O, O}, {}, false},
    {"EXOR", {O, O}, {}, false},
    {"EXOR", {O, O, O}, {}, true},
    {"INV",  {O}, {}, false},
    // Full two-input truth tables.
    {"AND",  {0, 0}, {}, false}, {"AND",  {0, 1}, {}, false}, {"AND",  {1, 0}, {}, false}, {"AND",  {1, 1}, {}, true},
    {"NAND", {0, 0}, {}, true},  {"NAND", {0, 1}, {}, true},  {"NAND", {1, 0}, {}, true},  {"NAND", {1, 1}, {}, false},
    {"OR",   {0, 0}, {}, false}, {"OR",   {0, 1}, {}, true},  {"OR",   {1, 0}, {}, true},  {"OR",   {1, 1}, {}, true},
    {"NOR",  {0, 0}, {}, true},  {"NOR",  {0, 1}, {}, false}, {"NOR",  {1, 0}, {}, false}, {"NOR",  {1, 1}, {}, false},
    {"EXOR", {0, 0}, {}, false}, {"EXOR", {0, 1}, {}, true},  {"EXOR", {1, 0}, {}, true},  {"EXOR", {1, 1}, {}, false},
    {"INV",  {0}, {}, true},     {"INV",  {1}, {}, false},
    // Inverted inputs: an open inverted input reads LOW.
    {"AND",  {O, O}, {1}, false},
    {"AND",  {1, 0}, {1}, true},
    {"OR",   {O, O}, {0, 1}, false},
    {"NAND", {1, 1, 1}, {2}, true},
    {"INV",  {O}, {0}, true},
    // Parity, not "exactly one".
    {"EXOR", {1, 1, 1, 0}, {}, true},
    {"EXOR", {1, 1, 0, 0}, {}, false},
    {"EXOR", {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true},
    {"EXOR", {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, false},
    // Many inputs.
    {"AND",  {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {}, false},
    {"NOR",  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, true},
};
// clang-format on

} // namespace

TEST(LogicGates, TruthTables)
{
    for (const GateCase& c : kCases) {
        auto g = MakeGate(c.gate, int(c.in.size()));
        // This has to stop the test, because the loops below index the pins by the length of the
        // list.
        ASSERT_EQ(g->InputCount, int(c.in.size())) << c.gate;
        // Inversion is marked on the pin, not on the level, so an open inverted input reads LOW:
        // AND with two open inputs turns false once input 1 is marked.
        for (int i : c.inverted)
            g->Inputs[i]->Inverted = true;
        StepRunner run(*g);
        for (int i = 0; i < int(c.in.size()); ++i) {
            if (c.in[i] == O)
                run.Open(i);
            else
                run.SetLogic(i, c.in[i] == 1);
        }
        run.Step();
        // The message lists the levels of the failing row, with open inputs shown as -1.
        std::string where = std::string(c.gate) + " inputs";
        for (int v : c.in)
            where += " " + std::to_string(v);
        EXPECT_EQ(run.OutLogic(0), c.expected) << where;
    }
}

TEST(LogicGates, InvertedOutputAndExactLevels)
{
    auto g = NewObject<TBTAnd>();
    StepRunner run(*g);
    run.StepWith({5, 5});
    EXPECT_EQ(run.Out(0), kHigh);
    // Inputs stay at 5, so the flag alone turns the output from HIGH to LOW, and it takes effect
    // at the next step.
    g->Outputs[0]->Inverted = true;
    run.Step();
    EXPECT_EQ(run.Out(0), kLow);
    // 2.5 is HIGH at an input.
    g->Outputs[0]->Inverted = false;
    run.StepWith({2.5L, 2.5L});
    EXPECT_EQ(run.Out(0), kHigh);
    // A level just below 2.5 counts as LOW, which makes the AND false. The output is still an
    // exact level, not something between.
    run.StepWith({2.5L, 2.4999L});
    EXPECT_EQ(run.Out(0), kLow);
}

TEST(LogicGates, ShapeNamesAndFlags)
{
    struct Row {
        std::string gate;
        const char* shortName;
        int help;
        bool page;
    };
    for (const Row& r :
         {Row{"INV", "INV", 18230, false}, Row{"AND", "AND", 18235, true}, Row{"NAND", "NAND", 18240, true},
          Row{"OR", "OR", 18245, true}, Row{"NOR", "NOR", 18250, true}, Row{"EXOR", "EXOR", 18255, true}}) {
        // Two inputs are requested for each type, which the inverter ignores.
        auto g = MakeGate(r.gate, 2);
        EXPECT_EQ(g->ShortName, r.shortName);
        EXPECT_EQ(g->HelpContext, r.help);
        EXPECT_EQ(g->HasPropertyPage, r.page);
        EXPECT_FALSE(g->WantsTick);
        EXPECT_EQ(g->OutputCount, 1);
        // Gate pins carry no names, unlike those of the adders and decoders.
        for (auto& pin : g->Inputs)
            EXPECT_TRUE(pin->Name.empty());
        EXPECT_TRUE(g->Outputs[0]->Name.empty());
    }
    ScopedLanguage fr(kFrench);
    EXPECT_EQ(NewObject<TBTInverter>()->GetDisplayName(), "Inverseur");
    // Both language scopes are alive here and the later one decides, so new objects take the
    // English name.
    ScopedLanguage en(kEnglish);
    EXPECT_EQ(NewObject<TBTInverter>()->GetDisplayName(), "Inverter");
    EXPECT_EQ(NewObject<TBTExor>()->GetLabel(), "EXOR");
}

TEST(LogicGates, PageChoosesSixteenInputsAndBodyWidens)
{
    BuildTranslationTable();
    auto g = NewObject<TBTOr>();
    FakePage fake([](TPropPage& page) {
        // The checked cast confirms that the first row really is a selection list before its
        // fields are read.
        auto* combo = dynamic_cast<TComboProp*>(page.RowList.at(0).get());
        EXPECT_NE(combo, nullptr);
        EXPECT_EQ(combo->ItemIndex, 0); // 2 inputs
        EXPECT_EQ(combo->Items.size(), 15u);
        EXPECT_EQ(combo->Items.front(), "2");
        EXPECT_EQ(combo->Items.back(), "16");
        EXPECT_EQ(combo->Width, 64);
        // The index is the input count minus 2, so the 15 entries cover 2 to 16 and index 14
        // selects 16.
        combo->ItemIndex = 14;
        return kPropOk;
    });
    EXPECT_EQ(g->EditProperties(), kPropOk);
    EXPECT_EQ(fake.caption, "OR");
    EXPECT_EQ(fake.helpContext, 18245);
    EXPECT_EQ(fake.rows, 1); // no options section
    EXPECT_EQ(g->InputCount, 16);
    EXPECT_EQ(g->Body.Right - g->Body.Left, 160);
    // The body height is 40 for each input plus 40 more: 17 * 40 = 680 for 16 inputs. The width
    // does not depend on this formula.
    EXPECT_EQ(g->Body.Bottom - g->Body.Top, 40 * 17);
}

TEST(LogicGates, CancelledPageKeepsCountAndPins)
{
    auto g = NewObject<TBTNand>();
    g->SetInputCount(5);
    g->Inputs[3]->Inverted = true;
    // The address is kept to show that Cancel leaves the same pin object in place, not an equal
    // new one, so its inversion mark and identity survive.
    TBauteilPin* before = g->Inputs[3];
    FakePage fake([](TPropPage& page) {
        // Index 10 would mean 12 inputs if the choice were applied.
        static_cast<TComboProp*>(page.RowList.at(0).get())->ItemIndex = 10;
        return kPropCancel;
    });
    EXPECT_EQ(g->EditProperties(), kPropCancel);
    EXPECT_EQ(g->InputCount, 5);
    EXPECT_EQ(g->Inputs[3], before);
    EXPECT_TRUE(g->Inputs[3]->Inverted);
}

TEST(LogicGates, OutputOnSharedNetCombinesByOr)
{
    // The AND is driven LOW and the OR writes HIGH, with both outputs wired together and to a
    // probe.
    TPlatine sheet;
    auto* low = Place<TBTAnd>(sheet, 0, 0);
    auto* high = Place<TBTOr>(sheet, 0, 200);
    auto* zero = Place<TestSource>(sheet, -400, 0);
    auto* probe = Place<TestProbe>(sheet, 500, 0);
    zero->logic = true;
    zero->value = 0;
    // The AND sees a LOW on its first input; the OR has open inputs and writes HIGH.
    Wire(sheet, zero->Outputs[0]->Position, low->Inputs[0]->Position);
    // Both outputs are led to the column at x = 300 and joined there, which makes a single net
    // with two drivers.
    Wire(sheet, low->Outputs[0]->Position, {300, low->Outputs[0]->Position.y()});
    Wire(sheet, high->Outputs[0]->Position, {300, high->Outputs[0]->Position.y()});
    Wire(sheet, {300, high->Outputs[0]->Position.y()}, {300, low->Outputs[0]->Position.y()});
    Wire(sheet, {300, low->Outputs[0]->Position.y()}, probe->Inputs[0]->Position);
    sheet.PrepareSimulation();
    // The net must really be shared, otherwise the probe would be reading one gate and the result
    // would say nothing about combining.
    ASSERT_EQ(low->Outputs[0]->Shorted.size(), 2u);
    sheet.StepSheet();
    // HIGH wins over the LOW that the AND puts on the same net.
    EXPECT_TRUE(probe->logic);
}

TEST(LogicGates, RecordKeepsCountAndDamagedCountIsRefusedByName)
{
    auto g = NewObject<TBTExor>();
    g->SetInputCount(7);
    // The mark sits on the last of seven pins, so it is lost if loading restores the flags of
    // fewer pins than were saved.
    g->Inputs[6]->Inverted = true;
    const QByteArray bytes = Record(*g);
    auto back = Load<TBTExor>(bytes);
    EXPECT_EQ(back->InputCount, 7);
    EXPECT_TRUE(back->Inputs[6]->Inverted);
    EXPECT_EQ(Record(*back), bytes);

    BuildTranslationTable();
    // A record claiming 40 inputs, more than the gate's page offers (2 to 16) or the inverter's one, is
    // refused naming the count: kept to 16 it would lose the pins beyond with their wires.
    auto wide = NewObject<TestComponent>();
    wide->SetInputCount(40);
    wide->SetOutputCount(1);
    const std::string told = std::string(kInvalidPropertyValue) + ": Eingänge = 40";
    // The refusal must name the count as it stands in the record, with the same text for a gate
    // with a variable count and for the inverter.
    EXPECT_EQ(LoadRefusal<TBTAnd>(Record(*wide)), told);
    EXPECT_EQ(LoadRefusal<TBTInverter>(Record(*wide)), told);
}
