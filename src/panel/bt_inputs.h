#pragma once
// The input components: numeric and text input, selection list and settings list. They bring what the user
// enters on the panel into the circuit; none has input pins. Also the panel activation component, which
// brings a panel to the front (and prints it) on a falling clock edge.

#include <cstdint>

#include "core/grundbt.h"

namespace mx {

class TNumEingabe;
class TFP_Str_Edit;
class TAuswahlliste;
class TSetliste;

// What the four share: a fixed input count of 0 and the symbol pen.
class TBTInputBase : public TBTFront {
    MX_CLASS(TBTInputBase, TBTFront)
public:
    void CheckStoredPins() const override;

protected:
    TBTInputBase() = default;
    int cx() const { return Body.Left + (Body.Right - Body.Left) / 2; }
    int cy() const { return Body.Top + (Body.Bottom - Body.Top) / 2; }
    QColor symbolColour() const;
    // A grey caption in bold Arial 32 at (x, y) (top-left).
    void paintGreyCaption(QPainter& canvas, const char* text, int x, int y) const;
    int m_fixedOutputs = 1;
};

class TBTNumEingabe : public TBTInputBase {
    MX_CLASS(TBTNumEingabe, TBTInputBase)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void RefreshSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void ResetRun() override;
    // Output "A" := the element's current value.
    void PutOutValue();
    TNumEingabe* Field() const { return m_field; }

protected:
    TBTNumEingabe() = default;
    TNumEingabe* m_field = nullptr;
    AnsiString m_shownText;
};

class TBTStrEdit : public TBTInputBase {
    MX_CLASS(TBTStrEdit, TBTInputBase)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void ResetRun() override;
    // Output "$" := the element's current text.
    void PutOutText();
    TFP_Str_Edit* Field() const { return m_field; }

protected:
    TBTStrEdit() = default;
    TFP_Str_Edit* m_field = nullptr;
};

class TBTAuswahlliste : public TBTInputBase {
    MX_CLASS(TBTAuswahlliste, TBTInputBase)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;
    void ResetRun() override;
    void Calculate() override;
    // Digital mode: "$" and as many bit outputs as the entries need (at least two). Analog mode: unchanged.
    void AdjustOutputs();
    bool AnalogMode() const { return OutputCount == 2; }
    TAuswahlliste* List() const { return m_list; }

protected:
    TBTAuswahlliste() = default;
    TAuswahlliste* m_list = nullptr;
    std::int32_t m_lastIndex = -1;
};

class TBTSetliste : public TBTInputBase {
    MX_CLASS(TBTSetliste, TBTInputBase)
public:
    void Create() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void PrepareRun() override;
    void Calculate() override;
    TSetliste* List() const { return m_list; }

protected:
    TBTSetliste() = default;
    TSetliste* m_list = nullptr;
};

class TBTFPActivate : public TGrundBT {
    MX_CLASS(TBTFPActivate, TGrundBT)
public:
    // Bits 0-11: the panel (1-based); bit 12: print it after bringing it to the front.
    std::int32_t PanelSelect = 1;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;
    AnsiString GetInfoText() const override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void CheckStoredPins() const override;

protected:
    TBTFPActivate() = default;
    bool m_lastInput = false;
};

// Registers the input elements (TNumEingabe, TFP_Str_Edit, TAuswahlliste, TSetliste), their components
// and the panel activation component.
void RegisterInputClasses();

} // namespace mx
