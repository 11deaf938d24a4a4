// Repaint time of the recorder chart's plot area with 1,000,000 samples per channel, painted into an image.
// The curves are reduced to pixel columns, so the time follows the chart's width, not the recording's length.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "instruments/chart.h"

using namespace mx;

namespace {

void ensureApplication()
{
    if (QApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "mx_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

std::unique_ptr<TGraf> makeChart(int channels, int samples)
{
    auto chart = std::make_unique<TGraf>();
    chart->SetFrameStyle(0, 0, 0, 0);
    chart->resize(1030, 425); // plot area 1000 x 400
    chart->Relayout();
    for (int c = 0; c < 4; ++c)
        chart->AddCurve();
    for (int c = 0; c < channels; ++c) {
        TKurve& k = *chart->Curves[c];
        for (int i = 0; i < samples; ++i)
            k.Points.Append(i * 0.001, 5 * std::sin(i * 0.0005 + c) + double((i * 7919LL) % 101) * 0.02);
    }
    return chart;
}

// Whole recording visible (state.range(0) channels of 1,000,000 samples).
void BM_ChartRepaintAll(benchmark::State& state)
{
    ensureApplication();
    const int channels = int(state.range(0));
    auto chart = makeChart(channels, 1000000);
    chart->SetZoomWindow(0, 1000, -10, 10);
    QImage img(chart->Raster->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&img);
        chart->Raster->PaintContent(p);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["samples"] = double(channels) * 1e6;
    state.counters["repaints/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChartRepaintAll)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// A window of one percent of the recording, as while paging through it.
void BM_ChartRepaintWindow(benchmark::State& state)
{
    ensureApplication();
    auto chart = makeChart(1, 1000000);
    chart->SetZoomWindow(500, 510, -10, 10);
    QImage img(chart->Raster->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&img);
        chart->Raster->PaintContent(p);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["repaints/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChartRepaintWindow)->Unit(benchmark::kMillisecond);

// Full clipboard rendering (axes, texts, curves) at scale 1.
void BM_ChartClipboardImage(benchmark::State& state)
{
    ensureApplication();
    auto chart = makeChart(1, 1000000);
    chart->SetZoomWindow(0, 1000, -10, 10);
    for (auto _ : state)
        benchmark::DoNotOptimize(chart->ClipboardImage());
}
BENCHMARK(BM_ChartClipboardImage)->Unit(benchmark::kMillisecond);

} // namespace
