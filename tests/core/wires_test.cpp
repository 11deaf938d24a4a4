/*
 * Checks the wires of a sheet: how segments merge, split and get junction dots, how they connect
 * to component pins, and how a single segment is stored, measured, hit and painted. Drawing adds a
 * segment and normalises at once; a drag detaches the selected wires, moves them and then
 * normalises the sheet. Pins take part through stubs, zero-length segments at the pin ends that
 * belong to a component and are left out of the wire lists compared here. The fixture gives each
 * test a fresh sheet, while the record, geometry and paint tests mostly work without one.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "support/test_components.h"

using namespace mx;
using mx::test::TestComponent;

namespace {

// A plain copy of a segment's ends and dots. The dots default to false, so expected lists name
// only the ones that are set.
struct Seg {
    QPoint p1, p2;
    bool dot1 = false, dot2 = false;
    bool operator==(const Seg&) const = default;
};

// Lets GoogleTest print wires in a failure message. It stands in the namespace of Seg because that
// is where the lookup finds it.
std::ostream& operator<<(std::ostream& os, const Seg& s)
{
    return os << "(" << s.p1.x() << "," << s.p1.y() << ")-(" << s.p2.x() << "," << s.p2.y() << ")"
              << (s.dot1 ? " dot1" : "") << (s.dot2 ? " dot2" : "");
}

class Wires : public ::testing::Test {
protected:
    TPlatine sheet;

    // The free segments (no pin stubs) in object order.
    std::vector<Seg> wires() const
    {
        // Object order is kept, and the vectors are compared in order, so expectations also fix
        // where split pieces end up.
        std::vector<Seg> out;
        for (const auto& obj : sheet.Objects())
            if (auto* s = dynamic_cast<TSegment*>(obj.get()); s && !s->IsStub())
                out.push_back({s->P1, s->P2, s->DotAtP1, s->DotAtP2});
        return out;
    }
    // Counts what wires() leaves out; a fresh component accounts for three, two inputs and one
    // output.
    int stubCount() const
    {
        int n = 0;
        for (const auto& obj : sheet.Objects())
            if (auto* s = dynamic_cast<TSegment*>(obj.get()); s && s->IsStub())
                ++n;
        return n;
    }

    // One click of the wire tool: the segment is added and normalised on its own.
    TSegment* draw(QPoint a, QPoint b)
    {
        // Normalising can merge pieces, so the returned pointer is only kept by tests whose wire
        // has no collinear neighbour to merge with.
        TSegment* s = sheet.AddSegment(a, b);
        sheet.NormalizeWires(s);
        return s;
    }

    // A component at (300, 300): inputs at (260, 340) and (260, 380), output at (440, 360).
    TestComponent* component()
    {
        auto* c = sheet.AddNew<TestComponent>();
        // Clears the selection, so that a later drag moves only what the test itself selects.
        sheet.SelectAll(false);
        return c;
    }

    // What the editor does to the selection during a drag.
    void moveSelection(int dx, int dy)
    {
        // Only moves. Detaching before and normalising after are left to the test, so that it can
        // look at the state in between.
        for (TBauteil* obj : sheet.Selection())
            obj->MoveBy(dx, dy);
    }
};

} // namespace

TEST_F(Wires, CollinearPiecesMergeIntoOne)
{
    draw({0, 0}, {100, 0});
    draw({100, 0}, {200, 0});
    EXPECT_EQ(wires(), (std::vector<Seg>{{{0, 0}, {200, 0}}}));
}

TEST_F(Wires, MergeCases)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QPoint, QPoint>> drawn;
        std::vector<Seg> expected;
    };
    // Expected ends run left to right or top to bottom, whichever way the wire was drawn. An
    // overlap joins to the union: 0 to 100 and 60 to 160 give 0 to 160. Touching in x is not
    // enough when the lines differ in y, and a corner has no common line.
    const Case cases[] = {
        {"drawn right to left", {{{200, 0}, {100, 0}}, {{100, 0}, {0, 0}}}, {{{0, 0}, {200, 0}}}},
        {"vertical", {{{0, 0}, {0, 100}}, {{0, 100}, {0, 240}}}, {{{0, 0}, {0, 240}}}},
        {"overlap", {{{0, 0}, {100, 0}}, {{60, 0}, {160, 0}}}, {{{0, 0}, {160, 0}}}},
        {"contained", {{{0, 0}, {200, 0}}, {{40, 0}, {100, 0}}}, {{{0, 0}, {200, 0}}}},
        {"parallel lines stay apart",
         {{{0, 0}, {100, 0}}, {{100, 20}, {200, 20}}},
         {{{0, 0}, {100, 0}}, {{100, 20}, {200, 20}}}},
        {"corner stays apart",
         {{{0, 0}, {100, 0}}, {{100, 0}, {100, 100}}},
         {{{0, 0}, {100, 0}}, {{100, 0}, {100, 100}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one sheet, so each starts by emptying it.
        sheet.Clear();
        for (auto [a, b] : c.drawn)
            draw(a, b);
        EXPECT_EQ(wires(), c.expected);
    }
}

TEST_F(Wires, TJunctionSplitsAndGetsDots)
{
    draw({0, 0}, {200, 0});
    draw({100, 100}, {100, 0}); // ends on the middle of the first wire
    // The first wire keeps its place as the left half, and the right half comes after the branch.
    // The branch was drawn upwards but is stored top to bottom, so its dot is at P1.
    EXPECT_EQ(wires(), (std::vector<Seg>{{{0, 0}, {100, 0}, false, true},
                                         {{100, 0}, {100, 100}, true, false},
                                         {{100, 0}, {200, 0}, true, false}}));
}

TEST_F(Wires, DrawnWireCrossedByExistingEndIsSplit)
{
    draw({100, 0}, {100, 100});
    draw({0, 0}, {200, 0}); // passes over the end of the vertical wire
    EXPECT_EQ(wires().size(), 3u);
    // Three pieces meet at (100, 0). The check accepts the dot at either end, since only the
    // meeting point matters.
    for (const Seg& s : wires())
        EXPECT_TRUE((s.p1 == QPoint(100, 0) && s.dot1) || (s.p2 == QPoint(100, 0) && s.dot2)) << s;
}

TEST_F(Wires, NoMergeAtJunctionOfThree)
{
    draw({0, 0}, {100, 0});
    draw({100, 0}, {100, 100});
    draw({100, 0}, {200, 0});
    // The two horizontal pieces lie on one line and would merge if the vertical wire did not end
    // at the same point.
    EXPECT_EQ(wires(), (std::vector<Seg>{{{0, 0}, {100, 0}, false, true},
                                         {{100, 0}, {100, 100}, true, false},
                                         {{100, 0}, {200, 0}, true, false}}));
}

TEST_F(Wires, DetachingTheBranchRejoinsAndClearsDots)
{
    draw({0, 0}, {200, 0});
    TSegment* branch = draw({100, 0}, {100, 100});
    branch->SetSelected(true);
    // Detaching comes before the move, as in the editor. Once the branch has gone, only two
    // collinear ends are left at (100, 0), so the halves join again and the dots disappear.
    sheet.DetachSelectedWires();
    moveSelection(0, 20);
    sheet.NormalizeWires();
    EXPECT_EQ(wires(), (std::vector<Seg>{{{0, 0}, {200, 0}}, {{100, 20}, {100, 120}}}));
}

TEST_F(Wires, WireOnPinEndSetsConnectedAndMovingItAwayClearsIt)
{
    TestComponent* c = component();
    TSegment* w = draw({100, 340}, {260, 340});
    EXPECT_TRUE(c->Inputs[0]->Connected);
    EXPECT_FALSE(c->Inputs[1]->Connected);
    EXPECT_FALSE(c->Outputs[0]->Connected);

    sheet.SelectAll(false);
    w->SetSelected(true);
    sheet.DetachSelectedWires();
    // Detaching alone clears the flag, before anything has moved.
    EXPECT_FALSE(c->Inputs[0]->Connected);
    moveSelection(0, 20);
    sheet.NormalizeWires();
    EXPECT_FALSE(c->Inputs[0]->Connected);

    // Back onto the pin.
    sheet.DetachSelectedWires();
    // The wire is still selected from the first drag, so it moves back by the same 20 units.
    moveSelection(0, -20);
    sheet.NormalizeWires();
    EXPECT_TRUE(c->Inputs[0]->Connected);
}

TEST_F(Wires, StubIsNeverMergedWithAWireOnItsLine)
{
    TestComponent* c = component();
    draw({100, 340}, {260, 340});
    draw({440, 360}, {600, 360});
    ASSERT_EQ(stubCount(), 3);
    TSegment* in0 = c->Inputs[0]->Segment;
    TSegment* out0 = c->Outputs[0]->Segment;
    ASSERT_NE(in0, nullptr);
    // Both ends of a stub lie on the pin end. It touches the wire on the wire's own line, yet must
    // survive as an object of its own, or the pin would lose its segment.
    EXPECT_EQ(in0->P1, QPoint(260, 340));
    EXPECT_EQ(in0->P2, QPoint(260, 340));
    EXPECT_EQ(out0->P1, QPoint(440, 360));
    EXPECT_EQ(wires(), (std::vector<Seg>{{{100, 340}, {260, 340}}, {{440, 360}, {600, 360}}}));
    EXPECT_TRUE(c->Outputs[0]->Connected);
}

TEST_F(Wires, WireAcrossAPinEndIsSplitThere)
{
    TestComponent* c = component();
    draw({200, 340}, {260, 340});
    draw({260, 340}, {260, 300}); // a second wire on the same pin: three ends, a dot
    EXPECT_TRUE(c->Inputs[0]->Connected);
    // The stub counts as the third end at the pin. The test picks whichever end of each wire lies
    // on the pin and wants the dot there.
    for (const Seg& s : wires())
        EXPECT_TRUE(s.p1 == QPoint(260, 340) ? s.dot1 : s.dot2) << s;

    sheet.Clear();
    // Clear removed the old component, so the pointer has to be set anew.
    c = component();
    draw({100, 380}, {280, 380}); // over the end of input 1
    EXPECT_TRUE(c->Inputs[1]->Connected);
    // The pin at (260, 380) lies inside the wire, which becomes 100 to 260 and 260 to 280.
    EXPECT_EQ(wires().size(), 2u);
}

TEST_F(Wires, StubsFollowTheComponent)
{
    TestComponent* c = component();
    EXPECT_EQ(stubCount(), 3);
    for (auto* list : {&c->Inputs, &c->Outputs})
        for (int i = 0; i < int(list->size()); ++i) {
            TSegment* s = (*list)[i]->Segment;
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->Owner, c);
            // The index counts within its own list, so input 0 and output 0 both have index 0, and
            // IsInputStub tells them apart.
            EXPECT_EQ(s->PinIndex, i);
            EXPECT_EQ(s->IsInputStub, list == &c->Inputs);
            EXPECT_EQ(s->P1, (*list)[i]->Position);
        }
    c->SetSelected(true);
    // Selecting the component selects its stubs as well.
    EXPECT_TRUE(c->Inputs[0]->Segment->Selected);

    sheet.Remove(c);
    EXPECT_EQ(stubCount(), 0);
    // The stubs leave the sheet together with their owner.
    EXPECT_EQ(sheet.ObjectCount(), 0);
}

TEST_F(Wires, PinCountChangeRecreatesStubsAndKeepsConnections)
{
    TestComponent* c = component();
    draw({100, 340}, {260, 340});
    draw({440, 360}, {600, 360});
    sheet.SelectAll(false);
    c->SetSelected(true);
    // Changing the count renews the stubs without a call to RecreatePinStubs, and the new ones
    // take over the selection of the component.
    c->SetInputCount(3); // inputs now at 340, 380, 420; the output moves to 380
    EXPECT_EQ(stubCount(), 4);
    for (auto* list : {&c->Inputs, &c->Outputs})
        for (auto& pin : *list) {
            ASSERT_NE(pin->Segment, nullptr);
            EXPECT_EQ(pin->Segment->Owner, c);
            EXPECT_EQ(pin->Segment->P1, pin->Position);
            EXPECT_TRUE(pin->Segment->Selected);
        }
    // Input 0 stays at (260, 340), where its wire ends, so the connection is found again. The
    // output moved by 20 while its wire stayed at y 360, so that one is lost.
    EXPECT_TRUE(c->Inputs[0]->Connected);
    EXPECT_FALSE(c->Inputs[2]->Connected);
    EXPECT_EQ(c->Outputs[0]->Position, QPoint(440, 380));
    EXPECT_FALSE(c->Outputs[0]->Connected);

    // An unselected component keeps unselected stubs.
    c->SetSelected(false);
    sheet.RecreatePinStubs(c);
    EXPECT_FALSE(c->Inputs[0]->Segment->Selected);
    EXPECT_TRUE(c->Inputs[0]->Connected);
}

TEST_F(Wires, MirroringRecreatesStubsOnTheOtherSide)
{
    TestComponent* c = component();
    draw({100, 340}, {260, 340});
    draw({260, 200}, {260, 340}); // pin, wire and wire: a junction with dots
    ASSERT_EQ(wires(), (std::vector<Seg>{{{100, 340}, {260, 340}, false, true},
                                         {{260, 200}, {260, 340}, false, true}}));
    c->SetMirrored(true);
    // After mirroring, the tests ask for new stubs themselves, unlike after a change of the input
    // count.
    sheet.RecreatePinStubs(c);
    EXPECT_EQ(c->Inputs[0]->Segment->P1, QPoint(440, 380)); // mirrored: last input at the top
    EXPECT_FALSE(c->Inputs[0]->Connected);
    EXPECT_FALSE(c->Inputs[1]->Connected);
    // Left behind, the two wires form a plain corner.
    EXPECT_EQ(wires(), (std::vector<Seg>{{{100, 340}, {260, 340}}, {{260, 200}, {260, 340}}}));
}

TEST(WireGeometry, Orthogonal)
{
    struct Case {
        QPoint anchor, mouse, expected;
    };
    // The axis with the larger distance from the anchor wins and the other coordinate stays at the
    // anchor's. For (50, 60) the distances are 50 and 40, so the wire is horizontal. A mouse on
    // the anchor gives a zero-length wire.
    const Case cases[] = {
        {{100, 100}, {200, 140}, {200, 100}}, // mostly horizontal
        {{100, 100}, {140, 200}, {100, 200}}, // mostly vertical
        {{100, 100}, {150, 150}, {100, 150}}, // equal: vertical wins
        {{100, 100}, {50, 60}, {50, 100}},    {{100, 100}, {100, 100}, {100, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPlatine::Orthogonal(c.anchor, c.mouse), c.expected) << c.mouse.x() << "," << c.mouse.y();
}

TEST(WireGeometry, SnapToGridTiesToEven)
{
    struct Case {
        QPoint in, expected;
    };
    // The default grid is 20, and a coordinate halfway between two grid points goes to the even
    // multiple. Off the tie it is the nearest: 29 / 20 = 1.45 gives 20, and 31 / 20 = 1.55 gives
    // 40.
    const Case cases[] = {
        {{10, 30}, {0, 40}},    // 0.5 -> 0, 1.5 -> 2
        {{50, 70}, {40, 80}},   // 2.5 -> 2, 3.5 -> 4
        {{-10, -30}, {0, -40}}, // -0.5 -> 0, -1.5 -> -2
        {{9, 11}, {0, 20}},     {{29, 31}, {20, 40}}, {{20000, -20}, {20000, -20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPlatine::SnapToGrid(c.in), c.expected) << c.in.x() << "," << c.in.y();
    EXPECT_EQ(TPlatine::SnapToGrid({15, 25}, 10), QPoint(20, 20)); // 1.5 -> 2, 2.5 -> 2
}

TEST_F(Wires, DropZeroLengthKeepsStubs)
{
    component();
    // Added without normalising, so that it is DropZeroLength that removes the piece. Stubs have
    // zero length too and must be spared, or the pins would lose their segments.
    sheet.AddSegment({500, 500}, {500, 500});
    sheet.AddSegment({0, 0}, {100, 0});
    sheet.DropZeroLength();
    EXPECT_EQ(wires(), (std::vector<Seg>{{{0, 0}, {100, 0}}}));
    EXPECT_EQ(stubCount(), 3);
}

TEST_F(Wires, SelectDanglingWireSearchesFromTheEnd)
{
    component();
    draw({100, 340}, {260, 340}); // dangling at (100, 340)
    draw({440, 360}, {600, 360}); // dangling at (600, 360)
    draw({600, 360}, {600, 500}); // corner: (600, 360) no longer dangles, (600, 500) does
    // Being the last object, this piece would be met first in a search from the end; it has to be
    // dropped and not selected.
    sheet.AddSegment({700, 700}, {700, 700});
    sheet.SelectAll(false);
    ASSERT_TRUE(sheet.SelectDanglingWire());
    std::vector<Seg> selected;
    for (TBauteil* obj : sheet.Selection())
        if (auto* s = dynamic_cast<TSegment*>(obj))
            selected.push_back({s->P1, s->P2});
    // The first wire dangles as well, at (100, 340), but the search from the end reaches the last
    // one first and selects only that.
    EXPECT_EQ(selected, (std::vector<Seg>{{{600, 360}, {600, 500}}}));
    EXPECT_EQ(wires().size(), 3u); // the zero-length piece is gone

    sheet.Clear();
    TestComponent* a = component();
    a->MoveBy(200, 0); // inputs at (460, 340) and (460, 380)
    // The stubs are made again at the moved pins, so that the wire drawn below can end on one.
    sheet.RecreatePinStubs(a);
    TestComponent* b = component(); // output at (440, 360)
    (void)b;
    // Three wires lead from the output of b at (440, 360) to the first input of a at (460, 340).
    // Each end meets a pin or another wire, so nothing dangles.
    draw({440, 360}, {450, 360});
    draw({450, 360}, {450, 340});
    draw({450, 340}, {460, 340});
    sheet.SelectAll(false);
    EXPECT_FALSE(sheet.SelectDanglingWire());
}

TEST(SegmentRecord, RoundTripBytes)
{
    auto s = NewObject<TSegment>();
    s->P1 = QPoint(100, -20);
    s->P2 = QPoint(300, -20);
    s->DotAtP1 = true;
    QByteArray data;
    {
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        s->SaveToStream(w);
    }
    // Unlike the label's fixed fields, these numbers vary in length: lead byte 02 comes before one
    // signed byte, 03 before two bytes with the low one first, so 300 is 03 2c 01. The dots are
    // single bytes, 09 for set and 08 for clear.
    const QByteArray expected = QByteArray::fromHex("0200"   // Tag 0
                                                    "0264"   // 100
                                                    "02ec"   // -20
                                                    "032c01" // 300
                                                    "02ec"   // -20
                                                    "09"     // dot at P1
                                                    "08");   // no dot at P2
    EXPECT_EQ(data.toHex(), expected.toHex());

    auto back = NewObject<TSegment>();
    {
        QBuffer buf(&data);
        buf.open(QIODevice::ReadOnly);
        TReader r(buf, kFileBufferSize);
        back->LoadFromStream(r, 46);
    }
    EXPECT_EQ(back->P1, s->P1);
    EXPECT_EQ(back->P2, s->P2);
    EXPECT_TRUE(back->DotAtP1);
    EXPECT_FALSE(back->DotAtP2);
    // Owner data is not in the record, so a segment that has been read is a free wire.
    EXPECT_FALSE(back->IsStub());
}

TEST(SegmentRecord, ReversedEndsAreNormalisedWithTheirDots)
{
    // Stores P1 as (300, 0) with a dot and P2 as (100, 0) without one. Reading swaps the ends into
    // left-to-right order, and the dot has to move along with its end.
    QByteArray data = QByteArray::fromHex("0200"
                                          "032c01"
                                          "0200"
                                          "0264"
                                          "0200"
                                          "09"
                                          "08");
    auto s = NewObject<TSegment>();
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    s->LoadFromStream(r, 46);
    EXPECT_EQ(s->P1, QPoint(100, 0));
    EXPECT_EQ(s->P2, QPoint(300, 0));
    EXPECT_FALSE(s->DotAtP1);
    EXPECT_TRUE(s->DotAtP2);
}

TEST(SegmentRecord, TruncatedRecordRaises)
{
    // Tag and the first x are complete; the data stops after the lead byte of the first y, in the
    // middle of a value.
    QByteArray data = QByteArray::fromHex("0200"
                                          "0264"
                                          "02");
    auto s = NewObject<TSegment>();
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    EXPECT_THROW(s->LoadFromStream(r, 46), EStreamError);
}

TEST(SegmentShape, NewSegmentAndBounds)
{
    auto s = NewObject<TSegment>();
    EXPECT_EQ(s->P1, QPoint(0, 0));
    EXPECT_EQ(s->P2, QPoint(10, 10));
    EXPECT_EQ(s->DotRadius, 6);
    s->P1 = QPoint(100, 50);
    s->P2 = QPoint(200, 50);
    // The box extends 8 units beyond the line on each side, enough to take in a dot of radius 6 at
    // either end.
    EXPECT_EQ(s->GetBounds(), (TRect{92, 42, 208, 58}));
    s->MoveBy(10, -10);
    EXPECT_EQ(s->P1, QPoint(110, 40));
    EXPECT_EQ(s->P2, QPoint(210, 40));
    // Interior means exactly on the line and strictly between the ends: an end itself does not
    // count, nor does a point one unit beside the line.
    EXPECT_TRUE(s->ContainsInterior({150, 40}));
    EXPECT_FALSE(s->ContainsInterior({110, 40}));
    EXPECT_FALSE(s->ContainsInterior({150, 41}));
    EXPECT_FALSE(s->HitTestEnd({110, 40}, nullptr)); // free wires have no pin end
}

TEST_F(Wires, StubHitRegions)
{
    TestComponent* c = component();
    TSegment* in0 = c->Inputs[0]->Segment;   // (260, 340); body 300 .. 400
    TSegment* out0 = c->Outputs[0]->Segment; // (440, 360)
    QPoint end;
    // The region around the pin end is a square that includes its left and top edges but not the
    // right one: 10 to the left hits, 10 to the right misses. The end pointer may be null when
    // only the answer is wanted.
    EXPECT_TRUE(in0->HitTestEnd({251, 349}, &end));
    EXPECT_EQ(end, QPoint(260, 340));
    EXPECT_TRUE(in0->HitTestEnd({250, 330}, nullptr));
    EXPECT_FALSE(in0->HitTestEnd({270, 340}, nullptr));
    // Inversion region where the pin line meets the body.
    EXPECT_TRUE(in0->HitTestLine({300, 340}));
    // An input meets the body at its left edge, x 300, and an output at the right edge, x 400;
    // mirroring exchanges the two.
    EXPECT_FALSE(in0->HitTestLine({400, 340}));
    EXPECT_TRUE(out0->HitTestLine({400, 360}));
    c->SetMirrored(true);
    sheet.RecreatePinStubs(c);
    // The stubs are fetched again through the pins, because in0 and out0 point to the ones that
    // were replaced.
    EXPECT_TRUE(c->Inputs[0]->Segment->HitTestLine({400, 380}));
    EXPECT_TRUE(c->Outputs[0]->Segment->HitTestLine({300, 360}));
}

TEST(SegmentPaint, ColoursAndStubs)
{
    auto paint = [](TSegment& s) {
        QImage img(64, 64, QImage::Format_RGB32);
        // On a white ground, a pixel that was not painted reads as white, which the stub check at
        // the end relies on.
        img.fill(Qt::white);
        QPainter p(&img);
        s.PaintSymbol(p);
        return img;
    };
    auto s = NewObject<TSegment>();
    s->P1 = QPoint(10, 32);
    s->P2 = QPoint(50, 32);
    EXPECT_EQ(QColor(paint(*s).pixel(30, 32)), QColor(Qt::black));
    s->SetSelected(true);
    EXPECT_EQ(QColor(paint(*s).pixel(30, 32)), QColor(Qt::red));
    s->SetSelected(false);
    s->ShowLevels = true;
    s->LastLevel = true;
    // Not selected any more, so the red comes from the level display this time.
    EXPECT_EQ(QColor(paint(*s).pixel(30, 32)), QColor(Qt::red));
    s->DotAtP2 = true;
    // The point lies 5 below the end of the line, within the dot radius of 6.
    EXPECT_EQ(QColor(paint(*s).pixel(50, 37)), QColor(Qt::red)); // inside the dot, below the line

    TPlatine sheet;
    auto* c = sheet.AddNew<TestComponent>();
    TSegment* stub = c->Inputs[0]->Segment;
    // Moves the stub into the small picture, so that a white pixel means it paints nothing there,
    // even when selected.
    stub->P1 = stub->P2 = QPoint(32, 32);
    stub->SetSelected(true);
    EXPECT_EQ(QColor(paint(*stub).pixel(32, 32)), QColor(Qt::white));
}
