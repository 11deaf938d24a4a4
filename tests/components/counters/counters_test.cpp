/*
 * Drives the counter classes step by step and reads their value back through the output pin names.
 * Factories hide the concrete class, so one table can run the same checks over several counters,
 * and a bench pairs each counter with a step runner that sets its input levels. Counting happens
 * on the falling clock edge, so most sequences are pairs of a HIGH and a LOW step. Where a high
 * count is needed, it is planted through a run-state file instead of being counted up, which
 * requires the component to have its number first.
 */
#include "components/counters/counters.h"

#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "components/counters/bit_probe.h"
#include "components/counters/register_counters.h"
#include "core/registry.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::QValue;
using test::StepRunner;

// Input pin indices, in the order the components create them. LD and the data pins exist only on
// loadable counters; data bit i is at D0 + i.
enum { CK, RST, UD, ENT, ENP, LD, D0 };

using Factory = std::function<std::unique_ptr<TBTCounterBase>()>;
template <class T> Factory Make()
{
    // Each call builds a new counter and hands its ownership over to a pointer of the base type,
    // so the tables can mix classes.
    return [] { return std::unique_ptr<TBTCounterBase>(NewObject<T>().release()); };
}

struct Bench {
    // ResetRun puts the counter into its start state, with count 0, before the first step.
    explicit Bench(const Factory& f) : c(f()), r(*c) { c->ResetRun(); }
    // One step with the clock at the level; other inputs keep what they had.
    void Clock(bool level)
    {
        r.SetLogic(CK, level);
        r.Step();
    }
    // Takes two steps. The HIGH step comes first so that the LOW step is an edge whatever the
    // clock level was before; the count moves only in the second step.
    void FallingEdge()
    {
        Clock(true);
        Clock(false);
    }
    bool Rco() const { return r.OutLogic(TBTCounterBase::kRco); }
    // Must stay declared before the runner: members are initialised in this order, and the runner
    // is built from *c.
    std::unique_ptr<TBTCounterBase> c;
    StepRunner r;
};

// Writes a run-state file with "Z" = count for the component and restores from it.
void Restore(TBTCounterBase& c, const QString& iniPath, long long count)
{
    // The section is "MAIN." plus the designator, for example "MAIN.ZBIN1", so SetNumber has to
    // come before this call. The count travels as text, which lets a test store values far outside
    // the counter's range. LoadState reads from the same IniFile object that was just written.
    IniFile ini(iniPath);
    ini.WriteString("MAIN." + QString::fromStdString(c.Designator()), "Z", QString::number(count));
    c.LoadState(ini, "MAIN", 0);
}

TEST(Counters, PinsNamesAndShape)
{
    struct Case {
        Factory make;
        const char* shortName;
        int inputs, outputs, terminal;
        const char* topData; // highest data input, or nullptr
    };
    // The terminal value is 2^n - 1 for the binary counters and 9 for the decades. A loadable
    // counter has five common inputs, "/LD" and one input per bit: 5 + 1 + 8 = 14 for TBTCNTL8.
    const Case cases[] = {
        {Make<TBTCNT4>(), "ZBIN", 5, 5, 15, nullptr},
        {Make<TBTCNT8>(), "Z8BIN", 5, 9, 255, nullptr},
        {Make<TBTCNT16>(), "Z16BIN", 5, 17, 65535, nullptr},
        {Make<TBTCNT4D>(), "ZDEK", 5, 5, 9, nullptr},
        {Make<TBTCNTLD>(), "ZDEKL", 10, 5, 9, "D3"},
        {Make<TBTCNTL>(), "ZBINL", 10, 5, 15, "D3"},
        {Make<TBTCNTL8>(), "Z8BINL", 14, 9, 255, "D7"},
        {Make<TBTCNTL16>(), "Z16BINL", 22, 17, 65535, "D15"},
    };
    for (const Case& k : cases) {
        auto c = k.make();
        SCOPED_TRACE(c->ClassName());
        EXPECT_EQ(c->ShortName, k.shortName);
        EXPECT_EQ(c->InputCount, k.inputs);
        EXPECT_EQ(c->OutputCount, k.outputs);
        EXPECT_EQ(c->Desc().terminal, k.terminal);
        EXPECT_EQ(c->HelpContext, 24000);
        EXPECT_FALSE(c->HasPropertyPage);
        EXPECT_FALSE(c->WantsTick);
        const char* common[] = {"|CK", "/RST", "U/D", "/ENT", "/ENP"};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(c->Inputs[i]->Name, common[i]);
        if (k.topData) {
            EXPECT_EQ(c->Inputs[5]->Name, "/LD");
            EXPECT_EQ(c->Inputs[6]->Name, "D0");
            EXPECT_EQ(c->Inputs[k.inputs - 1]->Name, k.topData);
        }
        // Outputs: "/RCO", then the highest bit first; the layout puts the last output ("Q0") at the top.
        const int w = k.outputs - 1;
        // w is the number of count bits, since output 0 is the carry. For TBTCNT8, 9 outputs give
        // w = 8: "Q7" is at index 1 and "Q0" at index 8.
        EXPECT_EQ(c->Outputs[0]->Name, "/RCO");
        EXPECT_EQ(c->Outputs[1]->Name, "Q" + std::to_string(w - 1));
        EXPECT_EQ(c->Outputs[w]->Name, "Q0");
        EXPECT_LT(c->Outputs[w]->Position.y(), c->Outputs[0]->Position.y());
        EXPECT_LT(c->Inputs[0]->Position.y(), c->Inputs[1]->Position.y());
    }
}

TEST(Counters, DisplayNamesByLanguage)
{
    auto c = NewObject<TBTCNT4D>();
    const struct {
        int lang;
        const char* utf8;
    } cases[] = {{kGerman, "4-bit Zähler\r(dekade)"},
                 {kEnglish, "Decade counter\r(4 bit)"},
                 {kFrench, "Compteur décade\r4 bits"}};
    for (const auto& k : cases) {
        ScopedLanguage lang(k.lang);
        // The same text goes in for all three languages, so the expected side does not depend on
        // the active one; only the choice made by GetDisplayName is tested.
        EXPECT_EQ(c->GetDisplayName(), Lang3(k.utf8, k.utf8, k.utf8));
    }
    ScopedLanguage lang(kEnglish);
    // The label taken from the type name has a blank for the line break.
    EXPECT_EQ(NewObject<TBTCNTL16>()->GetLabel(), "Counter (16 bit) with load");
}

TEST(Counters, RegisteredByNameWithoutTheSharedBase)
{
    RegisterCounterComponents();
    // The lookup ignores case, while the object reports its class name in the declared spelling.
    auto obj = CreateObjectByName("tbtcnt8");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->ClassName(), "TBTCNT8");
    // The registered parent skips TBTCounterBase, although the C++ classes derive from it.
    EXPECT_EQ(FindClass("TBTCNT8")->parent, &TGrundBT::StaticClassInfo());
    // The same registration call covers the registers and shift registers too.
    for (const char* name : {"TBTCNT4", "TBTCNTLD", "TBTSREGL16", "TBTREG2", "TBTREG16_T"})
        EXPECT_NE(FindClass(name), nullptr) << name;
}

TEST(Counters, WrapAtTheTerminalValueBothWays)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("T_Default.set");
    const struct {
        Factory make;
        int terminal;
    } cases[] = {{Make<TBTCNT4>(), 15},     {Make<TBTCNT8>(), 255}, {Make<TBTCNT16>(), 65535},
                 {Make<TBTCNT4D>(), 9},     {Make<TBTCNTLD>(), 9},  {Make<TBTCNTL8>(), 255},
                 {Make<TBTCNTL16>(), 65535}};
    for (const auto& k : cases) {
        Bench b(k.make);
        SCOPED_TRACE(b.c->ClassName());
        b.c->SetNumber(1);
        // Starting one below the end saves up to 65534 edges. For a decade the run is 8, 9, 0
        // upwards, then 9 downwards; from a restored 1 it goes to 0 and again to 9.
        Restore(*b.c, ini, k.terminal - 1);
        EXPECT_EQ(QValue(*b.c), k.terminal - 1);
        b.r.SetLogic(UD, true);
        b.FallingEdge();
        EXPECT_EQ(QValue(*b.c), k.terminal);
        b.FallingEdge();
        EXPECT_EQ(QValue(*b.c), 0);
        b.r.SetLogic(UD, false);
        b.FallingEdge();
        EXPECT_EQ(QValue(*b.c), k.terminal);
        Restore(*b.c, ini, 1);
        b.FallingEdge();
        EXPECT_EQ(QValue(*b.c), 0);
        b.FallingEdge();
        EXPECT_EQ(QValue(*b.c), k.terminal);
    }
    // The loadable 4-bit counter has no run state; it counts its way round.
    Bench b(Make<TBTCNTL>());
    // U/D and the enables are left open and read HIGH, so it counts up from 0: 15 edges reach 15
    // and the next one wraps.
    for (int i = 0; i < 15; ++i)
        b.FallingEdge();
    EXPECT_EQ(QValue(*b.c), 15);
    b.FallingEdge();
    EXPECT_EQ(QValue(*b.c), 0);
}

// One row per step of a loadable 4-bit counter; -1 leaves an input open.
struct Row {
    // Input levels for the step, in pin order; data is the number put on the data inputs, bit 0 on
    // "D0".
    int ck, rst, ud, ent, enp, ld, data;
    long q;
    // Level the carry pin shows in this step, which is the carry computed one step earlier.
    int rco;
    const char* what;
};

void RunRows(Bench& b, const std::vector<Row>& rows)
{
    int step = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "step " << step++ << ": " << row.what);
        const int levels[] = {row.ck, row.rst, row.ud, row.ent, row.enp, row.ld};
        // Counters without load have only five inputs, so the ld column is skipped for them.
        for (int i = 0; i < 6 && i < b.c->InputCount; ++i) {
            if (levels[i] < 0)
                b.r.Open(i);
            else
                b.r.SetLogic(i, levels[i] != 0);
        }
        // Data inputs are driven in each row, also while load is inactive, which shows that their
        // levels are then ignored.
        if (b.c->Desc().loadable)
            for (int i = 0; i < b.c->Desc().width; ++i)
                b.r.SetLogic(D0 + i, (row.data >> i) & 1);
        b.r.Step();
        EXPECT_EQ(QValue(*b.c), row.q);
        EXPECT_EQ(b.Rco(), row.rco != 0);
    }
}

TEST(Counters, LoadResetAndCarrySequence)
{
    Bench b(Make<TBTCNTL>());
    // The rows build on each other: count, previous clock level and pending carry pass from one to
    // the next. Counting down at 0 makes the carry HIGH inside, and the next row shows it while
    // the count is already 15. With U/D LOW, 15 is not the end value, so the row after that shows
    // LOW again. In the last two rows the open U/D means up, so 15 gives a carry that appears as
    // the count wraps to 0.
    RunRows(b, {
                   {1, 1, 1, 1, 1, 1, 0, 0, 0, "clock HIGH"},
                   {0, 1, 1, 1, 1, 1, 0, 1, 0, "falling edge counts up"},
                   {1, 1, 1, 1, 1, 1, 0, 1, 0, "rising edge does nothing"},
                   {0, 1, 1, 1, 1, 0, 9, 9, 0, "load on a falling edge: no count step"},
                   {1, 1, 1, 1, 1, 0, 5, 5, 0, "load follows the level, without an edge"},
                   {1, 1, 1, 1, 1, 1, 5, 5, 0, "load released"},
                   {0, 0, 1, 1, 1, 0, 7, 0, 0, "reset wins over load and clock"},
                   {1, 1, 0, 1, 1, 1, 0, 0, 0, "down at 0: carry computed now"},
                   {0, 1, 0, 1, 1, 1, 0, 15, 1, "counts down to 15; /RCO shows last step's carry"},
                   {1, 1, 0, 1, 1, 1, 0, 15, 0, "carry gone one step later"},
                   {0, 1, 0, 1, 0, 1, 0, 15, 0, "/ENP LOW stops counting"},
                   {1, 1, 0, 0, 1, 1, 0, 15, 0, ""},
                   {0, 1, 0, 0, 1, 1, 0, 15, 0, "/ENT LOW stops counting"},
                   {1, -1, -1, -1, -1, -1, 0, 15, 0, "open inputs read HIGH"},
                   {0, -1, -1, -1, -1, -1, 0, 0, 1, "open enables count, open U/D counts up; carry of 15"},
               });
}

TEST(Counters, RippleCarryLagsTheCountByOneStep)
{
    QTemporaryDir dir;
    Bench b(Make<TBTCNT4>());
    b.c->SetNumber(1);
    Restore(*b.c, dir.filePath("a.set"), 14);
    b.Clock(true);
    EXPECT_FALSE(b.Rco());
    b.Clock(false); // reaches 15: carry computed HIGH in this step
    EXPECT_EQ(QValue(*b.c), 15);
    EXPECT_FALSE(b.Rco());
    b.Clock(true);
    EXPECT_TRUE(b.Rco());
    b.Clock(true);
    EXPECT_TRUE(b.Rco());
    // This step wraps to 0 but still shows the carry computed at 15, so the pin drops one step
    // after the count has left the end value.
    b.Clock(false); // leaves 15
    EXPECT_EQ(QValue(*b.c), 0);
    EXPECT_TRUE(b.Rco());
    b.Clock(true);
    EXPECT_FALSE(b.Rco());

    // With /ENT LOW the carry stays LOW even at the terminal value.
    Restore(*b.c, dir.filePath("a.set"), 15);
    b.r.SetLogic(ENT, false);
    // Two steps are needed: the first still shows the carry computed before the restore, and only
    // the second shows the one computed at 15 with /ENT LOW.
    b.Clock(true);
    b.Clock(true);
    EXPECT_EQ(QValue(*b.c), 15);
    EXPECT_FALSE(b.Rco());
}

TEST(Counters, LoadedDecadeValueAboveNineIsKept)
{
    // The results fit one rule: move by one, and anything then above 9 becomes 0. So 12 down gives
    // 11 and therefore 0, while 10 down gives 9, which is in range and stays.
    const struct {
        int loaded;
        bool up;
        long next;
    } cases[] = {{12, true, 0}, {12, false, 0}, {10, true, 0}, {10, false, 9}, {15, false, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.loaded << (k.up ? " up" : " down"));
        Bench b(Make<TBTCNTLD>());
        for (int i = 0; i < 4; ++i)
            b.r.SetLogic(D0 + i, (k.loaded >> i) & 1);
        // Load follows the level, so the value is taken in a step with the clock HIGH, where
        // nothing can count.
        b.r.SetLogic(LD, false);
        b.Clock(true);
        EXPECT_EQ(QValue(*b.c), k.loaded);
        b.r.SetLogic(LD, true);
        b.r.SetLogic(UD, k.up);
        // A further HIGH step with load released: the value above 9 must survive until a falling
        // edge comes.
        b.Clock(true);
        EXPECT_EQ(QValue(*b.c), k.loaded);
        b.Clock(false);
        EXPECT_EQ(QValue(*b.c), k.next);
    }
}

TEST(Counters, UnconnectedClockNeverCounts)
{
    Bench b(Make<TBTCNT8>());
    // An open input reads HIGH, so the clock has no falling edge however many steps run.
    b.r.Open(CK);
    b.r.Step(10);
    EXPECT_EQ(QValue(*b.c), 0);
}

TEST(Counters, InvertedInputsReadInverted)
{
    Bench b(Make<TBTCNT4>());
    b.c->Inputs[RST]->Inverted = true; // open and inverted: reads LOW, so the counter is held at 0
    b.FallingEdge();
    EXPECT_EQ(QValue(*b.c), 0);
    b.c->Inputs[RST]->Inverted = false;
    b.c->Inputs[CK]->Inverted = true; // a rising edge at the pin is a falling one inside
    // LOW at the pin reads HIGH inside, and the HIGH that follows reads LOW: this is the falling
    // edge that takes the count from 0 to 1.
    b.Clock(false);
    b.Clock(true);
    EXPECT_EQ(QValue(*b.c), 1);
}

TEST(Counters, RunStateContinuesAcrossRuns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("PROJ_Default.set");
    Bench b(Make<TBTCNT4>());
    b.c->SetNumber(3);
    for (int i = 0; i < 5; ++i)
        b.FallingEdge();
    b.Clock(true); // the run ends with the clock HIGH
    {
        IniFile ini(path);
        b.c->SaveState(ini, "MAIN");
        // Writes the values to disk, because the next run reads them through a new IniFile on the
        // same path.
        ini.UpdateFile();
        EXPECT_EQ(ini.ReadInteger("MAIN.ZBIN3", "Z", -1), 5);
    }
    // Stopping clears the outputs, so the 5 seen later can only come from the file.
    b.c->StopRun();
    EXPECT_EQ(QValue(*b.c), 0);
    EXPECT_FALSE(b.Rco());

    // Next run: reset, restore, and the first step is a falling edge because the clock was HIGH before.
    b.c->ResetRun();
    {
        IniFile ini(path);
        b.c->LoadState(ini, "MAIN", 0);
    }
    EXPECT_EQ(b.c->Count, 5);
    EXPECT_EQ(QValue(*b.c), 5);
    b.Clock(false);
    EXPECT_EQ(QValue(*b.c), 6);

    // Missing key: 0.
    IniFile empty(dir.filePath("none.set"));
    b.c->LoadState(empty, "MAIN", 0);
    EXPECT_EQ(QValue(*b.c), 0);
}

TEST(Counters, StoredCountOutOfRangeIsUsedUnchanged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.set");
    for (bool up : {true, false}) {
        Bench b(Make<TBTCNT4>());
        b.c->SetNumber(1);
        // 16 is one more than four bits can hold. Counting up leaves the range and gives 0;
        // counting down gives 15, which is a valid count again.
        Restore(*b.c, path, 16);
        EXPECT_EQ(b.c->Count, 16);
        EXPECT_EQ(QValue(*b.c), 0); // the low four bits
        b.r.SetLogic(UD, up);
        b.FallingEdge();
        EXPECT_EQ(QValue(*b.c), up ? 0 : 15);
    }
    // Extreme stored values do not overflow.
    Bench b(Make<TBTCNT16>());
    b.c->SetNumber(1);
    // The largest and smallest 32-bit values: a plain add or subtract of one would overflow. Above
    // the range the count goes to 0, below it to the terminal value 65535.
    Restore(*b.c, path, 2147483647LL);
    b.FallingEdge();
    EXPECT_EQ(b.c->Count, 0);
    Restore(*b.c, path, -2147483647LL - 1);
    b.r.SetLogic(UD, false);
    b.FallingEdge();
    EXPECT_EQ(b.c->Count, 65535);
}

TEST(Counters, LoadableFourBitCounterKeepsNoRunState)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("y.set");
    Bench b(Make<TBTCNTL>());
    b.c->SetNumber(1);
    b.FallingEdge();
    {
        IniFile ini(path);
        b.c->SaveState(ini, "MAIN");
        EXPECT_TRUE(ini.ReadSections().isEmpty());
        // Plants an entry under the name this counter would use. A 7 afterwards would mean that it
        // was read, a 1 that ResetRun had kept the old count.
        ini.WriteInteger("MAIN.ZBINL1", "Z", 7);
        b.c->ResetRun();
        b.c->LoadState(ini, "MAIN", 0);
    }
    EXPECT_EQ(QValue(*b.c), 0);
}

TEST(Counters, SymbolsPaintInEveryLanguage)
{
    const Factory all[] = {Make<TBTCNT4>(),  Make<TBTCNT8>(), Make<TBTCNT16>(), Make<TBTCNT4D>(),
                           Make<TBTCNTLD>(), Make<TBTCNTL>(), Make<TBTCNTL8>(), Make<TBTCNTL16>()};
    for (int lang : {0, 1, 2, 5}) {
        ScopedLanguage sl(lang);
        for (const Factory& f : all) {
            auto c = f();
            QImage img(400, 800, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            p.translate(-c->X + 100, -c->Y + 20);
            // The picture is not compared; the test passes when painting runs through for each
            // counter in each of these languages.
            c->PaintSymbol(p);
        }
    }
}

} // namespace
} // namespace mx
