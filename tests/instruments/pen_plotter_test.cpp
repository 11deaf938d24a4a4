// The pen plotter: pixels drawn on its buffer (circle, pen break, range change, fading), the input rules, the
// reset edge, saving (JPEG decoded again, bitmap, automatic names kept in the data folder), printing and the
// element record.

#include <gtest/gtest.h>

#include <cmath>

#include <QBuffer>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QDir>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "chart_test_support.h"
#include "core/stream.h"
#include "instruments/bt_plotter.h"
#include "instruments/file_chooser.h"
#include "instruments/register_instruments.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "support/message_capture.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// The values are the component's input indices in pin order, so they have to stay in step with it:
// kRST comes out as 13, the index at which DefaultsAndPins finds "|RST" among 14 inputs.
enum : int { kX, kY, kOX, kOY, kRX, kRY, kDU, kPW, kR, kG, kB, kFAD, kCRS, kRST };

// qRgb sets the alpha byte to 255, so comparisons with buffer pixels mask both sides with 0xFFFFFF
// and look at the colour alone.
const QRgb kRed = qRgb(255, 0, 0);

class PlotterTest : public ::testing::Test {
protected:
    // Leaves a bound plotter with the range -10..10 on both axes, a red pen that is down and the
    // reset input high, which is the state the tests start from.
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        // The panel settings are global to the process; a fresh value keeps what an earlier test
        // changed from reaching this one.
        Panel() = PanelSettings{};
        design.resize(600, 400);
        design.show();
        comp = NewObject<TBTStiftplotter>();
        plot = dynamic_cast<TStiftplotter*>(BindFrontElement(design, *comp));
        ASSERT_NE(plot, nullptr);
        runner = std::make_unique<StepRunner>(*comp);
        // Range and offset inputs at 0 give -10..10, the range that pixel() assumes. Fading and
        // crosshair are off until a test asks for them.
        for (int i : {kOX, kOY, kRX, kRY, kPW, kG, kB, kFAD, kCRS})
            runner->Set(i, 0);
        // 5 V is full scale for a colour input, so with green and blue at 0 the ink is exactly
        // kRed.
        runner->Set(kR, 5);
        runner->SetLogic(kDU, true);
        // The drawing is cleared on the falling edge of this input, so it rests high;
        // FallingResetEdgeClears then only has to pull it low.
        runner->SetLogic(kRST, true);
        runner->Reset();
    }

    // Sets both coordinates before the single step, so the pen goes straight to the new point. A
    // step after each coordinate would draw a corner instead.
    void moveTo(Extended x, Extended y)
    {
        runner->Set(kX, x);
        runner->Set(kY, y);
        runner->Step();
    }
    // The pixel of a point in the default range -10..10.
    QPoint pixel(Extended x, Extended y) const
    {
        // Buffer rows count downwards, hence the height minus the scaled y. With 190 pixels x = 5
        // gives 190 * 15 / 20 = 142.5, which nearbyint takes to the even 142; y = 5 gives 47.5 and
        // so 48.
        const int w = plot->PlotBox->width(), h = plot->PlotBox->height();
        return {int(std::nearbyint(double(w * (x + 10) / 20))), int(std::nearbyint(double(h - h * (y + 10) / 20)))};
    }
    QRgb at(QPoint p) const { return plot->Buffer.pixel(p) & 0xFFFFFF; }
    // Counts only pixels in the exact pen colour. Ink that has faded by one shade no longer
    // counts, so a falling count can mean fading as well as erasing.
    int redCount() const
    {
        int n = 0;
        for (int y = 0; y < plot->Buffer.height(); ++y)
            for (int x = 0; x < plot->Buffer.width(); ++x)
                n += (plot->Buffer.pixel(x, y) & 0xFFFFFF) == (kRed & 0xFFFFFF);
        return n;
    }

    // Members are destroyed from the last to the first: the runner goes before the component it
    // refers to, and the scoped clock before the fake clock it points to. plot is a plain pointer
    // and owns nothing.
    FakeClock clock;
    ScopedClock scoped{&clock};
    TDesign design;
    std::unique_ptr<TBTStiftplotter> comp;
    TStiftplotter* plot = nullptr;
    std::unique_ptr<StepRunner> runner;
};

} // namespace

// The drawing area is two pixels smaller than the element in each direction, 190 against 192, and
// the buffer has the size of the area, so buffer pixels and area pixels are the same.
TEST_F(PlotterTest, DefaultsAndPins)
{
    EXPECT_EQ(plot->size(), QSize(192, 192));
    EXPECT_EQ(plot->PlotBox->size(), QSize(190, 190));
    EXPECT_EQ(plot->Buffer.size(), QSize(190, 190));
    EXPECT_EQ(comp->InputCount, 14);
    EXPECT_EQ(comp->Inputs[13]->Name, "|RST");
    EXPECT_EQ(comp->ShortName, "PLOT");
    EXPECT_EQ(plot->HotkeyNames.size(), 5u);
    EXPECT_TRUE(comp->WantsTick);
}

TEST_F(PlotterTest, CircleIsDrawnInThePenColour)
{
    constexpr int kSteps = 72;
    // Steps of 5 degrees; the end is included, so the 73rd point falls on the first one and closes
    // the circle.
    for (int i = 0; i <= kSteps; ++i) {
        const double t = 2 * M_PI * i / kSteps;
        moveTo(5 * std::cos(t), 5 * std::sin(t));
    }
    // Every sixth point, 30 degrees apart, is looked at. These are points the pen was sent to, so
    // the check doesn't depend on how the chords between them are rasterised.
    for (int i = 0; i < kSteps; i += 6) {
        const double t = 2 * M_PI * i / kSteps;
        const QPoint p = pixel(5 * std::cos(t), 5 * std::sin(t));
        EXPECT_EQ(at(p), kRed & 0xFFFFFF) << i;
    }
    // Inside and outside the circle stays free of ink.
    EXPECT_NE(at(pixel(2, 2)), kRed & 0xFFFFFF);
    // (7, 7) lies about 9.9 from the centre and (2, 2) about 2.8, both well away from the radius
    // of 5.
    EXPECT_NE(at(pixel(7, 7)), kRed & 0xFFFFFF);
    // The last move went to the angle 2 pi, so the remembered pixel is that of the starting point
    // again, column 142.
    EXPECT_EQ(plot->LastPixelX, pixel(5, 0).x());
}

TEST_F(PlotterTest, PenUpAndPointsOutsideBreakTheLine)
{
    moveTo(-5, 0);
    // 11 is beyond the upper limit of 10, which ends the current line.
    moveTo(11, 0); // off the paper
    moveTo(5, 0);  // starts a new line without a connection
    // redCount() would also give 0 for a null image, so the buffer has to exist before a count of
    // 0 means anything.
    EXPECT_FALSE(plot->Buffer.isNull());
    // Neither the line to the outside point nor the one back has left ink, and the first point of
    // a new line doesn't leave a dot either.
    EXPECT_EQ(redCount(), 0);
    moveTo(5, 5);
    // The midpoint of the stroke from (5, 0) to (5, 5) is inked, so drawing goes on from the point
    // at which the pen came back.
    EXPECT_EQ(at(pixel(5, 2.5L)), kRed & 0xFFFFFF);
    runner->SetLogic(kDU, false);
    moveTo(-5, 5);
    // (0, 5) is the middle of the way just travelled with the pen up.
    EXPECT_NE(at(pixel(0, 5)), kRed & 0xFFFFFF);
}

TEST_F(PlotterTest, InputsAreScaledAndClamped)
{
    // Each value but blue lies at or past the end of its input's range: width 60 stops at 50, red
    // 6 V at 255, green -1 V at 0, and fading at 5 V gives 254, not 255.
    runner->Set(kPW, 60);
    runner->Set(kR, 6);
    runner->Set(kG, -1);
    runner->Set(kB, 2.5L);
    runner->Set(kFAD, 5);
    runner->Step();
    EXPECT_EQ(plot->PenWidth, 50);
    EXPECT_EQ(plot->PenRed, 255);
    EXPECT_EQ(plot->PenGreen, 0);
    EXPECT_EQ(plot->PenBlue, 128); // 127.5 rounds to even
    EXPECT_EQ(plot->FadeLevel, 254);

    // The rows fit a half span of ten times rx, with 0 taken as 1, and an offset that is
    // subtracted: ox = 3 gives -10 - 3 = -13 and 10 - 3 = 7. A negative rx swaps the ends, which
    // mirrors the axis.
    const struct {
        Extended rx, ox;
        Extended low, high;
    } ranges[] = {{0, 0, -10, 10}, {0, 3, -13, 7}, {2, 0, -20, 20}, {-1, 0, 10, -10}};
    for (const auto& r : ranges) {
        runner->Set(kRX, r.rx);
        runner->Set(kOX, r.ox);
        runner->Step();
        EXPECT_EQ(plot->RangeXMin, r.low) << double(r.rx) << " " << double(r.ox);
        EXPECT_EQ(plot->RangeXMax, r.high);
    }
    // Back to the default range, because pixel() below calculates with -10..10 and the last row
    // left the axis mirrored.
    runner->Set(kRX, 0);
    runner->Set(kOX, 0);
    runner->SetLogic(kCRS, true);
    moveTo(0, 0);
    // isVisibleTo asks for the marker's own state relative to the plotter, so the result doesn't
    // depend on the window being on screen.
    EXPECT_TRUE(plot->Marker->isVisibleTo(plot));
    // A widget's position is its top left corner, so the marker sits 3 pixels up and left of its
    // point: (95, 95) gives (92, 92).
    EXPECT_EQ(plot->Marker->pos(), QPoint(pixel(0, 0).x() - 3, pixel(0, 0).y() - 3));
    EXPECT_EQ(plot->LabelXMin, "-10V");
}

TEST_F(PlotterTest, RangeChangeErasesOnlyWithoutFading)
{
    for (Extended fad : {0.0L, 2.5L}) {
        runner->Set(kFAD, fad);
        // The first pass leaves the range at 20, so each pass returns to the default before it
        // draws.
        runner->Set(kRX, 0);
        runner->Step();
        moveTo(-5, -5);
        moveTo(5, 5);
        // Without ink here the count of 0 after the range change would prove nothing.
        ASSERT_GT(redCount(), 0);
        runner->Set(kRX, 2);
        runner->Step();
        if (fad == 0)
            EXPECT_EQ(redCount(), 0) << "a range change without fading clears";
        else
            EXPECT_GT(redCount(), 0) << "with fading the drawing stays";
        // The axis label follows the new range in both cases, whether the drawing was erased or
        // kept.
        EXPECT_EQ(plot->ShownXMax, "20V");
        // With fading the strokes survive the range change; clearing by hand keeps one pass from
        // supplying the ink that the next one looks for.
        plot->ClearPlot();
    }
}

TEST_F(PlotterTest, FadingBlendsLinesAwayAndKeepsTheGrid)
{
    runner->Set(kFAD, 2.5L);
    // The stroke runs from column 48 to 142 in row 64, so the grid pixel chosen below, in column
    // 28, isn't touched by the ink.
    moveTo(-5, 3.3L);
    moveTo(5, 3.3L);
    const QPoint ink = pixel(1.3L, 3.3L);
    ASSERT_EQ(at(ink), kRed & 0xFFFFFF);
    const QPoint grid(std::lround(189 * 3 / 20.0), 40); // a vertical cartesian line, away from labels
    const QRgb gridColour = plot->Buffer.pixel(grid) & 0xFFFFFF;
    EXPECT_EQ(gridColour, qRgb(192, 192, 192) & 0xFFFFFF);
    // Pure red has green 0, and blending towards a light background raises it. Starting from 0
    // makes the first tick show a change too.
    int lastGreen = 0;
    for (int tick = 0; tick < 5; ++tick) {
        // Fading is driven by the timer tick, not by the simulation step, so no step is run in
        // this loop.
        comp->TimerTick();
        const QColor c(plot->Buffer.pixel(ink));
        EXPECT_GT(c.green(), lastGreen) << "tick " << tick;
        lastGreen = c.green();
        EXPECT_EQ(plot->Buffer.pixel(grid) & 0xFFFFFF, gridColour);
    }
    // If a tick removes about half of the remaining ink, green runs through roughly 128, 191, 223,
    // 239 and 247, so five ticks are enough to pass 240.
    EXPECT_GT(lastGreen, 240);
    // Without fading a tick changes nothing.
    runner->Set(kFAD, 0);
    moveTo(-5, -3.3L);
    moveTo(5, -3.3L);
    // The count is taken after fresh strokes in full red, so a tick that still blended would lower
    // it.
    const int before = redCount();
    comp->TimerTick();
    EXPECT_EQ(redCount(), before);
}

TEST_F(PlotterTest, FallingResetEdgeClears)
{
    moveTo(-5, 0);
    moveTo(5, 0);
    ASSERT_GT(redCount(), 0);
    // SetUp already holds the input high; a step at that level must leave the drawing alone, which
    // shows that the edge clears and not the level.
    runner->SetLogic(kRST, true);
    runner->Step();
    EXPECT_GT(redCount(), 0);
    runner->SetLogic(kRST, false);
    runner->Step();
    EXPECT_EQ(redCount(), 0);
}

TEST_F(PlotterTest, SavesJpegAndBitmapThatReadBack)
{
    moveTo(-5, 0);
    // The wide stroke is there for the JPEG check: lossy compression smears the colour of thin
    // lines into their surroundings.
    runner->Set(kPW, 4);
    moveTo(5, 0);
    QTemporaryDir dir;
    const QString jpg = dir.filePath(QStringLiteral("p.jpg"));
    ASSERT_TRUE(plot->SaveToFile(jpg));
    QFile f(jpg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_GT(bytes.size(), 2);
    // FF D8 is the marker that opens a JPEG stream, so the format is checked in the bytes and not
    // by the file name.
    EXPECT_EQ(quint8(bytes[0]), 0xFF);
    EXPECT_EQ(quint8(bytes[1]), 0xD8);
    QImage back;
    ASSERT_TRUE(back.loadFromData(bytes, "JPG"));
    EXPECT_EQ(back.size(), QSize(190, 190));
    // 20 pixels right of the centre is still on the stroke, which ends at column 142, but clear of
    // the middle column. The limits are loose because JPEG doesn't keep colours exactly.
    const QColor c = back.pixelColor(pixel(0, 0) + QPoint(20, 0));
    EXPECT_GT(c.red(), 200);
    EXPECT_LT(c.green(), 60);

    // Format 1 writes a bitmap, which is lossless, so the same pixel can be compared exactly this
    // time.
    plot->ExportFormat = 1;
    const QString bmp = dir.filePath(QStringLiteral("p.bmp"));
    ASSERT_TRUE(plot->SaveToFile(bmp));
    QImage b(bmp, "BMP");
    ASSERT_EQ(b.size(), QSize(190, 190));
    EXPECT_EQ(b.pixel(pixel(0, 0) + QPoint(20, 0)) & 0xFFFFFF, kRed & 0xFFFFFF);
    EXPECT_FALSE(plot->Saving);

    // A folder that cannot take the file gives an error and no file.
    QString error;
    // SaveToFile doesn't create the folder "missing", unlike AutoSavePicture, which makes its
    // target folder. The failure is reported through the result and the error text.
    EXPECT_FALSE(plot->SaveToFile(dir.filePath(QStringLiteral("missing/p.bmp")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PlotterTest, AutoSaveNamesStayInTheDataFolder)
{
    QTemporaryDir data;
    MessageCapture messages;
    const QString folder = data.path();
    // The file name carries the time from the clock. Fixing it makes 14:07:09 predictable, and it
    // appears as 14.07.09 because a colon isn't allowed in every file system.
    clock.now = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
    const struct {
        const char* hint;
        int format;
        const char* ext;
    } cases[] = {{"Pen plotter", 0, ".JPG"}, {"../../up", 1, ".BMP"}, {"a/b:c", 0, ".JPG"}};
    // The name is built from the hint, which may hold path separators. "../../up" must not climb
    // out of the folder, and "a/b:c" must neither address a subfolder nor bring in a colon.
    for (const auto& c : cases) {
        plot->Hint = c.hint;
        plot->ExportFormat = std::uint8_t(c.format);
        const QString path = plot->AutoSavePicture(folder);
        ASSERT_FALSE(path.isEmpty()) << c.hint;
        const QFileInfo info(path);
        EXPECT_EQ(QDir(info.absolutePath()), QDir(folder)) << c.hint;
        EXPECT_TRUE(info.isFile());
        EXPECT_TRUE(info.fileName().endsWith(QLatin1String(c.ext)));
        EXPECT_FALSE(info.fileName().contains(QLatin1Char(':')));
        EXPECT_TRUE(info.fileName().contains(QStringLiteral("14.07.09"))) << info.fileName().toStdString();
    }
    EXPECT_TRUE(messages.empty());
    // The folder is made when it is missing.
    EXPECT_FALSE(plot->AutoSavePicture(data.filePath(QStringLiteral("new/Data"))).isEmpty());
}

TEST_F(PlotterTest, SaveDialogAndPrintingThroughThePreview)
{
    moveTo(-5, 0);
    moveTo(5, 0);
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("chosen.JPG"));
    QString filterSeen;
    // Stands in for the file dialog and notes the filter it was given. It refers to local
    // variables, so the previous chooser has to be put back before they go.
    FileChooser previous = SetFileChooser([&](QWidget*, const QString& filter, const QString&, bool save) {
        filterSeen = filter;
        return save ? chosen : QString();
    });
    plot->MenuAction(3);
    SetFileChooser(previous);
    EXPECT_EQ(filterSeen, QStringLiteral("JPEG (*.JPG)|*.JPG"));
    EXPECT_TRUE(QFileInfo(chosen).isFile());

    const QString pdfPath = dir.filePath(QStringLiteral("plot.pdf"));
    // Printing goes to this PDF file while the object lives, which lets the test look at the
    // output of a print job.
    PdfPrinter pdf(pdfPath);
    bool boxesDisabled = false;
    DialogRunner runner0 = SetDialogRunner([&](QDialog& d) {
        // The cast to a reference throws if some other dialog is run, so a wrong dialog can't pass
        // unnoticed.
        auto& dlg = dynamic_cast<TPreviewDlg&>(d);
        boxesDisabled = !dlg.CB_SW->isEnabled() && !dlg.cb_Hintergrund->isEnabled();
        test::ConfirmCaption(dlg, QStringLiteral("Circle"));
        QImage page(400, 560, QImage::Format_RGB32);
        QPainter p(&page);
        // The preview is painted once into an image, since no real window asks for it here.
        dlg.OnPaint(p, page.size());
        return kResultPrint;
    });
    EXPECT_EQ(plot->ShowPrintPreview(), kResultPrint);
    SetDialogRunner(runner0);
    EXPECT_TRUE(boxesDisabled);
    EXPECT_EQ(plot->PrintSettings.Headline, "Circle");
    QFile f(pdfPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF-"));
}

TEST_F(PlotterTest, ElementRecordRoundTrip)
{
    plot->resize(250, 180);
    plot->GridType = 2;
    plot->ExportFormat = 1;
    plot->UnitX = "mV";
    plot->LabelLeft = false;
    plot->PrintSettings.Headline = "Title";
    plot->PrintSettings.CommentLines = {"one", "two"};
    plot->PrintSettings.ZoomPosition = 130;
    plot->PlotGridColour = 0x123456;
    // Two records are written, the whole one and the part of the base class alone. The qualified
    // call further down bypasses the override, and the length of its output tells where the
    // plotter's own part begins.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The writer works through a buffer, so its block ends before the bytes are read.
        TWriter w(buf, kFileBufferSize);
        plot->SaveElementData(w);
    }
    QBuffer base;
    base.open(QIODevice::WriteOnly);
    {
        TWriter w(base, kFileBufferSize);
        plot->TFP_Element::SaveElementData(w);
    }
    const QByteArray bytes = buf.data();
    const QByteArray own = bytes.mid(base.data().size());
    // Raw sizes first, then three Booleans and three raw colours.
    EXPECT_EQ(own.left(4).toHex(), QByteArray("fa00b400"));
    // The stream writes False as 08 and True as 09, one byte each.
    EXPECT_EQ(own.mid(4, 3).toHex(), QByteArray("080909"));
    // Offset 15 is 4 bytes of size, 3 Booleans and two colours of 4 bytes, so the grid colour is
    // the third. Its low byte comes first: 0x123456 reads 56 34 12 00.
    EXPECT_EQ(own.mid(15, 4).toHex(), QByteArray("56341200"));

    TStiftplotter copy;
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    {
        TReader r(in, kFileBufferSize);
        copy.LoadElementData(r, 46);
        // The reader must stop exactly at the end; a field read too many or too few would shift
        // whatever follows the record in a file.
        EXPECT_EQ(r.GetPosition(), bytes.size());
    }
    EXPECT_EQ(copy.size(), QSize(250, 180));
    EXPECT_EQ(copy.GridType, 2);
    EXPECT_EQ(copy.ExportFormat, 1);
    EXPECT_EQ(copy.UnitX, "mV");
    EXPECT_FALSE(copy.LabelLeft);
    EXPECT_EQ(copy.PrintSettings.Headline, "Title");
    EXPECT_EQ(copy.PrintSettings.CommentLines, (std::vector<AnsiString>{"one", "two"}));
    EXPECT_EQ(copy.PrintSettings.ZoomPosition, 130);
    EXPECT_EQ(copy.PlotGridColour, 0x123456u);
    // Loading changes the size of the element, and the buffer has to follow its drawing area.
    EXPECT_EQ(copy.Buffer.size(), copy.PlotBox->size());
}

TEST_F(PlotterTest, HotKeysClearSaveCopyAndPrint)
{
    QTemporaryDir dir;
    // Automatic saving by hotkey goes to the Data folder below the program folder, so that is
    // moved into the temporary directory first.
    SetProgramFolder(dir.path() + "/");
    PdfPrinter pdf(dir.filePath(QStringLiteral("keys.pdf")));
    moveTo(-5, 0);
    moveTo(5, 0);
    const int drawn = redCount();
    ASSERT_GT(drawn, 0);
    THotkey& hk = plot->Hotkeys[0];
    hk.SetListIndex(2); // = SAV
    plot->HotkeyPress(hk);
    const QStringList saved = QDir(dir.filePath(QStringLiteral("Data"))).entryList(QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    // The name starts with the element's hint, which may be the English or the German text.
    EXPECT_TRUE(saved[0].startsWith(QStringLiteral("Pen plotter ")) || saved[0].startsWith(QStringLiteral("Stiftplotter ")));
    hk.SetListIndex(4); // = CPY
    plot->HotkeyPress(hk);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(190, 190));
    hk.SetListIndex(3); // = PRT, on release
    plot->HotkeyPress(hk);
    // Pressing the key must not print yet; the PDF appears only once the key is released.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("keys.pdf"))));
    plot->HotkeyRelease(hk);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("keys.pdf"))));
    // Clearing comes last, since the actions before it are run with the drawing in place.
    hk.SetListIndex(1); // = RST
    plot->HotkeyPress(hk);
    EXPECT_EQ(redCount(), 0);
    // The program folder is global, so it is reset before the temporary directory disappears.
    SetProgramFolder(QString());
}
