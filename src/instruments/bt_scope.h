#pragma once
// TBT_Scope: the circuit component of the two-channel oscilloscope. It owns the oscilloscope window (created
// when the component is bound to its element and docked there), starts a sweep on the chosen trigger, takes
// one sample per tenth of a division on the performance counter (at most one per step, 100 per sweep), and
// keeps the window's settings in its record.

#include <QPointer>

#include "core/grundbt.h"
#include "instruments/scope.h"

namespace mx {

// The window settings of a component record.
struct TScopeRecord {
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::int32_t TimeBase = 0;
    std::int32_t TriggerIndex = 0;
    bool TriggerPositiv = true;
    Extended TriggerLevel = 0.0001L;
    std::int32_t RangeA = 0, RangeB = 0;
    std::int32_t FarbStil = 0;
    TInstrumentPrint Print;

    // What a component without a window writes, and what a placed one starts with.
    static TScopeRecord Defaults();
};

class TBT_Scope : public TBTFront {
    MX_CLASS(TBT_Scope, TBTFront)
public:
    ~TBT_Scope() override;
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void RefreshSymbol(QPainter& canvas) override;
    void SetFrontElement(IFrontElement* element) override;
    void SetNumber(int number) override;
    void CheckStoredPins() const override;

    void UpdateFormCaption();
    void ApplyFormSettings();

    TOscillograph* Window() const { return m_window.data(); }
    const TScopeRecord& Stored() const { return m_stored; }

    int SampleIndex = 0;
    int SweepMsPerDiv = 1;
    Extended PreviousTrigger = 0;
    std::int64_t LastSampleTime = 0;

protected:
    TBT_Scope() = default;

private:
    TScopeRecord current() const;
    void createWindow();

    TScopeRecord m_stored;
    bool m_recordRead = false;
    bool m_printRead = false;
    QPointer<TOscillograph> m_window;
    QPointer<TFP_Scope> m_element;
};

// Print settings of an instrument record (items from the stored print origin on), written and read in the
// order both instruments use; reading clears the comment lines first.
void WriteInstrumentPrint(TWriter& w, const TInstrumentPrint& ps);
void ReadInstrumentPrint(TReader& r, TInstrumentPrint& ps);

} // namespace mx
