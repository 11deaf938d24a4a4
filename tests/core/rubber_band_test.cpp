#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "core/rubber_band.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "support/test_components.h"

using namespace mx;
using mx::test::TestComponent;

namespace {

struct Seg {
    QPoint p1, p2;
    bool operator==(const Seg&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seg& s)
{
    return os << "(" << s.p1.x() << "," << s.p1.y() << ")-(" << s.p2.x() << "," << s.p2.y() << ")";
}

// A component at (300, 300) (input 0 at (260, 340), output at (440, 360)) with a horizontal wire into input 0
// and a vertical wire down from the output.
class RubberBand : public ::testing::Test {
protected:
    void SetUp() override
    {
        comp = sheet.AddNew<TestComponent>();
        sheet.SelectAll(false);
        sheet.NormalizeWires(sheet.AddSegment({100, 340}, {260, 340}));
        sheet.NormalizeWires(sheet.AddSegment({440, 360}, {440, 500}));
        ASSERT_TRUE(comp->Inputs[0]->Connected);
        ASSERT_TRUE(comp->Outputs[0]->Connected);
    }

    std::vector<Seg> wires() const
    {
        std::vector<Seg> out;
        for (const auto& obj : sheet.Objects())
            if (auto* s = dynamic_cast<TSegment*>(obj.get()); s && !s->IsStub())
                out.push_back({s->P1, s->P2});
        return out;
    }

    // The editor's drag: band collected at the press, wires detached at the first real move, the selection
    // and the bands follow every snapped step, then the drop.
    void drag(const std::vector<QPoint>& steps)
    {
        band.Begin(sheet);
        bool detached = false;
        for (QPoint d : steps) {
            if (!detached && d != QPoint()) {
                sheet.DetachSelectedWires();
                detached = true;
            }
            for (TBauteil* obj : sheet.Selection())
                obj->MoveBy(d.x(), d.y());
            band.Follow(d.x(), d.y());
        }
        band.Drop(sheet);
        sheet.NormalizeWires();
    }

    TPlatine sheet;
    TestComponent* comp = nullptr;
    TRubberBand band;
};

} // namespace

TEST_F(RubberBand, OnePointPerPlaceWhereTheSelectionMeetsTheRest)
{
    sheet.NormalizeWires(sheet.AddSegment({260, 200}, {260, 340})); // a second wire on input 0
    comp->SetSelected(true);
    band.Begin(sheet);
    ASSERT_EQ(band.Points().size(), 2u);
    EXPECT_EQ(band.Points()[0], (TGummibandPoint{{260, 340}, {260, 340}}));
    EXPECT_EQ(band.Points()[1], (TGummibandPoint{{440, 360}, {440, 360}}));
    EXPECT_TRUE(band.Active());
    EXPECT_FALSE(band.Moved());

    EXPECT_TRUE(band.Follow(40, 0));
    EXPECT_EQ(band.Points()[1].Moving, QPoint(480, 360));
    EXPECT_TRUE(band.Moved());
}

TEST_F(RubberBand, HorizontalDragKeepsWiresAttached)
{
    comp->SetSelected(true);
    drag({{20, 0}, {20, 0}});
    EXPECT_EQ(comp->X, 340);
    // The input wire grows to the moved pin; the output's vertical wire gets a new horizontal piece.
    EXPECT_EQ(wires(), (std::vector<Seg>{
                           {{100, 340}, {300, 340}}, {{440, 360}, {440, 500}}, {{440, 360}, {480, 360}}}));
    EXPECT_TRUE(comp->Inputs[0]->Connected);
    EXPECT_TRUE(comp->Outputs[0]->Connected);
    EXPECT_TRUE(band.Points().empty()); // cleared by the drop
}

TEST_F(RubberBand, VerticalDragAddsVerticalPieces)
{
    comp->SetSelected(true);
    drag({{0, -20}});
    // The output's band continues its vertical wire and merges with it.
    EXPECT_EQ(wires(), (std::vector<Seg>{
                           {{100, 340}, {260, 340}}, {{440, 340}, {440, 500}}, {{260, 320}, {260, 340}}}));
    EXPECT_TRUE(comp->Inputs[0]->Connected);
    EXPECT_FALSE(comp->Inputs[1]->Connected);
    EXPECT_TRUE(comp->Outputs[0]->Connected);
}

TEST_F(RubberBand, DiagonalDragDropsTheBandsAndLeavesTheWires)
{
    comp->SetSelected(true);
    band.Begin(sheet);
    EXPECT_FALSE(band.Follow(40, 20));
    // Ended for the rest of the drag, even back on a straight line.
    EXPECT_FALSE(band.Follow(0, -20));
    band.Clear();

    drag({{40, 20}});
    EXPECT_EQ(wires(), (std::vector<Seg>{{{100, 340}, {260, 340}}, {{440, 360}, {440, 500}}}));
    EXPECT_FALSE(comp->Inputs[0]->Connected);
    EXPECT_FALSE(comp->Outputs[0]->Connected);
}

TEST_F(RubberBand, NoSegmentsWithoutARealMove)
{
    comp->SetSelected(true);
    band.Begin(sheet);
    band.Follow(0, 0);
    EXPECT_TRUE(band.Drop(sheet).empty());

    // Moved away and back: the bands are empty and create nothing.
    band.Begin(sheet);
    band.Follow(40, 0);
    band.Follow(-40, 0);
    EXPECT_TRUE(band.Drop(sheet).empty());
}

TEST_F(RubberBand, DroppedSegmentsAreSelected)
{
    comp->SetSelected(true);
    band.Begin(sheet);
    for (TBauteil* obj : sheet.Selection())
        obj->MoveBy(0, 20);
    band.Follow(0, 20);
    const std::vector<TSegment*> made = band.Drop(sheet);
    ASSERT_EQ(made.size(), 2u);
    for (TSegment* s : made) {
        EXPECT_TRUE(s->Selected);
        EXPECT_FALSE(s->IsStub());
    }
    EXPECT_EQ(made[0]->P1, QPoint(260, 340));
    EXPECT_EQ(made[0]->P2, QPoint(260, 360));
}

TEST_F(RubberBand, MovingAWireAlongItsLineStretchesTheBranch)
{
    // A T: the vertical branch is dragged down; the band keeps it joined to the horizontal wire.
    sheet.Clear();
    sheet.NormalizeWires(sheet.AddSegment({0, 0}, {200, 0}));
    TSegment* branch = sheet.AddSegment({100, 0}, {100, 100});
    sheet.NormalizeWires(branch);
    sheet.SelectAll(false);
    branch->SetSelected(true);
    drag({{0, 20}});
    EXPECT_EQ(wires(), (std::vector<Seg>{{{0, 0}, {100, 0}}, {{100, 0}, {100, 120}}, {{100, 0}, {200, 0}}}));
}

TEST_F(RubberBand, PaintsOnlyWhileActive)
{
    comp->SetSelected(true);
    band.Begin(sheet);
    band.Follow(40, 0);
    QImage img(600, 600, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        band.Paint(p);
    }
    EXPECT_EQ(QColor(img.pixel(280, 340)), QColor(Qt::red));
    const TRect area = band.Area();
    EXPECT_LE(area.Left, 260);
    EXPECT_GE(area.Right, 480);

    band.Follow(0, 20); // now diagonal: banding ends
    img.fill(Qt::white);
    {
        QPainter p(&img);
        band.Paint(p);
    }
    EXPECT_EQ(QColor(img.pixel(280, 340)), QColor(Qt::white));
}
