#pragma once
// Texts made and turned into numbers: the text constant, text to number, number formatting and the character
// code converters in both directions.

#include "components/text/text_common.h"
#include "core/numtext.h"

namespace mx {

// Puts its constant text on "$" at run start; it has no step.
class TBT_Str_Fest : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBT_Str_Fest)
    void ResetRun() override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void NameOutputs() override;

    AnsiString Text;
};

class TBT_Str_Value : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBT_Str_Value)
    void NameInputs() override;
    void NameOutputs() override;
    void Calculate() override;
};

class TBTStrFormat : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrFormat)
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void NameInputs() override;
    void NameOutputs() override;
    void Calculate() override;

    TFormat Format;
};

class TBTStrChr : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrChr)
    void NameInputs() override;
    void NameOutputs() override;
    void Calculate() override;
};

class TBTStrASCII : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrASCII)
    void NameInputs() override;
    void NameOutputs() override;
    void Calculate() override;
};

} // namespace mx
