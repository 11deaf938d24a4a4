/*
 * Drives shift register components step by step and compares their Q outputs, read as one number,
 * with hand-worked values. Bench builds a component, starts its run and connects a StepRunner to
 * it; Restore then seeds a register value through the same LoadState path a saved run uses.
 * RunRows plays a table of input levels, one step per row. The tables pin a two-phase rule: a step
 * with the clock HIGH samples the serial and data inputs, and the falling edge in a later step
 * uses those samples.
 */
#include "components/counters/shift_registers.h"

#include <functional>
#include <memory>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "components/counters/bit_probe.h"
#include "platform/ini_file.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::QValue;
using test::StepRunner;

// Input positions in pin order. LD and the data inputs from D0 on exist only on loadable
// registers; the others end at DR.
enum { CK, RST, LR, DL, DR, LD, D0 };

using Factory = std::function<std::unique_ptr<TBTShiftRegisterBase>()>;
template <class T> Factory Make()
{
    // Ownership moves from the concrete pointer to a base-class one, so one table can hold
    // factories for different register types.
    return [] { return std::unique_ptr<TBTShiftRegisterBase>(NewObject<T>().release()); };
}

class ShiftRegisters : public testing::Test {
protected:
    // `c` must stay declared before `r`: the runner is built from `*c`, and reverse destruction
    // lets it go before the component.
    struct Bench {
        explicit Bench(const Factory& f) : c(f()), r(*c)
        {
            // The number completes the designator, as in "SR-1", which names the section the state
            // is stored under.
            c->SetNumber(1);
            c->ResetRun();
        }
        std::unique_ptr<TBTShiftRegisterBase> c;
        StepRunner r;
    };

    // Call it after ResetRun, as the Bench constructor ensures, so that the loaded value is what
    // the first step starts from.
    void Restore(Bench& b, long state)
    {
        IniFile ini(dir.filePath("S.set"));
        ini.WriteString("MAIN." + QString::fromStdString(b.c->Designator()), "State", QString::number(state));
        b.c->LoadState(ini, "MAIN", 0);
    }

    // One row per step; -1 leaves an input open. `data` feeds D0.. on loadable registers.
    struct Row {
        int ck, rst, lr, dl, dr, ld;
        long data, q;
        const char* what;
    };
    void RunRows(Bench& b, const std::vector<Row>& rows)
    {
        int step = 0;
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "step " << step++ << ": " << row.what);
            const int levels[] = {row.ck, row.rst, row.lr, row.dl, row.dr, row.ld};
            // The InputCount bound skips the `ld` column on registers without a load input, where
            // the rows carry -1.
            for (int i = 0; i < 6 && i < b.c->InputCount; ++i)
                levels[i] < 0 ? b.r.Open(i) : b.r.SetLogic(i, levels[i] != 0);
            // Bit i drives Di: data 9 on a 4-bit register sets D0 and D3 HIGH, D1 and D2 LOW.
            if (b.c->Desc().loadable)
                for (int i = 0; i < b.c->Desc().width; ++i)
                    b.r.SetLogic(D0 + i, (row.data >> i) & 1);
            b.r.Step();
            EXPECT_EQ(QValue(*b.c), row.q);
        }
    }

    QTemporaryDir dir;
};

TEST_F(ShiftRegisters, PinsNamesAndShape)
{
    struct Case {
        Factory make;
        const char* shortName;
        int width;
        bool loadable;
    };
    const Case cases[] = {
        {Make<TBTSREG>(), "SR-", 4, false},      {Make<TBTSREG8>(), "SR8-", 8, false},
        {Make<TBTSREG16>(), "SR16-", 16, false}, {Make<TBTSREGL>(), "SRL-", 4, true},
        {Make<TBTSREGL8>(), "SRL8-", 8, true},   {Make<TBTSREGL16>(), "SRL16-", 16, true},
    };
    for (const Case& k : cases) {
        auto c = k.make();
        SCOPED_TRACE(c->ClassName());
        EXPECT_EQ(c->ShortName, k.shortName);
        EXPECT_EQ(c->HelpContext, 26000);
        // Five common inputs, plus "/LD" and one data input per bit: a loadable 4-bit register has
        // 6 + 4 = 10, the last being D3 at index 9.
        EXPECT_EQ(c->InputCount, k.loadable ? 6 + k.width : 5);
        EXPECT_EQ(c->OutputCount, k.width);
        const char* common[] = {"|CK", "/RST", "L/R", "DL", "DR"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c->Inputs[i]->Name, common[i]);
        if (k.loadable) {
            EXPECT_EQ(c->Inputs[5]->Name, "/LD");
            EXPECT_EQ(c->Inputs[6]->Name, "D0");
            EXPECT_EQ(c->Inputs[5 + k.width]->Name, "D" + std::to_string(k.width - 1));
        }
        // Outputs run from the highest bit down, the reverse of the data inputs.
        EXPECT_EQ(c->Outputs[0]->Name, "Q" + std::to_string(k.width - 1));
        EXPECT_EQ(c->Outputs[k.width - 1]->Name, "Q0");
    }
}

TEST_F(ShiftRegisters, ShiftBothWays)
{
    // Toward Q3 the value doubles, DL enters Q0 and bit 3 drops out: 8 with DL HIGH gives 1.
    // Toward Q0 it halves and DR enters Q3: 9 gives 4 + 8 = 12, with DL ignored.
    const struct {
        long start;
        bool toHigh, dl, dr;
        long next;
    } cases[] = {
        {1, true, false, false, 2}, {1, false, false, true, 8},  {15, true, false, false, 14},
        {8, true, true, false, 1},  {1, false, false, false, 0}, {9, false, true, true, 12},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.start << (k.toHigh ? " toward Q3" : " toward Q0"));
        Bench b(Make<TBTSREG>());
        Restore(b, k.start);
        EXPECT_EQ(QValue(*b.c), k.start);
        b.r.SetLogic(LR, k.toHigh);
        b.r.SetLogic(DL, k.dl);
        b.r.SetLogic(DR, k.dr);
        // The HIGH step is needed twice over: it samples DL and DR, and it gives the clock a level
        // to fall from.
        b.r.SetLogic(CK, true);
        b.r.Step();
        b.r.SetLogic(CK, false);
        b.r.Step();
        EXPECT_EQ(QValue(*b.c), k.next);
    }
}

TEST_F(ShiftRegisters, SerialInputIsTheLevelBeforeTheEdge)
{
    Bench b(Make<TBTSREG8>());
    RunRows(b, {
                   {1, 1, 1, 1, 0, -1, 0, 0, "DL HIGH sampled"},
                   {0, 1, 1, 0, 0, -1, 0, 1, "edge shifts in the sampled HIGH, not the LOW of now"},
                   {1, 1, 1, 0, 0, -1, 0, 1, "DL LOW sampled"},
                   {0, 1, 1, 1, 0, -1, 0, 2, "edge shifts in LOW"},
                   {1, 1, 0, 1, 1, -1, 0, 2, "DR HIGH sampled"},
                   {0, 1, 0, 0, 0, -1, 0, 0x81, "direction is the level in the edge step"},
                   {1, 0, 1, 1, 1, -1, 0, 0, "reset"},
                   {1, -1, -1, -1, -1, -1, 0, 0, "open inputs read HIGH"},
                   {0, -1, -1, -1, -1, -1, 0, 1, "fills ones from Q0"},
                   {1, -1, -1, -1, -1, -1, 0, 1, ""},
                   {0, -1, -1, -1, -1, -1, 0, 3, ""},
               });
}

TEST_F(ShiftRegisters, LoadWinsOverResetAndShift)
{
    // The 3 offered in the falling-edge step never shows: the following load still yields 6,
    // although reset is LOW too. The last row shifts that 6 with DL HIGH: 12 + 1 = 13.
    Bench b(Make<TBTSREGL>());
    RunRows(b,
            {
                {1, 0, 1, 1, 1, 0, 9, 0, "reset and load at run start: load value still 0"},
                {1, 1, 1, 1, 1, 0, 9, 9, "load follows the level"},
                {1, 1, 1, 1, 1, 1, 6, 9, "load released; 6 sampled"},
                {0, 1, 1, 0, 1, 0, 3, 6, "load in a falling-edge step: the previous step's data, no shift"},
                {1, 0, 1, 1, 1, 0, 5, 6, "reset LOW and load LOW: the value taken while reset was HIGH"},
                {1, 1, 1, 1, 1, 1, 5, 6, ""},
                {0, 1, 1, 1, 1, 1, 5, 13, "plain shift with the sampled DL"},
            });
}

TEST_F(ShiftRegisters, SixteenBitMask)
{
    // 0x8001 doubled is 0x10002, which the 16-bit mask cuts to 0x0002; shifting back gives 1 plus
    // DR at 0x8000.
    Bench b(Make<TBTSREGL16>());
    Restore(b, 0x8001);
    RunRows(b, {{1, 1, 1, 0, 0, 1, 0, 0x8001, ""},
                {0, 1, 1, 0, 0, 1, 0, 0x0002, "the highest bit is lost"},
                {1, 1, 0, 0, 1, 1, 0, 0x0002, ""},
                {0, 1, 0, 0, 1, 1, 0, 0x8001, "DR enters Q15"}});
}

TEST_F(ShiftRegisters, RunStateAndFirstStepFallingEdge)
{
    Bench b(Make<TBTSREG>());
    Restore(b, 5);
    b.r.SetLogic(CK, true);
    b.r.SetLogic(DL, true);
    b.r.Step(); // the run ends with the clock HIGH and DL HIGH sampled
    {
        IniFile ini(dir.filePath("R.set"));
        b.c->SaveState(ini, "MAIN");
        EXPECT_EQ(ini.ReadInteger("MAIN.SR-1", "State", -1), 5);
        // Only the register value is stored; the sampled DL and the clock level do not survive
        // into the next run.
        EXPECT_EQ(ini.ReadSection("MAIN.SR-1"), QStringList{"State"});
    }
    b.c->StopRun();
    EXPECT_EQ(QValue(*b.c), 0);
    // ResetRun comes before LoadState, the order in which a run resumes. The expected 10 is 5
    // doubled with a LOW shifted in; a leftover HIGH from DL would give 11.
    b.c->ResetRun();
    {
        IniFile ini(dir.filePath("R.set"));
        b.c->LoadState(ini, "MAIN", 0);
    }
    EXPECT_EQ(QValue(*b.c), 5);
    // First step: a falling edge that shifts in the LOW left by ResetRun, not the DL of the last run.
    b.r.SetLogic(CK, false);
    b.r.Step();
    EXPECT_EQ(QValue(*b.c), 10);
}

} // namespace
} // namespace mx
