// The oscilloscope: its window's tables and drawing, the component's trigger and sampling on the fake clock,
// the record and settings, the web form and printing.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "instruments/bt_scope.h"
#include "instruments/chart_dialogs.h"
#include "instruments/chart_test_support.h"
#include "instruments/register_instruments.h"
#include "panel/design.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {

// Input indices of the component: the two channels and the external trigger. The trigger source in
// the window uses other numbers, with 2, 3 and 4 for these three.
constexpr int kA = 0, kB = 1, kTrg = 2;

// Runs the given writes through a stream writer and returns the bytes, so expected records are
// built with the same encoding as real ones. The writer ends before the buffer is read.
QByteArray typedBytes(const std::function<void(TWriter&)>& write)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        write(w);
    }
    return buf.data();
}

class ScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        Panel() = PanelSettings{};
        // With a frequency of 1,000,000 one clock tick is a microsecond. It has to be set before
        // ReadPerfFrequency, which takes the value over for later time calculations.
        clock.frequency = 1000000;
        ReadPerfFrequency();
    }

    // A scope bound to its element; `wired` inputs count as connected.
    void make(std::initializer_list<int> wired = {kA, kB})
    {
        design.resize(700, 500);
        design.show();
        comp = NewObject<TBT_Scope>();
        // The wiring is set before binding and reset, so it is in place when the first sweep
        // decides which channels to show.
        for (int i : wired)
            comp->Inputs[std::size_t(i)]->Connected = true;
        element = dynamic_cast<TFP_Scope*>(BindFrontElement(design, *comp));
        ASSERT_NE(element, nullptr);
        w = comp->Window();
        ASSERT_NE(w, nullptr);
        runner = std::make_unique<StepRunner>(*comp);
        runner->Reset();
    }

    // Time moves before each step, so even the first step sees usEach microseconds pass since the
    // last one.
    void steps(int n, std::int64_t usEach)
    {
        for (int i = 0; i < n; ++i) {
            clock.AdvanceUs(usEach);
            runner->Step();
        }
    }

    FakeClock clock;
    ScopedClock scoped{&clock};
    TDesign design;
    std::unique_ptr<TBT_Scope> comp;
    TFP_Scope* element = nullptr;
    TOscillograph* w = nullptr;
    std::unique_ptr<StepRunner> runner;
};

} // namespace

TEST(ScopeTables, RangesTimeBasesAndClamping)
{
    // Three ranges make a decade in the sequence 1, 2, 5, starting at a microvolt: index 21 is
    // seven decades up, 1e-6 * 1e7 = 10 V, and 33 is eleven decades up, 100000 V. Without a
    // selection, index -1, 5 V is used.
    EXPECT_EQ(TOscillograph::RangeVoltsPerDiv(0), 1e-6L);
    EXPECT_EQ(TOscillograph::RangeVoltsPerDiv(1), 2e-6L);
    EXPECT_EQ(TOscillograph::RangeVoltsPerDiv(21), 10.0L);
    EXPECT_EQ(TOscillograph::RangeVoltsPerDiv(33), 100000.0L);
    EXPECT_EQ(TOscillograph::RangeVoltsPerDiv(-1), 5.0L);
    EXPECT_STREQ(TOscillograph::RangeText(21), "10 V");
    EXPECT_STREQ(TOscillograph::TimeBaseText(3), "10 ms");
    TOscillograph win;
    // An index of -1 means that no entry is selected; the time base then falls back to 1 ms per
    // division.
    const std::pair<int, int> timeBases[] = {{0, 1}, {3, 10}, {5, 50}, {12, 10000}, {-1, 1}};
    for (auto [index, ms] : timeBases) {
        TOscillograph::SelectItem(win.CB_TimeBase, index);
        EXPECT_EQ(win.TimeBaseMsPerDiv(), ms) << index;
    }
    // Results stay between one pixel above the area and one below it, so -0.1 gives -1 and not 0.
    // NaN goes to -1, and 1e30 is limited before it could overflow an int. Halves go to the even
    // number: 50.5 to 50, 51.5 to 52.
    EXPECT_EQ(TOscillograph::ClampY(-0.1, 100), -1);
    EXPECT_EQ(TOscillograph::ClampY(std::nan(""), 100), -1);
    EXPECT_EQ(TOscillograph::ClampY(1e30, 100), 101);
    EXPECT_EQ(TOscillograph::ClampY(50.5, 100), 50);
    EXPECT_EQ(TOscillograph::ClampY(51.5, 100), 52);
    EXPECT_EQ(TOscillograph::ClampY(100, 100), 100);
}

// Reaching the level is enough in both directions: 0.5 to 1.0 counts as rising at 1.0, and 2 to
// 1.0 as falling.
TEST_F(ScopeTest, TriggerDecisions)
{
    struct Case {
        const char* name;
        int source;
        bool rising;
        std::vector<Extended> values; // on the trigger source, one per step
        int firstSweepStep;           // 1-based step of the first sweep start, 0 for none
    };
    const Case cases[] = {
        {"A rising at 1.0", 2, true, {0, 0.5, 1.0, 1.0}, 3},
        {"A rising, already high", 2, true, {1.0, 1.0, 1.0}, 1}, // the previous value starts at 0
        {"TRG falling at 1.0", 4, false, {2, 2, 1.0}, 3},
        {"B rising", 3, true, {0, 3}, 2},
        {"OFF runs free", 0, true, {0}, 1},
        {"MAN waits for the button", 1, true, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new component, so the previous trigger value starts at 0 again and no
        // sweep is carried over.
        make({kA, kB, kTrg});
        w->TriggerLevel = 1.0;
        w->SetTriggerIndex(c.source);
        w->SetTriggerPositiv(c.rising);
        // At 10 s per division a sweep lasts 100 s, while a case runs for a few milliseconds; a
        // sweep that has started is still running when it is looked at.
        TOscillograph::SelectItem(w->CB_TimeBase, 12); // 10 s/div: no sweep ends here
        int started = 0;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // Translates the source number to the input to drive. For OFF and MAN the input plays
            // no part, and channel A is used.
            const int input = c.source == 3 ? kB : c.source == 4 ? kTrg : kA;
            runner->Set(input, c.values[i]);
            clock.AdvanceUs(1000);
            runner->Step();
            // Only the first step with a running sweep is kept, counted from 1, so 0 is left for a
            // sweep that never starts.
            if (w->Aufnahme() && !started)
                started = int(i + 1);
        }
        EXPECT_EQ(started, c.firstSweepStep);
    }
    // A second rising step at a constant level never starts one.
    make();
    w->TriggerLevel = 1.0;
    w->SetTriggerIndex(2);
    runner->Set(kA, 1.0);
    // Set after the reset in make(); with the initial 0 the first step would see a rise from 0 to
    // 1.0 and start a sweep.
    comp->PreviousTrigger = 1.0;
    steps(3, 1000);
    EXPECT_FALSE(w->Aufnahme());
}

TEST_F(ScopeTest, OneSamplePerStepAndHundredPerSweep)
{
    make({kA});
    w->SetTriggerIndex(0);
    // Ten divisions of 1 ms shared by 100 samples make 0.1 ms per sample.
    TOscillograph::SelectItem(w->CB_TimeBase, 0); // 1 ms/div: one sample per 0.1 ms
    runner->Set(kA, 2.0);
    // Steps every 1 ms come slower than the interval: each step takes one sample.
    steps(1, 1000);
    ASSERT_TRUE(w->Aufnahme());
    // The step that triggers takes the first sample too, so the index is already 1 and 99 further
    // steps complete the sweep.
    EXPECT_EQ(comp->SampleIndex, 1);
    steps(98, 1000);
    EXPECT_TRUE(w->Aufnahme());
    EXPECT_EQ(comp->SampleIndex, 99);
    steps(1, 1000);
    EXPECT_FALSE(w->Aufnahme()) << "the 100th sample ends the sweep";
    // The index returns to 0 for the next sweep, while the window's cursor stays on 99, the place
    // of the newest sample.
    EXPECT_EQ(comp->SampleIndex, 0);
    EXPECT_FLOAT_EQ(w->Samples[0][99], 2.0f);
    EXPECT_EQ(w->Cursor, 99);
    // Channel B isn't wired in this test, so it isn't shown.
    EXPECT_FALSE(w->ChannelShown[1]);
}

TEST_F(ScopeTest, SampleGridFollowsTheRoundedInterval)
{
    make({kA});
    w->SetTriggerIndex(0);
    TOscillograph::SelectItem(w->CB_TimeBase, 3); // 10 ms/div: 1 ms per sample
    runner->Set(kA, 1.0);
    // The sweep starts before a full interval has passed, which separates the trigger from the
    // sampling: recording is on, but the index stays 0.
    steps(1, 250); // trigger; a quarter interval since the last step: no sample yet
    ASSERT_TRUE(w->Aufnahme());
    EXPECT_EQ(comp->SampleIndex, 0);
    // Four steps of 250 microseconds add up to 1 ms, which gives exactly one sample.
    steps(3, 250);
    EXPECT_EQ(comp->SampleIndex, 1);
    // A late step takes one sample only; the grid keeps its phase, so the next comes sooner.
    steps(1, 2500);
    EXPECT_EQ(comp->SampleIndex, 2);
    // Just 10 microseconds later the next sample is taken. If the interval were counted anew from
    // the late step, it would be due only after a further millisecond.
    steps(1, 10);
    EXPECT_EQ(comp->SampleIndex, 3);
}

TEST_F(ScopeTest, ChannelsShownFromTheWiringAtSweepStart)
{
    make({kA});
    w->SetTriggerIndex(0);
    TOscillograph::SelectItem(w->CB_TimeBase, 0);
    steps(1, 1000);
    // The wiring is read when a sweep starts, so a channel connected later is neither shown nor
    // recorded; its samples stay 0 although the input carries 3 V.
    comp->Inputs[kB]->Connected = true; // wired while the sweep runs
    runner->Set(kB, 3.0);
    steps(10, 1000);
    EXPECT_TRUE(w->ChannelShown[0]);
    EXPECT_FALSE(w->ChannelShown[1]);
    EXPECT_FLOAT_EQ(w->Samples[1][5], 0.0f);
}

TEST_F(ScopeTest, FallingSlopeOnAConstantLevelRetriggersAtOnce)
{
    make({kA, kB, kTrg});
    w->TriggerLevel = 1.0;
    w->SetTriggerIndex(4);
    w->SetTriggerPositiv(false);
    TOscillograph::SelectItem(w->CB_TimeBase, 0);
    runner->Set(kTrg, 1.0);
    // Previous and present value both equal the level. On the falling slope that counts as a
    // trigger, while TriggerDecisions shows that the same situation on the rising slope doesn't.
    comp->PreviousTrigger = 1.0;
    // One hundred steps are one whole sweep, from the trigger in the first step to the last sample
    // in the hundredth.
    steps(100, 1000);
    EXPECT_FALSE(w->Aufnahme());
    steps(1, 1000);
    EXPECT_TRUE(w->Aufnahme()) << "the next sweep starts in the step after the last one ended";
}

TEST_F(ScopeTest, ResetZeroesTheSamplesWithoutRepaint)
{
    make();
    // PutSample takes the sample number first and the channel second, while Samples is indexed by
    // channel first. The last argument tells whether to draw at once.
    w->PutSample(4, 0, 3.5, false);
    w->SetAufnahme(true);
    runner->Reset();
    EXPECT_FALSE(w->Aufnahme());
    EXPECT_FLOAT_EQ(w->Samples[0][4], 0.0f);
    // The cursor goes to 100, one past the last index of a sweep.
    EXPECT_EQ(w->Cursor, 100);
}

namespace {

// The scope part of the default record; without the print items as files before version 40 have it.
QByteArray defaultScopeItems(bool withPrint)
{
    return typedBytes([withPrint](TWriter& x) {
        // The first four are the bounds of the floating window, left, top, width and height, and
        // the two fives are the time base of 50 ms and the trigger source. The order is that of
        // the file format and must not change.
        for (int v : {10, 10, 100, 100, 5, 5})
            x.WriteInteger(std::int32_t(v));
        x.WriteBoolean(true);
        x.WriteFloat(0.0001L);
        for (int v : {21, 21, 0})
            x.WriteInteger(std::int32_t(v));
        // Older records end here, after the window settings; everything further down belongs to
        // printing.
        if (!withPrint)
            return;
        for (int v : {0, 0, 0, 0, 120})
            x.WriteInteger(std::int32_t(v));
        x.WriteFloat(0.5L);
        x.WriteString("");
        x.WriteBoolean(false);
        x.WriteBoolean(true);
        x.WriteBoolean(false);
        x.WriteInteger(std::int32_t(-1));
        x.WriteInteger(std::int32_t(0));
        x.WriteInteger(std::int32_t(0));
    });
}

} // namespace

TEST_F(ScopeTest, DefaultRecordAndRoundTrip)
{
    // Without a window the component writes the default record.
    auto bare = NewObject<TBT_Scope>();
    const QByteArray expected = defaultScopeItems(true);
    const QByteArray bytes = RecordBytes(*bare);
    // The scope items are the last part of the record; what the component itself writes comes
    // before them, so only the end is compared.
    ASSERT_TRUE(bytes.endsWith(expected));

    // Bound, it shows what the record says: trigger 5, beyond the list, shows no entry and runs free (and is
    // written back as read), 50 ms, 10 V/div.
    auto loaded = LoadRecordBytes<TBT_Scope>(bytes);
    BindFrontElement(design, *loaded);
    TOscillograph* win = loaded->Window();
    ASSERT_NE(win, nullptr);
    // The sources run from 0 to 4. The window keeps the unknown 5 as it is, although the list
    // can't select it, so saving doesn't alter the record.
    EXPECT_EQ(win->TriggerIndex(), 5);
    EXPECT_EQ(win->TriggerCombo->currentIndex(), -1);
    EXPECT_EQ(win->TimeBaseMsPerDiv(), 50);
    EXPECT_DOUBLE_EQ(win->RangeA(), 10.0);
    EXPECT_EQ(win->Print.ZoomPosition, 120);
    EXPECT_EQ(win->FloatBounds(), QRect(10, 10, 100, 100));
    StepRunner r(*loaded);
    r.Reset();
    clock.AdvanceUs(1000);
    r.Step();
    // One step is enough, since source 5 waits for no trigger condition.
    EXPECT_TRUE(win->Aufnahme());

    // Settings changed in the window travel with the record and come back byte-identical.
    TOscillograph::SelectItem(win->RangeBCombo, 7);
    win->TriggerLevel = 2.5;
    win->Print.Headline = "Kurve";
    win->Print.CommentLines = {"eins", "zwei"};
    const QByteArray again = RecordBytes(*loaded);
    auto third = LoadRecordBytes<TBT_Scope>(again);
    BindFrontElement(design, *third);
    EXPECT_EQ(third->Window()->RangeBCombo->currentIndex(), 7);
    // Writing, reading and writing again must give the same bytes, which catches a lost field even
    // where no check above names it.
    EXPECT_EQ(RecordBytes(*third), again);
}

TEST_F(ScopeTest, RecordsBeforeVersion40KeepThePrintDefaults)
{
    auto bare = NewObject<TBT_Scope>();
    const QByteArray bytes = RecordBytes(*bare);
    // The component part before version 40 ends with the pin inversions: no run-time flag, no label.
    const QByteArray labelTail = typedBytes([&](TWriter& x) {
        x.WriteBoolean(false);
        x.WriteString(bare->GetLabel());
    });
    // An old record is made from a new one: the scope items are cut off, then the flag and label
    // at the end of the component part, and the short form of the scope items is put back.
    const QByteArray base = bytes.left(bytes.size() - defaultScopeItems(true).size());
    // Confirms that the bytes about to be removed really are the flag and the label; otherwise the
    // record built from them would be broken.
    ASSERT_TRUE(base.endsWith(labelTail));
    const QByteArray v39 = base.left(base.size() - labelTail.size()) + defaultScopeItems(false);
    auto old = LoadRecordBytes<TBT_Scope>(v39, 39);
    BindFrontElement(design, *old);
    EXPECT_EQ(old->Window()->TimeBaseMsPerDiv(), 50);
    // With no print items to read, the values of a new window remain: zoom position 0, and not the
    // 120 that the default record carries.
    EXPECT_EQ(old->Window()->Print.ZoomPosition, 0);
    EXPECT_EQ(old->Window()->Print.ZoomFactor, 1.0L);
}

TEST_F(ScopeTest, SettingsKeysRoundTrip)
{
    make();
    TOscillograph::SelectItem(w->CB_TimeBase, 4);
    w->SetTriggerIndex(3);
    w->SetTriggerPositiv(false);
    TOscillograph::SelectItem(w->RangeACombo, 2);
    TOscillograph::SelectItem(w->RangeBCombo, 30);
    w->SetToolsVisible(false);
    w->TriggerLevel = -1.25;
    IniFile ini(QString{});
    element->SaveSettings(ini, "MainModul.P");
    // The section is the given prefix, a dot and the element name.
    const QString section = AnsiToQ("MainModul.P." + element->ElementName);
    for (const char* key : {"TimebaseIndex", "TriggerSignal", "TriggerPositiv", "RangeAIndex", "RangeBIndex",
                            "ToolsVisible", "Triggervoltage"})
        EXPECT_TRUE(ini.ValueExists(section, QString::fromLatin1(key))) << key;

    TDesign design2;
    auto other = NewObject<TBT_Scope>();
    auto* el2 = dynamic_cast<TFP_Scope*>(BindFrontElement(design2, *other));
    // The name is part of the section, so the second scope finds the stored values only if it is
    // called the same.
    el2->ElementName = element->ElementName;
    ASSERT_TRUE(el2->LoadSettings(ini, "MainModul.P", true));
    ASSERT_TRUE(el2->LoadSettings(ini, "MainModul.P", false));
    TOscillograph* w2 = other->Window();
    EXPECT_EQ(w2->CB_TimeBase->currentIndex(), 4);
    EXPECT_EQ(w2->TriggerIndex(), 3);
    EXPECT_FALSE(w2->TriggerPositiv());
    EXPECT_EQ(w2->RangeACombo->currentIndex(), 2);
    // The ranges are compared as voltages too, so selecting the entry must also have set the
    // scale: index 2 is 5e-6 V and index 30 is 10000 V per division.
    EXPECT_DOUBLE_EQ(w2->RangeA(), 5e-6);
    EXPECT_DOUBLE_EQ(w2->RangeB(), 10000.0);
    EXPECT_FALSE(w2->ToolsVisible());
    EXPECT_DOUBLE_EQ(double(w2->TriggerLevel), -1.25);
    // One missing key is enough to make loading report failure.
    ini.DeleteKey(section, QStringLiteral("Triggervoltage"));
    EXPECT_FALSE(el2->LoadSettings(ini, "MainModul.P", true));
}

TEST_F(ScopeTest, WebSubmitsAndHotKeys)
{
    make();
    w->SetTriggerIndex(0);
    TOscillograph::SelectItem(w->CB_TimeBase, 0);
    steps(1, 1000);
    ASSERT_TRUE(w->Aufnahme());
    // A submit is a letter for the control and an item number, here entry 3 of the time base. Text
    // without such a letter is read as the trigger level, and a decimal comma is accepted.
    element->WebSubmit("I3");
    EXPECT_EQ(w->CB_TimeBase->currentText(), QStringLiteral("10 ms"));
    EXPECT_FALSE(w->Aufnahme()) << "a time-base change abandons the sweep";
    element->WebSubmit("2,5");
    EXPECT_DOUBLE_EQ(double(w->TriggerLevel), 2.5);
    element->SetRunTimeAdjustable(true);
    QStringList form;
    element->WriteHtmlDetails(form);
    const QString html = form.join('\n');
    EXPECT_TRUE(html.contains(QStringLiteral("<form action=\"/Submit\">")));
    // The level as the user reads it, with the desktop's decimal separator.
    const QString level = AnsiToQ(LocalizeDecimalSeparator("2.5"));
    // The separator depends on the desktop's locale, so the expected text is built with the same
    // conversion instead of a fixed point or comma.
    EXPECT_TRUE(html.contains("type=\"text\" size=\"30\" maxlength=\"30\" Value=\"" + level + "\"> </BR>"));
    EXPECT_TRUE(html.contains(QStringLiteral("<option VALUE=\"I3\"selected>10 ms")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</form>")));
    element->WebSubmit("A99"); // no such range: ignored
    // 21 is the 10 V range the scope starts with, so an index outside the list changes nothing.
    EXPECT_EQ(w->RangeACombo->currentIndex(), 21);
    element->WebSubmit("T1");
    EXPECT_EQ(w->TriggerIndex(), 1);
    // The manual trigger needs its start button. isHidden looks at the button's own flag, so the
    // state of the windows around it doesn't matter.
    EXPECT_FALSE(w->SB_Start->isHidden());

    // "= A+" on the first item keeps the item and still applies it.
    TOscillograph::SelectItem(w->RangeACombo, 0);
    THotkey& hk = element->Hotkeys[0];
    hk.SetListIndex(1);
    element->HotkeyPress(hk);
    EXPECT_EQ(w->RangeACombo->currentIndex(), 0);
    // Selecting entry 0 alone doesn't prove that the scale was set; the value of 1e-6 V shows that
    // the key applied the range although the selection couldn't move.
    EXPECT_DOUBLE_EQ(w->RangeA(), 1e-6);
    hk.SetListIndex(7); // trigger source: next, after the last back to the first
    // 4 is the last source, so the next one wraps round to 0.
    w->SetTriggerIndex(4);
    element->HotkeyPress(hk);
    EXPECT_EQ(w->TriggerIndex(), 0);
}

TEST_F(ScopeTest, HidingTheToolsNarrowsTheStripAndDropsTheSlopeArea)
{
    make();
    element->resize(400, 250);
    w->SetTriggerIndex(1);
    QStringList shown;
    element->WriteHtmlExtra(shown);
    // The strip is 112 pixels wide with its tools and 27 without. The web page's click areas have
    // to follow, as a hidden slope button must not be clickable there.
    EXPECT_EQ(w->Panel2->width(), 112);
    EXPECT_TRUE(shown.join('\n').contains(QStringLiteral("Trigger pos./neg.")));
    w->ToolBtnClick();
    EXPECT_EQ(w->Panel2->width(), 27);
    QStringList hidden;
    element->WriteHtmlExtra(hidden);
    EXPECT_FALSE(hidden.join('\n').contains(QStringLiteral("Trigger pos./neg.")));
    // Leaving out the area must not cut the list short: the closing tag of the map still comes
    // last.
    EXPECT_EQ(hidden.last(), QStringLiteral("</map>"));
}

// The trace drawn sample by sample must look like the one painted in a single go, so both are
// captured and compared pixel by pixel.
TEST_F(ScopeTest, IncrementalDrawingMatchesAWholeRedraw)
{
    make({kA});
    element->resize(412, 242);
    w->SetToolsVisible(false);
    // At least 200 pixels for 100 samples keep neighbouring samples about two pixels apart.
    ASSERT_GE(w->PB_Display->width(), 200);
    w->ChannelShown[0] = true;
    TOscillograph::SelectItem(w->RangeACombo, 18); // 1 V/div
    w->SetRangeA(1.0);
    // Starts from a clean display; each PutSample below then draws only its own piece on top of
    // it.
    w->RepaintDisplay();
    for (int j = 0; j < 100; ++j)
        w->PutSample(j, 0, 3 * std::sin(j / 8.0), true);
    const QImage incremental = w->PB_Display->grab().toImage().convertToFormat(QImage::Format_RGB32);
    w->RepaintDisplay();
    const QImage whole = w->PB_Display->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(incremental.size(), whole.size());
    // The trace pixels agree except where a grid line crosses (the incremental grid is drawn over them).
    const QRgb trace = qRgb(0, 255, 255);
    const int h = whole.height(), wd = whole.width();
    // Rows and columns of the nine inner grid lines in each direction. Whether grid or trace lies
    // on top differs between the two ways of drawing, so these pixels are left out.
    std::set<int> gridRows, gridCols;
    for (int i = 1; i <= 9; ++i) {
        gridRows.insert(int(std::lround(i * h / 10.0)));
        gridCols.insert(int(std::lround(i * wd / 10.0)));
    }
    int tracePixels = 0, differing = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < wd; ++x) {
            if (gridRows.count(y) || gridCols.count(x))
                continue;
            const bool a = incremental.pixel(x, y) == trace, b = whole.pixel(x, y) == trace;
            tracePixels += b;
            differing += a != b;
        }
    // Two empty pictures would agree perfectly, so a minimum of trace pixels is required first.
    EXPECT_GT(tracePixels, 150);
    // Allows a difference of 2 percent, for example 4 pixels out of 200, at the joints between the
    // pieces.
    EXPECT_LE(differing, tracePixels / 50);
}

TEST_F(ScopeTest, PaintLeavesTheGapAfterTheNewestSample)
{
    make();
    element->resize(412, 242);
    w->ChannelShown[0] = true;
    w->SetRangeA(1.0);
    // Sample 100 alone is at 4 V, so the only steep line possible is the one from sample 99 to it.
    for (int j = 0; j <= 100; ++j)
        w->PutSample(j, 0, j == 100 ? 4.0 : 0.0, false);
    // Writing sample 99 again moves the cursor back there, which makes the step to 100 the gap.
    w->PutSample(99, 0, 0.0, false); // cursor 99: the segment to sample 100 is left out
    QImage img(w->PB_Display->size(), QImage::Format_RGB32);
    {
        QPainter p(&img);
        w->PaintDisplay(p, img.rect(), false);
    }
    const QRgb trace = qRgb(0, 255, 255);
    // At 1 V per division 4 V lies four tenths of the height above the middle. For a height of 240
    // the search covers rows 25 to 117, between that level and the zero line, where only the
    // rising line could show.
    const int yTop = img.height() / 2 - 4 * (img.height() / 10) + 1;
    bool risingLine = false;
    for (int x = 0; x < img.width(); ++x)
        for (int y = yTop; y < img.height() / 2 - 2; ++y)
            risingLine |= img.pixel(x, y) == trace;
    EXPECT_FALSE(risingLine);
}

TEST_F(ScopeTest, PreviewIntoAnImageAndPrintToPdf)
{
    make({kA});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scope.pdf"));
    PdfPrinter pdf(path);
    // No sweep has run, so the channel is switched on by hand; otherwise there would be no trace
    // to print.
    w->ChannelShown[0] = true;
    for (int j = 0; j < 100; ++j)
        w->PutSample(j, 0, 5 * std::sin(j / 10.0), false);
    w->Print.Headline = "Schwingung";
    int painted = 0;
    ScopedRunner runner([&](QDialog& d) {
        auto* dlg = dynamic_cast<TPreviewDlg*>(&d);
        // Any other dialog is turned down, so the test can't hang on an unexpected one.
        if (!dlg)
            return int(QDialog::Rejected);
        dlg->cb_Hintergrund->setChecked(false);
        QImage page(400, 560, QImage::Format_RGB32);
        // The page starts black, which doesn't count as trace colour, so the blue pixels found
        // later must come from the preview.
        page.fill(Qt::black);
        {
            QPainter p(&page);
            dlg->OnPaint(p, page.size());
        }
        int trace = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
            {
                const QRgb c = page.pixel(x, y);
                // Asks for a clear blue with little red and green. The screen trace (0, 255, 255)
                // fails this through its green part, so the printed colour must be in use.
                trace += qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100;
            }
        painted = trace;
        dlg->OK->click();
        return dlg->result();
    });
    EXPECT_EQ(element->Window->PrintBtnClick(), kResultPrint);
    EXPECT_GT(painted, 20) << "the trace in its printed colour";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

TEST_F(ScopeTest, PreviewOkStoresWithoutPrintingAndCancelStoresNothing)
{
    make();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("none.pdf"));
    PdfPrinter pdf(path);
    // Recognisable starting values, so the cancelled run can be compared with them field by field.
    w->Print.ZoomPosition = 120;
    w->Print.StoredPrintOrigin = QPoint(7, 9);
    w->Print.Headline = "Messung";
    // The preview painted (centred on the page) and a new headline given in the caption dialog, then left.
    auto work = [](QDialog& d, bool ok) {
        auto& dlg = dynamic_cast<TPreviewDlg&>(d);
        dlg.ZoomScroller->setValue(60);
        dlg.CB_SW->setChecked(true);
        dlg.CB_Mitte->setChecked(true);
        QImage page(QSize(400, 300), QImage::Format_RGB32);
        QPainter p(&page);
        // Painting with centring on works out a new origin for the drawing, which is how the
        // stored origin can change without the mouse.
        dlg.OnPaint(p, page.size());
        test::ConfirmCaption(dlg, QStringLiteral("Nachmessung"));
        (ok ? dlg.BitBtn2 : dlg.CancelBtn)->click();
        return dlg.result();
    };
    {
        ScopedRunner runner([&](QDialog& d) { return work(d, false); });
        EXPECT_EQ(w->PrintBtnClick(), kResultCancel);
    }
    // The dialog's changes, the headline included, must not reach the window's settings before it
    // is confirmed.
    EXPECT_EQ(w->Print.ZoomPosition, 120);
    EXPECT_FALSE(w->Print.BlackWhite);
    EXPECT_EQ(w->Print.StoredPrintOrigin, QPoint(7, 9));
    EXPECT_EQ(w->Print.Headline, "Messung");
    {
        ScopedRunner runner([&](QDialog& d) { return work(d, true); });
        EXPECT_EQ(w->PrintBtnClick(), kResultOk);
    }
    EXPECT_EQ(w->Print.ZoomPosition, 60);
    EXPECT_TRUE(w->Print.BlackWhite);
    EXPECT_NE(w->Print.StoredPrintOrigin, QPoint(7, 9));
    EXPECT_EQ(w->Print.Headline, "Nachmessung");
    // The file is missing after both runs: plain OK keeps the settings without starting a print
    // job.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ScopeTest, TriggerLevelDialogTakesTheRowOnOk)
{
    make();
    // A third can't be shown in full in the row. The exact comparison on cancel would notice if
    // the level were read back from the shortened text.
    w->TriggerLevel = 1.0 / 3; // more digits than the row shows
    for (const int answer : {kPropCancel, kPropOk}) {
        // Copies the present services and replaces only the call that shows the page, so
        // everything else works as usual. The old set is put back in each pass.
        PropPageServices services = GetPropPageServices();
        services.showPage = [answer](TPropPage& page) {
            // The text is entered whatever the answer, so cancelling is tested with a changed row.
            for (auto& row : page.RowList)
                if (auto* edit = dynamic_cast<TEditProp*>(row.get()))
                    edit->Text = "1,5";
            return answer;
        };
        const PropPageServices previous = SetPropPageServices(services);
        w->SchwelleBtnClick();
        SetPropPageServices(previous);
        EXPECT_EQ(w->TriggerLevel, answer == kPropOk ? 1.5 : 1.0 / 3) << answer;
    }
}

TEST_F(ScopeTest, CaptionFollowsTheDesignatorAndTheWindowDocks)
{
    make();
    comp->SetNumber(7);
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("[7]")));
    EXPECT_EQ(w->parentWidget(), element);
    element->resize(300, 200);
    // Docked, the window fills the element except for a frame of one pixel on each side, and it
    // follows when the element is resized.
    EXPECT_EQ(w->geometry(), element->rect().adjusted(1, 1, -1, -1));
    w->SetFloating(true);
    // A floating window has no parent, so it is a top-level window until it docks into the element
    // again.
    EXPECT_EQ(w->parentWidget(), nullptr);
    w->SetFloating(false);
    EXPECT_EQ(w->parentWidget(), element);
    // The element may go first: the window stays with its component.
    RemoveComponentElement(*comp);
    // The window was a child of the element, and Qt deletes children with their parent, so it has
    // to be detached before the element goes.
    EXPECT_NE(comp->Window(), nullptr);
}
