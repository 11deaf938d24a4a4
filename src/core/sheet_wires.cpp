// Wire editing on a sheet: segments, pin stubs and the normalisation that keeps wires merged, split at
// junctions, dotted where three or more ends meet, and the pins' connected flags up to date.

#include <algorithm>

#include <QHash>

#include "core/macro.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/sheet_index.h"
#include "platform/rounding.h"

namespace mx {

namespace {

bool touches(const TSegment* a, const TSegment* b)
{
    return a->HasEnd(b->P1) || a->HasEnd(b->P2) || a->ContainsInterior(b->P1) || a->ContainsInterior(b->P2) ||
           b->ContainsInterior(a->P1) || b->ContainsInterior(a->P2);
}

TBauteilPin* stubPin(const TSegment* s)
{
    if (!s->Owner)
        return nullptr;
    auto& pins = s->IsInputStub ? s->Owner->Inputs : s->Owner->Outputs;
    if (s->PinIndex < 0 || s->PinIndex >= int(pins.size()))
        return nullptr;
    return pins[s->PinIndex];
}

std::vector<TSegment*> segmentsOf(const TPlatine& sheet)
{
    std::vector<TSegment*> out;
    for (const auto& obj : sheet.Objects())
        if (TSegment* s = AsSegment(obj.get()))
            out.push_back(s);
    return out;
}

// The smallest rectangle holding every end of the segments (closed: a point on its edge is inside).
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    void add(QPoint p)
    {
        if (right < left) {
            left = right = p.x();
            top = bottom = p.y();
            return;
        }
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    bool meets(const TSegment& s) const
    {
        return std::max(s.P1.x(), s.P2.x()) >= left && std::min(s.P1.x(), s.P2.x()) <= right &&
               std::max(s.P1.y(), s.P2.y()) >= top && std::min(s.P1.y(), s.P2.y()) <= bottom;
    }
};

Box boxOf(const std::vector<TSegment*>& segments)
{
    Box box;
    for (const TSegment* s : segments) {
        box.add(s->P1);
        box.add(s->P2);
    }
    return box;
}

// The sheet's segments meeting the box, in object order.
std::vector<TSegment*> segmentsMeeting(const TPlatine& sheet, const Box& box)
{
    return sheet.SegmentsMeeting(TRect{box.left, box.top, box.right, box.bottom});
}

void repaint(TPlatine& sheet, TBauteil* obj)
{
    if (sheet.OnRepaintObject)
        sheet.OnRepaintObject(obj);
}

// Takes a segment off the sheet and frees it; no run list may keep pointing at it.
// A segment about to leave the sheet: its area repainted, out of the run list.
void releaseSegment(TPlatine& sheet, TSegment* s)
{
    repaint(sheet, s);
    auto& run = sheet.RunSegments;
    run.erase(std::remove(run.begin(), run.end(), s), run.end());
}

void discardSegment(TPlatine& sheet, TSegment* s)
{
    releaseSegment(sheet, s);
    auto owned = sheet.Take(s);
}

// The segments touched by one wire edit, in the order they joined.
class WorkSet {
public:
    explicit WorkSet(TPlatine& sheet) : m_sheet(sheet) {}

    // Every segment touching a seed joins the work set (seeds join too when `withSeeds`). A neighbour is any
    // segment that is not itself a seed, so a selected wire next to a drawn one is not overlooked.
    // Touching segments share a point, so only those meeting the seeds' box are tested one by one, and the
    // sheet's grid hands out just those: an edit costs the same however many wires the sheet holds.
    void collect(const std::vector<TSegment*>& seeds, bool withSeeds)
    {
        const std::vector<TSegment*> near = segmentsMeeting(m_sheet, boxOf(seeds));
        auto isSeed = [&](const TSegment* s) {
            return std::find(seeds.begin(), seeds.end(), s) != seeds.end();
        };
        for (TSegment* seed : seeds) {
            for (TSegment* t : near)
                if (t != seed && !isSeed(t) && touches(seed, t))
                    add(t);
            if (withSeeds)
                add(seed);
        }
    }

    bool empty() const { return m_items.empty(); }
    const std::vector<TSegment*>& items() const { return m_items; }

    void run()
    {
        while (mergeOnce()) {
        }
        while (splitOnce()) {
        }
        dots();
        connectedFlags();
        m_items.clear();
    }

private:
    void add(TSegment* s)
    {
        if (std::find(m_items.begin(), m_items.end(), s) == m_items.end())
            m_items.push_back(s);
    }

    // Segments of the work set with an end at p; a zero-length segment counts once.
    int endsAt(QPoint p) const
    {
        int n = 0;
        for (const TSegment* s : m_items)
            if (s->HasEnd(p))
                ++n;
        return n;
    }

    bool mergeOnce()
    {
        for (std::size_t i = 0; i < m_items.size(); ++i)
            for (std::size_t j = i + 1; j < m_items.size(); ++j)
                if (tryMerge(m_items[i], m_items[j])) {
                    m_items.erase(m_items.begin() + std::ptrdiff_t(j));
                    return true;
                }
        return false;
    }

    // Extends r over s when both lie on one line and meet or overlap; s leaves the sheet.
    bool tryMerge(TSegment* r, TSegment* s)
    {
        if (r->IsStub() || s->IsStub())
            return false;
        bool horizontal;
        if (r->IsHorizontal() && s->IsHorizontal() && r->P1.y() == s->P1.y())
            horizontal = true;
        else if (r->IsVertical() && s->IsVertical() && r->P1.x() == s->P1.x())
            horizontal = false;
        else
            return false;
        auto coord = [horizontal](QPoint p) { return horizontal ? p.x() : p.y(); };
        const int a1 = coord(r->P1), a2 = coord(r->P2), b1 = coord(s->P1), b2 = coord(s->P2);
        const int lo = std::max(a1, b1), hi = std::min(a2, b2);
        if (lo > hi)
            return false;
        if (lo == hi) {
            // Touching in one point: a junction of three or more keeps its pieces apart.
            const QPoint q = horizontal ? QPoint(lo, r->P1.y()) : QPoint(r->P1.x(), lo);
            if (endsAt(q) >= 3)
                return false;
        }
        repaint(m_sheet, r);
        const bool dot1 = a1 < b1 ? r->DotAtP1 : a1 > b1 ? s->DotAtP1 : (r->DotAtP1 || s->DotAtP1);
        const bool dot2 = a2 > b2 ? r->DotAtP2 : a2 < b2 ? s->DotAtP2 : (r->DotAtP2 || s->DotAtP2);
        const int n1 = std::min(a1, b1), n2 = std::max(a2, b2);
        if (horizontal) {
            r->P1.setX(n1);
            r->P2.setX(n2);
        } else {
            r->P1.setY(n1);
            r->P2.setY(n2);
        }
        r->DotAtP1 = dot1;
        r->DotAtP2 = dot2;
        m_sheet.SegmentMoved(r);
        discardSegment(m_sheet, s);
        repaint(m_sheet, r);
        return true;
    }

    bool splitOnce()
    {
        for (std::size_t i = 0; i < m_items.size(); ++i)
            for (std::size_t j = i + 1; j < m_items.size(); ++j) {
                TSegment* r = m_items[i];
                TSegment* s = m_items[j];
                if (r->Selected && s->Selected)
                    continue;
                for (QPoint p : {s->P1, s->P2})
                    if (r->ContainsInterior(p)) {
                        splitAt(r, p);
                        return true;
                    }
                for (QPoint p : {r->P1, r->P2})
                    if (s->ContainsInterior(p)) {
                        splitAt(s, p);
                        return true;
                    }
            }
        return false;
    }

    void splitAt(TSegment* r, QPoint p)
    {
        repaint(m_sheet, r);
        const QPoint oldP2 = r->P2;
        const bool oldDot = r->DotAtP2;
        r->P2 = p;
        r->DotAtP2 = false;
        m_sheet.SegmentMoved(r);
        // The split piece is bookkeeping, not the wire the user just drew.
        TSegment* last = m_sheet.LastAddedSegment;
        TSegment* piece = m_sheet.AddSegment(p, oldP2);
        m_sheet.LastAddedSegment = last;
        piece->DotAtP2 = oldDot;
        piece->SetSelected(r->Selected);
        m_items.push_back(piece);
        repaint(m_sheet, r);
    }

    void dots()
    {
        for (TSegment* s : m_items) {
            const bool before1 = s->DotAtP1, before2 = s->DotAtP2;
            auto apply = [&](QPoint p, bool& dot) {
                const int n = endsAt(p);
                if (n > 2)
                    dot = true;
                else if (n == 2)
                    dot = false;
            };
            apply(s->P1, s->DotAtP1);
            apply(s->P2, s->DotAtP2);
            if (s->DotAtP1 != before1 || s->DotAtP2 != before2)
                repaint(m_sheet, s);
        }
    }

    // The work set holds every segment touching a stub it contains, so the count is the pin's true number of
    // attached wires: a stub left alone (a component dropped away from its wires) loses the flag too.
    void connectedFlags()
    {
        for (TSegment* s : m_items) {
            TBauteilPin* pin = stubPin(s);
            if (!pin)
                continue;
            const bool connected = endsAt(s->StubEnd()) > 1;
            if (pin->Connected != connected) {
                pin->Connected = connected;
                repaint(m_sheet, s->Owner);
            }
        }
    }

    TPlatine& m_sheet;
    std::vector<TSegment*> m_items;
};

std::vector<TSegment*> selectedSegments(const TPlatine& sheet)
{
    std::vector<TSegment*> out;
    for (TBauteil* obj : sheet.Selection())
        if (TSegment* s = AsSegment(obj))
            out.push_back(s);
    return out;
}

} // namespace

TSegment* TPlatine::AddSegment(QPoint a, QPoint b)
{
    auto seg = NewObject<TSegment>();
    seg->P1 = a;
    seg->P2 = b;
    seg->Normalize();
    auto* raw = static_cast<TSegment*>(Add(std::move(seg)));
    LastAddedSegment = raw;
    repaint(*this, raw);
    return raw;
}

void TPlatine::CreatePinStubs(TIOBauteil* component)
{
    if (!component)
        return;
    auto create = [&](PinList& pins, bool input) {
        for (int i = 0; i < int(pins.size()); ++i) {
            TBauteilPin& pin = *pins[i];
            TSegment* stub = AddSegment(pin.Position, pin.Position);
            stub->Owner = component;
            stub->IsInputStub = input;
            stub->PinIndex = i;
            stub->SetSelected(true);
            pin.Segment = stub;
            m_index->AddStub(component, stub);
        }
    };
    create(component->Inputs, true);
    create(component->Outputs, false);
}

// Forgets the pins' links to the component's stubs (the stubs themselves are not touched).
static void unlinkStubs(TIOBauteil* component)
{
    for (auto* list : {&component->Inputs, &component->Outputs})
        for (auto& pin : *list)
            if (pin->Segment && pin->Segment->Owner == component)
                pin->Segment = nullptr;
}

std::vector<TBauteil*> TPlatine::releaseStubs(TIOBauteil* component)
{
    unlinkStubs(component);
    std::vector<TBauteil*> out;
    for (TSegment* s : m_index->StubsOf(component)) {
        releaseSegment(*this, s);
        out.push_back(s);
    }
    return out;
}

void TPlatine::RemovePinStubs(TIOBauteil* component)
{
    if (!component)
        return;
    detachObjects(releaseStubs(component));
}

void TPlatine::RecreatePinStubs(TIOBauteil* component)
{
    if (!component)
        return;
    // Works from the sheet's list of the component's stubs: the pins may be new ones that never knew theirs.
    const std::vector<TSegment*> oldStubs = m_index->StubsOf(component);
    // The wires at the old pin ends take part too: a junction there may have lost its third end.
    WorkSet work(*this);
    work.collect(oldStubs, false);
    RemovePinStubs(component);
    CreatePinStubs(component);
    std::vector<TSegment*> stubs;
    for (auto* list : {&component->Inputs, &component->Outputs})
        for (auto& pin : *list)
            if (pin->Segment)
                stubs.push_back(pin->Segment);
    work.collect(stubs, true);
    work.run();
    // Stubs follow their component's selection, so a later move cannot take them away from their pins.
    for (TSegment* s : stubs)
        s->SetSelected(component->Selected);
}

QPoint TPlatine::Orthogonal(QPoint anchor, QPoint mouse)
{
    if (std::abs(mouse.y() - anchor.y()) >= std::abs(mouse.x() - anchor.x()))
        return QPoint(anchor.x(), mouse.y());
    return QPoint(mouse.x(), anchor.y());
}

QPoint TPlatine::SnapToGrid(QPoint p, int grid)
{
    if (grid <= 0)
        return p;
    auto snap = [grid](int v) { return int(RoundEven(Extended(v) / Extended(grid)) * grid); };
    return QPoint(snap(p.x()), snap(p.y()));
}

void TPlatine::DropZeroLength()
{
    for (TSegment* s : segmentsOf(*this))
        if (!s->IsStub() && s->P1 == s->P2)
            discardSegment(*this, s);
}

bool TPlatine::SelectDanglingWire()
{
    DropZeroLength();
    const std::vector<TSegment*> all = segmentsOf(*this);
    auto endTouched = [&](const TSegment* self, QPoint p) {
        for (const TSegment* t : all)
            if (t != self && t->HasEnd(p))
                return true;
        return false;
    };
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TSegment* s = *it;
        if (s->IsStub())
            continue;
        if (!endTouched(s, s->P1) || !endTouched(s, s->P2)) {
            s->SetSelected(true);
            repaint(*this, s);
            return true;
        }
    }
    return false;
}

void TPlatine::NormalizeWires(TSegment* drawn)
{
    const std::vector<TSegment*> seeds = drawn ? std::vector<TSegment*>{drawn} : selectedSegments(*this);
    if (seeds.empty())
        return;
    WorkSet work(*this);
    work.collect(seeds, true);
    work.run();
}

void TPlatine::UpdateConnectedFlags()
{
    // Each pin's flag from the wires as they lie (a sheet just read): the ends are counted once per point, so
    // a sheet of thousands of wires costs one pass over them, not one per pin. A stub is connected when
    // another segment ends where it does; a zero-length segment counts once.
    const std::vector<TSegment*> all = segmentsOf(*this);
    QHash<QPoint, int> ends;
    ends.reserve(qsizetype(all.size() * 2));
    for (const TSegment* s : all) {
        ++ends[s->P1];
        if (s->P2 != s->P1)
            ++ends[s->P2];
    }
    for (TSegment* s : all) {
        TBauteilPin* pin = stubPin(s);
        if (!pin)
            continue;
        const bool connected = ends.value(s->StubEnd()) > 1;
        if (pin->Connected != connected) {
            pin->Connected = connected;
            repaint(*this, s->Owner);
        }
    }
    for (const auto& obj : Objects())
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()); macro && macro->InnerSheet())
            macro->InnerSheet()->UpdateConnectedFlags();
}

void TPlatine::DetachSelectedWires()
{
    const std::vector<TSegment*> seeds = selectedSegments(*this);
    if (seeds.empty())
        return;
    // Only the wires left behind take part: once the selection is gone they may merge again, lose their dots,
    // and the pins they leave become unconnected.
    // The moving wires' dots are stale once they leave; the normalisation after the drop sets them again
    // where their ends still meet two others.
    for (TSegment* s : seeds)
        if (s->DotAtP1 || s->DotAtP2) {
            s->DotAtP1 = s->DotAtP2 = false;
            repaint(*this, s);
        }
    WorkSet work(*this);
    work.collect(seeds, false);
    for (TSegment* s : work.items()) {
        if (s->DotAtP1 || s->DotAtP2) {
            s->DotAtP1 = s->DotAtP2 = false;
            repaint(*this, s);
        }
        if (TBauteilPin* pin = stubPin(s); pin && pin->Connected) {
            pin->Connected = false;
            repaint(*this, s->Owner);
        }
    }
    work.run();
}

} // namespace mx
