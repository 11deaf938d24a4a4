#pragma once
// The recorder chart's arithmetic apart from its widgets: the view window and its limits, the pixel mappings
// of the plot area, the curves and both axes, the grid and label steps, and the zoom steps. All of it is pure
// so that the widgets, the printout and the tests share one definition.

#include <cstdint>
#include <optional>

#include "platform/types.h"

namespace mx {

// What the x axis shows.
enum TTimeMode : std::uint8_t {
    tmNone = 0,    // x is a plain value
    tmZeit = 1,    // x is seconds, shown as relative time
    tmUhrzeit = 2, // x is seconds after the start time, shown as clock time
};

// One view window in data units.
struct TChartView {
    Extended XMin = -1.2L;
    Extended XMax = 11.2L;
    Extended YMin = -1.5L;
    Extended YMax = 11.2L;
    bool operator==(const TChartView&) const = default;
};

struct TChartLimits {
    double XMin = -1e33;
    double XMax = 1e33;
    double YMin = -1e20;
    double YMax = 1e20;
};

// Results of the screen mappings when the unrounded value leaves the 32-bit range.
constexpr int kPixelOutX = 2147482646;
constexpr int kPixelOutY = 2147482647;
// Result of the print mappings when the unrounded value leaves the 32-bit range.
constexpr int kPrintMarker = 2147483647;

// The chart's view change: clamp to the limits, order each pair, reject spans below 1e-15 or above 1e15,
// widen a span narrower than |min| / 10000. nullopt when the window is rejected.
std::optional<TChartView> ClampZoomWindow(Extended xMin, Extended xMax, Extended yMin, Extended yMax,
                                          const TChartLimits& limits);
// The plot area's own view rule (the zoom frame): order each pair, reject the same spans, widen a narrow
// span to |min| / 10000 like ClampZoomWindow, so that the grid never disagrees with the curves and axes.
std::optional<TChartView> RasterView(Extended x1, Extended x2, Extended y1, Extended y2);

// Screen mappings; w and h are the painting control's size in pixels.
int RasterXToPixel(const TChartView& v, int w, Extended x);
int RasterYToPixel(const TChartView& v, int h, Extended y);
Extended RasterPixelToX(const TChartView& v, int w, int px);
Extended RasterPixelToY(const TChartView& v, int h, int py);
int CurveXToPixel(const TChartView& v, int w, Extended x); // also the time axis
int CurveYToPixel(const TChartView& v, int h, Extended y);
int ValueAxisYToPixel(const TChartView& v, int h, Extended y);

// Print mappings with the scale s; w and h are the part's size in chart pixels.
int PrintX(const TChartView& v, int w, double s, Extended x);
int PrintY(const TChartView& v, int h, double s, Extended y);
int PrintAxisY(const TChartView& v, int h, double s, Extended y); // value axis: h is the axis height

// The first grid value at or above m for the step s.
Extended FirstGridValue(Extended m, Extended s);

// Grid steps of the plot area (w x h pixels).
Extended CalcGridX(const TChartView& v, int w, TTimeMode mode);
Extended CalcGridY(const TChartView& v, int h);
// Label steps of the time axis (w pixels wide) and the value axis (h pixels high).
Extended CalcTimeAxisStep(const TChartView& v, int w, TTimeMode mode);
Extended CalcValueAxisStep(const TChartView& v, int h);

// Zoom buttons: the range halves about its middle (in) or grows by half (out).
void ZoomRangeIn(Extended& lo, Extended& hi);
void ZoomRangeOut(Extended& lo, Extended& hi);

// The print size factor of the preview's size scroll bar position 0..200 (100 gives 1).
double PrintSizeFromPosition(int position);

} // namespace mx
