#pragma once
// Texts split at a separator, joined with one (a line of separated values), and converted to and from the
// byte values of their characters.

#include <vector>

#include "components/text/text_common.h"

namespace mx {

// Parts and CSV: a separator character and a count of 2 to 16 text pins on one side.
class TBTSeparatedText : public TBTTextBase {
public:
    static constexpr int kMinCount = 2;
    static constexpr int kMaxCount = 16;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;

    int Separator = ';';

protected:
    using TBTTextBase::TBTTextBase;
    // The number of text pins on the counted side, and its change.
    virtual int Count() const = 0;
    virtual void SetCount(int n) = 0;
    bool InputsFit() const override;
    bool OutputsFit() const override;
};

class TBTStrParts : public TBTSeparatedText {
    MX_CLASS(TBTStrParts, TBTSeparatedText)
public:
    static const TextDesc kDesc;
    TBTStrParts() : TBTSeparatedText(kDesc) {}
    void NameInputs() override;
    void NameOutputs() override;
    void Calculate() override;

protected:
    int Count() const override { return OutputCount; }
    void SetCount(int n) override { SetOutputCount(n); }
};

class TBTStrCSV : public TBTSeparatedText {
    MX_CLASS(TBTStrCSV, TBTSeparatedText)
public:
    static const TextDesc kDesc;
    TBTStrCSV() : TBTSeparatedText(kDesc) {}
    void NameInputs() override;
    void NameOutputs() override;
    void Calculate() override;

protected:
    int Count() const override { return InputCount; }
    void SetCount(int n) override { SetInputCount(n); }
};

class TBTStrBytes : public TBTTextBase {
    MX_TEXT_CLASS_HEAD(TBTStrBytes)
    static constexpr int kMaxBytes = 64;
    void NameInputs() override;
    void NameOutputs() override;
    int EditProperties() override;
    void Calculate() override;

    int ByteInputs() const { return InputCount - 1; }
    int ByteOutputs() const { return OutputCount - 1; }

protected:
    bool InputsFit() const override;
    bool OutputsFit() const override;
};

// The 256 entries of a separator row: "$3B - ;".
std::vector<AnsiString> SeparatorItems();

} // namespace mx
