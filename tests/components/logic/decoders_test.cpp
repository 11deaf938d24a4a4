/*
 * Feeds every 4-bit code to the one-of-ten decoder and the seven-segment decoder and compares all
 * outputs after a step. Both list their outputs in reverse, so the helpers and loops turn the
 * index round. The seven-segment decoder also keeps the last code between steps and writes only on
 * a change, which makes the order of Reset, Step and StopRun matter.
 */
#include <gtest/gtest.h>

#include "components/logic/bt_decoders.h"
#include "components/logic/logic_test_util.h"
#include "core/translation.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

void SetCode(StepRunner& run, unsigned code)
{
    // Input 0 takes the lowest bit of the code.
    for (int i = 0; i < 4; ++i)
        run.SetLogic(i, ((code >> i) & 1u) != 0);
}

// Segments "abcdefg" lit on the decoder's outputs ("g" is output 0, "a" output 6).
std::string Lit(const StepRunner& run)
{
    std::string s;
    // Walking from a to g keeps the result in alphabetical order, so it can be compared directly
    // with the expected strings.
    for (int seg = 0; seg < 7; ++seg)
        if (run.OutLogic(6 - seg))
            s += char('a' + seg);
    return s;
}

} // namespace

TEST(BcdDecoder, OneOfTen)
{
    auto bcd = NewObject<TBTBCDDekoder>();
    EXPECT_EQ(bcd->ShortName, "BCD");
    EXPECT_EQ(bcd->HelpContext, 18350);
    EXPECT_EQ(bcd->Outputs[0]->Name, "D9");
    EXPECT_EQ(bcd->Outputs[9]->Name, "D0");
    EXPECT_EQ(bcd->Inputs[3]->Name, "B3");
    StepRunner run(*bcd);
    run.Reset();
    for (int j = 0; j < 10; ++j)
        EXPECT_TRUE(run.OutLogic(j)); // reset lights every output
    for (unsigned code = 0; code < 16; ++code) {
        SetCode(run, code);
        run.Step();
        // Output 9 - i carries digit i. For codes 10 to 15 no i matches, so all ten outputs must
        // be LOW.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(run.OutLogic(9 - i), unsigned(i) == code) << code << " D" << i;
    }
    // Open inputs read code 15: all LOW.
    for (int i = 0; i < 4; ++i)
        run.Open(i);
    run.Step();
    for (int j = 0; j < 10; ++j)
        EXPECT_FALSE(run.OutLogic(j));
    ScopedLanguage fr(kFrench);
    EXPECT_EQ(bcd->GetDisplayName(), "D\xE9"
                                     "codeur BCD");
}

TEST(Seg7Decoder, DigitPatterns)
{
    auto dec = NewObject<TBTSeg7Decoder>();
    EXPECT_EQ(dec->ShortName, "7SDEC");
    EXPECT_EQ(dec->HelpContext, 18355);
    EXPECT_EQ(dec->Outputs[0]->Name, "g");
    EXPECT_EQ(dec->Outputs[6]->Name, "a");
    // Indexed by the code. Codes 10 to 15 leave the digit blank, and 6 and 9 are drawn with their
    // top and bottom bars.
    const char* expected[16] = {"abcdef",  "bc",     "abdeg", "abcdg", "bcfg", "acdfg", "acdefg", "abc",
                                "abcdefg", "abcdfg", "",      "",      "",     "",      "",       ""};
    StepRunner run(*dec);
    run.Reset();
    EXPECT_EQ(Lit(run), "abcdefg");
    for (unsigned code = 0; code < 16; ++code) {
        SetCode(run, code);
        run.Step();
        EXPECT_EQ(Lit(run), expected[code]) << code;
    }
}

TEST(Seg7Decoder, WritesOnlyWhenTheCodeChanges)
{
    auto dec = NewObject<TBTSeg7Decoder>();
    StepRunner run(*dec);
    run.Reset();
    SetCode(run, 1);
    run.Step();
    EXPECT_EQ(Lit(run), "bc");
    // The pattern for 1 leaves g dark, so a planted 4 that survives three steps proves that
    // nothing was written.
    dec->Outputs[0]->Value = 4; // segment g, not rewritten while the code stays
    run.Step(3);
    EXPECT_EQ(dec->Outputs[0]->Value, 4.0L);
    SetCode(run, 8);
    run.Step();
    EXPECT_EQ(Lit(run), "abcdefg");
    // A new run writes the pattern in its first step even for the same code.
    run.Reset();
    // No 4-bit code equals -1, so the first step after a reset sees a change whatever the inputs
    // are.
    EXPECT_EQ(dec->LastCode, -1);
    SetCode(run, 1);
    run.Step();
    EXPECT_EQ(Lit(run), "bc");
    // Open inputs: code 15 blanks the digit.
    for (int i = 0; i < 4; ++i)
        run.Open(i);
    run.Step();
    EXPECT_EQ(Lit(run), "");
}

TEST(Seg7Decoder, StopLeavesAllSegmentsLit)
{
    auto dec = NewObject<TBTSeg7Decoder>();
    StepRunner run(*dec);
    // Code 0 leaves g dark, so the full pattern afterwards can only come from StopRun.
    SetCode(run, 0);
    run.Step();
    dec->StopRun();
    EXPECT_EQ(Lit(run), "abcdefg");
}
