#include <gtest/gtest.h>

#include <QBuffer>

#include "core/colors.h"
#include "core/stream.h"
#include "panel/bars.h"
#include "panel/bt_displays.h"
#include "panel/design.h"
#include "panel/leds.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/element_records.h"
#include "panel/test_elements.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {


std::vector<int> litLeds(const TLEDBAR& bar)
{
    std::vector<int> lit;
    for (int i = 1; i <= bar.LEDAnzahl(); ++i)
        if (bar.LedOn(i))
            lit.push_back(i);
    return lit;
}

std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

class BarTest : public DisplayElementTest {
protected:
};

} // namespace

TEST_F(BarTest, LevelsPercentagesAndTargets)
{
    TLEDBAR bar;
    bar.SetLEDDecay(0); // both directions jump
    const struct {
        double wert;
        int percent;
        int target;
        std::vector<int> lit;
    } cases[] = {{55, 55, 5, range(5, 10)}, {100, 100, 1, range(1, 10)}, {-20, 0, 11, {}},
                 {12.5, 12, 9, range(9, 10)}, {37.5, 38, 7, range(7, 10)}};
    bar.SetLEDPeakHold(false);
    for (const auto& c : cases) {
        bar.SetWert(c.wert);
        EXPECT_EQ(bar.LEDProzent(), c.percent) << c.wert;
        EXPECT_EQ(bar.TargetIndex(), c.target) << c.wert;
        EXPECT_EQ(litLeds(bar), c.lit) << c.wert;
    }
    bar.SetLEDAnzahl(2);
    EXPECT_EQ(bar.LEDAnzahl(), 3);
    bar.SetLEDAnzahl(80);
    EXPECT_EQ(bar.LEDAnzahl(), 50);

    // An empty range from a stream shows the bar at its start.
    bar.Von = bar.Bis = 5;
    bar.SetWert(7);
    EXPECT_EQ(bar.LEDProzent(), 0);
}

TEST_F(BarTest, RiseAtOnceFallStepwiseAndPeakHold)
{
    TLEDBAR bar;
    bar.SetLEDPeakHold(false);
    bar.SetWert(0);
    for (int i = 0; i < 20; ++i)
        bar.FallTick();
    EXPECT_TRUE(litLeds(bar).empty());
    bar.SetWert(100); // attack 0: at once
    EXPECT_EQ(litLeds(bar).size(), 10u);
    bar.SetWert(0); // decay 50: one LED per tick at least, a tenth of the distance
    EXPECT_EQ(litLeds(bar).size(), 10u);
    std::vector<int> current;
    for (int i = 0; i < 12; ++i) {
        bar.FallTick();
        current.push_back(bar.CurrentIndex());
    }
    EXPECT_EQ(current, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 11}));

    // A 50-LED bar falls by a tenth of the remaining distance.
    TLEDBAR big;
    big.SetLEDAnzahl(50);
    big.SetLEDDecay(0);
    big.SetWert(100);
    big.SetLEDDecay(50);
    big.SetWert(0);
    big.FallTick();
    EXPECT_EQ(big.CurrentIndex(), 1 + 5);

    TLEDBAR peak;
    peak.SetLEDDecay(0);
    peak.SetWert(0);
    peak.SetLEDDecay(50);
    peak.SetWert(80); // target 3: rise at once
    EXPECT_EQ(peak.PeakIndex(), 3);
    peak.SetWert(0);
    for (int i = 0; i < 20; ++i)
        peak.FallTick();
    EXPECT_EQ(litLeds(peak), (std::vector<int>{3}));
    peak.SetWert(50); // a smaller rise to 6 moves the peak
    EXPECT_EQ(peak.PeakIndex(), 6);
    EXPECT_EQ(litLeds(peak), range(6, 10));

    TLEDBAR dot;
    dot.SetLEDModus(Punkt);
    dot.SetLEDDecay(0);
    dot.SetWert(80);
    dot.SetWert(55);
    EXPECT_EQ(litLeds(dot), (std::vector<int>{5})); // never the peak
    dot.SetWert(0);
    EXPECT_TRUE(litLeds(dot).empty());
}

TEST_F(BarTest, LedsArePaintedInTheirZoneColours)
{
    auto* bar = static_cast<TLEDBAR*>(d.AddElement("TLEDBAR"));
    bar->setGeometry(10, 10, 20, 200);
    bar->Shape = 1; // rectangles across the whole width
    bar->SetLEDDecay(0);
    bar->SetWert(55);
    EXPECT_EQ(bar->LedColour(10), 0x00FF80u); // q = 0: colour 1
    EXPECT_EQ(bar->LedColour(5), 0x00FFFFu);  // q = 50: colour 2
    EXPECT_EQ(bar->LedColour(1), 0x0000FFu);  // q = 90: colour 4
    const QImage img = bar->grab().toImage();
    const auto centre = [&](int i) { return img.pixelColor(bar->LedRect(i).center()); };
    EXPECT_EQ(centre(10), WinColor(0x00FF80));
    EXPECT_EQ(centre(5), WinColor(0x00FFFF));
    EXPECT_EQ(centre(4), WinColor(kLedGrey));
    // LED 1 at the 100 % end (top), centred with the gap between LEDs.
    EXPECT_LT(bar->LedRect(1).top(), bar->LedRect(10).top());
    EXPECT_EQ(bar->LedRect(2).top() - bar->LedRect(1).bottom() - 1, bar->Gap);
}

TEST_F(BarTest, LedBarRecordsAndOlderForm)
{
    auto* bar = static_cast<TLEDBAR*>(d.AddElement("TLEDBAR"));
    bar->Shape = 2;
    bar->Gap = 4;
    bar->SetLEDAnzahl(12);
    bar->Von = -10;
    bar->Bis = 10;
    bar->Limit[1] = 70;
    auto* copy = static_cast<TLEDBAR*>(d.AddElement("TLEDBAR"));
    const QByteArray bytes = SaveElementBytes(*bar);
    LoadElementBytes(*copy, bytes);
    EXPECT_EQ(SaveElementBytes(*copy), bytes);
    EXPECT_EQ(copy->LEDAnzahl(), 12);
    EXPECT_EQ(copy->Bis, 10.0);
    // The last 19 bytes: orientation, reserved, Von, Bis, gap.
    EXPECT_EQ(bytes.right(2), QByteArray("\x04\x00", 2));
    EXPECT_EQ(bytes.right(8 + 2), QByteArray("\x00\x00\x00\x00\x00\x00\x24\x40\x04\x00", 10));

    // Version 39 has no gap: a triangle becomes a rectangle with gap 0.
    QByteArray v39 = OldBaseRecord("LED-Bar");
    const int own = 16 + 6 + 1 + 2 + 1 + 1 + 2 + 2 + 1 + 2 + 16 + 2;
    v39 += bytes.right(own).left(own - 2);
    LoadElementBytes(*copy, v39, 39);
    EXPECT_EQ(copy->Shape, 1);
    EXPECT_EQ(copy->Gap, 0);

    QByteArray bad = bytes;
    bad[bytes.size() - own + 22] = char(9); // shape 9
    EXPECT_THROW(LoadElementBytes(*copy, bad), EStreamError);
}

TEST_F(BarTest, LightBarCoordinatesResizeAndRecord)
{
    auto* bar = static_cast<TLeuchtbalken*>(d.AddElement("TLeuchtbalken"));
    bar->resize(16, 160);
    bar->grab(); // delivers the pending resize
    EXPECT_EQ(bar->height(), 161);
    const int f = bar->FrameWidth();
    EXPECT_EQ(bar->Coordinate(100), f + 1);
    EXPECT_EQ(bar->Coordinate(0), f + 1 + (161 - 2 * f - 2));
    bar->SetLEDDecay(0);
    bar->SetWert(50);
    EXPECT_EQ(bar->CurrentCoordinate(), f + 1 + int((161 - 2 * f - 2) * 0.5));
    bar->SetLEDDecay(50);
    const int at50 = bar->CurrentCoordinate();
    bar->SetWert(0);
    EXPECT_EQ(bar->CurrentCoordinate(), at50); // falls by the timer
    bar->FallTick();
    EXPECT_EQ(bar->CurrentCoordinate(), at50 + std::max(1, (bar->TargetCoordinate() - at50) / 10));

    // The lit part is green at the bottom, grey above.
    bar->SetLEDDecay(0);
    bar->SetWert(30);
    const QImage img = bar->grab().toImage();
    EXPECT_EQ(img.pixelColor(8, bar->Coordinate(10) + 2), WinColor(0x00FF80));
    EXPECT_EQ(img.pixelColor(8, bar->Coordinate(80) + 2), WinColor(kLedGrey));

    auto* copy = static_cast<TLeuchtbalken*>(d.AddElement("TLeuchtbalken"));
    bar->SetLEDAttack(3);
    bar->SetLEDOrientation(LBrechts);
    const QByteArray bytes = SaveElementBytes(*bar);
    LoadElementBytes(*copy, bytes);
    EXPECT_EQ(copy->LEDAttack(), 3);
    EXPECT_EQ(copy->LEDOrientation(), LBrechts);
    EXPECT_EQ(SaveElementBytes(*copy), bytes);
}

TEST_F(BarTest, ComponentsClearTheBarAtRunStartAndPassChanges)
{
    auto owned = NewObject<TBTLedBar>();
    TBTLedBar* c = owned.get();
    c->SetNumber(1);
    BindFrontElement(d, *c);
    auto* bar = dynamic_cast<TLEDBAR*>(c->Bar());
    ASSERT_NE(bar, nullptr);
    bar->SetWert(100);
    bar->FallTick(); // a new bar stands at the top until a tick shows it
    EXPECT_EQ(litLeds(*bar).size(), 10u);
    StepRunner run(*c);
    run.Reset(); // empty at once, the peak out of the bar
    EXPECT_TRUE(litLeds(*bar).empty());
    EXPECT_EQ(bar->LEDDecay(), 50);
    EXPECT_TRUE(bar->LEDPeakHold());
    run.Set(0, 55);
    run.Step();
    EXPECT_EQ(bar->LEDProzent(), 55);
    bar->SetWert(0); // behind the component's back
    run.Step();
    EXPECT_EQ(bar->LEDProzent(), 0); // an unchanged input passes nothing

    auto light = NewObject<TBTLeuchtbalken>();
    light->SetNumber(1);
    BindFrontElement(d, *light);
    EXPECT_EQ(std::string(light->Bar()->ClassName()), "TLeuchtbalken");
    EXPECT_EQ(light->Designator(), "LE1");
    UnbindElement(*bar);
    UnbindElement(*dynamic_cast<TFP_Element*>(light->Bar()));
}
