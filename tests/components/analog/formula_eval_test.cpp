/*
 * Checks the text evaluator behind the formula component, from its helpers up to whole formulas. A
 * formula first has its signs folded by NormalizeSigns and is then reduced as text: operands and
 * bracket arguments are cut out, computed and written back in a fixed scientific form. The result
 * is again text, either a number in that form or "#" for a formula that cannot be evaluated, and
 * FormulaTextToValue turns it into a value. The last tests feed random and deeply nested texts,
 * where the evaluator must still come back with one of those two answers.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "components/analog/formula_eval.h"

using namespace mx;

namespace {

// The caller's path: sign folding, then the evaluation.
AnsiString Eval(AnsiString text)
{
    // Works in place on the copy taken by value. It also removes the spaces, so "1 + 2 * 3"
    // arrives as "1+2*3".
    NormalizeSigns(text);
    return EvaluateFormulaText(text);
}

// Shared by several tests: result is the folded text for NormalizeSigns and the result text for
// the evaluation.
struct Case {
    const char* formula;
    const char* result;
};

} // namespace

TEST(FormulaNumberText, FixedScientificForm)
{
    // The form has a fixed width: a blank or minus, 15 significant digits and a signed exponent of
    // four digits. Negative zero is written like zero, and infinities and NaN are padded on the
    // left.
    EXPECT_EQ(FormulaNumberText(1.5L), " 1.50000000000000E+0000");
    EXPECT_EQ(FormulaNumberText(-0.0025L), "-2.50000000000000E-0003");
    EXPECT_EQ(FormulaNumberText(0.0L), " 0.00000000000000E+0000");
    EXPECT_EQ(FormulaNumberText(-0.0L), " 0.00000000000000E+0000");
    EXPECT_EQ(FormulaNumberText(1e4000L), " 1.00000000000000E+4000");
    EXPECT_EQ(FormulaNumberText(2.0L / 3), " 6.66666666666667E-0001");
    EXPECT_EQ(FormulaNumberText(std::numeric_limits<Extended>::infinity()), "                   +Inf");
    EXPECT_EQ(FormulaNumberText(-std::numeric_limits<Extended>::infinity()), "                   -Inf");
    EXPECT_EQ(FormulaNumberText(std::numeric_limits<Extended>::quiet_NaN()), "                    Nan");
}

TEST(NormalizeSigns, FoldsPairsInOrder)
{
    // The folding makes one pass and does not start again. In "3---2" the first two signs become a
    // plus and the new "+-" stays, which the evaluation reads as 3 + -2 = 1. A plus left at the
    // start is dropped.
    const Case cases[] = {
        {" 1 + 2 ", "1+2"}, {"1++2", "1+2"}, {"1+-2", "1-2"}, {"1-+2", "1-2"}, {"1--2", "1+2"},
        {"3---2", "3+-2"},  {"+5", "5"},     {"", ""},        {"++-3", "-3"},
    };
    for (const Case& c : cases) {
        AnsiString s = c.formula;
        NormalizeSigns(s);
        EXPECT_EQ(s, c.result) << c.formula;
    }
}

TEST(OperandSearch, BracketsAndExponentSigns)
{
    EXPECT_EQ(ExtractBracketArgument("SIN(", "1+SIN(2*(3+4))-1"), "2*(3+4)");
    EXPECT_EQ(ExtractBracketArgument("SIN(", "SIN(3"), "#");
    // EP and EM stand for E+ and E- while a text is searched, so that an exponent sign is not
    // taken for an operator. Operands are handed back with the real signs restored.
    EXPECT_EQ(ExtractBracketArgument("(", "2EP3+(1EM2)"), "1E-2");
    EXPECT_EQ(FindLeftOperand('*', "1.5EP3*2"), "1.5E+3");
    // A leading minus does not belong to the base of a power but does belong to the left operand
    // of a sum. That is why -2^2 gives -4.
    EXPECT_EQ(FindLeftOperand('^', "-2^2"), "2");
    EXPECT_EQ(FindLeftOperand('+', "-2+3"), "-2");
    EXPECT_EQ(FindLeftOperand('-', "M2-3"), "M2");
    EXPECT_EQ(FindLeftOperand('*', "1+(2*3)"), "2");
    // An operand cut off by an unmatched bracket is reported as "#", the same mark as a failed
    // formula.
    EXPECT_EQ(FindLeftOperand('*', "1)*3"), "#");
    EXPECT_EQ(FindRightOperand('*', "2*-3+1"), "-3");
    // The right operand of a power takes in the powers that follow, so 2^3^2 is 2^9 = 512, not 8^2
    // = 64.
    EXPECT_EQ(FindRightOperand('^', "2^3^2*4"), "3^2");
    EXPECT_EQ(FindRightOperand('/', "2/(3"), "#");
    AnsiString s = "1E+5E-3";
    ProtectExponentSigns(s);
    EXPECT_EQ(s, "1EP5EM3");
    RestoreExponentSigns(s);
    EXPECT_EQ(s, "1E+5E-3");
    EXPECT_FALSE(ReplaceFirst(s, "X", "Y"));
    EXPECT_TRUE(ReplaceFirst(s, "E", "e"));
    EXPECT_EQ(s, "1e+5E-3");
}

TEST(EvaluateFormula, EdgeCases)
{
    // Quotients and differences go from left to right: 8/2*4 is 16 and 7-2-1 is 4. INT rounds
    // down, so -2.5 gives -3, and LOG has base 10. A bracket's result takes its place in the text,
    // so "2(3)" becomes 23 and not a product.
    const Case cases[] = {
        {"5", " 5.00000000000000E+0000"},
        {"-5", "-5.00000000000000E+0000"},
        {"2^3^2", " 5.12000000000000E+0002"},
        {"-2^2", "-4.00000000000000E+0000"},
        {"(-2)^2", " 4.00000000000000E+0000"},
        {"(-2)^-1", "-5.00000000000000E-0001"},
        {"(-2)^0", " 1.00000000000000E+0000"},
        {"(-2)^0.5", "#"},
        {"(-2)^3", "-8.00000000000000E+0000"},
        {"0^-1", " 0.00000000000000E+0000"},
        {"2*0^2+1", " 1.00000000000000E+0000"},
        {"1/0", "#"},
        {"LN(0)", "#"},
        {"LOG(-1)", "#"},
        {"SIN(3", "#"},
        {"(1+2", "#"},
        {"INT(-2.5)", "-3.00000000000000E+0000"},
        {"INT(2.7)", " 2.00000000000000E+0000"},
        {"ABS(-3)", " 3.00000000000000E+0000"},
        {"LOG(1000)", " 3.00000000000000E+0000"},
        {"LN(1)", " 0.00000000000000E+0000"},
        {"7-2-1", " 4.00000000000000E+0000"},
        {"8/2*4", " 1.60000000000000E+0001"},
        {"2*3+4", " 1.00000000000000E+0001"},
        {"2*-3", "-6.00000000000000E+0000"},
        {"3---2", " 1.00000000000000E+0000"},
        {"1.5E+3*2", " 3.00000000000000E+0003"},
        {"1.5E-3*2", " 3.00000000000000E-0003"},
        {"COS(SIN(0))", " 1.00000000000000E+0000"},
        {"2(3)", " 2.30000000000000E+0001"},
        {"PI*2", " 0.00000000000000E+0000"},
        {"ABC", " 0.00000000000000E+0000"},
        {"12.5X", " 1.25000000000000E+0002"},
        {"0.1+0.2", " 3.00000000000000E-0001"},
        {"-(2+3)*2", "-1.00000000000000E+0001"},
        {"2*(3+4)", " 1.40000000000000E+0001"},
        {"1/3", " 3.33333333333333E-0001"},
        {"SIN(0)+COS(0)*2", " 2.00000000000000E+0000"},
        {"-2+3", " 1.00000000000000E+0000"},
        {"2-5", "-3.00000000000000E+0000"},
        {"1 + 2 * 3", " 7.00000000000000E+0000"},
        // Empty operands and values beyond the double range.
        {"()", "#"},
        {"SIN()", "#"},
        {"*3", "#"},
        {"3*", "#"},
        {"4+", "#"},
        {"4-", "#"},
        {"10^400", "#"},
        {"1E400", "#"},
        {"1E300*1E300", "#"},
        {"(-10)^401", "#"},
        {"", "#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.formula), c.result) << c.formula;
}

// A formula whose brackets do not balance fails, wherever the stray bracket stands; balanced ones around the
// same sum still give 3.
TEST(EvaluateFormula, UnbalancedBracketsFail)
{
    // Counting brackets is not enough: ")1+2(" has one of each and still fails, because the
    // closing one comes first.
    const Case cases[] = {
        {"(1+2))", "#"},    {"((1+2)", "#"},    {")1+2(", "#"},   {"1+2)", "#"},     {"1)+2", "#"},
        {"(1+2)*3)", "#"},  {"SIN(0))", "#"},   {"2^3)", "#"},    {"(1)2)", "#"},    {")", "#"},
        {"(1+2)", " 3.00000000000000E+0000"},   {"((1+2))", " 3.00000000000000E+0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.formula), c.result) << c.formula;
}

TEST(EvaluateFormula, ResultValueKeepsEightyBits)
{
    Extended v = 0;
    ASSERT_TRUE(FormulaTextToValue(" 3.33333333333333E-0001", v));
    // The comparison is with an extended literal, so a value that had passed through a double on
    // the way would not match.
    EXPECT_EQ(v, 0.333333333333333L);
    EXPECT_FALSE(FormulaTextToValue("#", v));
    // A text with anything left over after the number is refused as a whole.
    EXPECT_FALSE(FormulaTextToValue("1.5X", v));
}

// Random texts of the formula alphabet never crash or hang, and the result is always N(x) or "#".
TEST(EvaluateFormula, RandomTextsGiveNumberOrHash)
{
    static const char kAlphabet[] = "0123456789..EE++--**//^^(()) SINCOSABLGTPXM,#e";
    // Function names seldom arise from single letters, so whole words are mixed in to reach the
    // function and exponent handling.
    static const char* const kWords[] = {"SIN(", "COS(", "ABS(", "LOG(", "LN(", "INT(", "E+", "E-", "1E3"};
    // The fixed seed repeats the same texts on each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 rng(20261212);
    // The pattern does not cover the +Inf, -Inf and Nan texts of FormulaNumberText, so a result of
    // that kind fails the test.
    const std::regex number(R"([ -][0-9]\.[0-9]{14}E[+-][0-9]{4})");
    for (int n = 0; n < 20000; ++n) {
        AnsiString text;
        const int len = std::uniform_int_distribution<int>(0, 30)(rng);
        for (int i = 0; i < len; ++i) {
            // About one pick in five is a word, so a text can grow longer than its 30 picks.
            if (rng() % 5 == 0)
                text += kWords[rng() % std::size(kWords)];
            else
                text += kAlphabet[rng() % (sizeof kAlphabet - 1)];
        }
        const AnsiString r = Eval(text);
        EXPECT_TRUE(r == "#" || std::regex_match(r, number)) << "'" << text << "' gave '" << r << "'";
    }
}

TEST(EvaluateFormula, DeepNestingIsRefused)
{
    // The brackets balance in both texts, so it is the depth that gives "#": 5000 levels are
    // refused and 50 are still evaluated.
    AnsiString deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_EQ(Eval(deep), "#");
    AnsiString fine = std::string(50, '(') + "1" + std::string(50, ')');
    EXPECT_EQ(Eval(fine), " 1.00000000000000E+0000");
}
