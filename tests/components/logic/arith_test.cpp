/*
 * Drives the adders, comparators, bus driver and address decoder through StepRunner: a test puts
 * levels on numbered inputs, runs a step and reads the outputs by index. Operands go in lowest bit
 * first, while the adders and the bus driver list their data outputs highest bit first, so reading
 * a result back reverses the index. Settings are changed through FakePage, whose callback plays
 * the user and returns the button pressed. Saved state is checked by writing a record, loading it
 * into a new object and comparing the bytes written again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/logic/bt_arith.h"
#include "core/hex_text.h"
#include "components/logic/logic_test_util.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "support/step_runner.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// Sets `bits` inputs from `first` to the bits of `value`.
void SetNumber(StepRunner& run, int first, int bits, unsigned value)
{
    // Bit i lands on input first + i, so `first` takes the lowest bit: 5 over four bits gives
    // HIGH, LOW, HIGH, LOW. Bits of `value` from position `bits` up are dropped silently.
    for (int i = 0; i < bits; ++i)
        run.SetLogic(first + i, ((value >> i) & 1u) != 0);
}

} // namespace

// ---- adders
// ---------------------------------------------------------------------------------------------------

TEST(Adders, ShapeAndNames)
{
    auto a2 = NewObject<TBTADD2>();
    EXPECT_EQ(a2->ShortName, "2ADD");
    EXPECT_EQ(a2->HelpContext, 18375);
    // The carry input follows both operands, at index 2 * bits, which is 4 here. The outputs start
    // with the carry out and then run down from the highest sum bit, so S0 is last.
    EXPECT_EQ(a2->Inputs[4]->Name, "C0");
    EXPECT_EQ(a2->Outputs[0]->Name, "C2");
    EXPECT_EQ(a2->Outputs[2]->Name, "S0");
    auto a8 = NewObject<TBTADD8>();
    // Two operands of 8 bits and the carry input make 17.
    EXPECT_EQ(a8->InputCount, 17);
    EXPECT_EQ(a8->Inputs[8]->Name, "B0");
    EXPECT_EQ(a8->Outputs[0]->Name, "C8");
    EXPECT_EQ(a8->Outputs[1]->Name, "S7");
    // The display name is looked up while French is active, and the carriage return belongs to the
    // expected text.
    ScopedLanguage fr(kFrench);
    EXPECT_EQ(NewObject<TBTADD4>()->GetDisplayName(), "Additionneur\rcomplet 4 bits");
}

TEST(Adders, Sums)
{
    struct Case {
        int bits;
        unsigned a, b;
        bool carryIn;
        unsigned expected; // carry in bit `bits`
    };
    const Case cases[] = {
        {2, 2, 2, false, 4},   {2, 3, 3, true, 7},        {2, 1, 2, false, 3},    {4, 9, 7, false, 16},
        {4, 15, 15, true, 31}, {8, 200, 100, false, 300}, {8, 255, 0, true, 256}, {8, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        // The three widths share a base class, so one pointer can hold them all. A width other
        // than 2 or 4 falls through to the 8-bit adder, which matters when adding rows to the
        // table.
        std::unique_ptr<TBTAdderBase> adder;
        if (c.bits == 2)
            adder = NewObject<TBTADD2>();
        else if (c.bits == 4)
            adder = NewObject<TBTADD4>();
        else
            adder = NewObject<TBTADD8>();
        StepRunner run(*adder);
        // Operand A fills inputs 0 to bits - 1, B the next `bits` inputs, and the carry input
        // comes last.
        SetNumber(run, 0, c.bits, c.a);
        SetNumber(run, c.bits, c.bits, c.b);
        run.SetLogic(2 * c.bits, c.carryIn);
        run.Step();
        // The carry out weighs 2 to the power of `bits`. For 9 + 7 on four bits the sum outputs
        // are all LOW and the carry alone gives 16.
        unsigned got = run.OutLogic(0) ? 1u << c.bits : 0u;
        // Sum bit i sits on output bits - i, because output 0 is the carry: with four bits, S3 is
        // output 1 and S0 is output 4.
        for (int i = 0; i < c.bits; ++i)
            if (run.OutLogic(c.bits - i))
                got |= 1u << i;
        EXPECT_EQ(got, c.expected) << c.a << "+" << c.b;
    }
}

TEST(Adders, OpenInputsAddToAllOnesAndResetClears)
{
    // No input is driven, and open inputs read HIGH, so the adder computes 15 + 15 + 1 = 31, which
    // sets the carry and all four sum bits.
    auto a4 = NewObject<TBTADD4>();
    StepRunner run(*a4);
    run.Step();
    for (int j = 0; j < 5; ++j)
        EXPECT_TRUE(run.OutLogic(j));
    // Reset must pull the outputs LOW by itself; no step follows that could rewrite them.
    run.Reset();
    for (int j = 0; j < 5; ++j)
        EXPECT_FALSE(run.OutLogic(j));
}

// ---- comparators
// ----------------------------------------------------------------------------------------------

TEST(Comparators, MagnitudeAndCascade)
{
    // The outputs are addressed by the component's own constants, since their order differs from
    // that of the cascade inputs.
    enum {
        EQ = TBTComparatorBase::kOutEqual,
        GT = TBTComparatorBase::kOutGreater,
        LT = TBTComparatorBase::kOutLess
    };
    struct Case {
        unsigned a, b;
        int less, greater, equal; // cascade inputs: 1, 0 or -1 (open)
        bool eq, gt, lt;
    };
    // Cascade inputs count only when A equals B: 9 against 5 with all three HIGH still reports
    // just "A>B". On a tie "A=B" has priority, then "A>B", then "A<B", and with none of them HIGH
    // the result is equal.
    const Case cases[] = {
        {3, 5, 0, 0, 0, false, false, true},    {9, 5, 1, 1, 1, false, true, false},
        {7, 7, 0, 0, 0, true, false, false},    // equal, no cascade
        {7, 7, -1, -1, -1, true, false, false}, // equal, open cascade reads HIGH: "A=B" wins
        {7, 7, 1, 1, 0, false, true, false},    // "A>B" beats "A<B"
        {7, 7, 1, 0, 0, false, false, true},    {7, 7, 0, 1, 0, false, true, false},
        {7, 7, 0, 1, 1, true, false, false},
    };
    for (const Case& c : cases) {
        auto cmp = NewObject<TBTVGL4>();
        StepRunner run(*cmp);
        SetNumber(run, 0, 4, c.a);
        SetNumber(run, 4, 4, c.b);
        // The array order has to match the pins after the operands: input 8 is "A<B", 9 is "A>B"
        // and 10 is "A=B".
        const int cascade[3] = {c.less, c.greater, c.equal};
        for (int k = 0; k < 3; ++k) {
            // Open and LOW need separate handling because an open cascade input reads HIGH;
            // driving LOW for -1 would turn the open row into a repeat of the row without cascade.
            if (cascade[k] < 0)
                run.Open(8 + k);
            else
                run.SetLogic(8 + k, cascade[k] == 1);
        }
        run.Step();
        EXPECT_EQ(run.OutLogic(EQ), c.eq) << c.a << " " << c.b << " " << c.less << c.greater << c.equal;
        EXPECT_EQ(run.OutLogic(GT), c.gt) << c.a << " " << c.b << " " << c.less << c.greater << c.equal;
        EXPECT_EQ(run.OutLogic(LT), c.lt) << c.a << " " << c.b << " " << c.less << c.greater << c.equal;
    }
}

TEST(Comparators, EightBitsNamesAndPrefixByLanguage)
{
    auto cmp = NewObject<TBTVGL8>();
    EXPECT_EQ(cmp->ShortName, "VGL");
    EXPECT_EQ(cmp->HelpContext, 18380);
    EXPECT_EQ(cmp->InputCount, 19);
    EXPECT_EQ(cmp->Inputs[16]->Name, "A<B");
    EXPECT_EQ(cmp->Inputs[18]->Name, "A=B");
    EXPECT_EQ(cmp->Outputs[0]->Name, "A=B");
    EXPECT_EQ(cmp->Outputs[2]->Name, "A<B");
    // 200 and 201 differ in bit 0 alone, so this fails if the lowest bit is lost. The cascade
    // inputs can stay untouched because the operands differ.
    StepRunner run(*cmp);
    SetNumber(run, 0, 8, 200);
    SetNumber(run, 8, 8, 201);
    run.Step();
    EXPECT_TRUE(run.OutLogic(2));
    ScopedLanguage en(kEnglish);
    EXPECT_EQ(NewObject<TBTVGL4>()->ShortName, "CMP");
    EXPECT_EQ(cmp->ShortName, "VGL"); // fixed at creation
}

// ---- bus driver
// -----------------------------------------------------------------------------------------------

TEST(BusDriver, PassesWhenEnabledAndAddsNothingWhenDisabled)
{
    auto bus = NewObject<TBTBustreiber>();
    EXPECT_EQ(bus->ShortName, "DBus");
    // Eight data inputs come first and the enable input last.
    EXPECT_EQ(bus->InputCount, 9);
    EXPECT_EQ(bus->Inputs[8]->Name, "EN");
    EXPECT_EQ(bus->Outputs[0]->Name, "D7");
    EXPECT_EQ(bus->Outputs[7]->Name, "D0");
    // D0 is inverted from the start so that the same pin shows both cases: inversion applied while
    // enabled, and bypassed while disabled.
    bus->Outputs[7]->Inverted = true;
    StepRunner run(*bus);
    // The pattern sets D7, D2 and D0. Input n feeds output 7 - n, so these appear on outputs 0, 5
    // and 7.
    SetNumber(run, 0, 8, 0b10000101);
    run.SetLogic(8, true);
    run.Step();
    EXPECT_TRUE(run.OutLogic(0));  // D7
    EXPECT_FALSE(run.OutLogic(1)); // D6
    EXPECT_EQ(run.Out(7), kLow);   // D0 HIGH on an inverted output
    EXPECT_EQ(run.Out(5), kHigh);  // D2
    // A disabled driver has to contribute exactly zero. If it merely wrote LOW through the normal
    // path, the inverted D0 would go HIGH and disturb a shared bus.
    run.SetLogic(8, false);
    run.Step();
    for (int j = 0; j < 8; ++j)
        EXPECT_EQ(run.Out(j), 0.0L) << j; // the inverted one too
    // A leftover value is planted by hand so that Reset has something to clear.
    bus->Outputs[3]->Value = 5;
    run.Reset();
    EXPECT_EQ(run.Out(3), 0.0L);
    EXPECT_EQ(run.Out(7), 0.0L);
}

TEST(BusDriver, PageChangesTheChannelCount)
{
    BuildTranslationTable();
    auto bus = NewObject<TBTBustreiber>();
    int start = -1;
    {
        // The callback receives the finished page, edits its rows and returns the result of the
        // dialog. The surrounding braces end this fake before the next one is set up.
        FakePage fake([&](TPropPage& page) {
            auto* combo = static_cast<TComboProp*>(page.RowList.at(0).get());
            start = combo->ItemIndex;
            EXPECT_EQ(combo->Items, (std::vector<AnsiString>{"2", "4", "8", "16"}));
            EXPECT_EQ(combo->RowCaption, "Kan\xE4le");
            combo->ItemIndex = 3;
            return kPropOk;
        });
        bus->EditProperties();
        EXPECT_EQ(fake.rows, 1);
    }
    // Index 2 stands for "8", the count of a new driver. Choosing index 3 gives 16 channels, hence
    // 17 inputs with EN moved to index 16.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(bus->InputCount, 17);
    EXPECT_EQ(bus->OutputCount, 16);
    EXPECT_EQ(bus->Inputs[16]->Name, "EN");
    EXPECT_EQ(bus->Outputs[0]->Name, "D15");
    {
        FakePage fake([&](TPropPage& page) {
            start = static_cast<TComboProp*>(page.RowList.at(0).get())->ItemIndex;
            static_cast<TComboProp*>(page.RowList.at(0).get())->ItemIndex = 0;
            return kPropCancel;
        });
        bus->EditProperties();
    }
    // The page opened on the current 16 channels, and the choice of "2" was dropped with Cancel.
    EXPECT_EQ(start, 3);
    EXPECT_EQ(bus->OutputCount, 16);

    // The channel count comes back from the pin counts of the record.
    const QByteArray bytes = Record(*bus);
    auto back = Load<TBTBustreiber>(bytes);
    EXPECT_EQ(back->ChannelCount(), 16);
    EXPECT_EQ(back->Outputs[15]->Name, "D0");
    EXPECT_EQ(Record(*back), bytes);

    // Counts that do not fit together (7 channels need 8 inputs) are refused naming the input count.
    BuildTranslationTable();
    // A plain test component serves as carrier for pin counts that the driver itself would not
    // produce.
    auto odd = NewObject<TestComponent>();
    odd->SetInputCount(3);
    odd->SetOutputCount(7);
    EXPECT_EQ(LoadRefusal<TBTBustreiber>(Record(*odd)), std::string(kInvalidPropertyValue) + ": Eingänge = 3");
}

// ---- address decoder
// ------------------------------------------------------------------------------------------

TEST(HexToWordText, LastFourCharacters)
{
    struct Row {
        const char* text;
        unsigned value;
    };
    // Just the last four characters count, and one that is no hex digit stands for 0 in its place.
    // "12345" loses its first digit and gives 0x2345; "x1Z2" reads as 0, 1, 0, 2 and gives 0x102.
    // Lower case is accepted and short or empty text is fine.
    for (const Row& r :
         {Row{"", 0}, Row{"0010", 0x10}, Row{"001f", 0x1F}, Row{"FFFF", 0xFFFF}, Row{"12345", 0x2345},
          Row{"G0", 0}, Row{"1G", 0x10}, Row{"x1Z2", 0x102}, Row{"abcdef", 0xCDEF}, Row{"  7", 7}})
        EXPECT_EQ(HexToWord(r.text), r.value) << r.text;
}

TEST(AddressDecoder, RangeSelectsAddresses)
{
    auto dec = NewObject<TBTAdressdekoder>();
    EXPECT_EQ(dec->ShortName, "ADEC");
    EXPECT_EQ(dec->HelpContext, 18365);
    EXPECT_EQ(dec->InputCount, 8);
    EXPECT_EQ(dec->Inputs[7]->Name, "A7");
    EXPECT_EQ(dec->Outputs[0]->Name, "CS");
    dec->Low = 0x10;
    dec->High = 0x1F;
    StepRunner run(*dec);
    // The addresses straddle both ends, 15 and 16 as well as 31 and 32, because Low and High
    // themselves belong to the range.
    for (unsigned a : {0u, 15u, 16u, 20u, 31u, 32u, 255u}) {
        SetNumber(run, 0, 8, a);
        run.Step();
        EXPECT_EQ(run.OutLogic(0), a >= 16 && a <= 31) << a;
    }
    // The range is changed without a reset in between, so the decoder has to use the new bounds
    // from the next step on.
    dec->Low = 0x20;
    dec->High = 0x10; // low above high never selects
    for (unsigned a : {0x10u, 0x18u, 0x20u}) {
        SetNumber(run, 0, 8, a);
        run.Step();
        EXPECT_FALSE(run.OutLogic(0)) << a;
    }
}

TEST(AddressDecoder, RecordHasTwoRawLittleEndianWords)
{
    auto dec = NewObject<TBTAdressdekoder>();
    // Four address inputs reach no further than 15, yet the larger bounds below must be stored
    // whole, not cut to the input count.
    dec->SetInputCount(4);
    dec->Low = 0x1234;
    dec->High = 0xA0B0C0D0;
    const QByteArray bytes = Record(*dec);
    ASSERT_GE(bytes.size(), 8);
    // Each bound takes four bytes, lowest first, at the very end of the record: 0x1234 becomes 34
    // 12 00 00, followed by High.
    EXPECT_EQ(bytes.right(8).toHex(), QByteArray("34120000d0c0b0a0"));

    qint64 consumed = 0;
    auto back = Load<TBTAdressdekoder>(bytes, 46, &consumed);
    // Loading has to use up the record exactly; a difference would mean that reading and writing
    // disagree about its layout.
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(back->Low, 0x1234u);
    EXPECT_EQ(back->High, 0xA0B0C0D0u);
    EXPECT_EQ(back->InputCount, 4);
    EXPECT_EQ(back->Inputs[3]->Name, "A3");
    EXPECT_EQ(Record(*back), bytes);

    // Without a plain component record before them the bytes are exactly those of the base record plus 8.
    auto plain = NewObject<TestComponent>();
    plain->SetInputCount(4);
    plain->SetOutputCount(1);
    // The label is part of the record, so both components need the same one for the sizes to
    // differ by the two bounds alone.
    plain->SetLabel(dec->GetLabel());
    EXPECT_EQ(bytes.size(), Record(*plain).size() + 8);

    // A truncated record is a read error, not a crash.
    EXPECT_THROW(Load<TBTAdressdekoder>(bytes.left(bytes.size() - 3)), EStreamError);
}

TEST(AddressDecoder, InfoTextShowsTheRange)
{
    auto dec = NewObject<TBTAdressdekoder>();
    dec->SetNumber(2);
    dec->Low = 0xAB;
    dec->High = 0xFFFF;
    const AnsiString info = dec->GetInfoText();
    // The range is the text after the last carriage return, with each bound padded to four hex
    // digits.
    EXPECT_EQ(info.substr(info.rfind('\r') + 1), "h00AB - hFFFF");
    EXPECT_EQ(info.substr(0, 6), "ADEC 2");
}

TEST(AddressDecoder, PageEditsCountAndRange)
{
    BuildTranslationTable();
    // The rows on the page depend on this global run state, so it is set explicitly before the
    // first page opens.
    SetRunActive(false);
    auto dec = NewObject<TBTAdressdekoder>();
    dec->Low = 0x10;
    dec->High = 0x1F;
    {
        FakePage fake([](TPropPage& page) {
            EXPECT_EQ(page.RowList.size(), 5u); // count, range, options heading, name, run-time flag
            auto* combo = static_cast<TComboProp*>(page.RowList.at(0).get());
            EXPECT_EQ(combo->ItemIndex, 2);
            // Index 2 was the count of 8 inputs; index 3 selects 16.
            combo->ItemIndex = 3;
            auto* range = static_cast<TRangeProp*>(page.RowList.at(1).get());
            EXPECT_EQ(range->RowCaption, "Adressbereich [hex]");
            EXPECT_EQ(range->Text1, "0010");
            EXPECT_EQ(range->Text2, "001F");
            // Both texts are read by the last-four-characters rule: "12345" becomes 0x2345, and
            // "g0" becomes 0 instead of being refused.
            range->Text1 = "12345";
            range->Text2 = "g0";
            return kPropOk;
        });
        EXPECT_EQ(dec->EditProperties(), kPropOk);
        EXPECT_EQ(fake.caption, dec->GetLabel());
    }
    EXPECT_EQ(dec->InputCount, 16);
    EXPECT_EQ(dec->Low, 0x2345u);
    EXPECT_EQ(dec->High, 0u);

    // During a run only the range row is offered and the count stays.
    SetRunActive(true);
    {
        FakePage fake([](TPropPage& page) {
            EXPECT_EQ(page.RowList.size(), 1u);
            // Without the count row the range moves up from row 1 to row 0. Text1 is left alone,
            // so Low is written back unchanged.
            static_cast<TRangeProp*>(page.RowList.at(0).get())->Text2 = "FF";
            return kPropOk;
        });
        dec->EditProperties();
    }
    // The run state lives outside the decoder and has to be switched back, since the next page
    // looks for the range in row 1 again.
    SetRunActive(false);
    EXPECT_EQ(dec->InputCount, 16);
    EXPECT_EQ(dec->High, 0xFFu);

    // Cancel leaves the range.
    {
        FakePage fake([](TPropPage& page) {
            static_cast<TRangeProp*>(page.RowList.at(1).get())->Text1 = "0";
            return kPropCancel;
        });
        dec->EditProperties();
    }
    EXPECT_EQ(dec->Low, 0x2345u);
}
