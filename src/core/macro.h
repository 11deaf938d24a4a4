#pragma once
// A macro packs a sub-circuit into one component: it owns a hidden inner sheet whose macro pins (TBTPin)
// become its pins. Nets run straight through macro pins, so a macro copies no values.

#include <functional>
#include <memory>
#include <vector>

#include "core/grundbt.h"

namespace mx {

class TPlatine;

// Head of a macro's design block. Three forms are read, told apart by the first Integer: -2 (element number,
// transparent flag, bounds, panel number), -1 (the same without the panel number) and the oldest form, whose
// first Integer is already the design's Left. Writers always use form -2.
struct TMacroDesignHeader {
    static constexpr int kFormPanel = -2;
    static constexpr int kFormElement = -1;
    static constexpr int kFormLegacy = 0;
    int Form = kFormPanel;
    int ElementNumber = 0; // the design's element id within the containing design
    bool Transparent = false;
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int PanelNumber = 0; // panel (tab) of the design; 0 for the older forms
    bool operator==(const TMacroDesignHeader&) const = default;
};
// The oldest form numbers the design after the containing design's elements (count + 1).
TMacroDesignHeader ReadMacroDesignHeader(TReader& reader, int containingElementCount);
void WriteMacroDesignHeader(TWriter& writer, const TMacroDesignHeader& header);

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
    // The macro's panel design, nested as an element in OuterDesign, the design of the sheet that holds the
    // macro. The panel owns both.
    IFrontElement* Design = nullptr;
    IFrontElement* OuterDesign = nullptr;
    AnsiString Name;             // at most 10 characters
    std::vector<TBauteilPin*> InputDrivers;
    std::vector<TBauteilPin*> OutputDrivers;
    AnsiString FileName;
    // The design block head as last read; written back when no panel hook is installed.
    TMacroDesignHeader DesignHeader;

    // The inner sheet; the macro owns it.
    TPlatine* InnerSheet() const { return m_inner.get(); }

    // The number also names the design: "Makro " + Number + ": " + Name.
    void SetNumber(int number) override;
    AnsiString DesignCaption() const { return DesignCaption(Number); }
    AnsiString DesignCaption(int number) const;
    void SetMacroPinCount(int k);
    void SetMacroPinName(int i, const AnsiString& name);
    // Pin count from the macro pins of the inner sheet (made even); pin i takes the name of the macro pin
    // numbered i, or none.
    void RefreshMacroPins();
    // The inner sheet's block: read (then deselected, pins refreshed) and written.
    void ReadInnerSheet(TReader& reader, int version);
    void WriteInnerSheet(TWriter& writer);
    // Removes every object of the inner sheet through the sheet's hooks (elements, designs and tabs go with
    // them), before a record is read into a macro that holds a circuit already.
    void ClearInnerSheet();

    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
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
    void RefreshSymbol(QPainter&) override {}
    void NameInputs() override;
    void NameOutputs() override {}
    int EditProperties() override;
    // After the name changed: repaints the pin, renames the pin of the macro that owns the sheet, then calls
    // OnNameChanged.
    void NotifyNameChanged();
    AnsiString GetDisplayName() const override;
    AnsiString GetInfoText() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void CheckStoredPins() const override;
};

} // namespace mx
