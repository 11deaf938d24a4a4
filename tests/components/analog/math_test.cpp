/*
 * Runs the math block through StepRunner for a table of inputs, then checks how the chosen
 * function decides the pins, the property page and the stored record. Functions are looked up by
 * their displayed name through IndexOf, so the table does not depend on index numbers; only the
 * last index, 35, and the end of the list, 36, are pinned. Outputs are preloaded before the step,
 * which separates a function that wrote a result from one that refused its input and wrote
 * nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "components/analog/bt_math.h"
#include "core/translation.h"
#include "support/device_harness.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr Extended kPi = std::numbers::pi_v<long double>;
// No row expects -777 as a result, so finding it after the step means that the output was not
// written.
constexpr Extended kKept = -777; // the output's value before the step

struct MathCase {
    const char* name;
    Extended x, y;
    Extended out0, out1; // kKept: the output keeps its value
};

// Walks the indexes upward until the empty name that ends the list, and answers -1 for a name that
// is not in it.
int IndexOf(const char* name)
{
    for (int i = 0; !MathFunctionName(i).empty(); ++i)
        if (MathFunctionName(i) == name)
            return i;
    return -1;
}

} // namespace

TEST(MathBlock, FunctionTable)
{
    // Input outside a function's domain keeps the output: 1/x at 0, ln at 0, or exp of 20000,
    // which exceeds even the extended range. A negative base needs a whole exponent, so -2 to the
    // 3rd gives -8 but -8 to 1/3 is kept. "int" rounds down (-2.5 gives -3) while "frac" cuts
    // toward zero (-0.5). "pol" puts the angle first and brings it into 0 to 2 pi: (1, -1) gives
    // -pi/4 + 2 pi. "comp" puts the smaller value first.
    const MathCase cases[] = {
        {"sin", kPi / 2, 0, 1, kKept},
        {"deg", kPi, 0, 180, kKept},
        {"rad", 180, 0, kPi, kKept},
        {"pi", 0, 0, kPi, kKept},
        {"2*pi", 0, 0, 2 * kPi, kKept},
        {"e", 0, 0, std::exp(1.0L), kKept},
        {"1/x", 0, 0, kKept, kKept},
        {"1/x", 4, 0, 0.25L, kKept},
        {"ln", -1, 0, kKept, kKept},
        {"ln", 0, 0, kKept, kKept},
        {"cotan", 0, 0, kKept, kKept},
        {"arcsin", 2, 0, kKept, kKept},
        {"rt2", -4, 0, kKept, kKept},
        {"exp", 20000, 0, kKept, kKept},
        {"lg10", 1000, 0, 3, kKept},
        {"lg2", 8, 0, 3, kKept},
        {"exp10", 3, 0, 1000, kKept},
        {"exp2", -2, 0, 0.25L, kKept},
        {"x^y", -2, 3, -8, kKept},
        {"x^y", -8, 1.0L / 3, kKept, kKept},
        {"x^y", 0, 0, 1, kKept},
        {"x^y", 0, 0.5L, 0, kKept},
        {"x^y", 0, -1, kKept, kKept},
        {"x^y", 2, 0.5L, std::sqrt(2.0L), kKept},
        {"rt", 27, 0, kKept, kKept},
        {"int", -2.5L, 0, -3, kKept},
        {"frac", -2.5L, 0, -0.5L, kKept},
        {"abs", -3, 0, 3, kKept},
        {"signum", -0.1L, 0, -1, kKept},
        {"signum", 0, 0, 0, kKept},
        {"pol", -1, 0, kPi, 1},
        {"pol", 0, -1, 3 * kPi / 2, 1},
        {"pol", 0, 0, 0, 0},
        {"pol", 1, -1, std::atan(-1.0L) + 2 * kPi, std::sqrt(2.0L)},
        {"cart", 2, 0, 0, 2},
        {"comp", 3, 1, 1, 3},
        {"comp", 1, 3, 1, 3},
    };
    for (const MathCase& mc : cases) {
        SCOPED_TRACE(mc.name);
        // A new block for each row keeps a result of the previous row from passing as this row's.
        auto c = NewObject<TBTMath>();
        const int index = IndexOf(mc.name);
        ASSERT_GE(index, 0);
        c->SetFunction(index);
        StepRunner run(*c);
        for (auto& out : c->Outputs)
            out->Value = kKept;
        // The function set above decides the pin count; "pi" has no input at all, so the row's x
        // is then ignored.
        if (c->InputCount > 0)
            run.Set(0, mc.x);
        if (c->InputCount > 1)
            run.Set(1, mc.y);
        run.Step();
        EXPECT_NEAR(double(run.Out(0)), double(mc.out0), 1e-12);
        if (c->OutputCount > 1)
            EXPECT_NEAR(double(run.Out(1)), double(mc.out1), 1e-12);
    }
    // "rt" with 27 and 3 gives 3 up to rounding.
    auto rt = NewObject<TBTMath>();
    rt->SetFunction(IndexOf("rt"));
    StepRunner run(*rt);
    run.StepWith({27, 3});
    EXPECT_NEAR(double(run.Out(0)), 3.0, 1e-15);
}

TEST(MathBlock, FunctionChoosesThePins)
{
    BuildTranslationTable();
    ScopedLanguage german(kGerman);
    auto c = NewObject<TBTMath>();
    EXPECT_EQ(c->ShortName, "MATH");
    EXPECT_EQ(c->HelpContext, 18495);
    EXPECT_EQ(c->InputCount, 1);
    EXPECT_EQ(c->Inputs[0]->Name, "x");
    EXPECT_EQ(c->Outputs[0]->Name, "y");
    // The empty name at 36 is what stops IndexOf, and it agrees with the 36 entries the combo box
    // must offer.
    EXPECT_EQ(MathFunctionName(36), "");
    EXPECT_EQ(MathFunctionName(35), "signum");

    PageRecorder pages;
    // The fill callback captures this by reference, so changing it later steers the second page as
    // well.
    int choice = IndexOf("pi");
    pages.fill = [&](TPropPage& page) {
        auto* combo = PageRecorder::Find<TComboProp>(page, "Funktion");
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->Items.size(), 36u);
        combo->ItemIndex = choice;
    };
    c->EditProperties();
    EXPECT_EQ(c->InputCount, 0);
    EXPECT_EQ(c->OutputCount, 1);
    choice = IndexOf("pol");
    c->EditProperties();
    // These stop the test on a mismatch because the lines below index the second pin of each list.
    ASSERT_EQ(c->InputCount, 2);
    ASSERT_EQ(c->OutputCount, 2);
    EXPECT_EQ(c->Inputs[1]->Name, "y");
    EXPECT_EQ(c->Outputs[0]->Name, "w");
    EXPECT_EQ(c->Outputs[1]->Name, "r");
    EXPECT_NE(c->GetInfoText().find("\rpol"), AnsiString::npos);
    c->SetFunction(IndexOf("cart"));
    c->NameInputs();
    c->NameOutputs();
    EXPECT_EQ(c->Inputs[0]->Name, "r");
    EXPECT_EQ(c->Outputs[1]->Name, "x");
}

TEST(MathBlock, RecordCarriesTheFunctionAndMustFitItsPins)
{
    auto c = NewObject<TBTMath>();
    c->SetFunction(IndexOf("comp"));
    const QByteArray bytes = RecordBytes(*c);
    auto back = LoadRecordBytes<TBTMath>(bytes);
    EXPECT_EQ(back->Function(), IndexOf("comp"));
    EXPECT_EQ(back->Outputs[1]->Name, "H");

    // A stored index the block does not have, and pin counts that do not fit the function.
    QByteArray badIndex = bytes;
    // 36 is one past the last function, the smallest index that must be refused.
    badIndex[badIndex.size() - 1] = char(36); // Integer tag 2, then the byte
    EXPECT_THROW(LoadRecordBytes<TBTMath>(badIndex), EStreamError);
    QByteArray badPins = bytes;
    // The index is valid here; the record fails because its pins are still those of "comp", which
    // has a second output.
    badPins[badPins.size() - 1] = char(IndexOf("sin"));
    EXPECT_THROW(LoadRecordBytes<TBTMath>(badPins), EStreamError);
}
