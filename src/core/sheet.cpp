#include "core/sheet.h"

#include <algorithm>
#include <utility>

#include "core/front_services.h"
#include "core/macro.h"
#include "core/pin_store.h"
#include "core/segment.h"
#include "core/sheet_index.h"
#include "core/stream.h"
#include "platform/text.h"

namespace mx {

HardwareClassHooks& HardwareHooks()
{
    static HardwareClassHooks hooks;
    return hooks;
}

TPlatine::TPlatine() : m_index(std::make_unique<SheetIndex>()) { SheetPath = "MAIN"; }

TPlatine::~TPlatine()
{
    // The pin table refers to pins of this sheet and its macro sheets: give it up while they exist.
    ReleasePinStore();
    // Components first would leave stubs pointing at freed pins; free in reverse order of creation.
    while (!m_objects.empty())
        m_objects.pop_back();
}

int TPlatine::IndexOf(const TBauteil* obj) const
{
    // Keys grow along the list: a binary search, and `obj` is never dereferenced.
    if (!m_index->Contains(obj))
        return -1;
    const std::uint64_t key = m_index->Key(obj);
    auto it = std::lower_bound(m_objects.begin(), m_objects.end(), key,
                               [this](const auto& o, std::uint64_t k) { return m_index->Key(o.get()) < k; });
    return it != m_objects.end() && it->get() == obj ? int(it - m_objects.begin()) : -1;
}

void TPlatine::appendObject(std::unique_ptr<TBauteil> obj)
{
    obj->ListedOn = this;
    m_index->Append(obj.get());
    m_objects.push_back(std::move(obj));
}

std::vector<std::unique_ptr<TBauteil>> TPlatine::detachObjects(const std::vector<TBauteil*>& leaving)
{
    // Places first: the search needs the list whole.
    std::vector<int> places;
    for (TBauteil* obj : leaving)
        places.push_back(IndexOf(obj));
    std::vector<std::unique_ptr<TBauteil>> owned;
    std::size_t first = m_objects.size();
    for (std::size_t k = 0; k < leaving.size(); ++k) {
        if (places[k] < 0) {
            owned.emplace_back();
            continue;
        }
        first = std::min(first, std::size_t(places[k]));
        owned.push_back(std::move(m_objects[std::size_t(places[k])]));
        m_index->Remove(leaving[k]);
        leaving[k]->ListedOn = nullptr;
        // A segment off the sheet reports its moves to no one.
        if (TSegment* s = AsSegment(leaving[k]))
            s->Sheet = nullptr;
        if (LastAddedSegment == leaving[k])
            LastAddedSegment = nullptr;
    }
    m_objects.erase(std::remove(m_objects.begin() + std::ptrdiff_t(first), m_objects.end(), nullptr),
                    m_objects.end());
    return owned;
}

void TPlatine::objectsReordered()
{
    m_index->Reordered(m_objects);
}

std::vector<TSegment*> TPlatine::SegmentsMeeting(const TRect& box) const
{
    return m_index->SegmentsMeeting(box);
}

void TPlatine::SegmentMoved(TSegment* segment)
{
    m_index->SegmentMoved(segment);
}

void TPlatine::installComponentHooks(TIOBauteil* c)
{
    // Pins are recreated when a count changes: the stubs follow and the wires at the old and new pin ends are
    // normalised. Nothing needs to happen before the change (a change to the same count changes nothing).
    c->OnChanging = nullptr;
    c->OnChanged = [this](TIOBauteil* comp) {
        RecreatePinStubs(comp);
        NormalizeWires();
    };
}

TBauteil* TPlatine::Add(std::unique_ptr<TBauteil> obj)
{
    TBauteil* raw = obj.get();
    if (auto* macro = dynamic_cast<TMakro*>(raw)) {
        macro->InnerSheet()->Parent = this;
        macro->InnerSheet()->OwnerMacro = macro;
    } else {
        raw->Sheet = this;
    }
    appendObject(std::move(obj));
    if (auto* comp = dynamic_cast<TIOBauteil*>(raw)) {
        CreatePinStubs(comp);
        // New stubs come selected (a read or pasted object is selected); here they follow their component.
        for (auto* list : {&comp->Inputs, &comp->Outputs})
            for (auto& pin : *list)
                if (pin->Segment)
                    static_cast<TBauteil*>(pin->Segment)->SetSelected(comp->Selected);
        numberAppended(comp);
        installComponentHooks(comp);
        if (dynamic_cast<TMakro*>(raw))
            UpdateSheetPath();
    }
    return raw;
}

namespace {

// The components of an object: itself, or the inside of a macro, in the order a copy writes and a paste
// reads them.
template <class F> void forEachComponentOf(TBauteil* obj, const F& fn)
{
    if (auto* macro = dynamic_cast<TMakro*>(obj)) {
        for (const auto& inner : macro->InnerSheet()->Objects())
            forEachComponentOf(inner.get(), fn);
    } else if (auto* comp = dynamic_cast<TIOBauteil*>(obj)) {
        fn(*comp);
    }
}

// A component leaving the project takes its run states along: their sections are kept aside until a paste
// takes them back or the project is stored without them.
void dropStateNotes(TIOBauteil& comp, std::vector<StateSectionNote>& dropped)
{
    forEachComponentOf(&comp, [&dropped](TIOBauteil& c) {
        for (StateSectionNote* note : {&c.StateNote, &c.ElementStateNote})
            if (!note->Empty())
                dropped.push_back(std::exchange(*note, StateSectionNote{}));
    });
}

} // namespace

std::unique_ptr<TBauteil> TPlatine::Take(TBauteil* obj)
{
    if (!m_index->Contains(obj))
        return nullptr;
    auto* comp = dynamic_cast<TIOBauteil*>(obj);
    if (comp)
        dropStateNotes(*comp, TopSheet()->DroppedStates);
    const int rank = comp ? m_index->RankInClass(comp) : -1;
    // The component and its stubs leave together: one pass over the list, however many stubs.
    std::vector<TBauteil*> leaving;
    if (comp)
        leaving = releaseStubs(comp);
    leaving.push_back(obj);
    auto taken = detachObjects(leaving);
    std::unique_ptr<TBauteil> owned = std::move(taken.back());
    taken.pop_back();
    taken.clear(); // the stubs are freed before the component, as they point at its pins
    if (comp) {
        comp->OnChanged = nullptr;
        comp->OnChanging = nullptr;
        renumberFrom(comp->ClassInfo(), rank);
    }
    return owned;
}

void TPlatine::Remove(TBauteil* obj)
{
    if (OnComponentDeleted)
        OnComponentDeleted(obj);
    auto owned = Take(obj);
}

void TPlatine::Clear()
{
    for (auto& obj : m_objects) {
        obj->ListedOn = nullptr;
        if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get())) {
            comp->OnChanged = nullptr;
            comp->OnChanging = nullptr;
            for (auto* list : {&comp->Inputs, &comp->Outputs})
                for (auto& pin : *list)
                    pin->Segment = nullptr;
        }
    }
    m_objects.clear();
    m_index->Clear();
    LastAddedSegment = nullptr;
}

void TPlatine::setDesignatorNumber(TIOBauteil* comp, int number)
{
    // The sheet shows the designator in the symbol: a new number is drawn at once, not at the next full paint.
    const bool changed = comp->Number != number;
    comp->SetNumber(number);
    if (comp->FrontElement)
        comp->FrontElement->SetElementDesignator(comp->Designator());
    if (changed)
        repaintObject(comp);
}

void TPlatine::numberAppended(TIOBauteil* comp)
{
    // Appended last to a class numbered by place: its number is the count, the others keep theirs. After a
    // reorder the whole class is numbered again in object order, as a file read later numbers it.
    SheetIndex::ClassMembers& members = m_index->Members(comp->ClassInfo());
    if (!members.Numbered) {
        RenumberClass(comp->ClassInfo());
        return;
    }
    setDesignatorNumber(comp, int(members.List.size()));
}

void TPlatine::RenumberClass(const TClassInfo& cls)
{
    SheetIndex::ClassMembers& members = m_index->Members(cls);
    for (std::size_t i = 0; i < members.List.size(); ++i)
        setDesignatorNumber(members.List[i], int(i + 1));
    members.Numbered = true;
}

void TPlatine::renumberFrom(const TClassInfo& cls, int rank)
{
    SheetIndex::ClassMembers& members = m_index->Members(cls);
    if (!members.Numbered || rank < 0) {
        RenumberClass(cls);
        return;
    }
    // The members before `rank` hold their places' numbers already.
    for (std::size_t i = std::size_t(rank); i < members.List.size(); ++i)
        setDesignatorNumber(members.List[i], int(i + 1));
}

void TPlatine::RenumberAll()
{
    std::vector<const TClassInfo*> seen;
    for (auto& obj : m_objects) {
        if (!dynamic_cast<TIOBauteil*>(obj.get()))
            continue;
        const TClassInfo* c = &obj->ClassInfo();
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) {
            seen.push_back(c);
            RenumberClass(*c);
        }
    }
}

void TPlatine::SelectAll(bool selected)
{
    if (!selected) {
        for (TBauteil* obj : Selection())
            obj->SetSelected(false);
        return;
    }
    for (auto& obj : m_objects)
        obj->SetSelected(true);
}

std::vector<TBauteil*> TPlatine::Selection() const
{
    return m_index->SelectedInOrder();
}

void TPlatine::ObjectSelectionChanged(TBauteil* obj, bool selected)
{
    m_index->SetSelected(obj, selected);
}

int TPlatine::StoredNumber(const TIOBauteil& comp)
{
    return m_index->Contains(&comp) ? m_index->RankInClass(&comp) + 1 : comp.Number;
}

AnsiString TPlatine::StoredDesignator(const TIOBauteil& comp)
{
    if (comp.ShortName.empty())
        return {};
    return comp.ShortName + std::to_string(StoredNumber(comp));
}

AnsiString TPlatine::StoredSheetPath()
{
    if (IsTop() || !OwnerMacro)
        return "MAIN";
    return Parent->StoredSheetPath() + "_" + Parent->StoredDesignator(*OwnerMacro);
}

QString TPlatine::StoredStateSection(const TIOBauteil& comp)
{
    return AnsiToQ(StoredSheetPath() + "." + StoredDesignator(comp));
}

void TPlatine::CollectStateHolders(std::vector<StateHolder>& out)
{
    for (auto& obj : m_objects) {
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            macro->InnerSheet()->CollectStateHolders(out);
        else if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get()))
            out.push_back({&comp->StateNote, StoredStateSection(*comp)});
    }
}

void TPlatine::UpdateSheetPath()
{
    if (IsTop())
        SheetPath = "MAIN";
    else if (OwnerMacro)
        SheetPath = Parent->SheetPath + "_" + OwnerMacro->Designator();
    for (auto& obj : m_objects)
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            macro->InnerSheet()->UpdateSheetPath();
}

void TPlatine::CopySelection()
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter writer(buf, kFileBufferSize);
        WriteSheet(buf, writer, true);
    }
    m_clipboard = buf.data();
    m_clipboardStates.clear();
    for (TBauteil* obj : Selection())
        forEachComponentOf(obj, [this](TIOBauteil& c) {
            m_clipboardStates.push_back(StateNoteTicket(c.StateNote));
            m_clipboardStates.push_back(StateNoteTicket(c.ElementStateNote));
        });
    if (OnChanged)
        OnChanged();
}

std::vector<TIOBauteil*> TPlatine::ClaimCopiedStates(int firstNew, const std::vector<std::uint64_t>& tickets)
{
    std::vector<TIOBauteil*> claimed;
    std::size_t next = 0;
    std::vector<StateSectionNote>& dropped = TopSheet()->DroppedStates;
    for (int i = std::max(firstNew, 0); i < ObjectCount() && next < tickets.size(); ++i)
        forEachComponentOf(m_objects[std::size_t(i)].get(), [&](TIOBauteil& c) {
            bool any = false;
            for (StateSectionNote* note : {&c.StateNote, &c.ElementStateNote})
                if (next < tickets.size())
                    any = ClaimDroppedState(dropped, tickets[next++], *note) || any;
            if (any)
                claimed.push_back(&c);
        });
    return claimed;
}

} // namespace mx
