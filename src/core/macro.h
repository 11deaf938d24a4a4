#pragma once
// A macro packs a sub-circuit into one component: it owns a hidden inner sheet whose macro pins (TBTPin) become
// its pins. Nets run straight through macro pins, so a macro copies no values.

#include <functional>
#include <memory>
#include <vector>

#include "core/grundbt.h"

namespace mx {

class TPlatine;

class TMakro : public TIOBauteil {
    MX_CLASS(TMakro, TIOBauteil)
public:
    TMakro();
    ~TMakro() override;
    void Create() override;

    std::function<void(TMakro*)> OnOpen;
    std::function<void(TMakro*)> OnNameChanged;
    // Read and write the design block; installed by the sheet that holds the macro.
    std::function<void(TMakro*, TReader&, int version)> OnLoad;
    std::function<void(TMakro*, TWriter&)> OnSave;

    int PinTotal = 2;
    void* Design = nullptr;      // the macro's panel design (owned by the panel)
    void* OuterDesign = nullptr; // the design that contains it
    AnsiString Name;             // at most 10 characters
    std::vector<TBauteilPin*> InputDrivers;
    std::vector<TBauteilPin*> OutputDrivers;
    AnsiString FileName;

    // The inner sheet; the macro owns it.
    TPlatine* InnerSheet() const { return m_inner.get(); }

    void SetMacroPinCount(int k);
    void SetMacroPinName(int i, const AnsiString& name);
    AnsiString GetDisplayName() const override;
    AnsiString GetInfoText() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;

private:
    std::unique_ptr<TPlatine> m_inner;
};

class TBTPin : public TGrundBT {
    MX_CLASS(TBTPin, TGrundBT)
public:
    TBTPin() = default;
    void Create() override;

    std::function<void(TBTPin*)> OnNameChanged;
    AnsiString Name; // at most 5 characters

    void Calculate() override {}
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    AnsiString GetInfoText() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
};

} // namespace mx
