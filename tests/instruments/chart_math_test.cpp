/*
 * Pins the arithmetic behind the chart: which zoom windows are accepted, how values map to pixels
 * and back, how far apart grid lines and labels stand, and how numbers and times are written. The
 * functions tested work on the values passed in, so the tests do not depend on each other; the
 * text tests also fix the number locale for their own scope. Extended results are cast to double
 * for comparing.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "core/numtext.h"
#include "instruments/chart_math.h"
#include "instruments/chart_text.h"

namespace mx {
namespace {

TEST(ChartZoomWindow, ClampsRejectsAndWidensAsTheViewRuleSays)
{
    const TChartLimits limits;
    EXPECT_FALSE(ClampZoomWindow(5, 5, 0, 1, limits)) << "x span 0 is rejected";
    EXPECT_FALSE(ClampZoomWindow(0, 1, 0, 2e15, limits)) << "y span above 1e15 is rejected";

    EXPECT_FALSE(ClampZoomWindow(0, 10, -5e20, 5e20, limits)) << "clamped to +-1e20, still a span above 1e15";
    // With y limits of 1000 either way, the window is cut to the limits and accepted, because the
    // span left is small enough.
    auto v = ClampZoomWindow(0, 10, -5e3, 5e3, {-1e33, 1e33, -1e3, 1e3});
    ASSERT_TRUE(v);
    EXPECT_EQ(double(v->YMin), -1e3);
    EXPECT_EQ(double(v->YMax), 1e3);

    v = ClampZoomWindow(10, 0, 1, -1, limits);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, (TChartView{0, 10, -1, 1})) << "pairs are sorted";

    // The span of 0.05 is below the least allowed at this position, 1000 / 10000 = 0.1, so the
    // upper end moves to 1000.1.
    v = ClampZoomWindow(1000, 1000.05L, 0, 1, limits);
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(double(v->XMax), 1000.1) << "widened to min + |min| / 10000";

    // The zoom frame's own rule agrees with the chart's, so all parts share one view.
    auto r = RasterView(1000, 1000.05L, 0, 1);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(double(r->XMax), 1000.1);
}

TEST(ChartPixelMapping, SaturatesInsteadOfOverflowing)
{
    // A size of 101 pixels has 100 steps between first and last, so one x unit is 10 pixels. Pixel
    // rows count downwards, so the largest y lands on row 0.
    const TChartView v{0, 10, -1, 1};
    EXPECT_EQ(RasterXToPixel(v, 101, 0), 0);
    EXPECT_EQ(RasterXToPixel(v, 101, 10), 100);
    EXPECT_EQ(CurveXToPixel(v, 101, 0), -1) << "the curve mapping lies one pixel left of the grid's";
    EXPECT_EQ(CurveXToPixel(v, 101, 10), 99);
    EXPECT_EQ(RasterYToPixel(v, 101, 1), 0);
    EXPECT_EQ(RasterYToPixel(v, 101, -1), 100);
    // Values far out on either side give the same marker, so the result does not tell which side
    // was left.
    EXPECT_EQ(RasterXToPixel(v, 101, 1e30L), kPixelOutX);
    EXPECT_EQ(RasterXToPixel(v, 101, -1e30L), kPixelOutX);
    EXPECT_EQ(CurveYToPixel(v, 101, 1e30L), kPixelOutY);
    // The value axis keeps a margin: of its 125 pixels the range uses 100, from 5 to 105.
    EXPECT_EQ(ValueAxisYToPixel(v, 125, 1), 5);
    EXPECT_EQ(ValueAxisYToPixel(v, 125, -1), 105);
    // Half of the x range on 100 units at scale 2 gives 0.5 * 100 * 2 = 100.
    EXPECT_EQ(PrintX(v, 100, 2.0, 5), 100);
    EXPECT_EQ(PrintY(v, 100, 2.0, 1), 0);
    EXPECT_EQ(PrintY(v, 100, 2.0, -1e30L), kPrintMarker);
    // Pixel to data and back lands on the same pixel plus the mapping's one-pixel offset.
    EXPECT_DOUBLE_EQ(double(RasterPixelToX(v, 101, 49)), 5.0);
    EXPECT_DOUBLE_EQ(double(RasterPixelToY(v, 100, 50)), 0.0);
}

TEST(ChartGrid, TimeSpanOf600SecondsOn600Pixels)
{
    // One second per pixel, so grid steps in seconds are also distances in pixels.
    const TChartView v{0, 600, -1, 1};
    EXPECT_EQ(double(CalcGridX(v, 600, tmZeit)), 30.0) << "60 s from the ladder, halved because 60 px > 40";
    EXPECT_EQ(double(CalcTimeAxisStep(v, 600, tmZeit)), 60.0) << "labels stay at 60 s";
}

TEST(ChartGrid, StepsKeepLinesApart)
{
    struct Case {
        TChartView view;
        int size;
        TTimeMode mode;
    };
    // The spans reach from 0.01 to 1e9 in x and from 2e-6 to 2e9 in y, so a step rule that suits
    // only one order of magnitude fails.
    const Case cases[] = {
        {{0, 1, -1, 1}, 400, tmNone},         {{-1e6, 1e6, -3, 7}, 800, tmNone},
        {{0, 0.01, 0, 1}, 300, tmZeit},       {{0, 86400 * 3, 0, 1}, 700, tmZeit},
        {{5, 5.5, -1e-6, 1e-6}, 250, tmZeit}, {{0, 1e9, -1e9, 1e9}, 500, tmUhrzeit},
    };
    for (const Case& c : cases) {
        const Extended xs = CalcGridX(c.view, c.size, c.mode);
        // The distance is measured between two mapped positions, as the lines are drawn, so
        // rounding to whole pixels is included.
        const int dx =
            RasterXToPixel(c.view, c.size, c.view.XMin + xs) - RasterXToPixel(c.view, c.size, c.view.XMin);
        EXPECT_GE(dx, 5) << "x grid of span " << double(c.view.XMax - c.view.XMin);
        EXPECT_LE(dx, 500);
        const Extended ys = CalcGridY(c.view, c.size);
        const int dy = std::abs(RasterYToPixel(c.view, c.size, c.view.YMin + ys) -
                                RasterYToPixel(c.view, c.size, c.view.YMin));
        EXPECT_GE(dy, 4) << "y grid of span " << double(c.view.YMax - c.view.YMin);
        EXPECT_LE(dy, 200);
    }
}

TEST(ChartGrid, FirstGridValueIsTheFirstMultipleAtOrAboveTheMinimum)
{
    // The minimum is divided by the step, rounded up and multiplied back: 2.1 / 0.5 = 4.2 becomes
    // 5, giving 2.5. A minimum already on a multiple stays, as 2 does.
    EXPECT_EQ(double(FirstGridValue(-1.5L, 1)), -1.0);
    EXPECT_EQ(double(FirstGridValue(2, 0.5L)), 2.0);
    EXPECT_EQ(double(FirstGridValue(2.1L, 0.5L)), 2.5);
}

TEST(ChartZoomSteps, InHalvesOutGrowsByHalf)
{
    // Zooming in takes a quarter of the span off each end; zooming out adds a quarter to each. The
    // two do not cancel: a span of 20 goes to 10 and then to 15.
    Extended lo = -10, hi = 10;
    ZoomRangeIn(lo, hi);
    EXPECT_EQ(double(lo), -5.0);
    EXPECT_EQ(double(hi), 5.0);
    lo = 0;
    hi = 20;
    ZoomRangeOut(lo, hi);
    EXPECT_EQ(double(lo), -5.0);
    EXPECT_EQ(double(hi), 25.0);
}

TEST(ChartPrintSize, FromScrollPosition)
{
    // The scale is logarithmic: each 100 positions divide the size by ten, so 120 gives 10 *
    // 10^-1.2, about 0.631.
    EXPECT_DOUBLE_EQ(PrintSizeFromPosition(0), 10.0);
    EXPECT_DOUBLE_EQ(PrintSizeFromPosition(100), 1.0);
    EXPECT_NEAR(PrintSizeFromPosition(120), 0.631, 0.001);
    EXPECT_DOUBLE_EQ(PrintSizeFromPosition(200), 0.1);
}

TEST(ChartText, GeneralNumbers)
{
    ScopedNumberLocale locale(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        Extended v;
        int digits;
        const char* text;
    };
    // Four significant digits are kept, so 12346 no longer fits and becomes 1,235E04. The digits
    // value sets the least number of exponent digits: 2 gives E-07, 4 gives E-0007.
    const Case cases[] = {
        {0, 2, "0"},          {1.5L, 2, "1,5"},         {1234, 2, "1234"},   {12346, 2, "1,235E04"},
        {-0.25L, 4, "-0,25"}, {0.00001L, 4, "0,00001"}, {1e-7L, 2, "1E-07"}, {2e-7L, 4, "2E-0007"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeneralNumberText(c.v, 4, c.digits), c.text) << double(c.v);
}

TEST(ChartText, TimeAxisSwitchesToDurationsOutsideOneMinute)
{
    ScopedNumberLocale locale(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // The choice follows the visible window, not the value: from -10 to 50 the label stays in
    // plain seconds, while a window up to 120 turns 90 into 1:30.
    EXPECT_EQ(TimeAxisLabel(tmZeit, 0, -10, 50, 30), "30");
    EXPECT_EQ(TimeAxisLabel(tmZeit, 0, 0, 120, 90), "1:30");
    EXPECT_EQ(TimeAxisLabel(tmNone, 0, 0, 120, 90), "90");
    // Clock time counts from the start of the recording.
    const double start = DateTimeToDays(QDateTime(QDate(2026, 12, 10), QTime(23, 30, 0)));
    EXPECT_EQ(TimeAxisLabel(tmUhrzeit, start, 0, 100, 5), "23:30:05");
    // The start is 23:30, so 3600 s later it is 00:30 on the next day. A time before the start
    // gives an empty text.
    EXPECT_EQ(SecondsToDateText(start, 3600), "11/12/2026") << "the date moves past midnight";
    EXPECT_EQ(SecondsToDateText(start, -1), "");
    EXPECT_EQ(CursorXText(tmNone, 0, 0, 1, 0.5L), "x = 0.5");
    EXPECT_EQ(AnnotationText(tmZeit, 0, 0, 10, 2, -1), "x=2 ; y=-1");
}

} // namespace
} // namespace mx
