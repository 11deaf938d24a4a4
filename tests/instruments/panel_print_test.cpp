// Panel printing: the page layout (scale, offset, centring, headline and comments) rendered into images, the
// preview's options taken back or discarded, PDF output through the printer hook with a printer index that no
// longer exists, and the activation component printing through the window's installed print request.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include "chart_test_support.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "instruments/panel_print.h"
#include "panel/bt_inputs.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_globals.h"
#include "panel/web_link.h"
#include "support/message_capture.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr QRgb kRed = 0xFFFF0000;

QImage redPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kRed);
    return img;
}

// Black pixels in rows top..bottom-1.
int blackIn(const QImage& img, int top, int bottom)
{
    int n = 0;
    for (int y = std::max(0, top); y < std::min(img.height(), bottom); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 100 && img.pixel(x, y) != kRed ? 1 : 0;
    return n;
}

QImage render(PanelPrintOptions& o, const QImage& picture, QSize window, QSize target, TPreviewDlg* preview)
{
    QImage page(target, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    RenderPanel(p, target, picture, window, o, preview);
    return page;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool isPanelPdf(const QByteArray& pdf)
{
    static const char title[] = "/Title (\xFE\xFF\0F\0P\0L)";
    return pdf.startsWith("%PDF-") && pdf.contains(QByteArray(title, sizeof title - 1));
}

} // namespace

TEST(PanelPrint, PageScaleOffsetHeadlineAndComments)
{
    PanelPrintOptions o;
    o.OffsetX = 10;
    o.OffsetY = 60;
    o.Headline = "Kopfzeile";
    o.Comments = {"erste", "zweite"};
    // Window 200 x 100 on a 400 x 400 page: s = min(2, 4) = 2; the picture lies at (20, 120), 200 x 100.
    QImage page = render(o, redPicture(100, 50), QSize(200, 100), QSize(400, 400), nullptr);
    EXPECT_EQ(page.pixel(21, 121), kRed);
    EXPECT_EQ(page.pixel(218, 218), kRed);
    EXPECT_NE(page.pixel(19, 121), kRed);
    EXPECT_NE(page.pixel(221, 121), kRed);
    EXPECT_NE(page.pixel(21, 221), kRed);
    // Headline (40 px font) above the picture, comments (24 px) below it.
    EXPECT_GT(blackIn(page, 40, 120), 100);
    EXPECT_GT(blackIn(page, 220, 330), 100);
    EXPECT_EQ(blackIn(page, 330, 400), 0);

    // Zoom position 200: a tenth; the offset is in picture pixels multiplied by the scale.
    o.ZoomFactor = 0.1L;
    o.Headline.clear();
    o.Comments.clear();
    page = render(o, redPicture(100, 50), QSize(200, 100), QSize(400, 400), nullptr);
    EXPECT_EQ(page.pixel(3, 13), kRed);
    EXPECT_NE(page.pixel(23, 13), kRed);
}

TEST(PanelPrint, PreviewCentresAndThePrintedOffsetFollows)
{
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    TPreviewDlg dlg(&printer);
    PanelPrintOptions o;
    dlg.CB_Mitte->setChecked(true);
    dlg.PreviewOffset = QPoint(7, 7);
    QImage box = render(o, redPicture(100, 50), QSize(200, 100), QSize(400, 400), &dlg);
    // s = 2; x = round(400 / 2 / 2 - 50) = 50, y = round(100 - 25) = 75.
    EXPECT_EQ(o.OffsetX, 50);
    EXPECT_EQ(o.OffsetY, 75);
    EXPECT_EQ(dlg.PreviewOffset, QPoint(100, 150));
    EXPECT_EQ(box.pixel(101, 151), kRed);
    EXPECT_EQ(box.pixel(5, 5), 0xFFFFFFFF);

    // Dragged (not centred): the offset comes from the preview's offset.
    dlg.CB_Mitte->setChecked(false);
    dlg.PreviewOffset = QPoint(30, 41);
    render(o, redPicture(100, 50), QSize(200, 100), QSize(400, 400), &dlg);
    EXPECT_EQ(o.OffsetX, 15);
    EXPECT_EQ(o.OffsetY, 20); // 41 / 2 = 20.5: halves to even
}

TEST(PanelPrint, PreviewTakesOptionsBackOrDiscardsThem)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("panel.pdf");
    PdfPrinter printerHook(pdf);
    const QImage picture = redPicture(120, 80);
    PanelPrintOptions o;
    o.PrinterIndex = 999; // no such printer: the default one
    o.Headline = "alt";
    o.CenterOnPage = false;

    bool boxesHidden = false;
    {
        ScopedRunner runner([&](QDialog& d) {
            auto& dlg = static_cast<TPreviewDlg&>(d);
            boxesHidden = dlg.CB_SW->isHidden() && dlg.cb_Hintergrund->isHidden();
            ConfirmCaption(dlg, QStringLiteral("neu"));
            dlg.CB_Mitte->setChecked(true);
            return kResultCancel;
        });
        EXPECT_EQ(PrintPanelWithPreview(nullptr, o, picture, QSize(300, 200)), kResultCancel);
    }
    EXPECT_TRUE(boxesHidden);
    EXPECT_EQ(o.Headline, "alt");
    EXPECT_FALSE(o.CenterOnPage);
    EXPECT_FALSE(QFile::exists(pdf));

    {
        ScopedRunner runner([&](QDialog& d) {
            auto& dlg = static_cast<TPreviewDlg&>(d);
            ConfirmCaption(dlg, QStringLiteral("neu"), QStringLiteral("Zeile 1\nZeile 2"));
            dlg.ZoomScroller->setValue(150);
            dlg.CB_Mitte->setChecked(true);
            QImage box(500, 400, QImage::Format_RGB32);
            QPainter p(&box);
            dlg.OnPaint(p, box.size());
            return kResultPrint;
        });
        EXPECT_EQ(PrintPanelWithPreview(nullptr, o, picture, QSize(300, 200)), kResultPrint);
    }
    EXPECT_EQ(o.Headline, "neu");
    EXPECT_EQ(o.Comments, (std::vector<AnsiString>{"Zeile 1", "Zeile 2"}));
    EXPECT_TRUE(o.CenterOnPage);
    EXPECT_EQ(o.ZoomPosition, 150);
    EXPECT_NEAR(double(o.ZoomFactor), 0.316227766, 1e-6);
    EXPECT_EQ(o.PrinterIndex, -1);
    // Centred in the 500 x 400 box at s = min(500/300, 400/200) x 0.316 = 0.527.
    EXPECT_EQ(o.OffsetX, 414);
    EXPECT_TRUE(isPanelPdf(fileBytes(pdf)));
}

TEST(PanelPrint, ActivationComponentPrintsThroughTheInstalledRequest)
{
    RegisterInputClasses();
    Panel() = PanelSettings{};
    SetWebLinkAllowed(false);
    SetRuntimeMode(false);
    MessageCapture messages;
    QTemporaryDir dir;
    const QString pdf = dir.filePath("activated.pdf");
    PdfPrinter printerHook(pdf);
    TFrontplatte window;
    window.resize(300, 200);
    InstallPanelPrinting(window);
    window.NeueFrontplatte1Click();
    window.NeueFrontplatte1Click();
    window.Print.Headline = "Seite 3";

    auto activate = NewObject<TBTFPActivate>();
    StepRunner r(*activate);
    r.Reset();
    activate->PanelSelect = 3; // no print bit: only the tab
    r.StepWith({kHigh});
    r.StepWith({kLow});
    EXPECT_EQ(window.TabIndex(), 2);
    EXPECT_FALSE(QFile::exists(pdf));
    window.SetTabIndex(0);
    activate->PanelSelect = 0x1003;
    r.StepWith({kHigh});
    r.StepWith({kLow});
    EXPECT_EQ(window.TabIndex(), 2);
    EXPECT_TRUE(isPanelPdf(fileBytes(pdf)));
    EXPECT_TRUE(messages.empty());
}
