#pragma once
// Base classes of every object on a circuit sheet, and the pins through which components exchange values.
//
// TBauteil      any sheet object (position, selection, record, run-state hooks)
// TIOBauteil    an object with pins: pin lists, body, designator, label, layout, pin access
// TGrundBT      a standard component with the standard symbol
// TBTFront      a component bound to a front-panel element

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QPoint>

#include "core/persistent.h"
#include "core/pin_value.h"
#include "core/state_sections.h"
#include "platform/types.h"

class QPainter;
class QTransform;

namespace mx {

class TPlatine;
class TSegment;
class TReader;
class TWriter;
class IniFile;
class IFrontElement;
class PinStore;
struct StepRecord;

// A step straight from the run's table (see `StepRecord`).
using TableStep = void (*)(StepRecord& record);

// The object whose step, tick, start, stop or action is under way, nullptr between them: a message of the run
// that names no cause is this reporter's (InstallRunMessages hands it to the message layer). The step sets it
// for each object it calls; the top sheet's step gives back the one before it, so a device's wait that steps
// the circuit leaves its own component the reporter.
namespace detail {
extern const void* g_reporter;
}
inline const void* ReporterAtWork() { return detail::g_reporter; }
class ScopedReporter {
public:
    explicit ScopedReporter(const void* who) : m_outer(detail::g_reporter) { detail::g_reporter = who; }
    ~ScopedReporter() { detail::g_reporter = m_outer; }
    ScopedReporter(const ScopedReporter&) = delete;
    ScopedReporter& operator=(const ScopedReporter&) = delete;

private:
    const void* m_outer;
};

// Rectangle in sheet units; Right and Bottom are exclusive for hit tests.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool Contains(QPoint p) const { return p.x() >= Left && p.x() < Right && p.y() >= Top && p.y() < Bottom; }
    bool operator==(const TRect&) const = default;
};

class TBauteilPin {
public:
    // While a run is prepared the value lives in the run's pin table (core/pin_store.h); `Value` reads and
    // writes it wherever it is.
    PinValue Value;
    TBauteilPin* Source = nullptr; // inputs only: the output that drives the net
    bool SourceIsText = false;     // cached at binding: the driver is a text pin
    bool Inverted = false;
    bool Connected = false;
    Extended Drive = 0;                // outputs only: this output's contribution to a shared net
    std::vector<TBauteilPin*> Shorted; // outputs only: every output on the same net, this one included
    AnsiString Text;
    QPoint Position{0, 0};
    AnsiString Name; // at most 10 characters; "$" text pin, "/" active low, "|" edge input
    TSegment* Segment = nullptr;
    int Length = 40;

    void SetPinText(const AnsiString& text);
    const AnsiString& GetPinText() const { return Text; }
    bool IsTextPin() const { return !Name.empty() && Name[0] == '$'; }

    // Binds an input to its driver and caches whether the driver is a text pin (names do not change during
    // a run, so the step reads one flag instead of the name).
    void BindSource(TBauteilPin* source)
    {
        Source = source;
        SourceIsText = source && source->IsTextPin();
    }
};

// The pins of one side of a component, stored in one block so that a step touches neighbouring memory.
// Indexing and iteration yield pin pointers; pointers stay valid until the list is recreated.
class PinList {
public:
    class iterator {
    public:
        explicit iterator(TBauteilPin* p) : m_cur(p) {}
        // A reference to the iterator's own pointer, so that `for (auto& pin : list)` reads `pin->...`.
        TBauteilPin*& operator*() { return m_cur; }
        iterator& operator++()
        {
            ++m_cur;
            return *this;
        }
        bool operator!=(const iterator& o) const { return m_cur != o.m_cur; }
        bool operator==(const iterator& o) const { return m_cur == o.m_cur; }

    private:
        TBauteilPin* m_cur;
    };

    TBauteilPin* operator[](std::size_t i) const { return m_pins.get() + i; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    iterator begin() const { return iterator(m_pins.get()); }
    iterator end() const { return iterator(m_pins.get() + m_size); }
    void clear() { Recreate(0); }
    // Replaces every pin by n new ones.
    void Recreate(int n)
    {
        m_size = n > 0 ? std::size_t(n) : 0;
        m_pins.reset(m_size ? new TBauteilPin[m_size] : nullptr);
    }

private:
    std::unique_ptr<TBauteilPin[]> m_pins;
    std::size_t m_size = 0;
};

// An object's selection, readable as a bool. Only `TBauteil::SetSelected` changes it, so that the sheet
// holding the object always knows its selection.
class SelectionFlag {
public:
    operator bool() const { return m_on; }

private:
    friend class TBauteil;
    bool m_on = false;
};

class TBauteil : public TPersistent {
    MX_CLASS(TBauteil, TPersistent)
public:
    int X = 0;
    int Y = 0;
    TPlatine* Sheet = nullptr;
    SelectionFlag Selected;
    int Tag = 0;
    int PinUnit = 20;
    bool WantsTick = false;
    bool HasPropertyPage = false;
    bool ShowLevels = false;
    bool ShowStates = false;
    bool LevelsDirty = false;
    bool StatesDirty = false;
    bool Monochrome = false;
    int HelpContext = 0;
    // The sheet whose object list holds this object (a macro's `Sheet` is its inner sheet); set by the sheet.
    TPlatine* ListedOn = nullptr;

    void Create() override;

    virtual void PaintSymbol(QPainter& canvas);
    // Paints the symbol as if it were not selected, telling no one.
    void PaintUnselected(QPainter& canvas);
    virtual void SetSelected(bool selected);
    virtual bool GetSelected() const { return Selected; }
    // point in device pixels; toDevice maps sheet units to device pixels
    virtual bool HitTest(QPoint point, const QTransform& toDevice) const;
    // End point of a wire near the point (wires only); returns false when none.
    virtual bool HitTestEnd(QPoint point, QPoint* end) const;
    virtual bool HitTestLine(QPoint point) const;
    virtual void MoveBy(int dx, int dy);
    virtual TRect GetBounds() const;
    virtual void SaveToStream(TWriter& writer);
    virtual void LoadFromStream(TReader& reader, int version);
    virtual void TimerTick() {}
    virtual int EditProperties() { return 0; }
    virtual AnsiString GetInfoText() const { return {}; }
    virtual void SaveState(IniFile& file, const AnsiString& sheetPath) {}
    virtual void LoadState(IniFile& file, const AnsiString& sheetPath, int flags) {}

protected:
    TBauteil() = default;
    // The bounds mapped to device pixels contain the point (right and bottom edges excluded).
    bool BoundsHitTest(QPoint point, const QTransform& toDevice) const;
};

class TIOBauteil : public TBauteil {
    MX_CLASS(TIOBauteil, TBauteil)

private:
    // The component's pins in the run's pin table, first so that they share a cache line with the object's
    // start; nullptr outside a run.
    const std::uintptr_t* m_hotIn = nullptr;
    const std::uintptr_t* m_hotOut = nullptr;

public:
    IFrontElement* FrontElement = nullptr;
    AnsiString LabelText;
    int InputCount = 0;
    int OutputCount = 0;
    TRect Body;
    PinList Inputs;
    PinList Outputs;
    AnsiString ElementClassName; // at most 20 characters
    AnsiString ShortName;        // at most 10 characters
    int Number = 0;
    std::function<void(TIOBauteil*)> OnChanged;
    std::function<void(TIOBauteil*)> OnChanging;
    bool Mirrored = false;
    TColor SymbolColor = 0;
    bool AdjustableAtRunTime = false;
    // The run-state file's sections that hold this component's state and its element's (core/state_sections.h);
    // empty for a component placed, pasted or imported.
    StateSectionNote StateNote;
    StateSectionNote ElementStateNote;

    ~TIOBauteil() override;
    void Create() override;

    bool HitTest(QPoint point, const QTransform& toDevice) const override;
    void MoveBy(int dx, int dy) override;
    TRect GetBounds() const override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    AnsiString GetInfoText() const override;
    void SetSelected(bool selected) override;

    virtual void Calculate() {}
    virtual void ResetRun() {}
    virtual void SetInputCount(int n);
    virtual void SetOutputCount(int n);
    virtual void NameInputs() {}
    virtual void NameOutputs() {}
    virtual void StopRun() { ResetRun(); }
    virtual void PrepareRun() {}
    virtual int GetBodyWidth() const;
    virtual void SetNumber(int number) { Number = number; }
    virtual AnsiString GetDisplayName() const { return {}; }
    virtual AnsiString GetLabel() const { return LabelText; }
    virtual void SetLabel(const AnsiString& text);
    virtual void SetFrontElement(IFrontElement* element) { FrontElement = element; }
    // A class whose step needs nothing but its pins and a few bytes of state may step straight from the run's
    // table, without touching the object: it binds its state fields (`RunField`) into the record's state and
    // returns its step, which must do exactly what Calculate does. nullptr: the table calls Calculate.
    virtual TableStep BindTableStep(StepRecord& record) { return nullptr; }
    // Takes the state fields back from the record (the run ends, or the component leaves the table).
    virtual void UnbindTableStep() {}
    // Whether the step may tell the user something (a run message, which names the component at work as its
    // cause). A class whose step only works on its pins and its state (gates, flip-flops, counters) says no:
    // its step then costs nothing for the cause.
    virtual bool TellsInStep() const { return true; }
    // Called by the sheet reader after the record: the pins read against what this class's step and state code
    // index (a record of another class, a hand-edited count). Classes with a fixed or bounded pin layout
    // override it and refuse a count that does not fit through RequireFittingPins.
    virtual void CheckStoredPins() const {}

    void DoLayout();
    void SetMirrored(bool mirrored);
    // "Ungültiger Eigenschaftswert" naming the stored input count (first) or output count that does not fit.
    static void RefuseUnfitCounts(int inputs, int outputs, bool inputsFit, bool outputsFit);
    // ShortName followed by Number ("AND1"); empty without a short name.
    AnsiString Designator() const;

    // Pin access (i counts from 0). These run inside every step: while a run has bound the component to its
    // pin table the common cases read and write the table inline; everything else (text sources, a component
    // outside a run, as in unit tests) takes the general path through the pin objects, with the same results.
    bool ReadInputLogic(int i) const
    {
        if (m_hotIn) {
            const std::uintptr_t e = m_hotIn[i];
            if (!hot::IsCold(e))
                return hot::Logic(e);
        }
        return readInputLogicPin(i);
    }
    Extended ReadInputAnalog(int i) const
    {
        if (m_hotIn) {
            const std::uintptr_t e = m_hotIn[i];
            if (!hot::HasNoValue(e)) {
                const Extended v = hot::SlotOf(e)->Value;
                return (e & hot::kInverted) ? -v : v;
            }
        }
        return readInputAnalogPin(i);
    }
    // Clamped to 0..65535 (NaN gives 0), then rounded to nearest with ties to even.
    int ReadInputWord(int i) const;
    Extended ReadInputLevel(int i) const
    {
        if (m_hotIn) {
            const std::uintptr_t e = m_hotIn[i];
            if (!hot::IsCold(e)) {
                const Extended v = hot::SlotOf(e)->Value; // an open input's slot holds HIGH
                if (e & hot::kInverted)
                    return v > kThreshold ? kLow : kHigh;
                return v;
            }
        }
        return readInputLevelPin(i);
    }
    AnsiString ReadInputString(int i) const;
    void WriteOutputLogic(int i, bool b)
    {
        if (m_hotOut) {
            writeLogicHot(m_hotOut[i], i, b);
            return;
        }
        TBauteilPin& out = *Outputs[i];
        const Extended v = (b != out.Inverted) ? kHigh : kLow;
        if (out.Shorted.size() < 2)
            out.Value = v;
        else
            writeShared(out, v, true);
    }
    void WriteOutputAnalog(int i, Extended x) { writeOutputValue(i, outputInverted(i) ? -x : x); }
    void WriteOutputLevel(int i, Extended x)
    {
        Extended v = x;
        if (outputInverted(i))
            v = x == kHigh ? kLow : x == kLow ? kHigh : -x;
        writeOutputValue(i, v);
    }
    void WriteOutputString(int i, const AnsiString& s);

    // Names pins in order; shorter lists leave the remaining names unchanged.
    void SetInputNames(std::initializer_list<const char*> names);
    void SetOutputNames(std::initializer_list<const char*> names);

protected:
    TIOBauteil() = default;

private:
    friend class PinStore;
    friend struct StepRecord;
    static Extended sourceValue(const TBauteilPin& in)
    {
        return in.SourceIsText ? textSourceValue(in) : in.Source->Value;
    }
    static Extended textSourceValue(const TBauteilPin& in);
    static void writeShared(TBauteilPin& out, Extended v, bool logic);
    bool outputInverted(int i) const
    {
        return m_hotOut ? bool(m_hotOut[i] & hot::kInverted) : Outputs[i]->Inverted;
    }
    // Writes an analog value whose inversion is already applied.
    void writeOutputValue(int i, Extended v)
    {
        if (m_hotOut) {
            const std::uintptr_t e = m_hotOut[i];
            if (!(e & hot::kShared))
                hot::MutableSlotOf(e)->Set(v);
            else if (!writeSharedValue(*hot::MemberOf(e), v))
                writeShared(*Outputs[i], v, false);
            return;
        }
        TBauteilPin& out = *Outputs[i];
        if (out.Shorted.size() < 2)
            out.Value = v;
        else
            writeShared(out, v, false);
    }
    // A logic write of output i through its entry in the table.
    void writeLogicHot(std::uintptr_t e, int i, bool b)
    {
        const bool high = b != bool(e & hot::kInverted);
        if (!(e & hot::kShared))
            hot::MutableSlotOf(e)->SetLogic(high);
        else if (!writeSharedLogic(*hot::MemberOf(e), high))
            writeShared(*Outputs[i], high ? kHigh : kLow, true);
    }
    bool readInputLogicPin(int i) const;
    Extended readInputAnalogPin(int i) const;
    Extended readInputLevelPin(int i) const;
    // Writes of an output that shares its net, through the table.
    // Writes of an output that shares its net, through the table's group (without touching the component);
    // false when the group reaches outside the table and the write must take the general path.
    static bool writeSharedLogic(ShortMember& self, bool high);
    static bool writeSharedValue(ShortMember& self, Extended v);
    // Leaves the run's pin table (before the pins are recreated, or when the component goes away).
    void leavePinStore(bool gone = false);

    // Set while a run's pin table holds this component's pins (core/pin_store.h).
    PinStore* m_pinStore = nullptr;
    int m_pinStoreIndex = -1;
};

// A component's entry in the run's step table: the table holds one record per component in step order, so a
// step walks one array instead of objects spread over the heap. A record either calls the object's Calculate
// or, for a class that binds a table step, runs that step on the record alone: the pin entries kept in the
// record (inputs first, then outputs) and its state. A component with few pins keeps its entries here even when
// it steps by Calculate, so its pin access reads the record too.
struct alignas(64) StepRecord {
    static constexpr int kPins = 6;

    TableStep Step = nullptr;
    union {
        TIOBauteil* Object = nullptr; // a record that calls Calculate
        struct {
            std::uint8_t OutAt;      // index of the first output's entry in `Pins`
            unsigned char State[7]; // a table step's state
        } Run;
    };
    std::uintptr_t Pins[kPins] = {};

    template <class T> T& StateAs()
    {
        static_assert(sizeof(T) <= sizeof(Run.State) && alignof(T) == 1, "the state must fit the record");
        return *reinterpret_cast<T*>(Run.State);
    }

    // A table step runs only on records whose pins are all in the table (no cold input, no group reaching
    // outside), so these never take the general path.
    bool ReadInputLogic(int i) const { return hot::Logic(Pins[i]); }
    void WriteOutputLogic(int i, bool b) { WriteEntryLogic(Pins[Run.OutAt + i], b); }
    // The same for a step that knows where its output's entry is.
    static void WriteEntryLogic(std::uintptr_t e, bool b)
    {
        const bool high = b != bool(e & hot::kInverted);
        if (!(e & hot::kShared))
            hot::MutableSlotOf(e)->SetLogic(high);
        else
            TIOBauteil::writeSharedLogic(*hot::MemberOf(e), high);
    }

    // The record of a class without a table step. Objects lie spread over the heap: the object of a record a
    // few places ahead is fetched now, so that it is in the cache when its turn comes (the table keeps spare
    // records at its end for this look ahead): its first lines with the pin table pointers, and the line after
    // the base class, where a class's own step state usually starts.
    static constexpr int kLookAhead = 16;
    // The component at work is the cause of what its step tells; one that tells nothing in its step
    // (TellsInStep) is called without naming it.
    static void CallCalculate(StepRecord& r);
    static void CallQuietCalculate(StepRecord& r);

private:
    static void fetchAhead(const StepRecord& r);
};
static_assert(sizeof(StepRecord) == 64, "one record per cache line");

inline void StepRecord::fetchAhead(const StepRecord& r)
{
    const StepRecord& ahead = (&r)[kLookAhead];
    if (ahead.Step == &CallCalculate || ahead.Step == &CallQuietCalculate) {
        const char* object = reinterpret_cast<const char*>(ahead.Object);
        __builtin_prefetch(object);
        __builtin_prefetch(object + 64);
        __builtin_prefetch(object + sizeof(TIOBauteil));
    }
}

inline void StepRecord::CallCalculate(StepRecord& r)
{
    fetchAhead(r);
    detail::g_reporter = r.Object;
    r.Object->Calculate();
}

// The one rule for a stored pin count: one that does not fit the class (`inputsFit`, `outputsFit` as the class
// judges the counts read) ends the read with "Ungültiger Eigenschaftswert" naming the count as the pages do
// ("Eingänge = 17"; the sheet reader puts the object in front), the inputs first. No count is put right in
// silence: that would drop the pins beyond it with their wires, or make pins up.
void RequireFittingPins(const TIOBauteil& c, bool inputsFit, bool outputsFit);
// The same for a class with exactly these counts.
void RequireFittingPins(const TIOBauteil& c, int inputs, int outputs);

inline void StepRecord::CallQuietCalculate(StepRecord& r)
{
    fetchAhead(r);
    r.Object->Calculate();
}

// While a library file is read, stored labels are read and dropped (components keep their own).
bool LibraryReading();
class LibraryReadScope {
public:
    LibraryReadScope();
    ~LibraryReadScope();
    LibraryReadScope(const LibraryReadScope&) = delete;
    LibraryReadScope& operator=(const LibraryReadScope&) = delete;

private:
    bool m_previous;
};

} // namespace mx
