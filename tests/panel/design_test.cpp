/*
 * Drives the panel designer through synthetic mouse and key events and checks the resulting
 * selection, positions and drawing. A shared fixture supplies a 400 by 300 design with a 16 px
 * grid; tests add elements, select them by press, band or index, and then drag the frames.
 * Selecting an element moves it into a frame widget, so the tests compare positions mapped to the
 * design rather than the element's own pos(). Later tests cover stacking, several panels, run
 * mode, hints, nested designs and the page order.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include "core/property_page.h"
#include "core/registry.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/page_driver.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "panel/test_elements.h"
#include "platform/rounding.h"

using namespace mx;
using namespace mx::test;

namespace {

// Gives each test a fresh design plus helpers that take design coordinates, whichever widget
// receives the event.
class DesignTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Elements are created by class name, and AddElement throws EClassError for a name it
        // cannot use, so the test classes must be registered before a test body runs.
        RegisterPanelTestClasses();
        // Panel settings are reached through a global accessor, so they are reset here; otherwise
        // a grid size or similar value set by one test would carry over to the next.
        Panel() = PanelSettings{};
        Panel().GridSize = 16;
        d.resize(400, 300);
        d.OnHint = [this](const QString* text) { hints << (text ? *text : QStringLiteral("<none>")); };
    }

    // The unchecked cast holds because the class name is fixed here. The geometry is in design
    // coordinates, since a new element is a direct child of the design until it is selected.
    TTestElement* add(QRect geometry)
    {
        auto* el = static_cast<TTestElement*>(d.AddElement("TTestElement"));
        el->setGeometry(geometry);
        return el;
    }

    // Sends a mouse event to w at a point given in design coordinates.
    void mouse(QWidget* w, QEvent::Type type, QPoint designPoint, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Mapped anew for every event: a frame can move between a press and the next move, and a
        // local point kept from the press would then mean a different place on the design.
        const QPoint local = w->mapFrom(&d, designPoint);
        // Qt separates the button that caused the event from the buttons held during it; the
        // helpers below fill both as real input would.
        QMouseEvent e(type, QPointF(local), QPointF(d.mapToGlobal(designPoint)), button, buttons, mods);
        QApplication::sendEvent(w, &e);
    }
    void press(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    // A move is caused by no button but has the left one held, which is what distinguishes a drag
    // from hovering.
    void moveTo(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods);
    }
    void release(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    // The whole distance arrives in a single move event, so the expected results cover one step
    // and not a sum of small ones.
    void drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(w, from, mods);
        moveTo(w, to, mods);
        release(w, to, mods);
    }
    // Works for selected and unselected elements alike, because mapTo climbs through a frame if
    // there is one. The design must be an ancestor, so it does not suit a parked element.
    QPoint onDesign(const QWidget* el) const { return el->mapTo(&d, QPoint(0, 0)); }

    TDesign d;
    QStringList hints;
};

TEST_F(DesignTest, AddElementSetsUpTheNewLastEntry)
{
    // The active panel is set first because new elements take over its number, which is checked on
    // a below.
    d.SetAktiveFrontplatte(2);
    TFP_Element* a = d.AddElement("TTestPlain");
    // The lower-case spelling finds the same class: the lookup ignores case.
    TFP_Element* b = d.AddElement("ttestelement");
    EXPECT_EQ(d.ElementCount(), 2);
    EXPECT_EQ(d.Element(1), b);
    // ElementId counts from 1 while list indexes count from 0, so the element at index 1 has id 2.
    EXPECT_EQ(b->ElementId, 2);
    EXPECT_EQ(a->FrontplattenNR(), 2);
    EXPECT_TRUE(b->userEdit);
    EXPECT_FALSE(b->ElementEnabled());
    EXPECT_EQ(b->OwnerDesign, &d);
    EXPECT_THROW(d.AddElement("TNoSuchElement"), EClassError);
    EXPECT_THROW(d.AddElement("TestFrontComponent"), EClassError); // a component is no element
    // The two refused names have left the list untouched.
    EXPECT_EQ(d.ElementCount(), 2);
    d.RemoveElement(a);
    EXPECT_EQ(d.ElementCount(), 1);
    // This element lives on the stack and is not owned by the design, so removing it must neither
    // delete it nor alter the list.
    TTestPlain foreign;
    d.RemoveElement(&foreign); // not in the list: nothing
    EXPECT_EQ(d.IndexOfElement(&foreign), -1);
}

TEST_F(DesignTest, PressSelectsWithFrameAndShiftAdds)
{
    auto* a = add({64, 64, 50, 30});
    auto* b = add({200, 64, 50, 30});
    press(&d, {70, 70});
    release(&d, {70, 70});
    ASSERT_EQ(d.Frames().size(), 1u);
    TSizer* f = d.Frames()[0];
    // The frame stands 6 px out on each side: 64 - 6 = 58 for the corner, 50 + 12 = 62 and 30 + 12
    // = 42 for the size.
    EXPECT_EQ(f->geometry(), QRect(58, 58, 62, 42));
    EXPECT_EQ(a->parentWidget(), f);
    // The element is now a child of the frame, so its pos() is the margin and no longer its place
    // on the design.
    EXPECT_EQ(a->pos(), QPoint(6, 6));
    EXPECT_TRUE(f->GetSizeable());

    press(&d, {210, 70}, Qt::ShiftModifier);
    release(&d, {210, 70}, Qt::ShiftModifier);
    EXPECT_TRUE(d.IsSelected(a));
    EXPECT_TRUE(d.IsSelected(b));
    // With two elements selected, the frame that could resize before loses that ability.
    EXPECT_FALSE(d.Frames()[0]->GetSizeable());

    press(&d, {300, 250}); // empty area without Shift releases all
    release(&d, {300, 250});
    EXPECT_TRUE(d.Frames().empty());
    // Releasing gives the element back to the design at its old place, with the frame margin taken
    // out again.
    EXPECT_EQ(a->parentWidget(), &d);
    EXPECT_EQ(a->pos(), QPoint(64, 64));
}

TEST_F(DesignTest, HitTestIncludesEdgesAndTakesTheTopmost)
{
    add({10, 10, 50, 50});
    add({40, 40, 50, 50});
    // The point lies in both elements (10 to 60 and 40 to 90), and the later one in the list is on
    // top.
    EXPECT_EQ(d.HitTest({45, 45}), 1);
    EXPECT_EQ(d.HitTest({10, 10}), 0);
    // 10 + 50 = 60 still counts, one pixel more than QRect::contains would accept for the same
    // rectangle.
    EXPECT_EQ(d.HitTest({60, 20}), 0); // right edge included
    EXPECT_EQ(d.HitTest({61, 20}), -1);
    d.SelectElement(0);
    // The frame begins at 10 - 6 = 4, so a point outside the element itself now hits it.
    EXPECT_EQ(d.HitTest({4, 4}), 0); // the frame's rectangle counts for a selected element
}

// One rubber band drag, given by its start and end in any direction, and whether it should catch
// the element.
struct BandCase {
    QPoint from, to;
    bool selects;
};

TEST_F(DesignTest, BandSelectsOnlyOnOverlapOfAtLeastOnePixel)
{
    auto* el = add({100, 100, 50, 30}); // 100..150 x 100..130
    // Touching is not overlapping: a band ending at x = 100 shares a width of 0 with the element,
    // one ending at 101 shares 1. The cases starting at x = 200 are dragged up and to the left, so
    // the corners have to be put in order first.
    const BandCase cases[] = {
        {{20, 20}, {100, 120}, false},                                   // touches the left edge
        {{20, 20}, {101, 120}, true},                                    // one pixel inside
        {{200, 140}, {150, 110}, false},                                 // touches the right edge
        {{200, 140}, {149, 110}, true},  {{20, 130}, {120, 200}, false}, // touches the bottom edge
        {{20, 129}, {120, 200}, true},
    };
    for (const BandCase& c : cases) {
        // -1 releases the whole selection, so no case profits from the result of the one before.
        d.DeselectElement(-1);
        drag(&d, c.from, c.to);
        EXPECT_EQ(d.IsSelected(el), c.selects)
            << c.from.x() << "," << c.from.y() << " " << c.to.x() << "," << c.to.y();
        // The band must be gone from the screen after the release, whether or not it caught
        // something.
        EXPECT_FALSE(d.BandDrawn());
    }
}

TEST_F(DesignTest, BandWithShiftAddsToTheSelection)
{
    auto* a = add({20, 20, 30, 30});
    auto* b = add({200, 200, 30, 30});
    d.SelectElement(0);
    // The band from 150 to 250 encloses only b. Without Shift the press on the empty area would
    // already have released a.
    drag(&d, {150, 150}, {250, 250}, Qt::ShiftModifier);
    EXPECT_TRUE(d.IsSelected(a));
    EXPECT_TRUE(d.IsSelected(b));
}

TEST_F(DesignTest, MoveFollowsTheGridAndCtrlMovesExactPixels)
{
    auto* el = add({64, 64, 50, 30});
    d.SelectElement(0);
    TSizer* f = d.Frames()[0];
    // Seen from the frame's corner at (58, 58) the pointer is at x = 20, then 30, then 40. Snapped
    // down to the grid these are 16, 16 and 32, which is why only the second movement shifts the
    // element.
    press(f, {78, 78});
    moveTo(f, {88, 78}); // 10 px: less than a grid step
    EXPECT_EQ(onDesign(el), QPoint(64, 64));
    moveTo(f, {98, 78}); // 20 px: one grid step
    release(f, {98, 78});
    EXPECT_EQ(onDesign(el), QPoint(80, 64));
    EXPECT_FALSE(f->Moving);

    // Ctrl switches the grid off: the pointer goes by (7, 3), so (80, 64) becomes (87, 67).
    drag(f, {90, 80}, {97, 83}, Qt::ControlModifier);
    EXPECT_EQ(onDesign(el), QPoint(87, 67));
    EXPECT_EQ(NextElementPosition(), QPoint(32, 32)); // every move start resets the cascade
}

TEST_F(DesignTest, ShiftMoveAddsTheFrameOffsetFromTheGrid)
{
    auto* el = add({67, 69, 50, 30}); // frame at (61, 63): offsets (61 + 6) mod 16 = 3, (63 + 6) mod 16 = 5
    d.SelectElement(0);
    TSizer* f = d.Frames()[0];
    // A Shift press does not start a move; the first movement does, from where the pointer is, so the step
    // is only the offset.
    drag(f, {80, 80}, {100, 80}, Qt::ShiftModifier);
    // The 20 px of pointer travel leave no trace in the result, and y changes although the pointer
    // never moved vertically.
    EXPECT_EQ(onDesign(el), QPoint(67 + 3, 69 + 5));
}

TEST_F(DesignTest, MoveStopsAtTheDesignEdges)
{
    auto* a = add({20, 40, 50, 30});
    auto* b = add({300, 40, 50, 30});
    d.SelectElement(0);
    d.SelectElement(1);
    TSizer* fa = d.FrameOf(a);
    // The drag asks for 100 px to the left but a has only 20 to go. The limit holds for the whole
    // selection: b also moves by 20, from 300 to 280, which keeps the distance between them.
    drag(fa, {30, 50}, {-70, 50}, Qt::ControlModifier);
    EXPECT_EQ(onDesign(a), QPoint(0, 40));
    // The limit applies to the element and not to its frame, which may stick out by its 6 px
    // margin.
    EXPECT_EQ(fa->x(), -6);
    EXPECT_EQ(onDesign(b), QPoint(280, 40));
    // A step beyond the right edge is dropped for that axis only.
    drag(fa, {10, 50}, {200, 60}, Qt::ControlModifier);
    EXPECT_EQ(onDesign(a), QPoint(0, 50));
    EXPECT_EQ(onDesign(b), QPoint(280, 50));
}

TEST_F(DesignTest, SeveralSelectedHaveGreyHandlesAndAHandleDragMovesAll)
{
    auto* a = add({64, 64, 50, 30});
    auto* b = add({200, 64, 50, 30});
    d.SelectElement(0);
    d.SelectElement(1);
    TSizer* fa = d.FrameOf(a);
    EXPECT_FALSE(fa->GetSizeable());
    const QImage img = fa->grab().toImage();
    // The pixel lies inside the top left handle, so it shows the handle colour.
    EXPECT_EQ(img.pixelColor(1, 1), QColor(128, 128, 128));
    // Press on the bottom-right handle and drag: both move, neither is resized.
    const QPoint handle = onDesign(fa) + QPoint(fa->width() - 3, fa->height() - 3);
    // 32 px are two full grid steps, so both elements move by exactly that much.
    drag(fa, handle, handle + QPoint(32, 0));
    EXPECT_EQ(onDesign(a), QPoint(96, 64));
    EXPECT_EQ(onDesign(b), QPoint(232, 64));
    EXPECT_EQ(a->size(), QSize(50, 30));
}

TEST_F(DesignTest, SingleSelectionHasBlackHandlesWhereTheElementMayBeResized)
{
    auto* el = add({64, 64, 50, 30});
    // Without vertical scaling only the left and right middle handles remain usable; every handle
    // that would change the height is refused.
    el->VScale = false;
    d.SelectElement(0);
    TSizer* f = d.Frames()[0];
    const int W = f->width(), H = f->height();
    // HandleAt returns the handle's number, 2 for left middle and 6 for right middle, or 0 where
    // no usable handle lies.
    EXPECT_EQ(f->HandleAt({2, H / 2}), 2);
    EXPECT_EQ(f->HandleAt({W - 3, H / 2}), 6);
    EXPECT_EQ(f->HandleAt({2, 2}), 0);     // corner: needs both directions
    EXPECT_EQ(f->HandleAt({W / 2, 2}), 0); // vertical
    EXPECT_EQ(f->HandleAt({20, 20}), 0);
    const QImage img = f->grab().toImage();
    // The colours follow the same rule as HandleAt: black for a usable handle, grey for a corner
    // that would need both directions.
    EXPECT_EQ(img.pixelColor(1, H / 2), QColor(0, 0, 0));
    EXPECT_EQ(img.pixelColor(1, 1), QColor(128, 128, 128));
}

TEST_F(DesignTest, ResizeByRightHandleKeepsTheAspectRatio)
{
    auto* el = add({64, 64, 100, 50});
    el->Ratio = 1.5;
    el->BorderWidth = 2; // F = 4
    d.SelectElement(0);
    TSizer* f = d.Frames()[0];
    // The frame is 112 wide, so the press lands at x = 107 inside it, on the right middle handle.
    const QPoint handle = onDesign(f) + QPoint(f->width() - 5, f->height() / 2);
    press(f, handle);
    EXPECT_EQ(f->ResizeHandle, 6);
    moveTo(f, handle + QPoint(40, 0));
    // An outline is on show while the drag lasts.
    EXPECT_TRUE(f->RubberDrawn());
    release(f, handle + QPoint(40, 0));
    EXPECT_EQ(f->ResizeHandle, 0);
    const int F = 4;
    // Inside the frame the pointer goes from 107 to 147; snapped down that is 96 to 144, so the
    // width grows from 100 to 148.
    EXPECT_EQ(el->width(), 148); // 40 px snapped down to 48 from the snapped press point
    // The ratio applies to the area inside the border: (148 - 4) / 1.5 = 96, giving a height of
    // 100.
    EXPECT_EQ(el->height() - F, RoundEven32(Extended(el->width() - F) / 1.5L));
    EXPECT_EQ(f->size(), el->size() + QSize(12, 12));
    EXPECT_EQ(onDesign(el), QPoint(64, 64));

    // The bottom handle drags the height; the width follows.
    const QPoint bottom = onDesign(f) + QPoint(f->width() / 2, f->height() - 3);
    // Ctrl makes the 37 px exact: 100 + 37 = 137. The inner width is then 133 * 1.5 = 199.5, which
    // rounds to the even 200.
    drag(f, bottom, bottom + QPoint(0, 37), Qt::ControlModifier);
    EXPECT_EQ(el->height(), 137);
    EXPECT_EQ(el->width() - F, RoundEven32(Extended(el->height() - F) * 1.5L));
}

TEST_F(DesignTest, ResizeWithoutRatioCtrlExactAndShiftSnapsToTheGrid)
{
    auto* el = add({64, 64, 100, 50});
    d.SelectElement(0);
    TSizer* f = d.Frames()[0];
    QPoint handle = onDesign(f) + QPoint(f->width() - 3, f->height() - 3); // bottom right
    drag(f, handle, handle + QPoint(13, 7), Qt::ControlModifier);
    EXPECT_EQ(el->size(), QSize(113, 57));
    EXPECT_EQ(onDesign(el), QPoint(64, 64));

    // Shift: the dragged right and bottom edges land on grid lines (element edges on multiples of 16).
    handle = onDesign(f) + QPoint(f->width() - 3, f->height() - 3);
    // The edges start off the grid, at 64 + 113 = 177 and 64 + 57 = 121, and 20 px more would miss
    // it too, so the remainders below come out as 0 only through snapping.
    drag(f, handle, handle + QPoint(20, 20), Qt::ShiftModifier);
    EXPECT_EQ((onDesign(el).x() + el->width()) % 16, 0);
    EXPECT_EQ((onDesign(el).y() + el->height()) % 16, 0);

    // The left handle moves the left edge; the right edge stays.
    const int right = onDesign(el).x() + el->width();
    handle = onDesign(f) + QPoint(2, f->height() / 2);
    drag(f, handle, handle + QPoint(-24, 0), Qt::ControlModifier);
    EXPECT_EQ(onDesign(el).x() + el->width(), right);
    EXPECT_EQ(onDesign(el).x(), 40);
}

TEST_F(DesignTest, DoubleClickOnFrameEditsAndTheFollowingReleaseDoesNotMove)
{
    auto* el = add({64, 64, 100, 50});
    el->Ratio = 2;
    d.SelectElement(0);
    TSizer* f = d.Frames()[0];
    press(f, {80, 80});
    release(f, {80, 80});
    // In Qt a double click event takes the place of the second press, so it is followed by a move
    // and a release without a press of its own.
    mouse(f, QEvent::MouseButtonDblClick, {80, 80}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(el->Edits, 1);
    EXPECT_EQ(el->size(), QSize(100, 50));
    // Had the double click started a move, these 40 px would have shifted the element.
    moveTo(f, {120, 80});
    release(f, {120, 80});
    EXPECT_EQ(onDesign(el), QPoint(64, 64));
    EXPECT_EQ(f->size(), QSize(112, 62));
}

TEST_F(DesignTest, AfterADoubleClickWhoseReleaseWentToTheDialogTheNextHandleDragResizes)
{
    auto* el = add({64, 64, 100, 50});
    d.SelectElement(0);
    TSizer* f = d.Frames()[0];
    press(f, {80, 80});
    release(f, {80, 80});
    mouse(f, QEvent::MouseButtonDblClick, {80, 80}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(el->Edits, 1);
    // The dialog took the release; the next press is on the right middle handle.
    const QPoint handle = onDesign(f) + QPoint(f->width() - 4, f->height() / 2);
    // No release came after the double click, so this press must begin a new drag by itself; the
    // width grows by 32 and the position stays.
    drag(f, handle, handle + QPoint(32, 0));
    EXPECT_EQ(onDesign(el), QPoint(64, 64));
    EXPECT_EQ(el->size(), QSize(132, 50));
}

TEST_F(DesignTest, FramePressOnAnUnselectedElementSelectsItInstead)
{
    auto* a = add({64, 64, 100, 50});
    auto* b = add({150, 100, 50, 50}); // above a and overlapping a's frame
    d.SelectElement(0);
    TSizer* fa = d.FrameOf(a);
    // The point lies within a's frame, which reaches to (170, 120), and also within b, which is
    // higher in the stack. The event goes to the frame, but the element on top decides the
    // selection.
    press(fa, {160, 110});
    release(fa, {160, 110});
    EXPECT_FALSE(d.IsSelected(a));
    EXPECT_TRUE(d.IsSelected(b));
    EXPECT_EQ(onDesign(a), QPoint(64, 64));
}

TEST_F(DesignTest, StackingRenumbersAndRestackRestoresTheOrder)
{
    auto* a = add({10, 10, 40, 40});
    auto* b = add({20, 20, 40, 40});
    auto* c = add({30, 30, 40, 40});
    d.SelectElement(0);
    d.BringSelectionToFront();
    // The list runs from bottom to top, and the ids are renumbered to match it.
    EXPECT_EQ(d.Elements(), (std::vector<TFP_Element*>{b, c, a}));
    EXPECT_EQ(a->ElementId, 3);
    // All three elements contain this point, so the index found shows which one is on top.
    EXPECT_EQ(d.HitTest({35, 35}), 2);
    d.DeselectElement(-1);
    d.SelectElement(2); // a again
    d.SelectElement(1); // c
    // a was selected before c, yet c ends up lowest: the selected elements keep their order in the
    // list, not the order of selection.
    d.SendSelectionToBack();
    EXPECT_EQ(d.Elements(), (std::vector<TFP_Element*>{c, a, b}));
    // Releasing returns the elements to the design, so that they appear among its direct children
    // below.
    d.DeselectElement(-1);
    c->ElementId = 3;
    b->ElementId = 1;
    a->ElementId = 2;
    d.RestackById();
    EXPECT_EQ(d.Elements(), (std::vector<TFP_Element*>{b, a, c}));
    // The order of a widget's children is also its stacking order in Qt, so this confirms that the
    // widgets were moved and not just the list.
    const auto kids = d.children();
    EXPECT_LT(kids.indexOf(b), kids.indexOf(a));
    EXPECT_LT(kids.indexOf(a), kids.indexOf(c));
}

TEST_F(DesignTest, PanelsParkElementsOfOtherPanels)
{
    auto* a = add({10, 10, 40, 40});
    auto* b = add({100, 10, 40, 40});
    b->SetFrontplattenNR(1);
    d.SelectElement(1);
    d.SetAktiveFrontplatte(1);
    EXPECT_TRUE(a->IsParked());
    EXPECT_EQ(b->parentWidget(), &d);
    // Changing the panel also drops the selection, even though b belongs to the panel now shown.
    EXPECT_TRUE(d.Frames().empty());
    // a still has its place in the list, but while parked it cannot be hit.
    EXPECT_EQ(d.HitTest({20, 20}), -1);
    d.SetAktiveFrontplatte(0);
    EXPECT_EQ(a->parentWidget(), &d);
    EXPECT_TRUE(b->IsParked());
    d.SelectElement(0);
    d.MoveSelectionToPanel(3);
    EXPECT_EQ(a->FrontplattenNR(), 3);
    EXPECT_TRUE(d.Frames().empty());
    // Panel numbers count from 0, the names shown to the user from 1.
    EXPECT_EQ(TDesign::DefaultPanelName(1), "Frontplatte 2");
}

TEST_F(DesignTest, DesignModeBlocksInputWithoutGreyingAndRunModeLetsItThrough)
{
    auto* el = add({64, 64, 100, 50});
    d.show();
    // The clicks sent to windowHandle() need a real window on screen, since Qt then looks up the
    // target widget itself.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_TRUE(el->isEnabled()); // not greyed

    // Sent straight to the element: swallowed.
    QTest::mouseClick(el, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(el, &key);
    EXPECT_EQ(el->MousePresses, 0);
    EXPECT_EQ(el->KeyPresses, 0);
    // Through the window: the press reaches the design, which selects the element.
    QTest::mouseClick(d.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
    EXPECT_TRUE(d.IsSelected(el));

    d.SetisEditing(false);
    EXPECT_TRUE(d.Frames().empty());
    EXPECT_FALSE(el->userEdit);
    // The same click as before: outside editing the element receives it instead of being selected.
    QTest::mouseClick(d.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
    EXPECT_EQ(el->MousePresses, 1);
    QApplication::sendEvent(el, &key);
    EXPECT_EQ(el->KeyPresses, 1);

    d.SetisEditing(true);
    QTest::mouseClick(d.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
    EXPECT_EQ(el->MousePresses, 1);
}

TEST_F(DesignTest, HintShowsCaptionAndNameOverAnElement)
{
    auto* el = add({64, 64, 100, 50});
    el->Hint = "Lampe";
    el->ElementName = "LED1";
    add({200, 64, 50, 50}); // no caption, no name
    // No button is held, so these are hover moves and not a drag.
    mouse(&d, QEvent::MouseMove, {70, 70}, Qt::NoButton, Qt::NoButton);
    mouse(&d, QEvent::MouseMove, {300, 250}, Qt::NoButton, Qt::NoButton);
    mouse(&d, QEvent::MouseMove, {210, 70}, Qt::NoButton, Qt::NoButton);
    // Three moves give two entries: going from the empty area to an element without caption and
    // name leaves the hint at none, and that is not reported again.
    EXPECT_EQ(hints, (QStringList{"Lampe LED1", "<none>"}));
}

TEST_F(DesignTest, HintBoxSizesToItsLines)
{
    THintBox box(nullptr);
    const QFontMetrics fm(box.font());
    box.SetHintText(QStringLiteral("Lampe LED1"));
    EXPECT_EQ(box.size(), QSize(fm.horizontalAdvance(QStringLiteral("Lampe LED1")) + 7, 5 + fm.height()));
    const QSize one = box.size();
    // A closing line break does not count as an additional empty line.
    box.SetHintText(QStringLiteral("Lampe LED1\r"));
    EXPECT_EQ(box.size(), one);
    // The widest line sets the width, the number of lines sets the height.
    box.SetHintText(QStringLiteral("a\rlonger line"));
    EXPECT_EQ(box.size(),
              QSize(fm.horizontalAdvance(QStringLiteral("longer line")) + 7, 5 + 2 * fm.height()));
    // Setting the text only sizes the box; showing it is a separate step.
    EXPECT_FALSE(box.isVisible());
}

TEST_F(DesignTest, NestedDesignsForwardSettingsNamesAndHotkeys)
{
    d.ElementName = "Anlage";
    auto* top = add({10, 10, 40, 40});
    top->ElementName = "S1";
    // A design can itself be an element of another design, which is what makes the forwarding
    // below possible.
    auto* nested = static_cast<TDesign*>(d.AddElement("TDesign"));
    nested->ElementName = "Makro 1: M1";
    auto* inner = static_cast<TTestElement*>(nested->AddElement("TTestElement"));
    inner->ElementName = "LED1";
    // The search builds each name from the prefix and the element names, joined with points, and
    // stores it in the elements as it goes, including those that do not match, such as top.
    EXPECT_TRUE(d.MatchSettingsName("MainModul", "MainModul.Anlage.Makro 1: M1.LED1"));
    EXPECT_EQ(inner->QualifiedName, "MainModul.Anlage.Makro 1: M1.LED1");
    EXPECT_EQ(top->QualifiedName, "MainModul.Anlage.S1");
    // LED1 sits inside the nested design, so its name without that level is not found.
    EXPECT_FALSE(d.MatchSettingsName("MainModul", "MainModul.Anlage.LED1"));

    inner->Hotkeys[0].SetKey('K');
    d.HotkeyDown('K', 0);
    d.HotkeyUp('K', 0);
    // The list holds the index of the hotkey that fired, here the first one, and not the key.
    EXPECT_EQ(inner->Pressed, std::vector<int>{0});
    EXPECT_EQ(inner->Released, std::vector<int>{0});

    d.SetFrontplattenNR(2);
    EXPECT_EQ(inner->FrontplattenNR(), 2);
    EXPECT_FALSE(d.ContainsOnlyDesigns());
    nested->RemoveElement(inner);
    // Without its last ordinary element the nested design counts as holding only designs, so an
    // empty one qualifies.
    EXPECT_TRUE(nested->ContainsOnlyDesigns());
}

TEST_F(DesignTest, ElementsBounds)
{
    EXPECT_EQ(d.GetElementsBounds(), QRect());
    add({10, 20, 30, 40});
    add({100, 5, 10, 10});
    d.SelectElement(0);
    // The union runs from x = 10 to 110 and from y = 5 to 60. Selecting the first element does not
    // distort it by its frame.
    EXPECT_EQ(d.GetElementsBounds(), QRect(10, 5, 100, 55));
    // Asking for the bounds releases the selection, so callers cannot rely on it afterwards.
    EXPECT_TRUE(d.Frames().empty());
}

} // namespace

// The web page of an element left without a change keeps every element's place on the published page, also
// places not numbered 1, 2, 3 yet (a new element has 0); a new place makes room and numbers the page again.
TEST_F(DesignTest, WebPageNumbersThePageOnlyForANewPlace)
{
    auto* a = add({0, 0, 20, 20});
    auto* b = add({40, 0, 20, 20});
    auto* c = add({80, 0, 20, 20});
    a->WebOrder = 0;
    b->WebOrder = 0;
    c->WebOrder = 5;
    for (const int result : {kPropOk, kPropCancel}) {
        // The driver answers the page while it is in scope, so it has to exist before the page is
        // opened.
        PageDriver driver([](TPropPage&) {}, result);
        d.SelectElement(d.IndexOfElement(b));
        EditSelectionWeb(d);
        EXPECT_EQ(a->WebOrder, 0) << result;
        EXPECT_EQ(b->WebOrder, 0) << result;
        EXPECT_EQ(c->WebOrder, 5) << result;
    }
    // "Sortierung" 1 for the second: the others at 1 or above move up, then 1, 2, 3 by their order.
    {
        PageDriver driver(
            [](TPropPage& page) { PageDriver::row<TSpinProp>(page, TPropKind::Spin)->SetValue(1); });
        d.SelectElement(d.IndexOfElement(b));
        EditSelectionWeb(d);
    }
    // With b at 1, c moves from 5 to 6 while a at 0 stays put. Sorted, that is a, b, c, so b ends
    // at 2 although 1 was entered.
    EXPECT_EQ(a->WebOrder, 1);
    EXPECT_EQ(b->WebOrder, 2);
    EXPECT_EQ(c->WebOrder, 3);
}
