#include <gtest/gtest.h>

#include "platform/text.h"

using namespace mx;

namespace {
AnsiString allBytes()
{
    AnsiString s;
    for (int b = 0; b < 256; ++b)
        s.push_back(char(b));
    return s;
}
} // namespace

TEST(Cp1252, EveryByteRoundTripsThroughQStringAndUtf8)
{
    const AnsiString bytes = allBytes();
    const QString q = AnsiToQ(bytes);
    ASSERT_EQ(q.size(), 256);
    EXPECT_EQ(QToAnsi(q), bytes);
    const std::string utf8 = AnsiToUtf8(bytes);
    EXPECT_EQ(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())), q);
    EXPECT_EQ(Utf8ToAnsi(utf8), bytes);
}

TEST(Cp1252, HighBlockDiffersFromLatin1)
{
    const struct {
        unsigned char byte;
        char16_t unicode;
    } cases[] = {
        {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026},
        {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039},
        {0x8C, 0x0152}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x91, 0x2018},
        {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
        {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9D, 0x009D},
        {0x9E, 0x017E}, {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE4, 0x00E4}, {0xFF, 0x00FF}, {0x41, 0x0041},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cp1252ToUnicode(c.byte), c.unicode) << int(c.byte);
        EXPECT_EQ(UnicodeToCp1252(c.unicode), c.byte) << int(c.byte);
    }
    EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(AnsiToQ("\x80 \xE4"), QStringLiteral("€ ä"));
}

TEST(Cp1252, UnmappableCharactersBecomeQuestionMarks)
{
    // U+0080 is not in the code page (0x80 is the euro sign); CJK and an emoji (surrogate pair) neither.
    EXPECT_EQ(QToAnsi(QStringLiteral("a\u0080b\u4E2Dc\U0001F600d")), "a?b?c?d");
    EXPECT_EQ(UnicodeToCp1252(0x20AD), -1);
    EXPECT_EQ(Utf8ToAnsi("x\xE4\xB8\xAD"
                         "y"),
              "x?y");
}

TEST(Cp1252, InvalidUtf8BecomesQuestionMarks)
{
    const struct {
        std::string in;
        AnsiString out;
    } cases[] = {
        {"a\xFF"
         "b",
         "a?b"}, // invalid lead byte
        {"a\x80"
         "b",
         "a?b"},         // stray continuation
        {"a\xC3", "a?"}, // truncated at the end
        {"a\xE2\x82"
         "b",
         "a?b"},                              // truncated before an ASCII byte, which survives
        {"\xC0\xAF", "??"},                   // overlong lead byte
        {"\xE0\x80\xAF", "?"},                // overlong three-byte form
        {"\xED\xA0\x80", "?"},                // surrogate
        {"\xF4\x90\x80\x80", "?"},            // beyond U+10FFFF
        {"\xC3\xA4\xE2\x82\xAC", "\xE4\x80"}, // ä €
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToAnsi(c.in), c.out) << c.in;
}

TEST(Cp1252, CaseMappingAndComparison)
{
    EXPECT_EQ(AnsiUpperCase("abc\xE4\xF6\xFC\x9A\x9C\x9E\xFF\xDF\xB5\xF7"),
              "ABC\xC4\xD6\xDC\x8A\x8C\x8E\x9F\xDF\xB5\xF7");
    EXPECT_EQ(AnsiLowerCase("ABC\xC4\xD6\xDC\x8A\x8C\x8E\x9F\xD7"), "abc\xE4\xF6\xFC\x9A\x9C\x9E\xFF\xD7");
    EXPECT_EQ(AnsiCompareText("Stra\xDF"
                              "e",
                              "STRA\xDF"
                              "E"),
              0);
    EXPECT_EQ(AnsiCompareText("\xC4pfel", "\xE4PFEL"), 0);
    EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
    EXPECT_GT(AnsiCompareText("abcd", "ABC"), 0);
    EXPECT_TRUE(AnsiSameText("Main", "MAIN"));
    EXPECT_TRUE(IsSevenBit("plain text"));
    EXPECT_FALSE(IsSevenBit("\xE4"));
}

// The case rule of names made from file names, on Unicode texts: the code page's, character by character.
TEST(Cp1252, CaseMappingOfUnicodeTexts)
{
    const struct {
        const char* text;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"Straße", "STRAßE", "straße"},
        {"Strom 5µA", "STROM 5µA", "strom 5µa"},
        {"Übung ½ äöü ÿ š œ ž", "ÜBUNG ½ ÄÖÜ Ÿ Š Œ Ž", "übung ½ äöü ÿ š œ ž"},
        {"× ÷ ¼", "× ÷ ¼", "× ÷ ¼"},
        // Outside the code page: as it stands (no "Σ" for both "ς" and "σ", no "I" for "ı").
        {"ςσ ı Ωμ", "ςσ ı Ωμ", "ςσ ı Ωμ"},
        {"Zähler😀", "ZÄHLER😀", "zähler😀"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(CodePageUpper(text), QString::fromUtf8(c.upper)) << c.text;
        EXPECT_EQ(CodePageLower(text), QString::fromUtf8(c.lower)) << c.text;
    }
}
