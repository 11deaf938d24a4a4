/*
 * Steps single multiplexer and demultiplexer objects through StepRunner, without a sheet. Later
 * tests address pins by index, so they depend on the pin order that the first test fixes: enable,
 * select lines from the lowest bit up, then data. Multiplexers give "/Q" on output 0 and "Q" on
 * output 1; demultiplexers list their outputs from the highest number down, so "Q0" is the last
 * one. The closing test loads the record of a small part into larger classes and expects a
 * refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/logic/bt_mux.h"
#include "components/logic/logic_test_util.h"
#include "core/translation.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

std::vector<AnsiString> Names(const PinList& pins)
{
    std::vector<AnsiString> n;
    for (auto& p : pins)
        n.push_back(p->Name);
    return n;
}

// Pin names are compared as ordered lists, so two swapped pins fail just as a missing one does.
template <class T>
void CheckShape(const char* shortName, const std::vector<AnsiString>& inputs,
                const std::vector<AnsiString>& outputs)
{
    auto c = NewObject<T>();
    EXPECT_EQ(c->ShortName, shortName);
    EXPECT_EQ(c->HelpContext, 27000);
    EXPECT_FALSE(c->HasPropertyPage);
    EXPECT_EQ(Names(c->Inputs), inputs) << shortName;
    EXPECT_EQ(Names(c->Outputs), outputs) << shortName;
}

} // namespace

TEST(Multiplexers, PinsInOrder)
{
    CheckShape<TBTMUX2>("2MUX", {"EN", "S0", "D0", "D1"}, {"/Q", "Q"});
    CheckShape<TBTMUX4>("4MUX", {"EN", "S0", "S1", "D0", "D1", "D2", "D3"}, {"/Q", "Q"});
    CheckShape<TBTDMUX2>("2DMX", {"EN", "S0"}, {"Q1", "Q0"});
    CheckShape<TBTDMUX4>("4DMX", {"EN", "S0", "S1"}, {"Q3", "Q2", "Q1", "Q0"});
    auto m16 = NewObject<TBTMUX16>();
    // One enable, four select lines and 16 data inputs make 21. That puts "S3" at index 4 and
    // "D15" at index 20.
    EXPECT_EQ(m16->InputCount, 21);
    EXPECT_EQ(m16->Inputs[4]->Name, "S3");
    EXPECT_EQ(m16->Inputs[20]->Name, "D15");
    EXPECT_EQ(NewObject<TBTMUX8>()->InputCount, 12);
    auto d16 = NewObject<TBTDMUX16>();
    EXPECT_EQ(d16->ShortName, "16DMX");
    EXPECT_EQ(d16->Outputs[0]->Name, "Q15");
    EXPECT_EQ(d16->Outputs[15]->Name, "Q0");
    // The last output sits at the top.
    EXPECT_LT(d16->Outputs[15]->Position.y(), d16->Outputs[0]->Position.y());
}

TEST(Multiplexers, TypeNames)
{
    {
        ScopedLanguage de(kGerman);
        EXPECT_EQ(NewObject<TBTMUX4>()->GetDisplayName(), "4-Kanal\rMultiplexer");
        EXPECT_EQ(NewObject<TBTDMUX16>()->GetDisplayName(), "16-Kanal\rDemultiplexer");
    }
    {
        ScopedLanguage en(kEnglish);
        EXPECT_EQ(NewObject<TBTMUX2>()->GetDisplayName(), "2-Channel\rMultiplexer");
    }
    ScopedLanguage fr(kFrench);
    EXPECT_EQ(NewObject<TBTMUX4>()->GetDisplayName(), "Multiplexeur\r4 canaux");
    EXPECT_EQ(NewObject<TBTMUX8>()->GetDisplayName(), "Multplixeur\r8 canaux");
    // The hex escape ends at the m, which is no hex digit, so the accented letter is the single
    // byte E9 and not a UTF-8 pair.
    EXPECT_EQ(NewObject<TBTDMUX8>()->GetDisplayName(), "D\xE9multiplexeur\r8 canaux");
}

TEST(Multiplexers, Mux4Selection)
{
    auto m = NewObject<TBTMUX4>();
    StepRunner run(*m);
    run.Reset();
    EXPECT_FALSE(run.OutLogic(1));
    EXPECT_TRUE(run.OutLogic(0));
    struct Case {
        int en, s0, s1;
        int d[4];
        bool q;
    };
    // S0 is the low bit: {1, 1, 0} selects D1 and {1, 0, 1} selects D2. Rows with the data bits
    // complemented show that Q follows the selected input and not its neighbours. The last row has
    // all data HIGH, so its LOW result can come from the enable input alone.
    const Case cases[] = {
        {1, 0, 0, {1, 0, 0, 0}, true},  {1, 0, 0, {0, 1, 1, 1}, false}, {1, 1, 0, {0, 1, 0, 0}, true},
        {1, 1, 0, {1, 0, 1, 1}, false}, {1, 0, 1, {0, 0, 1, 0}, true},  {1, 1, 1, {0, 0, 0, 1}, true},
        {1, 1, 1, {1, 1, 1, 0}, false}, {0, 1, 1, {1, 1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        run.StepWith({Extended(c.en * 5), Extended(c.s0 * 5), Extended(c.s1 * 5), Extended(c.d[0] * 5),
                      Extended(c.d[1] * 5), Extended(c.d[2] * 5), Extended(c.d[3] * 5)});
        EXPECT_EQ(run.OutLogic(1), c.q) << c.s0 << c.s1;
        EXPECT_EQ(run.OutLogic(0), !c.q);
    }
}

TEST(Multiplexers, OpenInputsSelectTheHighestDataInput)
{
    auto m = NewObject<TBTMUX16>();
    StepRunner run(*m);
    // No input is driven. Open pins read HIGH, so the part is enabled, the selection is 1 + 2 + 4
    // + 8 = 15, and D15 is HIGH as well.
    run.Step();
    EXPECT_TRUE(run.OutLogic(1));
    run.SetLogic(20, false); // D15
    run.Step();
    EXPECT_FALSE(run.OutLogic(1));
    EXPECT_TRUE(run.OutLogic(0));
}

TEST(Demultiplexers, SelectEnableAndWriteOnlyOnChange)
{
    auto d = NewObject<TBTDMUX4>();
    StepRunner run(*d);
    run.Reset();
    for (int j = 0; j < 4; ++j)
        EXPECT_FALSE(run.OutLogic(j));
    // Open inputs: enabled, selection 3 → "Q3" (output 0).
    run.Step();
    EXPECT_TRUE(run.OutLogic(0));
    EXPECT_FALSE(run.OutLogic(3));

    run.StepWith({5, 5, 0}); // selection 1 → "Q1" is output 2
    EXPECT_TRUE(run.OutLogic(2));
    EXPECT_FALSE(run.OutLogic(0));
    EXPECT_EQ(d->LastSelection, 1);

    // Same selection: nothing is written, so a value put on an output stays.
    d->Outputs[3]->Value = 1.25L;
    run.Step();
    EXPECT_EQ(d->Outputs[3]->Value, 1.25L);

    run.SetLogic(0, false); // disabled: all LOW
    run.Step();
    for (int j = 0; j < 4; ++j)
        EXPECT_FALSE(run.OutLogic(j));
    // -1 stands for no selection. Without it, enabling again with selection 1 would look
    // unchanged, nothing would be written, and "Q1" would stay LOW.
    EXPECT_EQ(d->LastSelection, -1);
    run.SetLogic(0, true); // enabled again with the same select inputs
    run.Step();
    EXPECT_TRUE(run.OutLogic(2));
}

TEST(Demultiplexers, DisabledFromTheStartStaysLowAndOpen16SelectsQ15)
{
    auto d = NewObject<TBTDMUX2>();
    StepRunner run(*d);
    run.Reset();
    run.StepWith({0, 5});
    EXPECT_FALSE(run.OutLogic(0));
    EXPECT_FALSE(run.OutLogic(1));

    auto d16 = NewObject<TBTDMUX16>();
    StepRunner run16(*d16);
    run16.Reset();
    run16.Step();
    EXPECT_TRUE(run16.OutLogic(0));
    for (int j = 1; j < 16; ++j)
        EXPECT_FALSE(run16.OutLogic(j));
}

TEST(Multiplexers, DamagedRecordIsRefusedNamingTheCount)
{
    BuildTranslationTable();
    auto d = NewObject<TBTDMUX2>(); // 2 inputs, 2 outputs
    // The message carries the count found in the record, here EN and S0, and not the count the
    // loading class expects (21 and 5).
    const std::string told = std::string(kInvalidPropertyValue) + ": Eingänge = 2";
    EXPECT_EQ(LoadRefusal<TBTMUX16>(Record(*d)), told);
    EXPECT_EQ(LoadRefusal<TBTDMUX16>(Record(*d)), told);
}
