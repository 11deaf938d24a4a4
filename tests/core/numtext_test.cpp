/*
 * Checks the conversions between numbers and text: lenient reading, formatted output, locale-free
 * machine numbers, durations, dates, binary texts and the stored format record. The NumTextLocale
 * tests run once with German and once with US number settings, which the fixture installs for the
 * length of a test. Their expected texts are written with a point and passed through Loc where the
 * separator matters. The plain NumText tests set a locale themselves when their result could
 * depend on it. Many cases sit in tables, where neighbouring rows mark the two sides of a limit.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <QBuffer>
#include <QLocale>
#include <gtest/gtest.h>

#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"

using namespace mx;

namespace {

// `name` becomes the suffix of the generated test names, so it may hold only letters, digits and
// underscores.
struct LocaleCase {
    const char* name;
    QLocale locale;
    char sep;
};

// Expected texts are written with '.'; the German run expects ','.
std::string Loc(std::string s, char sep)
{
    // Replaces each point in the text, not just the first, so an expected text must not contain a
    // point that is meant to stay.
    for (char& c : s)
        if (c == '.')
            c = sep;
    return s;
}

class NumTextLocale : public ::testing::TestWithParam<LocaleCase> {
protected:
    // The locale is installed in the constructor, before the test body runs, and held as a member
    // until the fixture is destroyed.
    NumTextLocale() : m_locale(GetParam().locale) {}
    char sep() const { return GetParam().sep; }

private:
    ScopedNumberLocale m_locale;
};

INSTANTIATE_TEST_SUITE_P(
    Locales, NumTextLocale,
    ::testing::Values(LocaleCase{"de_DE", QLocale(QLocale::German, QLocale::Germany), ','},
                      LocaleCase{"en_US", QLocale(QLocale::English, QLocale::UnitedStates), '.'}),
    [](const auto& info) { return std::string(info.param.name); });

// Expected values are long double and compared exactly, so a fraction without an exact binary form
// needs the L suffix in the table: 1.2 as a double would be a different number where long double
// is wider.
struct ParseCase {
    const char* text;
    long double expected;
};

TEST_P(NumTextLocale, StrToValueReadsEveryNotation)
{
    // A dollar sign reads 32 bits as a signed number, so eight F digits give -1. A percent sign
    // reads binary digits, skips blanks and stops at the first other character: %102 gives 2. TRUE
    // within a word counts as 5, and FALSE gives 0 even after digits. Otherwise reading starts at
    // the first digit, so .5 gives 5; a minus counts across blanks but not across a letter. Point
    // and comma both work in either locale, a second one ends the number, and huge values stop at
    // 1E99.
    const ParseCase cases[] = {
        {"$1F", 31},
        {"$FFFFFFFF", -1},
        {"$7fffffff", 2147483647},
        {"$100000000", 100000000}, // overflow: falls back to the general reading
        {"$1G", 1},                // not hexadecimal: general reading from the first digit
        {"$", 0},
        {"%1010", 10},
        {"% 1 0 1", 5},
        {"%102", 2},
        {"%", 0},
        {"True", 5},
        {"false", 0},
        {"untrue", 5},
        {"12 FALSE", 0},
        {"abc", 0},
        {"", 0},
        {"U = -3,5 V", -3.5L},
        {"-.5", 5},
        {".5", 5},
        {"- 7", -7},
        {"-x7", 7},
        {"1e5000", 1E99L},
        {"1e-5000", 0},
        {"2.5e3", 2500},
        {"2,5E-1", 0.25L},
        {"1.2.3", 1.2L},
        {"5e", 5},
        {"3-4", 3},
        {"1 000", 1000},
        {"Temp: 21.5°C", 21.5L},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToValue(c.text), c.expected) << "text \"" << c.text << '"';
}

TEST_P(NumTextLocale, StrToValueFindsTrueEvenAfterAPrefixReading)
{
    // "%" reads the binary digits, but a TRUE anywhere in the text still wins.
    EXPECT_EQ(ParseNumber("%TRUE"), 0);
    // ParseNumber alone gives 0 for this text, so the search for TRUE belongs to StrToValue and
    // comes on top of the prefix reading.
    EXPECT_EQ(StrToValue("%TRUE"), 5);
    EXPECT_EQ(StrToValue("$TRUE"), 5);
}

struct ValueCase {
    long double value;
    const char* expected; // with '.'
};

TEST_P(NumTextLocale, ValueToStrUsesEightSignificantDigits)
{
    // Rounding to eight digits comes before the choice of notation: 12345678 stays plain, but
    // 99999999.7 rounds up to nine digits and turns into 1E+0008. Small values change between
    // 0.00001 and 0.000001. Exponents have a sign and at least four digits, and negative zero
    // loses its sign. The row with 1E4000 needs a long double with a wider range than double.
    const ValueCase cases[] = {
        {1.0L / 3, "0.33333333"},
        {0, "0"},
        {-0.0L, "0"},
        {2.5L, "2.5"},
        {-42, "-42"},
        {12345678, "12345678"},
        {123456789, "1.2345679E+0008"},
        {-123456789, "-1.2345679E+0008"},
        {99999999.7L, "1E+0008"},
        {0.00001L, "0.00001"},
        {0.000001L, "1E-0006"},
        {1E99L, "1E+0099"},
        {1.5E-300L, "1.5E-0300"},
        {1E4000L, "1E+4000"},
        {2.0L / 3 * 1E-7L, "6.6666667E-0008"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueToStr(c.value), Loc(c.expected, sep())) << static_cast<double>(c.value);
}

// `kind` is a set of bits, so a row can combine several kinds or leave them all out.
struct FormatCase {
    std::uint8_t kind;
    int digits;
    int decimals;
    double value;
    const char* expected; // with '.'
};

TEST_P(NumTextLocale, FormatNumberKinds)
{
    // Suppressed zeros become blanks and the sign moves up to the first digit, while the width
    // stays the same.
    const std::uint8_t fixedZ = fkFixed | fkSuppressZeros;
    // With 3 digits and 2 decimals the fixed width is 3 + 2 + 2 = 7: sign, digits, point,
    // decimals. With no decimals the point goes too, leaving four characters. A number that
    // doesn't fit fills the places after the sign with > marks. Floating output cuts, so 2.996
    // gives 2.99, whereas exponential output rounds, so 1234.56 gives 1.235E+03. Hexadecimal and
    // binary drop the fraction and refuse negative values; hexadecimal also refuses anything from
    // 4294967296 up, even with nine digits to fill.
    const FormatCase cases[] = {
        // fixed: width digits + decimals + 2
        {fkFixed, 3, 2, 5.5, " 005.50"},
        {fixedZ, 3, 2, 5.5, "   5.50"},
        {fkFixed, 3, 2, -5.5, "-005.50"},
        {fixedZ, 3, 2, -5.5, "  -5.50"},
        {fkFixed, 3, 2, 1234.5, " >>>>>>"},
        {fkFixed, 3, 2, -1234.5, "->>>>>>"},
        {fkFixed, 3, 2, 999.994, " 999.99"},
        {fkFixed, 3, 2, -999.5, "-999.50"},
        {fkFixed, 3, 2, 0, " 000.00"},
        {fkFixed, 3, 2, 5.555, " 005.55"}, // 5.555 is 5.55499.. in binary
        {fkFixed, 3, 0, 5, " 005"},
        {fkFixed, 3, 0, 1234, " >>>"},
        // floating: digits in total, cut not rounded
        {fkFloat, 4, 0, 3.14159, " 3.141"},
        {fkFloat, 4, 0, 1234.5, " 1234 "},
        {fkFloat, 4, 0, 12345, " >>>>>"},
        {fkFloat, 4, 0, -3.14159, "-3.141"},
        {fkFloat, 4, 0, 2e12, " >>>>>"},
        {fkFloat, 4, 0, -2e12, "->>>>>"},
        {fkFloat, 3, 0, 2.996, " 2.99"},
        {fkFloat, 3, 0, 0.5, " 0.50"},
        // exponential
        {fkExponential, 4, 0, 1234.56, " 1.235E+03"},
        {fkExponential, 3, 0, -0.00123, "-1.23E-03"},
        {fkExponential, 2, 0, 0, " 0.0E+00"},
        // hexadecimal and binary
        {fkHexadecimal, 2, 0, 255, "FF"},
        {fkHexadecimal, 2, 0, 256, ">>"},
        {fkHexadecimal, 2, 0, -1, ">>"},
        {fkHexadecimal, 2, 0, 10.9, "0A"},
        {fkHexadecimal, 8, 0, 4294967295.0, "FFFFFFFF"},
        {fkHexadecimal, 9, 0, 4294967296.0, ">>>>>>>>>"},
        {fkBinary, 4, 0, 5, "0101"},
        {fkBinary, 4, 0, 15.9, "1111"},
        {fkBinary, 4, 0, 16, ">>>>"},
        {fkBinary, 4, 0, -1, ">>>>"},
        // unformatted: shortest text with up to 15 digits
        {fkUnformatted, 3, 2, 0.1, "0.1"},
        {fkUnformatted, 3, 2, -2.5, "-2.5"},
        {fkUnformatted, 3, 2, 1e20, "1E20"},
        {fkUnformatted, 3, 2, 123456789012345678.0, "1.23456789012346E17"},
        // no kind bit; the first kind in the order unformatted, exponential, fixed, floating, hex, binary
        // wins
        {0, 3, 2, 5, ""},
        {fkSuppressZeros, 3, 2, 5, ""},
        {fkFixed | fkFloat, 3, 2, 5.5, " 005.50"},
        {fkFixed | fkExponential, 3, 2, 5.5, " 5.50E+00"},
        {fkHexadecimal | fkBinary, 2, 0, 3, "03"},
        {fkUnformatted | fkFixed, 3, 2, 5.5, "5.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.kind, c.digits, c.decimals, c.value), Loc(c.expected, sep()))
            << "kind " << int(c.kind) << " d " << c.digits << " a " << c.decimals << " x " << c.value;
}

TEST_P(NumTextLocale, FormatNumberSurvivesHostileWidthsAndValues)
{
    const double values[] = {0,
                             -1,
                             1e308,
                             -1e308,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    // Each width is used for digits and decimals together. For 200 the fixed rule would give 200 +
    // 200 + 2 = 402 characters, so the bound of 400 holds only because FormatNumber limits the
    // widths itself.
    for (std::uint8_t kind : {fkFixed, fkFloat, fkExponential, fkHexadecimal, fkBinary, fkUnformatted})
        for (int d : {-5, 0, 1, 200})
            for (double x : values)
                EXPECT_LE(FormatNumber(kind, d, d, x).size(), 400u);
    // A value that is not a number is shown like one that doesn't fit, with a blank in the sign
    // place.
    EXPECT_EQ(FormatNumber(fkFixed, 3, 2, std::numeric_limits<double>::quiet_NaN()), " >>>>>>");
    EXPECT_EQ(FormatNumber(fkHexadecimal, 2, 0, std::numeric_limits<double>::quiet_NaN()), ">>");
}

TEST_P(NumTextLocale, FormatValueAddsPlusSignPrefixAndSuffix)
{
    // One format is changed step by step, so each expectation builds on the settings before it:
    // the plus sign stays on until it is cleared near the end, and prefix and suffix stay once
    // set.
    TFormat f;
    f.KindBits = fkFixed;
    f.DigitCount = 3;
    f.DecimalCount = 2;
    f.PlusSign = true;
    EXPECT_EQ(f.FormatValue(5.5), Loc("+005.50", sep()));
    EXPECT_EQ(f.FormatValue(-5.5), Loc("-005.50", sep()));
    f.KindBits = fkFixed | fkSuppressZeros;
    // The plus takes the last blank before the digits, not the first character of the field.
    EXPECT_EQ(f.FormatValue(5.5), Loc("  +5.50", sep()));
    EXPECT_EQ(f.FormatValue(-5.5), Loc("  -5.50", sep()));
    EXPECT_EQ(f.FormatValue(999.5), Loc("+999.50", sep()));
    f.KindBits = fkFloat;
    f.DigitCount = 4;
    EXPECT_EQ(f.FormatValue(3.14159), Loc("+3.141", sep()));
    f.KindBits = fkHexadecimal;
    f.DigitCount = 2;
    // Hexadecimal text has no sign place, so the plus setting has no effect here.
    EXPECT_EQ(f.FormatValue(255), "FF");
    f.KindBits = fkFloat;
    f.DigitCount = 4;
    f.PrefixText = "U=";
    f.SuffixText = " V";
    EXPECT_EQ(f.FormatValue(-3.14159), Loc("U=-3.141 V", sep()));
    // FormatText turns a leading blank into the plus sign and leaves a text without one as it is,
    // apart from prefix and suffix.
    EXPECT_EQ(f.FormatText(" abc"), "U=+abc V");
    EXPECT_EQ(f.FormatText("abc"), "U=abc V");
    f.PlusSign = false;
    EXPECT_EQ(f.FormatText(" abc"), "U= abc V");
}

TEST_P(NumTextLocale, LocalizeDecimalSeparatorChangesPointsAndCommas)
{
    // Both characters become the locale's separator, so German gives 1,5,2 V and US English 1.5.2
    // V.
    EXPECT_EQ(LocalizeDecimalSeparator("1.5,2 V"), Loc("1.5.2 V", sep()));
    EXPECT_EQ(DecimalSeparator(), sep());
}

TEST_P(NumTextLocale, TypedNumbersTakeTheSeparatorOrAPointAndNothingElse)
{
    // Blanks around the number are accepted, but not between sign and digits. There is no
    // grouping: in German 1.500 is one and a half, because the point always counts as a decimal
    // point, and in US English 1,500 is refused.
    const struct {
        std::string text;
        bool ok;
        long double value;
    } cases[] = {
        {Loc("2.5", sep()), true, 2.5L}, {"2.5", true, 2.5L},     {" -0.25 ", true, -0.25L},
        {"+1e3", true, 1000},            {"7", true, 7},          {"", false, 0},
        {"abc", false, 0},               {"2.5x", false, 0},      {"1.5.2", false, 0},
        {"inf", false, 0},               {"- 2", false, 0},       {sep() == ',' ? "1.500" : "1,500", sep() == ',', 1.5L},
    };
    for (const auto& c : cases) {
        // -7 is not among the accepted values, so a refused text that still wrote a result would
        // be noticed.
        Extended v = -7;
        EXPECT_EQ(ReadTypedNumber(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text << ": a refused text leaves the value";
    }
}

TEST(NumText, MachineNumbersKeepThePointWhateverTheLocale)
{
    // The German locale is active on purpose: a comma in any of these texts would show that the
    // locale had leaked in.
    ScopedNumberLocale de(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(MachineNumberText(12.5L, std::chars_format::general, 15), "12.5");
    // -1234.5 lies exactly between -1.234 and -1.235, and the even last digit wins.
    EXPECT_EQ(MachineNumberText(-1234.5L, std::chars_format::scientific, 3), "-1.234e+03");
    EXPECT_EQ(MachineNumberText(0.125L, std::chars_format::fixed, 2), "0.12") << "ties to even as printf";
    EXPECT_EQ(MachineNumberText(-std::numeric_limits<long double>::infinity(), std::chars_format::general, 6),
              "-inf");
    // Fourteen decimals and a four-digit exponent, with a blank in the sign place for values that
    // aren't negative. Negative zero gets the blank as well.
    EXPECT_EQ(ExponentNumberText(1234.5L), " 1.23450000000000E+0003");
    EXPECT_EQ(ExponentNumberText(-0.0L), " 0.00000000000000E+0000");
    EXPECT_EQ(ExponentNumberText(-1e-33L), "-1.00000000000000E-0033");

    // `used` counts the characters consumed, leading blanks included: two blanks and 12.5 make 6.
    // Zero means that no number was found, and the value is then left alone. A number too large
    // becomes the largest finite one of its sign, and still counts as fully read.
    const struct {
        const char* text;
        std::size_t used;
        long double value;
    } reads[] = {
        {"  12.5 V", 6, 12.5L}, {"+3", 2, 3},  {"-2.5E+0000", 10, -2.5L}, {"1,5", 1, 1},
        {"+-1", 0, 0},          {"x1", 0, 0},  {"1e99999", 7, std::numeric_limits<long double>::max()},
        {"-1e99999", 8, -std::numeric_limits<long double>::max()}, {"1e-99999", 8, 0},
    };
    for (const auto& r : reads) {
        Extended v = -7;
        EXPECT_EQ(ReadMachineNumber(r.text, v), r.used) << r.text;
        EXPECT_EQ(v, r.used ? r.value : -7) << r.text;
    }
}

// A number below the type's smallest reads as zero of its sign however it is written: a long run of zeros after
// the point, an exponent that lifts it but not far enough, a mantissa beyond 1 with a far negative exponent.
TEST(NumText, NumbersTooSmallReadAsZeroWithTheirSign)
{
    // After 4960 zeros the digit 1 stands for 1e-4961. An exponent of +5 lifts it to 1e-4956,
    // still below the smallest extended value of about 3.6e-4951.
    const std::string zeros(4960, '0');
    const long double largest = std::numeric_limits<long double>::max();
    const struct {
        std::string text;
        long double value;
    } reads[] = {
        {"0." + zeros + "1", 0.0L},
        {"-0." + zeros + "1", -0.0L},
        {"0." + zeros + "1e+5", 0.0L},
        {"-0." + zeros + "1E+5", -0.0L},
        {"100000e-4960", 0.0L},
        {"-1e-99999", -0.0L},
        {"0.5e99999", largest},
        {"-12e99999", -largest},
    };
    for (const auto& r : reads) {
        Extended v = -7;
        // The whole text must be consumed even though nothing of its value is left; otherwise a
        // caller would take the remaining characters for trailing text. Messages show just the
        // first twelve characters of these very long inputs.
        EXPECT_EQ(ReadMachineNumber(r.text, v), r.text.size()) << r.text.substr(0, 12);
        EXPECT_EQ(v, r.value) << r.text.substr(0, 12);
        // Needed besides the comparison above, because 0.0 and -0.0 compare equal.
        EXPECT_EQ(std::signbit(v), std::signbit(r.value)) << r.text.substr(0, 12) << " keeps its sign";
    }
    Extended typed = -7;
    EXPECT_TRUE(ReadTypedNumber("0." + zeros + "1", typed));
    EXPECT_EQ(typed, 0);
    EXPECT_EQ(StrToValue("U = 0." + zeros + "1 V"), 0) << "the general reader too";
}

// The reader stops at the end of the text it is given even where the bytes behind it would continue the number.
TEST(NumText, MachineNumbersEndWithTheirText)
{
    // `length` is how much of `memory` the reader gets and `used` how much it should take. From
    // nan(1 without its closing bracket only nan counts, and from 1e only the 1, since an exponent
    // without digits is no part of the number.
    const struct {
        const char* memory;
        std::size_t length;
        std::size_t used;
    } cuts[] = {
        {"infinity", 3, 3}, {"-infinity", 4, 4}, {"nan(1)", 3, 3}, {"nan(1)", 5, 3}, {"12345", 2, 2}, {"1e+99", 2, 1},
    };
    for (const auto& c : cuts) {
        // A buffer of exactly the text's bytes, so a sanitizer build sees any read beyond it.
        const auto text = std::make_unique<char[]>(c.length);
        // No terminating zero is copied, so the reader has to go by the length of the view.
        std::memcpy(text.get(), c.memory, c.length);
        Extended v = -7;
        // Only the count is compared; a value that is not a number would not even equal itself.
        EXPECT_EQ(ReadMachineNumber(std::string_view(text.get(), c.length), v), c.used)
            << c.memory << " cut after " << c.length;
    }
}

// Expected texts keep the point in every locale, so these cases need no separator.
struct DurationCase {
    double seconds;
    const char* expected;
};

TEST(NumText, DurationText)
{
    // The seconds are rounded to milliseconds before they are split up, so 59.9996 becomes 1:00
    // and not 60 seconds. 3725.5 is 3600 + 2 * 60 + 5.5, and 90061 is 86400 + 3600 + 60 + 1. A
    // fraction is shown with three digits or, when it is zero, not at all.
    const DurationCase cases[] = {
        {0, "0"},
        {59, "59"},
        {61, "1:01"},
        {600, "10:00"},
        {3725.5, "1h 02:05.500"},
        {90061, "1d 1h 01:01"},
        {3600, "1h 00:00"},
        {86400, "1d 00"},
        {-61.25, "-1:01.250"},
        {0.0004, "0"},
        {59.9996, "1:00"},
        {1.05, "1.050"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationText(c.seconds), c.expected) << c.seconds;
}

TEST(NumText, TimeOfDayAndDateTexts)
{
    ScopedNumberLocale de(QLocale(QLocale::German, QLocale::Germany));
    // Midnight as the base makes the offset in seconds equal to the time of day: 3725.25 is one
    // hour, two minutes and 5.25 seconds.
    const QDateTime base(QDate(2024, 3, 10), QTime(0, 0));
    EXPECT_EQ(TimeOfDayText(false, base, 3725.25), "01:02:05,250");
    // With true as the first argument trailing zeros of the fraction go, and the separator too if
    // nothing is left; with false there are always three places.
    EXPECT_EQ(TimeOfDayText(true, base, 3725.25), "01:02:05,25");
    EXPECT_EQ(TimeOfDayText(true, base, 3725), "01:02:05");
    EXPECT_EQ(TimeOfDayText(false, base, 3725), "01:02:05,000");
    EXPECT_EQ(TimeOfDayText(false, base, 86399.9996), "00:00:00,000") << "millisecond carry wraps the hour";
    // 90000 seconds are 25 hours; whole days are dropped from the time and show up in DateText
    // instead. A negative offset gives an empty text.
    EXPECT_EQ(TimeOfDayText(false, base, 90000), "01:00:00,000");
    EXPECT_EQ(TimeOfDayText(false, base, -1), "");

    const QLocale locale = NumberLocale();
    // Builds the expectation from the same locale and format, so the checks below are about the
    // choice of day. The literal dates check the format itself.
    auto shortDate = [&](QDate d) { return locale.toString(d, ShortDateFormat(locale)).toStdString(); };
    EXPECT_EQ(ShortDateText(QDate(2026, 12, 10)), "10.12.2026");
    EXPECT_EQ(QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate(2026, 12, 10),
                                                                       ShortDateFormat(QLocale(QLocale::English,
                                                                                               QLocale::UnitedStates))),
              "12/10/2026");
    EXPECT_EQ(DateText(base, 3599), shortDate(QDate(2024, 3, 10)));
    EXPECT_EQ(DateText(base, 90000), shortDate(QDate(2024, 3, 11)));
    // The base's own time of day counts: 23:30 plus an hour is 00:30 on the next day.
    EXPECT_EQ(DateText(QDateTime(QDate(2024, 3, 10), QTime(23, 30)), 3600), shortDate(QDate(2024, 3, 11)));
    EXPECT_EQ(DateText(base, -0.5), "");
}

TEST(NumText, BinaryTexts)
{
    EXPECT_EQ(IntToBinText(5, 4), "%0101");
    EXPECT_EQ(IntToBinText(5, 0), "%");
    // The value fills 32 bits, so the 33rd place is a leading zero.
    EXPECT_EQ(IntToBinText(0x80000000u, 33), "%010000000000000000000000000000000");
    EXPECT_EQ(BinTextToInt("%1010"), 10u);
    EXPECT_EQ(BinTextToInt("x1010"), 10u) << "the first character is never read";
    // The single digit stands where the prefix is expected and is skipped, which leaves nothing to
    // read.
    EXPECT_EQ(BinTextToInt("1"), 0u);
    EXPECT_EQ(BinTextToInt(""), 0u);
    EXPECT_EQ(BinTextToInt("%" + std::string(33, '1')), 0xFFFFFFFFu) << "wraps at 32 bits";
    // The one is shifted out by the 32 zeros after it, so just the zeros remain.
    EXPECT_EQ(BinTextToInt("%1" + std::string(32, '0')), 0u);
}

TEST(NumText, FormatKindTextInEveryLanguage)
{
    // These tests have no fixture, so the translation table is built here before a language is
    // chosen.
    BuildTranslationTable();
    struct Case {
        std::uint8_t kind;
        const char* de;
        const char* en;
        const char* fr;
    };
    // The texts hold accented letters as single bytes. The French word is split into two literals
    // because the c after \xE9 is a hexadecimal digit and would otherwise be read as part of the
    // escape. The zero suppression bit has no influence on the name.
    const Case cases[] = {
        {fkFloat, "Fliesskomma", "Float", "Flottante"},
        {fkFixed | fkSuppressZeros, "Fest", "Fixed", "Fixe"},
        {fkHexadecimal, "Hexadezimal", "Hexadecimal",
         "Hexad\xE9"
         "cimaux"},
        {fkBinary, "Bin\xE4r", "Binary", "Binairement"},
        {fkExponential, "Exponentiell", "Exponential", "Exponentiel"},
        {fkUnformatted, "Unformatiert/$String", "Unformated/$String", "Unformated/$String"},
        {fkFloat | fkFixed, "Fest", "Fixed", "Fixe"}, // the last match wins
        {0, "", "", ""},
    };
    for (const auto& c : cases) {
        {
            ScopedLanguage l(kGerman);
            EXPECT_EQ(FormatKindText(c.kind), c.de);
        }
        {
            ScopedLanguage l(kEnglish);
            EXPECT_EQ(FormatKindText(c.kind), c.en);
        }
        {
            ScopedLanguage l(kFrench);
            EXPECT_EQ(FormatKindText(c.kind), c.fr);
        }
    }
}

TEST(NumText, NewFormatIsFloatingWithThreeDigits)
{
    TFormat f;
    // The empty prefix and suffix checked below mean that a new format adds nothing around its
    // number.
    EXPECT_EQ(f.KindBits, fkFloat);
    EXPECT_EQ(f.DigitCount, 3);
    EXPECT_EQ(f.DecimalCount, 2);
    EXPECT_FALSE(f.PlusSign);
    EXPECT_TRUE(f.PrefixText.empty());
    EXPECT_TRUE(f.SuffixText.empty());
}

TEST(NumText, FormatStreamRecordRoundTripsAndDropsBitSeven)
{
    TFormat f;
    // fkUnused is set on purpose to show that it doesn't survive the record, which has room for
    // seven kind bits only.
    f.KindBits = fkUnused | fkFixed | fkSuppressZeros;
    f.DigitCount = 5;
    f.DecimalCount = 3;
    f.PlusSign = true;
    f.PrefixText = "T=";
    f.SuffixText = " \xB0"
                   "C";
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        // The writer ends with its block, before the buffer is rewound and read.
        TWriter w(buffer, kFileBufferSize);
        f.WriteToStream(w);
    }
    // The record layout: version, digits, decimals, seven kind bits, plus sign, prefix, suffix.
    buffer.seek(0);
    {
        TReader r(buffer, kFileBufferSize);
        // Reads the fields one by one, without ReadFromStream, so that a change made alike in
        // writing and reading can't hide a changed layout.
        EXPECT_EQ(r.ReadInteger(), 1);
        EXPECT_EQ(r.ReadInteger(), 5);
        EXPECT_EQ(r.ReadInteger(), 3);
        // The two bits set above, fixed and zero suppression, come first in the record.
        const bool bits[7] = {true, true, false, false, false, false, false};
        for (bool b : bits)
            EXPECT_EQ(r.ReadBoolean(), b);
        EXPECT_TRUE(r.ReadBoolean());
        EXPECT_EQ(r.ReadString(), "T=");
        EXPECT_EQ(r.ReadString(), " \xB0"
                                  "C");
    }
    buffer.seek(0);
    TFormat g;
    {
        // Starts with a new reader after the rewind, so nothing buffered by the first one is
        // carried over.
        TReader r(buffer, kFileBufferSize);
        g.ReadFromStream(r);
    }
    EXPECT_EQ(g.KindBits, fkFixed | fkSuppressZeros);
    EXPECT_EQ(g.DigitCount, 5);
    EXPECT_EQ(g.DecimalCount, 3);
    EXPECT_TRUE(g.PlusSign);
    EXPECT_EQ(g.PrefixText, f.PrefixText);
    EXPECT_EQ(g.SuffixText, f.SuffixText);

    TFormat copy;
    // The copy is made from `g`, not from `f`, which still has the unused bit set and differs from
    // what was read.
    copy.AssignFormat(g);
    EXPECT_EQ(copy, g);
}

TEST(NumText, TruncatedFormatRecordRaisesStreamError)
{
    TFormat f;
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        TWriter w(buffer, kFileBufferSize);
        f.WriteToStream(w);
    }
    QByteArray bytes = buffer.data();
    // Three bytes less leave the record incomplete at its end, after a valid start. Reading has to
    // raise the error instead of returning a partly filled format.
    bytes.chop(3);
    QBuffer truncated(&bytes);
    truncated.open(QIODevice::ReadOnly);
    TReader r(truncated, kFileBufferSize);
    TFormat g;
    EXPECT_THROW(g.ReadFromStream(r), EStreamError);
}

} // namespace
