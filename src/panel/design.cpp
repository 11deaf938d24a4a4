/*
 * Keeps the list of elements on a panel, lets the user select and move them with the mouse, and
 * passes mode, panel, settings and hotkey calls down to its elements, nested designs included. The
 * list runs from back to front, and that order must match the stacking of the widgets. A selected
 * element leaves the design and becomes the child of a TSizer frame, so code that needs its place
 * or stacks it must ask FrameOf first. A mouse press goes through HitTest to SelectElement; the
 * frames then call back into StartMove, MoveSelection and EndMove. Transparent elements keep a
 * captured background, which RefreshTransparentElements renews once things have moved.
 */
#include "panel/design.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/design_commands.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TDesign)

// Draws the rubber band of the design and the resize rectangles of its frames above everything else. It is
// shown only while something is drawn, so it never appears in snapshots or captured backgrounds.
class DesignOverlay : public QWidget {
public:
    explicit DesignOverlay(TDesign* design) : QWidget(design), m_design(design)
    {
        // While shown, the overlay covers the whole design. Without this attribute it would take
        // the mouse events that the drag itself depends on.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QPen pen(Qt::black, 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (m_design->BandDrawn()) {
            // The band keeps its starting point in Left and Top, so a drag up or to the left
            // leaves Right below Left. Sorting here makes a drag from 50 to 10 draw the same box
            // as one from 10 to 50.
            TRect b = m_design->BandRect();
            const int l = std::min(b.Left, b.Right), r = std::max(b.Left, b.Right);
            const int t = std::min(b.Top, b.Bottom), bo = std::max(b.Top, b.Bottom);
            p.drawRect(QRect(QPoint(l - 1, t - 1), QPoint(r + 1, bo + 1)));
        }
        for (TSizer* f : m_design->Frames()) {
            if (!f->RubberDrawn())
                continue;
            const TRect r = f->Rubber();
            p.drawRect(QRect(QPoint(r.Left + 1, r.Top + 1), QPoint(r.Right - 2, r.Bottom - 2)));
        }
    }

private:
    TDesign* m_design;
};

namespace {

bool isDesign(const QWidget* w)
{
    return dynamic_cast<const TDesign*>(w) != nullptr;
}

} // namespace

TDesign::TDesign()
{
    setGeometry(0, 0, 60, 90);
    // Hints are updated by moves with no button held, and Qt delivers those only with mouse
    // tracking on.
    setMouseTracking(true);
    m_isEditing = true;
    m_isVisible = true;
    BackgroundFromPanel = true;
    m_overlay = new DesignOverlay(this);
    // Every design, a macro's too, offers the editing commands on a right click in design mode.
    InstallDesignContextMenu(*this);
}

TDesign::~TDesign()
{
    // Frames hold selected elements; put them back first so every element is freed exactly once below.
    for (TSizer* f : m_frames) {
        // The frames are child widgets and outlive this destructor body. Their callbacks capture
        // this design, so they are cleared before its members go away.
        f->Element = nullptr;
        f->OnChange = nullptr;
        f->OnSetMoving = nullptr;
        f->OnResetMoving = nullptr;
        f->MachTransparent = nullptr;
    }
    std::vector<TFP_Element*> elements;
    // The list is emptied before the deletes, so nothing reached from an element's destructor can
    // find a freed neighbour in it.
    elements.swap(m_elements);
    for (TFP_Element* el : elements) {
        el->OwnerDesign = nullptr;
        delete el;
    }
}

// ---- element list
// -------------------------------------------------------------------------------------------

TFP_Element* TDesign::AddElement(const std::string& className)
{
    // The unique_ptr owns the new object until it has proved to be a panel element. If it is not
    // one, the throw frees it; otherwise release() hands it over to the design.
    std::unique_ptr<TPersistent> obj = CreateObjectByName(className);
    TFP_Element* el = ElementFromObject(obj.get());
    if (!el)
        throw EClassError("Klasse " + className + " ist kein Frontplattenelement");
    obj.release();
    AdoptElement(el);
    return el;
}

// Takes ownership: the destructor and RemoveElement delete what is adopted here. The element goes
// to the end of the list, which is the top of the stack, and takes on the design's current mode
// and panel number.
void TDesign::AdoptElement(TFP_Element* el)
{
    el->setParent(this);
    m_elements.push_back(el);
    el->OwnerDesign = this;
    el->SetElementEnabled(!m_isEditing);
    el->userEdit = true;
    el->SetFrontplattenNR(m_aktiveFrontplatte);
    // The list already holds the new element, so the id is its place counted from 1, as in
    // RenumberElements: the third element gets 3.
    el->ElementId = std::int32_t(m_elements.size());
    if (IsDecoration(el))
        el->setToolTip(QString());
    el->show();
    // The newly adopted child lies above its siblings, so the overlay has to be lifted over it
    // again.
    m_overlay->raise();
}

// Deletes the element; a pointer that is not in the list is ignored. It is deselected first
// because its frame would otherwise keep a pointer to freed memory.
void TDesign::RemoveElement(TFP_Element* element)
{
    const int i = IndexOfElement(element);
    if (i < 0)
        return;
    DeselectByElement(element);
    m_elements.erase(m_elements.begin() + i);
    element->OwnerDesign = nullptr;
    delete element;
    // The hint may be the element's: it goes with it, as the mouse has not moved to another yet.
    sendHint(nullptr);
}

// Takes an element out of the list without deleting it, unlike RemoveElement.
void TDesign::ForgetElement(TFP_Element* element)
{
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        if (m_frames[i]->Element == element) {
            // With a null Element, releaseFrame only disposes of the frame and does not put the
            // element back into the design.
            m_frames[i]->Element = nullptr;
            releaseFrame(i);
            break;
        }
    std::erase(m_elements, element);
    sendHint(nullptr);
}

int TDesign::IndexOfElement(const TFP_Element* element) const
{
    const auto it = std::find(m_elements.begin(), m_elements.end(), element);
    return it == m_elements.end() ? -1 : int(it - m_elements.begin());
}

bool TDesign::IsDecoration(const TFP_Element* element)
{
    if (!element)
        return false;
    const std::string name = element->ClassName();
    return name == "TBeschriftung" || name == "TFlaeche" || name == "TRahmen" || name == "TLogo" ||
           name == "TSkale";
}

void TDesign::RemoveDecorations()
{
    // Runs backwards because a removal shifts the elements behind it. The index is tested again on
    // each pass in case a removal shortens the list by more than one.
    for (int i = ElementCount() - 1; i >= 0; --i)
        if (i < ElementCount() && IsDecoration(Element(i)))
            RemoveElement(Element(i));
}

QRect TDesign::GetElementsBounds()
{
    // A selected element's geometry is relative to its frame, so all frames are released first.
    // The caller therefore loses the selection.
    DeselectElement(-1);
    if (m_elements.empty())
        return {};
    int l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (TFP_Element* el : m_elements) {
        const QRect g = el->geometry();
        l = std::min(l, g.x());
        t = std::min(t, g.y());
        r = std::max(r, g.x() + g.width());
        b = std::max(b, g.y() + g.height());
    }
    // Edges are x + width and y + height, since QRect::right() is one less. Elements at (10,20)
    // sized 30 × 40 and (50,10) sized 20 × 20 give (10,10) sized 60 × 50.
    return QRect(l, t, r - l, b - t);
}

// An empty design counts as true, and so does one whose nested designs are all empty. SetisVisible
// relies on this to hide designs that have nothing but designs in them.
bool TDesign::ContainsOnlyDesigns() const
{
    for (TFP_Element* el : m_elements) {
        auto* d = dynamic_cast<TDesign*>(el);
        if (!d || !d->ContainsOnlyDesigns())
            return false;
    }
    return true;
}

// ---- selection
// ----------------------------------------------------------------------------------------------

TSizer* TDesign::FrameOf(const TFP_Element* element) const
{
    for (TSizer* f : m_frames)
        if (f->Element == element)
            return f;
    return nullptr;
}

// Gives the element's position in design coordinates whether or not it is selected. The 6 is the
// margin SelectElement leaves between frame and element.
QPoint TDesign::PlaceOf(const TFP_Element* element) const
{
    if (const TSizer* frame = FrameOf(element))
        return frame->pos() + QPoint(6, 6);
    return element->pos();
}

QRect TDesign::BoundsInOwner() const
{
    if (m_placeApart)
        return *m_placeApart;
    return QRect(OwnerDesign ? OwnerDesign->PlaceOf(this) : pos(), size());
}

void TDesign::ShowApart(QWidget* window)
{
    // Only the first call stores the place. A further call while the design is already apart must
    // not overwrite it with the geometry it has there.
    if (!m_placeApart)
        m_placeApart = geometry();
    if (parentWidget() != window)
        setParent(window);
}

void TDesign::ShowInPlace(QWidget* owner)
{
    if (m_placeApart)
        setGeometry(*m_placeApart);
    m_placeApart.reset();
    // Qt hides a widget when its parent changes, so showing the design again is left to the
    // caller.
    setParent(owner);
}

void TDesign::updateSizeable()
{
    // Resizing is offered only for a single selected element; with two or more frames each one can
    // only be moved.
    const bool one = m_frames.size() == 1;
    for (TSizer* f : m_frames)
        f->SetSizeable(one);
    update();
}

void TDesign::SelectElement(int index)
{
    if (index < 0 || index >= ElementCount())
        return;
    // Elements parked by ShowPanel have another parent and cannot be selected, nor can hidden
    // ones. Selecting an element twice does nothing, so there is at most one frame for each.
    TFP_Element* el = Element(index);
    if (IsSelected(el) || el->parentWidget() != this || el->isHidden())
        return;
    auto* frame = new TSizer(this);
    frame->OnChange = [this](TSizer* f) { MoveSelection(f); };
    frame->OnSetMoving = [this](TSizer* f) { StartMove(f); };
    frame->OnResetMoving = [this](TSizer* f) { EndMove(f); };
    frame->MachTransparent = [this](TSizer*) { RefreshTransparentElements(); };
    frame->setPalette(QPalette(WinColor(HintergrundFarbe())));
    frame->Element = el;
    // The frame is 6 pixels larger on each side. An element at (20,30) sized 40 × 50 gets a frame
    // at (14,24) sized 52 × 62 and sits at (6,6) inside it, so it does not shift on screen.
    frame->setGeometry(el->geometry().adjusted(-6, -6, 6, 6));
    // This must come before setParent: stackUnder works only between siblings, and it gives the
    // frame the element's place in the stack.
    frame->stackUnder(el);
    el->setParent(frame);
    el->move(6, 6);
    el->show();
    frame->show();
    m_frames.push_back(frame);
    updateSizeable();
}

// Undoes SelectElement. The position is taken from the frame, so any move made while selected is
// kept. Callers that change the number of frames use DeselectElement, which also updates whether
// the rest can be resized.
void TDesign::releaseFrame(std::size_t frameIndex)
{
    TSizer* frame = m_frames[frameIndex];
    m_frames.erase(m_frames.begin() + std::ptrdiff_t(frameIndex));
    if (TFP_Element* el = frame->Element) {
        el->setParent(this);
        el->move(frame->pos() + QPoint(6, 6));
        // Puts the element back at the frame's level; setParent alone would leave it on top of its
        // siblings.
        el->stackUnder(frame);
        el->show();
    }
    frame->Element = nullptr;
    frame->OnChange = nullptr;
    frame->OnSetMoving = nullptr;
    frame->OnResetMoving = nullptr;
    frame->MachTransparent = nullptr;
    frame->hide();
    // The frame may be inside its own event handler (a press that selects another element).
    frame->deleteLater();
}

void TDesign::DeselectElement(int frameIndex)
{
    // A negative index releases every frame, and an index past the end releases none.
    if (frameIndex < 0) {
        while (!m_frames.empty())
            releaseFrame(m_frames.size() - 1);
    } else if (frameIndex < int(m_frames.size())) {
        releaseFrame(std::size_t(frameIndex));
    }
    updateSizeable();
}

void TDesign::DeselectByElement(TFP_Element* element)
{
    for (std::size_t i = 0; i < m_frames.size(); ++i)
        if (m_frames[i]->Element == element) {
            DeselectElement(int(i));
            return;
        }
}

int TDesign::HitTest(QPoint p) const
{
    auto inside = [p](const QRect& g) {
        return p.x() >= g.x() && p.x() <= g.x() + g.width() && p.y() >= g.y() && p.y() <= g.y() + g.height();
    };
    // Searches from the end of the list, so the topmost element wins. For a selected element the
    // whole frame counts, including its 6-pixel margin; elements parked by ShowPanel are passed
    // over.
    for (int i = ElementCount() - 1; i >= 0; --i) {
        TFP_Element* el = Element(i);
        if (TSizer* f = FrameOf(el)) {
            if (inside(f->geometry()))
                return i;
        } else if (el->parentWidget() == this && inside(el->geometry())) {
            return i;
        }
    }
    return -1;
}

bool TDesign::AllSameClass() const
{
    // Compares the address of the class information, so a derived class counts as different. An
    // empty selection gives true.
    const TClassInfo* cls = nullptr;
    for (TSizer* f : m_frames) {
        if (!f->Element)
            continue;
        if (!cls)
            cls = &f->Element->ClassInfo();
        else if (cls != &f->Element->ClassInfo())
            return false;
    }
    return true;
}

// ---- stacking and panels
// ------------------------------------------------------------------------------------

void TDesign::BringSelectionToFront()
{
    std::vector<TFP_Element*> picked, rest;
    for (TFP_Element* el : m_elements)
        (IsSelected(el) ? picked : rest).push_back(el);
    // Raising in list order keeps the order among the selected ones. With A B C D and A and C
    // selected, the result is B D A C, renumbered 1 to 4.
    for (TFP_Element* el : picked)
        FrameOf(el)->raise();
    rest.insert(rest.end(), picked.begin(), picked.end());
    m_elements = rest;
    RenumberElements();
    m_overlay->raise();
}

void TDesign::SendSelectionToBack()
{
    std::vector<TFP_Element*> picked, rest;
    for (TFP_Element* el : m_elements)
        (IsSelected(el) ? picked : rest).push_back(el);
    // Each lower() goes to the very bottom, so the selected elements are lowered last to first.
    // With B and D selected in A B C D, D goes down first, then B, giving B D A C.
    for (auto it = picked.rbegin(); it != picked.rend(); ++it)
        FrameOf(*it)->lower();
    picked.insert(picked.end(), rest.begin(), rest.end());
    m_elements = picked;
    RenumberElements();
}

// Works without a selection. The raised elements keep their order from the design's list, not that
// of the argument, and pointers foreign to the design have no effect.
void TDesign::BringElementsToFront(const std::vector<TFP_Element*>& elements)
{
    std::vector<TFP_Element*> picked, rest;
    for (TFP_Element* el : m_elements)
        (std::find(elements.begin(), elements.end(), el) != elements.end() ? picked : rest).push_back(el);
    for (TFP_Element* el : picked) {
        if (TSizer* f = FrameOf(el))
            f->raise();
        else
            el->raise();
    }
    rest.insert(rest.end(), picked.begin(), picked.end());
    m_elements = rest;
    RenumberElements();
    m_overlay->raise();
}

void TDesign::RenumberElements()
{
    for (std::size_t i = 0; i < m_elements.size(); ++i)
        m_elements[i]->ElementId = std::int32_t(i + 1);
}

void TDesign::RestackById()
{
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    // Ids need not be unique: after removing the first of three elements, 2 and 3 remain and the
    // next one adopted also gets 3. The stable sort then keeps the newer one above.
    std::stable_sort(m_elements.begin(), m_elements.end(),
                     [](const TFP_Element* a, const TFP_Element* b) { return a->ElementId < b->ElementId; });
    for (TFP_Element* el : m_elements) {
        if (TSizer* f = FrameOf(el))
            f->raise();
        else
            el->raise();
    }
    m_overlay->raise();
    setUpdatesEnabled(updates);
}

void TDesign::ShowPanel(int n)
{
    // Frames would be left behind empty (or parked with their element): release them first.
    DeselectElement(-1);
    // Elements of other panels are not deleted but parked under this widget. They stay in the
    // list, so they are still saved and numbered.
    QWidget* hidden = HiddenPanel();
    for (int i = ElementCount() - 1; i >= 0; --i) {
        TFP_Element* el = Element(i);
        if (el->FrontplattenNR() != n && el->parentWidget() != hidden) {
            el->setParent(hidden);
            el->show();
        }
    }
    for (TFP_Element* el : m_elements) {
        if (el->FrontplattenNR() == n && el->parentWidget() != this) {
            el->setParent(this);
            el->show();
        }
    }
    // Reparented elements arrive on top of their siblings, so the stack has to be rebuilt from the
    // ids.
    RestackById();
}

void TDesign::SetAktiveFrontplatte(int n)
{
    m_aktiveFrontplatte = n;
    for (TFP_Element* el : m_elements)
        if (auto* d = dynamic_cast<TDesign*>(el))
            d->SetAktiveFrontplatte(n);
    // Nested designs also note the number, but elements are moved between parents only where
    // isRoot() holds.
    if (isRoot())
        ShowPanel(n);
}

// Changes only the panel number and releases the frames. The elements stay in view until ShowPanel
// runs.
void TDesign::MoveSelectionToPanel(int n)
{
    for (TSizer* f : m_frames)
        if (f->Element)
            f->Element->SetFrontplattenNR(n);
    DeselectElement(-1);
}

AnsiString TDesign::DefaultPanelName(int tabCount)
{
    return Lang3("Frontplatte ", "Front panel ", "Panneau de contrôle ") + std::to_string(tabCount + 1);
}

// ---- modes
// --------------------------------------------------------------------------------------------------

void TDesign::SetisEditing(bool b)
{
    m_isEditing = b;
    if (b) {
        for (TFP_Element* el : m_elements) {
            el->SetElementEnabled(false);
            el->userEdit = true;
        }
    } else {
        // Frames belong to editing only, so the elements return to the design before they are
        // enabled.
        DeselectElement(-1);
        for (TFP_Element* el : m_elements) {
            el->SetElementEnabled(true);
            el->userEdit = false;
        }
    }
}

// SetisEditing sets the mode flag of one design only, so nested designs have to be switched one by
// one.
void SetEditingRecursive(TDesign& design, bool editing)
{
    design.SetisEditing(editing);
    for (TFP_Element* el : design.Elements())
        if (auto* d = dynamic_cast<TDesign*>(el))
            SetEditingRecursive(*d, editing);
}

void TDesign::SetisVisible(bool b)
{
    m_isVisible = b;
    // A design without a parent is a window of its own: it is never shown from here.
    if (parentWidget() || !b)
        setVisible(b);
    // A nested design holding only designs receives false, and passes false on to all levels below
    // it.
    for (TFP_Element* el : m_elements)
        if (auto* d = dynamic_cast<TDesign*>(el))
            d->SetisVisible(b && !d->ContainsOnlyDesigns());
}

// ---- moving
// -------------------------------------------------------------------------------------------------

void TDesign::MoveSelection(TSizer* frame)
{
    if (!frame || !frame->Moving)
        return;
    int dx = frame->Step.x();
    int dy = frame->Step.y();
    // All frames share one step, so the group keeps its shape. At the left and top the step is
    // shortened: a frame at x = 2 with dx = -16 gets dx = -8 and stops at -6, with its element at
    // 0. At the right and bottom a step that would go too far is dropped entirely.
    for (TSizer* f : m_frames) {
        if (f->x() + dx < -6)
            dx = -f->x() - 6;
        if (f->y() + dy < -6)
            dy = -f->y() - 6;
        if (f->x() + f->width() + dx > width() + 6)
            dx = 0;
        if (f->y() + f->height() + dy > height() + 6)
            dy = 0;
    }
    if (dx == 0 && dy == 0)
        return;
    MarkProjectModified();
    m_moved = true;
    const int g = Panel().GridSize;
    for (TSizer* f : m_frames) {
        f->move(f->pos() + QPoint(dx, dy));
        TFP_Element* el = f->Element;
        // With a grid of 8, a step of (8,0) leaves the old background in place while one of (5,0)
        // captures it anew. After a drag, EndMove refreshes all of them anyway.
        if (el && el->GetBisteTransparent() && ((dx != 0 && dx != g) || (dy != 0 && dy != g))) {
            el->hide();
            f->update();
            el->CaptureBackground();
            el->show();
        }
    }
    for (TFP_Element* el : m_elements)
        el->update();
}

void TDesign::StartMove(TSizer*)
{
    m_moved = false;
    // Every frame is marked, not just the one grabbed, because the whole selection moves and
    // MoveSelection ignores a frame that is not Moving.
    for (TSizer* f : m_frames) {
        f->Moving = true;
        f->update();
    }
    NextElementPosition() = QPoint(32, 32);
}

void TDesign::EndMove(TSizer*)
{
    for (TSizer* f : m_frames) {
        f->Moving = false;
        f->update();
    }
    // A click without a drag leaves m_moved false and skips the costly refresh.
    if (m_moved) {
        m_moved = false;
        RefreshTransparentElements();
    }
}

void TDesign::NudgeSelection(int dx, int dy)
{
    if (m_frames.empty())
        return;
    TSizer* first = m_frames.front();
    // MoveSelection reads the step from a frame and demands Moving, so the first frame is lent
    // both for the call and then restored. Nudges thus obey the same limits as a drag.
    first->Step = QPoint(dx, dy);
    const bool wasMoving = first->Moving;
    first->Moving = true;
    MoveSelection(first);
    first->Moving = wasMoving;
    first->Step = QPoint();
}

void TDesign::RefreshTransparentElements()
{
    RefreshPending = false;
    sendHint(nullptr);
    std::vector<TFP_Element*> transparent;
    for (TFP_Element* el : m_elements)
        if (el->GetBisteTransparent())
            transparent.push_back(el);
    // All transparent elements are hidden before the first capture, then captured and shown again
    // from back to front. With opaque A below transparent B and C, B captures A alone, and C
    // captures A and B.
    for (TFP_Element* el : transparent) {
        if (TSizer* f = FrameOf(el))
            f->hide();
        else
            el->hide();
    }
    update();
    for (TFP_Element* el : transparent) {
        el->CaptureBackground();
        if (TSizer* f = FrameOf(el))
            f->show();
        else
            el->setVisible(el->FrontplattenNR() == m_aktiveFrontplatte);
    }
    update();
    for (TFP_Element* el : m_elements)
        if (auto* d = dynamic_cast<TDesign*>(el))
            d->RefreshTransparentElements();
}

// ---- mouse
// --------------------------------------------------------------------------------------------------

void TDesign::sendHint(const QString* text)
{
    if (OnHint)
        OnHint(text);
}

// Called for a press on a frame. If an unselected element lies on top at that point, the selection
// passes from this frame to it and true is returned; other frames stay. False means that the press
// belongs to the frame itself.
bool TDesign::FramePressed(TSizer* frame, QPoint designPoint)
{
    const int hit = HitTest(designPoint);
    if (hit < 0 || IsSelected(Element(hit)))
        return false;
    const auto it = std::find(m_frames.begin(), m_frames.end(), frame);
    if (it != m_frames.end())
        DeselectElement(int(it - m_frames.begin()));
    SelectElement(hit);
    return true;
}

void TDesign::mousePressEvent(QMouseEvent* e)
{
    if (!m_isEditing) {
        TFP_Element::mousePressEvent(e);
        return;
    }
    const QPoint p = e->position().toPoint();
    m_mouseDown = p;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const int hit = HitTest(p);
    if (hit >= 0) {
        // The hit index stays valid, as deselecting does not change the element list. With Shift
        // held the element is added to the selection.
        if (!shift)
            DeselectElement(-1);
        SelectElement(hit);
        return;
    }
    if (!m_frames.empty()) {
        if (!shift)
            DeselectElement(-1);
        update();
        RefreshTransparentElements();
    }
    // A press on an empty spot only arms the band. It counts as drawn from the first move on, so a
    // plain click selects nothing.
    m_band = TRect{p.x(), p.y(), p.x(), p.y()};
    m_bandActive = true;
    m_bandDrawn = false;
}

void TDesign::updateHint(QPoint p)
{
    for (TSizer* f : m_frames)
        if (f->Moving || f->ResizeHandle != 0 || f->OnHandle) {
            sendHint(nullptr);
            return;
        }
    const int hit = HitTest(p);
    if (hit < 0) {
        sendHint(nullptr);
        return;
    }
    TFP_Element* el = Element(hit);
    const AnsiString text = el->Hint + " " + el->ElementName;
    // The joined text always contains the space, so a length of 1 means that both hint and name
    // are empty.
    if (!el->isHidden() && text.size() > 1) {
        const QString q = AnsiToQ(text);
        sendHint(&q);
    }
}

void TDesign::FrameMouseMove(QPoint designPoint, Qt::MouseButtons buttons)
{
    if (RefreshPending)
        RefreshTransparentElements();
    if (m_isEditing && !(buttons & Qt::LeftButton))
        updateHint(designPoint);
}

void TDesign::mouseMoveEvent(QMouseEvent* e)
{
    if (RefreshPending)
        RefreshTransparentElements();
    if (!m_isEditing)
        return;
    const QPoint p = e->position().toPoint();
    if (e->buttons() & Qt::LeftButton) {
        if (!m_bandActive)
            return;
        // The pointer stays within the design less a small margin while a band is dragged.
        const int x = std::clamp(p.x(), 2, std::max(2, width() - 4));
        // At a height of 100, y is kept within 2 to 96. The inner max keeps the upper bound from
        // falling below 2 in a tiny design, as std::clamp requires ordered bounds.
        const int y = std::clamp(p.y(), 2, std::max(2, height() - 4));
        m_band.Right = x;
        m_band.Bottom = y;
        m_bandDrawn = true;
        UpdateOverlay();
    } else {
        updateHint(p);
    }
}

void TDesign::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_isEditing || e->button() == Qt::RightButton)
        return;
    if (m_bandDrawn) {
        m_bandDrawn = false;
        TRect b = m_band;
        if (b.Left > b.Right)
            std::swap(b.Left, b.Right);
        if (b.Top > b.Bottom)
            std::swap(b.Top, b.Bottom);
        UpdateOverlay();
        const std::vector<TFP_Element*> snapshot = m_elements;
        for (TFP_Element* el : snapshot) {
            auto* d = dynamic_cast<TDesign*>(el);
            if (d && d->parentWidget() != this)
                continue;
            if (el->parentWidget() != this)
                continue;
            const QRect g = el->geometry();
            // The areas must truly overlap; touching is not enough. A band from 10 to 50 misses an
            // element at x = 50, since 50 < 50 is false, and a band without width or height
            // selects nothing.
            const bool meets = std::max(b.Left, g.x()) < std::min(b.Right, g.x() + g.width()) &&
                               std::max(b.Top, g.y()) < std::min(b.Bottom, g.y() + g.height());
            if (meets)
                SelectElement(IndexOfElement(el));
        }
    }
    m_bandActive = false;
    // A repaint asked for during the drag is made up for here.
    if (RepaintPending) {
        RepaintPending = false;
        update();
    }
}

void TDesign::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!m_isEditing)
        TFP_Element::mouseDoubleClickEvent(e);
}

void TDesign::UpdateOverlay()
{
    bool any = m_bandDrawn;
    for (TSizer* f : m_frames)
        any = any || f->RubberDrawn();
    if (any) {
        // The design may have been resized since the overlay was last shown, so its area is set
        // afresh each time.
        m_overlay->setGeometry(rect());
        m_overlay->raise();
        m_overlay->show();
        m_overlay->update();
    } else {
        m_overlay->hide();
    }
}

// ---- painting
// -----------------------------------------------------------------------------------------------

void TDesign::Paint(QPainter& p)
{
    TFP_Element::Paint(p);
    const PanelSettings& s = Panel();
    const int g = s.GridSize;
    QWidget* parent = parentWidget();
    const bool nested = parent && (isDesign(parent) || dynamic_cast<TSizer*>(parent));
    // The test for g < 2 must come before the modulo below, which would divide by zero on a grid
    // of 0.
    if (!s.GridVisible || g < 2 || nested || IsRuntimeMode() || RunActive())
        return;
    // Shifts the lines so that they fall on multiples of the grid in the parent. At x = 13 with a
    // grid of 8 the offset is -5, and the line at 3 lies at 16 in the parent.
    int ox = -(x() % g), oy = -(y() % g);
    for (QWidget* w = parent; w && (isDesign(w) || dynamic_cast<TSizer*>(w)); w = w->parentWidget()) {
        ox -= w->x() % g;
        oy -= w->y() % g;
    }
    p.setPen(QPen(WinColor(s.GridColour), 0));
    // The extra line makes up for the negative offset. With a width of 60, a grid of 8 and an
    // offset of -5, the last line lies at 59; without it the grid would end at 51.
    for (int k = 0; k <= width() / g + 1; ++k)
        p.drawLine(k * g + ox, 0, k * g + ox, height());
    for (int k = 0; k <= height() / g + 1; ++k)
        p.drawLine(0, k * g + oy, width(), k * g + oy);
}

// ---- forwarding overrides
// -----------------------------------------------------------------------------------

void TDesign::ResetToDefault()
{
    for (TFP_Element* el : m_elements)
        el->ResetToDefault();
}

void TDesign::ReinitDisplay()
{
    for (TFP_Element* el : m_elements)
        el->ReinitDisplay();
}

void TDesign::SetFrontplattenNR(int n)
{
    TFP_Element::SetFrontplattenNR(n);
    // The whole content follows its design to another panel, down through nested designs by way of
    // this same override.
    for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it)
        (*it)->SetFrontplattenNR(n);
}

// Builds the dotted path under which settings are kept: "Main" and a design named "M1" give
// "Main.M1". A design without a name adds no level, so its elements share the prefix of the owner.
AnsiString TDesign::extendedPrefix(const AnsiString& prefix) const
{
    return ElementName.empty() ? prefix : prefix + "." + ElementName;
}

void TDesign::SaveSettings(IniFile& file, const AnsiString& prefix)
{
    const AnsiString p = extendedPrefix(prefix);
    for (TFP_Element* el : m_elements)
        el->SaveSettings(file, p);
}

bool TDesign::LoadSettings(IniFile& file, const AnsiString& prefix, bool checkOnly)
{
    const AnsiString p = extendedPrefix(prefix);
    // The load call stands to the left of the &&, so the remaining elements are still loaded after
    // one has failed. An empty design returns true.
    bool all = true;
    for (TFP_Element* el : m_elements)
        all = el->LoadSettings(file, p, checkOnly) && all;
    return all;
}

// Calls fn for the innermost elements only, with the same prefix SaveSettings gives them; a nested
// design is entered but not reported itself.
void TDesign::ForEachSettingsElement(const AnsiString& prefix,
                                     const std::function<void(TFP_Element&, const AnsiString&)>& fn)
{
    const AnsiString p = extendedPrefix(prefix);
    for (TFP_Element* el : m_elements) {
        if (auto* nested = dynamic_cast<TDesign*>(el))
            nested->ForEachSettingsElement(p, fn);
        else
            fn(*el, p);
    }
}

bool TDesign::MatchSettingsName(const AnsiString& prefix, const AnsiString& section)
{
    // The design is matched under the prefix it was given, its elements under the extended one.
    // Each element is asked even after a match, because the call comes before the ||.
    bool any = TFP_Element::MatchSettingsName(prefix, section);
    const AnsiString p = extendedPrefix(prefix);
    for (TFP_Element* el : m_elements)
        any = el->MatchSettingsName(p, section) || any;
    return any;
}

void TDesign::HotkeyDown(std::uint16_t key, std::uint8_t shift)
{
    // Every element gets the key, the topmost first; none can stop it from reaching the others.
    for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it)
        (*it)->HotkeyDown(key, shift);
}

void TDesign::HotkeyUp(std::uint16_t key, std::uint8_t shift)
{
    for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it)
        (*it)->HotkeyUp(key, shift);
}

} // namespace mx
