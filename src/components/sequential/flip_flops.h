#pragma once
// One-bit storage components with the outputs "/Q" (index 0) and "Q" (index 1). The RS flip-flop has no
// clock; the clocked RS flip-flop and the D latch follow their inputs while "C1" is HIGH; the master-slave
// flip-flops take their data on the rising edge of "|C1" and show it on the following falling edge. All
// keep their state across runs in the run-state file.

#include "core/grundbt.h"

namespace mx {

class TBTRSFF : public TGrundBT {
    MX_CLASS(TBTRSFF, TGrundBT)
public:
    bool State = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTRSFF() = default;
};

class TBTRSFFZ : public TGrundBT {
    MX_CLASS(TBTRSFFZ, TGrundBT)
public:
    bool State = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTRSFFZ() = default;
};

class TBTDFFZ : public TGrundBT {
    MX_CLASS(TBTDFFZ, TGrundBT)
public:
    bool State = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTDFFZ() = default;
};

class TBTRSFFF : public TGrundBT {
    MX_CLASS(TBTRSFFF, TGrundBT)
public:
    bool PreviousClock = false; // survives ResetRun: an edge can span two runs
    bool OutputState = false;
    bool Master = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTRSFFF() = default;
};

class TBTJKFF : public TGrundBT {
    MX_CLASS(TBTJKFF, TGrundBT)
public:
    bool PreviousClock = false;
    bool OutputState = false;
    bool StoredJ = false;
    bool StoredK = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTJKFF() = default;
};

class TBTDFFF : public TGrundBT {
    MX_CLASS(TBTDFFF, TGrundBT)
public:
    bool PreviousClock = false;
    bool Master = false;
    bool OutputState = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTDFFF() = default;
};

} // namespace mx
