// The sheet as an editor: zoom and view offset, selection, dragging with grid snap and rubber bands, delete
// with renumbering, stacking, mirroring, the multi-edit copy, paste, wire drawing and painting.

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QPainter>

#include "core/colors.h"
#include "core/front_services.h"
#include "core/grundbt.h"
#include "core/macro.h"
#include "core/property_page.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/sheet_index.h"
#include "core/stream.h"
#include "core/text_label.h"
#include "core/translation.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

bool isStub(const TBauteil* obj)
{
    return IsPinStub(obj);
}

// Pin stubs are segments too, so a caller that tests !isWire leaves out both the drawn wires and
// the stubs.
bool isWire(const TBauteil* obj)
{
    return AsSegment(obj) != nullptr;
}

TRect grow(const TRect& r, int d)
{
    return {r.Left - d, r.Top - d, r.Right + d, r.Bottom + d};
}

TRect unite(const TRect& a, const TRect& b)
{
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

// Windows IntersectRect: the common part of two rectangles with exclusive right and bottom is not empty.
bool intersects(const TRect& a, const TRect& b)
{
    return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) &&
           std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

QRectF toRectF(const TRect& r)
{
    return QRectF(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
}

// The running background of the sheet (a Windows colour value).
constexpr TColor kRunningBackground = 0xEFECEA;

} // namespace

// ---- mapping and zoom
// ------------------------------------------------------------------------------------------

int TPlatine::PixelsPer254() const
{
    // The scale is rounded to whole pixels per 254 sheet units: zoom 1 gives 16, zoom 1.4 gives
    // 22. The mappings in both directions share this rounded value, so they agree with each other.
    // The lower bound of 1 keeps the scale above zero, as the inverse mapping divides by it.
    return std::max(1, RoundEven32(Zoom * 16));
}

int TPlatine::DeviceExtent() const
{
    // The product is formed in 64 bits because extent times scale may leave the int range before
    // the division brings it back.
    return int(std::int64_t(kExtent) * PixelsPer254() / 254);
}

QTransform TPlatine::DeviceTransform() const
{
    const double f = PixelsPer254() / 254.0;
    // The view offset is held in device pixels, so it is subtracted after scaling. ToSheetF undoes
    // exactly this: it adds the offset, then divides by f.
    return QTransform(f, 0, 0, f, -ViewOffset.x(), -ViewOffset.y());
}

QPointF TPlatine::ToSheetF(QPoint device) const
{
    const double f = PixelsPer254() / 254.0;
    return QPointF((device.x() + ViewOffset.x()) / f, (device.y() + ViewOffset.y()) / f);
}

QPoint TPlatine::ToSheet(QPoint device) const
{
    const QPointF p = ToSheetF(device);
    return QPoint(RoundEven32(p.x()), RoundEven32(p.y()));
}

QPoint TPlatine::ToDevice(QPoint sheet) const
{
    return DeviceTransform().map(sheet);
}

QRect TPlatine::ToDevice(const TRect& sheet) const
{
    // The mapped rectangle is widened to whole pixels, so a partly covered pixel at an edge still
    // belongs to it.
    return DeviceTransform().mapRect(toRectF(sheet)).toAlignedRect();
}

void TPlatine::SetZoom(double zoom)
{
    // NaN fails both range comparisons and would pass through as the zoom, hence the explicit
    // test; it ends at the minimum.
    if (std::isnan(zoom) || zoom < kMinZoom)
        zoom = kMinZoom;
    if (zoom > kMaxZoom)
        zoom = kMaxZoom;
    Zoom = zoom;
    // The largest allowed offset depends on the zoom, so the old offset is clamped again here.
    // This call also raises the view notification.
    SetViewOffset(ViewOffset);
}

void TPlatine::SetViewOffset(QPoint offset)
{
    // A sheet smaller than the view leaves a maximum of 0, which pins it to the top left corner.
    // With a sheet 1000 pixels wide in a view of 400, offsets from 0 to 600 are allowed.
    const int maxX = std::max(0, DeviceExtent() - ViewSize.width());
    const int maxY = std::max(0, DeviceExtent() - ViewSize.height());
    ViewOffset = QPoint(std::clamp(offset.x(), 0, maxX), std::clamp(offset.y(), 0, maxY));
    viewChanged();
}

void TPlatine::centreOn(QPointF sheet)
{
    const double f = PixelsPer254() / 254.0;
    // The point's device position less half the view is the offset that puts it in the middle.
    // Near the sheet's edges the clamping in SetViewOffset takes precedence, and the point then
    // lies off centre.
    SetViewOffset(QPoint(RoundEven32(sheet.x() * f - ViewSize.width() / 2.0),
                         RoundEven32(sheet.y() * f - ViewSize.height() / 2.0)));
}

void TPlatine::zoomAbout(QPoint device, double zoom)
{
    // The sheet point must be taken before SetZoom, because the same device position means another
    // point at the new scale. The point moves to the middle of the view; it does not stay under
    // the given position.
    const QPointF p = ToSheetF(device);
    SetZoom(zoom);
    centreOn(p);
}

void TPlatine::ZoomIn(QPoint device)
{
    zoomAbout(device, Zoom * 1.4);
}
void TPlatine::ZoomOut(QPoint device)
{
    zoomAbout(device, Zoom / 1.4);
}

QPoint TPlatine::WheelZoom(bool up, QPoint device)
{
    const QPointF p = ToSheetF(device);
    SetZoom(up ? Zoom * 1.1 : Zoom / 1.1);
    centreOn(p);
    // Returns where the point lies on the device after zooming and centring. That is about the
    // middle of the view, unless the offset was clamped at a sheet edge.
    return DeviceTransform().map(p).toPoint();
}

void TPlatine::ZoomToSheet()
{
    // At 16 pixels per 254 units, a factor of 15.875 would fill the view exactly; 15 leaves about
    // 5 per cent free, before rounding and the zoom limits. The smaller of the two ratios lets the
    // sheet fit in both directions.
    SetZoom(std::min(ViewSize.width() * 15.0 / kExtent, ViewSize.height() * 15.0 / kExtent));
    SetViewOffset(QPoint(0, 0));
}

void TPlatine::ZoomToObjects(bool selectedOnly)
{
    TRect b;
    // Bounds without width or height fall back to the whole sheet as well, since the zoom factors
    // below divide by both.
    if (!ObjectBounds(selectedOnly, &b) || b.Right <= b.Left || b.Bottom <= b.Top) {
        ZoomToSheet();
        return;
    }
    // Pixels per sheet unit at zoom z are z * 16 / 254.
    const double zx = (ViewSize.width() - 30) * 254.0 / (16.0 * (b.Right - b.Left));
    // In each direction 30 pixels are kept free. For a view 830 pixels wide and bounds 1270 units
    // wide, zx is 800 * 254 / (16 * 1270) = 10, and 1270 units at zoom 10 take 800 pixels.
    const double zy = (ViewSize.height() - 30) * 254.0 / (16.0 * (b.Bottom - b.Top));
    SetZoom(std::min(zx, zy));
    centreOn(QPointF((b.Left + b.Right) / 2.0, (b.Top + b.Bottom) / 2.0));
}

void TPlatine::ZoomToFrame(const QRect& frame, QPoint release)
{
    // The frame may have been drawn in any direction; normalizing makes width and height positive
    // for the tests and ratios below.
    const QRect f = frame.normalized();
    // A frame under 5 pixels in either direction counts as a click and zooms in one step at the
    // release point. This also keeps zero out of the divisions below.
    if (f.width() < 5 || f.height() < 5) {
        ZoomIn(release);
        return;
    }
    const QPointF centre = ToSheetF(f.center());
    // The frame is measured in device pixels, so view over frame is a factor on the current zoom:
    // a frame of 200 pixels in a view of 800 gives 4. The smaller factor keeps the whole frame
    // visible. Its centre was mapped beforehand, at the old scale.
    SetZoom(std::min(double(ViewSize.width()) / f.width(), double(ViewSize.height()) / f.height()) * Zoom);
    centreOn(centre);
}

void TPlatine::AutoScrollStep(int direction)
{
    // The step grows with the zoom, so one step covers roughly the same distance on the sheet at
    // different scales: 2 pixels at zoom 1, 20 at zoom 10. SetViewOffset stops it at the edges.
    const int step = RoundEven32(Zoom * 2);
    QPoint o = ViewOffset;
    switch (direction) {
    case kScrollUp:
        o.ry() -= step;
        break;
    case kScrollDown:
        o.ry() += step;
        break;
    case kScrollLeft:
        o.rx() -= step;
        break;
    case kScrollRight:
        o.rx() += step;
        break;
    default:
        return;
    }
    SetViewOffset(o);
}

int TPlatine::AutoScrollDirection(QPoint device) const
{
    // The vertical margins are tested first, so in a corner the sheet scrolls up or down, not
    // sideways. Positions outside the view count as being in the margin they lie beyond.
    if (device.y() < 20)
        return kScrollUp;
    if (device.y() > ViewSize.height() - 20)
        return kScrollDown;
    if (device.x() < 20)
        return kScrollLeft;
    if (device.x() > ViewSize.width() - 20)
        return kScrollRight;
    return kScrollNone;
}

void TPlatine::viewChanged()
{
    if (OnViewChanged)
        OnViewChanged();
}

// ---- repainting
// ---------------------------------------------------------------------------------------------------

void TPlatine::repaintArea(const TRect& area)
{
    // Requests made while painting is suppressed are dropped, not collected. Whoever sets the flag
    // has to ask for a repaint after clearing it, as DeleteSelected does.
    if (!PaintingSuppressed && OnRepaintArea)
        OnRepaintArea(area);
}

void TPlatine::repaintObject(TBauteil* obj)
{
    if (PaintingSuppressed || !obj)
        return;
    // A handler for single objects replaces the area request; the bounds are repainted only when
    // there is none.
    if (OnRepaintObject)
        OnRepaintObject(obj);
    else
        repaintArea(obj->GetBounds());
}

// ---- selection
// ----------------------------------------------------------------------------------------------------

void TPlatine::syncStubSelection()
{
    // A stub belongs to its component: it is selected exactly when the component is. A stub out of step is
    // either selected itself or belongs to a selected component.
    for (TBauteil* obj : Selection()) {
        if (TSegment* s = AsSegment(obj); s && s->Owner) {
            if (!s->Owner->GetSelected())
                s->SetSelected(false);
        } else if (auto* comp = dynamic_cast<TIOBauteil*>(obj)) {
            for (TSegment* stub : m_index->StubsOf(comp))
                stub->SetSelected(true);
        }
    }
}

void TPlatine::SelectObject(TBauteil* obj, bool selected)
{
    // An unchanged state ends here, so neither the callback nor a repaint is triggered twice for
    // the same selection.
    if (!obj || obj->GetSelected() == selected)
        return;
    obj->SetSelected(selected);
    const bool boundFront = dynamic_cast<TBTFront*>(obj) && static_cast<TBTFront*>(obj)->FrontElement;
    if ((boundFront || dynamic_cast<TMakro*>(obj)) && OnSelectElement)
        OnSelectElement(obj, selected);
    repaintObject(obj);
}

void TPlatine::SelectAllObjects(bool selected)
{
    // The objects are gathered first and changed afterwards, because SelectObject alters the
    // selection and runs callbacks. Stubs are left out here and follow their components in the
    // sync at the end.
    std::vector<TBauteil*> all;
    if (selected) {
        for (auto& obj : m_objects)
            if (!isStub(obj.get()))
                all.push_back(obj.get());
    } else {
        // Only what is selected can change.
        for (TBauteil* obj : Selection())
            if (!isStub(obj))
                all.push_back(obj);
    }
    for (TBauteil* obj : all)
        SelectObject(obj, selected);
    syncStubSelection();
}

TBauteil* TPlatine::ObjectAt(QPoint device) const
{
    const QTransform t = DeviceTransform();
    // The list is in painting order, and the first hit is returned: of overlapping objects, the
    // one painted first. PinAt runs through to the end instead and so keeps the last hit.
    for (auto& obj : m_objects)
        if (!isStub(obj.get()) && obj->HitTest(device, t))
            return obj.get();
    return nullptr;
}

TBauteilPin* TPlatine::PinAt(QPoint device) const
{
    const QTransform t = DeviceTransform();
    TBauteilPin* pin = nullptr;
    for (auto& obj : m_objects)
        if (TSegment* seg = AsSegment(obj.get()); seg && seg->Driver && seg->HitTest(device, t))
            pin = seg->Driver;
    return pin;
}

bool TPlatine::SelectAt(QPoint device, bool shift, bool leftButton)
{
    // All hits are collected before anything is selected, so the changes below cannot disturb the
    // search.
    const QTransform t = DeviceTransform();
    std::vector<TBauteil*> hits;
    for (auto& obj : m_objects)
        if (!isStub(obj.get()) && obj->HitTest(device, t))
            hits.push_back(obj.get());
    bool drag = false;
    for (TBauteil* obj : hits) {
        if (shift) {
            SelectObject(obj, !obj->GetSelected());
            continue;
        }
        // A hit that is already selected leaves the selection alone, so a whole group can be
        // dragged by one member. An unselected hit replaces the selection. When this happens with
        // several objects under the point, the later ones have lost their selection too, and the
        // last one ends up selected alone.
        if (!obj->GetSelected()) {
            SelectAllObjects(false);
            SelectObject(obj, true);
        }
        if (leftButton)
            drag = true;
    }
    // The drag starts only after the loop, when the selection is final, since the rubber bands are
    // set up from it.
    if (drag)
        BeginDrag(device);
    // A click on empty ground clears the selection only with the left button and without shift;
    // the right button keeps it.
    if (hits.empty() && leftButton && !shift)
        SelectAllObjects(false);
    return !hits.empty();
}

void TPlatine::SelectInFrame(const TRect& frame)
{
    // Objects are added to what is already selected, and overlapping the frame is enough; they
    // need not lie inside it. Stubs are not selected here: BeginDrag and the commands bring them
    // into step before they use the selection.
    std::vector<TBauteil*> hits;
    for (auto& obj : m_objects)
        if (!isStub(obj.get()) && intersects(obj->GetBounds(), frame))
            hits.push_back(obj.get());
    for (TBauteil* obj : hits)
        SelectObject(obj, true);
}

int TPlatine::SelectedNonWireCount() const
{
    int n = 0;
    for (TBauteil* obj : m_index->SelectedSet())
        if (!isWire(obj))
            ++n;
    return n;
}

TBauteil* TPlatine::SingleSelected() const
{
    TBauteil* found = nullptr;
    for (TBauteil* obj : m_index->SelectedSet())
        if (!isWire(obj)) {
            // A second object that is not a wire makes the answer null, so null stands for none as
            // well as for several. Selected wires do not matter.
            if (found)
                return nullptr;
            found = obj;
        }
    return found;
}

bool TPlatine::AnySelected() const
{
    const auto& selected = m_index->SelectedSet();
    // Unlike the counts above, this one includes wires: a selection of wires alone is enough.
    return std::any_of(selected.begin(), selected.end(), [](const TBauteil* o) { return !isStub(o); });
}

bool TPlatine::OneComponentSelected() const
{
    return dynamic_cast<TIOBauteil*>(SingleSelected()) != nullptr;
}

bool TPlatine::OneMacroSelected() const
{
    return dynamic_cast<TMakro*>(SingleSelected()) != nullptr;
}

bool TPlatine::ObjectBounds(bool selectedOnly, TRect* bounds) const
{
    bool any = false;
    TRect r;
    // The first object sets the rectangle outright; uniting it with the default rectangle would
    // draw the sheet's origin into the bounds. Without any object the caller's bounds stay
    // untouched and the result is false.
    auto add = [&](const TBauteil* obj) {
        if (isStub(obj))
            return;
        const TRect b = obj->GetBounds();
        r = any ? unite(r, b) : b;
        any = true;
    };
    if (selectedOnly)
        for (const TBauteil* obj : m_index->SelectedSet())
            add(obj);
    else
        for (auto& obj : m_objects)
            add(obj.get());
    if (any && bounds)
        *bounds = r;
    return any;
}

void TPlatine::NotifySelectionChanged()
{
    if (Host)
        Host->SheetSelectionChanged(*this);
}

// ---- pins
// -------------------------------------------------------------------------------------------------------

namespace {

// A point on the part of a standard symbol's pin that its name draws beyond the pin's end (half a grid step
// of slack past the name, as the point is snapped), at the pin's height. The stored end stays where it is.
bool OnDrawnPinName(const TSegment& stub, QPoint p)
{
    const auto* symbol = dynamic_cast<const TGrundBT*>(stub.Owner);
    if (!symbol)
        return false;
    const PinList& pins = stub.IsInputStub ? symbol->Inputs : symbol->Outputs;
    if (stub.PinIndex < 0 || stub.PinIndex >= int(pins.size()))
        return false;
    const TBauteilPin& pin = *pins[std::size_t(stub.PinIndex)];
    const QPoint e = pin.Position;
    // The row is 20 units high with an exclusive lower edge: a pin at y = 100 takes 90 to 109.
    if (p.y() < e.y() - 10 || p.y() >= e.y() + 10)
        return false;
    const int reach = symbol->PinReach(pin, stub.IsInputStub);
    // The name may extend to either side. With the pin's end at x = 100 and a reach of 60, x from
    // 50 to 89 is accepted; with a reach of 140, 110 to 149. The 10 units next to the end itself
    // are left out, and a reach equal to the end gives no area.
    if (reach < e.x())
        return p.x() >= reach - 10 && p.x() < e.x() - 10;
    if (reach > e.x())
        return p.x() >= e.x() + 10 && p.x() < reach + 10;
    return false;
}

} // namespace

bool TPlatine::PinEndAt(QPoint sheet, QPoint* end) const
{
    // Real pin ends are searched over the whole sheet before any drawn name, so a long name lying
    // across another pin's end cannot take its place.
    for (auto& obj : m_objects)
        if (isStub(obj.get()) && obj->HitTestEnd(sheet, end))
            return true;
    // A pin whose name sticks out beyond its end is taken where it is drawn.
    for (auto& obj : m_objects) {
        if (!isStub(obj.get()))
            continue;
        const auto& stub = static_cast<const TSegment&>(*obj);
        if (OnDrawnPinName(stub, sheet)) {
            // An input stub has its free end in P1, an output stub in P2. The point returned is
            // this stored end, not the place on the name that was hit.
            if (end)
                *end = stub.IsInputStub ? stub.P1 : stub.P2;
            return true;
        }
    }
    return false;
}

TSegment* TPlatine::InversionAt(QPoint sheet) const
{
    for (auto& obj : m_objects)
        if (isStub(obj.get()) && obj->HitTestLine(sheet))
            return static_cast<TSegment*>(obj.get());
    return nullptr;
}

bool TPlatine::ToggleInversionAt(QPoint sheet)
{
    TSegment* stub = InversionAt(sheet);
    if (!stub)
        return false;
    PinList& pins = stub->IsInputStub ? stub->Owner->Inputs : stub->Owner->Outputs;
    if (stub->PinIndex < 0 || stub->PinIndex >= int(pins.size()))
        return false;
    // The inversion belongs to the component's pin, not to the stub that was hit, so the pin is
    // looked up by the stub's index and the whole component is repainted.
    pins[stub->PinIndex]->Inverted = !pins[stub->PinIndex]->Inverted;
    SetModified();
    repaintObject(stub->Owner);
    return true;
}

// ---- dragging
// ---------------------------------------------------------------------------------------------------

void TPlatine::BeginDrag(QPoint device, bool autoScroll)
{
    // The stubs have to be in step before the rubber bands are set up from the sheet. Nothing is
    // detached or marked as changed yet; that waits for the first real move.
    syncStubSelection();
    m_anchor = ToSheetF(device);
    m_rubber.Begin(*this);
    m_dragging = true;
    m_dragMoved = false;
    m_autoScroll = autoScroll;
}

bool TPlatine::MoveSelectedObjects(QPoint device)
{
    if (!m_dragging)
        return false;
    const QPointF cur = ToSheetF(device);
    const int grid = std::max(1, GridStep);
    // The distance is snapped, not the position, so objects keep any offset they have from the
    // grid. With a grid of 20, a cursor movement of 29 moves them by 20.
    auto snap = [grid](double v) { return RoundEven32(v / grid) * grid; };
    const int dx = snap(cur.x() - m_anchor.x());
    const int dy = snap(cur.y() - m_anchor.y());
    if (dx == 0 && dy == 0)
        return false;
    TRect b;
    if (!ObjectBounds(true, &b))
        return false;
    // A move that takes the selection (further) past the sheet's edges moves nothing at all.
    if ((dx < 0 && b.Left + dx < 0) || (dx > 0 && b.Right + dx > kExtent) || (dy < 0 && b.Top + dy < 0) ||
        (dy > 0 && b.Bottom + dy > kExtent))
        return false;
    // Wires are detached on the first step that really moves something. A plain click, which also
    // begins a drag, therefore leaves the connections as they are.
    if (!m_dragMoved) {
        syncStubSelection();
        DetachSelectedWires();
        m_dragMoved = true;
    }
    // The old area of the bands is kept before Follow changes it, since both the old and the new
    // one need repainting. An empty rectangle stands for no bands.
    const TRect bandsBefore = m_rubber.Area();
    for (TBauteil* obj : Selection())
        obj->MoveBy(dx, dy);
    // The bounds were taken before the move, so this repaints the old place and the next line the
    // new one.
    repaintArea(grow(b, 50));
    repaintArea(grow(TRect{b.Left + dx, b.Top + dy, b.Right + dx, b.Bottom + dy}, 50));
    m_rubber.Follow(dx, dy);
    if (!(bandsBefore == TRect{}))
        repaintArea(bandsBefore);
    if (!(m_rubber.Area() == TRect{}))
        repaintArea(m_rubber.Area());
    // The anchor advances by the snapped distance, not to the cursor, so the remainder is carried
    // over. With a grid of 20, a movement of 29 leaves 9; another 2 make 11, which snaps to the
    // next step.
    m_anchor += QPointF(dx, dy);
    return true;
}

void TPlatine::EndDrag(bool leftButton)
{
    if (!m_dragging)
        return;
    // The area has to be read before Drop takes the bands away.
    const TRect bands = m_rubber.Area();
    m_rubber.Drop(*this);
    if (!(bands == TRect{}))
        repaintArea(bands);
    // The state is saved and cleared before DeleteSelected is called below. That method calls back
    // into EndDrag while an object is being placed and dragged; with the drag flag already
    // cleared, it goes on to delete instead of recursing.
    const bool moved = m_dragMoved;
    const bool placing = Mode == kModePlace;
    m_dragging = false;
    m_autoScroll = false;
    m_dragMoved = false;
    // The left button drops the objects where they are and tidies the wires; any other ending
    // deletes the selection, which is how placing is abandoned.
    if (leftButton)
        NormalizeWires();
    else
        DeleteSelected();
    if (moved)
        SetModified();
    if (placing) {
        // If the remembered mode is itself the placing mode, returning to it would leave the sheet
        // stuck there, so the standard mode is used.
        SetMode(PreviousMode == kModePlace ? kModeStandard : PreviousMode);
        const bool fromLibrary = PlacingFromLibrary;
        PlacingFromLibrary = false;
        // A hardware component from the library asks for its device settings at once. Its pin stubs follow it
        // in the list, so the placed object is the last one that is not a stub.
        TBauteil* placed = nullptr;
        for (auto it = m_objects.rbegin(); it != m_objects.rend() && !placed; ++it)
            if (!isStub(it->get()))
                placed = it->get();
        if (leftButton && fromLibrary && dynamic_cast<IHardwareComponent*>(placed))
            EditSelected();
    }
}

// ---- commands
// -----------------------------------------------------------------------------------------------------

void TPlatine::RemoveObject(TBauteil* obj)
{
    if (IndexOf(obj) < 0)
        return;
    // Whatever is needed from the object is read before it is destroyed, and the deletion callback
    // runs while it is still on the sheet. The sheet path is updated only once a macro is gone.
    const TRect area = obj->GetBounds();
    const bool macro = dynamic_cast<TMakro*>(obj) != nullptr;
    if (dynamic_cast<TIOBauteil*>(obj) && OnComponentDeleted)
        OnComponentDeleted(obj);
    auto owned = Take(obj); // renumbers the class
    owned.reset();
    repaintArea(grow(area, 1));
    if (macro)
        UpdateSheetPath();
}

void TPlatine::DeleteSelected()
{
    // Deleting what is being placed (Del, Ctrl+X) ends the placing as the right button does; otherwise the
    // sheet would stay in placing mode with nothing to place, refusing every paste until the next click.
    if (Mode == kModePlace && m_dragging) {
        EndDrag(false);
        return;
    }
    // The early return above comes before the disconnect, so each disconnect here is matched by
    // the connect at the end.
    IFrontPanel* panel = FrontPanel();
    if (panel)
        panel->DisconnectWebServer();
    syncStubSelection();
    DetachSelectedWires();
    // The deletion works from its own list, as every removal changes the sheet's objects. Stubs
    // are not put on it, so none is removed through a pointer gathered here.
    std::vector<TBauteil*> doomed;
    for (TBauteil* obj : Selection())
        if (!isStub(obj))
            doomed.push_back(obj);
    // The repaint requests of the single removals are dropped, and one repaint of the whole sheet
    // follows instead.
    PaintingSuppressed = true;
    for (TBauteil* obj : doomed)
        RemoveObject(obj);
    PaintingSuppressed = false;
    if (!doomed.empty())
        SetModified();
    repaintArea(TRect{0, 0, kExtent, kExtent});
    NotifySelectionChanged();
    if (panel)
        panel->ConnectWebServer();
}

void TPlatine::BringToFront()
{
    syncStubSelection();
    // Objects later in the list are painted over earlier ones, so the selected ones go to the end.
    // The stable partition keeps the order within both groups: A, B, C, D with B and D selected
    // becomes A, C, B, D. The stubs were synced first so that they move along with their
    // component.
    std::stable_partition(m_objects.begin(), m_objects.end(),
                          [](const auto& o) { return !o->GetSelected(); });
    objectsReordered();
    SetModified();
    repaintArea(TRect{0, 0, kExtent, kExtent});
}

void TPlatine::SendToBack()
{
    syncStubSelection();
    // The opposite of BringToFront: with B and D selected, A, B, C, D becomes B, D, A, C.
    std::stable_partition(m_objects.begin(), m_objects.end(), [](const auto& o) { return o->GetSelected(); });
    objectsReordered();
    SetModified();
    repaintArea(TRect{0, 0, kExtent, kExtent});
}

void TPlatine::MirrorSelected()
{
    // Only the first component in the selection is mirrored, even when several are selected.
    TIOBauteil* comp = nullptr;
    for (TBauteil* obj : Selection())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj)) {
            comp = c;
            break;
        }
    if (!comp)
        return;
    const TRect before = comp->GetBounds();
    comp->SetMirrored(!comp->Mirrored);
    // Mirroring changes the pin positions, so the stubs are built anew and the connection marks
    // cleared before the wires are normalized. The sync then gives the new stubs the component's
    // selection.
    RecreatePinStubs(comp);
    for (auto* list : {&comp->Inputs, &comp->Outputs})
        for (auto& pin : *list)
            pin->Connected = false;
    syncStubSelection();
    NormalizeWires();
    SetModified();
    repaintArea(grow(unite(before, comp->GetBounds()), 10));
}

bool TPlatine::CanEditProperties() const
{
    std::vector<TBauteil*> sel;
    for (TBauteil* obj : Selection())
        if (!isWire(obj))
            sel.push_back(obj);
    // A single object decides by its own page. With several, all must be of the same class as the
    // last one that has a page; wires are ignored in both cases.
    if (sel.size() == 1)
        return sel.front()->HasPropertyPage;
    if (sel.size() < 2)
        return false;
    TBauteil* last = nullptr;
    for (TBauteil* obj : sel)
        if (obj->HasPropertyPage)
            last = obj;
    if (!last)
        return false;
    return std::all_of(sel.begin(), sel.end(),
                       [last](const TBauteil* o) { return &o->ClassInfo() == &last->ClassInfo(); });
}

int TPlatine::EditSelected()
{
    // The first selected object with a page is edited and becomes the source for the others.
    // Without one the result is 0 and nothing is repainted.
    TBauteil* first = nullptr;
    for (TBauteil* obj : Selection())
        if (!isWire(obj) && obj->HasPropertyPage) {
            first = obj;
            break;
        }
    if (!first)
        return 0;
    const int result = first->EditProperties();
    // The page's event loop may have let the object go (its sheet's objects replaced): nothing is copied from
    // it then.
    if (result == kPropOk && IndexOf(first) >= 0 && SelectedNonWireCount() > 1) {
        const int answer = ShowMessage(TranslateQ("Sämtliche Eigenschaften für gewählte Objekte übernehmen?"),
                                       TranslateQ("Eigenschaften"), MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES) {
            CopyPropertiesToSelected(first);
            SetModified();
        }
    }
    // What the page itself changed counts by what the project stores before and after its dialog (the host
    // compares them): a page left without a change is no edit.
    repaintArea(TRect{0, 0, kExtent, kExtent});
    return result;
}

void TPlatine::CopyPropertiesToSelected(TBauteil* source)
{
    const int from = IndexOf(source);
    if (from < 0)
        return;
    // Only objects of the source's own class can take its record; a record read into another class would
    // be garbage.
    std::vector<TBauteil*> targets;
    // Only objects with a higher index key than the source receive its properties, which also
    // keeps the source out of its own targets.
    const std::uint64_t fromKey = m_index->Key(source);
    for (TBauteil* obj : Selection())
        if (m_index->Key(obj) > fromKey && !isWire(obj) && &obj->ClassInfo() == &source->ClassInfo())
            targets.push_back(obj);
    if (targets.empty())
        return;
    // A macro's record carries its inner circuit and design block: the receivers let go of their own first, so
    // that reading it does not append a second circuit.
    auto* sourceMacro = dynamic_cast<TMakro*>(source);
    if (sourceMacro)
        bindMacroRecord(sourceMacro, false);
    QByteArray record;
    {
        // The inner block ends the writer and the buffer before the record is read, and the flush
        // makes sure that all bytes have reached it.
        QBuffer out(&record);
        out.open(QIODevice::WriteOnly);
        TWriter writer(out, kFileBufferSize);
        source->SaveToStream(writer);
        writer.FlushBuffer();
    }
    TPlatine* top = TopSheet();
    for (TBauteil* obj : targets) {
        auto* comp = dynamic_cast<TIOBauteil*>(obj);
        if (comp && dynamic_cast<IHardwareComponent*>(obj)) {
            // The device of a receiver is released before its settings are overwritten. A sheet
            // without a handler of its own passes this on to the top sheet's handler.
            if (OnFreeDevice)
                OnFreeDevice(comp);
            else if (top->OnFreeDevice)
                top->OnFreeDevice(comp);
        }
        const TRect before = obj->GetBounds();
        // The record contains the source's position too. Without restoring these values, every
        // receiver would land on top of the source.
        const int x = obj->X, y = obj->Y;
        auto* macro = dynamic_cast<TMakro*>(obj);
        if (macro) {
            macro->ClearInnerSheet();
            bindMacroRecord(macro, false);
        }
        try {
            // Each receiver gets a new buffer and reader, so each reads the record from its
            // beginning. A failed read is reported, and the loop still restores the position, lays
            // the object out and goes on to the next.
            QBuffer in(&record);
            in.open(QIODevice::ReadOnly);
            TReader reader(in, kFileBufferSize);
            obj->LoadFromStream(reader, 255);
        } catch (const std::exception& e) {
            ShowMessage(QString::fromLocal8Bit(e.what()), TranslateQ("Eigenschaften"), MB_OK | MB_ICONERROR);
        }
        obj->X = x;
        obj->Y = y;
        if (comp) {
            // The layout comes first because the stubs are then rebuilt from the component it has
            // arranged.
            comp->DoLayout();
            RecreatePinStubs(comp);
        }
        if (macro && macro->OnNameChanged)
            macro->OnNameChanged(macro);
        repaintArea(grow(unite(before, obj->GetBounds()), 10));
    }
    syncStubSelection();
}

bool TPlatine::PasteFromStream(QIODevice& stream, int version, bool fromLibrary)
{
    if (Mode == kModePlace)
        return false;
    // Too short a stream is refused before the mode, the selection or the change mark is touched.
    if (stream.size() - stream.pos() < 3)
        return false;
    SetModified();
    // The mode must be remembered before it is changed; EndDrag and CancelPlacing return to it.
    PreviousMode = Mode;
    SetMode(kModePlace);
    PlacingFromLibrary = fromLibrary;
    // The old selection is cleared so that the selection after reading consists of the pasted
    // objects alone. The bounds and the drag below depend on this.
    SelectAllObjects(false);
    // New objects are appended to the list, so those from this index on are the ones read.
    const int before = ObjectCount();
    try {
        TReader reader(stream, kFileBufferSize);
        ReadSheet(stream, reader, version);
    } catch (const std::exception& e) {
        // What was read stays on the sheet, as with files.
        ShowMessage(QString::fromLocal8Bit(e.what()), QString(), MB_OK | MB_ICONERROR);
    }
    syncStubSelection();
    for (int i = before; i < ObjectCount(); ++i)
        repaintObject(m_objects[i].get());
    TRect b;
    // If reading left nothing selected, there is nothing to place, and the mode is restored so
    // that the sheet does not stay in placing mode.
    if (!ObjectBounds(true, &b)) {
        SetMode(PreviousMode);
        PlacingFromLibrary = false;
        return false;
    }
    // The drag starts at the middle of the pasted objects, not at the cursor. The first mouse
    // movement therefore brings their middle to the cursor, to within the grid step, without a
    // button being held.
    m_anchor = QPointF((b.Left + b.Right) / 2.0, (b.Top + b.Bottom) / 2.0);
    m_rubber.Clear();
    m_dragging = true;
    m_dragMoved = false;
    m_autoScroll = !fromLibrary;
    return true;
}

bool TPlatine::PasteFromBuffer(const QByteArray& data, int version, bool fromLibrary)
{
    QByteArray copy = data;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return PasteFromStream(buf, version, fromLibrary);
}

void TPlatine::CancelPlacing()
{
    if (Mode != kModePlace)
        return;
    if (m_dragging) {
        // Ending the drag without the left button deletes the pasted objects and restores the mode
        // by itself; the line below serves only a placing mode without a drag.
        EndDrag(false);
        return;
    }
    SetMode(PreviousMode == kModePlace ? kModeStandard : PreviousMode);
}

TText* TPlatine::PlaceText(QPoint sheet)
{
    auto text = NewObject<TText>();
    const QPoint p = SnapToGrid(sheet, GridStep);
    text->X = p.x();
    text->Y = p.y();
    auto* raw = static_cast<TText*>(Add(std::move(text)));
    // The text is tied to this sheet before its page opens, so a repaint request made during
    // editing can already reach the sheet. The callback holds the sheet's pointer and is valid
    // only as long as the sheet exists.
    raw->Sheet = this;
    raw->OnNeuZeichnen = [this](TText* t) { repaintObject(t); };
    SelectAllObjects(false);
    SelectObject(raw, true);
    raw->EditProperties();
    SetMode(kModeStandard);
    SetModified();
    repaintObject(raw);
    return raw;
}

void TPlatine::SetMode(int mode)
{
    // Setting the current mode again does not notify the host.
    if (Mode == mode)
        return;
    Mode = mode;
    if (Host)
        Host->SheetModeChanged(*this, mode);
}

void TPlatine::SetModified()
{
    Modified = true;
    // The counter rises with every call, even when the sheet is already marked as modified, so
    // later changes can still be told apart.
    ++ChangeCount;
    if (Host)
        Host->SheetModified(*this);
}

AnsiString TPlatine::HintAt(QPoint device)
{
    if (!HintsEnabled)
        return {};
    TBauteil* obj = ObjectAt(device);
    const AnsiString text = obj ? obj->GetInfoText() : AnsiString();
    // An empty text is reported as well, when no object lies under the point, so the receiver also
    // learns that the hint has ended.
    if (OnHint)
        OnHint(text);
    return text;
}

void TPlatine::SetLevelColours(bool on)
{
    ShowLevelColors = on;
    for (auto& obj : m_objects) {
        obj->ShowLevels = on;
        obj->LevelsDirty = false;
        // The setting passes through the inner sheets of macros to every depth. Each sheet
        // repaints its objects only if it is itself visible.
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            macro->InnerSheet()->SetLevelColours(on);
        if (Visible)
            repaintObject(obj.get());
    }
}

void TPlatine::SetLiveStates(bool on)
{
    ShowLiveStates = on;
    for (auto& obj : m_objects) {
        obj->ShowStates = on;
        obj->StatesDirty = false;
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            macro->InnerSheet()->SetLiveStates(on);
        if (Visible)
            repaintObject(obj.get());
    }
}

// ---- wire drawing
// -------------------------------------------------------------------------------------------------

void TPlatine::BeginWire(QPoint sheet)
{
    m_wireAnchor = SnapToGrid(sheet, GridStep);
    // The exact point is tried before the snapped one, and a pin's end overrides the grid, so a
    // wire starts precisely on the pin even when the pin lies off the grid.
    QPoint pinEnd;
    if (PinEndAt(sheet, &pinEnd) || PinEndAt(m_wireAnchor, &pinEnd))
        m_wireAnchor = pinEnd;
    m_wireActive = true;
}

TSegment* TPlatine::AddWirePoint(QPoint sheet)
{
    // The first point only sets the anchor and yields no segment; each later point draws from
    // there.
    if (!m_wireActive) {
        BeginWire(sheet);
        return nullptr;
    }
    const QPoint end = Orthogonal(m_wireAnchor, SnapToGrid(sheet, GridStep));
    if (end == m_wireAnchor)
        return nullptr;
    // A wire ending on a pin where the pin is drawn (its name beyond its end) goes on to the pin's end, with
    // a bend where it arrives off the pin's row; the pin's end becomes the anchor.
    std::vector<QPoint> points{m_wireAnchor, end};
    QPoint pinEnd;
    if (PinEndAt(end, &pinEnd) && pinEnd != end) {
        // A vertical wire is lengthened to the pin's row: from (100,0) to (100,200) with the pin's
        // end at (140,210), it runs to (100,210) and on to the pin. A horizontal one gets another
        // corner: from (0,0) to (100,0) with the end at (140,10), it goes through (100,0) and
        // (100,10).
        if (end.y() != pinEnd.y()) {
            if (m_wireAnchor.x() == end.x())
                points.back().setY(pinEnd.y());
            else
                points.emplace_back(end.x(), pinEnd.y());
        }
        points.push_back(pinEnd);
        // If the wire already runs along the pin's row, the middle point is superfluous: (0,0),
        // (100,0), (140,0) becomes a single segment from (0,0) to (140,0).
        if (points.size() == 3 && points[0].y() == points[1].y() && points[1].y() == points[2].y())
            points.erase(points.begin() + 1);
    }
    TSegment* seg = nullptr;
    for (std::size_t i = 1; i < points.size(); ++i) {
        // Moving a corner to the pin's row can make it coincide with the anchor; such a segment
        // without length is skipped.
        if (points[i] == points[i - 1])
            continue;
        seg = AddSegment(points[i - 1], points[i]);
        NormalizeWires(seg);
    }
    if (!seg)
        return nullptr;
    // The next anchor comes from the point list, not from the segment, so it does not depend on
    // what normalizing has done to the segment.
    m_wireAnchor = points.back();
    SetModified();
    return seg;
}

void TPlatine::EndWire()
{
    if (!m_wireActive)
        return;
    // The segments are already on the sheet; only the chain ends, and the next point starts a new
    // one.
    m_wireActive = false;
    SetModified();
}

// ---- painting
// -----------------------------------------------------------------------------------------------------

QColor TPlatine::PaletteColor(int entry)
{
    static const QColor entries[4] = {QColor(230, 240, 248), QColor(255, 255, 246), QColor(230, 230, 230),
                                      QColor(220, 220, 250)};
    // An entry outside the table takes the nearest colour, so -1 gives the first and 7 the last.
    return entries[std::clamp(entry, 0, 3)];
}

void TPlatine::PaintSheet(QPainter& canvas, const QRectF& clip)
{
    if (PaintingSuppressed)
        return;
    // Running state and grid visibility come from the top sheet, so inner sheets look the same as
    // the sheet that contains them.
    const TPlatine* top = TopSheet();
    const QRectF sheet(0, 0, kExtent, kExtent);
    const QRectF area = clip.intersected(sheet);
    canvas.save();
    canvas.fillRect(area, top->Running ? WinColor(kRunningBackground) : PaletteColor(1));
    if (top->ShowGrid && !top->Running && !area.isEmpty()) {
        int spacing = std::max(1, GridStep);
        const double f = PixelsPer254() / 254.0;
        // The spacing doubles until the lines are at least 10 pixels apart, so they stay on
        // multiples of the grid. At zoom 1 a grid of 20 takes 1.3 pixels and ends at 160 units,
        // about 10.1 pixels.
        while (spacing * f < 10 && spacing < kExtent)
            spacing *= 2;
        QPen pen(PaletteColor(2));
        // A cosmetic pen is one device pixel wide at any zoom, although the canvas works in sheet
        // units.
        pen.setCosmetic(true);
        pen.setWidth(1);
        canvas.setPen(pen);
        canvas.setRenderHint(QPainter::Antialiasing, false);
        // The first line is the first multiple of the spacing at or below the top of the area: a
        // top of 230 with a spacing of 160 gives 320. The grid thus stays in place when only a
        // part is repainted.
        const int y0 = int(std::ceil(area.top() / spacing)) * spacing;
        for (int y = std::max(0, y0); y <= std::min<double>(kExtent, area.bottom()); y += spacing)
            canvas.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        const int x0 = int(std::ceil(area.left() / spacing)) * spacing;
        for (int x = std::max(0, x0); x <= std::min<double>(kExtent, area.right()); x += spacing)
            canvas.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    // The pen and render hint of the grid are undone before the objects are painted.
    canvas.restore();
    PaintObjects(canvas, clip);
}

void TPlatine::PaintObjects(QPainter& canvas, const QRectF& clip)
{
    // One unit of margin lets objects that only touch the clip's edge be painted too.
    const QRectF grown = clip.adjusted(-1, -1, 1, 1);
    const bool mono = TopSheet()->MonochromePaint;
    for (auto& obj : m_objects) {
        // The flag is set only while the object is painted and reset even if it lies outside the
        // clip, so a monochrome pass leaves nothing behind for the next one.
        obj->Monochrome = mono;
        if (toRectF(obj->GetBounds()).intersects(grown))
            obj->PaintSymbol(canvas);
        obj->Monochrome = false;
    }
}

} // namespace mx
