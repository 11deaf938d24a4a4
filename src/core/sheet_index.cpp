/*
 * Answers questions about one sheet's objects from tables of plain pointers, which it does not
 * own. A rising counter gives each appended object its key, and the vectors handed out are sorted
 * by these keys, because hash tables and grid squares keep no object order. A segment's entry
 * remembers the squares it was filed under; a move only marks the entry stale, and the next search
 * takes it out of those squares before filing it by its present ends. An object must be appended
 * before its key, rank or selection can be used.
 */
#include "core/sheet_index.h"

#include <algorithm>

#include "core/segment.h"

namespace mx {

namespace {

// Squares of 256 sheet units: a component and the wires at its pins lie in one to four of them.
constexpr int kCellShift = 8;
// A segment covering more squares (only a damaged file's diagonal can) is read by every search instead.
constexpr long long kMaxCells = 1024;

std::uint64_t cellKey(int cx, int cy)
{
    // Each half goes through 32 unsigned bits, so a negative cy cannot spread its sign over cx:
    // square (-1, 2) gives 0xFFFFFFFF00000002.
    return (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy);
}

long long cellCount(int x0, int y0, int x1, int y1)
{
    // Both corners are inclusive, so (0, 0) to (1, 2) counts 2 * 3 = 6 squares. Widening comes
    // before the subtraction, as far-apart corners could overflow an int.
    return (static_cast<long long>(x1) - x0 + 1) * (static_cast<long long>(y1) - y0 + 1);
}

bool isSegment(const TBauteil* obj)
{
    return AsSegment(obj) != nullptr;
}

template <class T>
void eraseOne(std::vector<T*>& list, const T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

} // namespace

SheetIndex::Cells SheetIndex::cellsOf(const TSegment* s)
{
    Cells c;
    // The shift rounds down below zero too: 255 falls in square 0 and -1 in square -1, where a
    // division would put both in 0.
    c.x0 = std::min(s->P1.x(), s->P2.x()) >> kCellShift;
    c.x1 = std::max(s->P1.x(), s->P2.x()) >> kCellShift;
    c.y0 = std::min(s->P1.y(), s->P2.y()) >> kCellShift;
    c.y1 = std::max(s->P1.y(), s->P2.y()) >> kCellShift;
    c.oversize = cellCount(c.x0, c.y0, c.x1, c.y1) > kMaxCells;
    return c;
}

void SheetIndex::file(TSegment* s, const Cells& c)
{
    if (c.oversize) {
        m_oversize.push_back(s);
        return;
    }
    for (int cx = c.x0; cx <= c.x1; ++cx)
        for (int cy = c.y0; cy <= c.y1; ++cy)
            m_grid[cellKey(cx, cy)].push_back(s);
}

// `c` must be the squares the segment was filed with; squares worked out from moved ends would
// leave its pointer behind in the old ones.
void SheetIndex::unfile(TSegment* s, const Cells& c)
{
    if (c.oversize) {
        eraseOne(m_oversize, s);
        return;
    }
    for (int cx = c.x0; cx <= c.x1; ++cx)
        for (int cy = c.y0; cy <= c.y1; ++cy) {
            auto it = m_grid.find(cellKey(cx, cy));
            if (it == m_grid.end())
                continue;
            auto& list = it->second;
            // Filling the gap with the last entry avoids shifting the rest; order within a square
            // does not matter, since search results are sorted afterwards.
            if (auto pos = std::find(list.begin(), list.end(), s); pos != list.end()) {
                *pos = list.back();
                list.pop_back();
            }
            if (list.empty())
                m_grid.erase(it);
        }
}

void SheetIndex::Append(TBauteil* obj)
{
    m_order[obj] = ++m_next;
    if (obj->Selected)
        m_selected.insert(obj);
    if (isSegment(obj)) {
        auto* s = static_cast<TSegment*>(obj);
        SegmentEntry& e = m_segments[s];
        e.cells = cellsOf(s);
        e.stale = false;
        file(s, e.cells);
    } else if (auto* comp = dynamic_cast<TIOBauteil*>(obj)) {
        // The new key is the largest so far, so adding at the end keeps the class list sorted for
        // the binary search in RankInClass.
        m_classes[&comp->ClassInfo()].List.push_back(comp);
    }
}

int SheetIndex::Remove(TBauteil* obj)
{
    int rank = -1;
    if (!Contains(obj))
        return rank;
    if (isSegment(obj)) {
        auto* s = static_cast<TSegment*>(obj);
        if (auto it = m_segments.find(s); it != m_segments.end()) {
            // A stale entry is filed where it was, not where its ends are now.
            unfile(s, it->second.cells);
            m_segments.erase(it);
        }
        if (s->Owner)
            if (auto it = m_stubs.find(s->Owner); it != m_stubs.end()) {
                eraseOne(it->second, s);
                if (it->second.empty())
                    m_stubs.erase(it);
            }
    } else if (auto* comp = dynamic_cast<TIOBauteil*>(obj)) {
        // The rank is taken while `comp` still has its key; once m_order drops it, Key would
        // throw.
        rank = RankInClass(comp);
        auto& list = m_classes[&comp->ClassInfo()].List;
        if (rank >= 0)
            list.erase(list.begin() + rank);
        m_stubs.erase(comp);
    }
    m_order.erase(obj);
    m_selected.erase(obj);
    return rank;
}

int SheetIndex::RankInClass(const TIOBauteil* comp)
{
    const auto& list = m_classes[&comp->ClassInfo()].List;
    const std::uint64_t key = Key(comp);
    auto it = std::lower_bound(list.begin(), list.end(), key,
                               [this](const TIOBauteil* c, std::uint64_t k) { return Key(c) < k; });
    // The rank counts from 0: with keys 3, 7, 9 the component with key 7 has rank 1. The pointer
    // check gives -1 if the search lands on another component.
    return it != list.end() && *it == comp ? int(it - list.begin()) : -1;
}

// `objects` must hold the same objects as before: m_order is overwritten, not cleared, so one left
// out would keep an old key. Grid, stubs and selection do not depend on order and stay as they
// are.
void SheetIndex::Reordered(const std::vector<std::unique_ptr<TBauteil>>& objects)
{
    m_next = 0;
    for (auto& [cls, members] : m_classes)
        members.List.clear();
    for (const auto& obj : objects) {
        m_order[obj.get()] = ++m_next;
        if (!isSegment(obj.get()))
            if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get()))
                m_classes[&comp->ClassInfo()].List.push_back(comp);
    }
    for (auto& [cls, members] : m_classes) {
        members.Numbered = true;
        // Stops at the first mismatch: numbers 1, 2, 4 clear the flag at the third member, while
        // an empty class stays numbered.
        for (std::size_t i = 0; i < members.List.size() && members.Numbered; ++i)
            members.Numbered = members.List[i]->Number == int(i + 1);
    }
}

// Reads no object, so the objects may already be destroyed.
void SheetIndex::Clear()
{
    m_next = 0;
    m_order.clear();
    m_classes.clear();
    m_segments.clear();
    m_grid.clear();
    m_oversize.clear();
    m_stale.clear();
    m_stubs.clear();
    m_selected.clear();
}

void SheetIndex::SegmentMoved(TSegment* s)
{
    auto it = m_segments.find(s);
    // One mark is enough for many moves. A segment not yet appended needs none, as Append reads
    // its ends then.
    if (it == m_segments.end() || it->second.stale)
        return;
    it->second.stale = true;
    m_stale.push_back(s);
}

void SheetIndex::refile()
{
    // A segment taken off the sheet since is no longer listed and is not looked at.
    for (TSegment* s : m_stale) {
        auto it = m_segments.find(s);
        // The flag also covers an address listed twice, as when a new segment reuses a removed
        // one's memory: the second visit finds it already filed.
        if (it == m_segments.end() || !it->second.stale)
            continue;
        const Cells now = cellsOf(s);
        unfile(s, it->second.cells);
        file(s, now);
        it->second.cells = now;
        it->second.stale = false;
    }
    m_stale.clear();
}

template <class T>
void SheetIndex::sortByOrder(std::vector<T*>& list) const
{
    std::vector<std::pair<std::uint64_t, T*>> keyed;
    keyed.reserve(list.size());
    for (T* item : list)
        keyed.emplace_back(Key(item), item);
    // Keys are unique per object, so equal pairs are the same object found twice, such as a wire
    // crossing three searched squares, and end up adjacent for `unique`.
    std::sort(keyed.begin(), keyed.end());
    keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
    list.clear();
    for (auto& [key, item] : keyed)
        list.push_back(item);
}

std::vector<TSegment*> SheetIndex::SegmentsMeeting(const TRect& box)
{
    std::vector<TSegment*> out;
    if (box.Right < box.Left || box.Bottom < box.Top)
        return out;
    refile();
    // Compares extents, not the line itself, so a diagonal can be reported though it only passes
    // near the box.
    auto meets = [&box](const TSegment* s) {
        return std::max(s->P1.x(), s->P2.x()) >= box.Left && std::min(s->P1.x(), s->P2.x()) <= box.Right &&
               std::max(s->P1.y(), s->P2.y()) >= box.Top && std::min(s->P1.y(), s->P2.y()) <= box.Bottom;
    };
    const int x0 = box.Left >> kCellShift, x1 = box.Right >> kCellShift;
    const int y0 = box.Top >> kCellShift, y1 = box.Bottom >> kCellShift;
    if (cellCount(x0, y0, x1, y1) > kMaxCells) {
        // A box this large: reading every segment is cheaper than every square.
        for (auto& [s, entry] : m_segments)
            if (meets(s))
                out.push_back(s);
    } else {
        for (int cx = x0; cx <= x1; ++cx)
            for (int cy = y0; cy <= y1; ++cy)
                if (auto it = m_grid.find(cellKey(cx, cy)); it != m_grid.end())
                    for (TSegment* s : it->second)
                        if (meets(s))
                            out.push_back(s);
        for (TSegment* s : m_oversize)
            if (meets(s))
                out.push_back(s);
    }
    sortByOrder(out);
    return out;
}

void SheetIndex::AddStub(TIOBauteil* owner, TSegment* stub)
{
    m_stubs[owner].push_back(stub);
}

std::vector<TSegment*> SheetIndex::StubsOf(const TIOBauteil* owner) const
{
    auto it = m_stubs.find(owner);
    if (it == m_stubs.end())
        return {};
    std::vector<TSegment*> out = it->second;
    sortByOrder(out);
    return out;
}

void SheetIndex::SetSelected(TBauteil* obj, bool on)
{
    // Unlisted objects stay out of the selection, since SelectedInOrder looks up a key for each
    // member and would throw without one.
    if (!Contains(obj))
        return;
    if (on)
        m_selected.insert(obj);
    else
        m_selected.erase(obj);
}

std::vector<TBauteil*> SheetIndex::SelectedInOrder() const
{
    std::vector<TBauteil*> out(m_selected.begin(), m_selected.end());
    sortByOrder(out);
    return out;
}

} // namespace mx
