#pragma once
// Components that move bytes and lines between a circuit and files during a run. The byte components open
// the file for each access and close it again, so other programs may read or change it between steps.

#include <QFile>
#include <vector>

#include "components/files/files_common.h"
#include "core/grundbt.h"

namespace mx {

// Reads one byte per HIGH-to-LOW edge of "|CLK" onto "D7".."D0"; "/EOF" goes LOW at the end of the file.
class TBTFileRead : public TGrundBT {
    MX_CLASS(TBTFileRead, TGrundBT)
public:
    enum Input { kClk = 0, kRst = 1 };
    static constexpr int kEof = 0;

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

    // Output of data bit i (0..7).
    static int DataOutput(int bit) { return 8 - bit; }
    // The file a run reads: the stored name as ResolveDataFile finds it (the compiler copies the same).
    QString SourceFile() const;

    AnsiString FileName;

protected:
    TBTFileRead() = default;

private:
    void open();
    bool atEnd() const;
    std::uint8_t readByte();
    void writeData(std::uint8_t b, bool valid);

    bool m_lastClock = false;
    bool m_lastReset = true;
    QFile m_file;
    std::int32_t m_position = 0;
};

// Appends one byte, made from "D0".."D7", per LOW-to-HIGH edge of "|CLK"; a HIGH-to-LOW edge that finds
// "/RST" newly LOW empties the file.
class TBTFileWrite : public TGrundBT {
    MX_CLASS(TBTFileWrite, TGrundBT)
public:
    enum Input { kClk = 8, kRst = 9 };

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void ResetRun() override;
    void StopRun() override;
    void Calculate() override;

    AnsiString FileName;

protected:
    TBTFileWrite() = default;

private:
    // The file the bytes go to: where files::WritableName puts the stored name, which itself stays as the
    // user chose it.
    QString targetFile() const;
    void openForAppend();
    void clear();

    bool m_lastClock = false;
    bool m_armed = true;
    bool m_lastReset = true;
    QFile m_file;
    files::RunReport m_report;
};

// Loads a text file as lines at run start (and on a falling "|RST") and shows the line whose number is on
// "i" (rounded, from 0) on "$LN".
class TBTFileReadLine : public TGrundBT {
    MX_CLASS(TBTFileReadLine, TGrundBT)
public:
    enum Input { kIndex = 0, kRst = 1 };
    enum Output { kEof = 0, kLine = 1 };
    static constexpr const char* kReadFailedLine = "Failed to read file!";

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
    void Calculate() override;

    const std::vector<AnsiString>& Lines() const { return m_lines; }
    // The file a run reads: the stored name as ResolveDataFile finds it (the compiler copies the same).
    QString SourceFile() const;

    AnsiString FileName;

protected:
    TBTFileReadLine() = default;

private:
    std::vector<AnsiString> m_lines;
    int m_lastIndex = -1;
    bool m_lastReset = false;
};

// Splits a text into lines at CR LF, lone LF or lone CR; a break at the very end adds no empty line and a
// byte 0 ends the text.
std::vector<AnsiString> SplitTextLines(const QByteArray& bytes);

} // namespace mx
