#include <gtest/gtest.h>

#include <cmath>

#include <QCoreApplication>
#include <QMouseEvent>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "panel/bt_displays.h"
#include "panel/design.h"
#include "panel/element_records.h"
#include "panel/meter.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "panel/test_elements.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr double kPi = 3.14159265358979323846;

class MeterTest : public DisplayElementTest {
protected:
    TMeter* meter()
    {
        auto* m = static_cast<TMeter*>(d.AddElement("TMeter"));
        m->grab(); // the first full paint ends the busy state
        return m;
    }
};

} // namespace

TEST_F(MeterTest, ValueToAngle)
{
    const struct {
        double links, rechts;
        int characteristic;
        double value, stored, angle;
    } cases[] = {
        {0, 100, 0, 50, 50, kPi},
        {0, 100, 0, 150, 100, 3 * kPi / 4},
        {0, 100, 0, -5, 0, 5 * kPi / 4},
        {100, 0, 0, 25, 25, 3 * kPi / 4 + 0.25 * kPi / 2},
        {100, 0, 1, 25, 25, 3 * kPi / 4 + 0.25 * kPi / 2}, // no characteristic on a falling range
        {0, 100, 1, 10, 10, 5 * kPi / 4 - std::log10(1.9) * kPi / 2},
        {0, 100, 2, 10, 10, 3 * kPi / 4 + std::log10(9 * 0.9 + 1) * kPi / 2},
    };
    for (const auto& c : cases) {
        TMeter m;
        m.SetMLinks(-1000); // so that both ends can be set in either order
        m.SetMRechts(c.rechts);
        m.SetMLinks(c.links);
        m.Characteristic = c.characteristic;
        m.SetMWert(c.value);
        EXPECT_EQ(m.MWert(), c.stored) << c.value;
        EXPECT_NEAR(m.TargetAngle(), c.angle, 1e-12) << c.value;
    }

    // An end equal to the other is refused; in the right order the range moves.
    TMeter r;
    r.SetMLinks(100);
    EXPECT_EQ(r.MLinks(), 0);
    r.SetMRechts(200);
    r.SetMLinks(100);
    EXPECT_EQ(r.MLinks(), 100);
    r.SetMSkalenteile(150);
    EXPECT_EQ(r.MSkalenteile(), 100);
}

TEST_F(MeterTest, TicksAndDialGeometry)
{
    TMeter m;
    const auto longs = m.LongTicks();
    ASSERT_EQ(m.TickAngles().size(), 21u);
    std::vector<int> longIndex;
    for (std::size_t i = 0; i < longs.size(); ++i)
        if (longs[i])
            longIndex.push_back(int(i));
    EXPECT_EQ(longIndex, (std::vector<int>{0, 5, 10, 15, 20}));
    EXPECT_NEAR(m.TickAngles().front(), 5 * kPi / 4, 1e-12);
    EXPECT_NEAR(m.TickAngles().back(), 3 * kPi / 4, 1e-12);

    // Log scale: mirrored on types 2..5.
    m.ScaleKind = 1;
    m.SetMSkalenteile(10);
    m.DialType = 0;
    EXPECT_NEAR(m.TickAngles()[1], 5 * kPi / 4 - std::log10(1.9) * kPi / 2, 1e-12);
    m.DialType = 3;
    EXPECT_NEAR(m.TickAngles()[1], 3 * kPi / 4 + std::log10(1.9) * kPi / 2, 1e-12);

    // No divisions: no ticks, no division by zero.
    m.SetMSkalenteile(0);
    EXPECT_TRUE(m.TickAngles().empty());

    // Type 0 at pi: the tip straight above the pivot.
    m.DialType = 0;
    m.resize(160, 96);
    const QSize s = m.MovementSize();
    EXPECT_EQ(m.Pivot(), QPoint(s.width() / 2, s.height() + s.height() / 2));
    const QPoint up = m.Tip(kPi);
    EXPECT_EQ(up.x(), m.Pivot().x());
    EXPECT_EQ(up.y(), m.Pivot().y() - int(s.height() + s.height() / 5.6));
    EXPECT_LT(m.Tip(5 * kPi / 4).x(), up.x()); // start end on the left
    // Text items of type 0: the unit centred at 12H/20 with height -H/6, the right value against the right.
    const auto items = m.TextItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].text, "mA");
    EXPECT_EQ(items[0].fontHeight, -(s.height() / 6));
    EXPECT_EQ(items[0].topLeft.y(), 12 * s.height() / 20);
    EXPECT_EQ(items[1].text, "0");
    EXPECT_EQ(items[1].topLeft, QPoint(s.width() / 13, 12 * s.height() / 14));
    EXPECT_EQ(items[2].text, "100");
    EXPECT_LT(items[2].topLeft.x(), s.width() - s.width() / 13);
    // Quarter dial with its pivot bottom left: the pointer points up-right at the middle.
    m.DialType = 4;
    const QPoint q = m.Tip(kPi);
    EXPECT_GT(q.x(), m.Pivot().x());
    EXPECT_LT(q.y(), m.Pivot().y());
    EXPECT_EQ(m.AspectRatio(), 1.0L);
    m.DialType = 2;
    EXPECT_EQ(m.AspectRatio(), -1.0L);
}

TEST_F(MeterTest, PointerIsPaintedWhereTheValueSays)
{
    TMeter* m = meter();
    m->SetMTraegheit(0);
    m->SetMWert(50);
    const QImage img = m->grab().toImage();
    const QPoint offset(m->FrameWidth(), m->FrameWidth());
    const QPoint tip = m->Tip(kPi);
    const QColor red(255, 0, 0);
    // A point on the needle halfway between the tip and the dial's lower edge.
    const int y = (tip.y() + m->MovementSize().height()) / 2;
    EXPECT_EQ(img.pixelColor(offset + QPoint(tip.x(), y)), red);
    EXPECT_NE(img.pixelColor(offset + QPoint(tip.x() - 15, y)), red);

    // A value change redraws the pointer only when its tip moves.
    const int draws = m->PointerDraws;
    m->SetMWert(50.0000001);
    EXPECT_EQ(m->PointerDraws, draws);
    m->SetMWert(0);
    EXPECT_EQ(m->PointerDraws, draws + 1);
    const QImage left = m->grab().toImage();
    EXPECT_NE(left.pixelColor(offset + QPoint(tip.x(), y)), red);

    // Scale kind 3: no arcs or ticks, the unit text stays.
    m->ScaleKind = 3;
    m->InvalidateDial();
    const QImage bare = m->grab().toImage();
    const QPoint tick = offset + m->ScalePoint(m->MovementSize().height() + m->MovementSize().height() / 8, kPi);
    EXPECT_NE(bare.pixelColor(tick), QColor(0, 0, 0));
}

TEST_F(MeterTest, InertiaStepsAndOvershoot)
{
    TMeter* m = meter();
    m->SetMTraegheit(0);
    m->SetMWert(0);
    const double start = m->CurrentAngle();
    m->InertiaTick(); // nothing with inertia 0
    EXPECT_EQ(m->CurrentAngle(), start);

    m->SetMTraegheit(4);
    m->SetMWert(10); // a small difference: 5d/(3I) per tick
    const double d = m->TargetAngle() - start;
    m->InertiaTick();
    EXPECT_NEAR(m->CurrentAngle() - start, 5 * d / 12, 1e-12);

    TMeter* big = meter();
    big->SetMTraegheit(4);
    big->SetMWert(100); // a large difference: 5d/(6I)
    const double bd = big->TargetAngle() - big->CurrentAngle();
    ASSERT_GE(std::fabs(bd), 0.6);
    const double b0 = big->CurrentAngle();
    big->InertiaTick();
    EXPECT_NEAR(big->CurrentAngle() - b0, 5 * bd / 24, 1e-12);

    // Inertia 1 overshoots and swings back; 2 approaches from one side.
    for (int inertia : {1, 2}) {
        TMeter* s = meter();
        s->SetMTraegheit(inertia);
        s->SetMWert(10);
        const double target = s->TargetAngle();
        bool overshot = false;
        for (int i = 0; i < 40; ++i) {
            s->InertiaTick();
            overshot |= s->CurrentAngle() < target - 1e-9;
        }
        EXPECT_EQ(overshot, inertia == 1) << inertia;
        EXPECT_NEAR(s->CurrentAngle(), target, 1e-3) << inertia;
    }
}

TEST_F(MeterTest, RecordsRoundTripCutTheCaptionAndReadVersionTwo)
{
    TMeter* m = meter();
    m->SetMRechts(200);
    m->SetMLinks(100);
    m->SetMEinheit("V");
    m->SetCaption("A caption longer than twenty");
    m->DialType = 5;
    m->ScaleKind = 2;
    m->SetFarbStil(schwarz);
    m->resize(120, 120);
    const QByteArray own = OwnRecordPart(*m);
    // MLinks 100.0, MRechts 200.0, unit, caption cut to 20, inertia 20, divisions 20, 1, 5, style, width.
    EXPECT_EQ(own.left(16), QByteArray("\x00\x00\x00\x00\x00\x00\x59\x40\x00\x00\x00\x00\x00\x00\x69\x40", 16));
    EXPECT_EQ(own.mid(16, 2), QByteArray("\x01V", 2));
    EXPECT_EQ(own.mid(16 + 256, 21), QByteArray("\x14" "A caption longer tha", 21));
    EXPECT_EQ(own.mid(16 + 256 + 21, 11), QByteArray("\x14\x00\x14\x00\x01\x00\x05\x00\x00\x78\x00", 11));

    auto* copy = static_cast<TMeter*>(d.AddElement("TMeter"));
    LoadElementBytes(*copy, SaveElementBytes(*m));
    EXPECT_EQ(copy->MLinks(), 100);
    EXPECT_EQ(copy->MRechts(), 200);
    EXPECT_EQ(copy->Caption(), "A caption longer tha");
    EXPECT_EQ(copy->DialType, 5);
    EXPECT_EQ(copy->size(), QSize(120, 120));
    EXPECT_EQ(SaveElementBytes(*copy), SaveElementBytes(*m));

    // Version 2: no colours or types; the style's colours, the default type, the height from 5/3.
    QByteArray v2 = OldBaseRecord("Meter", 2);
    v2 += own.left(16 + 256 + 21 + 8) + QByteArray("\x02\xA0\x00", 3); // style gelb, width 160
    TMeter old;
    LoadElementBytes(old, v2, 2);
    EXPECT_EQ(old.FarbStil(), gelb);
    EXPECT_EQ(old.PointerColour, 0x0000FFu);
    EXPECT_EQ(old.DialType, 0);
    EXPECT_EQ(old.size(), QSize(160, 96));

    QByteArray bad = SaveElementBytes(*m);
    bad[bad.size() - own.size() + 16 + 256 + 21 + 8] = char(7); // style 7
    EXPECT_THROW(LoadElementBytes(old, bad), EStreamError);
}

// A double click on a meter's frame (frame 3 px on each side): a page that gives it the arc dial (ratio 5:3)
// fits the inner area to it, 60 high gives round(54 * 5 / 3) + 6 = 96 wide; a page left without a change,
// with OK or Cancel, leaves the size as it was, even a size off the ratio.
TEST_F(MeterTest, DoubleClickKeepsTheRatioOfTheInnerArea)
{
    struct Case {
        const char* what;
        int type;          // the dial type before
        int chosen;        // the type chosen on the page, -1: nothing changed
        int result;        // how the page is left
        int width, height; // after
    };
    const Case cases[] = {
        {"the arc dial chosen, OK", 1, 0, kPropOk, 96, 60},
        {"the arc dial chosen, Abbrechen", 1, 0, kPropCancel, 150, 60},
        {"nothing changed, OK", 0, -1, kPropOk, 150, 60},
        {"nothing changed, Abbrechen", 0, -1, kPropCancel, 150, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropPageServices services = GetPropPageServices();
        const PropPageServices previous = services;
        services.showPage = [&c](TPropPage& page) {
            for (auto& row : page.RowList)
                if (row->Kind() == TPropKind::ImageCombo && c.chosen >= 0)
                    static_cast<TImageComboProp&>(*row).ItemIndex = c.chosen;
            return c.result;
        };
        SetPropPageServices(services);
        TDesign design;
        design.resize(400, 300);
        auto* meter = static_cast<TMeter*>(design.AddElement("TMeter"));
        meter->grab();
        meter->DialType = c.type;
        meter->BorderWidth = 0;
        meter->BevelInner = bvNone;
        meter->BevelOuter = bvRaised;
        meter->BevelWidth = 3;
        meter->setGeometry(20, 20, 150, 60);
        design.SelectElement(design.IndexOfElement(meter));
        TSizer* frame = design.FrameOf(meter);
        ASSERT_NE(frame, nullptr);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(30, 30), frame->mapToGlobal(QPointF(30, 30)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(frame, &dbl);
        SetPropPageServices(previous);
        EXPECT_EQ(meter->size(), QSize(c.width, c.height));
        EXPECT_EQ(frame->size(), QSize(c.width + 12, c.height + 12));
    }
}

// A record with its height reads back at the size it was saved at, whatever the ratio: the Part's size
// 160 x 96, the size the frame keeps for 96 high (157 x 96), and sizes off the ratio; saved again, the same
// bytes.
TEST_F(MeterTest, ARecordReadBackKeepsItsSize)
{
    for (const QSize size : {QSize(160, 96), QSize(157, 96), QSize(150, 60), QSize(100, 120)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        TMeter* m = meter();
        m->resize(size);
        const QByteArray bytes = SaveElementBytes(*m);
        auto* back = static_cast<TMeter*>(d.AddElement("TMeter"));
        LoadElementBytes(*back, bytes);
        EXPECT_EQ(back->size(), size);
        EXPECT_EQ(SaveElementBytes(*back), bytes);
    }
}

// An old record stores only the colour style; painting and saving keep the style's dial, scale and pointer.
TEST_F(MeterTest, VersionTwoStyleColoursSurvivePaintingAndSaving)
{
    const struct {
        char style;
        TColor background, scale, pointer;
    } cases[] = {{0, 0x000000, 0xFFFFFF, 0x808000}, {2, 0xE1FFFF, 0x808000, 0x0000FF}};
    for (const auto& c : cases) {
        // MLinks 0, MRechts 100, unit "mA", no caption, inertia 20, 20 divisions, first long 1, step 5, the
        // style, width 160.
        QByteArray own(8, '\0');
        own += QByteArray::fromHex("0000000000005940");
        own += QByteArray("\x02mA", 3) + QByteArray(253, '\0');
        own += QByteArray(21, '\0');
        own += QByteArray::fromHex("140014000100050000A000");
        own[8 + 8 + 256 + 21 + 8] = c.style;
        auto* m = static_cast<TMeter*>(d.AddElement("TMeter"));
        LoadElementBytes(*m, OldBaseRecord("", 2) + own, 2);

        auto check = [&c](TMeter& meter, const char* stage) {
            const QImage img = meter.grab().toImage();
            const int f = meter.FrameWidth();
            const QColor bg = img.pixelColor(f + 1, f + 1);
            const QColor want = WinColor(c.background);
            EXPECT_LE(std::abs(bg.red() - want.red()) + std::abs(bg.green() - want.green()) +
                          std::abs(bg.blue() - want.blue()),
                      3)
                << stage << " style " << int(c.style) << ": dial " << bg.name().toStdString();
            const int h = meter.MovementSize().height();
            EXPECT_EQ(img.pixelColor(QPoint(f, f) + meter.ScalePoint(h + h / 8, kPi)), WinColor(c.scale))
                << stage << " style " << int(c.style) << ": scale";
            EXPECT_EQ(meter.DialBackground, c.background) << stage;
            EXPECT_EQ(meter.ScaleColour, c.scale) << stage;
            EXPECT_EQ(meter.PointerColour, c.pointer) << stage;
        };
        check(*m, "loaded");
        check(*m, "painted again");

        // The current record stores the colours: scale, pointer, (mirror,) background.
        const QByteArray colours = OwnRecordPart(*m).mid(8 + 8 + 256 + 21 + 8 + 1 + 2, 16);
        auto le = [](TColor v) {
            return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF) + char((v >> 16) & 0xFF) + char(0);
        };
        EXPECT_EQ(colours.left(8), le(c.scale) + le(c.pointer));
        EXPECT_EQ(colours.mid(12, 4), le(c.background));
        auto* back = static_cast<TMeter*>(d.AddElement("TMeter"));
        LoadElementBytes(*back, SaveElementBytes(*m));
        check(*back, "reloaded");
    }
}

TEST_F(MeterTest, ComponentPassesTheValueOnce)
{
    auto c = NewObject<TBTZeiger>();
    c->SetNumber(1);
    BindFrontElement(d, *c);
    ASSERT_NE(c->Meter(), nullptr);
    EXPECT_EQ(c->Designator(), "M1");
    StepRunner run(*c);
    run.Set(0, 3.0L);
    run.Reset();
    EXPECT_NEAR(c->Meter()->TargetAngle(), 5 * kPi / 4, 1e-12); // the pointer goes to the start end
    run.Step(5);
    EXPECT_EQ(c->Passes, 1);
    EXPECT_EQ(c->Meter()->MWert(), 3.0);
    run.Set(0, 4.0L);
    run.Step();
    EXPECT_EQ(c->Passes, 2);
    UnbindElement(*c->Meter());
}
