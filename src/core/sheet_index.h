#pragma once
// Lookup tables of one sheet, so that an edit touches only what lies around it instead of the whole sheet:
// - each object's place in object order, as a key that grows along the list (finding an object is a binary
//   search; a list of objects is put in object order by sorting keys);
// - the components of each class in object order, for designator numbers;
// - every wire segment filed under the squares of a coarse grid that its extent covers;
// - the pin stubs of each component;
// - the selected objects, so that selection commands cost what is selected, not what is on the sheet.
// The sheet keeps the tables in step with its object list; segments report moved ends (`SegmentMoved`), and
// are filed again lazily, at the next search, so a drag of many wires costs no more than before.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/component.h"

namespace mx {

class TSegment;

class SheetIndex {
public:
    // The components of one class in object order. `Numbered`: every member's number is its place (1, 2, ...),
    // so a removal renumbers only the members after it.
    struct ClassMembers {
        std::vector<TIOBauteil*> List;
        bool Numbered = true;
    };

    // `obj` was appended last to the object list.
    void Append(TBauteil* obj);
    // `obj` left the object list; answers its former place among the members of its class (-1 when it is
    // no component).
    int Remove(TBauteil* obj);
    // Never dereferences `obj`: any pointer may be asked about.
    bool Contains(const TBauteil* obj) const { return m_order.count(obj) != 0; }
    std::uint64_t Key(const TBauteil* obj) const { return m_order.at(obj); }
    // The object list was reordered: new keys along it, class lists in the new order.
    void Reordered(const std::vector<std::unique_ptr<TBauteil>>& objects);
    void Clear();

    ClassMembers& Members(const TClassInfo& cls) { return m_classes[&cls]; }
    // The place of `comp` among the members of its class.
    int RankInClass(const TIOBauteil* comp);

    // A segment's ends changed; it is filed again before the next search.
    void SegmentMoved(TSegment* s);
    // The segments whose extent meets the closed rectangle (right and bottom included), in object order.
    std::vector<TSegment*> SegmentsMeeting(const TRect& box);
    // Pin stubs: registered when made (the owner is set after the segment joined the sheet).
    void AddStub(TIOBauteil* owner, TSegment* stub);
    // The component's stubs in object order.
    std::vector<TSegment*> StubsOf(const TIOBauteil* owner) const;

    // A listed object's selection changed.
    void SetSelected(TBauteil* obj, bool on);
    // The selected objects in object order.
    std::vector<TBauteil*> SelectedInOrder() const;
    std::size_t SelectedCount() const { return m_selected.size(); }
    const std::unordered_set<TBauteil*>& SelectedSet() const { return m_selected; }

private:
    struct Cells {
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // grid squares covered (inclusive); none when x1 < x0
        bool oversize = false;                // too many squares: kept in the list every search reads
    };
    struct SegmentEntry {
        Cells cells;
        bool stale = false;
    };

    static Cells cellsOf(const TSegment* s);
    void file(TSegment* s, const Cells& c);
    void unfile(TSegment* s, const Cells& c);
    void refile();
    template <class T>
    void sortByOrder(std::vector<T*>& list) const;

    std::uint64_t m_next = 0;
    std::unordered_map<const TBauteil*, std::uint64_t> m_order;
    std::unordered_map<const TClassInfo*, ClassMembers> m_classes;
    std::unordered_map<TSegment*, SegmentEntry> m_segments;
    std::unordered_map<std::uint64_t, std::vector<TSegment*>> m_grid;
    std::vector<TSegment*> m_oversize;
    std::vector<TSegment*> m_stale;
    std::unordered_map<const TIOBauteil*, std::vector<TSegment*>> m_stubs;
    std::unordered_set<TBauteil*> m_selected;
};

} // namespace mx
