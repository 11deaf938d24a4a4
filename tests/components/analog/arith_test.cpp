/*
 * Checks the arithmetic, polynomial and constant components in three respects: the values they put
 * out in a run, their property pages and their stored records. Components come by class name from
 * the registry, which the AnalogArith fixture fills, or straight from NewObject for the constant.
 * StepRunner then feeds inputs and reads outputs, PageRecorder plays the user at a page, and
 * RecordBytes with LoadRecordBytes takes a component through its stored form. Names and captions
 * depend on the current language, so the tests that look at them set it with ScopedLanguage
 * beforehand.
 */
#include <gtest/gtest.h>

#include <limits>

#include "components/analog/analog_arith.h"
#include "components/analog/register_analog.h"
#include "core/registry.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "support/device_harness.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// Inputs by index; NaN leaves the input open.
struct ArithCase {
    const char* cls;
    std::vector<Extended> inputs;
    Extended expected;
};

// NaN can serve as the mark because no case feeds it as a real value. It has to be tested with
// std::isnan, as NaN compares unequal even to itself.
constexpr Extended kOpen = std::numeric_limits<Extended>::quiet_NaN();

// The class must be registered before this is called. Ownership moves on to a TIOBauteil pointer;
// an object of another kind gives null, which StepTable asserts against before it uses the result.
std::unique_ptr<TIOBauteil> Make(const char* cls)
{
    std::unique_ptr<TPersistent> obj = CreateObjectByName(cls);
    return std::unique_ptr<TIOBauteil>(dynamic_cast<TIOBauteil*>(obj.release()));
}

class AnalogArith : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the registration is repeated within one process and
    // has to tolerate that.
    void SetUp() override
    {
        RegisterAnalogComponents();
    }
};

} // namespace

TEST_F(AnalogArith, StepTable)
{
    // Subtraction and division apply the later inputs to the first in turn: 10 - 3 - 2 = 5 and 10
    // / 4 / 0.5 = 5. An open input counts as 0, so it makes a product 0 and a quotient 1e12, the
    // value given for a zero divisor. The polynomial with X = 2 and coefficients 1, 0, 3 gives 1 +
    // 0 * 2 + 3 * 4 = 13. A power of 1e3000 that leaves the extended range gives 1e99 instead of
    // infinity.
    const ArithCase cases[] = {
        {"TBTSub", {10, 3, 2}, 5},
        {"TBTAdd", {kOpen, kOpen, kOpen}, 0},
        {"TBTAdd", {1.5L, 2, -0.5L}, 3},
        {"TBTMul", {3, kOpen}, 0},
        {"TBTMul", {3, 4, 0.5L}, 6},
        {"TBTDiv", {10, 0, 5}, 1e12L},
        {"TBTDiv", {10, 4, 0.5L}, 5},
        {"TBTDiv", {0, 5}, 0},
        {"TBTDiv", {7, kOpen}, 1e12L},
        // Polynomial: X, C0, C1, ..
        {"TBTPolynom", {2, 1, 0, 3}, 13},
        {"TBTPolynom", {0, 1, 5, 3}, 1},
        {"TBTPolynom", {-2, 0, 0, 0, 1}, -8},
        {"TBTPolynom", {1e3000L, 0, 0, 1}, 1e99L},
        {"TBTPolynom", {1e3000L, 1, 0, 0, 1}, 1e99L},
    };
    for (const ArithCase& ac : cases) {
        auto c = Make(ac.cls);
        ASSERT_TRUE(c) << ac.cls;
        // A new component has two inputs, the polynomial three, so the count is set before values
        // are given by index.
        c->SetInputCount(int(ac.inputs.size()));
        StepRunner run(*c);
        for (std::size_t i = 0; i < ac.inputs.size(); ++i)
            if (!std::isnan(ac.inputs[i]))
                run.Set(int(i), ac.inputs[i]);
        run.Step();
        EXPECT_EQ(run.Out(0), ac.expected) << ac.cls << " with " << ac.inputs.size() << " inputs";
    }
}

TEST_F(AnalogArith, ShapesNamesAndReset)
{
    ScopedLanguage english(kEnglish);
    struct Shape {
        const char* cls;
        const char* shortName;
        int help;
        const char* name;
        int inputs;
        const char* lastInput;
        const char* output;
    };
    const Shape shapes[] = {
        {"TBTAdd", "ADD", 18465, "Addition", 2, "E1", "A"},
        {"TBTSub", "SUB", 18470, "Subtraction", 2, "E1", "A"},
        {"TBTMul", "MUL", 18475, "Multiplication", 2, "E1", "A"},
        {"TBTDiv", "DIV", 18480, "Division", 2, "E1", "A"},
        {"TBTPolynom", "Poly", 18496, "Polynomial", 3, "C1", "Y"},
    };
    for (const Shape& s : shapes) {
        auto c = Make(s.cls);
        EXPECT_EQ(c->ShortName, s.shortName);
        EXPECT_EQ(c->HelpContext, s.help);
        EXPECT_EQ(c->GetDisplayName(), s.name);
        ASSERT_EQ(c->InputCount, s.inputs) << s.cls;
        EXPECT_EQ(c->Inputs[s.inputs - 1]->Name, s.lastInput);
        EXPECT_EQ(c->Outputs[0]->Name, s.output);
        // The arithmetic classes reset to 0; the polynomial keeps its last value.
        c->Outputs[0]->Value = 9;
        c->ResetRun();
        EXPECT_EQ(c->Outputs[0]->Value, std::string(s.cls) == "TBTPolynom" ? 9 : 0) << s.cls;
    }
}

TEST_F(AnalogArith, PagesSetTheInputCount)
{
    BuildTranslationTable();
    ScopedLanguage german(kGerman);
    auto div = Make("TBTDiv");
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* combo = PageRecorder::Find<TComboProp>(page, TranslateU("Eingänge"));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->Items.size(), 15u);
        EXPECT_EQ(combo->ItemIndex, 0);
        // The input count is the item index plus 2: the 15 items stand for 2 to 16 inputs, so
        // index 0 is the default and index 14 gives 16.
        combo->ItemIndex = 14;
    };
    div->EditProperties();
    EXPECT_EQ(div->InputCount, 16);
    EXPECT_EQ(pages.pages.back().caption, "Dividierer");
    EXPECT_EQ(pages.pages.back().rows.size(), 1u);

    // The polynomial's row holds the degree; Cancel keeps it.
    auto poly = Make("TBTPolynom");
    // Degree n needs X and the coefficients C0 to Cn, which makes n + 2 inputs: degree 4 gives 6,
    // with C4 at index 5. The fill stays in place for both answers, so Cancel is tested against a
    // row that was really changed.
    pages.fill = [](TPropPage& page) { PageRecorder::Find<TSpinProp>(page, "n-Polynom")->Value = 4; };
    pages.answer = kPropCancel;
    poly->EditProperties();
    EXPECT_EQ(poly->InputCount, 3);
    pages.answer = kPropOk;
    poly->EditProperties();
    EXPECT_EQ(poly->InputCount, 6);
    EXPECT_EQ(poly->Inputs[5]->Name, "C4");
}

TEST_F(AnalogArith, RecordsRefuseCountsTheStepCannotUse)
{
    auto add = Make("TBTAdd");
    add->SetInputCount(5);
    EXPECT_EQ(LoadRecordBytes<TBTAdd>(RecordBytes(*add))->InputCount, 5);
    // SetInputCount itself takes a count of 1; it is the loading of the record that refuses it.
    add->SetInputCount(1);
    EXPECT_THROW(LoadRecordBytes<TBTAdd>(RecordBytes(*add)), EStreamError);
    auto poly = Make("TBTPolynom");
    // 18 inputs would be X and 17 coefficients, a polynomial of degree 16.
    poly->SetInputCount(18);
    EXPECT_THROW(LoadRecordBytes<TBTPolynom>(RecordBytes(*poly)), EStreamError);
}

TEST(Constant, PrefixByLanguageValueAndRawRecord)
{
    std::unique_ptr<TBTFest> fest;
    {
        // The short name is settled when the object is created. The later French scope therefore
        // leaves this one at FV, while a constant created inside that scope gets VF.
        ScopedLanguage english(kEnglish);
        fest = NewObject<TBTFest>();
    }
    EXPECT_EQ(fest->ShortName, "FV");
    EXPECT_EQ(fest->InputCount, 0);
    EXPECT_EQ(fest->Outputs[0]->Name, "");
    {
        ScopedLanguage french(kFrench);
        EXPECT_EQ(NewObject<TBTFest>()->ShortName, "VF");
        EXPECT_EQ(fest->ShortName, "FV");
    }
    // A new constant drives 1.0 from the run start.
    fest->ResetRun();
    EXPECT_EQ(fest->Outputs[0]->Value, 1);

    // The value follows the base record as 10 untagged bytes.
    fest->Value = 2.5L;
    const QByteArray bytes = RecordBytes(*fest);
    const QByteArray tail = bytes.right(10);
    // The 80-bit value lies in little-endian order: the exponent word 0x4000 stands for 2^1 and
    // the mantissa beginning with A0 for 1.25, together 2.5.
    EXPECT_EQ(tail, QByteArray::fromHex("00000000000000a00040"));
    EXPECT_EQ(LoadRecordBytes<TBTFest>(bytes)->Value, 2.5L);
    EXPECT_NE(fest->GetInfoText().find("\r= 2"), AnsiString::npos);

    auto wrong = NewObject<TBTFest>();
    wrong->SetInputCount(1);
    EXPECT_THROW(LoadRecordBytes<TBTFest>(RecordBytes(*wrong)), EStreamError);
}

TEST(Constant, PageKeepsEveryDigitUnlessTheTextWasEditedAndConfirmed)
{
    BuildTranslationTable();
    ScopedLanguage german(kGerman);
    auto fest = NewObject<TBTFest>();
    // One third has no exact decimal text, so the exact comparisons below would show it if the
    // page read its own text back into the value.
    fest->Value = 1.0L / 3;
    PageRecorder pages;
    pages.answer = kPropCancel;
    pages.fill = [](TPropPage& page) { PageRecorder::Find<TEditProp>(page, "Wert")->Text = "2,5"; };
    fest->EditProperties();
    EXPECT_EQ(fest->Value, 1.0L / 3);
    EXPECT_TRUE(pages.pages.back().HasRow("Wert"));
    pages.answer = kPropOk;
    // Without a fill the text stays as the page set it, and OK must then leave the stored value
    // alone.
    pages.fill = {};
    fest->EditProperties();
    EXPECT_EQ(fest->Value, 1.0L / 3);
    pages.answer = kPropOk;
    pages.fill = [](TPropPage& page) { PageRecorder::Find<TEditProp>(page, "Wert")->Text = "2,5"; };
    fest->EditProperties();
    EXPECT_EQ(fest->Value, 2.5L);
}
