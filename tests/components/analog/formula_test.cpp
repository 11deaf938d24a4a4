/*
 * Checks the formula component, which writes its input values into the formula text in place of
 * E0, E1 and so on and has the result evaluated. StepRunner drives the steps, PageRecorder fills
 * the property page, and the record helpers store and reload the component. Between steps the
 * component remembers the last substituted text and evaluates again when that text differs, so
 * what a step does depends on the steps before it. ResetRun clears both that memory and the
 * output.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/record_bytes.h"
#include "components/analog/bt_formula.h"
#include "core/translation.h"
#include "support/device_harness.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// One row of the step table; values needs at least as many entries as inputs, since the test reads
// that many by index.
struct FormulaCase {
    const char* formula;
    int inputs;
    std::vector<Extended> values; // one per input, in order
    Extended expected;
};

std::unique_ptr<TBTFormel> MakeFormula(const char* formula, int inputs)
{
    auto c = NewObject<TBTFormel>();
    c->SetInputCount(inputs);
    c->Formula = formula;
    return c;
}

} // namespace

TEST(FormulaComponent, ShapeAndNames)
{
    ScopedLanguage english(kEnglish);
    auto c = NewObject<TBTFormel>();
    EXPECT_EQ(c->ShortName, "FRM");
    EXPECT_EQ(c->HelpContext, 18500);
    EXPECT_EQ(c->GetDisplayName(), "Formula");
    ASSERT_EQ(c->InputCount, 1);
    c->SetInputCount(12);
    EXPECT_EQ(c->Inputs[11]->Name, "E11");
    EXPECT_EQ(c->Outputs[0]->Name, "A");
    c->Formula = "E0*2";
    EXPECT_NE(c->GetInfoText().find("\rE0*2"), AnsiString::npos);
}

TEST(FormulaComponent, SubstitutesAndEvaluates)
{
    // A name is matched with all its digits, so E1 is not replaced inside E11, and E5 with two
    // inputs is no input and counts as 0. In "2E3" the value 0.5 is written as
    // 5.00000000000000E-0001 right behind the 2, which reads as 25E-1 = 2.5. A negative value
    // enters with its sign: E0^2 becomes -2^2 = -4, while the brackets in (E0)^2 give 4.
    const FormulaCase cases[] = {
        {"E0*2", 1, {1.5L}, 3},
        {"SIN(E0)*E1+2", 2, {0, 7}, 2},
        {"E1+E11", 12, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10}, 11},
        // "E3" of the exponent form is input 3 once there are four inputs: "2" joins its value.
        {"2E3", 4, {0, 0, 0, 0.5L}, 2.5L},
        {"2E3", 3, {0, 0, 0}, 2000},
        {"2E+3", 4, {0, 0, 0, 0.5L}, 2000},
        {"E5+1", 2, {3, 4}, 1},
        {"E0^2", 1, {-2}, -4},
        {"(E0)^2", 1, {-2}, 4},
        {"E0-E1", 2, {1, -2}, 3},
        {"E0/E1", 2, {1, 0}, TBTFormel::kFailValue},
        // A stray closing bracket fails like any other formula that cannot be evaluated.
        {"(E0+2))", 1, {1}, 1e33L},
        // Substituted values carry 15 significant digits.
        {"E0*3", 1, {1.0L / 3}, 0.999999999999999L},
    };
    for (const FormulaCase& fc : cases) {
        auto c = MakeFormula(fc.formula, fc.inputs);
        StepRunner run(*c);
        run.Reset();
        for (int i = 0; i < fc.inputs; ++i)
            run.Set(i, fc.values[i]);
        run.Step();
        EXPECT_EQ(run.Out(0), fc.expected) << fc.formula;
    }
}

TEST(FormulaComponent, RecoversAndEvaluatesOnlyOnChange)
{
    auto c = MakeFormula("E0/E1", 2);
    StepRunner run(*c);
    run.Reset();
    run.StepWith({1, 0});
    // 1e33 is the fail value for the division by zero; the next step shows that a failure does not
    // stick.
    EXPECT_EQ(run.Out(0), 1e33L);
    run.StepWith({1, 2});
    EXPECT_EQ(run.Out(0), 0.5L);
    // The same substituted text is not evaluated again: a value put on the output stays.
    c->Outputs[0]->Value = 42;
    run.StepWith({1, 2});
    EXPECT_EQ(run.Out(0), 42);
    // A change below the 15 significant digits of the substituted values does not change the text.
    run.StepWith({1 + 1e-17L, 2});
    // In extended precision 1 + 1e-17 does differ from 1, so the input has changed and it is the
    // equal text that prevents an evaluation.
    EXPECT_EQ(run.Out(0), 42);
    // ResetRun forgets the last text.
    run.Reset();
    EXPECT_EQ(run.Out(0), 0);
    // The inputs are still 1 and 2 from before the reset, so this step gives 0.5 again without new
    // values.
    run.Step();
    EXPECT_EQ(run.Out(0), 0.5L);
}

TEST(FormulaComponent, EmptyFormulaKeepsResetValue)
{
    auto c = MakeFormula("", 1);
    StepRunner run(*c);
    // The 7 shows that the reset really writes 0. The step must then leave that 0 and not put out
    // the fail value, although an empty text evaluates to "#".
    c->Outputs[0]->Value = 7;
    run.Reset();
    run.StepWith({3});
    EXPECT_EQ(run.Out(0), 0);
}

TEST(FormulaComponent, PageTidiesTheFormulaOnOkAndCancelKeepsIt)
{
    BuildTranslationTable();
    ScopedLanguage german(kGerman);
    // The same edits are made for both answers, so the Cancel pass proves that they stay on the
    // page.
    for (int answer : {kPropOk, kPropCancel}) {
        SCOPED_TRACE(answer);
        auto c = MakeFormula("e0*2", 1); // small letters, as another program may have written them
        PageRecorder pages;
        pages.answer = answer;
        pages.fill = [](TPropPage& page) {
            // Typed in small letters and with a decimal comma; OK stores it in capitals and with a
            // point, the form the evaluation reads.
            PageRecorder::Find<TEditProp>(page, "Formel")->Text = "sin(e0)+1,5*e1";
            PageRecorder::Find<TSpinProp>(page, TranslateU("Eingänge"))->Value = 3;
        };
        c->EditProperties();
        ASSERT_EQ(pages.pages.size(), 1u);
        const auto& rows = pages.pages[0].rows;
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(rows[0].kind, TPropKind::Spin);
        EXPECT_EQ(rows[1].kind, TPropKind::Edit);
        EXPECT_TRUE(pages.pages[0].HasRow("Zur Laufzeit einstellbar"));
        if (answer == kPropOk) {
            EXPECT_EQ(c->Formula, "SIN(E0)+1.5*E1");
            EXPECT_EQ(c->InputCount, 3);
        } else {
            // The stored small letters remain too, so opening the page does not tidy the formula
            // by itself.
            EXPECT_EQ(c->Formula, "e0*2");
            EXPECT_EQ(c->InputCount, 1);
        }
    }
    EXPECT_EQ(TBTFormel::TidyFormula("sin(e0)"), "SIN(E0)");
    EXPECT_EQ(TBTFormel::TidyFormula("1,5*e0"), "1.5*E0");
}

TEST(FormulaComponent, RecordCarriesTheFormulaAndRefusesOtherPinCounts)
{
    auto c = MakeFormula("E0+E1", 2);
    const QByteArray bytes = RecordBytes(*c);
    auto back = LoadRecordBytes<TBTFormel>(bytes);
    EXPECT_EQ(back->Formula, "E0+E1");
    EXPECT_EQ(back->InputCount, 2);
    EXPECT_EQ(back->Inputs[1]->Name, "E1");

    // The component has exactly one output, so a record with none or with two is refused on load.
    for (int outputs : {0, 2}) {
        auto bad = MakeFormula("E0", 1);
        bad->SetOutputCount(outputs);
        EXPECT_THROW(LoadRecordBytes<TBTFormel>(RecordBytes(*bad)), EStreamError);
    }
    BuildTranslationTable();
    auto wide = MakeFormula("E0", 1);
    wide->SetInputCount(17);
    // EXPECT_THROW would check the type alone; the catch block also compares the error kind and
    // the message, which names the property and the refused count.
    try {
        LoadRecordBytes<TBTFormel>(RecordBytes(*wide));
        ADD_FAILURE() << "17 inputs were accepted";
    } catch (const EStreamError& e) {
        EXPECT_EQ(e.kind(), EStreamError::InvalidValue);
        EXPECT_EQ(std::string(e.what()), std::string(kInvalidPropertyValue) + ": Eingänge = 17");
    }
}
