#pragma once
// The circuit sheet: the objects of one sheet in object order (drawing, file, run and numbering order), its wires
// and their normalisation, the run lists and the step, and the sheet block of the typed value stream.
// The sheet is a model; the editor widget shows and edits it.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QBuffer>
#include <QPoint>
#include <QString>

#include "core/component.h"

class QIODevice;

namespace mx {

class TSegment;
class TMakro;
class TBTPin;
class IniFile;

// Implemented by the hardware component: the sheet hands every device and port an idle callback at run start
// (a waiting device runs steps through it) and lets the device look for attached hardware.
class IHardwareComponent {
public:
    virtual ~IHardwareComponent() = default;
    virtual void SetIdleCallback(std::function<void()> callback) = 0;
    virtual void ScanDevices() = 0;
};

// How the reader turns device class names and legacy hardware names into hardware components.
struct HardwareClassHooks {
    // A component for a legacy hardware class name, or nullptr when the name is not one.
    std::function<std::unique_ptr<TBauteil>(const std::string& className)> createForLegacyName;
    // Wraps a device object created by name into a hardware component.
    std::function<std::unique_ptr<TBauteil>(std::unique_ptr<TPersistent> device)> wrapDevice;
};
HardwareClassHooks& HardwareHooks();

// Print settings kept with a sheet in files (the trailer of the sheet block).
struct TPrintSettings {
    int OriginX = 0, OriginY = 0;
    int PreviewX = 0, PreviewY = 0;
    int ZoomPosition = 120;
    Extended Scale = 0.5L;
    AnsiString Headline;
    bool BlackWhite = true;
    bool Centre = true;
    bool Background = false;
    int PrinterIndex = -1;
    int Orientation = 0;
    std::vector<AnsiString> Comment;
};

// Deepest nesting of steps run from inside a step (a waiting device's idle callback); deeper requests are
// skipped instead of growing the stack.
constexpr int kMaxNestedSteps = 8;

class TPlatine {
public:
    TPlatine();
    ~TPlatine();
    TPlatine(const TPlatine&) = delete;
    TPlatine& operator=(const TPlatine&) = delete;

    // ---- objects ----
    const std::vector<std::unique_ptr<TBauteil>>& Objects() const { return m_objects; }
    int ObjectCount() const { return int(m_objects.size()); }
    TBauteil* Object(int i) const { return m_objects[i].get(); }
    int IndexOf(const TBauteil* obj) const;
    // Appends an object the sheet will own; a component gets its pin stubs and its designator number.
    TBauteil* Add(std::unique_ptr<TBauteil> obj);
    template <class T>
    T* AddNew()
    {
        return static_cast<T*>(Add(NewObject<T>()));
    }
    // Removes and frees an object (a component with its stubs); renumbers its class.
    void Remove(TBauteil* obj);
    // Removes an object without freeing it.
    std::unique_ptr<TBauteil> Take(TBauteil* obj);
    void Clear();
    // Designators of one class: 1, 2, ... in object order (exact class).
    void RenumberClass(const TClassInfo& cls);
    void RenumberAll();
    void SelectAll(bool selected);
    std::vector<TBauteil*> Selection() const;

    // ---- hierarchy ----
    TPlatine* Parent = nullptr;
    TMakro* OwnerMacro = nullptr;
    TPlatine* TopSheet() { return Parent ? Parent->TopSheet() : this; }
    const TPlatine* TopSheet() const { return Parent ? Parent->TopSheet() : this; }
    bool IsTop() const { return Parent == nullptr; }
    AnsiString SheetPath;
    void UpdateSheetPath();

    // ---- wires ----
    TSegment* AddSegment(QPoint a, QPoint b);
    TSegment* LastAddedSegment = nullptr;
    void CreatePinStubs(TIOBauteil* component);
    void RemovePinStubs(TIOBauteil* component);
    // Stubs must be recreated whenever a component's pins change.
    void RecreatePinStubs(TIOBauteil* component);
    static QPoint Orthogonal(QPoint anchor, QPoint mouse);
    static QPoint SnapToGrid(QPoint p, int grid = 20);
    void DropZeroLength();
    bool SelectDanglingWire();
    // Normalises the wires touched by the selected segments (or by `drawn` when given): merge, split, dots,
    // connected flags.
    void NormalizeWires(TSegment* drawn = nullptr);
    // Before a move: the selected segments let go of the wires they touch.
    void DetachSelectedWires();

    // ---- run ----
    std::vector<TIOBauteil*> RunList;
    std::vector<TBauteil*> TickList;
    std::vector<TMakro*> MacroList;
    std::vector<TSegment*> RunSegments;
    std::int64_t StepCounter = 0;
    int StepRate = 0; // steps in the last second, set by the run control (top sheet)
    bool ShowLevelColors = false;
    bool ShowLiveStates = false;
    bool Visible = false;
    bool Running = false;

    void PrepareSimulation();
    void StepSheet();
    void TickSheet();
    void FinishSimulation();
    void SaveStates(IniFile& file);
    void LoadStates(IniFile& file);
    void ResetAll();
    TBauteilPin* FindNetDriver(int net);
    // Every component of the hierarchy in collection order (macros and macro pins left out).
    void CollectComponents(std::vector<TIOBauteil*>& out);
    int NestedStepDepth() const { return m_stepDepth; }

    // ---- stream ----
    TPrintSettings Print;
    bool NoElements = false; // library mode: no has-element Boolean per component
    void WriteSheet(QIODevice& stream, TWriter& writer, bool selectedOnly);
    void ReadSheet(QIODevice& stream, TReader& reader, int version);
    // The sheet's own clipboard.
    void CopySelection();
    QByteArray ClipboardData() const { return m_clipboard; }

    // ---- hooks installed by the main window ----
    std::function<void(TBauteil*)> OnRepaintObject; // repaint one object's area
    std::function<void(const AnsiString&)> OnHint;
    std::function<void()> OnSelectionChanged;
    // After an object was read or pasted (the main window binds elements, renames macro pins, ...).
    std::function<void(TBauteil*, int version)> OnObjectLoaded;
    // Reads a component's element block (the has-element Boolean was true).
    std::function<void(TIOBauteil*, TReader&, int version)> OnReadElement;
    std::function<void(TBauteil*)> OnComponentDeleted;
    // Writes a component's element block (it has an element).
    std::function<void(TIOBauteil*, TWriter&)> OnWriteElement;
    std::function<void(TMakro*, TReader&, int version)> OnReadMacro;
    std::function<void(TMakro*, TWriter&)> OnWriteMacro;
    std::function<void()> OnChanged;
    std::function<void(int position, const QString& caption)> OnProgress;
    // Lets the window process pending events during long preparations.
    std::function<void()> OnProcessEvents;
    // Redraw requests from the run (level colours, live pin states).
    std::function<void()> OnRedrawLevels;
    std::function<void()> OnRedrawStates;

private:
    void buildRunLists();
    static QString caption(TPlatine* sheet);
    void collectInto(std::vector<TIOBauteil*>& out);
    void linkShortedOutputs();
    void clearShorted();
    void redrawLevels();
    void redrawStates();
    void processEvents()
    {
        if (TopSheet()->OnProcessEvents)
            TopSheet()->OnProcessEvents();
    }
    void installComponentHooks(TIOBauteil* c);
    void numberAppended(TIOBauteil* comp);

    std::vector<std::unique_ptr<TBauteil>> m_objects;
    QByteArray m_clipboard;
    int m_stepDepth = 0;
    std::unordered_map<const TClassInfo*, int> m_classCounts;
};

} // namespace mx
