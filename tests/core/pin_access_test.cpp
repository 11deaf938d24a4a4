/*
 * Checks how component pins turn stored values into logic, level, analog, word and text reads, and
 * how writes combine when two outputs lie on one net. The reading cases bind a reader's input to a
 * driver's output, put a value in through a write method or straight into the pin, and compare
 * what comes back. Cases with a shared net call share() before the first write, because the writes
 * themselves do the combining. The last case leaves components aside and compares the bytes of a
 * bare pin slot.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/component.h"
#include "core/numtext.h"
#include "support/test_components.h"

using namespace mx;
using mx::test::TestComponent;

namespace {

struct Bench {
    std::unique_ptr<TestComponent> driverA = NewObject<TestComponent>();
    std::unique_ptr<TestComponent> driverB = NewObject<TestComponent>();
    std::unique_ptr<TestComponent> reader = NewObject<TestComponent>();

    // Puts both drivers' outputs on one net, as the run preparation does.
    void share()
    {
        TBauteilPin* a = driverA->Outputs[0];
        TBauteilPin* b = driverB->Outputs[0];
        // Each list holds the pin itself as well as its partner, so a write through either pin
        // reaches both values.
        a->Shorted = {a, b};
        b->Shorted = {a, b};
    }
};

} // namespace

TEST(PinAccess, UnconnectedInputs)
{
    auto c = NewObject<TestComponent>();
    // An input without a source reads as high: logic true and level 5.0, while the analog read
    // gives 0 and the text read nothing. Inversion below turns this default round too.
    EXPECT_TRUE(c->ReadInputLogic(0));
    EXPECT_EQ(c->ReadInputLevel(0), 5.0L);
    EXPECT_EQ(c->ReadInputAnalog(0), 0.0L);
    EXPECT_EQ(c->ReadInputString(0), "");
    c->Inputs[0]->Inverted = true;
    EXPECT_FALSE(c->ReadInputLogic(0));
    EXPECT_EQ(c->ReadInputLevel(0), 0.0L);
}

TEST(PinAccess, TextSourceIsParsed)
{
    Bench b;
    b.driverA->Outputs[0]->Name = "$A";
    b.driverA->WriteOutputString(0, "12.5");
    b.reader->Inputs[0]->BindSource(b.driverA->Outputs[0]);
    EXPECT_EQ(b.reader->ReadInputAnalog(0), 12.5L);
    EXPECT_TRUE(b.reader->ReadInputLogic(0));
    EXPECT_EQ(b.reader->ReadInputString(0), "12.5");
}

TEST(PinAccess, NumberSourceReadAsText)
{
    Bench b;
    b.driverA->WriteOutputAnalog(0, 3.25L);
    b.reader->Inputs[0]->BindSource(b.driverA->Outputs[0]);
    // The number becomes text with the user's decimal separator, so a fixed "3.25" would fail
    // where that is a comma.
    EXPECT_EQ(b.reader->ReadInputString(0), LocalizeDecimalSeparator("3.25")); // a user text
}

TEST(PinAccess, ThresholdAndInversion)
{
    Bench b;
    b.reader->Inputs[0]->BindSource(b.driverA->Outputs[0]);
    struct Case {
        Extended value;
        bool inverted;
        bool logic;
        Extended level;
        Extended analog;
    };
    // High starts at exactly 2.5, and an uninverted level passes through unchanged. Inverted, the
    // level snaps to 5.0 or 0.0 and treats the threshold differently: 2.5 gives logic false but
    // level 5.0, while 3.0 gives false and 0.0.
    const Case cases[] = {
        {2.5L, false, true, 2.5L, 2.5L},  {2.49L, false, false, 2.49L, 2.49L},
        {2.5L, true, false, 5.0L, -2.5L}, {3.0L, true, false, 0.0L, -3.0L},
        {0.0L, true, true, 5.0L, -0.0L},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << double(c.value) << (c.inverted ? " inverted" : ""));
        b.driverA->Outputs[0]->Value = c.value;
        b.reader->Inputs[0]->Inverted = c.inverted;
        EXPECT_EQ(b.reader->ReadInputLogic(0), c.logic);
        EXPECT_EQ(b.reader->ReadInputLevel(0), c.level);
        EXPECT_EQ(b.reader->ReadInputAnalog(0), c.analog);
    }
}

TEST(PinAccess, ReadInputWordClampsThenRoundsToEven)
{
    Bench b;
    b.reader->Inputs[0]->BindSource(b.driverA->Outputs[0]);
    // Values are held to 0..65535 and halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
    // NaN has no order to clamp by and must give 0.
    const std::pair<Extended, int> cases[] = {{70000, 65535}, {-3, 0}, {2.5L, 2}, {3.5L, 4}, {NAN, 0}, {65535.4L, 65535}};
    for (auto [v, w] : cases) {
        b.driverA->Outputs[0]->Value = v;
        EXPECT_EQ(b.reader->ReadInputWord(0), w) << double(v);
    }
}

TEST(PinAccess, WiredOrOnSharedNet)
{
    Bench b;
    b.share();
    b.reader->Inputs[0]->BindSource(b.driverB->Outputs[0]);
    b.driverA->WriteOutputLogic(0, true);
    b.driverB->WriteOutputLogic(0, false);
    // The low written last by driver B must not pull the net down while A still drives high; the
    // net falls only once A goes low as well.
    EXPECT_EQ(b.driverA->Outputs[0]->Value, 5.0L);
    EXPECT_EQ(b.driverB->Outputs[0]->Value, 5.0L);
    EXPECT_TRUE(b.reader->ReadInputLogic(0));
    b.driverA->WriteOutputLogic(0, false);
    EXPECT_FALSE(b.reader->ReadInputLogic(0));
}

TEST(PinAccess, SharedContributionOfExactlyThresholdIsLow)
{
    Bench b;
    b.share();
    b.driverA->WriteOutputAnalog(0, 2.5L); // a drive of 2.5 through the analog road
    b.driverB->WriteOutputLogic(0, false); // the logic combination needs a drive above 2.5
    EXPECT_EQ(b.driverB->Outputs[0]->Value, 0.0L);
}

TEST(PinAccess, AnalogSumOnSharedNet)
{
    Bench b;
    b.share();
    b.reader->Inputs[0]->BindSource(b.driverA->Outputs[0]);
    b.driverA->WriteOutputAnalog(0, 3);
    b.driverB->WriteOutputAnalog(0, 4);
    // The contributions add up: 3 + 4 = 7. The level write of 1 then replaces B's 4, giving 3 + 1
    // = 4, so a pin must remember its own drive apart from the sum.
    EXPECT_EQ(b.reader->ReadInputAnalog(0), 7.0L);
    b.driverB->WriteOutputLevel(0, 1);
    EXPECT_EQ(b.reader->ReadInputAnalog(0), 4.0L);
}

TEST(PinAccess, OutputInversion)
{
    auto c = NewObject<TestComponent>();
    c->Outputs[0]->Inverted = true;
    // Inverted level writes swap 5.0 and 0.0, but a value between them changes sign instead, as
    // 3.0 does to -3.0.
    const std::pair<Extended, Extended> level[] = {{5.0L, 0.0L}, {0.0L, 5.0L}, {3.0L, -3.0L}};
    for (auto [in, out] : level) {
        c->WriteOutputLevel(0, in);
        EXPECT_EQ(c->Outputs[0]->Value, out);
    }
    c->WriteOutputLogic(0, true);
    EXPECT_EQ(c->Outputs[0]->Value, 0.0L);
    c->WriteOutputAnalog(0, 2);
    EXPECT_EQ(c->Outputs[0]->Value, -2.0L);
    // Text writes ignore inversion.
    c->WriteOutputString(0, "7");
    EXPECT_EQ(c->Outputs[0]->Value, 7.0L);
}

// The table writes logic levels as integer stores: they must give the very bytes of 5.0 and 0.0, and the
// level beside them, whatever the slot held before.
TEST(PinAccess, LogicSlotWritesAreTheExactValues)
{
    for (Extended before : {Extended(-1.5L), Extended(1e300L), Extended(5.0L)}) {
        for (bool high : {true, false}) {
            PinSlot slot, expected;
            slot.Set(before);
            slot.SetLogic(high);
            expected.Set(high ? kHigh : kLow);
            // Only the ten bytes of the x87 extended value are compared, since the padding behind
            // them in a long double may hold anything.
            EXPECT_EQ(std::memcmp(&slot.Value, &expected.Value, 10), 0) << double(before) << " " << high;
            EXPECT_EQ(slot.Level(), high);
        }
    }
}
