#pragma once
// TBT_Analyser: the circuit component of the eight-channel logic analyser. It owns the analyser window
// (created when the component is bound to its element and docked there), starts a sweep on the chosen
// trigger, stores 100 samples of its eight data inputs at the chosen sample clock, and keeps the window's
// settings in its record (among them the 260-byte channel block).

#include <array>

#include <QPointer>

#include "core/grundbt.h"
#include "instruments/analyser.h"

namespace mx {

constexpr int kChannelBlockSize = 260;
using TChannelBlockBytes = std::array<std::uint8_t, kChannelBlockSize>;

// The window settings of a component record.
struct TAnalyserRecord {
    std::array<AnsiString, kAnalyserChannels> Names;
    bool SysClock = false, TimeClock = false, ExtClock = false;
    std::int16_t SysClockIndex = 0, TimeClockIndex = 0;
    std::int16_t Left = 0, Top = 0;
    std::int32_t TriggerIndex = 0;
    std::int32_t Width = 0, Height = 0;
    bool Fill = false;
    std::array<TColor, kAnalyserChannels> Colours{};
    TInstrumentPrint Print;

    // What a component without a window writes, and what a placed one starts with.
    static TAnalyserRecord Defaults();
    TChannelBlockBytes EncodeChannelBlock() const;
    void DecodeChannelBlock(const TChannelBlockBytes& block);
};

class TBT_Analyser : public TBTFront {
    MX_CLASS(TBT_Analyser, TBTFront)
public:
    ~TBT_Analyser() override;
    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void TimerTick() override;
    void Calculate() override;
    void ResetRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void SetNumber(int number) override;
    void CheckStoredPins() const override;

    void UpdateFormCaption();
    void ApplyFormSettings();

    TMyAnalyser* Window() const { return m_window.data(); }

    int SampleIndex = 0;
    int SkipCounter = 0, SkipCount = 0;
    int TickCounter = 0, TicksPerSample = 1;
    std::uint8_t ClockMode = 0;
    bool PreviousExt = false;
    bool PreviousTrigger = false;
    bool RisingSlope = true;

protected:
    TBT_Analyser() = default;

private:
    TAnalyserRecord current() const;
    std::uint8_t readData() const;

    TAnalyserRecord m_stored;
    bool m_recordRead = false;
    bool m_printRead = false;
    QPointer<TMyAnalyser> m_window;
    QPointer<TFP_Analyser> m_element;
};

} // namespace mx
