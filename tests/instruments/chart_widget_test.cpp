/*
 * Drives a chart as its user would and checks what the view, the pixels, the annotations and the
 * saved files make of it. Mouse events are built by hand and sent to the raster and its labels or
 * passed straight to the axis handlers, so no window or event loop is needed. The zoom window is
 * the state that ties the parts together: scales, curves and annotation labels are placed from it,
 * and a change goes through the chart to reach them. Dialogs are answered by a runner set
 * beforehand. The file tests save and load recordings and make sure that a failed load changes
 * nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/colors.h"
#include "core/numtext.h"
#include "instruments/chart_dialogs.h"
#include "instruments/chart_test_support.h"
#include "support/message_capture.h"

namespace mx {
namespace {

using test::makeChart;
using test::mouse;

// Opaque red, the colour expected of curve 0; makeChart sets the colours of the other three curves
// only.
constexpr QRgb kRed = 0xFFFF0000;

TEST(ChartView, EveryPartFollowsOneZoomWindow)
{
    auto chart = makeChart();
    int changes = 0;
    // Connected after makeChart has set its own window, so the count starts at 0 for the calls
    // below.
    QObject::connect(chart.get(), &TGraf::ZoomChanged, [&] { ++changes; });
    // A window with equal ends in x has no width and is refused as a whole, its valid y range
    // included.
    EXPECT_FALSE(chart->SetZoomWindow(5, 5, 0, 1));
    EXPECT_EQ(changes, 0) << "a rejected window changes nothing";
    EXPECT_EQ(chart->View(), (TChartView{0, 10, -10, 10}));

    chart->YLimitMin = -50;
    chart->YLimitMax = 50;
    ASSERT_TRUE(chart->SetZoomWindow(20, 2, -100, 100));
    EXPECT_EQ(changes, 1);
    const TChartView v = chart->View();
    // The ends in x were given in reverse and come back sorted, 2..20; the y range of -100..100 is
    // cut to the limits of -50..50.
    EXPECT_EQ(v, (TChartView{2, 20, -50, 50}));
    EXPECT_EQ(double(chart->XScale->XMin), 2.0);
    EXPECT_EQ(double(chart->XScale->XMax), 20.0);
    EXPECT_EQ(double(chart->YScale->YMin), -50.0);
    for (const auto& c : chart->Curves)
        EXPECT_EQ(c->View, v);
}

TEST(ChartView, ZoomButtonsAndAxisDrags)
{
    auto chart = makeChart();
    chart->ZoomYIn();
    // Zooming in halves the span about its centre, 20 to 10. Zooming out multiplies it by 1.5, 10
    // to 15, so in followed by out doesn't lead back to the start. The x steps below go the same
    // way: 10 to 5 to 7.5.
    EXPECT_EQ(chart->View(), (TChartView{0, 10, -5, 5}));
    chart->ZoomYOut();
    EXPECT_EQ(chart->View(), (TChartView{0, 10, -7.5L, 7.5L}));
    chart->ZoomXIn();
    EXPECT_EQ(chart->View(), (TChartView{2.5L, 7.5L, -7.5L, 7.5L}));
    chart->ZoomXOut();
    EXPECT_EQ(chart->View(), (TChartView{1.25L, 8.75L, -7.5L, 7.5L}));

    chart->SetZoomWindow(0, 10, -10, 10);
    // Value axis: 30 pixels down on a 300-pixel raster moves the values by 2 (span 20).
    auto down = mouse(QEvent::MouseButtonPress, {10, 100});
    chart->YAxisMouseDown(&down);
    auto move = mouse(QEvent::MouseMove, {10, 130});
    chart->YAxisMouseMove(&move);
    EXPECT_EQ(chart->View(), (TChartView{0, 10, -8, 12}));
    auto shifted = mouse(QEvent::MouseMove, {10, 145}, Qt::LeftButton, Qt::ShiftModifier);
    chart->YAxisMouseMove(&shifted);
    // The step counts from the last move, not from the press: 145 - 130 = 15 pixels, 15 / 300 * 20
    // = 1, taken off the lower end and added to the upper one.
    EXPECT_EQ(chart->View(), (TChartView{0, 10, -8 - 1, 12 + 1})) << "Shift widens the range";
    auto up = mouse(QEvent::MouseButtonRelease, {10, 145});
    chart->YAxisMouseUp(&up);

    // Time axis: 40 pixels right on 400 pixels moves the window 1 to the left; not while running.
    chart->SetZoomWindow(0, 10, -10, 10);
    // The press at (10, 100) is used again; the move to (50, 100) makes the 40 pixels, 40 / 400 *
    // 10 = 1.
    chart->XAxisMouseDown(&down);
    auto right = mouse(QEvent::MouseMove, {50, 100});
    chart->XAxisMouseMove(&right);
    EXPECT_EQ(chart->View(), (TChartView{-1, 9, -10, 10}));
    chart->XAxisMouseUp(&up);
    chart->Running = true;
    // The same press and move as before, now with Running set: the view has to stay where the
    // first drag left it.
    chart->XAxisMouseDown(&down);
    chart->XAxisMouseMove(&right);
    EXPECT_EQ(chart->View(), (TChartView{-1, 9, -10, 10}));
}

TEST(ChartView, ZoomFrameOnThePlotArea)
{
    auto chart = makeChart();
    TRaster* r = chart->Raster;
    // Read before the drag, because the release changes the view and with it what a pixel stands
    // for.
    const Extended x1 = r->PixelToX(100), x2 = r->PixelToX(300), yTop = r->PixelToY(50),
                   yBottom = r->PixelToY(250);
    auto press = mouse(QEvent::MouseButtonPress, {100, 50});
    QApplication::sendEvent(r, &press);
    auto move = mouse(QEvent::MouseMove, {300, 250});
    QApplication::sendEvent(r, &move);
    EXPECT_TRUE(r->ZoomFrameActive());
    auto release = mouse(QEvent::MouseButtonRelease, {300, 250});
    QApplication::sendEvent(r, &release);
    EXPECT_FALSE(r->ZoomFrameActive());
    const TChartView v = chart->View();
    EXPECT_DOUBLE_EQ(double(v.XMin), double(x1));
    EXPECT_DOUBLE_EQ(double(v.XMax), double(x2));
    // Pixel rows grow downwards and values upwards, so the frame's lower edge at row 250 gives
    // YMin.
    EXPECT_DOUBLE_EQ(double(v.YMin), double(yBottom));
    EXPECT_DOUBLE_EQ(double(v.YMax), double(yTop));
    EXPECT_EQ(chart->XScale->XMin, v.XMin) << "the frame is re-applied through the chart";

    // Locked turns away the press that would start a frame as well as the double click that would
    // add an annotation.
    r->Locked = true;
    QApplication::sendEvent(r, &press);
    EXPECT_FALSE(r->ZoomFrameActive()) << "no zoom frame while running";
    auto dbl = mouse(QEvent::MouseButtonDblClick, {100, 50});
    QApplication::sendEvent(r, &dbl);
    EXPECT_TRUE(r->Annotations.empty()) << "no annotations while running";
}

TEST(ChartRender, CurvesGridAndZeroLineReachThePixels)
{
    auto chart = makeChart();
    TKurve& c = *chart->Curves[0];
    const int n = 1000000;
    // A million samples over 10 units on 400 columns make 2500 per column, and only the one at t =
    // 5 is high. Thinning that took every n-th sample could lose it; each column has to keep its
    // extremes.
    for (int i = 0; i < n; ++i)
        c.Points.Append(i * 1e-5, i == 500000 ? 5.0 : -5.0);
    const QImage img = chart->Raster->RenderToImage();
    ASSERT_EQ(img.size(), QSize(400, 300));
    const TChartView v = chart->View();
    const int row = CurveYToPixel(v, 300, -5);
    for (int x : {5, 100, 250, 390})
        EXPECT_EQ(img.pixel(x, row), kRed) << "baseline at x " << x;
    const int spike = CurveXToPixel(v, 400, 5.0);
    const int top = CurveYToPixel(v, 300, 5);
    // Follows the spike from its tip down to the baseline in steps of 7 rows, so a broken line
    // would be noticed as well as a missing tip.
    for (int y = top; y <= row; y += 7)
        EXPECT_EQ(img.pixel(spike, y), kRed) << "the one spike among a million samples, row " << y;
    // Three pixels beyond the tip and beside it there must be no curve, so the spike is neither
    // too tall nor too wide.
    EXPECT_NE(img.pixel(spike, top - 3), kRed);
    EXPECT_NE(img.pixel(spike + 3, top), kRed);
    // Column 100 is free of the curve at this height, which lies at -5 there, so the black can
    // only be the zero line.
    EXPECT_EQ(img.pixel(100, chart->Raster->YToPixel(0)), 0xFF000000u) << "zero line";
    EXPECT_EQ(img.pixel(399, 40), WinColor(chart->Raster->GridColor).rgb()) << "frame";
    EXPECT_EQ(img.pixel(chart->Raster->XToPixel(FirstGridValue(v.XMin + 0.001L, chart->Raster->XStep)), 20),
              WinColor(chart->Raster->GridColor).rgb())
        << "grid line";

    chart->SetPlotColor(0x00FFFF);
    EXPECT_EQ(chart->Raster->RenderToImage().pixel(3, 3), 0xFFFFFF00u) << "background in the plot colour";
}

// With the same integer mapping, the column reduction covers exactly the pixels of the full polyline.
TEST(ChartRender, ReducedCurveEqualsTheFullPolyline)
{
    auto chart = makeChart();
    TKurve& c = *chart->Curves[1];
    // The fixed seed repeats the same walk on each run, so a failure can be reproduced.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 3);
    double y = 0;
    for (int i = 0; i < 20000; ++i) {
        // Held within -9..9 so that the line stays inside the view of -10..10 and clipping plays
        // no part.
        y = std::clamp(y + noise(rng), -9.0, 9.0);
        // 20000 samples over 10 units put 50 on each of the 400 columns, enough for the reduction
        // to have work to do.
        c.Points.Append(i * 0.0005, y);
    }
    const TChartView v = chart->View();
    QImage reduced(400, 300, QImage::Format_RGB32);
    // A new QImage has undefined contents; both images need the same ground before they are
    // compared.
    reduced.fill(Qt::white);
    {
        QPainter p(&reduced);
        c.Paint(p, 400, 300);
    }
    QImage full(400, 300, QImage::Format_RGB32);
    full.fill(Qt::white);
    {
        QPainter p(&full);
        // Width 0 is Qt's cosmetic pen, one pixel wide whatever the scale.
        p.setPen(QPen(WinColor(c.Color), 0));
        QPolygon poly;
        // Uses the curve's own mapping to pixels, so a difference can come only from leaving
        // samples out, not from rounding.
        for (const TSample& s : c.Points.Samples())
            poly << QPoint(c.XToPixel(400, s.t), c.YToPixel(300, s.y));
        p.drawPolyline(poly);
    }
    int differing = 0;
    for (int yy = 0; yy < 300; ++yy)
        for (int xx = 0; xx < 400; ++xx)
            differing += reduced.pixel(xx, yy) != full.pixel(xx, yy);
    // Leaves room for 20 of the 120000 pixels.
    EXPECT_LE(differing, 20) << "pixels that differ between the reduced and the full curve";
    (void)v;
}

TEST(ChartAnnotations, AddMoveEditAndDelete)
{
    test::MessageCapture messages;
    auto chart = makeChart();
    TRaster* r = chart->Raster;
    TKommentar* k = r->AddAnnotation(100, 150);
    ASSERT_EQ(r->Annotations.size(), 1u);
    EXPECT_DOUBLE_EQ(double(k->PointX), double(r->PixelToX(100)));
    // The label starts 10 pixels below the point: row 150 for the point, row 160 for the label.
    EXPECT_DOUBLE_EQ(double(k->LabelY), double(r->PixelToY(160)));
    EXPECT_TRUE(k->text().startsWith(QStringLiteral("x="))) << k->text().toStdString();

    // The label follows the view.
    const Extended labelX = k->LabelX;
    chart->SetZoomWindow(0, 20, -10, 10);
    // LabelX is kept in chart units, so the label's pixel position follows from the new window of
    // 0..20.
    EXPECT_EQ(k->x(), r->XToPixel(labelX));

    // Dragging moves the label, not the point.
    const Extended pointX = k->PointX;
    const QPoint before = k->pos();
    auto press = mouse(QEvent::MouseButtonPress, {2, 2});
    QApplication::sendEvent(k, &press);
    auto move = mouse(QEvent::MouseMove, {32, 22});
    QApplication::sendEvent(k, &move);
    auto release = mouse(QEvent::MouseButtonRelease, {32, 22});
    QApplication::sendEvent(k, &release);
    // The label moves by the way from press to move, (32, 22) - (2, 2), wherever it was gripped.
    EXPECT_EQ(k->pos(), before + QPoint(30, 20));
    EXPECT_DOUBLE_EQ(double(k->LabelX), double(r->PixelToX(k->x())));
    EXPECT_EQ(k->PointX, pointX);

    // OK takes caption and point; on a German desktop the comma and the point both serve.
    ScopedNumberLocale german(QLocale(QLocale::German, QLocale::Germany));
    // Kept until the end of the test, while the runners below replace one another. The checks in
    // between are EXPECTs, which don't return, so the restore is reached.
    DialogRunner previous = SetDialogRunner([](QDialog& d) {
        auto& dlg = dynamic_cast<TKommentarDlg&>(d);
        dlg.KommentarEdit->setText(QStringLiteral("Peak"));
        dlg.xEdit->setText(QStringLiteral("2,5"));
        // Carries blanks on both sides, which have to be accepted along with the decimal point.
        dlg.yEdit->setText(QStringLiteral(" -1.25 "));
        return kResultOk;
    });
    EXPECT_EQ(EditAnnotation(*k), kResultOk);
    EXPECT_EQ(k->text(), QStringLiteral("Peak"));
    EXPECT_EQ(double(k->PointX), 2.5);
    EXPECT_EQ(double(k->PointY), -1.25);

    // OK with the point's texts left as shown keeps every digit of the point.
    k->PointX = 3.14159265358979323846L;
    k->PointY = -2.71828182845904523536L;
    SetDialogRunner([](QDialog&) { return kResultOk; });
    EXPECT_EQ(EditAnnotation(*k), kResultOk);
    // Compares exactly, so a point that had gone through a rounded text and back would fail here.
    EXPECT_EQ(k->PointX, 3.14159265358979323846L);
    EXPECT_EQ(k->PointY, -2.71828182845904523536L);
    // Back to the values typed before, which the check after the refused input relies on.
    k->PointX = 2.5;
    k->PointY = -1.25;

    // A value that is no number is reported; the annotation keeps caption and point.
    SetDialogRunner([](QDialog& d) {
        auto& dlg = dynamic_cast<TKommentarDlg&>(d);
        // A valid caption next to an invalid x: nothing may be stored unless everything can be
        // read, and the result turns from OK into Cancel.
        dlg.KommentarEdit->setText(QStringLiteral("lost"));
        dlg.xEdit->setText(QStringLiteral("abc"));
        return kResultOk;
    });
    EXPECT_EQ(EditAnnotation(*k), kResultCancel);
    EXPECT_EQ(k->text(), QStringLiteral("Peak"));
    EXPECT_EQ(double(k->PointX), 2.5);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("abc")));

    // A font chosen with "Schriftart..." goes with OK only: Abbrechen, Escape and the close box (rejected)
    // leave the annotation's font.
    const QFont kept = k->font();
    FontPicker previousPicker = SetFontPicker([](QFont& font, QWidget*) {
        // A font sized in pixels reports a point size of -1, which gives 6 points here, still a
        // valid size.
        font.setPointSize(font.pointSize() + 7);
        font.setBold(!font.bold());
        return true;
    });
    // OK comes last because it changes the font; the two runs before it compare with the font
    // still in place.
    for (int result : {kResultCancel, int(QDialog::Rejected), kResultOk}) {
        SCOPED_TRACE(result);
        SetDialogRunner([result](QDialog& d) {
            dynamic_cast<TKommentarDlg&>(d).FontBtn->click();
            return result;
        });
        EXPECT_EQ(EditAnnotation(*k), result);
        if (result == kResultOk)
            EXPECT_NE(k->font(), kept);
        else
            EXPECT_EQ(k->font(), kept);
    }
    SetFontPicker(std::move(previousPicker));

    // The double click's dialog, left with OK or Abbrechen: the next press drags the label again (the
    // release of the double click went to the dialog).
    for (int result : {kResultOk, kResultCancel}) {
        SCOPED_TRACE(result);
        SetDialogRunner([result](QDialog&) { return result; });
        // Only the double click is sent, without a release, as when the dialog has taken it. A
        // label that still thought itself in the middle of that click would not start the drag
        // below.
        auto twice = mouse(QEvent::MouseButtonDblClick, {2, 2});
        QApplication::sendEvent(k, &twice);
        const QPoint at = k->pos();
        auto down = mouse(QEvent::MouseButtonPress, {2, 2});
        QApplication::sendEvent(k, &down);
        auto step = mouse(QEvent::MouseMove, {12, 7});
        QApplication::sendEvent(k, &step);
        auto up = mouse(QEvent::MouseButtonRelease, {12, 7});
        QApplication::sendEvent(k, &up);
        EXPECT_EQ(k->pos(), at + QPoint(10, 5));
    }

    // Delete: marked on the double click, freed on the timer's tick.
    SetDialogRunner([](QDialog&) { return kResultDelete; });
    auto dbl = mouse(QEvent::MouseButtonDblClick, {2, 2});
    QApplication::sendEvent(k, &dbl);
    // The label is still handling its double click when the dialog returns, so it can only be
    // marked here; freeing it would destroy it under its own handler.
    EXPECT_TRUE(k->Deleted);
    EXPECT_EQ(r->Annotations.size(), 1u);
    EXPECT_TRUE(r->DeleteTimer.isActive());
    // Called directly instead of waiting for the timer. From here on k points to a freed label and
    // must not be used.
    r->ProcessDeleteTick();
    EXPECT_TRUE(r->Annotations.empty());
    SetDialogRunner(previous);
}

TEST(ChartFiles, RoundTripThroughTheChart)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.GRF"));
    auto a = makeChart();
    a->XUnitLabel->setText(QStringLiteral("s"));
    a->YUnitLabel->setText(QStringLiteral("V"));
    a->Title = "Messung";
    a->CommentLines = {"line 1", "line 2"};
    a->SetTimeMode(tmUhrzeit);
    a->SetStartZeit(46000.5);
    for (int i = 0; i < 500; ++i) {
        a->Curves[0]->Points.Append(i * 0.01, std::sin(i * 0.1));
        a->Curves[3]->Points.Append(i * 0.01, -i);
    }
    a->Curves[2]->Color = 0x123456;
    a->SetZoomWindow(1, 4, -2, 2);
    // Added after the window is set, so its point comes from 1..4: pixel 40 of 400 is about 1.3.
    a->Raster->AddAnnotation(40, 40)->setText(QStringLiteral("note"));
    QString error;
    ASSERT_TRUE(a->SaveGrf(path, 9, error)) << error.toStdString();

    // Starts with makeChart's own colours and window, which differ from those saved, so a value
    // that wasn't loaded shows.
    auto b = makeChart();
    // A value the file doesn't hold, so a callback that never ran would be noticed.
    int timebase = -1;
    ASSERT_TRUE(b->LoadGrf(path, error, [&](const TGrfDocument& d) { timebase = d.TimebaseIndex; }))
        << error.toStdString();
    EXPECT_EQ(timebase, 9);
    EXPECT_EQ(b->XUnitLabel->text(), QStringLiteral("s"));
    EXPECT_EQ(b->YUnitLabel->text(), QStringLiteral("V"));
    EXPECT_EQ(b->Title, "Messung");
    EXPECT_EQ(b->CommentLines, a->CommentLines);
    EXPECT_EQ(b->TimeMode(), tmUhrzeit);
    EXPECT_DOUBLE_EQ(b->StartZeit(), 46000.5);
    EXPECT_EQ(b->Curves[2]->Color, 0x123456);
    EXPECT_EQ(b->Curves[0]->Points.Count(), 500u);
    EXPECT_EQ(b->Curves[3]->Points[499].y, -499.0);
    EXPECT_TRUE(b->Curves[1]->Points.Empty());
    const TChartView va = a->View(), vb = b->View();
    EXPECT_NEAR(double(vb.XMin), double(va.XMin), 1e-12);
    EXPECT_NEAR(double(vb.YMax), double(va.YMax), 1e-12);
    // ASSERT, because the lines below index the first annotation.
    ASSERT_EQ(b->Raster->Annotations.size(), 1u);
    EXPECT_EQ(b->Raster->Annotations[0]->text(), QStringLiteral("note"));
    EXPECT_NEAR(double(b->Raster->Annotations[0]->PointX), double(a->Raster->Annotations[0]->PointX), 1e-12);
}

TEST(ChartFiles, DamagedFilesKeepTheCurrentRecording)
{
    QTemporaryDir dir;
    auto source = makeChart();
    for (int i = 0; i < 100; ++i)
        source->Curves[0]->Points.Append(i, i);
    TGrfDocument five = source->MakeGrfDocument();
    // One curve more than the chart has; the file itself is complete, so it has to be refused for
    // its contents, not for its length.
    five.Curves.resize(5);
    const QByteArray good = WriteGrf(source->MakeGrfDocument());
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"truncated.GRF", good.left(good.size() / 2)},
        {"five.GRF", WriteGrf(five)},
    };

    auto chart = makeChart();
    // Data in curve 1 and none in curve 0, the reverse of the files, so even a partly applied load
    // changes one of the counts below.
    for (int i = 0; i < 10; ++i)
        chart->Curves[1]->Points.Append(i, -i);
    chart->Raster->AddAnnotation(10, 10);
    chart->SetZoomWindow(2, 3, -1, 1);
    // Both files are loaded into the same chart, so the second also shows that the first left it
    // fit for use.
    for (const auto& f : files) {
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
        // Closed before the load, so that the buffered bytes are in the file.
        out.close();
        bool applied = false;
        QString error;
        EXPECT_FALSE(chart->LoadGrf(path, error, [&](const TGrfDocument&) { applied = true; })) << f.name;
        // The callback belongs to a successful load; running it here would hand on settings from a
        // file that was refused.
        EXPECT_FALSE(applied) << f.name;
        EXPECT_FALSE(error.isEmpty()) << f.name;
        EXPECT_EQ(chart->Curves[1]->Points.Count(), 10u) << f.name;
        EXPECT_TRUE(chart->Curves[0]->Points.Empty()) << f.name;
        EXPECT_EQ(chart->Raster->Annotations.size(), 1u) << f.name;
        EXPECT_EQ(chart->View(), (TChartView{2, 3, -1, 1})) << f.name;
    }
}

} // namespace
} // namespace mx
