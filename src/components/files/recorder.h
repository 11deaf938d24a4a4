#pragma once
// The measured-value recorder: one ";"-separated text line of channel values per falling "|Add" edge,
// appended to a file in the "Data" folder, optionally with time and date.

#include <array>

#include "components/files/files_common.h"
#include "core/grundbt.h"
#include "core/numtext.h"

namespace mx {

class TBTMesswertRecorder : public TGrundBT {
    MX_CLASS(TBTMesswertRecorder, TGrundBT)
public:
    static constexpr int kMaxChannels = 64;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void ResetRun() override;
    void StopRun() override {}
    void Calculate() override;

    // Copies the format into the format of every channel from index `firstChannel` on (the apply-to-all box
    // of the format rows; the page's OK gives it to the channels it showed through their rows).
    void ApplyFormatToAll(const TFormat& format, int firstChannel = 0);
    // The line of the current inputs, without its line end.
    AnsiString BuildLine() const;
    // The record file of the next run: the fixed name, or the first free number from 1 on.
    QString NextFilePath() const;

    int ChannelCount = 1;
    AnsiString FilePrefix;
    QString FilePath;
    bool RecordTime = true;
    bool RecordDate = false;
    bool OverwriteFile = true;
    bool LastAdd = false;
    bool LastReset = false;
    std::array<TFormat, kMaxChannels + 1> Formats;

protected:
    TBTMesswertRecorder() = default;

private:
    int addInput() const { return InputCount - 2; }
    int resetInput() const { return InputCount - 1; }
    // The next record file, made empty.
    void startFile();
    // Creates FilePath empty (and the "Data" folder when it is missing).
    void createFile();
    void appendLine(const AnsiString& line);

    files::RunReport m_report;
};

} // namespace mx
