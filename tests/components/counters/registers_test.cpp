/*
 * Steps the edge-triggered registers and the level-controlled latches through tables of clock,
 * reset and data levels and reads the stored word back through the output pin names. A register
 * works in two stages: the rising edge samples the data and the falling edge brings the sample to
 * the outputs. A latch has one stage and passes data through while its clock input is HIGH. The
 * rows of a table depend on each other, since the stored word and the previous clock level carry
 * over. The last test takes this state through a file into a second run.
 */
#include "components/counters/registers.h"

#include <functional>
#include <memory>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "components/counters/bit_probe.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::QValue;
using test::StepRunner;

// Pin order of the registers: reset comes before the clock, the other way round from the counters.
enum { RST, CK, D0 };

using Factory = std::function<std::unique_ptr<TBTRegisterBase>()>;
template <class T> Factory Make()
{
    return [] { return std::unique_ptr<TBTRegisterBase>(NewObject<T>().release()); };
}

struct Bench {
    explicit Bench(const Factory& f) : c(f()), r(*c)
    {
        // The number completes the designator, such as "4REG1", which names the section in the
        // run-state file.
        c->SetNumber(1);
        c->ResetRun();
    }
    // One step; -1 leaves the input open.
    void Step(int rst, int ck, long data)
    {
        // Reset is active LOW, so 1 and an open input both mean no reset.
        rst < 0 ? r.Open(RST) : r.SetLogic(RST, rst != 0);
        ck < 0 ? r.Open(CK) : r.SetLogic(CK, ck != 0);
        for (int i = 0; i < c->Desc().width; ++i)
            r.SetLogic(D0 + i, (data >> i) & 1);
        r.Step();
    }
    // Declared before the runner, which is built from *c and so needs it initialised first.
    std::unique_ptr<TBTRegisterBase> c;
    StepRunner r;
};

struct Row {
    int rst, ck;
    // data is put on the inputs for this step; q is the word the outputs must show after it.
    long data, q;
    const char* what;
};

void RunRows(Bench& b, const std::vector<Row>& rows)
{
    int step = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "step " << step++ << ": " << row.what);
        b.Step(row.rst, row.ck, row.data);
        EXPECT_EQ(QValue(*b.c), row.q);
    }
}

TEST(Registers, PinsNamesAndShape)
{
    struct Case {
        Factory make;
        const char* shortName;
        int width;
        bool latch;
    };
    const Case cases[] = {
        {Make<TBTREG2>(), "2REG", 2, false},  {Make<TBTREG4>(), "4REG", 4, false},
        {Make<TBTREG8>(), "8REG", 8, false},  {Make<TBTREG16>(), "16REG", 16, false},
        {Make<TBTREG2_T>(), "2LAT", 2, true}, {Make<TBTREG4_T>(), "4LAT", 4, true},
        {Make<TBTREG8_T>(), "8LAT", 8, true}, {Make<TBTREG16_T>(), "16LAT", 16, true},
    };
    for (const Case& k : cases) {
        auto c = k.make();
        SCOPED_TRACE(c->ClassName());
        EXPECT_EQ(c->ShortName, k.shortName);
        // Reset, clock and one data input per bit.
        EXPECT_EQ(c->InputCount, k.width + 2);
        EXPECT_EQ(c->OutputCount, k.width);
        EXPECT_EQ(c->HelpContext, 25000);
        EXPECT_EQ(c->Inputs[0]->Name, "/RST");
        // The bar in the name marks the edge-triggered clock; a latch has a plain level input.
        EXPECT_EQ(c->Inputs[1]->Name, k.latch ? "CK" : "|CK");
        EXPECT_EQ(c->Inputs[2]->Name, "D0");
        EXPECT_EQ(c->Inputs[k.width + 1]->Name, "D" + std::to_string(k.width - 1));
        EXPECT_EQ(c->Outputs[0]->Name, "Q" + std::to_string(k.width - 1));
        EXPECT_EQ(c->Outputs[k.width - 1]->Name, "Q0");
        EXPECT_LT(c->Outputs[k.width - 1]->Position.y(), c->Outputs[0]->Position.y()); // Q0 at the top
    }
    ScopedLanguage fr(kFrench);
    EXPECT_EQ(NewObject<TBTREG8>()->GetDisplayName(), "Registre 8 bits");
    EXPECT_EQ(NewObject<TBTREG16_T>()->GetDisplayName(), "Latch (16 bits)");
}

TEST(Registers, TakeOnTheRisingEdgeShowOnTheFallingEdge)
{
    Bench b(Make<TBTREG4>());
    // Reset clears only the outputs, not the sample: 5 comes back at the next falling edge. The
    // rising edge that falls into the reset step is used up, so the HIGH step after it samples
    // nothing and 3 is never taken. An open clock cannot fall, so 12 never reaches the outputs.
    RunRows(b, {
                   {1, 0, 5, 0, "clock LOW"},
                   {1, 1, 5, 0, "rising edge samples 5, shows nothing yet"},
                   {1, 1, 9, 0, "data change while HIGH is not taken"},
                   {1, 0, 9, 5, "falling edge shows the sample"},
                   {1, 0, 3, 5, "holds"},
                   {0, 1, 3, 0, "reset during a rising edge: cleared, nothing sampled"},
                   {1, 1, 3, 0, "no edge"},
                   {1, 0, 3, 5, "falling edge shows the value sampled before the reset"},
                   {-1, -1, 12, 5, "open clock reads HIGH: a rising edge"},
                   {-1, -1, 12, 5, "open clock never falls: no change"},
               });
}

TEST(Registers, LatchFollowsWhileHighAndHolds)
{
    Bench b(Make<TBTREG8_T>());
    // Reset wins even while the latch is transparent. The held 0x3C against 0xFF at the inputs
    // proves that LOW really cuts the data off.
    RunRows(b, {
                   {1, 1, 0xA5, 0xA5, "transparent"},
                   {1, 1, 0x3C, 0x3C, "follows"},
                   {1, 0, 0xFF, 0x3C, "holds while LOW"},
                   {0, 1, 0xFF, 0, "reset"},
                   {-1, -1, 0x81, 0x81, "open enable and reset: transparent, never reset"},
               });
}

TEST(Registers, SixteenBitsAllTheWay)
{
    Bench b(Make<TBTREG16>());
    // 0xFFFF sets each bit; 0x8001 then sets only the highest and the lowest, which would show a
    // cut-off or swapped end.
    RunRows(b, {{1, 0, 0, 0, ""},
                {1, 1, 0xFFFF, 0, ""},
                {1, 0, 0, 0xFFFF, ""},
                {1, 1, 0x8001, 0xFFFF, ""},
                {1, 0, 0, 0x8001, ""}});
}

TEST(Registers, RunStateRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("P_Default.set");
    Bench b(Make<TBTREG4>());
    // Leaves the two stages with different words, 6 at the outputs and 9 sampled, so that mixing
    // them up in the file would be noticed.
    b.Step(1, 0, 6);
    b.Step(1, 1, 6);
    b.Step(1, 0, 6); // shows 6
    b.Step(1, 1, 9); // samples 9, clock stays HIGH at the end of the run
    {
        // The block ends before the file is opened again: without an UpdateFile call, the values
        // have to reach the disk when this object is destroyed.
        IniFile ini(path);
        b.c->SaveState(ini, "MAIN_MCR1");
        EXPECT_EQ(ini.ReadInteger("MAIN_MCR1.4REG1", "State", -1), 6);
        EXPECT_EQ(ini.ReadInteger("MAIN_MCR1.4REG1", "StateInternal", -1), 9);
    }
    b.c->StopRun();
    EXPECT_EQ(QValue(*b.c), 0);
    b.c->ResetRun();
    {
        IniFile ini(path);
        b.c->LoadState(ini, "MAIN_MCR1", 0);
    }
    EXPECT_EQ(QValue(*b.c), 6);
    // The previous clock survived the runs, so a LOW clock in the first step is a falling edge.
    b.Step(1, 0, 0);
    // The data inputs are 0 in this step, so the 9 can only be the restored sample.
    EXPECT_EQ(QValue(*b.c), 9);

    // A latch keeps only "State".
    Bench l(Make<TBTREG2_T>());
    l.Step(1, 1, 2);
    IniFile ini(dir.filePath("L.set"));
    l.c->SaveState(ini, "MAIN");
    // The list must match exactly, since a latch has no sampled word waiting to be shown.
    EXPECT_EQ(ini.ReadSection("MAIN.2LAT1"), QStringList{"State"});
    // Clears the latch, so the 2 read back below comes from the stored state.
    l.c->ResetRun();
    l.c->LoadState(ini, "MAIN", 0);
    EXPECT_EQ(QValue(*l.c), 2);
}

} // namespace
} // namespace mx
