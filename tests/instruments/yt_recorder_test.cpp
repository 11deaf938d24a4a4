/*
 * Exercises the Y/T recorder element directly, without a component: samples go in through
 * AddSample, and the tests look at the view, the stop request, the time base and the painted
 * result. Records are written to and read from byte arrays, so that their layout can be compared
 * byte for byte and older versions can be fed in. The time base has two sides that must be kept
 * apart: the index shown in the selector and the period in use, which follows when the index is
 * applied or a record, settings or a graph file are loaded. Settings files, graph files, hot keys
 * and web requests are checked as further ways to change the same state.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QMouseEvent>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/registry.h"
#include "core/stream.h"
#include "instruments/register_instruments.h"
#include "instruments/yt_recorder.h"
#include "panel/design.h"
#include "panel/panel_globals.h"
#include "panel/sizer.h"
#include "platform/clock.h"
#include "platform/ini_file.h"

using namespace mx;

namespace {

// Turns spaced hex text into bytes; the spaces are there to let the expected records be grouped by
// field.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Gives the element's record as bytes. With baseOnly the call names the base class, which bypasses
// the virtual function and writes just the part that comes first in each record.
QByteArray save(TFP_Element& el, bool baseOnly = false)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        // The writer ends with this block, so its data is in the buffer before buf.data() is
        // returned.
        TWriter w(buf, kFileBufferSize);
        if (baseOnly)
            el.TFP_Element::SaveElementData(w);
        else
            el.SaveElementData(w);
    }
    return buf.data();
}

void load(TFP_Element& el, const QByteArray& bytes, int version)
{
    // QBuffer needs an array it may modify, so the constant input is copied.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    el.LoadElementData(r, version);
    // The reader has to stop exactly at the end. A field too many or too few for the given version
    // therefore fails here, even if the values look right.
    EXPECT_EQ(r.GetPosition(), bytes.size()) << "version " << version;
}

// Registers the classes and resets the panel settings, which are shared by the whole program. The
// fake clock keeps the tests independent of the real time.
class YtRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterInstrumentClasses();
        Panel() = PanelSettings{};
    }
    FakeClock clock;
    ScopedClock scoped{&clock};
};

} // namespace

TEST_F(YtRecorderTest, RegisteredByNameAndCreatedWithItsDefaults)
{
    // The name is given in lower case on purpose: the class is found regardless of case.
    std::unique_ptr<TPersistent> obj = CreateObjectByName("tfpgraf");
    auto* g = dynamic_cast<TFPGraf*>(obj.get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->TimebaseIndex, 0);
    // A new element records at the time base its selector shows, "1 ms", and stores that period.
    EXPECT_EQ(g->Period, Extended(0.001));
    EXPECT_EQ(g->size(), QSize(453, 192)); // 320 wide is below the control bar's width
    EXPECT_EQ(g->Hotkeys.size(), 10u);
    EXPECT_EQ(g->HotkeyNames.size(), 14u);
    EXPECT_EQ(g->Chart->Curves.size(), 4u);
    EXPECT_TRUE(g->BedienteilSichtbar());
    EXPECT_EQ(g->ControlBar->TB_Combo->currentIndex(), 0);
    // Twenty entries, so the last valid index is 19.
    EXPECT_EQ(g->ControlBar->TB_Combo->count(), 20);
}

// The recorder's part of a new element's record, byte for byte.
TEST_F(YtRecorderTest, ElementRecordOfANewElement)
{
    TFPGraf g;
    const QByteArray all = save(g);
    // The base part is saved separately and taken off the front, so the expected bytes need to
    // cover just what the recorder adds.
    const QByteArray base = save(g, true);
    ASSERT_TRUE(all.startsWith(base));
    // Whole numbers are stored low byte first: C501 is 0x01C5, which is 453. The unit field begins
    // with its length, 02 for "mV", and is padded to 11 bytes.
    const QByteArray expected = hex("C501 C000"                               // client size 453 x 192
                                    "778D976E1203 8400000000A0 840000000020"  // period 1 ms, range
                                    "02 6D56 0000000000000000"                // "mV" in 11 bytes
                                    "01 0000"                                 // soft scrolling, index 0
                                    "08"                                      // auto zoom
                                    "03FF00 040000FF00 0400800000 04FF00FF00" // curve colours
                                    "04C0C0C000 0200 0200"                    // grid, zero lines, text
                                    "0200 0200 0200 0200"                     // pen widths
                                    "0600 0600 08 09"               // prefix, import, overwrite, controls
                                    "0201 0200 0200 0200 0200 0278" // time mode, offsets, size position
                                    "05 0000000000000080FE3F"       // print size 0.5
                                    "0600 08 09 08 02FF 0200 0200"  // title, flags, printer, comments
                                    "05 00000000000000000000");     // time window
    // Compared as spaced hex text, so that a failure shows the differing byte in readable form.
    EXPECT_EQ(all.mid(base.size()).toHex(' '), expected.toHex(' '));
}

// Never smaller than the control bar over a chart of the bar's height, 453 x 90: the sizer's corner dragged
// far inwards, a resize and a stored record of 60 x 30 all stop there, where every button of the bar lies
// whole beside the readout panel and the chart keeps its own place above the bar.
TEST_F(YtRecorderTest, NeverSmallerThanItsControlBar)
{
    Panel().GridSize = 16;
    TDesign d;
    d.resize(800, 600);
    d.show();
    auto* g = static_cast<TFPGraf*>(d.AddElement("TFPGraf"));
    g->setGeometry(40, 40, 500, 300);
    // A valid record of the element in which just the size is exchanged. The size is the first
    // field behind the base part, so the length of the base part is its offset.
    const QByteArray small = [&] {
        QByteArray bytes = save(*g);
        const qsizetype at = save(*g, true).size();
        bytes.replace(at, 4, hex("3C00 1E00")); // 60 x 30
        return bytes;
    }();

    struct Case {
        const char* name;
        // A std::function lets the lambdas, with and without captures, stand in one table.
        std::function<void(TFPGraf&)> shrink;
    };
    const Case cases[] = {
        {"the sizer's corner",
         [&](TFPGraf& el) {
             // Selecting the element puts a sizer frame around it; that frame receives the mouse
             // events.
             d.SelectElement(d.IndexOfElement(&el));
             TSizer* f = d.Frames().at(0);
             const auto send = [&](QEvent::Type type, QPoint framePoint, Qt::MouseButton button,
                                   Qt::MouseButtons buttons) {
                 QMouseEvent e(type, QPointF(framePoint), QPointF(f->mapToGlobal(framePoint)), button,
                               buttons, Qt::ControlModifier);
                 QApplication::sendEvent(f, &e);
             };
             // Three pixels in from the frame's lower right corner, which is on the resize handle.
             const QPoint corner(f->width() - 3, f->height() - 3);
             // Moves the pointer by the difference to 60 x 30; from 500 x 300 that is 440 to the
             // left and 270 up.
             const QPoint inwards = corner - QPoint(el.width() - 60, el.height() - 30);
             send(QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
             // Makes sure the press hit a handle, since the move that follows would otherwise not
             // test resizing.
             ASSERT_NE(f->ResizeHandle, 0);
             send(QEvent::MouseMove, inwards, Qt::NoButton, Qt::LeftButton);
             send(QEvent::MouseButtonRelease, inwards, Qt::LeftButton, Qt::NoButton);
             // The frame stays 12 pixels larger than the element each way, so it has to stop at
             // the smallest size too.
             EXPECT_EQ(f->size(), el.size() + QSize(12, 12));
             d.DeselectByElement(&el);
         }},
        {"a resize", [](TFPGraf& el) { el.resize(60, 30); }},
        {"a stored record", [&](TFPGraf& el) { load(el, small, 46); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same large size; otherwise the second would find the element
        // already at its minimum.
        g->setGeometry(40, 40, 500, 300);
        c.shrink(*g);
        // All three ways have to end at the same limit, the bar's width and twice its height.
        EXPECT_EQ(g->size(), QSize(453, 90));
        const TYT_Control& bar = *g->ControlBar;
        EXPECT_FALSE(bar.geometry().intersects(g->Chart->geometry()));
        EXPECT_GT(g->Chart->height(), 0);
        EXPECT_TRUE(g->rect().contains(bar.geometry()));
        std::vector<QWidget*> controls(bar.Buttons.begin(), bar.Buttons.end());
        controls.push_back(bar.TB_Combo);
        for (QWidget* w : controls) {
            EXPECT_TRUE(bar.P_Speedbar->rect().contains(w->geometry())) << w->toolTip().toStdString();
            // A button must end to the left of the readout panel and not be hidden behind it.
            EXPECT_LT(w->geometry().right(), bar.Panel1->x()) << w->toolTip().toStdString();
        }
    }
}

TEST_F(YtRecorderTest, ElementRecordRoundTrips)
{
    TFPGraf a;
    // The settings below are chosen to differ from those of a new element, so that one missing
    // from the record shows up.
    a.resize(500, 300);
    a.yRangeLow = -2.5;
    a.yRangeHigh = 7.25;
    a.yRangeUnit = "Volt";
    a.TimebaseIndex = 9;
    // Setting the index alone does not change the period; this call takes it from the table, where
    // index 9 is one second.
    a.ApplyTimebase();
    a.Chart->AutoZoom = true;
    a.Chart->Curves[2]->Color = 0x123456;
    a.Chart->Curves[3]->PenWidth = 4;
    a.SetTextColour(0x00FF00);
    a.FilePrefix = "Run";
    a.OverwriteFile = true;
    a.SetBedienteilSichtbar(false);
    a.Chart->SetTimeMode(tmUhrzeit);
    a.Chart->Title = "Messung";
    a.Chart->CommentLines = {"eins", "zwei"};
    a.Chart->PrinterIndex = 2;
    a.TimeWindow = 30;
    const QByteArray bytes = save(a);

    TFPGraf b;
    load(b, bytes, 46);
    EXPECT_EQ(b.size(), QSize(500, 300));
    EXPECT_EQ(b.yRangeUnit, "Volt");
    EXPECT_EQ(b.TimebaseIndex, 9);
    EXPECT_EQ(b.Period, 1); // the stored index applies on reading
    EXPECT_TRUE(b.Chart->AutoZoom);
    EXPECT_EQ(b.Chart->Curves[2]->Color, 0x123456u);
    EXPECT_EQ(b.Chart->Curves[3]->PenWidth, 4);
    EXPECT_EQ(b.TextColour(), 0x00FF00u);
    EXPECT_EQ(b.FilePrefix, "Run");
    EXPECT_TRUE(b.OverwriteFile);
    EXPECT_FALSE(b.BedienteilSichtbar());
    EXPECT_EQ(b.Chart->TimeMode(), tmUhrzeit);
    EXPECT_EQ(b.Chart->CommentLines, (std::vector<AnsiString>{"eins", "zwei"}));
    EXPECT_EQ(b.TimeWindow, 30);
    EXPECT_EQ(b.Chart->View().YMin, Extended(-2.5)); // the view follows the stored range
    // The second save has to match the first, which also covers fields that are not compared
    // above.
    EXPECT_EQ(save(b), bytes);
}

TEST_F(YtRecorderTest, OldRecordShiftsTheTimebaseIndex)
{
    // Version 2: the base part is the element id and the transparency only; stored index 3 means "1 s".
    const QByteArray bytes = hex("0205 08"
                                 "4001 C000 7DCDCCCCCC4C 8400000000A0 840000000020"
                                 "02 6D56 0000000000000000 00 0300");
    TFPGraf g;
    load(g, bytes, 2);
    // The old table lacked the first six entries of the present one, so 3 becomes 9. The period
    // then comes from the table and replaces the 0.1 in the record.
    EXPECT_EQ(g.TimebaseIndex, 9);
    EXPECT_EQ(g.Period, 1);
    // Comes from the byte 00 just ahead of the index.
    EXPECT_FALSE(g.Chart->SoftScrolling);

    // An index outside the table keeps the period and selects nothing.
    TFPGraf h;
    const QByteArray bad = hex("0205 08"
                               "4001 C000 7DCDCCCCCC4C 8400000000A0 840000000020"
                               "02 6D56 0000000000000000 01 2800");
    load(h, bad, 2);
    // 0x28 is 40, and with the shift of six 46, well beyond the twenty entries. The index is kept
    // as it is.
    EXPECT_EQ(h.TimebaseIndex, 46);
    // Compared with a tolerance because the short number format of the record cannot hold 0.1
    // exactly.
    EXPECT_NEAR(double(h.Period), 0.1, 1e-12); // the stored period
    EXPECT_EQ(h.ControlBar->TB_Combo->currentIndex(), -1);
}

TEST_F(YtRecorderTest, FullChannelAsksToStopOnEveryAppend)
{
    TFPGraf g;
    int stops = 0;
    g.OnStop = [&stops](QObject*) { ++stops; };
    // Fills channel 1 to one sample below the limit, where no stop may be asked for yet.
    for (std::size_t i = 0; i + 1 < kGrafChannelFull; ++i)
        g.AddSample(1, double(i), 1.0);
    EXPECT_EQ(stops, 0);
    // This sample reaches the limit and brings the first request to stop.
    g.AddSample(1, 1e6, 1.0);
    EXPECT_EQ(stops, 1);
    // The request alone does not end recording: the next sample is still stored and asks again.
    g.AddSample(1, 1e6 + 1, 1.0);
    EXPECT_EQ(stops, 2);
    g.AddSample(7, 0, 0); // no such channel
    // The limit plus the one sample after it; the sample for channel 7 was dropped and went
    // nowhere else.
    EXPECT_EQ(g.SampleCount(1), kGrafChannelFull + 1);
}

TEST_F(YtRecorderTest, ZoomAndPaging)
{
    TFPGraf g;
    // Five samples at the times 0 to 4, all with the value 3, so the curve has no height of its
    // own.
    for (int i = 0; i < 5; ++i)
        g.AddSample(0, i, 3);
    g.ZoomAll();
    EXPECT_EQ(g.Chart->View().XMin, 0);
    EXPECT_EQ(g.Chart->View().XMax, 4);
    // A flat curve would give a window of zero height, so it is widened by 100000 on either side.
    EXPECT_EQ(g.Chart->View().YMin, 3 - 100000);
    EXPECT_EQ(g.Chart->View().YMax, 3 + 100000);

    g.Chart->SetZoomWindow(0, 10, -1, 1);
    g.PagePlus();
    // Paging moves by one window width, here 10. The y window goes back from the zoomed -1 to 1 to
    // the element's full range.
    EXPECT_EQ(g.Chart->View(), (TChartView{10, 20, -10, 10}));
    g.PageMinus();
    g.PageMinus();
    // Two pages back from 10 lead to -10, so paging does not stop at time zero.
    EXPECT_EQ(g.Chart->View(), (TChartView{-10, 0, -10, 10}));

    // While recording ZoomAll waits for the stop.
    g.SetRunState(true);
    g.ZoomAll();
    EXPECT_EQ(g.Chart->View().XMin, -10);
    g.SetRunState(false);
}

TEST_F(YtRecorderTest, ScrollingKeepsTheNewestSampleAtTheRightEdge)
{
    TFPGraf g;
    g.Period = 0.5;
    for (int i = 0; i < 8; ++i)
        g.AddSample(0, i * 0.5, i);
    // Tells the recorder that one sample has been added since the last call; the view is then set
    // from the newest sample.
    g.ShowNewSamples(1);
    const int w = g.Chart->Raster->width();
    ASSERT_GT(w, 0);
    EXPECT_NEAR(double(g.Chart->View().XMax), 3.5, 1e-9);
    // Each pixel column holds one sample. w columns ending at 3.5 begin at 3.5 - 0.5 * (w - 1),
    // which is 4.0 - 0.5 * w.
    EXPECT_NEAR(double(g.Chart->View().XMin), 4.0 - 0.5 * w, 1e-9);
    EXPECT_EQ(g.LastVisibleIndex(), 7);

    // A time window sets the visible span in seconds, instead of leaving it to the width in
    // pixels.
    g.TimeWindow = 2;
    g.ShowNewSamples(1);
    EXPECT_NEAR(double(g.Chart->View().XMin), 2.0, 1e-9);
    // The window ends one period after the newest sample, 3.5 + 0.5, and begins two seconds
    // earlier.
    EXPECT_NEAR(double(g.Chart->View().XMax), 4.0, 1e-9);
    // The sample at 2.0 s has index 4 and lies right on the left edge.
    EXPECT_EQ(g.FirstVisibleIndex(), 4);
}

TEST_F(YtRecorderTest, TimebaseHotKeysAndWebSubmit)
{
    TFPGraf g;
    THotkey& up = g.Hotkeys[0];
    // Entry 12 of the hot key's list selects the next longer time base, entry 13 further down the
    // next shorter one.
    up.SetListIndex(12);
    g.ControlBar->TB_Combo->setCurrentIndex(19);
    // Selector and index are set together, so the hot key starts from a state in which both agree.
    g.TimebaseIndex = 19;
    g.HotkeyAction(up);
    EXPECT_EQ(g.TimebaseIndex, 19); // "30 min" is the last entry
    THotkey& down = g.Hotkeys[1];
    down.SetListIndex(13);
    g.HotkeyAction(down);
    EXPECT_EQ(g.TimebaseIndex, 18);
    g.SetRunState(true); // the selector is locked while running
    g.HotkeyAction(down);
    EXPECT_EQ(g.TimebaseIndex, 18);
    g.SetRunState(false);

    g.WebSubmit("T12");
    EXPECT_EQ(g.TimebaseIndex, 12);
    EXPECT_EQ(g.Period, Extended(0.001)); // still the first entry's: "10 s" applies at the next start
    // Text that is not a number counts as 0 and selects the first entry.
    g.WebSubmit("Tx");
    EXPECT_EQ(g.TimebaseIndex, 0);
    g.WebSubmit("T99");
    // A number beyond the table leaves nothing selected.
    EXPECT_EQ(g.TimebaseIndex, -1);
    g.ApplyTimebase();
    // With no entry selected, applying the time base keeps the period that was in use.
    EXPECT_EQ(g.Period, Extended(0.001));
}

TEST_F(YtRecorderTest, SettingsRoundTripAndImportWinsOnce)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("s.est")));
    TFPGraf a;
    a.ElementName = "YT1";
    a.yRangeLow = -1;
    a.yRangeHigh = 4;
    a.yRangeUnit = "A";
    a.TimebaseIndex = 7;
    a.Chart->AutoZoom = true;
    a.SetBedienteilSichtbar(false);
    a.SaveSettings(ini, "MainModul.Frontplatte 1");

    TFPGraf b;
    // The element's name is part of where its settings are stored, so both recorders need the same
    // one.
    b.ElementName = "YT1";
    // With true the call just tests whether the settings are there. The unit is still "mV" below,
    // so nothing was taken over.
    EXPECT_TRUE(b.LoadSettings(ini, "MainModul.Frontplatte 1", true));
    EXPECT_FALSE(b.LoadSettings(ini, "MainModul.Other", true));

    // Marks that data has just been imported. The next real load then leaves the element as it is,
    // clears the mark and still reports success.
    b.ImportLoaded = true;
    EXPECT_TRUE(b.LoadSettings(ini, "MainModul.Frontplatte 1", false));
    EXPECT_FALSE(b.ImportLoaded);
    EXPECT_EQ(b.yRangeUnit, "mV"); // skipped once

    EXPECT_TRUE(b.LoadSettings(ini, "MainModul.Frontplatte 1", false));
    EXPECT_EQ(b.yRangeUnit, "A");
    EXPECT_EQ(b.TimebaseIndex, 7);
    // Loading also applies the stored index: entry 7 is 0.2 s.
    EXPECT_EQ(b.Period, Extended(0.2));
    EXPECT_TRUE(b.Chart->AutoZoom);
    EXPECT_FALSE(b.BedienteilSichtbar());
    // The chart's view follows the loaded range without a further call.
    EXPECT_EQ(b.Chart->View().YMax, 4);
}

TEST_F(YtRecorderTest, GraphFileRoundTripAndDamagedFileKeepsTheRecording)
{
    QTemporaryDir dir;
    TFPGraf a;
    a.TimebaseIndex = 6;
    a.ApplyTimebase();
    // Uses the first and the last channel and leaves the two between them empty, so that a mix-up
    // of channels in the file would show.
    for (int i = 0; i < 5; ++i) {
        a.AddSample(0, i * 0.1, i * 1.5);
        a.AddSample(3, i * 0.1, -i);
    }
    const QString path = dir.filePath(QStringLiteral("a.GRF"));
    QString error;
    ASSERT_TRUE(a.SaveGraphFile(path, &error)) << error.toStdString();

    TFPGraf b;
    int timebaseEvents = 0;
    b.OnTimebaseChange = [&timebaseEvents](QObject*) { ++timebaseEvents; };
    ASSERT_TRUE(b.LoadGraphFile(path, &error)) << error.toStdString();
    EXPECT_EQ(b.TimebaseIndex, 6);
    EXPECT_EQ(b.Period, Extended(0.1));
    // At least one event: the listener has to learn of the new time base, but how often it is told
    // is left open.
    EXPECT_GE(timebaseEvents, 1);
    // 15 significant digits in the file.
    for (int ch : {0, 3}) {
        ASSERT_EQ(b.SampleCount(ch), a.SampleCount(ch));
        for (std::size_t i = 0; i < a.SampleCount(ch); ++i) {
            EXPECT_NEAR(b.Channel(ch)[i].t, a.Channel(ch)[i].t, 1e-14);
            // The y values go up to 6 where the times end at 0.4, so the same number of digits
            // leaves a larger error.
            EXPECT_NEAR(b.Channel(ch)[i].y, a.Channel(ch)[i].y, 1e-13);
        }
    }

    QFile damaged(dir.filePath(QStringLiteral("bad.GRF")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Starts with plausible heading lines and goes wrong after them, so the fault appears when
    // reading is already under way.
    damaged.write("6\r\nt\r\nmV\r\nnot a number\r\n");
    damaged.close();
    EXPECT_FALSE(b.LoadGraphFile(damaged.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
    // The five samples from the file loaded before are still there, so a failed load must not
    // empty the channels first.
    EXPECT_EQ(b.SampleCount(0), 5u);
}

TEST_F(YtRecorderTest, WebPageMapsTheButtons)
{
    TFPGraf g;
    g.ElementName = "YT1";
    QStringList lines;
    g.WriteHtmlExtra(lines);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("<img src=\"\\TempFiles\\")));
    EXPECT_EQ(lines.last(), QStringLiteral("</map>"));
    // Sixteen lines with the control bar. Without it five are left, so eleven of them belong to
    // the bar's controls.
    EXPECT_EQ(lines.size(), 2 + 11 + 2 + 1);
    g.SetBedienteilSichtbar(false);
    // Emptied so that the count below covers this call alone.
    lines.clear();
    g.WriteHtmlExtra(lines);
    EXPECT_EQ(lines.size(), 2 + 2 + 1);

    // Web action 16 is the toggle button; 6 is the record button.
    g.WebAction(16);
    // The bar was hidden above, so one toggle shows it again.
    EXPECT_TRUE(g.BedienteilSichtbar());
    int records = 0;
    g.OnRecord = [&records](QObject*) { ++records; };
    g.WebAction(6);
    EXPECT_EQ(records, 1);
}

TEST_F(YtRecorderTest, ShownElementScrollsAndPaints)
{
    TFPGraf g;
    g.resize(480, 260);
    g.show();
    QCoreApplication::processEvents();
    g.Period = 0.01;
    // Samples arrive one by one, but the view is moved after every tenth, at i = 9, 19 and so on
    // up to 299. The last sample is thus shown, and the right edge stands at 299 * 0.01 = 2.99.
    for (int i = 0; i < 300; ++i) {
        g.AddSample(0, i * 0.01, std::sin(i * 0.1));
        if (i % 10 == 9)
            g.ShowNewSamples(10);
    }
    QCoreApplication::processEvents();
    EXPECT_NEAR(double(g.Chart->View().XMax), 2.99, 1e-9);
    const QImage img = g.grab().toImage();
    EXPECT_EQ(img.size(), QSize(480, 260));
    g.SetBedienteilSichtbar(false);
    // With the bar hidden the chart takes the whole height inside the frame; shown again, bar and
    // chart share it without a gap.
    EXPECT_EQ(g.Chart->height(), 260 - 2 * g.FrameWidth());
    g.SetBedienteilSichtbar(true);
    EXPECT_EQ(g.Chart->height() + g.ControlBar->height(), 260 - 2 * g.FrameWidth());
}

// The control bar's buttons and the toggle button show drawn icons with their hints, whatever the fonts.
TEST_F(YtRecorderTest, ControlBarButtonsShowIconsAndHints)
{
    TFPGraf g;
    ASSERT_EQ(g.ControlBar->Buttons.size(), 16u);
    for (QToolButton* b : g.ControlBar->Buttons) {
        // The button's tag is printed on failure, since a button without text could not be told
        // from the others.
        EXPECT_FALSE(b->icon().isNull()) << b->property("tag").toInt();
        EXPECT_TRUE(b->text().isEmpty()) << b->property("tag").toInt();
        EXPECT_FALSE(b->toolTip().isEmpty()) << b->property("tag").toInt();
    }
    // The key changes with the icon's content, so a different key after hiding the bar shows that
    // the toggle button got another icon.
    const qint64 shown = g.ToggleButton->icon().cacheKey();
    EXPECT_FALSE(g.ToggleButton->icon().isNull());
    g.SetBedienteilSichtbar(false);
    EXPECT_FALSE(g.ToggleButton->icon().isNull());
    EXPECT_NE(g.ToggleButton->icon().cacheKey(), shown);
}
