/*
 * Checks splitting a text at a separator, joining texts, converting between text and byte values,
 * and the checksum component. Each component test sets input pins through a StepRunner, runs a
 * step and reads the output pins. Numbered outputs are laid out in reverse, so indexes here run
 * against the names. Inputs that a test does not set show what an open pin counts as.
 */
#include "components/text/text_crc.h"
#include "components/text/text_parts.h"

#include <vector>

#include <gtest/gtest.h>

#include "core/persistent.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::StepRunner;

// Outputs "$1".."$n" of a parts component.
std::vector<AnsiString> Parts(TBTStrParts& c, const AnsiString& text)
{
    StepRunner r(c);
    r.SetText(0, text);
    r.Step();
    std::vector<AnsiString> out;
    const int n = int(c.Outputs.size());
    // Output "$k" sits at index n - k: of four outputs, "$1" is at 3 and "$4" at 0.
    for (int k = 1; k <= n; ++k)
        out.push_back(r.OutText(n - k));
    return out;
}

TEST(TextParts, SplitsAtTheSeparatorAndTheLastPartTakesTheRest)
{
    auto c = NewObject<TBTStrParts>();
    EXPECT_EQ(c->Outputs[3]->Name, "$1");
    EXPECT_EQ(c->Outputs[0]->Name, "$4");
    using V = std::vector<AnsiString>;
    EXPECT_EQ(Parts(*c, "a;b"), (V{"a", "b", "", ""}));
    EXPECT_EQ(Parts(*c, "a;b;c;d;e;f"), (V{"a", "b", "c", "d;e;f"}));
    EXPECT_EQ(Parts(*c, ";x"), (V{"", "x", "", ""}));
    EXPECT_EQ(Parts(*c, ""), (V{"", "", "", ""}));
    // The separator that ends the fourth part is consumed with it: nothing is left for the last output.
    EXPECT_EQ(Parts(*c, "a;b;c;d;"), (V{"a", "b", "c", "d"}));

    // Code 0 is a separator like the others, and the semicolon then becomes plain text. The length
    // 5 is passed because a text built from the bare literal would end at the zero byte.
    c->Separator = 0;
    EXPECT_EQ(Parts(*c, AnsiString("a;b\0c", 5)), (V{"a;b", "c", "", ""}));
}

TEST(TextParts, CsvJoinsWithTheSeparatorBetweenEveryTwoInputs)
{
    auto c = NewObject<TBTStrCSV>();
    c->SetInputCount(3);
    c->Separator = ',';
    EXPECT_EQ(c->Inputs[2]->Name, "$3");
    StepRunner r(*c);
    r.SetText(0, "a");
    r.SetText(1, "");
    r.SetText(2, "c");
    r.Step();
    // An empty input still gets its separators, so the third text stays in the third field.
    EXPECT_EQ(r.OutText(0), "a,,c");
}

TEST(TextParts, BytesConvertBothWaysAtOnce)
{
    auto c = NewObject<TBTStrBytes>();
    ASSERT_EQ(c->InputCount, 9);
    ASSERT_EQ(c->OutputCount, 9);
    EXPECT_EQ(c->Outputs[8]->Name, "$OUT");
    EXPECT_EQ(c->Outputs[7]->Name, "B1");
    EXPECT_EQ(c->Outputs[0]->Name, "B8");
    EXPECT_EQ(c->Inputs[0]->Name, "$IN");
    EXPECT_EQ(c->Inputs[1]->Name, "B1");
    StepRunner r(*c);
    r.SetText(0, "ABC");
    // Values are limited to a byte: 300 gives 0xFF and -4 gives 0, as does 0.5.
    const Extended in[] = {72, 105, 300, -4, 0.5};
    for (int k = 0; k < 5; ++k)
        r.Set(1 + k, in[k]);
    r.Step();
    // Output 7 is B1 and carries the first character, "A"; outputs 4 down to 0 are B4 to B8, past
    // the end of the three-character text, and read 0.
    EXPECT_EQ(r.Out(7), 65);
    EXPECT_EQ(r.Out(6), 66);
    EXPECT_EQ(r.Out(5), 67);
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(r.Out(j), 0);
    // The text has one character for each of the eight byte inputs; the three left unset add zero
    // bytes, hence the explicit length.
    EXPECT_EQ(r.OutText(8), AnsiString("Hi\xFF\0\0\0\0\0", 8));

    c->SetInputCount(2);
    c->SetOutputCount(2);
    // With a single byte output left, B1 moves to index 0 and the text output stays last.
    EXPECT_EQ(c->Outputs[0]->Name, "B1");
    EXPECT_EQ(c->Outputs[1]->Name, "$OUT");
}

TEST(TextParts, SeparatorItemsShowCodeAndCharacter)
{
    const auto items = SeparatorItems();
    ASSERT_EQ(items.size(), 256u);
    EXPECT_EQ(items[59], "$3B - ;");
    // Six visible characters plus the zero byte itself make the length 7.
    EXPECT_EQ(items[0], AnsiString("$00 - \0", 7));
}

struct CrcCase {
    const char* name;
    AnsiString text;
    Extended width, poly, init, fx;
    int r1, r2, r3; // -1 open, 0 LOW, 1 HIGH
    Extended want;
};

TEST(TextCrc, CatalogueCasesThroughThePins)
{
    // The first two MODBUS rows give the same result because 0xA001 is 0x8005 with its 16 bits
    // reversed, and r2 LOW says the polynomial comes that way. The final XOR follows output
    // reflection (0x1234 reversed is 0x2C48) and covers 32 bits whatever the width: 0x29B1 with FX
    // -1 gives 0xFFFFD64E. At width 1 with polynomial 1 the result is the parity of the set bits:
    // "A" has two, so 0.
    const CrcCase cases[] = {
        {"CRC-32", "123456789", 32, 79764919, 4294967295.0L, 4294967295.0L, 0, 1, 0, 3421780262.0L},
        {"CRC-16/CCITT-FALSE", "123456789", 16, 0x1021, 0xFFFF, 0, -1, -1, -1, 0x29B1},
        {"CRC-16/MODBUS normal poly", "123456789", 16, 0x8005, 0xFFFF, 0, 0, -1, 0, 0x4B37},
        {"CRC-16/MODBUS reflected poly", "123456789", 16, 0xA001, 0xFFFF, 0, 0, 0, 0, 0x4B37},
        {"CRC-16/ARC", "123456789", 16, 0x8005, 0, 0, 0, -1, 0, 0xBB3D},
        {"CRC-8", "123456789", 8, 7, 0, 0, -1, -1, -1, 0xF4},
        {"parity odd", "123456789", 1, 1, 0, 0, -1, -1, -1, 1},
        {"parity even", "A", 1, 1, 0, 0, -1, -1, -1, 0},
        {"FX over 32 bits", "123456789", 16, 0x1021, 0xFFFF, -1, -1, -1, -1, 0xFFFFD64E},
        {"empty, no output reflection", "", 16, 0x1021, 0x1234, 0x0F, -1, -1, -1, 0x1234 ^ 0x0F},
        {"empty, output reflected", "", 16, 0x1021, 0x1234, 0x0F, -1, -1, 0, 0x2C48 ^ 0x0F},
        {"width 40 is 32", "123456789", 40, 79764919, 4294967295.0L, 4294967295.0L, 0, 1, 0, 3421780262.0L},
        {"width 0.3 is 1", "123456789", 0.3L, 1, 0, 0, -1, -1, -1, 1},
        {"width 16.5 rounds to 16", "123456789", 16.5L, 0x1021, 0xFFFF, 0, -1, -1, -1, 0x29B1},
    };
    for (const CrcCase& k : cases) {
        // A new component for each row, so a switch left open cannot keep the level of the row
        // before.
        auto c = NewObject<TBTStrCRC>();
        StepRunner r(*c);
        r.SetText(TBTStrCRC::kData, k.text);
        r.Set(TBTStrCRC::kWidth, k.width);
        r.Set(TBTStrCRC::kPoly, k.poly);
        r.Set(TBTStrCRC::kInit, k.init);
        r.Set(TBTStrCRC::kFinalXor, k.fx);
        const int sw[3] = {k.r1, k.r2, k.r3};
        // The three switch pins follow one another from kR1; -1 skips the pin and leaves its
        // default in effect.
        for (int i = 0; i < 3; ++i)
            if (sw[i] >= 0)
                r.SetLogic(TBTStrCRC::kR1 + i, sw[i] == 1);
        r.Step();
        EXPECT_EQ(r.Out(0), k.want) << k.name;
    }
}

TEST(TextCrc, UnconnectedWidthGivesParity)
{
    auto c = NewObject<TBTStrCRC>();
    EXPECT_EQ(c->HelpContext, 35012);
    EXPECT_EQ(c->Inputs[7]->Name, "FX");
    StepRunner r(*c);
    r.SetText(0, "123456789");
    r.Set(TBTStrCRC::kPoly, 1);
    r.Step();
    // The digits "1" to "9" hold 33 set bits, an odd number, so an open width acts like the width
    // 1 of the parity row above.
    EXPECT_EQ(r.Out(0), 1);
}

} // namespace
} // namespace mx
