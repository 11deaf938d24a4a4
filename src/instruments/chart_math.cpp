/*
 * Turns a view window in data units into pixel positions for screen and paper, and picks round
 * step widths for grid lines and axis labels. A view comes from ClampZoomWindow or RasterView,
 * whose span check keeps the divisions in the mappings away from zero. The step functions start
 * from a power of ten and measure a candidate step by sending it through a pixel mapping, so the
 * spacing is judged in real pixels. Nothing is kept between calls; results that do not fit an int
 * come back as marker numbers a caller can compare against.
 */
#include "instruments/chart_math.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/rounding.h"

namespace mx {

namespace {

constexpr Extended kScreenRange = 2147482647.0L;
constexpr Extended kPrintRange = 2147483647.0L;

// The range test is negated so that NaN, which fails both comparisons, also ends in `out` instead
// of reaching the cast to int.
int roundSaturated(Extended u, int out)
{
    if (!(u > -kScreenRange && u < kScreenRange))
        return out;
    return static_cast<int>(RoundEven(u));
}

int truncPrint(Extended u)
{
    if (!(u > -kPrintRange && u < kPrintRange))
        return kPrintMarker;
    return static_cast<int>(TruncInt(u));
}

// NaN fails both comparisons and is rejected too. The sign is dropped, so only the size of the
// span counts.
bool spanAcceptable(Extended span)
{
    const Extended a = std::fabs(span);
    return a >= 1e-15L && a <= 1e15L;
}

// Step search loops run a bounded number of times whatever the input.
constexpr int kMaxDecades = 40;

// "÷10 until step < span, else ×10 until step > span" (the raster's x rule in tmNone and its y rule).
Extended decadeAround(Extended span)
{
    // A span of 12.7 goes 1, 10, 100 and stops at 100; a span of 0.5 stops at 0.1. This is only a
    // start value, which the refine functions then correct by its width in pixels.
    Extended step = 1;
    if (1 >= span) {
        for (int i = 0; i < kMaxDecades && !(step < span); ++i)
            step /= 10;
    } else {
        for (int i = 0; i < kMaxDecades && !(step > span); ++i)
            step *= 10;
    }
    return step;
}

// `d` gives a step's width in pixels. The band from 50 to 500 spans a full factor of ten, so a
// move by ten lands in it instead of jumping over it; the pass limit ends the search where a tiny
// chart never reaches it.
template <class Distance> Extended refineX(Extended step, Distance d)
{
    for (int pass = 0; pass < 21 && (d(step) < 50 || d(step) > 500); ++pass) {
        if (d(step) < 50)
            step *= 10;
        else if (d(step) > 500)
            step /= 10;
    }
    return step;
}

template <class Distance> Extended refineY(Extended step, Distance d)
{
    for (int pass = 0; pass < 21 && (d(step) < 21 || d(step) > 199); ++pass) {
        if (d(step) < 20)
            step *= 10;
        else if (d(step) > 200)
            step /= 10;
    }
    // From 157 pixels the division by 5 leaves about 31, which stays. A step of 80 pixels skips it
    // and is halved to 40.
    if (d(step) > 100)
        step /= 5;
    if (d(step) > 40)
        step /= 2;
    return step;
}

constexpr Extended kTimeLadder[] = {2,        5,        10,       30,       60,      120,     300,
                                    600,      1800,     3600,     7200,     21600,   43200,   86400,
                                    172800,   432000,   864000,   1728000,  2592000, 4320000, 8640000,
                                    17280000, 43200000, 86400000, 172800000};

// The x step rule shared by the grid and the time axis; `finalHalving` is the grid's last "d > 40 → ÷2".
template <class Distance> Extended xStep(Extended span, TTimeMode mode, Distance d, bool grid)
{
    if (mode == tmNone) {
        Extended step = refineX(decadeAround(span), d);
        // Brings the 50 to 500 pixels down to about 40 to 100: 480 becomes 96 and then 48, while
        // 150 becomes 75.
        if (d(step) > 200)
            step /= 5;
        if (d(step) > 80)
            step /= 2;
        return step;
    }
    Extended step = 1;
    if (1 >= std::fabs(span)) {
        for (int i = 0; i < kMaxDecades && !(step < span); ++i)
            step /= 10;
        step = refineX(step, d);
        if (d(step) > 250)
            step /= 5;
        if (d(step) > 100)
            step /= 2;
        return step;
    }
    if (d(step) > 500)
        step /= 10;
    if (d(step) > 250)
        step /= 5;
    if (d(step) > 100)
        step /= 2;
    // The first rung at least 50 pixels wide stays, because later rungs are taken only while the
    // distance is below 50. With 3600 s on 601 pixels, 120 s is 20 pixels and 300 s is 50, so the
    // step is 300 s.
    for (Extended rung : kTimeLadder)
        if (d(step) < 50)
            step = rung;
    // In the example above the grid goes on to 150 s, so a label stands on every second grid line.
    if (grid && d(step) > 40)
        step /= 2;
    return step;
}

} // namespace

std::optional<TChartView> ClampZoomWindow(Extended xMin, Extended xMax, Extended yMin, Extended yMax,
                                          const TChartLimits& limits)
{
    yMax = std::min<Extended>(yMax, limits.YMax);
    yMin = std::max<Extended>(yMin, limits.YMin);
    xMax = std::min<Extended>(xMax, limits.XMax);
    xMin = std::max<Extended>(xMin, limits.XMin);
    if (xMin > xMax)
        std::swap(xMin, xMax);
    if (yMin > yMax)
        std::swap(yMin, yMax);
    // Tested before the widening below, so a window of zero width is rejected rather than widened.
    // NaN bounds end here as well.
    if (!spanAcceptable(xMax - xMin) || !spanAcceptable(yMax - yMin))
        return std::nullopt;
    // Keeps the span from being tiny next to the values themselves: 20000 to 20001 becomes 20000
    // to 20002.
    xMax = std::max(xMax, xMin + std::fabs(xMin) / 10000);
    yMax = std::max(yMax, yMin + std::fabs(yMin) / 10000);
    return TChartView{xMin, xMax, yMin, yMax};
}

std::optional<TChartView> RasterView(Extended x1, Extended x2, Extended y1, Extended y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (!spanAcceptable(x2 - x1) || !spanAcceptable(y2 - y1))
        return std::nullopt;
    TChartView v{x1, x2, y1, y2};
    v.XMax = std::max(v.XMax, v.XMin + std::fabs(v.XMin) / 10000);
    v.YMax = std::max(v.YMax, v.YMin + std::fabs(v.YMin) / 10000);
    return v;
}

int RasterXToPixel(const TChartView& v, int w, Extended x)
{
    // XMin lands on pixel 0 and XMax on w - 1. The marker is returned without the shift by one, so
    // comparing the result with kPixelOutX works.
    const Extended u = Extended(w - 1) / (v.XMax - v.XMin) * (x - v.XMin) + 1;
    const int p = roundSaturated(u, kPixelOutX);
    return p == kPixelOutX ? p : p - 1;
}

int RasterYToPixel(const TChartView& v, int h, Extended y)
{
    const Extended u = Extended(h - 1) - Extended(h - 1) / (v.YMax - v.YMin) * (y - v.YMin);
    return roundSaturated(u, kPixelOutY);
}

Extended RasterPixelToX(const TChartView& v, int w, int px)
{
    // Counterpart of CurveXToPixel rather than of RasterXToPixel: pixel -1 gives XMin and pixel w
    // - 2 gives XMax. It needs w above 1.
    return v.XMin + (v.XMax - v.XMin) * Extended(px + 1) / Extended(w - 1);
}

Extended RasterPixelToY(const TChartView& v, int h, int py)
{
    return v.YMin - (v.YMax - v.YMin) * Extended(py - h) / Extended(h);
}

int CurveXToPixel(const TChartView& v, int w, Extended x)
{
    // Without the + 1 of RasterXToPixel a value sits one pixel further left: XMin gives -1.
    const Extended u = (x - v.XMin) * Extended(w - 1) / (v.XMax - v.XMin);
    const int p = roundSaturated(u, kPixelOutX);
    return p == kPixelOutX ? p : p - 1;
}

int CurveYToPixel(const TChartView& v, int h, Extended y)
{
    const Extended u = Extended(h - 1) - (y - v.YMin) * Extended(h - 1) / (v.YMax - v.YMin);
    return roundSaturated(u, kPixelOutY);
}

int ValueAxisYToPixel(const TChartView& v, int h, Extended y)
{
    // Leaves 5 pixels above YMax and 20 below YMin: for h = 225, YMax is at 5 and YMin at 205.
    const Extended u = Extended(h - 25) - (y - v.YMin) * Extended(h - 25) / (v.YMax - v.YMin) + 5;
    return roundSaturated(u, kPixelOutY);
}

int PrintX(const TChartView& v, int w, double s, Extended x)
{
    return truncPrint((x - v.XMin) * Extended(w) * s / (v.XMax - v.XMin));
}

int PrintY(const TChartView& v, int h, double s, Extended y)
{
    return truncPrint(Extended(h) * s - (y - v.YMin) * Extended(h) * s / (v.YMax - v.YMin));
}

int PrintAxisY(const TChartView& v, int h, double s, Extended y)
{
    return truncPrint(Extended(h - 25) * s - (y - v.YMin) * Extended(h - 25) * s / (v.YMax - v.YMin));
}

Extended FirstGridValue(Extended m, Extended s)
{
    // Rounding may land below m, which one more step makes good: m = 1.2 with s = 1 gives 1, then
    // 2. For m = -1.2 with s = 0.5 it gives -1 at once.
    Extended v = Extended(RoundEven(m / s)) * s;
    if (v < m)
        v += s;
    return v;
}

Extended CalcGridX(const TChartView& v, int w, TTimeMode mode)
{
    // Distances are taken from the pixel of XMin, so a constant offset in the mapping drops out.
    const int p0 = RasterXToPixel(v, w, v.XMin);
    auto d = [&](Extended s) { return Extended(RasterXToPixel(v, w, v.XMin + s)) - p0; };
    return xStep(v.XMax - v.XMin, mode, d, true);
}

Extended CalcGridY(const TChartView& v, int h)
{
    const int p0 = RasterYToPixel(v, h, v.YMin);
    auto d = [&](Extended s) { return std::fabs(Extended(RasterYToPixel(v, h, v.YMin + s)) - p0); };
    return refineY(decadeAround(v.YMax - v.YMin), d);
}

Extended CalcTimeAxisStep(const TChartView& v, int w, TTimeMode mode)
{
    const int p0 = CurveXToPixel(v, w, v.XMin);
    auto d = [&](Extended s) { return Extended(CurveXToPixel(v, w, v.XMin + s)) - p0; };
    return xStep(v.XMax - v.XMin, mode, d, false);
}

Extended CalcValueAxisStep(const TChartView& v, int h)
{
    const Extended span = v.YMax - v.YMin;
    Extended step = 1;
    if (span > 1) {
        for (int i = 0; i < kMaxDecades && span >= step; ++i)
            step *= 10;
    } else {
        for (int i = 0; i < kMaxDecades && !(span > step); ++i)
            step /= 10;
    }
    // With the window -1.5 to 11.2 and h = 225 the search starts at 100, falls to 10 (157 pixels)
    // and ends at 2 (31 pixels).
    const int p0 = ValueAxisYToPixel(v, h, v.YMin);
    auto d = [&](Extended s) { return std::fabs(Extended(ValueAxisYToPixel(v, h, v.YMin + s)) - p0); };
    return refineY(step, d);
}

void ZoomRangeIn(Extended& lo, Extended& hi)
{
    const Extended c = (lo + hi) / 2;
    const Extended newHi = hi - (hi - c) / 2;
    const Extended newLo = lo - (lo - c) / 2;
    lo = newLo;
    hi = newHi;
}

void ZoomRangeOut(Extended& lo, Extended& hi)
{
    // Not the inverse of ZoomRangeIn: 0 to 8 zooms in to 2 to 6, and from there out to 1 to 7.
    const Extended c = (lo + hi) / 2;
    const Extended newHi = hi + (hi - c) / 2;
    const Extended newLo = lo + (lo - c) / 2;
    lo = newLo;
    hi = newHi;
}

double PrintSizeFromPosition(int position)
{
    // Position 0 gives 10 and position 200 gives 0.1, so a higher position makes a smaller print.
    return std::pow(10.0, (200 - position) / 100.0) / 10.0;
}

} // namespace mx
