/*
 * Checks the helpers that turn meter text into numbers, prefix factors and fields, with fixed
 * inputs and no state between calls. Unusable input gives a neutral result, such as 0, factor 1 or
 * an empty text, and not an error.
 */
#include <gtest/gtest.h>

#include "drivers/instruments/decoders/meter_text.h"

namespace mx {
namespace {

struct NumberCase {
    const char* text;
    long double value;
};

TEST(MeterTextTest, ReadMeterNumberFollowsTheMetersReader)
{
    // A text counts as a whole or not at all: 12a gives 0, not 12. Blanks around the number are
    // accepted, but a tab before it or a blank inside it is not.
    const NumberCase cases[] = {
        {"-1234 ", -1234.0L}, {"  +12.5", 12.5L}, {"1.5E3", 1500.0L}, {"1.5e-3", 0.0015L}, {".5", 0.5L},
        {"5.", 5.0L},         {"", 0.0L},         {" O.L", 0.0L},     {"1,5", 0.0L},       {"12a", 0.0L},
        {"1.2.3", 0.0L},      {".", 0.0L},        {"-", 0.0L},        {"1E", 0.0L},        {"1 2", 0.0L},
        {"\t1", 0.0L},        {"--1", 0.0L},      {"0001.20", 1.2L},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<double>(ReadMeterNumber(c.text)), static_cast<double>(c.value), 1e-12)
            << '"' << c.text << '"';
}

TEST(MeterTextTest, UnitPrefixFactorByFirstCharacter)
{
    // Case matters for m and M, 1e-3 against 1e6, but not for k and K. A leading p means 1e-12
    // except in psi, and a leading blank hides the prefix.
    const std::pair<AnsiString, long double> cases[] = {
        {"", 1.0L},
        {"psi", 1.0L},
        {"pF", 1e-12L},
        {"pa", 1e-12L},
        {"nF", 1e-9L},
        {"uA", 1e-6L},
        {"\xB5"
         "A",
         1e-6L},
        {"mV", 1e-3L},
        {"mbar", 1e-3L},
        {"kHz", 1e3L},
        {"KOHM", 1e3L},
        {"MOhm", 1e6L},
        {"GOhm", 1e9L},
        {"Hz", 1.0L},
        {"\xB0"
         "C",
         1.0L},
        {"%", 1.0L},
        {" mV", 1.0L},
        {"Psi", 1.0L},
    };
    for (const auto& [unit, factor] : cases)
        EXPECT_EQ(UnitPrefixFactor(unit), factor) << '"' << unit << '"';
}

TEST(MeterTextTest, TrimExtractAndOverload)
{
    EXPECT_EQ(TrimBlanks("  a b  "), "a b");
    EXPECT_EQ(TrimBlanks(" \ta\t "), "\ta\t"); // only character 32 counts as blank
    EXPECT_EQ(TrimBlanks("    "), "");
    EXPECT_EQ(TrimBlanks(AnsiString(300, 'x')).size(), 255u);

    EXPECT_EQ(ExtractNumberText("T= -12.5C"), "-12.5");
    EXPECT_EQ(ExtractNumberText("abc"), "");
    EXPECT_EQ(ExtractNumberText("1.5E3 V"), "1.5E3");
    EXPECT_EQ(ExtractNumberText("x 1.5e3"), "1.5"); // lower-case e is not in the set

    EXPECT_TRUE(ShowsOverload(" O.L"));
    EXPECT_TRUE(ShowsOverload("  OL "));
    EXPECT_FALSE(ShowsOverload("0.L"));

    // Positions count from 1, so two characters from position 3 of abcdef are cd.
    EXPECT_EQ(meter_text::Copy("abcdef", 3, 2), "cd");
    EXPECT_EQ(meter_text::Copy("abc", 5, 2), "");
    EXPECT_EQ(meter_text::Copy("abc", 2, -1), "");
    // Field takes the first and last position: 3 to 8 holds 12 between blanks, which are trimmed.
    // The fourth argument caps the length.
    EXPECT_EQ(meter_text::Field("ab  12  cd", 3, 8, 8), "12");
    EXPECT_EQ(meter_text::Field("abcdefgh", 1, 8, 3), "abc");
}

} // namespace
} // namespace mx
