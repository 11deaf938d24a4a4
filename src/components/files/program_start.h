#pragma once
// Components that start a program or open a document on a falling edge: with fixed settings (TBTEXE) or with
// everything taken from text pins (TBTEXEPARAM).

#include <QString>

#include "core/grundbt.h"

namespace mx {

// One start request. Programs start without a shell: an executable file runs with the parameters split like
// a command line (quotes honoured, nothing expanded); anything else opens with the desktop's default
// application. Verbs map to the nearest action here ("print" prints through lp, "explore" opens the folder);
// the show command cannot steer another program's window here and is passed on for the record only.
struct ShellRequest {
    QString verb;
    QString file;
    QString parameters;
    QString folder; // empty: the current folder
    int show = 1;
};

// Starts without waiting; false when nothing could be started, which is told as the run's message of `who`
// (the component that asked).
bool ShellExecute(const ShellRequest& request, const TIOBauteil& who);

class TBTEXE : public TGrundBT {
    MX_CLASS(TBTEXE, TGrundBT)
public:
    static constexpr int kRecordVersion = 6;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void ResetRun() override;
    void Calculate() override;

    AnsiString FileName;
    AnsiString Parameters;
    AnsiString Verb;
    int WindowState = 0; // 0 normal, 1 minimised, 2 maximised

protected:
    TBTEXE() = default;

private:
    bool m_lastLevel = false;
    QString m_runFile; // what this run starts (FoundDataFile)
};

class TBTEXEPARAM : public TGrundBT {
    MX_CLASS(TBTEXEPARAM, TGrundBT)
public:
    enum Input { kProgram = 0, kParameters = 1, kFolder = 2, kVerb = 3, kShow = 4, kEnable = 5 };

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;

protected:
    TBTEXEPARAM() = default;

private:
    bool m_lastLevel = false;
};

} // namespace mx
