// The sheet's lookup tables against the object list they stand for: after every kind of edit, the segments a
// search hands out are exactly those of the list meeting the box, in list order; each object's place and each
// component's stubs are what the list holds; the selection the sheet keeps is that of the objects' flags.
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "core/core_classes.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// Each helper makes one kind of random edit, and the check at the end compares the sheet with its
// object list. All draws come from one generator with a fixed seed, so a failing step number fails
// again on the next run with the same standard library.
class SheetIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterTestComponents();
        sheet.ViewSize = QSize(800, 600);
        sheet.SetZoom(1.0);
        sheet.SetViewOffset(QPoint(0, 0));
    }

    // Integer division puts coordinates on a grid of 20 and cuts toward zero: 457 gives 440, -399
    // gives -380. The coarse grid makes ends meet and edges coincide often.
    int coord(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng) / 20 * 20; }
    bool chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng) < percent; }
    // Can hand out a pin stub, so callers filter with IsPinStub before selecting. The empty sheet
    // is caught first because a distribution from 0 to -1 is undefined.
    TBauteil* anyObject()
    {
        if (sheet.ObjectCount() == 0)
            return nullptr;
        return sheet.Object(std::uniform_int_distribution<int>(0, sheet.ObjectCount() - 1)(rng));
    }

    void placeComponent()
    {
        // The casts give both branches of the conditional one common type.
        TIOBauteil* c = chance(50) ? static_cast<TIOBauteil*>(sheet.AddNew<TestComponent>())
                                   : static_cast<TIOBauteil*>(sheet.AddNew<TestSource>());
        c->X = coord(200, 2400);
        c->Y = coord(200, 2400);
        c->DoLayout();
        sheet.RecreatePinStubs(c);
    }

    void drawWire()
    {
        const QPoint a(coord(100, 2600), coord(100, 2600));
        // The end shares one coordinate with the start, so the wire is horizontal or vertical:
        // from (300, 500) it may run to (1200, 500). Equal draws give a wire of no length.
        const QPoint b = chance(50) ? QPoint(coord(100, 2600), a.y()) : QPoint(a.x(), coord(100, 2600));
        sheet.NormalizeWires(sheet.AddSegment(a, b));
    }

    // Three picks select at most three objects: a pick can repeat or hit a stub and is then
    // without effect. If nothing was selected there are no bounds, and the drag is left out.
    void dragSome()
    {
        sheet.SelectAllObjects(false);
        for (int i = 0; i < 3; ++i)
            if (TBauteil* obj = anyObject(); obj && !IsPinStub(obj))
                sheet.SelectObject(obj, true);
        TRect b;
        if (!sheet.ObjectBounds(true, &b))
            return;
        const QPoint from(b.Left, b.Top);
        sheet.BeginDrag(sheet.ToDevice(from));
        // Both moves are measured from the grab point, not from each other, so the second target
        // replaces the first. The drop thus follows an intermediate position.
        sheet.MoveSelectedObjects(sheet.ToDevice(from + QPoint(coord(-400, 400), coord(-400, 400))));
        sheet.MoveSelectedObjects(sheet.ToDevice(from + QPoint(coord(-400, 400), coord(-400, 400))));
        sheet.EndDrag(true);
    }

    void deleteSome()
    {
        sheet.SelectAllObjects(false);
        if (TBauteil* obj = anyObject(); obj && !IsPinStub(obj))
            sheet.SelectObject(obj, true);
        // Runs even when the pick found nothing, so deleting an empty selection is covered too.
        sheet.DeleteSelected();
    }

    void changePins()
    {
        for (int i = 0; i < sheet.ObjectCount(); ++i)
            if (auto* c = dynamic_cast<TestComponent*>(sheet.Object(i))) {
                // Only the first TestComponent in list order is changed. The loop must end here,
                // because a new pin count changes the stubs in the very list it is walking.
                c->SetInputCount(chance(50) ? 1 : 4);
                return;
            }
    }

    void mirrorOrReorder()
    {
        sheet.SelectAllObjects(false);
        if (TBauteil* obj = anyObject(); obj && !IsPinStub(obj))
            sheet.SelectObject(obj, true);
        // The two reorder cases add and remove nothing; they only shift places, which catches an
        // index or a search order kept from before the edit.
        switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
        case 0:
            sheet.MirrorSelected();
            break;
        case 1:
            sheet.BringToFront();
            break;
        default:
            sheet.SendToBack();
            break;
        }
    }

    void pasteOne()
    {
        sheet.SelectAllObjects(false);
        TBauteil* obj = anyObject();
        if (!obj || IsPinStub(obj))
            return;
        sheet.SelectObject(obj, true);
        sheet.CopySelection();
        if (!sheet.PasteFromBuffer(sheet.ClipboardData(), 46))
            return;
        // No BeginDrag comes before this: the pasted objects are moved and then dropped or
        // discarded directly.
        sheet.MoveSelectedObjects(sheet.ToDevice(QPoint(coord(200, 2400), coord(200, 2400))));
        sheet.EndDrag(chance(80)); // the right button drops nothing
    }

    void expectTablesMatchTheList()
    {
        std::vector<TBauteil*> flagged;
        for (const auto& obj : sheet.Objects())
            if (obj->Selected)
                flagged.push_back(obj.get());
        // The flags are gathered in list order, so this compares the order of the selection as
        // well as its members. Selected stubs belong to it, while AnySelected ignores them: a
        // selection of stubs alone counts as none.
        ASSERT_EQ(sheet.Selection(), flagged);
        ASSERT_EQ(sheet.AnySelected(), std::any_of(flagged.begin(), flagged.end(),
                                                   [](const TBauteil* o) { return !IsPinStub(o); }));
        for (int i = 0; i < sheet.ObjectCount(); ++i)
            ASSERT_EQ(sheet.IndexOf(sheet.Object(i)), i);
        for (int k = 0; k < 6; ++k) {
            const int x = coord(-200, 2800), y = coord(-200, 2800);
            // The first box holds everything the test draws, the long diagonal included. The
            // others are random and may shrink to a line or a point, since a size drawn below 20
            // becomes 0.
            const TRect box = k == 0 ? TRect{-100000, -100000, 100000, 100000}
                                     : TRect{x, y, x + coord(0, 900), y + coord(0, 900)};
            std::vector<TSegment*> expected;
            // A segment meets the box when their extents overlap, edges included: a wire from x
            // 600 to 900 meets a box whose Right is 600. The diagonal therefore meets a box at
            // (2000, 0) to (2100, 100), although its line passes well clear of it.
            for (const auto& obj : sheet.Objects())
                if (TSegment* s = AsSegment(obj.get());
                    s && std::max(s->P1.x(), s->P2.x()) >= box.Left && std::min(s->P1.x(), s->P2.x()) <= box.Right &&
                    std::max(s->P1.y(), s->P2.y()) >= box.Top && std::min(s->P1.y(), s->P2.y()) <= box.Bottom)
                    expected.push_back(s);
            ASSERT_EQ(sheet.SegmentsMeeting(box), expected);
        }
        // Each pin's stub is on the sheet and is the only one its component has for that pin.
        int stubs = 0, pins = 0;
        for (const auto& obj : sheet.Objects()) {
            if (IsPinStub(obj.get()))
                ++stubs;
            if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()))
                for (auto* list : {&c->Inputs, &c->Outputs})
                    for (auto& pin : *list) {
                        ++pins;
                        ASSERT_NE(pin->Segment, nullptr);
                        ASSERT_GE(sheet.IndexOf(pin->Segment), 0);
                        ASSERT_EQ(pin->Segment->Owner, c);
                    }
        }
        // Checking the pins' pointers would not notice a stub left behind. The totals do: going
        // from four inputs to one without removing stubs would leave three too many.
        ASSERT_EQ(stubs, pins);
    }

    std::mt19937 rng{20260};
    TPlatine sheet;
};

TEST_F(SheetIndexTest, SearchesAndPlacesMatchTheObjectListThroughRandomEdits)
{
    // A damaged file's diagonal across the whole sheet is read by every search.
    sheet.AddSegment(QPoint(-20000, -20000), QPoint(40000, 40000));
    for (int step = 0; step < 400; ++step) {
        // Eleven equally likely draws weight the edits: three for wires, two each for placing and
        // dragging, one for each of the rest, with 9 falling to the default.
        switch (std::uniform_int_distribution<int>(0, 10)(rng)) {
        case 0:
        case 1:
            placeComponent();
            break;
        case 10:
            pasteOne();
            break;
        case 2:
        case 3:
        case 4:
            drawWire();
            break;
        case 5:
        case 6:
            dragSome();
            break;
        case 7:
            deleteSome();
            break;
        case 8:
            changePins();
            break;
        default:
            mirrorOrReorder();
            break;
        }
        SCOPED_TRACE(step);
        expectTablesMatchTheList();
        // An ASSERT inside the helper leaves only the helper, so the loop has to stop itself or it
        // would go on editing after the first mismatch.
        if (HasFatalFailure())
            return;
    }
    // Makes sure the deletions did not leave the checks running on a nearly empty sheet.
    EXPECT_GT(sheet.ObjectCount(), 50);
}

TEST_F(SheetIndexTest, ForeignAndRemovedObjectsHaveNoPlace)
{
    auto* c = sheet.AddNew<TestSource>();
    TPlatine other;
    auto* foreign = other.AddNew<TestSource>();
    EXPECT_EQ(sheet.IndexOf(foreign), -1);
    EXPECT_EQ(sheet.Take(foreign), nullptr);
    EXPECT_EQ(other.IndexOf(foreign), 0);
    // A taken object's selection is no longer the sheet's; added elsewhere it brings its selection along.
    auto* d = sheet.AddNew<TestSource>();
    d->SetSelected(true);
    // The returned owner keeps d alive while it is on no sheet. Toggling its flag in that state
    // must not reach the sheet it came from.
    auto owned = sheet.Take(d);
    d->SetSelected(false);
    d->SetSelected(true);
    EXPECT_TRUE(sheet.Selection().empty());
    other.Add(std::move(owned));
    ASSERT_FALSE(other.Selection().empty());
    EXPECT_EQ(other.Selection().front(), d);
    EXPECT_EQ(other.SingleSelected(), d); // and its stubs with it
    sheet.Remove(c);
    EXPECT_EQ(sheet.IndexOf(c), -1); // never read: c is freed
    // Zero also shows that c's stubs went with it and that d's had already left with d.
    EXPECT_EQ(sheet.ObjectCount(), 0);
    EXPECT_TRUE(sheet.SegmentsMeeting(TRect{-100000, -100000, 100000, 100000}).empty());
}

} // namespace
