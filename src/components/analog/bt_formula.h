#pragma once
// A formula over up to 16 analog inputs: each step writes the input values into the formula in place of
// "E0".."E15" and evaluates the text; a formula that cannot be evaluated drives the output to 1e33.

#include "core/grundbt.h"

namespace mx {

class TBTFormel : public TGrundBT {
    MX_CLASS(TBTFormel, TGrundBT)
public:
    static constexpr int kMaxInputs = 16;
    static constexpr Extended kFailValue = 1e33L;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;
    int EditProperties() override;
    AnsiString GetInfoText() const override;

    // The formula as stored: upper case with "." as decimal separator after every edit on the page.
    AnsiString Formula;
    // The substituted, sign-folded text of the current step and of the last evaluation.
    AnsiString WorkingText;
    AnsiString LastText;

    // What the page does to a typed formula: upper case, every "," becomes ".".
    static AnsiString TidyFormula(const AnsiString& typed);

protected:
    TBTFormel() = default;
};

} // namespace mx
