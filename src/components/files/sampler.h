#pragma once
// The sampler: records its input channels every sample interval as 4-byte floats into a working file and
// plays such a recording back on its outputs, once or looping; the recording can be kept in a sample file.

#include <QFile>
#include <QString>

#include "components/files/files_common.h"
#include "core/grundbt.h"

namespace mx {

class TBTSampler : public TGrundBT {
    MX_CLASS(TBTSampler, TGrundBT)
public:
    static constexpr int kMaxChannels = 16;
    enum Input { kRun = 0, kPlayRecord = 1 };
    static constexpr int kFirstData = 2; // inputs: "RUN", "P/R", then "E1" ...
    // Outputs from the top "REC", "PLY", "A1" ...; the top is the last output of the list.
    int RecOutput() const { return OutputCount - 1; }
    int PlyOutput() const { return OutputCount - 2; }
    int DataOutput(int channel) const { return OutputCount - 3 - channel; } // channel 0 is "A1"

    ~TBTSampler() override;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void ResetRun() override;
    void StopRun() override;
    void Calculate() override;

    // Stores n and gives both sides n + 2 pins.
    void SetChannelCount(int n);
    // Copies the working file into the sample file, and the sample file into the working file. The sample
    // file is found and written where the byte writer's file is (files::WritableName); each copy replaces its
    // target only whole, so a failure keeps the last good sample file and the last recording. Failures go to
    // the log, once a run.
    void SaveRecording();
    void LoadRecording();
    // The sample file a playback reads (the stored name as ResolveDataFile finds it; the compiler copies the
    // same) and the one a recording is kept in (files::WritableName).
    QString RecordingSource() const;
    QString RecordingTarget() const;

    // Stored as a name in the Data folder, so that every program that runs the project uses its own.
    static constexpr const char* kDefaultSampleFile = "DATA\\SAMPLE.SMP";

    int ChannelCount = 4;
    int SampleInterval = 1000;
    QString TempFileName; // the working file, private to this component
    bool LastRun = false;
    bool Active = false;
    bool Recording = false;
    bool Loop = true;
    std::int64_t LastSampleTime = 0;
    bool UseFile = false;
    AnsiString SampleFileName;

protected:
    TBTSampler() = default;

private:
    void writeState(bool playRecord);
    void sampleFrame(bool playRecord);
    // Told once a run, without holding it.
    void reportFailure(const QString& what, const QString& file, const QString& error = QString());

    QFile m_stream;
    files::RunReport m_report;
    bool m_recordFailed = false; // a write of the current recording failed
};

// A new empty file "SMP......" only its owner may read, in the program's private temporary folder; empty
// when none could be made.
QString MakeSamplerWorkFile();

} // namespace mx
