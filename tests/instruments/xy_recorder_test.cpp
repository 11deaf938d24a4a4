// The X/Y recorder: columns, point order and replacement, the component's edges, the element record and its
// settings.

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/property_page.h"
#include "core/stream.h"
#include "instruments/bt_xy.h"
#include "instruments/record_fields.h"
#include "instruments/register_instruments.h"
#include "panel/design.h"
#include "panel/leds.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// Pin numbers of the component's four inputs.
constexpr int kX = 0, kY = 1, kAdd = 2, kRst = 3;

// Binds a recorder element to its component inside a shown design, so that the chart has a real
// size in pixels. This matters because points are kept by pixel column of the plot area.
class XYTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        Panel() = PanelSettings{};
        design.resize(700, 500);
        design.show();
        comp = NewObject<TBTXY>();
        xy = dynamic_cast<TFPXY*>(BindFrontElement(design, *comp));
        ASSERT_NE(xy, nullptr);
        runner = std::make_unique<StepRunner>(*comp);
        runner->Reset();
    }

    // Makes the plot area `w` columns wide.
    void plotWidth(int w)
    {
        // What the element needs beside the plot, such as its frame and scale, is measured first.
        // Adding it to the wanted width gives a plot of exactly w columns, and the check confirms
        // it.
        const int extra = xy->width() - xy->PlotWidth();
        xy->resize(w + extra, xy->height());
        ASSERT_EQ(xy->PlotWidth(), w);
    }

    // The samples of the first curve, in the order in which they are drawn.
    std::vector<TSample> curve() const { return xy->Chart->Curves[0]->Points.Samples(); }

    // Sets both values and gives one pulse on Add. Add is low again afterwards, so the next call
    // gives a new pulse.
    void addEdge(Extended x, Extended y)
    {
        runner->Set(kX, x);
        runner->Set(kY, y);
        runner->SetLogic(kAdd, true);
        runner->Step();
        runner->SetLogic(kAdd, false);
        runner->Step();
    }

    TDesign design;
    std::unique_ptr<TBTXY> comp;
    TFPXY* xy = nullptr;
    std::unique_ptr<StepRunner> runner;
};

} // namespace

TEST_F(XYTest, ColumnsOfARange)
{
    plotWidth(200);
    // The default range of -10 to 10 over 200 columns makes each 0.1 wide, and the result is
    // rounded: -9.96 lies at 0.4 and gives 0, -9.84 lies at 1.6 and gives 2. Values outside the
    // range give -1.
    const std::pair<Extended, int> cases[] = {
        {-10, 0}, {10, 200}, {10.001L, -1}, {-10.001L, -1}, {0, 100}, {-9.96L, 0}, {-9.84L, 2}};
    for (auto [x, column] : cases)
        EXPECT_EQ(xy->ColumnOf(x), column) << double(x);
    // x = 10 maps one past the last column and is ignored.
    xy->AddPoint(10, 1);
    xy->AddPoint(-10, 2);
    ASSERT_EQ(curve().size(), 1u);
    // Of the two points just the one at the left end was taken; it sits in column 0.
    EXPECT_EQ(curve()[0], (TSample{-10, 2}));
    // ColumnX is the way back: column 100 times 0.1 less 10 is 0.
    EXPECT_DOUBLE_EQ(double(xy->ColumnX(100)), 0.0);
}

TEST_F(XYTest, CurveRunsInAscendingXAndANewPointReplacesTheColumn)
{
    plotWidth(200);
    addEdge(5, 1);
    // Added second but further left, so it has to come first in the curve.
    addEdge(-5, 2);
    ASSERT_EQ(curve().size(), 2u);
    EXPECT_EQ(curve()[0].t, -5);
    EXPECT_EQ(curve()[1].t, 5);
    // x = 5 falls into column 150 again, so the new y takes the old one's place and the number of
    // points stays at two.
    addEdge(5, 3);
    ASSERT_EQ(curve().size(), 2u);
    EXPECT_EQ(curve()[1], (TSample{5, 3}));
    addEdge(5, 3); // the same point again changes nothing
    EXPECT_EQ(curve().size(), 2u);
    // "|RST" clears; open edge inputs never fire.
    runner->SetLogic(kRst, true);
    runner->Step();
    runner->SetLogic(kRst, false);
    runner->Step();
    EXPECT_TRUE(curve().empty());
    runner->Open(kAdd);
    runner->Open(kRst);
    runner->Step(3);
    EXPECT_TRUE(curve().empty());
}

TEST_F(XYTest, ResizedPlotAreaAndEqualRangeEnds)
{
    plotWidth(200);
    xy->AddPoint(1, 1);
    // Points belong to columns of a certain width, so with 150 columns instead of 200 the old ones
    // no longer fit.
    plotWidth(150);
    xy->AddPoint(2, 2);
    ASSERT_EQ(curve().size(), 1u) << "a resized plot area loses its points";
    // There is one slot for each column of the plot, used or not.
    EXPECT_EQ(xy->Points.size(), 150u);
    // A range without width leaves nothing to spread x over. Even 3, which equals both ends, has
    // no column then.
    xy->xRangeLow = xy->xRangeHigh = 3;
    xy->AddPoint(3, 1);
    EXPECT_EQ(curve().size(), 1u) << "equal range ends take no points";
    EXPECT_EQ(xy->ColumnOf(3), -1);
}

TEST_F(XYTest, MarkerAndHotKeyAdd)
{
    plotWidth(200);
    runner->Set(kX, 0);
    runner->Set(kY, 0);
    // The marker follows the inputs on the timer tick; no step has run and no point has been
    // added.
    comp->TimerTick();
    const QPoint centre(xy->Chart->Raster->XToPixel(0), xy->Chart->Raster->YToPixel(0));
    // The 8 by 8 marker starts two pixels left of and above the pixel that belongs to the input
    // values.
    EXPECT_EQ(xy->Marker->geometry(), QRect(centre.x() - 2, centre.y() - 2, 8, 8));
    THotkey& hk = xy->Hotkeys[0];
    hk.SetListIndex(2); // "= ADD" after the run set the request
    xy->HotkeyPress(hk);
    EXPECT_EQ(curve().size(), 1u);
}

TEST_F(XYTest, ThreeInputRecordsGetTheClearInput)
{
    // Makes the component write a record with three inputs, as one without the clear input would
    // have.
    comp->SetInputCount(3);
    auto loaded = LoadRecordBytes<TBTXY>(RecordBytes(*comp));
    ASSERT_EQ(loaded->InputCount, 4);
    // The stored pins have to be accepted although the component now has one input more than the
    // record.
    EXPECT_NO_THROW(loaded->CheckStoredPins());
    EXPECT_EQ(loaded->Inputs[0]->Name, "Xin");
    EXPECT_EQ(loaded->Inputs[1]->Name, "Yin");
    EXPECT_EQ(loaded->Inputs[2]->Name, "|Add");
    EXPECT_EQ(loaded->Inputs[3]->Name, "|RST");
}

TEST_F(XYTest, ElementRecordBytesAndVersion39)
{
    xy->resize(300, 200);
    xy->xRangeLow = 0;
    xy->xRangeHigh = 5;
    xy->xRangeUnit = "V";
    xy->Chart->Raster->GridColor = 0x112233;
    xy->Chart->Title = "Kennlinie";
    xy->Chart->CommentLines = {"a"};
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter x(buf, kFileBufferSize);
        xy->SaveElementData(x);
    }
    // Kept for two uses: the round trip must give these bytes again, and the version-39 record
    // below is cut from them.
    const QByteArray data = buf.data();
    QBuffer tail;
    tail.open(QIODevice::WriteOnly);
    {
        TWriter x(tail, kFileBufferSize);
        // The expected start of the recorder's own part: width and height, then the y range with
        // its unit, which the test left alone, then the x range and unit set above.
        WriteRaw16(x, 300);
        WriteRaw16(x, 200);
        WriteRawReal48(x, -10);
        WriteRawReal48(x, 10);
        WriteCountedString(x, "mA", 11);
        WriteRawReal48(x, 0);
        WriteRawReal48(x, 5);
        WriteCountedString(x, "V", 11);
    }
    // Searching for these bytes finds where the base part ends without relying on its length.
    const int rawStart = int(data.indexOf(tail.data()));
    ASSERT_GE(rawStart, 0);
    const int rawEnd = rawStart + int(tail.data().size());
    // Two 16-bit sizes, then twice two 6-byte numbers and an 11-byte unit field, which makes 50
    // bytes.
    EXPECT_EQ(tail.data().size(), 4 + 6 + 6 + 11 + 6 + 6 + 11);

    // Reads the bytes into a new element in the same design. The component is returned along with
    // the element pointer, so that it lives as long as the caller uses the element.
    auto readInto = [&](const QByteArray& bytes, int version) {
        auto c = NewObject<TBTXY>();
        auto* el = dynamic_cast<TFPXY*>(BindFrontElement(design, *c));
        QBuffer in;
        in.setData(bytes);
        in.open(QIODevice::ReadOnly);
        TReader r(in, kFileBufferSize);
        el->LoadElementData(r, version);
        return std::make_pair(std::move(c), el);
    };
    {
        auto [c, el] = readInto(data, 46);
        EXPECT_EQ(el->xRangeUnit, "V");
        EXPECT_EQ(el->Chart->Raster->GridColor, TColor(0x112233));
        EXPECT_EQ(el->Chart->Title, "Kennlinie");
        QBuffer again;
        again.open(QIODevice::WriteOnly);
        {
            TWriter x(again, kFileBufferSize);
            el->SaveElementData(x);
        }
        // Saving again has to give identical bytes, which also covers fields not compared one by
        // one.
        EXPECT_EQ(again.data(), data);
    }
    {
        // Version 39: the element base part of that version, then the recorder part up to the x unit; colours
        // and print settings keep their defaults.
        QBuffer base;
        base.open(QIODevice::WriteOnly);
        {
            TWriter x(base, kFileBufferSize);
            x.WriteInteger(std::int32_t(1));
            x.WriteBoolean(false);
            x.WriteInteger(std::int32_t(0));
            x.WriteString("XY alt");
            x.WriteBoolean(false);
        }
        // Joins the older, separately written base part to the 50 recorder bytes; the later fields
        // are cut off.
        auto [c, el] = readInto(base.data() + data.mid(rawStart, rawEnd - rawStart), 39);
        EXPECT_EQ(el->xRangeHigh, 5);
        EXPECT_EQ(el->xRangeUnit, "V");
        EXPECT_EQ(el->size(), QSize(300, 200));
        EXPECT_EQ(el->Chart->Raster->GridColor, TColor(0xC0C0C0));
        EXPECT_EQ(el->Chart->Title, "");
        EXPECT_EQ(el->Chart->PrintSizePosition, 120);
    }
}

TEST_F(XYTest, SettingsKeepThePointsAndThePageClearsThem)
{
    plotWidth(200);
    xy->AddPoint(1, 1);
    IniFile ini(QString{});
    xy->xRangeHigh = 20;
    xy->SaveSettings(ini, "MainModul.P");
    // Put back to 10 after saving, so that the 20 below can only have come from the settings.
    xy->xRangeHigh = 10;
    ASSERT_TRUE(xy->LoadSettings(ini, "MainModul.P", true));
    ASSERT_TRUE(xy->LoadSettings(ini, "MainModul.P", false));
    EXPECT_EQ(xy->xRangeHigh, 20);
    EXPECT_EQ(curve().size(), 1u) << "ranges from a settings file keep the points";
    // With a key missing, the settings have to be refused.
    ini.DeleteKey(AnsiToQ("MainModul.P." + xy->ElementName), QStringLiteral("xRangeUnit"));
    EXPECT_FALSE(xy->LoadSettings(ini, "MainModul.P", true));

    PropPageServices services = GetPropPageServices();
    // Answers OK at once without showing a page, so the test needs no user.
    services.showPage = [](TPropPage&) { return kPropOk; };
    const PropPageServices previous = SetPropPageServices(services);
    xy->EditElementProperties();
    // The services are global, so the former ones are put back for the tests that follow.
    SetPropPageServices(previous);
    EXPECT_TRUE(curve().empty()) << "ranges from the property page clear them";
}
