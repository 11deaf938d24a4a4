/*
 * Declares six one-bit memories that go through the same stages: Create sets a component up,
 * LoadFromStream reads it from a sheet, BindTableStep supplies the step that works on the record,
 * and UnbindTableStep ends that binding. The RunField members hold what must last from one step to
 * the next. The level-driven classes need a single such bit, while the edge-driven ones also
 * remember the last clock level and the data taken at the rising edge.
 */
#pragma once
// One-bit storage components with the outputs "/Q" (index 0) and "Q" (index 1). The RS flip-flop has no
// clock; the clocked RS flip-flop and the D latch follow their inputs while "C1" is HIGH; the master-slave
// flip-flops take their data on the rising edge of "|C1" and show it on the following falling edge. All
// keep their state across runs in the run-state file. During a run the state lives in the component's record
// of the step table, and the step runs from there.

#include "core/grundbt.h"

namespace mx {

class TBTRSFF : public TGrundBT {
    MX_CLASS(TBTRSFF, TGrundBT)
public:
    // The only value this class keeps between steps; it starts false, the reset side of the
    // flip-flop.
    RunField<bool> State = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    // No SaveToStream override stands beside this one. If the class ever reads a value of its own
    // here, it also needs a writer that puts that value at the same place in the stream.
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    // The record comes as a non-const reference because the state is kept in it during a run, so
    // the binding must be ended by UnbindTableStep before the record goes away.
    TableStep BindTableStep(StepRecord& record) override;
    void UnbindTableStep() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTRSFF() = default;
};

class TBTRSFFZ : public TGrundBT {
    MX_CLASS(TBTRSFFZ, TGrundBT)
public:
    // No previous clock level is kept beside it: "C1" acts by its level, so there is nothing to
    // compare with the step before.
    RunField<bool> State = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    TableStep BindTableStep(StepRecord& record) override;
    void UnbindTableStep() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTRSFFZ() = default;
};

class TBTDFFZ : public TGrundBT {
    MX_CLASS(TBTDFFZ, TGrundBT)
public:
    // Holds the last data level seen while "C1" was HIGH. If data and clock are both HIGH it
    // becomes true, and it stays true when the clock goes LOW and the data drops afterwards.
    RunField<bool> State = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    TableStep BindTableStep(StepRecord& record) override;
    void UnbindTableStep() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTDFFZ() = default;
};

class TBTRSFFF : public TGrundBT {
    MX_CLASS(TBTRSFFF, TGrundBT)
public:
    // An edge is the difference between this value and the clock level now: false then HIGH is a
    // rising edge, true then LOW a falling one. It may be replaced only after that comparison.
    RunField<bool> PreviousClock = false; // survives ResetRun: an edge can span two runs
    RunField<bool> OutputState = false;
    // Kept apart from OutputState, so that data taken at the rising edge stays hidden until the
    // falling edge.
    RunField<bool> Master = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    // Only the three edge-driven classes override the painting; the level-driven ones use the
    // inherited symbol.
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    TableStep BindTableStep(StepRecord& record) override;
    void UnbindTableStep() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTRSFFF() = default;
};

class TBTJKFF : public TGrundBT {
    MX_CLASS(TBTJKFF, TGrundBT)
public:
    RunField<bool> PreviousClock = false;
    RunField<bool> OutputState = false;
    // J and K are kept as two bits where the other edge-driven classes keep one, because a JK pair
    // has four cases, and two of them, hold and toggle, depend on the output state as well.
    RunField<bool> StoredJ = false;
    RunField<bool> StoredK = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    TableStep BindTableStep(StepRecord& record) override;
    void UnbindTableStep() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTJKFF() = default;
};

class TBTDFFF : public TGrundBT {
    MX_CLASS(TBTDFFF, TGrundBT)
public:
    RunField<bool> PreviousClock = false;
    // With data HIGH at the rising edge this becomes true while OutputState may still be false;
    // the falling edge brings the two together.
    RunField<bool> Master = false;
    RunField<bool> OutputState = false;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    void LoadFromStream(TReader& reader, int version) override;
    void Calculate() override;
    bool TellsInStep() const override { return false; }
    TableStep BindTableStep(StepRecord& record) override;
    void UnbindTableStep() override;
    void ResetRun() override;
    void SaveState(IniFile& file, const AnsiString& sheetPath) override;
    void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) override;

protected:
    TBTDFFF() = default;
};

} // namespace mx
