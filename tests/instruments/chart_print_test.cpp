/*
 * Checks a chart's way onto paper, into the preview dialog and onto the clipboard. Most tests
 * start from recordedChart, a chart with one filled curve; where a print should succeed it goes to
 * a file in a temporary directory, which expectPdf reads back. A printer hook picks the target and
 * a dialog runner does the user's part in the preview. Both stay in force until replaced, so a
 * test that sets one puts the previous one back, through a guard object or by hand. The remaining
 * tests draw into images and judge pixels, or build the dialogs and read their texts and sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include "core/translation.h"
#include "instruments/chart_dialogs.h"
#include "instruments/chart_test_support.h"
#include "instruments/instrument_print.h"
#include "support/message_capture.h"
#include "support/warning_capture.h"

namespace mx {
namespace {

using test::makeChart;
using test::PdfPrinter;
using test::ScopedRunner;

std::unique_ptr<TGraf> recordedChart()
{
    auto chart = makeChart();
    // The samples run from t = 0 to 4999 * 0.002 = 9.998 with an amplitude of 8, so about eight
    // full waves fit inside makeChart's view of 0..10 by -10..10 without being clipped.
    for (int i = 0; i < 5000; ++i)
        chart->Curves[0]->Points.Append(i * 0.002, 8 * std::sin(i * 0.01));
    chart->Title = "Kesseltemperatur";
    chart->CommentLines = {"Messung vom Montag"};
    return chart;
}

// A PDF written by us: header, trailer, one page, the document title, and real content.
void expectPdf(const QString& path)
{
    // An ASSERT here returns from this helper only; the calling test goes on after a file that
    // can't be opened.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    EXPECT_GT(pdf.size(), 3000);
    // The character after "/Page" has to be a line end or a blank, so that the page tree's "/Type
    // /Pages" isn't counted as a page.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
    // The title is a literal string in UTF-16 with a byte-order mark.
    static const char title[] = "/Title (\xFE\xFF\0P\0l\0o\0t)";
    // The length is given because the text holds NUL bytes: built from the pointer alone, the
    // QByteArray would end before the first of them, after 10 of the 19 bytes. The - 1 drops the
    // literal's own terminator.
    EXPECT_TRUE(pdf.contains(QByteArray(title, sizeof title - 1))) << "document title \"Plot\"";
}

TEST(ChartPrint, PrintsToPdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.pdf"));
    auto chart = recordedChart();
    chart->Raster->AddAnnotation(100, 100);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    ASSERT_TRUE(chart->PrintTo(printer));
    expectPdf(path);
}

TEST(ChartPrint, PrintsTheStoredSettingsThroughThePrinterHook)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hook.pdf"));
    // Has to be alive while Print runs: the chart is given no printer here, and the output file
    // reaches it only through this hook.
    PdfPrinter pdf(path);
    auto chart = recordedChart();
    chart->PrintOrientation = 1;
    chart->PrintBlackWhite = true;
    ASSERT_TRUE(chart->Print());
    expectPdf(path);
}

// A print the circuit asks for at every step of a 1 kHz clock, with no printer there: each is told (once per
// cause in a run), and none leaves a line in the log; a thousand lines a second filled the user's log.
TEST(ChartPrint, APrintWithNoPrinterThereLeavesNoLogLine)
{
    // Kept for the restore at the end. The checks up to there are EXPECTs, which don't return; an
    // ASSERT that failed in between would leave this hook set for the tests that follow.
    const PrinterHook previous =
        SetPrinterHook([](QPrinter& p) { p.setPrinterName(QStringLiteral("KeinDrucker")); });
    test::MessageCapture messages;
    test::WarningCapture warnings;
    auto chart = recordedChart();
    TInstrumentPrint settings;
    const std::pair<const char*, std::function<bool()>> prints[] = {
        {"recorder", [&] { return chart->Print(); }},
        {"panel or instrument",
         [&] {
             // The paint callback is empty because only the failure to reach a printer matters
             // here.
             return PrintInstrument(settings, QStringLiteral("FPL"),
                                    [](QPainter&, QSize, TPreviewDlg*, bool, bool) {});
         }},
    };
    for (const auto& [what, print] : prints) {
        SCOPED_TRACE(what);
        // Cleared for each way of printing, so the second has to tell its own failure and can't
        // pass on a message from the first.
        messages.clear();
        for (int i = 0; i < 50; ++i)
            EXPECT_FALSE(print());
        // Asks for at least one message over the 50 calls, not for 50, which leaves room for
        // telling each cause only once.
        EXPECT_FALSE(messages.empty()) << "the failure was not told";
    }
    // Looked at after both loops, so it covers all 100 failed prints.
    EXPECT_TRUE(warnings.lines().isEmpty()) << warnings.lines().join('\n').toStdString();
    SetPrinterHook(previous);
}

TEST(ChartPrint, PreviewPrintButtonStoresTheSettingsAndPrints)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preview.pdf"));
    PdfPrinter pdf(path);
    auto chart = recordedChart();
    // Runs inside ShowPrintPreview, in place of a user; the value it returns becomes the dialog's
    // result. A dialog of another type is rejected, which makes the kResultPrint check below fail.
    ScopedRunner runner([](QDialog& d) {
        auto* dlg = dynamic_cast<TPreviewDlg*>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->FormShow();
        // The preview shows the chart on white paper.
        const QImage shown = dlg->pvPaintBox->grab().toImage();
        EXPECT_FALSE(shown.isNull());
        // Position 100 on the scroller stands for full size: the checks below expect
        // PrintSizePosition 100 and PrintSize 1.0.
        dlg->ZoomScroller->setValue(100);
        dlg->CB_SW->setChecked(true);
        // Swaps in a runner of its own for the nested caption dialog and puts this one back.
        // Without a third argument the comment stays as it is.
        test::ConfirmCaption(*dlg, QStringLiteral("Neu"));
        dlg->OK->click();
        return dlg->result();
    });
    EXPECT_EQ(chart->ShowPrintPreview(), kResultPrint);
    EXPECT_EQ(chart->PrintSizePosition, 100);
    EXPECT_DOUBLE_EQ(chart->PrintSize, 1.0);
    EXPECT_TRUE(chart->PrintBlackWhite);
    EXPECT_EQ(chart->Title, "Neu");
    // The chart must not keep a pointer to the preview once the call has returned.
    EXPECT_EQ(chart->PreviewDlg, nullptr);
    expectPdf(path);
}

TEST(ChartPrint, PreviewCancelKeepsAndOkStoresWithoutPrinting)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.pdf"));
    PdfPrinter pdf(path);
    auto chart = recordedChart();
    // Values that differ from what the dialog work below sets, so a Cancel that stored anything
    // would show.
    chart->PrintSizePosition = 120;
    chart->PrintSize = 0.5;
    chart->PrintOffset = QPoint(7, 9);

    // Both runs make the same edits and differ only in the button pressed, so any difference in
    // the chart afterwards comes from that button.
    auto work = [](TPreviewDlg& dlg, QPushButton* button) {
        dlg.ZoomScroller->setValue(40);
        test::ConfirmCaption(dlg, QStringLiteral("Anders"), QStringLiteral("a\nb"));
        // A drag unchecks centring and moves the chart.
        dlg.PaintBoxMouseDown({10, 10});
        dlg.PaintBoxMouseMove({25, 40});
        dlg.PaintBoxMouseUp();
        EXPECT_FALSE(dlg.CB_Mitte->isChecked());
        button->click();
        return dlg.result();
    };
    {
        ScopedRunner runner([&](QDialog& d) {
            // The cast to a reference throws if another dialog turns up, so the work can't be done
            // on the wrong one.
            auto& dlg = dynamic_cast<TPreviewDlg&>(d);
            return work(dlg, dlg.CancelBtn);
        });
        EXPECT_EQ(chart->ShowPrintPreview(), kResultCancel);
    }
    EXPECT_EQ(chart->PrintSizePosition, 120);
    EXPECT_DOUBLE_EQ(chart->PrintSize, 0.5);
    EXPECT_EQ(chart->PrintOffset, QPoint(7, 9));
    EXPECT_EQ(chart->Title, "Kesseltemperatur");
    EXPECT_TRUE(chart->PrintCentered);
    {
        ScopedRunner runner([&](QDialog& d) {
            auto& dlg = dynamic_cast<TPreviewDlg&>(d);
            return work(dlg, dlg.BitBtn2);
        });
        EXPECT_EQ(chart->ShowPrintPreview(), kResultOk);
    }
    EXPECT_EQ(chart->PrintSizePosition, 40);
    EXPECT_EQ(chart->Title, "Anders");
    // The memo's text "a\nb" comes back as one entry per line.
    EXPECT_EQ(chart->CommentLines, (std::vector<AnsiString>{"a", "b"}));
    EXPECT_FALSE(chart->PrintCentered);
    EXPECT_FALSE(QFile::exists(path)) << "OK stores the settings without printing";
}

TEST(ChartPrint, BlackAndWhiteHasNoColourAndNoFills)
{
    auto chart = recordedChart();
    // Neither this colour nor the grid's is a grey, so a pixel drawn in either fails the test for
    // equal red, green and blue.
    chart->SetPlotColor(0x80FFFF);
    chart->Raster->GridColor = 0x00C000;
    QImage img(800, 600, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter p(&img);
        TPreviewRenderState state;
        chart->PrintSize = 1;
        chart->RenderChart(p, TRenderTarget::Preview, img.size(), true, true, &state);
    }
    int dark = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // ASSERT stops at the first coloured pixel; EXPECT could report up to 480000 of them.
            ASSERT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << "colour at " << x << "," << y;
            dark += qGray(c) < 64;
        }
    EXPECT_GT(dark, 1000) << "lines and texts are there, in black";
    EXPECT_LT(dark, 800 * 600 / 4) << "no background fill";
}

TEST(ChartPrint, ClipboardCopyHasTheChartSizeAndColours)
{
    auto chart = recordedChart();
    chart->SetPlotColor(0x00FFFF);
    const QImage img = chart->ClipboardImage();
    EXPECT_EQ(img.size(), chart->size());
    // Plot area starts at the plot panel + 2 pixels; its background is filled at scale 1.
    EXPECT_EQ(img.pixel(chart->PlotPanel->x() + 2 + 150, 2 + 40), 0xFFFFFF00u);
    chart->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), chart->size());
}

TEST(ChartPrint, DialogTextsFollowTheLanguage)
{
    QPrinter printer;
    {
        // The dialogs are built inside the scope, while the language is in force.
        ScopedLanguage lang(kEnglish);
        TPreviewDlg dlg(&printer);
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Preview"));
        EXPECT_EQ(dlg.OK->text(), QStringLiteral("&Print"));
        // In a Qt button text a single & marks the shortcut letter and && shows one ampersand.
        EXPECT_EQ(dlg.CB_SW->text(), QStringLiteral("&Black&&White"));
        EXPECT_EQ(dlg.TextDlg->OKBtn->text(), QStringLiteral("&Finished"));
        TKommentarDlg k;
        EXPECT_EQ(k.windowTitle(), QStringLiteral("Edit inscription"));
    }
    {
        ScopedLanguage lang(kFrench);
        TPreviewDlg dlg(&printer);
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Vue préliminaire"));
        TKommentarDlg k;
        EXPECT_EQ(k.FontBtn->text(), QStringLiteral("&Fonte..."));
    }
    {
        ScopedLanguage lang(kGerman);
        TPreviewDlg dlg(&printer);
        EXPECT_EQ(dlg.OK->text(), QStringLiteral("Drucken"));
        EXPECT_EQ(dlg.GroupBox1->title(), QString::fromUtf8("Größe"));
    }
}

TEST(ChartPrint, PreviewPaperKeepsThePageProportions)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageOrientation(QPageLayout::Portrait);
    TPreviewDlg dlg(&printer);
    dlg.resize(600, 500);
    // Called by hand because Qt holds back the resize event of a widget that isn't shown yet.
    dlg.FormResize();
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    EXPECT_NEAR(double(dlg.Paper->width()) / dlg.Paper->height(), double(page.width()) / page.height(), 0.01);
    EXPECT_EQ(dlg.Paper->y(), 5);
}

// An annotation keeps its size wherever the chart is drawn: the font chosen for it in its dialog is given in
// points, its own default in pixels; either way the copy draws its text as tall as the chart shows it.
TEST(ChartPrint, AnAnnotationIsDrawnAtTheSizeOfItsFont)
{
    auto chart = recordedChart();
    chart->resize(600, 400);
    TKommentar* annotation = chart->Raster->AddAnnotation(100, 100);
    // Capitals fill the height that capHeight measures, and four equal letters leave ink in the
    // right half, the only part inkRows looks at.
    annotation->setText(QStringLiteral("MMMM"));
    const auto inkRows = [&] {
        // The label has to be fitted to the font just set, or the rectangle below would still have
        // the old size.
        annotation->adjustSize();
        const QImage img = chart->ClipboardImage();
        // Black ink in the label's right half, where the leader from the point (to the label's centre) does not
        // reach; the curve is red, the grid grey.
        const QRect label(annotation->mapTo(chart.get(), QPoint(0, 0)), annotation->size());
        const QRect area = label.adjusted(label.width() / 2 + 2, 0, 0, 0).intersected(img.rect());
        int rows = 0;
        // QRect's bottom and right are the last row and column inside, hence <=. An empty area
        // gives no rows and a count of 0.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (const QColor c = img.pixelColor(x, y); std::max({c.red(), c.green(), c.blue()}) < 90) {
                    ++rows;
                    // One dark pixel is enough for a row, so each row counts once.
                    break;
                }
        return rows;
    };
    const struct {
        const char* font;
        QFont value;
    } fonts[] = {
        {"its default, 12 pixels", annotation->font()},
        {"Arial 20 points", QFont(QStringLiteral("Arial"), 20)},
    };
    for (const auto& f : fonts) {
        annotation->setFont(f.value);
        const int capitals = QFontMetrics(f.value).capHeight();
        const int rows = inkRows();
        // A quarter of the height is allowed for smoothing and rounding: capitals 20 pixels tall
        // need ink in at least 15 rows.
        EXPECT_GE(rows, capitals * 3 / 4) << f.font << ": capitals " << capitals << " pixels tall, ink in " << rows << " rows";
    }
}

} // namespace
} // namespace mx
