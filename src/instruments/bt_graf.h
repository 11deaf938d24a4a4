#pragma once
// TBTGraf: the circuit component of the Y(t) recorder. Records up to four analog inputs on the element's
// sampling timer between a falling edge of "|REC" and one of "|STP", saves every finished recording as a GRF
// file in the data folder when the element names a file prefix, and, with AllowPlayback, replays the visible
// part of a recording to four outputs.

#include <QPointer>
#include <QString>

#include "core/grundbt.h"
#include "instruments/yt_recorder.h"

namespace mx {

class TBTGraf : public TBTFront {
    MX_CLASS(TBTGraf, TBTFront)
public:
    bool AllowPlayback() const { return m_allowPlayback; }
    void SetAllowPlayback(bool on);

    std::int32_t SampleCount = 0;
    Extended Period = 0.1;
    std::int32_t MinuteCount = 0;
    std::int16_t DisplayCounter = 0;
    std::uint8_t DisplayEvery = 1;
    bool Recording = false;
    bool Playing = false;
    bool PrevRec = false, PrevStp = false, PrevPly = false;
    bool ChannelActive[4] = {false, false, false, false};
    std::int32_t PlayIndex = 0;
    // Why the last automatic save failed (empty after a successful one).
    QString LastSaveError;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    int EditProperties() override;
    void Calculate() override;
    void ResetRun() override;
    void StopRun() override;
    void NameInputs() override;
    void NameOutputs() override;
    void PrepareRun() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;

    // Handlers of the element's events.
    void TimebaseChanged();
    void StartRecording();
    void StartPlayback();
    void StopRecording();
    void SampleTick();

    TFPGraf* Graf() const { return m_graf.data(); }

    // Where automatic saves go (empty: the program's "Data" folder). Returns the previous folder.
    static QString SetAutoSaveFolder(const QString& folder);

protected:
    TBTGraf() = default;

private:
    // ResetRun after the recording stopped; the samples stay when `clearSamples` is false.
    void resetRun(bool clearSamples);

    bool m_allowPlayback = false;
    // Guarded: the element belongs to the design and may go first when a whole panel is torn down.
    QPointer<TFPGraf> m_graf;
};

} // namespace mx
