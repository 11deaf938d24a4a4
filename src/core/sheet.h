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
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTransform>

#include "core/component.h"
#include "core/rubber_band.h"

class QIODevice;
class QPainter;

namespace mx {

class TSegment;
class TMakro;
class TBTPin;
class TText;
class IniFile;
class SheetIndex;

// Implemented by the hardware component: the sheet hands every device and port an idle callback at run start
// (a waiting device runs steps through it) and lets the device look for attached hardware.
class IHardwareComponent {
public:
    virtual ~IHardwareComponent() = default;
    virtual void SetIdleCallback(std::function<void()> callback) = 0;
    virtual void ScanDevices() = 0;
};

// The window that shows the sheets: the main window implements every operation and installs itself on each sheet
// it creates, so that a sheet without a host stays a plain model (tests, the library's scratch sheets).
class ISheetHost {
public:
    virtual ~ISheetHost() = default;
    virtual void SheetModeChanged(TPlatine& sheet, int mode) = 0;
    virtual void SheetSelectionChanged(TPlatine& sheet) = 0;
    // The circuit was changed by an edit (not by reading a file).
    virtual void SheetModified(TPlatine& sheet) = 0;
    // Long work: 0..100 with a caption (the window shows), -2 the caption alone (a shown window keeps it), -1 done.
    virtual void SheetProgress(int position, const QString& caption) = 0;
    // The run repainted wire levels or live component states.
    virtual void SheetLevelsRedrawn(TPlatine& sheet) = 0;
    virtual void SheetStatesRedrawn(TPlatine& sheet) = 0;
};

// How the reader turns device class names and legacy hardware names into hardware components.
struct HardwareClassHooks {
    // A component for a legacy hardware class name, or nullptr when the name is not one.
    std::function<std::unique_ptr<TBauteil>(const std::string& className)> createForLegacyName;
    // Wraps a device object created by name into a hardware component.
    std::function<std::unique_ptr<TBauteil>(std::unique_ptr<TPersistent> device)> wrapDevice;
};
HardwareClassHooks& HardwareHooks();

// Creates the object a stored class name stands for: a legacy hardware name or a device class becomes a hardware
// component carrying the device; unknown names fail with "Klasse %s nicht gefunden".
std::unique_ptr<TBauteil> CreateStoredObject(const std::string& name);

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
    // The selected objects (pin stubs included) in object order.
    std::vector<TBauteil*> Selection() const;
    // Called by a listed object whose selection changed.
    void ObjectSelectionChanged(TBauteil* obj, bool selected);

    // ---- hierarchy ----
    TPlatine* Parent = nullptr;
    TMakro* OwnerMacro = nullptr;
    TPlatine* TopSheet() { return Parent ? Parent->TopSheet() : this; }
    const TPlatine* TopSheet() const { return Parent ? Parent->TopSheet() : this; }
    bool IsTop() const { return Parent == nullptr; }
    AnsiString SheetPath;
    void UpdateSheetPath();

    // ---- run-state sections (core/state_sections.h) ----
    // The number, designator and sheet path a save and a new read give: a component's place among the members
    // of its class, whatever its number shows (a reordered class keeps its numbers until it is renumbered).
    int StoredNumber(const TIOBauteil& comp);
    AnsiString StoredDesignator(const TIOBauteil& comp);
    AnsiString StoredSheetPath();
    // The run-state section of a component of this sheet: stored sheet path + "." + stored designator.
    QString StoredStateSection(const TIOBauteil& comp);
    // Every component of this sheet and its macro sheets (not the macros) with the section its state
    // belongs under, in the order of SaveStates.
    void CollectStateHolders(std::vector<StateHolder>& out);
    // The notes of the components deleted since the project was read or saved (top sheet).
    std::vector<StateSectionNote> DroppedStates;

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
    // After a read: the pins' connected flags from the wires that end on their stubs, here and on the
    // sheets of the macros (the files do not hold them).
    void UpdateConnectedFlags();
    // Before a move: the selected segments let go of the wires they touch.
    void DetachSelectedWires();
    // The segments whose extent meets the closed rectangle (right and bottom included), in object order;
    // reads only the wires around it.
    std::vector<TSegment*> SegmentsMeeting(const TRect& box) const;
    // A segment of this sheet changed its ends (its move and the wire normalisation report this; nothing
    // else may set the ends of a segment on a sheet).
    void SegmentMoved(TSegment* segment);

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
    // The devices were released around a dialog during the run and not started again yet: a stop then has
    // none to stop (a second stop would write a stopped device's last frame again, without its pause).
    bool DevicesReleased = false;

    void PrepareSimulation();
    void StepSheet();
    // The components' timer ticks of this sheet and its macro sheets.
    void TickSheet();
    // The live views of every visible sheet of the hierarchy: wires in their levels, symbols in their
    // states. The run control calls it on its display tick, so the views are drawn a few tens of times a
    // second however fast the circuit steps.
    void RedrawLive();
    void FinishSimulation();
    // The run states of the components of this sheet and its macro sheets: each read from the section its
    // note names (nothing for a component the file holds nothing of), and written, after the sections were
    // moved to where the components belong now (core/state_sections.h), under that name.
    void SaveStates(IniFile& file);
    void LoadStates(IniFile& file);
    void ResetAll();
    TBauteilPin* FindNetDriver(int net);
    // Every component of the hierarchy in collection order (macros and macro pins left out).
    void CollectComponents(std::vector<TIOBauteil*>& out);
    int NestedStepDepth() const { return m_stepDepth; }
    // Gives the run's pin table up (FinishSimulation does this): values go back into the pins and the
    // components read and write through their pin objects, as outside a run.
    void ReleasePinStore();
    // The run's pin table (top sheet, during a run); nullptr otherwise.
    const PinStore* RunPinStore() const { return m_pinStore.get(); }

    // ---- stream ----
    TPrintSettings Print;
    bool NoElements = false; // library mode: no has-element Boolean per component
    // In files the print settings follow the objects (WritePrintSettings).
    void WriteSheet(QIODevice& stream, TWriter& writer, bool selectedOnly);
    void WritePrintSettings(TWriter& writer) const;
    void ReadSheet(QIODevice& stream, TReader& reader, int version);
    // The sheet's own clipboard, with the tickets of the copied components' run-state notes (two each, in the
    // order a paste creates the components).
    void CopySelection();
    QByteArray ClipboardData() const { return m_clipboard; }
    std::vector<std::uint64_t> ClipboardStates() const { return m_clipboardStates; }
    // The components pasted from `firstNew` on take the run states of the copied ones that left the project
    // since (a cut and paste moves them); the rest start anew. Answers those that took any back.
    std::vector<TIOBauteil*> ClaimCopiedStates(int firstNew, const std::vector<std::uint64_t>& tickets);

    // ---- hooks installed by the main window ----
    std::function<void(TBauteil*)> OnRepaintObject; // repaint one object's area
    std::function<void(const AnsiString&)> OnHint;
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
    // Lets the window process pending events during long preparations.
    std::function<void()> OnProcessEvents;
    // The showing window; none for a sheet that is only a model.
    ISheetHost* Host = nullptr;

    // ---- editing ----
    // The sheet as an editor: zoom and view, selection, moving, deleting, stacking, mirroring, multi-edit,
    // paste, wire drawing and painting. Device points are pixels of the view (the view offset included);
    // sheet points are sheet units. The editor widget drives these; nothing here needs a window.
    static constexpr int kExtent = 20000;
    // A position read from a file, kept within one extent around the sheet: far-off values would overflow
    // the layout and painting arithmetic, while every position an edit can make stays as it is.
    static int ClampStoredCoordinate(int v)
    {
        return v < -kExtent ? -kExtent : v > 2 * kExtent ? 2 * kExtent : v;
    }
    static constexpr double kMinZoom = 0.5;
    static constexpr double kMaxZoom = 20.0;
    enum TEditMode : int { kModeZoom = 0, kModeStandard = 1, kModeWire = 2, kModePlace = 3, kModeText = 4 };
    // Auto-scroll directions.
    enum TScrollDir : int {
        kScrollNone = 0,
        kScrollUp = 1,
        kScrollDown = 2,
        kScrollLeft = 3,
        kScrollRight = 4
    };

    double Zoom = 5.0;
    int GridStep = 20;
    QPoint ViewOffset;        // device pixel shown at the view's top-left corner
    QSize ViewSize{800, 600}; // the parent's client area in pixels (set by the view)
    int Mode = kModeStandard;
    int PreviousMode = kModeStandard; // restored when placing ends
    bool Modified = false;
    int ChangeCount = 0; // counts SetModified calls, so that a view can notice changes
    bool PaintingSuppressed = false;
    // Options read from the top sheet for all sheets.
    bool ShowGrid = true;
    bool MonochromePaint = false; // set while printing
    bool PlacingFromLibrary = false;
    bool HintsEnabled = true;

    // Hooks of the owner (the main window); each is optional.
    // A panel component's element or a macro's design follows the component's selection.
    std::function<void(TBauteil*, bool selected)> OnSelectElement;
    // Before the multi-edit copy reads a record into a hardware component: free its device, so that the
    // record creates a new one.
    std::function<void(TIOBauteil*)> OnFreeDevice;
    // Hooks of the editor widget: an area (sheet units) to repaint, and zoom or view offset changed.
    std::function<void(const TRect&)> OnRepaintArea;
    std::function<void()> OnViewChanged;

    // Mapping: 254 sheet units are Round(zoom * 16) pixels.
    int PixelsPer254() const;
    // Size of the whole sheet in pixels.
    int DeviceExtent() const;
    // Sheet units to view pixels (the view offset subtracted).
    QTransform DeviceTransform() const;
    QPointF ToSheetF(QPoint device) const;
    QPoint ToSheet(QPoint device) const;
    QPoint ToDevice(QPoint sheet) const;
    QRect ToDevice(const TRect& sheet) const;
    // Limits 0.5 .. 20; not a number gives 0.5.
    void SetZoom(double zoom);
    void SetViewOffset(QPoint offset); // kept inside the sheet
    void ZoomIn(QPoint device);
    void ZoomOut(QPoint device);
    // Zooms by 1.1 about the mouse; answers where the sheet point under the mouse now lies (the view moves
    // the mouse cursor there).
    QPoint WheelZoom(bool up, QPoint device);
    void ZoomToSheet();
    void ZoomToObjects(bool selectedOnly);
    // A zoom frame in device pixels, released at `release`.
    void ZoomToFrame(const QRect& frame, QPoint release);
    // One tick of the auto-scroll timer.
    void AutoScrollStep(int direction);
    // The direction for a cursor at `device` in a view of ViewSize: within 20 pixels of an edge.
    int AutoScrollDirection(QPoint device) const;

    // Selection.
    void SelectObject(TBauteil* obj, bool selected);
    void SelectAllObjects(bool selected);
    // The first object (pin stubs left out) whose hit test contains the device point.
    TBauteil* ObjectAt(QPoint device) const;
    // During a run: the driving pin of the wire under the point (the last wire hit), or nullptr.
    TBauteilPin* PinAt(QPoint device) const;
    // Click selection in standard mode: answers whether an object was hit. A left click without Shift on an
    // object starts a drag.
    bool SelectAt(QPoint device, bool shift, bool leftButton);
    // Selects every object whose bounds intersect the frame (sheet units, right and bottom exclusive).
    void SelectInFrame(const TRect& frame);
    int SelectedNonWireCount() const;
    TBauteil* SingleSelected() const; // the only selected non-wire object, or nullptr
    bool AnySelected() const;
    bool OneComponentSelected() const;
    bool OneMacroSelected() const;
    // Union of the bounds of the selected (or all) objects; false when there are none.
    bool ObjectBounds(bool selectedOnly, TRect* bounds) const;
    void NotifySelectionChanged();

    // Pins under a sheet point.
    bool PinEndAt(QPoint sheet, QPoint* end) const;
    TSegment* InversionAt(QPoint sheet) const;
    // Toggles the inversion of the pin whose inversion region lies under the point.
    bool ToggleInversionAt(QPoint sheet);

    // Dragging the selection.
    void BeginDrag(QPoint device, bool autoScroll = true);
    // Moves the selection by the snapped offset from the anchor; answers whether it moved. A move that
    // would take the selection past 0 or the extent moves nothing.
    bool MoveSelectedObjects(QPoint device);
    void EndDrag(bool leftButton);
    bool Dragging() const { return m_dragging; }
    bool AutoScrolling() const { return m_autoScroll; }
    const TRubberBand& RubberBands() const { return m_rubber; }

    // Commands.
    void DeleteSelected();
    void RemoveObject(TBauteil* obj);
    void BringToFront();
    void SendToBack();
    void MirrorSelected();
    bool CanEditProperties() const;
    // Opens the property page of the first selected object; after OK with several selected, offers to copy
    // every property to the others. Answers the page's modal result (0 when nothing was edited).
    int EditSelected();
    // Reads the source's record into every selected object of its class that follows it, keeping positions.
    void CopyPropertiesToSelected(TBauteil* source);
    // Reads a sheet block and lets the new objects follow the mouse. False when ignored.
    bool PasteFromStream(QIODevice& stream, int version, bool fromLibrary = false);
    bool PasteFromBuffer(const QByteArray& data, int version, bool fromLibrary = false);
    // Right click while placing: the placed objects are deleted.
    void CancelPlacing();
    // A text label at the snapped sheet point, its page opened.
    TText* PlaceText(QPoint sheet);
    void SetMode(int mode);
    void SetModified();
    // The info text of the first object under the device point (empty when none); sent through OnHint.
    AnsiString HintAt(QPoint device);
    void SetLevelColours(bool on);
    void SetLiveStates(bool on);

    // Wire drawing (wire mode): a chain of segments from click to click.
    void BeginWire(QPoint sheet);
    // The segment from the anchor to the orthogonal end towards `sheet`; the end becomes the anchor.
    TSegment* AddWirePoint(QPoint sheet);
    void EndWire();
    bool WireActive() const { return m_wireActive; }
    QPoint WireAnchor() const { return m_wireAnchor; }

    // Painting: background, grid and the objects meeting the clip (sheet units). The painter maps sheet
    // units already.
    void PaintSheet(QPainter& canvas, const QRectF& clip);
    void PaintObjects(QPainter& canvas, const QRectF& clip);
    static QColor PaletteColor(int entry);

private:
    void repaintArea(const TRect& area);
    void repaintObject(TBauteil* obj);
    void viewChanged();
    void syncStubSelection();
    void zoomAbout(QPoint device, double zoom);
    void centreOn(QPointF sheet);
    bool m_dragging = false;
    bool m_autoScroll = false;
    bool m_dragMoved = false;
    QPointF m_anchor; // sheet units
    TRubberBand m_rubber;
    bool m_wireActive = false;
    QPoint m_wireAnchor;
    // ---- end of editing ----

private:
    void buildRunLists();
    static QString caption(TPlatine* sheet);
    void collectInto(std::vector<TIOBauteil*>& out);
    // Run-list components of this sheet, then of each macro's sheet: the order of a step. Each sheet notes
    // where its own run list begins in that order.
    void collectStepOrder(std::vector<TIOBauteil*>& out);
    // Points each sheet of the hierarchy at its run list's records in the table, or (nullptr) back at the
    // run list.
    void bindStepRecords(StepRecord* records);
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
    // The macro's design block is read and written through this sheet's macro hooks (`replace`: also when
    // it has hooks already).
    void bindMacroRecord(TMakro* macro, bool replace);
    void numberAppended(TIOBauteil* comp);
    // The object a record was read for as the user finds it on the sheet: designator (with the number it
    // gets or got) and label.
    AnsiString storedObjectName(TBauteil* obj, bool beforeAppend);
    // Gives a component its designator number, on its bound element too, and repaints it when it changed.
    void setDesignatorNumber(TIOBauteil* comp, int number);
    // Appends an object to the list and the lookup tables.
    void appendObject(std::unique_ptr<TBauteil> obj);
    // The members of a class after `rank` move up one place, and so one number.
    void renumberFrom(const TClassInfo& cls, int rank);
    // The object list was reordered.
    void objectsReordered();
    // Takes objects off the list and the lookup tables in one pass over the list's tail; answers them in the
    // order given. No renumbering.
    std::vector<std::unique_ptr<TBauteil>> detachObjects(const std::vector<TBauteil*>& leaving);
    // A component's stubs about to leave: unlinked from the pins, repainted, out of the run list.
    std::vector<TBauteil*> releaseStubs(TIOBauteil* component);

    std::vector<std::unique_ptr<TBauteil>> m_objects;
    QByteArray m_clipboard;
    std::vector<std::uint64_t> m_clipboardStates;
    int m_stepDepth = 0;
    std::unique_ptr<PinStore> m_pinStore; // top sheet, from run start to run end
    std::unique_ptr<SheetIndex> m_index;
    std::size_t m_stepFirst = 0;          // this sheet's first record in step order
    StepRecord* m_steps = nullptr;        // the run list's records while the table exists
};

} // namespace mx
