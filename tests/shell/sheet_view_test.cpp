/*
 * Drives a sheet view with simulated mouse input and checks what reaches the sheet below it:
 * selection, positions, wires, mode, zoom and painted pixels. The fixture owns one sheet and one
 * view on it. Tests place components in sheet units, turn those points into viewport pixels
 * through the sheet itself and send presses, moves and releases to the viewport. Signal spies
 * count what the view reports, and snapshots show what it paints. The pixel numbers hold only for
 * the state SetUp leaves behind: zoom 5, an 800 x 600 viewport and view offset (0, 0).
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "core/core_classes.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "shell/sheet_view.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// A gate with a page that always answers OK.
class ViewGate : public TGrundBT {
    MX_CLASS(ViewGate, TGrundBT)
public:
    ViewGate() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(2);
        SetOutputCount(1);
        ShortName = "VG";
        HasPropertyPage = true;
    }
    int EditProperties() override
    {
        // The counter shows how often the page was opened; the label is a change that can be
        // recognised on another gate once properties are copied to it.
        ++edits;
        SetLabel("copied");
        return kPropOk;
    }
    int edits = 0;
};
MX_CLASS_IMPL(ViewGate)

class SheetView : public ::testing::Test {
protected:
    // Runs before each test, so the registrations are repeated for tests in the same process. If
    // the window is not exposed, the ASSERT ends SetUp and the test body does not run.
    void SetUp() override
    {
        RegisterCoreClasses();
        RegisterTestComponents();
        RegisterClass<ViewGate>();
        BuildTranslationTable();
        sheet.SetZoom(5.0);
        view = std::make_unique<TSheetView>(&sheet);
        // Without bars the viewport keeps the full 800 x 600 pixels, which the zoom test needs for
        // its ratios 800/200 and 600/100.
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(800, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Comes after showing the view, so that sheet point (0, 0) is in the corner even if
        // showing or resizing moved the offset.
        sheet.SetViewOffset(QPoint(0, 0));
    }

    // Layout, pin stubs and picture are renewed in this order after X and Y are set, so pin
    // positions and bounds fit the new place before a test aims at them. The sheet owns the
    // object; the pointer is only borrowed.
    template <class T> T* place(int x, int y)
    {
        T* c = sheet.AddNew<T>();
        c->X = x;
        c->Y = y;
        c->DoLayout();
        sheet.RecreatePinStubs(c);
        view->RefreshView();
        return c;
    }

    QWidget* vp() const { return view->viewport(); }
    // At zoom 5 a pixel covers 3.175 units (32 pixels are 101.6), so the result is rounded and a
    // trip back to sheet units can miss the original point by a few units.
    QPoint dev(int x, int y) const { return sheet.ToDevice(QPoint(x, y)); }
    QPoint devCentre(const TIOBauteil* c) const
    {
        return dev((c->Body.Left + c->Body.Right) / 2, (c->Body.Top + c->Body.Bottom) / 2);
    }
    void click(QPoint p, Qt::KeyboardModifiers mods = {}, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mouseClick(vp(), b, mods, p);
    }
    void move(QPoint p) { QTest::mouseMove(vp(), p); }

    // Declared before the view, which holds a pointer to it, so that the view is destroyed first.
    TPlatine sheet;
    std::unique_ptr<TSheetView> view;
};

TEST_F(SheetView, ClickAndShiftClickSelect)
{
    auto* a = place<TestSource>(300, 300);
    auto* b = place<TestSource>(900, 300);
    // Created after the components are placed. The four clicks then give one signal each: select
    // a, add b, drop a, clear.
    QSignalSpy selection(view.get(), &TSheetView::selectionChanged);
    click(devCentre(a));
    EXPECT_TRUE(a->Selected);
    EXPECT_FALSE(b->Selected);
    EXPECT_EQ(selection.count(), 1);
    click(devCentre(b), Qt::ShiftModifier);
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected);
    click(devCentre(a), Qt::ShiftModifier);
    EXPECT_FALSE(a->Selected);
    EXPECT_TRUE(b->Selected);
    // No component lies there, and a click on empty space without Shift clears the selection.
    click(dev(5000, 1500));
    EXPECT_FALSE(sheet.AnySelected());
    EXPECT_EQ(selection.count(), 4);
}

TEST_F(SheetView, DragMovesOnTheGridAndRefusesTheEdge)
{
    auto* a = place<TestSource>(300, 300);
    QSignalSpy modified(view.get(), &TSheetView::modified);
    const QPoint start = devCentre(a);
    QTest::mousePress(vp(), Qt::LeftButton, {}, start);
    move(start + QPoint(32, 0)); // 101.6 units -> 100
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, start + QPoint(32, 0));
    EXPECT_EQ(a->X, 400);
    EXPECT_EQ(a->Y, 300);
    EXPECT_GE(modified.count(), 1);

    // Dragging to the left past 0 leaves it where it is.
    const QPoint now = devCentre(a);
    QTest::mousePress(vp(), Qt::LeftButton, {}, now);
    move(now - QPoint(200, 0)); // 635 units: the bounds (left 392) would leave the sheet
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, now - QPoint(200, 0));
    // 392 - 635 = -243 is off the sheet, and the move is refused as a whole. Clipping it at the
    // edge would have changed X.
    EXPECT_EQ(a->X, 400);
}

TEST_F(SheetView, FrameDraggedOverEmptySpaceSelects)
{
    auto* a = place<TestSource>(300, 300);
    auto* b = place<TestSource>(300, 900);
    auto* c = place<TestSource>(1500, 300);
    // The press has to hit empty space, since on a component it would start a drag. The frame up
    // to (500, 1000) reaches a and b at X 300 but not c at X 1500.
    QTest::mousePress(vp(), Qt::LeftButton, {}, dev(100, 100));
    move(dev(500, 1000));
    EXPECT_TRUE(view->FrameActive());
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, dev(500, 1000));
    EXPECT_FALSE(view->FrameActive());
    EXPECT_TRUE(a->Selected);
    EXPECT_TRUE(b->Selected);
    EXPECT_FALSE(c->Selected);
}

TEST_F(SheetView, WireDrawnByClicksEndsOnRightClick)
{
    QSignalSpy modes(view.get(), &TSheetView::modeChanged);
    view->SetMode(TPlatine::kModeWire);
    EXPECT_EQ(modes.count(), 1);
    click(dev(1000, 1000));
    ASSERT_NE(view->RubberLine(), nullptr);
    // The mouse goes 600 units across but only 30 down, so the wire is laid horizontally and its
    // end keeps Y 1000.
    move(dev(1600, 1030));
    EXPECT_NE(view->Crosshair(), nullptr);
    click(dev(1600, 1030));
    move(dev(1600, 1400));
    click(dev(1600, 1400));
    // Ends the wire being drawn but not the mode, so the next press could start another wire.
    click(dev(1600, 1400), {}, Qt::RightButton);
    EXPECT_EQ(view->RubberLine(), nullptr);
    EXPECT_EQ(sheet.Mode, TPlatine::kModeWire);
    std::vector<std::pair<QPoint, QPoint>> wires;
    for (auto& o : sheet.Objects())
        if (auto* s = dynamic_cast<TSegment*>(o.get()))
            wires.emplace_back(s->P1, s->P2);
    ASSERT_EQ(wires.size(), 2u);
    // The expected corner takes the same way through pixels and grid as the click did; a plain
    // 1600 could differ by the rounding.
    const QPoint corner = TPlatine::SnapToGrid(sheet.ToSheet(dev(1600, 1030)));
    EXPECT_EQ(wires[0].first, QPoint(1000, 1000));
    EXPECT_EQ(wires[0].second, QPoint(corner.x(), 1000));
    EXPECT_EQ(wires[1].first.x(), corner.x());
    // A second right click leaves wire mode.
    click(dev(1600, 1400), {}, Qt::RightButton);
    EXPECT_EQ(sheet.Mode, TPlatine::kModeStandard);
    // One signal for entering wire mode and one for leaving it; the right click that only ended
    // the wire sent none.
    EXPECT_EQ(modes.count(), 2);
    EXPECT_EQ(view->Crosshair(), nullptr);
}

TEST_F(SheetView, PressOnAPinEndStartsAWire)
{
    auto* src = place<TestSource>(300, 300);
    auto* prb = place<TestProbe>(900, 300);
    // The sheet is still in standard mode. Hitting the pin end is enough to switch to wire mode,
    // with the anchor exactly on the pin and not on the rounded mouse point.
    click(dev(src->Outputs[0]->Position.x(), src->Outputs[0]->Position.y()));
    EXPECT_EQ(sheet.Mode, TPlatine::kModeWire);
    EXPECT_EQ(sheet.WireAnchor(), src->Outputs[0]->Position);
    const QPoint in = prb->Inputs[0]->Position;
    move(dev(in.x(), in.y()));
    click(dev(in.x(), in.y()));
    click(dev(in.x(), in.y()), {}, Qt::RightButton);
    EXPECT_TRUE(prb->Inputs[0]->Connected);
    EXPECT_TRUE(src->Outputs[0]->Connected);
}

TEST_F(SheetView, RightClickWhilePlacingRemovesThePastedObjects)
{
    auto* a = place<TestSource>(300, 300);
    sheet.SelectObject(a, true);
    sheet.CopySelection();
    // Equal counts at the end mean that the right click took away as many objects as Paste had
    // added.
    const int count = sheet.ObjectCount();
    ASSERT_TRUE(view->Paste(sheet.ClipboardData(), 46, true));
    EXPECT_EQ(sheet.Mode, TPlatine::kModePlace);
    QApplication::processEvents(); // the mouse was moved to the centre of the view
    move(dev(2000, 1500));
    auto* placed = dynamic_cast<TestSource*>(sheet.SingleSelected());
    ASSERT_NE(placed, nullptr);
    // The centre of its bounds (X + 84) follows the mouse.
    EXPECT_NEAR(placed->X, 2000 - 84, 20);
    click(dev(2000, 1500), {}, Qt::RightButton);
    EXPECT_EQ(sheet.ObjectCount(), count);
    EXPECT_EQ(sheet.Mode, TPlatine::kModeStandard);
}

TEST_F(SheetView, LeftClickWhilePlacingDropsThePastedObjects)
{
    auto* a = place<TestSource>(300, 300);
    sheet.SelectObject(a, true);
    sheet.CopySelection();
    ASSERT_TRUE(view->Paste(sheet.ClipboardData(), 46));
    // Delivers the mouse move that Paste caused. Left pending, it could arrive after the move
    // below and pull the objects back to the centre.
    QApplication::processEvents();
    move(dev(1500, 1200));
    click(dev(1500, 1200));
    EXPECT_EQ(sheet.Mode, TPlatine::kModeStandard);
    auto* placed = dynamic_cast<TestSource*>(sheet.SingleSelected());
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, a);
    // 1500 - 84 = 1416. The 20 units allowed are about six pixels, room for rounding and snapping.
    EXPECT_NEAR(placed->X, 1500 - 84, 20);
    EXPECT_EQ(a->X, 300);
}

TEST_F(SheetView, DoubleClickOnTwoGatesAsksToCopyAllProperties)
{
    auto* g1 = place<ViewGate>(300, 300);
    auto* g2 = place<ViewGate>(900, 300);
    // Both gates are selected beforehand, and the press that begins the double click must not
    // reduce the selection to g1, or there would be nothing to copy to.
    sheet.SelectObject(g1, true);
    sheet.SelectObject(g2, true);
    MessageCapture capture;
    capture.answer(IDYES);
    QTest::mouseDClick(vp(), Qt::LeftButton, {}, devCentre(g1));
    EXPECT_EQ(g1->edits, 1);
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_EQ(capture.messages()[0].text,
              QString::fromUtf8("Sämtliche Eigenschaften für gewählte Objekte übernehmen?"));
    EXPECT_EQ(g2->GetLabel(), "copied");
    // The label was copied but not the position, otherwise g2 would lie at X 300 like g1.
    EXPECT_EQ(g2->X, 900);
}

TEST_F(SheetView, ZoomModeFramesAndRightClickZoomsOut)
{
    QSignalSpy zoom(view.get(), &TSheetView::zoomChanged);
    view->SetMode(TPlatine::kModeZoom);
    QTest::mousePress(vp(), Qt::LeftButton, {}, QPoint(100, 100));
    move(QPoint(300, 200));
    QTest::mouseRelease(vp(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_NEAR(sheet.Zoom, 20.0, 0.1); // min(800/200, 600/100) * 5; the frame snaps to sheet units
    // The zoom is known only to 0.1, so the reached value is read back. The right click divides it
    // by 1.4, giving about 14.3.
    const double framed = sheet.Zoom;
    click(QPoint(400, 300), {}, Qt::RightButton);
    EXPECT_NEAR(sheet.Zoom, framed / 1.4, 1e-9);
    EXPECT_EQ(zoom.count(), 2);
}

TEST_F(SheetView, MarksAreErasedWithoutTrace)
{
    place<TestSource>(300, 300);
    // The reference without marks. Images are compared pixel by pixel, so a single leftover pixel
    // of the crosshair fails the last check.
    const QImage before = view->Snapshot();
    view->SetMode(TPlatine::kModeWire);
    move(QPoint(200, 150));
    EXPECT_NE(view->Snapshot(), before);
    // A repaint under the crosshair keeps it intact.
    sheet.SetViewOffset(QPoint(0, 0));
    view->RefreshView();
    const QImage withCross = view->Snapshot();
    EXPECT_NE(withCross, before);
    view->SetMode(TPlatine::kModeStandard);
    EXPECT_EQ(view->Snapshot(), before);
}

TEST_F(SheetView, RendersTheSheetToAPng)
{
    auto* a = place<TestSource>(300, 300);
    auto* b = place<TestProbe>(900, 300);
    sheet.SelectObject(b, true);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("sheet.png");
    ASSERT_TRUE(view->Snapshot().save(file));
    QImage img(file);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), vp()->size());
    // Some pixel within 2 of the point has the colour.
    auto near = [&img](QPoint p, auto pred) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (pred(img.pixelColor(p + QPoint(dx, dy))))
                    return true;
        return false;
    };
    // Background and grid (every 40 units at this zoom) in empty space.
    EXPECT_EQ(img.pixelColor(dev(1510, 1510)), TPlatine::PaletteColor(1));
    // 1520 = 38 x 40 lies on a grid line, while 1510 is 10 units, about 3 pixels, beside it and
    // shows bare background.
    EXPECT_TRUE(near(dev(1520, 1610), [](QColor c) { return c == TPlatine::PaletteColor(2); }));
    // The unselected body: a light gradient with a grey outline; the selected one has a red outline.
    const QColor body = img.pixelColor(devCentre(a) + QPoint(-10, 0));
    EXPECT_GT(body.red(), 200);
    EXPECT_EQ(body.red(), body.green());
    const QPoint redEdge = dev(b->Body.Left, (b->Body.Top + b->Body.Bottom) / 2 + 10);
    EXPECT_TRUE(near(redEdge, [](QColor c) { return c.red() > 150 && c.green() < 120 && c.blue() < 120; }));
    // The same spot on the unselected source, to show that the red comes from the selection.
    EXPECT_FALSE(near(dev(a->Body.Left, (a->Body.Top + a->Body.Bottom) / 2 + 10),
                      [](QColor c) { return c.red() > 150 && c.green() < 120 && c.blue() < 120; }));
}

TEST_F(SheetView, SelectionPictureShowsTheSelectionUnselected)
{
    EXPECT_TRUE(view->SelectionPicture().isNull());
    auto* a = place<TestSource>(300, 300);
    // A far, unselected object: if it were included, the picture would be much wider than the
    // bounds of a.
    place<TestSource>(3000, 3000);
    sheet.SelectObject(a, true);
    const QImage img = view->SelectionPicture();
    const TRect b = a->GetBounds();
    // The scale is 32/254 pixel per unit, whatever the view's zoom. Bounds 184 units wide give
    // 23.2, rounded up to 24, plus 2 makes 26 pixels.
    EXPECT_EQ(img.width(), int(std::ceil((b.Right - b.Left) * 32.0 / 254)) + 2);
    bool red = false, dark = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            red |= c.red() > 150 && c.green() < 100;
            dark |= qGray(c.rgb()) < 235; // the body gradient and outline
        }
    EXPECT_FALSE(red);
    EXPECT_TRUE(dark);
    // Drawing without the red marks must not cost the object its selection.
    EXPECT_TRUE(a->Selected);
    view->CopyPicture();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), img.size());
}

TEST_F(SheetView, ScrollBarsFollowTheViewOffset)
{
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bars count in sheet units, so 500 and 700 appear unchanged. The vertical bar stays
    // hidden by the fixture's policy, yet its value follows too.
    sheet.SetViewOffset(QPoint(500, 700));
    EXPECT_EQ(view->horizontalScrollBar()->value(), 500);
    EXPECT_EQ(view->verticalScrollBar()->value(), 700);
    // The other direction: moving the bar shifts the sheet.
    view->horizontalScrollBar()->setValue(120);
    EXPECT_EQ(sheet.ViewOffset.x(), 120);
}

} // namespace
