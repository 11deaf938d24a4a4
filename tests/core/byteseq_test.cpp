#include "core/byteseq.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/translation.h"

namespace mx {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Parse(const AnsiString& text)
{
    const ByteSequence seq = ParseByteSequence(text);
    EXPECT_FALSE(seq.truncated) << text;
    EXPECT_EQ(seq.bytes[static_cast<std::size_t>(seq.count)], 0) << "terminator after " << text;
    return Bytes(seq.bytes.begin(), seq.bytes.begin() + seq.count);
}

struct Case {
    const char* text;
    Bytes bytes;
};

TEST(ByteSequence, ParsesTokens)
{
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"$0D $0A", {13, 10}},
        {"\"OK\" 13", {79, 75, 13}},
        {"\"A B\"", {65, 32, 66}},
        {"\"\"", {}},
        {"\"\" 7", {7}},
        {"$", {0}},
        {"$FF", {255}},
        {"$ff", {255}},
        {"$1234", {18}},
        {"$G5", {5}},
        {"$xyz", {0}},
        {"300", {0}},
        {"256", {0}},
        {"255", {255}},
        {"-5", {5}},
        {"1a2", {12}},
        {"12abc3", {123}},
        {"abc", {0}},
        {"0000000000000000000042", {42}},
        {"99999999999999999999999", {0}},
        {"  1   2  ", {1, 2}},
        {"13", {13}},
        // A quote inside a decimal token is no constant: the token runs to the next blank.
        {"1\"2\" 3", {12, 3}},
        // An open quote runs to the end, blanks included.
        {"1 \"ab c", {1, 97, 98, 32, 99}},
        // The closing quote ends the constant; the next character starts a new token without a blank.
        {"\"a\"$41", {97, 65}},
        // Only the blank separates; a tab is part of a token (no digits, so 0).
        {"\t", {0}},
        // Windows-1252 bytes pass unchanged.
        {"\"\xE4\xFC\"", {0xE4, 0xFC}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.text), c.bytes) << "text: [" << c.text << "]";
}

TEST(ByteSequence, ByteFunctions)
{
    EXPECT_EQ(HexByteToInt(""), 0);
    EXPECT_EQ(HexByteToInt("zz0zzA"), 0x0A);
    EXPECT_EQ(HexByteToInt("aB"), 0xAB);
    EXPECT_EQ(DecimalByteToInt(""), 0);
    EXPECT_EQ(DecimalByteToInt("2-5-5"), 255);
    EXPECT_EQ(DecimalByteToInt("2560"), 0);
    EXPECT_EQ(HighNibble(0xA5), 0x0A);
    EXPECT_EQ(LowNibble(0xA5), 0x05);
}

TEST(ByteSequence, PreviewText)
{
    EXPECT_EQ(BytePreviewText(ParseByteSequence("$0D $0A")), " 0D 0A");
    EXPECT_EQ(BytePreviewText(ParseByteSequence("")), "");
    EXPECT_EQ(BytePreviewText(ParseByteSequence("255 0 $ab")), " FF 00 AB");
    // 100 bytes would be 300 characters: the preview stops at 255.
    AnsiString text;
    for (int i = 0; i < 100; ++i)
        text += "$AB ";
    const AnsiString preview = BytePreviewText(ParseByteSequence(text));
    EXPECT_EQ(preview.size(), 255u);
    EXPECT_EQ(preview.substr(0, 6), " AB AB");
    EXPECT_EQ(preview.substr(252), " AB");
}

TEST(ByteSequence, LongTextIsCutToTheBuffer)
{
    // 300 bytes from a quoted constant and from tokens: both stop at 255 and say so.
    const AnsiString quoted = "\"" + AnsiString(300, 'x') + "\"";
    AnsiString tokens;
    for (int i = 0; i < 300; ++i)
        tokens += "7 ";
    for (const AnsiString& text : {quoted, tokens}) {
        const ByteSequence seq = ParseByteSequence(text);
        EXPECT_TRUE(seq.truncated);
        EXPECT_EQ(seq.count, 255);
        EXPECT_EQ(seq.bytes[255], 0);
    }
    // Exactly 255 bytes fit without a cut.
    const ByteSequence full = ParseByteSequence("\"" + AnsiString(255, 'y') + "\"");
    EXPECT_FALSE(full.truncated);
    EXPECT_EQ(full.count, 255);

    // A small caller buffer (guarded on both sides) is never overrun.
    std::uint8_t guarded[12];
    std::memset(guarded, 0xEE, sizeof guarded);
    const ByteParseResult r = ParseByteSequence("1 2 3 4 5 6 7 8 9", guarded + 1, 5);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(guarded[0], 0xEE);
    EXPECT_EQ(Bytes(guarded + 1, guarded + 6), (Bytes{1, 2, 3, 4, 0}));
    EXPECT_EQ(guarded[6], 0xEE);

    EXPECT_EQ(ParseByteSequence("1", nullptr, 0).count, 0);
    std::uint8_t one = 0xEE;
    const ByteParseResult r1 = ParseByteSequence("1", &one, 1);
    EXPECT_TRUE(r1.truncated);
    EXPECT_EQ(one, 0);
}

TEST(ByteSequence, CutNoteIsTranslated)
{
    ScopedLanguage de(kGerman);
    const AnsiString german = ByteSequenceCutNote();
    ScopedLanguage en(kEnglish);
    EXPECT_NE(ByteSequenceCutNote(), german);
    EXPECT_NE(ByteSequenceCutNote().find("255"), AnsiString::npos);
}

} // namespace
} // namespace mx
