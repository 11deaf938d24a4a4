/*
 * Evaluates a text formula by writing the current input values into it as numbers and passing the
 * result to the evaluator. Each step starts again from the stored formula, substitutes the inputs,
 * folds the signs and compares the text with the one evaluated last. Only a changed text is
 * evaluated and written to the output. A run reset clears the remembered text together with the
 * output.
 */
#include "components/analog/bt_formula.h"

#include <string>

#include "components/analog/analog_common.h"
#include "components/analog/formula_eval.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTFormel)

void TBTFormel::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = "FRM";
    HasPropertyPage = true;
    HelpContext = 18500;
    Formula.clear();
    WorkingText.clear();
    LastText.clear();
}

AnsiString TBTFormel::GetDisplayName() const
{
    return Lang3("Formel\runiversell", "Formula", "Formule");
}

void TBTFormel::NameInputs()
{
    std::vector<AnsiString> names;
    analog::AppendNumbered(names, "E", InputCount);
    analog::NamePins(Inputs, names);
}

void TBTFormel::NameOutputs()
{
    SetOutputNames({"A"});
}

void TBTFormel::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    if (InputCount == 1)
        analog::DrawMarkAt(canvas, *this, QStringLiteral("F"), 52, -18, -38);
    else
        analog::DrawMarkAt(canvas, *this, QStringLiteral("F"), 80, -20, -50);
}

void TBTFormel::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteString(Formula);
}

void TBTFormel::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Calculate reads every input below InputCount and writes output 0, so the counts are checked
    // before the formula is taken over.
    analog::RequirePinRange(*this, 1, kMaxInputs, 1);
    Formula = reader.ReadString();
}

void TBTFormel::ResetRun()
{
    WriteOutputAnalog(0, 0);
    // Without this, a step with the same formula and inputs as before the reset would be skipped
    // and the 0 just written would stay.
    LastText.clear();
}

void TBTFormel::Calculate()
{
    WorkingText = Formula;
    // The highest index first, so that "E12" is taken before "E1" could match its first characters. A
    // substituted value never holds "E" followed by a digit (its exponent carries a sign), so this ends.
    for (int i = InputCount - 1; i >= 0; --i) {
        const AnsiString name = "E" + std::to_string(i);
        if (WorkingText.find(name) == AnsiString::npos)
            continue;
        const AnsiString value = FormulaNumberText(ReadInputAnalog(i));
        while (ReplaceFirst(WorkingText, name, value)) {
        }
    }
    // An empty formula leaves the output at its present value, which is 0 after a reset.
    if (WorkingText.empty())
        return;
    NormalizeSigns(WorkingText);
    if (WorkingText == LastText)
        return;
    const AnsiString r = EvaluateFormulaText(WorkingText);
    Extended out = kFailValue;
    // An empty result or one starting with "#" counts as a failure, as does a text that does not
    // convert. The empty test must come before r[0], and the second assignment discards whatever a
    // failed conversion left in out.
    if (r.empty() || r[0] == '#' || !FormulaTextToValue(r, out))
        out = kFailValue;
    // Remembered after a failure too, so a formula that cannot be evaluated is not tried again
    // until an input changes its text.
    LastText = WorkingText;
    WriteOutputAnalog(0, out);
}

AnsiString TBTFormel::TidyFormula(const AnsiString& typed)
{
    // Calculate looks for a capital "E", so typed names must be raised to match: "e0*1,5" is
    // stored as "E0*1.5".
    AnsiString s = AnsiUpperCase(typed);
    for (char& c : s)
        if (c == ',')
            c = '.';
    return s;
}

int TBTFormel::EditProperties()
{
    int count = InputCount;
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    if (analog::StructuralRowsShown())
        page.AddSpinRow(TranslateU("Eingänge"), count, 1, kMaxInputs, 64);
    page.AddEditRow(TranslateU("Formel"), Formula, 0, 250);
    analog::AddComponentOptions(page, *this);
    const int result = page.ShowModal();
    if (result == kPropOk)
        Formula = TidyFormula(Formula);
    // A count outside 1 to 16 falls back to the present one. While the spin row is hidden, count
    // still holds InputCount, so the next call changes nothing.
    if (count < 1 || count > kMaxInputs)
        count = InputCount;
    SetInputCount(count);
    return result;
}

AnsiString TBTFormel::GetInfoText() const
{
    AnsiString text = inherited::GetInfoText();
    if (!Formula.empty())
        text += "\r" + Formula;
    return text;
}

} // namespace mx
