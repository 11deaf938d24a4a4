/*
 * Implements six flip-flops whose logic sits in step templates that work either on the component
 * itself or on a step record. Calculate runs the step on the component; BindTableStep binds the
 * state fields to the record and returns the same step for it, and UnbindTableStep undoes the
 * binding. The three latches write both outputs in every step. The three master-slave kinds sample
 * at the rising clock edge, pass the result to Q at the falling edge and write only on a change,
 * so their ResetRun and LoadState have to write the outputs themselves.
 */
#include "components/sequential/flip_flops.h"

#include "components/sequential/sequential_common.h"
#include "core/translation.h"
#include "platform/ini_file.h"

namespace mx {

using namespace sequential;

MX_CLASS_IMPL(TBTRSFF)
MX_CLASS_IMPL(TBTRSFFZ)
MX_CLASS_IMPL(TBTDFFZ)
MX_CLASS_IMPL(TBTRSFFF)
MX_CLASS_IMPL(TBTJKFF)
MX_CLASS_IMPL(TBTDFFF)

namespace {

// Output pin numbers; they have to agree with the order "/Q", "Q" in the NameOutputs methods.
constexpr int kNotQ = 0;
constexpr int kQ = 1;

// The steps below run on a component's own pins and state fields (Calculate), or on its record in the run's
// step table and the state kept there; `Pins` and `State` are either, with the same member names.
template <class Pins> void WriteQ(Pins& c, bool q)
{
    c.WriteOutputLogic(kQ, q);
    c.WriteOutputLogic(kNotQ, !q);
}

// The state a flip-flop keeps in its step record.
struct LatchRun {
    bool State;
};
// Each member here needs its own Bind and Unbind in the class. A field left out would not show
// what the table step changes.
struct RsffRun {
    bool PreviousClock, OutputState, Master;
};
struct JkRun {
    // StoredJ and StoredK carry the inputs from the rising edge to the falling edge that uses
    // them.
    bool PreviousClock, OutputState, StoredJ, StoredK;
};
struct DffRun {
    bool PreviousClock, Master, OutputState;
};

// With S and R both low the state holds. With both high the first test sets it and the second
// clears it again, so Q ends low.
template <class Pins, class State> void StepRS(Pins& p, State& s)
{
    if (p.ReadInputLogic(0))
        s.State = true;
    if (p.ReadInputLogic(1))
        s.State = false; // R wins
    WriteQ(p, s.State);
}

// S and R count only while C1 is high. Unlike in StepRS, both high together change nothing.
template <class Pins, class State> void StepRSClocked(Pins& p, State& s)
{
    if (p.ReadInputLogic(1)) {
        const bool set = p.ReadInputLogic(0);
        const bool reset = p.ReadInputLogic(2);
        if (set && !reset)
            s.State = true;
        else if (reset && !set)
            s.State = false;
    }
    WriteQ(p, s.State);
}

// While C1 is high, Q follows D in every step; once C1 is low, the last value read stays.
template <class Pins, class State> void StepDLatch(Pins& p, State& s)
{
    if (p.ReadInputLogic(1))
        s.State = p.ReadInputLogic(0);
    WriteQ(p, s.State);
}

// Example with "/S" and "/R" high and Q low: the clock rises with 1S = 1 and 1R = 0, the master
// becomes true and Q stays low; when the clock falls, Q takes the master and goes high. Changes of
// 1S and 1R between the two edges have no effect.
template <class Pins, class State> void StepRSMasterSlave(Pins& p, State& s)
{
    const bool setHigh = p.ReadInputLogic(0);   // "/S"
    const bool resetHigh = p.ReadInputLogic(4); // "/R"
    const bool clock = p.ReadInputLogic(2);
    const bool previous = s.PreviousClock;
    bool q = s.OutputState;
    // The asynchronous inputs reach the master too; "/R" wins.
    if (!setHigh) {
        // Without this, a falling edge after "/S" is released could bring back an older sample and
        // undo the set.
        s.Master = true;
        q = true;
    }
    if (!resetHigh) {
        s.Master = false;
        q = false;
    }
    // Edges act only while both asynchronous inputs are high. PreviousClock is updated below in
    // either case, so an edge that passes while one of them is low is not made up for later.
    if (setHigh && resetHigh) {
        if (!clock && previous) {
            q = s.Master;
        } else if (clock && !previous) {
            // With both inputs high the master ends false, because reset is applied second; with
            // both low it keeps its value.
            if (p.ReadInputLogic(1))
                s.Master = true;
            if (p.ReadInputLogic(3))
                s.Master = false;
        }
    }
    // Has to be worked out before OutputState is overwritten in the next line.
    const bool changed = q != bool(s.OutputState);
    s.OutputState = q;
    s.PreviousClock = clock;
    if (changed) // last, so that the step needs no frame when nothing changes
        WriteQ(p, q);
}

// Same two-edge scheme as StepRSMasterSlave, but the raw J and K are stored at the rising edge and
// judged only at the falling one, because J = K = 1 depends on the state at that moment.
template <class Pins, class State> void StepJK(Pins& p, State& s)
{
    const bool setHigh = p.ReadInputLogic(0);
    const bool resetHigh = p.ReadInputLogic(4);
    const bool clock = p.ReadInputLogic(2);
    const bool previous = s.PreviousClock;
    const bool state = s.OutputState;
    // "/R" is tested first, so it wins when both asynchronous inputs are low.
    bool q = !resetHigh ? false : (!setHigh ? true : state);
    if (setHigh && resetHigh) {
        if (!clock && previous) {
            // The stored pair 1/0 sets, 0/1 resets, 1/1 inverts and 0/0 holds. With Q high and 1/1
            // stored, this falling edge takes Q low; the next clock pulse with 1/1 takes it high
            // again.
            const bool j = s.StoredJ, k = s.StoredK;
            if (j && !k)
                q = true;
            else if (k && !j)
                q = false;
            else if (j && k)
                q = !state;
        } else if (clock && !previous) {
            s.StoredJ = p.ReadInputLogic(1);
            s.StoredK = p.ReadInputLogic(3);
        }
    }
    s.OutputState = q;
    s.PreviousClock = clock;
    if (q != state) // last, so that the step needs no frame when nothing changes
        WriteQ(p, q);
}

// D is sampled into the master at the rising edge and reaches Q at the falling edge: with D = 1 at
// the rise and D = 0 before the fall, Q still goes high.
template <class Pins, class State> void StepDMasterSlave(Pins& p, State& s)
{
    const bool setHigh = p.ReadInputLogic(0);
    const bool resetHigh = p.ReadInputLogic(3);
    const bool clock = p.ReadInputLogic(2);
    const bool previous = s.PreviousClock;
    const bool state = s.OutputState;
    bool q = !resetHigh ? false : (!setHigh ? true : state);
    // Unlike in StepRSMasterSlave, the asynchronous inputs act on Q alone and leave the master
    // with its last sample.
    if (setHigh && resetHigh) {
        if (!clock && previous)
            q = s.Master;
        else if (clock && !previous)
            s.Master = p.ReadInputLogic(1);
    }
    s.PreviousClock = clock;
    if (q != state) { // last, so that the step needs no frame when nothing changes
        // Storing it here is enough: without a change OutputState already equals q.
        s.OutputState = q;
        WriteQ(p, q);
    }
}

// The table step of a class: its step on the record and the state kept there.
template <class Run, void (*Step)(StepRecord&, Run&)> void TableStepOf(StepRecord& r)
{
    // The step is a template argument, so each pairing of step and state type becomes a plain
    // function that takes nothing but the record, as the step table needs it.
    Step(r, r.StateAs<Run>());
}

// The classes with one state bit keep it as the record's LatchRun.
template <void (*Step)(StepRecord&, LatchRun&)>
TableStep BindLatch(RunField<bool>& state, StepRecord& r)
{
    // Binds the field to the very bit that the returned step works on, so component and table
    // share one state.
    state.Bind(&r.StateAs<LatchRun>().State);
    return &TableStepOf<LatchRun, Step>;
}

void SetupFlipFlop(TIOBauteil& c, int inputs, const AnsiString& shortName, int helpContext)
{
    // The input count differs by kind and has to cover the highest index its step reads, for
    // example 4 in StepJK, hence 5 inputs. The two outputs are kNotQ and kQ.
    c.SetInputCount(inputs);
    c.SetOutputCount(2);
    c.ShortName = shortName;
    c.HelpContext = helpContext;
}

// Keys of the saved state. After renaming one, LoadState no longer finds the values in existing
// files and falls back to its defaults.
const QString kKeyQ = QStringLiteral("Q");
const QString kKeyQInternal = QStringLiteral("Qinternal");
const QString kKeyJ = QStringLiteral("J1internal");
const QString kKeyK = QStringLiteral("K1internal");

} // namespace

// ---- TBTRSFF
// ------------------------------------------------------------------------------------------------

void TBTRSFF::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 2, "RS", 18300);
    State = false;
}

AnsiString TBTRSFF::GetDisplayName() const
{
    return Lang3("RS-FlipFlop", "RS-FF", "RS-FF");
}

void TBTRSFF::NameInputs()
{
    SetInputNames({"S", "R"});
}

void TBTRSFF::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTRSFF::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The step reads its pins by fixed index, so the counts have to be those that Create sets.
    RequireFittingPins(*this, 2, 2);
}

void TBTRSFF::Calculate() { StepRS(*this, *this); }
TableStep TBTRSFF::BindTableStep(StepRecord& r) { return BindLatch<StepRS<StepRecord, LatchRun>>(State, r); }
void TBTRSFF::UnbindTableStep() { State.Unbind(); }

void TBTRSFF::ResetRun()
{
    // A run starts with Q low, which is also the default LoadState uses for a missing entry.
    State = false;
    WriteQ(*this, false);
}

void TBTRSFF::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(StateSection(*this, sheetPath), kKeyQ, State);
}

void TBTRSFF::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    // The outputs need no write here, because StepRS writes them in every step.
    State = file.ReadBool(StateSection(*this, sheetPath), kKeyQ, false);
}

// ---- TBTRSFFZ
// -----------------------------------------------------------------------------------------------

void TBTRSFFZ::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 3, Lang3("RSZ", "RSC", "RSC"), 18305);
    State = false;
}

AnsiString TBTRSFFZ::GetDisplayName() const
{
    return Lang3("RS-FF\r(zustandsgest.)", "RS-FF\rwith clock", "RS-FF\ravec horloge");
}

void TBTRSFFZ::NameInputs()
{
    SetInputNames({"1S", "C1", "1R"});
}

void TBTRSFFZ::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTRSFFZ::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 3, 2);
}

void TBTRSFFZ::Calculate() { StepRSClocked(*this, *this); }
TableStep TBTRSFFZ::BindTableStep(StepRecord& r)
{
    // The step is instantiated for the record here and for the component in Calculate, so a change
    // to the template reaches both ways of running.
    return BindLatch<StepRSClocked<StepRecord, LatchRun>>(State, r);
}
void TBTRSFFZ::UnbindTableStep() { State.Unbind(); }

void TBTRSFFZ::ResetRun()
{
    // A run starts with Q high although Create sets the state low; the default in LoadState is
    // high to match.
    State = true;
    WriteQ(*this, true);
}

void TBTRSFFZ::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(StateSection(*this, sheetPath), kKeyQ, State);
}

void TBTRSFFZ::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    State = file.ReadBool(StateSection(*this, sheetPath), kKeyQ, true);
}

// ---- TBTDFFZ
// ------------------------------------------------------------------------------------------------

void TBTDFFZ::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 2, Lang3("DZ", "DL", "LT"), 18320);
    State = false;
}

AnsiString TBTDFFZ::GetDisplayName() const
{
    return Lang3("D-FF\r(zustandsgest.)", "D-FF\r(transparent latch)", "Latch D-FF\r(transparent)");
}

void TBTDFFZ::NameInputs()
{
    SetInputNames({"1D", "C1"});
}

void TBTDFFZ::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTDFFZ::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 2);
}

void TBTDFFZ::Calculate() { StepDLatch(*this, *this); }
TableStep TBTDFFZ::BindTableStep(StepRecord& r) { return BindLatch<StepDLatch<StepRecord, LatchRun>>(State, r); }
void TBTDFFZ::UnbindTableStep() { State.Unbind(); }

void TBTDFFZ::ResetRun()
{
    // As with TBTRSFFZ, a run starts with Q high, and LoadState falls back to the same value.
    State = true;
    WriteQ(*this, true);
}

void TBTDFFZ::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(StateSection(*this, sheetPath), kKeyQ, State);
}

void TBTDFFZ::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    State = file.ReadBool(StateSection(*this, sheetPath), kKeyQ, true);
}

// ---- TBTRSFFF
// -----------------------------------------------------------------------------------------------

void TBTRSFFF::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 5, Lang3("RSF", "RS-MS", "RS-MS"), 18310);
    PreviousClock = OutputState = Master = false;
}

AnsiString TBTRSFFF::GetDisplayName() const
{
    return Lang3("RS-FF\r(flankengest.)", "RS-FF\r(master-slave)", "RS-FF\r(maître-esclave)");
}

void TBTRSFFF::NameInputs()
{
    SetInputNames({"/S", "1S", "|C1", "1R", "/R"});
}

void TBTRSFFF::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTRSFFF::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    // Input 2 is "|C1", the pin whose edges StepRSMasterSlave looks for; mark and step have to
    // name the same pin.
    PaintClockMark(canvas, 2);
}

void TBTRSFFF::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 5, 2);
}

void TBTRSFFF::Calculate() { StepRSMasterSlave(*this, *this); }

TableStep TBTRSFFF::BindTableStep(StepRecord& r)
{
    // The state type has to be the one named in the returned TableStepOf, since both reach the
    // record through StateAs.
    RsffRun& s = r.StateAs<RsffRun>();
    PreviousClock.Bind(&s.PreviousClock);
    OutputState.Bind(&s.OutputState);
    Master.Bind(&s.Master);
    return &TableStepOf<RsffRun, StepRSMasterSlave<StepRecord, RsffRun>>;
}

void TBTRSFFF::UnbindTableStep()
{
    PreviousClock.Unbind();
    OutputState.Unbind();
    Master.Unbind();
}

void TBTRSFFF::ResetRun()
{
    // PreviousClock keeps its value from before. If the first step therefore sees a falling edge,
    // Q takes the master, which is true as well, and nothing changes.
    OutputState = true;
    Master = true;
    WriteQ(*this, true);
}

void TBTRSFFF::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = StateSection(*this, sheetPath);
    file.WriteBool(section, kKeyQ, OutputState);
    // The master is saved beside Q because the two differ between a rising edge that sampled a new
    // value and the falling edge that passes it on.
    file.WriteBool(section, kKeyQInternal, Master);
}

void TBTRSFFF::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = StateSection(*this, sheetPath);
    OutputState = file.ReadBool(section, kKeyQ, true);
    Master = file.ReadBool(section, kKeyQInternal, true);
    WriteQ(*this, OutputState); // the step writes only on a change
}

// ---- TBTJKFF
// ------------------------------------------------------------------------------------------------

void TBTJKFF::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 5, "JK", 18315);
    // Both stored inputs start low, the pair that makes a falling edge hold the state.
    PreviousClock = OutputState = StoredJ = StoredK = false;
}

AnsiString TBTJKFF::GetDisplayName() const
{
    return Lang3("JK-FlipFlop\r(master-slave)", "JK-FF\r(master-slave)", "JK-FF\r(maître-esclave)");
}

void TBTJKFF::NameInputs()
{
    SetInputNames({"/S", "1J", "|C1", "1K", "/R"});
}

void TBTJKFF::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTJKFF::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockMark(canvas, 2);
}

void TBTJKFF::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 5, 2);
}

void TBTJKFF::Calculate() { StepJK(*this, *this); }

TableStep TBTJKFF::BindTableStep(StepRecord& r)
{
    JkRun& s = r.StateAs<JkRun>();
    PreviousClock.Bind(&s.PreviousClock);
    OutputState.Bind(&s.OutputState);
    StoredJ.Bind(&s.StoredJ);
    StoredK.Bind(&s.StoredK);
    return &TableStepOf<JkRun, StepJK<StepRecord, JkRun>>;
}

void TBTJKFF::UnbindTableStep()
{
    PreviousClock.Unbind();
    OutputState.Unbind();
    StoredJ.Unbind();
    StoredK.Unbind();
}

void TBTJKFF::ResetRun()
{
    OutputState = true;
    // With 0/0 stored, a falling edge that comes before the first rising one leaves Q high.
    StoredJ = StoredK = false;
    WriteQ(*this, true);
}

void TBTJKFF::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = StateSection(*this, sheetPath);
    file.WriteBool(section, kKeyQ, OutputState);
    // The sampled pair is saved too, so that a state stored between the two clock edges can finish
    // its change after loading.
    file.WriteBool(section, kKeyJ, StoredJ);
    file.WriteBool(section, kKeyK, StoredK);
}

void TBTJKFF::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = StateSection(*this, sheetPath);
    OutputState = file.ReadBool(section, kKeyQ, true);
    StoredJ = file.ReadBool(section, kKeyJ, false);
    StoredK = file.ReadBool(section, kKeyK, false);
    // StepJK compares only with OutputState and would not write a loaded value that stays the
    // same, so the pins have to be set here.
    WriteQ(*this, OutputState);
}

// ---- TBTDFFF
// ------------------------------------------------------------------------------------------------

void TBTDFFF::Create()
{
    inherited::Create();
    SetupFlipFlop(*this, 4, Lang3("DF", "D-MS", "D-MS"), 18325);
    PreviousClock = Master = OutputState = false;
}

AnsiString TBTDFFF::GetDisplayName() const
{
    return Lang3("D-FF\r(flankengest.)", "D-FF\r(master-slave)", "D-FF\r(maître-esclave)");
}

void TBTDFFF::NameInputs()
{
    SetInputNames({"/S", "1D", "|C1", "/R"});
}

void TBTDFFF::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTDFFF::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockMark(canvas, 2);
}

void TBTDFFF::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 4, 2);
}

void TBTDFFF::Calculate() { StepDMasterSlave(*this, *this); }

TableStep TBTDFFF::BindTableStep(StepRecord& r)
{
    // All three members are bound before the step is handed out, since StepDMasterSlave uses each
    // of them.
    DffRun& s = r.StateAs<DffRun>();
    PreviousClock.Bind(&s.PreviousClock);
    Master.Bind(&s.Master);
    OutputState.Bind(&s.OutputState);
    return &TableStepOf<DffRun, StepDMasterSlave<StepRecord, DffRun>>;
}

void TBTDFFF::UnbindTableStep()
{
    PreviousClock.Unbind();
    Master.Unbind();
    OutputState.Unbind();
}

void TBTDFFF::ResetRun()
{
    // Unlike the other two master-slave kinds, this one starts a run with Q low. The master is low
    // too, so an early falling edge changes nothing.
    OutputState = false;
    Master = false;
    WriteQ(*this, false);
}

void TBTDFFF::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = StateSection(*this, sheetPath);
    file.WriteBool(section, kKeyQ, OutputState);
    file.WriteBool(section, kKeyQInternal, Master);
}

void TBTDFFF::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = StateSection(*this, sheetPath);
    // Both defaults are low, the same values that ResetRun sets.
    OutputState = file.ReadBool(section, kKeyQ, false);
    Master = file.ReadBool(section, kKeyQInternal, false);
    // Needed for the same reason as in TBTJKFF: the step writes the pins only when Q changes.
    WriteQ(*this, OutputState);
}

} // namespace mx
