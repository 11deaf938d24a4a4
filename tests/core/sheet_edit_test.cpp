/*
 * Drives a TPlatine sheet the way an editor window would and checks selection, dragging, wiring,
 * numbering, pasting, property editing and painting. Each fixture test gets a fresh sheet at zoom
 * 5 without scroll offset; place puts laid-out components on it and dev converts sheet points into
 * the pixels that the selection and drag calls expect. A drag runs from SelectAt, BeginDrag or
 * PasteFromBuffer through MoveSelectedObjects to EndDrag. Components own zero-length wire segments
 * at their pins, and several tests check that these stubs follow moves, mirroring, edits and
 * deletes.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "core/core_classes.h"
#include "core/macro.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/text_label.h"
#include "core/translation.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// Counts what the sheet reports to its window.
struct CountingHost : ISheetHost {
    int modeChanges = 0, selections = 0, modified = 0;
    void SheetModeChanged(TPlatine&, int) override { ++modeChanges; }
    void SheetSelectionChanged(TPlatine&) override { ++selections; }
    void SheetModified(TPlatine&) override { ++modified; }
    void SheetProgress(int, const QString&) override {}
    void SheetLevelsRedrawn(TPlatine&) override {}
    void SheetStatesRedrawn(TPlatine&) override {}
};

// A gate whose page, on OK, sets three inputs and a label; it remembers the version its record was read with.
class EditGate : public TGrundBT {
    MX_CLASS(EditGate, TGrundBT)
public:
    EditGate() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(2);
        SetOutputCount(1);
        ShortName = "EG";
        HasPropertyPage = true;
    }
    int EditProperties() override
    {
        ++edits;
        // The component changes on OK alone, so a cancelled page leaves nothing new to copy to the
        // other selected gates.
        if (pageResult == kPropOk) {
            SetInputCount(3);
            SetLabel("edited");
        }
        return pageResult;
    }
    void LoadFromStream(TReader& reader, int version) override
    {
        inherited::LoadFromStream(reader, version);
        // Zero means that no record was ever read into this gate; after a copy of properties it
        // holds the version passed in, which the multi-edit test checks.
        readVersion = version;
    }
    int pageResult = kPropOk;
    int edits = 0;
    int readVersion = 0;
};
MX_CLASS_IMPL(EditGate)

class OtherGate : public TGrundBT {
    MX_CLASS(OtherGate, TGrundBT)
public:
    OtherGate() = default;
    // Pin counts and the page flag match EditGate, so mixing the two puts the class itself to the
    // test and not the shape.
    void Create() override
    {
        inherited::Create();
        SetInputCount(2);
        SetOutputCount(1);
        ShortName = "OG";
        HasPropertyPage = true;
    }
};
MX_CLASS_IMPL(OtherGate)

class SheetEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Streams name the classes of their objects, so the classes have to be registered before
        // anything is pasted or read back.
        RegisterCoreClasses();
        RegisterTestComponents();
        RegisterClass<EditGate>();
        RegisterClass<OtherGate>();
        BuildTranslationTable();
        sheet.ViewSize = QSize(800, 600);
        // At zoom 5 one pixel is 254 / 80 = 3.175 sheet units, the factor behind the pixel
        // distances in the drag tests.
        sheet.SetZoom(5.0);
        sheet.SetViewOffset(QPoint(0, 0));
    }

    // X and Y are set directly, so the layout has to be redone before the stubs are made; stubs
    // created first would sit on the old pin positions.
    template <class T> T* place(int x, int y)
    {
        T* c = sheet.AddNew<T>();
        c->X = x;
        c->Y = y;
        c->DoLayout();
        sheet.RecreatePinStubs(c);
        return c;
    }

    QPoint dev(int x, int y) const { return sheet.ToDevice(QPoint(x, y)); }
    static QPoint centre(const TIOBauteil* c)
    {
        return QPoint((c->Body.Left + c->Body.Right) / 2, (c->Body.Top + c->Body.Bottom) / 2);
    }
    // Worked out anew at each call, so after a move it gives the component's new place, not the
    // point where the drag began.
    QPoint devCentre(const TIOBauteil* c) const { return sheet.ToDevice(centre(c)); }

    // Every stub sits on its pin's end.
    static void expectStubsOnPins(const TIOBauteil* c)
    {
        for (auto* list : {&c->Inputs, &c->Outputs})
            for (const auto& pin : *list) {
                // A failed ASSERT leaves this helper but not the calling test; it is here to keep
                // the next lines from following a null pointer.
                ASSERT_NE(pin->Segment, nullptr);
                EXPECT_EQ(pin->Segment->P1, pin->Position);
                EXPECT_EQ(pin->Segment->P2, pin->Position);
            }
    }

    // An owner is what sets a pin stub apart from a drawn wire, so free segments are not counted.
    int stubCount() const
    {
        int n = 0;
        for (auto& o : sheet.Objects())
            if (auto* s = dynamic_cast<TSegment*>(o.get()); s && s->Owner)
                ++n;
        return n;
    }

    TPlatine sheet;
};

TEST_F(SheetEdit, MappingAndZoomLimits)
{
    EXPECT_EQ(sheet.PixelsPer254(), 80);
    EXPECT_EQ(sheet.DeviceExtent(), 20000 * 80 / 254);
    EXPECT_EQ(dev(254, 508), QPoint(80, 160));
    EXPECT_EQ(sheet.ToSheet(QPoint(80, 160)), QPoint(254, 508));

    struct Case {
        double in;
        double out;
    } cases[] = {{std::numeric_limits<double>::quiet_NaN(), 0.5},
                 {0.1, 0.5},
                 {0.5, 0.5},
                 {7.25, 7.25},
                 {20.0, 20.0},
                 {100.0, 20.0},
                 {-3, 0.5}};
    // Not-a-number needs its own case because comparisons with it are false, so a plain range
    // check could let it through; 7.25 shows that values in range are not rounded to steps.
    for (const Case& c : cases) {
        sheet.SetZoom(c.in);
        EXPECT_DOUBLE_EQ(sheet.Zoom, c.out) << c.in;
    }
    sheet.SetZoom(0.5);
    EXPECT_EQ(sheet.PixelsPer254(), 8);

    sheet.SetZoom(5);
    // One step in multiplies by 1.4, so 5 goes to 7, 9.8, 13.72 and about 19.2, and the fifth step
    // already meets the limit of 20; the rest must not move it.
    for (int i = 0; i < 30; ++i)
        sheet.ZoomIn(QPoint(400, 300));
    EXPECT_DOUBLE_EQ(sheet.Zoom, 20.0);
    for (int i = 0; i < 30; ++i)
        sheet.ZoomOut(QPoint(400, 300));
    EXPECT_DOUBLE_EQ(sheet.Zoom, 0.5);
}

TEST_F(SheetEdit, ZoomKeepsThePointUnderTheMouseInTheCentre)
{
    // Starting well inside the sheet keeps the offset limits from interfering with the centring.
    sheet.SetViewOffset(QPoint(1000, 1000));
    const QPointF before = sheet.ToSheetF(QPoint(100, 100));
    sheet.ZoomIn(QPoint(100, 100));
    EXPECT_DOUBLE_EQ(sheet.Zoom, 7.0);
    const QPointF atCentre = sheet.ToSheetF(QPoint(400, 300));
    // The offset is kept in whole pixels, and at zoom 7 a pixel is 254 / 112, about 2.27 units, so
    // an exact match cannot be expected.
    EXPECT_NEAR(atCentre.x(), before.x(), 2);
    EXPECT_NEAR(atCentre.y(), before.y(), 2);

    // The view never leaves the sheet.
    sheet.SetViewOffset(QPoint(-50, 1 << 30));
    EXPECT_EQ(sheet.ViewOffset.x(), 0);
    // The far limit is the sheet's size in pixels less the view height of 600; at zoom 7 that is
    // 8818 - 600 = 8218.
    EXPECT_EQ(sheet.ViewOffset.y(), sheet.DeviceExtent() - 600);

    // A frame under 5 pixels zooms in by 1.4; a real frame fills the view.
    sheet.SetZoom(5);
    sheet.ZoomToFrame(QRect(10, 10, 3, 40), QPoint(10, 10));
    EXPECT_DOUBLE_EQ(sheet.Zoom, 7.0);
    sheet.SetZoom(5);
    // A QRect made from two points includes both corners, so this one is 200 by 100 pixels. The
    // result lands exactly on the upper zoom limit.
    sheet.ZoomToFrame(QRect(QPoint(0, 0), QPoint(199, 99)), QPoint(199, 99));
    EXPECT_DOUBLE_EQ(sheet.Zoom, 20.0); // min(800/200, 600/100) * 5 = 20
}

TEST_F(SheetEdit, ZoomToObjectsFitsTheirBounds)
{
    auto* a = place<TestSource>(1000, 1000);
    auto* b = place<TestProbe>(3000, 2000);
    sheet.ZoomToObjects(false);
    TRect bounds;
    ASSERT_TRUE(sheet.ObjectBounds(false, &bounds));
    const QRect d = sheet.ToDevice(bounds);
    EXPECT_GE(d.left(), 0);
    EXPECT_GE(d.top(), 0);
    EXPECT_LE(d.right(), 800);
    EXPECT_LE(d.bottom(), 600);
    EXPECT_GT(d.width(), 700); // the width limits: it fills the view less 30 pixels
    (void)a;
    (void)b;
}

TEST_F(SheetEdit, ClickSelectsShiftClickToggles)
{
    auto* a = place<TestSource>(300, 300);
    auto* b = place<TestSource>(900, 300);

    // The second argument is the Shift key. A plain click on an object selects it and starts a
    // drag at once, so the drag is ended before the next click.
    EXPECT_TRUE(sheet.SelectAt(devCentre(a), false, true));
    EXPECT_TRUE(a->Selected);
    EXPECT_FALSE(b->Selected);
    EXPECT_TRUE(sheet.Dragging());
    sheet.EndDrag(true);
    // Stubs follow their component.
    EXPECT_TRUE(a->Outputs[0]->Segment->Selected);
    EXPECT_FALSE(b->Outputs[0]->Segment->Selected);

    // Clicking another object without Shift moves the selection.
    sheet.SelectAt(devCentre(b), false, true);
    sheet.EndDrag(true);
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(b->Selected);

    // Shift adds, and Shift on a selected one deselects only it.
    sheet.SelectAt(devCentre(a), true, true);
    EXPECT_FALSE(sheet.Dragging());
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected);
    sheet.SelectAt(devCentre(a), true, true);
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(b->Selected);

    // A left click on nothing deselects all, with Shift it keeps the selection.
    EXPECT_FALSE(sheet.SelectAt(dev(5000, 5000), true, true));
    EXPECT_TRUE(b->Selected);
    EXPECT_FALSE(sheet.SelectAt(dev(5000, 5000), false, true));
    EXPECT_FALSE(b->Selected);
    EXPECT_FALSE(sheet.AnySelected());
}

TEST_F(SheetEdit, ClickOnASelectedObjectKeepsTheGroupAndDragsIt)
{
    auto* a = place<TestSource>(300, 300);
    auto* b = place<TestSource>(900, 300);
    sheet.SelectAllObjects(true);
    // The click hits a member of the selection, so the group stays and moves as one; on an
    // unselected object it would have replaced the selection.
    sheet.SelectAt(devCentre(a), false, true);
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected);
    ASSERT_TRUE(sheet.Dragging());
    EXPECT_TRUE(sheet.MoveSelectedObjects(devCentre(a) + QPoint(0, 26))); // 26 px = 82.5 units -> 80
    sheet.EndDrag(true);
    EXPECT_EQ(a->Y, 380);
    EXPECT_EQ(b->Y, 380);
}

TEST_F(SheetEdit, FrameSelectsWhatIntersectsItsInterior)
{
    auto* a = place<TestSource>(300, 300); // bounds: left 292, right 400 + 8 + 60 = 468
    const TRect b = a->GetBounds();
    ASSERT_EQ(b.Right, 468);

    // Bounds are half-open, from 292 up to but not including 468. A frame starting at 468 misses
    // and one starting at 467 hits; a frame ending at 292 misses and one ending at 293 hits.
    struct Case {
        TRect frame;
        bool selected;
    } cases[] = {
        {{b.Right, b.Top, b.Right + 100, b.Bottom}, false},    // touching the exclusive right edge
        {{b.Right - 1, b.Top, b.Right + 100, b.Bottom}, true}, // one unit inside
        {{b.Left - 100, b.Top, b.Left, b.Bottom}, false},      // ends where the bounds begin
        {{b.Left - 100, b.Bottom - 1, b.Left + 1, b.Bottom + 50}, true},
        {{b.Left - 100, b.Bottom, b.Right, b.Bottom + 50}, false}, // below
        {{0, 0, 10000, 10000}, true},                              // around it
        {{350, 350, 350, 350}, false},                             // empty frame
    };
    for (const Case& c : cases) {
        sheet.SelectAllObjects(false);
        sheet.SelectInFrame(c.frame);
        EXPECT_EQ(a->Selected, c.selected)
            << c.frame.Left << "," << c.frame.Top << "," << c.frame.Right << "," << c.frame.Bottom;
    }
}

TEST_F(SheetEdit, DragSnapsToTheGridAndMovesStubsAlong)
{
    auto* a = place<TestSource>(300, 300);
    sheet.SelectAt(devCentre(a), false, true);
    // 10 px is 31.75 units, which snaps to 40 (20 would be nearer at 15 px: 47.6 -> 40).
    EXPECT_TRUE(sheet.MoveSelectedObjects(devCentre(a) + QPoint(10, 0)));
    EXPECT_EQ(a->X, 340);
    // The drag is still open here, so the stubs have to follow during the move and not just at its
    // end.
    expectStubsOnPins(a);
    // Small moves below half a grid step move nothing.
    EXPECT_FALSE(sheet.MoveSelectedObjects(devCentre(a) + QPoint(2, 0)));
    // devCentre was taken after the first move, so the mouse is about 6 units past the new centre,
    // too little for another step of 20.
    EXPECT_EQ(a->X, 340);
    sheet.EndDrag(true);
    EXPECT_TRUE(sheet.Modified);
    EXPECT_EQ(a->X % 20, 0);
}

TEST_F(SheetEdit, DragPastTheSheetEdgeMovesNothing)
{
    auto* a = place<TestSource>(300, 300); // bounds left 292
    auto* b = place<TestSource>(2000, 2000);
    sheet.SelectAllObjects(true);
    sheet.BeginDrag(dev(1000, 1000));
    // 300 units left would take a's bounds to -8: refused for both.
    EXPECT_FALSE(sheet.MoveSelectedObjects(dev(700, 1000)));
    // The move is refused as a whole: b has room enough, but shifting it alone would change the
    // distance between the two.
    EXPECT_EQ(a->X, 300);
    EXPECT_EQ(b->X, 2000);
    // 280 units left keeps them inside.
    EXPECT_TRUE(sheet.MoveSelectedObjects(dev(720, 1000)));
    // Distances count from the start of the drag: the refused attempt left nothing behind, so 1000
    // - 720 = 280 and 300 - 280 = 20.
    EXPECT_EQ(a->X, 20);
    EXPECT_EQ(b->X, 1720);
    sheet.EndDrag(true);

    // Towards the far edge.
    sheet.SelectAllObjects(false);
    sheet.SelectObject(b, true);
    sheet.BeginDrag(dev(1000, 1000));
    // room is what is left below b. Adding a full step of 20 goes beyond it even after snapping,
    // which shifts the distance by 10 at most.
    const int room = TPlatine::kExtent - b->GetBounds().Bottom;
    EXPECT_FALSE(sheet.MoveSelectedObjects(dev(1000, 1000 + room + 20)));
    EXPECT_EQ(b->Y, 2000);
    sheet.EndDrag(true);
}

TEST_F(SheetEdit, DraggingAComponentKeepsItsWireByARubberBand)
{
    auto* src = place<TestSource>(0, 400);
    auto* prb = place<TestProbe>(600, 400);
    TSegment* w = sheet.AddSegment(src->Outputs[0]->Position, prb->Inputs[0]->Position);
    sheet.NormalizeWires(w);
    ASSERT_TRUE(prb->Inputs[0]->Connected);
    sheet.SelectAt(devCentre(prb), false, true);
    // The bands exist from the click on, before the first move.
    EXPECT_FALSE(sheet.RubberBands().Points().empty());
    EXPECT_TRUE(sheet.MoveSelectedObjects(devCentre(prb) + QPoint(32, 0))); // 101.6 units -> 100
    sheet.EndDrag(true);
    EXPECT_EQ(prb->X, 700);
    // The source stayed where it was, so the 100 units opened by the move must have been bridged
    // for both pins to remain connected.
    EXPECT_TRUE(prb->Inputs[0]->Connected);
    EXPECT_TRUE(src->Outputs[0]->Connected);
}

TEST_F(SheetEdit, MirrorTogglesTheFirstSelectedComponent)
{
    auto* a = place<TestComponent>(300, 300);
    auto* b = place<TestComponent>(900, 300);
    sheet.SelectAllObjects(true);
    const QPoint inBefore = a->Inputs[0]->Position;
    // a comes first and is turned alone, although both are selected.
    sheet.MirrorSelected();
    EXPECT_TRUE(a->Mirrored);
    EXPECT_FALSE(b->Mirrored);
    EXPECT_NE(a->Inputs[0]->Position, inBefore);
    expectStubsOnPins(a);
    // Two components with three pins each; old stubs left behind by the mirroring would raise the
    // count.
    EXPECT_EQ(stubCount(), 6);
    EXPECT_TRUE(a->Inputs[0]->Segment->Selected);
    // The selection survives, so the second call reaches a again and turns it back.
    sheet.MirrorSelected();
    EXPECT_FALSE(a->Mirrored);
    EXPECT_EQ(a->Inputs[0]->Position, inBefore);
}

TEST_F(SheetEdit, DeleteRenumbersTheClassInObjectOrder)
{
    auto* s1 = place<TestSource>(300, 300);
    auto* s2 = place<TestSource>(300, 600);
    auto* s3 = place<TestSource>(300, 900);
    auto* p1 = place<TestProbe>(900, 300);
    ASSERT_EQ(s3->Designator(), "SRC3");
    int deletedHook = 0;
    sheet.OnComponentDeleted = [&](TBauteil*) { ++deletedHook; };
    CountingHost host;
    sheet.Host = &host;
    sheet.SelectObject(s2, true);
    sheet.DeleteSelected();
    // The hook runs for the component and not for its stub, which goes with it.
    EXPECT_EQ(deletedHook, 1);
    EXPECT_EQ(host.selections, 1);
    EXPECT_EQ(host.modified, 1);
    EXPECT_EQ(sheet.IndexOf(s2), -1);
    EXPECT_EQ(s1->Designator(), "SRC1");
    EXPECT_EQ(s3->Designator(), "SRC2");
    EXPECT_EQ(p1->Designator(), "PRB1");
    EXPECT_EQ(stubCount(), 3);
    for (auto& o : sheet.Objects())
        if (auto* s = dynamic_cast<TSegment*>(o.get())) {
            EXPECT_TRUE(s->Owner == s1 || s->Owner == s3 || s->Owner == p1);
        }
    // A new one appended takes the next number.
    auto* s4 = place<TestSource>(300, 1200);
    EXPECT_EQ(s4->Designator(), "SRC3");
}

// Whatever happened before, a delete leaves every class numbered 1, 2, ... in object order: after appends
// (only the later members move up), and after a reorder left numbers out of object order.
TEST_F(SheetEdit, DeleteNumbersEveryMemberByItsPlaceInObjectOrder)
{
    std::vector<TestSource*> sources;
    for (int i = 0; i < 5; ++i)
        sources.push_back(place<TestSource>(300, 300 + 300 * i));
    auto* probe = place<TestProbe>(900, 300);
    // Expects the vector to mirror the object order of the sheet, so the code below rearranges it
    // by hand when it reorders the sheet.
    auto expectNumbers = [&](const std::vector<TestSource*>& inOrder) {
        for (std::size_t i = 0; i < inOrder.size(); ++i)
            EXPECT_EQ(inOrder[i]->Designator(), "SRC" + std::to_string(i + 1));
        EXPECT_EQ(probe->Designator(), "PRB1");
    };
    auto remove = [&](TestSource* s) {
        sheet.RemoveObject(s);
        sources.erase(std::find(sources.begin(), sources.end(), s));
    };
    remove(sources[1]); // the middle: the later ones move up
    expectNumbers(sources);
    remove(sources.back()); // the last: nothing else changes
    expectNumbers(sources);
    sources.push_back(place<TestSource>(300, 2000));
    expectNumbers(sources);

    // Brought to front, the first keeps its number until a delete renumbers the class.
    TestSource* first = sources.front();
    sheet.SelectObject(first, true);
    sheet.BringToFront();
    sheet.SelectAllObjects(false);
    EXPECT_EQ(first->Designator(), "SRC1");
    sources.erase(sources.begin());
    sources.push_back(first);
    EXPECT_EQ(sheet.IndexOf(first), sheet.ObjectCount() - 2); // its one stub follows it
    // first is now last in the vector, so sources[1] is the one removed. That leaves three, and
    // first, which still showed SRC1, has to become SRC3.
    remove(sources.back() == first ? sources[1] : sources.back());
    expectNumbers(sources);
    // Once renumbered, an append and a delete behind it keep the order.
    sources.push_back(place<TestSource>(300, 2300));
    remove(sources[0]);
    expectNumbers(sources);
    // Proves that the hand-kept vector really matches the sheet, without which the number checks
    // would say nothing about object order.
    for (std::size_t i = 0; i < sources.size(); ++i)
        for (std::size_t j = i + 1; j < sources.size(); ++j)
            EXPECT_LT(sheet.IndexOf(sources[i]), sheet.IndexOf(sources[j]));
}

// To back keeps the designators; the next paste or placing numbers the class in object order again, so a save
// and reopen (which reads them in that order) gives every component the designator it shows.
TEST_F(SheetEdit, PasteAndPlacingAfterAReorderNumberTheClassInObjectOrder)
{
    auto* s1 = place<TestSource>(300, 300);
    auto* s2 = place<TestSource>(300, 600);
    auto* s3 = place<TestSource>(300, 900);
    auto* probe = place<TestProbe>(900, 300);
    // Lists the sources in object order, so a number out of sequence shows a reorder that has not
    // been renumbered yet.
    auto designators = [&] {
        std::vector<AnsiString> out;
        for (const auto& obj : sheet.Objects())
            if (auto* c = dynamic_cast<TestSource*>(obj.get()))
                out.push_back(c->Designator());
        return out;
    };
    using Names = std::vector<AnsiString>;
    sheet.SelectObject(s3, true);
    sheet.SendToBack();
    sheet.SelectAllObjects(false);
    EXPECT_EQ(designators(), (Names{"SRC3", "SRC1", "SRC2"}));

    sheet.SelectObject(s1, true);
    sheet.CopySelection();
    sheet.SelectAllObjects(false);
    ASSERT_TRUE(sheet.PasteFromBuffer(sheet.ClipboardData(), 46));
    // PasteFromBuffer has started a placing drag; it has to be finished before the sheet is edited
    // further.
    sheet.MoveSelectedObjects(dev(2000, 2000));
    sheet.EndDrag(true);
    EXPECT_EQ(designators(), (Names{"SRC1", "SRC2", "SRC3", "SRC4"}));
    // By object order s3 is now first, then s1, s2 and the copy, so the three old ones change
    // their numbers too.
    EXPECT_EQ(s3->Designator(), "SRC1");
    EXPECT_EQ(s1->Designator(), "SRC2");
    EXPECT_EQ(s2->Designator(), "SRC3");
    EXPECT_EQ(probe->Designator(), "PRB1");

    sheet.SelectAllObjects(false);
    sheet.SelectObject(s2, true);
    sheet.BringToFront();
    sheet.SelectAllObjects(false);
    EXPECT_EQ(designators(), (Names{"SRC1", "SRC2", "SRC4", "SRC3"}));
    // Adding appends at the end and renumbers: s2, now fourth, goes from SRC3 to SRC4 and the new
    // one gets SRC5.
    place<TestSource>(300, 1200);
    EXPECT_EQ(designators(), (Names{"SRC1", "SRC2", "SRC3", "SRC4", "SRC5"}));
    EXPECT_EQ(s2->Designator(), "SRC4");

    // Read back from the stream the designators stay as shown.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The writer is gone before the buffer is closed, so what it still held has been written
        // out.
        TWriter writer(buf, kFileBufferSize);
        sheet.WriteSheet(buf, writer, false);
    }
    buf.close();
    buf.open(QIODevice::ReadOnly);
    TPlatine reopened;
    TReader reader(buf, kFileBufferSize);
    // Reading numbers the objects in the order they are stored, so the names can agree only if the
    // class was in object order before saving.
    reopened.ReadSheet(buf, reader, 46);
    std::vector<AnsiString> read;
    for (const auto& obj : reopened.Objects())
        if (auto* c = dynamic_cast<TestSource*>(obj.get()))
            read.push_back(c->Designator());
    EXPECT_EQ(read, designators());
}

TEST_F(SheetEdit, DeleteSelectedWireLeavesPinsUnconnected)
{
    auto* src = place<TestSource>(0, 400);
    auto* prb = place<TestProbe>(600, 400);
    TSegment* w = sheet.AddSegment(src->Outputs[0]->Position, prb->Inputs[0]->Position);
    sheet.NormalizeWires(w);
    ASSERT_TRUE(prb->Inputs[0]->Connected);
    sheet.SelectObject(w, true);
    sheet.DeleteSelected();
    EXPECT_FALSE(prb->Inputs[0]->Connected);
    EXPECT_FALSE(src->Outputs[0]->Connected);
    EXPECT_EQ(sheet.ObjectCount(), 4); // two components and their stubs
}

TEST_F(SheetEdit, BringToFrontAndSendToBackKeepRelativeOrder)
{
    auto* a = place<TestSource>(300, 300);
    auto* b = place<TestProbe>(900, 300);
    auto* c = place<TestSource>(300, 900);
    sheet.SelectObject(a, true);
    sheet.SelectObject(c, true);
    sheet.BringToFront();
    std::vector<TBauteil*> comps;
    for (auto& o : sheet.Objects())
        if (dynamic_cast<TIOBauteil*>(o.get()))
            comps.push_back(o.get());
    EXPECT_EQ(comps, (std::vector<TBauteil*>{b, a, c}));
    // The stubs of a moved component went along (they are behind b's now).
    EXPECT_GT(sheet.IndexOf(a->Outputs[0]->Segment), sheet.IndexOf(b));
    // a and c are still selected, so both go behind b and keep their own order.
    sheet.SendToBack();
    EXPECT_EQ(sheet.IndexOf(a), 0);
    EXPECT_LT(sheet.IndexOf(c), sheet.IndexOf(b));
}

TEST_F(SheetEdit, CanEditPropertiesNeedsOneClass)
{
    auto* g1 = place<EditGate>(300, 300);
    auto* g2 = place<EditGate>(300, 700);
    auto* o1 = place<OtherGate>(900, 300);
    EXPECT_FALSE(sheet.CanEditProperties());
    sheet.SelectObject(g1, true);
    EXPECT_TRUE(sheet.CanEditProperties());
    sheet.SelectObject(g2, true);
    EXPECT_TRUE(sheet.CanEditProperties());
    // OtherGate has a property page too; the mixture of classes is what rules out editing.
    sheet.SelectObject(o1, true);
    EXPECT_FALSE(sheet.CanEditProperties());
    // Wires do not count.
    sheet.SelectObject(o1, false);
    TSegment* w = sheet.AddSegment(QPoint(2000, 2000), QPoint(2200, 2000));
    sheet.SelectObject(w, true);
    EXPECT_TRUE(sheet.CanEditProperties());
}

TEST_F(SheetEdit, MultiEditCopiesTheRecordKeepingPositions)
{
    auto* g1 = place<EditGate>(300, 300);
    auto* g2 = place<EditGate>(300, 700);
    auto* g3 = place<EditGate>(900, 700);
    auto* o1 = place<OtherGate>(900, 300);
    // Set on a receiver beforehand, so the copied record has to overwrite it with g1's uninverted
    // pin.
    g2->Inputs[1]->Inverted = true;
    sheet.SelectObject(g1, true);
    sheet.SelectObject(g2, true);
    sheet.SelectObject(g3, true);

    MessageCapture capture;
    capture.answer(IDYES);
    EXPECT_EQ(sheet.EditSelected(), kPropOk);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text,
              QString::fromUtf8("Sämtliche Eigenschaften für gewählte Objekte übernehmen?"));
    EXPECT_EQ(capture.messages()[0].caption, QStringLiteral("Eigenschaften"));
    EXPECT_EQ(capture.messages()[0].flags, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(g1->edits, 1);
    EXPECT_EQ(g2->edits, 0);
    for (EditGate* g : {g2, g3}) {
        // The page was not run on these two, so the version shows that they were filled through
        // LoadFromStream.
        EXPECT_EQ(g->readVersion, 255);
        EXPECT_EQ(g->InputCount, 3);
        EXPECT_EQ(g->GetLabel(), "edited");
        EXPECT_FALSE(g->Inputs[1]->Inverted);
        expectStubsOnPins(g);
    }
    EXPECT_EQ(g2->X, 300);
    EXPECT_EQ(g2->Y, 700);
    EXPECT_EQ(g3->X, 900);
    EXPECT_EQ(g3->Y, 700);
    EXPECT_EQ(o1->InputCount, 2);
    // Three EditGates with three inputs and one output, and one OtherGate with two inputs and one
    // output: 12 + 3 = 15.
    EXPECT_EQ(stubCount(), 4 * 3 + 3);
    EXPECT_TRUE(sheet.Modified);
}

TEST_F(SheetEdit, MultiEditAnsweredNoOrCancelledCopiesNothing)
{
    auto* g1 = place<EditGate>(300, 300);
    auto* g2 = place<EditGate>(300, 700);
    sheet.SelectObject(g1, true);
    sheet.SelectObject(g2, true);
    {
        MessageCapture capture;
        capture.answer(IDNO);
        sheet.EditSelected();
        EXPECT_EQ(capture.messages().size(), 1u);
        // No stops the copy, so g2 stays at the two inputs it was created with.
        EXPECT_EQ(g2->InputCount, 2);
    }
    // This makes g1's page end with Cancel; the question comes after the page and is then skipped.
    g1->pageResult = kPropCancel;
    MessageCapture capture;
    sheet.EditSelected();
    EXPECT_TRUE(capture.empty()); // no question after Cancel
}

// The edited macro's whole record, inner circuit included, replaces the receiver's: its own circuit goes
// first, so nothing is appended.
TEST_F(SheetEdit, MultiEditOfMacrosCopiesTheWholeRecordOnce)
{
    auto* m1 = place<TMakro>(300, 300);
    auto* m2 = place<TMakro>(900, 300);
    m1->InnerSheet()->AddNew<TestSource>();
    m1->Name = "Regler";
    m2->InnerSheet()->AddNew<TestSource>();
    m2->InnerSheet()->AddNew<TestSource>();
    std::vector<TBauteil*> removed;
    m2->InnerSheet()->OnComponentDeleted = [&](TBauteil* obj) { removed.push_back(obj); };
    sheet.SelectObject(m1, true);
    sheet.SelectObject(m2, true);
    sheet.CopyPropertiesToSelected(m1);
    EXPECT_EQ(m2->Name, "Regler");
    EXPECT_EQ(removed.size(), 2u); // through the sheet's hooks, so elements and tabs go with them
    int sources = 0;
    for (const auto& obj : m2->InnerSheet()->Objects())
        sources += dynamic_cast<TestSource*>(obj.get()) != nullptr;
    // One source as in m1; 3 would mean that the record was added to m2's own two.
    EXPECT_EQ(sources, 1);
    EXPECT_EQ(m2->X, 900);
}

TEST_F(SheetEdit, PasteSelectsTheNewObjectsWhichFollowTheMouse)
{
    auto* a = place<TestSource>(300, 300);
    sheet.SelectObject(a, true);
    sheet.CopySelection();
    sheet.SelectAllObjects(false);
    CountingHost host;
    sheet.Host = &host;

    ASSERT_TRUE(sheet.PasteFromBuffer(sheet.ClipboardData(), 46));
    EXPECT_EQ(sheet.Mode, TPlatine::kModePlace);
    EXPECT_EQ(host.modeChanges, 1);
    EXPECT_TRUE(sheet.Dragging());
    EXPECT_FALSE(a->Selected);
    auto* b = dynamic_cast<TestSource*>(sheet.SingleSelected());
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->Designator(), "SRC2");
    // Pasting again while placing is ignored.
    EXPECT_FALSE(sheet.PasteFromBuffer(sheet.ClipboardData(), 46));

    // The first move brings the selection's centre to the mouse (snapped).
    TRect before;
    sheet.ObjectBounds(true, &before);
    EXPECT_TRUE(sheet.MoveSelectedObjects(dev(3000, 2000)));
    TRect after;
    sheet.ObjectBounds(true, &after);
    // Snapping to steps of 20 can leave the centre up to 10 units from the mouse.
    EXPECT_NEAR((after.Left + after.Right) / 2.0, 3000, 10);
    EXPECT_NEAR((after.Top + after.Bottom) / 2.0, 2000, 10);
    EXPECT_EQ((b->X - 300) % 20, 0);
    sheet.EndDrag(true);
    EXPECT_EQ(sheet.Mode, TPlatine::kModeStandard);
    EXPECT_FALSE(sheet.Dragging());
    expectStubsOnPins(b);
    EXPECT_EQ(a->X, 300);
}

TEST_F(SheetEdit, PasteOfAnEmptyStreamDoesNothing)
{
    const int changes = sheet.ChangeCount;
    EXPECT_FALSE(sheet.PasteFromBuffer(QByteArray(), 46));
    // The length is given because the data holds a zero byte, at which a QByteArray built from a
    // plain string would stop.
    EXPECT_FALSE(sheet.PasteFromBuffer(QByteArray("\x02\x00", 2), 46));
    EXPECT_EQ(sheet.Mode, TPlatine::kModeStandard);
    EXPECT_EQ(sheet.ChangeCount, changes);
}

// The objects being placed taken away by the right button (CancelPlacing) or deleted (Del, Ctrl+X): the
// placing ends with them, and the next paste places again.
TEST_F(SheetEdit, CancelPlacingRemovesThePlacedObjects)
{
    auto* a = place<TestSource>(300, 300);
    sheet.SelectObject(a, true);
    sheet.CopySelection();
    const int count = sheet.ObjectCount();
    const struct {
        const char* what;
        void (TPlatine::*takeAway)();
    } ways[] = {{"the right button", &TPlatine::CancelPlacing}, {"deleted", &TPlatine::DeleteSelected}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        // On the second round this also shows that the first way really ended the placing, as a
        // paste during placing is refused.
        ASSERT_TRUE(sheet.PasteFromBuffer(sheet.ClipboardData(), 46, true)) << "the paste is refused";
        EXPECT_FALSE(sheet.AutoScrolling()); // library drops do not scroll
        EXPECT_GT(sheet.ObjectCount(), count);
        (sheet.*way.takeAway)();
        // The count includes stubs, so the pasted object's stubs have to go as well.
        EXPECT_EQ(sheet.ObjectCount(), count);
        EXPECT_EQ(sheet.Mode, TPlatine::kModeStandard);
        EXPECT_FALSE(sheet.Dragging());
        EXPECT_EQ(sheet.IndexOf(a), 0);
    }
    EXPECT_TRUE(sheet.PasteFromBuffer(sheet.ClipboardData(), 46, true)) << "the next paste is refused";
}

TEST_F(SheetEdit, PasteOfADamagedStreamKeepsWhatWasRead)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(2));
        w.WriteString("TestSource");
        auto src = NewObject<TestSource>();
        src->SaveToStream(w);
        w.WriteBoolean(false);
        // The stream stops after a class name that is not registered, so reading fails on the
        // second object once the first is complete.
        w.WriteString("TNoSuchClass");
    }
    MessageCapture capture;
    ASSERT_TRUE(sheet.PasteFromBuffer(buf.data(), 46));
    EXPECT_EQ(capture.messages().size(), 1u);
    EXPECT_NE(capture.lastText().indexOf("TNoSuchClass"), -1);
    EXPECT_NE(dynamic_cast<TestSource*>(sheet.SingleSelected()), nullptr);
}

TEST_F(SheetEdit, ClickOnTheInversionRegionTogglesThePin)
{
    auto* g = place<TestComponent>(300, 300);
    // The region lies where the pin meets the body's left edge. ToggleInversionAt takes sheet
    // units, not pixels as SelectAt does.
    const QPoint in1(g->Body.Left, g->Inputs[1]->Position.y());
    EXPECT_TRUE(sheet.ToggleInversionAt(in1 + QPoint(3, -4)));
    EXPECT_TRUE(g->Inputs[1]->Inverted);
    EXPECT_FALSE(g->Inputs[0]->Inverted);
    EXPECT_TRUE(sheet.ToggleInversionAt(in1));
    EXPECT_FALSE(g->Inputs[1]->Inverted);
    EXPECT_FALSE(sheet.ToggleInversionAt(QPoint(g->Body.Left + 50, g->Body.Top + 50)));
    // The pin end starts a wire instead.
    QPoint end;
    // A near hit is enough, but the point handed back is the exact pin end, so a wire can start
    // right on it.
    EXPECT_TRUE(sheet.PinEndAt(g->Inputs[0]->Position + QPoint(5, 5), &end));
    EXPECT_EQ(end, g->Inputs[0]->Position);
}

TEST_F(SheetEdit, WireDrawingChainsSegmentsAndMergesThem)
{
    sheet.BeginWire(QPoint(1003, 998));
    // Points snap to the grid of 20: 1003 and 998 both go to 1000.
    EXPECT_EQ(sheet.WireAnchor(), QPoint(1000, 1000));
    TSegment* s1 = sheet.AddWirePoint(QPoint(1100, 1010)); // orthogonal: horizontal
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->P2, QPoint(1100, 1000));
    TSegment* s2 = sheet.AddWirePoint(QPoint(1200, 1000));
    ASSERT_NE(s2, nullptr);
    EXPECT_EQ(sheet.AddWirePoint(QPoint(1200, 1000)), nullptr); // no zero-length piece
    // Ending the wire merges the two pieces in line into one, so s1 and s2 are not used after
    // this.
    sheet.EndWire();
    EXPECT_FALSE(sheet.WireActive());
    int wires = 0;
    for (auto& o : sheet.Objects())
        if (auto* s = dynamic_cast<TSegment*>(o.get())) {
            ++wires;
            EXPECT_EQ(s->P1, QPoint(1000, 1000));
            EXPECT_EQ(s->P2, QPoint(1200, 1000));
        }
    EXPECT_EQ(wires, 1);
    EXPECT_TRUE(sheet.Modified);
}

TEST_F(SheetEdit, HintIsTheInfoTextOfTheObjectUnderTheMouse)
{
    auto* a = place<TestSource>(300, 300);
    AnsiString sent = "x";
    sheet.OnHint = [&](const AnsiString& t) { sent = t; };
    EXPECT_EQ(sheet.HintAt(devCentre(a)), a->GetInfoText());
    EXPECT_EQ(sent, a->GetInfoText());
    EXPECT_EQ(sheet.HintAt(dev(5000, 5000)), "");
    // Moving off the object has to send a hint as well, or the old text would stay.
    EXPECT_EQ(sent, "");
}

TEST_F(SheetEdit, TextPlacementSelectsTheNewLabel)
{
    place<TestSource>(300, 300);
    sheet.SelectAllObjects(true);
    sheet.SetMode(TPlatine::kModeText);
    TText* t = sheet.PlaceText(QPoint(1009, 1011));
    // Each coordinate goes to the nearest step of 20: 1009 to 1000 and 1011 to 1020.
    EXPECT_EQ(t->X, 1000);
    EXPECT_EQ(t->Y, 1020);
    EXPECT_EQ(sheet.SingleSelected(), t);
    EXPECT_EQ(sheet.Mode, TPlatine::kModeStandard);
    EXPECT_EQ(t->Sheet, &sheet);
}

TEST_F(SheetEdit, PaintingDrawsBackgroundGridAndSymbols)
{
    auto* a = place<TestSource>(300, 300);
    QImage img(200, 200, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        // The painter must be destroyed before the pixels are read, hence the block.
        QPainter p(&img);
        p.setTransform(sheet.DeviceTransform());
        // At 254 / 80 units per pixel the 200-pixel image shows 635 units, so this rectangle
        // covers it.
        sheet.PaintSheet(p, QRectF(0, 0, 635, 635));
    }
    // Background (palette entry 1) in an empty spot, a grid line at x = 0.
    EXPECT_EQ(img.pixelColor(145, 19), TPlatine::PaletteColor(1));
    EXPECT_EQ(img.pixelColor(0, 19), TPlatine::PaletteColor(2));
    // The body of the source lies at 300..400 units = 94..126 pixels.
    const QColor body = img.pixelColor(110, 110);
    EXPECT_GT(body.red(), 200);
    EXPECT_NE(body, TPlatine::PaletteColor(1));
    (void)a;

    sheet.Running = true;
    {
        QPainter p(&img);
        p.setTransform(sheet.DeviceTransform());
        sheet.PaintSheet(p, QRectF(0, 0, 635, 635));
    }
    // The same pixel held a grid line before, so the running background must have painted over it.
    EXPECT_EQ(img.pixelColor(0, 19), QColor(0xEA, 0xEC, 0xEF)); // running background, no grid
}

} // namespace
