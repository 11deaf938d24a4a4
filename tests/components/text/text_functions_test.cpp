/*
 * Tests the text functions and conversions, mostly as tables of inputs and wanted results. T, N,
 * H, L and O describe how one input pin is wired; StepOnce applies such a list to a new component,
 * steps it once and returns the chosen output, from which TextOf and ValueOf take the text or the
 * number. Tests that need several outputs, a changed pin count or a second step drive a StepRunner
 * themselves. Text is handled as single bytes, and positions count from 1.
 */
#include "components/text/text_functions.h"

#include <gtest/gtest.h>

#include "components/text/text_convert.h"
#include "core/numtext.h"
#include "core/persistent.h"
#include "support/step_runner.h"

namespace mx {
namespace {

using test::StepRunner;

// One input wiring of a component: a text, a number, a logic level or left open.
struct In {
    // The kind decides which of the two following members counts; for Open neither is looked at.
    enum Kind { Text, Num, Open } kind;
    AnsiString text{};
    Extended num = 0;
};
In T(const AnsiString& s) { return {In::Text, s}; }
In N(Extended v) { return {In::Num, {}, v}; }
// Logic levels are plain numbers on a pin, so H and L need no kind of their own.
In H() { return N(kHigh); }
In L() { return N(kLow); }
In O() { return {In::Open}; }

// Steps a new component once with the inputs wired as listed; answers the component's output pin.
template <class C> TBauteilPin StepOnce(std::initializer_list<In> ins, int out)
{
    // The component starts fresh on each call, so no state leaks from one table row to the next.
    // Pins beyond the end of the list stay unwired, which is how the tests reach a component's
    // defaults.
    auto c = NewObject<C>();
    StepRunner r(*c);
    int i = 0;
    for (const In& in : ins) {
        if (in.kind == In::Text)
            r.SetText(i, in.text);
        else if (in.kind == In::Num)
            r.Set(i, in.num);
        // Counts open inputs too, so that an O() in the middle keeps the later entries on their
        // own pins.
        ++i;
    }
    r.Step();
    // Text and number are copied into a separate pin because the component is destroyed on return.
    TBauteilPin pin;
    pin.Text = r.OutText(out);
    pin.Value = r.Out(out);
    return pin;
}
template <class C> AnsiString TextOf(std::initializer_list<In> ins, int out = 0)
{
    return StepOnce<C>(ins, out).Text;
}
template <class C> Extended ValueOf(std::initializer_list<In> ins, int out = 0)
{
    return StepOnce<C>(ins, out).Value;
}

TEST(TextFunctions, PositionRulesOfCopyDeleteInsertAndIndex)
{
    struct Case {
        const char* what;
        AnsiString got, want;
    };
    // The components run while this table is being built; the loop below only compares. The
    // functions differ at position 0: copy treats it as 1, delete changes nothing, insert puts the
    // text in front and index gives an empty text. Counts running past the end are cut off:
    // copying 10 bytes from position 6 of "abcdef" yields "f".
    const Case cases[] = {
        {"copy P0 acts as 1", TextOf<TBTStrCopy>({T("abcdef"), N(0), N(3)}), "abc"},
        {"copy past the end", TextOf<TBTStrCopy>({T("abcdef"), N(7), N(3)}), ""},
        {"copy runs out", TextOf<TBTStrCopy>({T("abcdef"), N(6), N(10)}), "f"},
        {"copy N0", TextOf<TBTStrCopy>({T("abcdef"), N(2), N(0)}), ""},
        {"copy of empty", TextOf<TBTStrCopy>({T(""), N(0), N(3)}), ""},
        {"delete P0 keeps", TextOf<TBTStrDelete>({T("abcdef"), N(0), N(3)}), "abcdef"},
        {"delete middle", TextOf<TBTStrDelete>({T("abcdef"), N(2), N(2)}), "adef"},
        {"delete to end", TextOf<TBTStrDelete>({T("abcdef"), N(5), N(99)}), "abcd"},
        {"delete beyond", TextOf<TBTStrDelete>({T("abc"), N(4), N(1)}), "abc"},
        {"insert at 0", TextOf<TBTStrInsert>({T("abc"), T("X"), N(0)}), "Xabc"},
        {"insert at 4", TextOf<TBTStrInsert>({T("abc"), T("X"), N(4)}), "abcX"},
        {"insert at 99", TextOf<TBTStrInsert>({T("abc"), T("X"), N(99)}), "abcX"},
        {"insert at 2", TextOf<TBTStrInsert>({T("abc"), T("X"), N(2)}), "aXbc"},
        {"index 0", TextOf<TBTStrIndex>({T("abc"), N(0)}), ""},
        {"index 4", TextOf<TBTStrIndex>({T("abc"), N(4)}), ""},
        {"index 3", TextOf<TBTStrIndex>({T("abc"), N(3)}), "c"},
        {"index 2.5 rounds to even", TextOf<TBTStrIndex>({T("abc"), N(2.5)}), "b"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(k.got, k.want) << k.what;
}

TEST(TextFunctions, ReplaceSearchesFromTheLeftAndResumesAfterTheInsertedText)
{
    struct Case {
        AnsiString s, from, to;
        In all, cs;
        AnsiString want;
    };
    // The columns all and cs wire inputs 3 and 4. With all low only the first match goes: "aXbxc"
    // becomes "a-bxc" when case is ignored, since X matches first. An empty search text leaves the
    // source as it is.
    const Case cases[] = {
        {"aXbxc", "x", "-", H(), H(), "aXb-c"},
        {"aXbxc", "x", "-", H(), L(), "a-b-c"},
        {"aXbxc", "x", "-", L(), L(), "a-bxc"},
        {"aaa", "a", "aa", H(), H(), "aaaaaa"}, // a replacement never takes part in a later match
        {"abab", "ab", "", H(), H(), ""},
        {"abc", "", "X", H(), H(), "abc"},
        {"", "a", "X", H(), H(), ""},
        {"xxx", "x", "y", O(), O(), "yyy"}, // open switches read HIGH: all, case-sensitive
        // The locale's upper-case mapping finds accented letters; the copied text keeps its case.
        {"\xE9t\xC9", "\xE9", "e", H(), L(), "ete"},
        {"Abc", "B", "_", H(), L(), "A_c"},
    };
    for (const Case& k : cases) {
        auto c = NewObject<TBTStrReplace>();
        StepRunner r(*c);
        r.SetText(0, k.s);
        r.SetText(1, k.from);
        r.SetText(2, k.to);
        // An open switch is left unset instead of being given a level, so the "xxx" row really
        // tests the default.
        if (k.all.kind == In::Num)
            r.Set(3, k.all.num);
        if (k.cs.kind == In::Num)
            r.Set(4, k.cs.num);
        r.Step();
        EXPECT_EQ(r.OutText(0), k.want) << k.s << " " << k.from;
    }
}

TEST(TextFunctions, CompareByUnsignedBytesAndExactlyOneOutputHigh)
{
    struct Case {
        AnsiString a, b;
        int high; // 0 A>B, 1 A=B, 2 A<B
    };
    // "\xE9" against "z" pins the unsigned order: 233 is above 122, while as a signed char it
    // would be -23 and sort below. A text that is a prefix of the other is the smaller one.
    const Case cases[] = {
        {"abc", "abd", 2}, {"abc", "ABC", 0}, {"", "", 1}, {"ab", "abc", 2}, {"\xE9", "z", 0},
    };
    for (const Case& k : cases) {
        auto c = NewObject<TBTStrCompare>();
        StepRunner r(*c);
        r.SetText(0, k.a);
        r.SetText(1, k.b);
        r.Step();
        // All three outputs are checked, so a second one going high fails as well.
        for (int o = 0; o < 3; ++o)
            EXPECT_EQ(r.OutLogic(o), o == k.high) << k.a << " vs " << k.b << " output " << o;
    }
}

TEST(TextFunctions, PositionLengthTrimCaseAndJoin)
{
    // The first match counts, at position 2 and not 5. A result of 0 means not found, which also
    // covers an empty search text.
    EXPECT_EQ(ValueOf<TBTStrPos>({T("abcabc"), T("bc")}), 2);
    EXPECT_EQ(ValueOf<TBTStrPos>({T("abcabc"), T("BC")}), 0);
    EXPECT_EQ(ValueOf<TBTStrPos>({T("abcabc"), T("")}), 0);
    EXPECT_EQ(ValueOf<TBTStrLength>({T("\xE4\xF6\xFC")}), 3); // bytes, not characters
    EXPECT_EQ(ValueOf<TBTStrLength>({O()}), 0);

    EXPECT_EQ(TextOf<TBTStrTrim>({T(" \t a b \r\n")}), "a b");
    // Input 1 switches trimming at the front, input 2 at the end; unwired, both are on. A text of
    // blanks alone becomes empty with either one.
    EXPECT_EQ(TextOf<TBTStrTrim>({T("  a  "), H(), L()}), "a  ");
    EXPECT_EQ(TextOf<TBTStrTrim>({T("  a  "), L(), H()}), "  a");
    EXPECT_EQ(TextOf<TBTStrTrim>({T("   "), H(), L()}), "");
    EXPECT_EQ(TextOf<TBTStrTrim>({T("   "), L(), H()}), "");
    // The explicit length is needed because a C string would end at the zero byte, which is
    // trimmed like a blank.
    EXPECT_EQ(TextOf<TBTStrTrim>({T(AnsiString("\0x", 2))}), "x");

    // Only the letters a to z change here, unlike the case-blind search in TBTStrReplace, which
    // does pair accented letters.
    EXPECT_EQ(TextOf<TBTStrUpper>({T("abc\xE4\xC4Z")}), "ABC\xE4\xC4Z"); // umlauts stay
    EXPECT_EQ(TextOf<TBTStrUpper>({T("ABC\xE4\xC4z"), L()}), "abc\xE4\xC4z");

    auto plus = NewObject<TBTStrPlus>();
    plus->SetInputCount(3);
    EXPECT_EQ(plus->Inputs[2]->Name, "$3");
    StepRunner r(*plus);
    r.SetText(0, "ab");
    r.SetText(2, "cd");
    r.Set(1, 0); // a number source reads as its text
    r.Step();
    EXPECT_EQ(r.OutText(0), "ab0cd");
    // An open input adds nothing to the joined text, whereas the number 0 before it added "0".
    r.Open(1);
    r.Step();
    EXPECT_EQ(r.OutText(0), "abcd");
}

TEST(TextConversions, NumbersAndCharacterCodes)
{
    EXPECT_EQ(ValueOf<TBT_Str_Value>({T("$FF")}), 255);
    EXPECT_EQ(ValueOf<TBT_Str_Value>({T("%101")}), 5);
    EXPECT_EQ(ValueOf<TBT_Str_Value>({T("xTRUEx")}), 5);

    EXPECT_EQ(TextOf<TBTStrChr>({N(65)}), "A");
    // Codes above 255 wrap to the low byte, 321 - 256 = 65, but negative ones become 0 rather than
    // wrapping to 251.
    EXPECT_EQ(TextOf<TBTStrChr>({N(321)}), "A");
    EXPECT_EQ(TextOf<TBTStrChr>({N(-5)}), AnsiString(1, '\0'));
    // Halves round to the even neighbour: 65.5 gives 66, "B", and 64.5 gives 64, "@".
    EXPECT_EQ(TextOf<TBTStrChr>({N(65.5)}), "B");
    EXPECT_EQ(TextOf<TBTStrChr>({N(64.5)}), "@");

    EXPECT_EQ(ValueOf<TBTStrASCII>({T("")}), 0);
    // Only the first byte counts, read as unsigned; an empty text gives 0.
    EXPECT_EQ(ValueOf<TBTStrASCII>({T("\xE9x")}), 0xE9);
    EXPECT_EQ(ValueOf<TBTStrASCII>({T("A")}), 65);
}

TEST(TextConversions, ConstantFeedsTextNumberAndLogicInputs)
{
    auto c = NewObject<TBT_Str_Fest>();
    c->Text = "3.5";
    // There is no step in this part: ResetRun alone must put the constant on the output, both as
    // text and as the number parsed from it.
    c->ResetRun();
    EXPECT_EQ(c->Outputs[0]->Text, "3.5");
    EXPECT_EQ(c->Outputs[0]->Value, 3.5L);
    EXPECT_GE(c->Outputs[0]->Value, kThreshold);
    // Cuts the info text at its last carriage return, so only the closing line with the value is
    // compared.
    EXPECT_EQ(c->GetInfoText().substr(c->GetInfoText().rfind('\r')), "\r= \"3.5\"");
    EXPECT_EQ(c->Outputs[0]->Name, "$");
    EXPECT_EQ(c->ShortName, "$CNST");
    EXPECT_EQ(c->GetLabel(), "$Const");
    EXPECT_EQ(c->HelpContext, 35010);

    auto f = NewObject<TBTStrFormat>();
    f->Format.KindBits = fkHexadecimal;
    StepRunner r(*f);
    r.Set(0, 255);
    r.Step();
    EXPECT_EQ(r.OutText(0), f->Format.FormatValue(255));
    // The number output is the formatted text read back, not the input passed through, so it must
    // agree with whatever the format leaves of the value.
    EXPECT_EQ(r.Out(0), StrToValue(r.OutText(0)));
}

} // namespace
} // namespace mx
