// The logic analyser: the channel block, the clock modes and triggers of the component, the window's layout,
// strips and cursor, settings and web submits.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>

#include "core/property_page.h"
#include "core/stream.h"
#include "instruments/bt_analyser.h"
#include "instruments/chart_test_support.h"
#include "instruments/register_instruments.h"
#include "instruments/scope.h"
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

// Input pins 0 to 7 are the channels D0 to D7; these two follow them, which gives the ten inputs
// that make() puts low.
constexpr int kTrg = 8, kExt = 9;

// A test that needs a window calls make(). A second call in the same test swaps in a fresh
// component, window and runner on the same design, but leaves the counters of countSteps() as they
// are.
class AnalyserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelClasses();
        RegisterInstrumentClasses();
        // The panel settings are global, so they go back to their defaults before each test;
        // otherwise one test's changes would reach the next.
        Panel() = PanelSettings{};
    }

    void make()
    {
        design.resize(700, 500);
        // Qt reports a widget as visible only when its ancestors are shown too, so the cursor
        // test's isVisible() checks depend on this call.
        design.show();
        comp = NewObject<TBT_Analyser>();
        element = dynamic_cast<TFP_Analyser*>(BindFrontElement(design, *comp));
        ASSERT_NE(element, nullptr);
        w = comp->Window();
        ASSERT_NE(w, nullptr);
        runner = std::make_unique<StepRunner>(*comp);
        // All inputs are low before the reset, so a channel that goes high later is a real rising
        // edge for the trigger.
        for (int i = 0; i < 10; ++i)
            runner->SetLogic(i, false);
        runner->Reset();
    }

    // Drives D0..D3 with the low bits of a counter, one count per step.
    void countSteps(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Counting up comes first, so the first step shows 1 and not 0. From a fresh fixture
            // the eighth step shows 8, binary 1000, which is the first time D3 is high.
            ++count;
            for (int b = 0; b < 4; ++b)
                runner->SetLogic(b, (count >> b) & 1);
            runner->Step();
            ++stepsTaken;
            // Zero means "not seen yet" for both marks, which works because stepsTaken is already
            // at least 1 here. Only the first sweep is marked; later ones in the same run change
            // nothing.
            if (w->Aufnahme() && !recordingSince)
                recordingSince = stepsTaken;
            if (!w->Aufnahme() && recordingSince && !sweepEnd)
                sweepEnd = stepsTaken;
        }
    }

    // Members are destroyed from the last to the first, so the runner goes before the component it
    // was built on, and the design goes after both. Keep this order when adding members.
    TDesign design;
    std::unique_ptr<TBT_Analyser> comp;
    TFP_Analyser* element = nullptr;
    TMyAnalyser* w = nullptr;
    std::unique_ptr<StepRunner> runner;
    int count = 0, stepsTaken = 0, recordingSince = 0, sweepEnd = 0;
};

} // namespace

// The block starts with eight names of 31 bytes each, one length byte and 30 characters. Name i
// therefore starts at 31 * i, and the fixed fields begin at 8 * 31 = 248.
TEST(AnalyserRecord, ChannelBlockBytes)
{
    TAnalyserRecord r = TAnalyserRecord::Defaults();
    r.Names[1] = "Ein sehr langer Kanalname mit mehr als dreissig Zeichen";
    r.SysClockIndex = 2;
    r.TimeClockIndex = -1;
    r.Left = -5;
    r.Top = 300;
    const TChannelBlockBytes b = r.EncodeChannelBlock();
    EXPECT_EQ(b[0], 6);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1]), 6), "Data 0");
    EXPECT_EQ(b[31], 30) << "a longer name is cut to 30 characters";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[32]), 30), "Ein sehr langer Kanalname mit ");
    // The last name starts at 7 * 31 = 217; its length byte is 6 for "Data 7".
    EXPECT_EQ(b[7 * 31], 6);
    EXPECT_EQ(b[248], 1);
    EXPECT_EQ(b[249], 0);
    EXPECT_EQ(b[250], 0);
    // The clock indices are 16 bits wide with the low byte first: 2 is stored as 02 00, and -1, no
    // entry selected, as FF FF.
    EXPECT_EQ(b[251], 2);
    EXPECT_EQ(b[252], 0);
    EXPECT_EQ(b[253], 0xFF);
    EXPECT_EQ(b[254], 0xFF);
    EXPECT_EQ(b[255], 0);
    // Left and Top are signed 16-bit values, low byte first: -5 is 0xFFFB and gives FB FF, 300 is
    // 0x012C and gives 2C 01.
    EXPECT_EQ(b[256], 0xFB);
    EXPECT_EQ(b[257], 0xFF);
    EXPECT_EQ(b[258], 0x2C);
    EXPECT_EQ(b[259], 0x01);
    // Decoding restores the signs of the negative values, but a name cut while encoding stays cut.
    TAnalyserRecord back;
    back.DecodeChannelBlock(b);
    EXPECT_EQ(back.Names[1], "Ein sehr langer Kanalname mit ");
    EXPECT_EQ(back.Names[7], "Data 7");
    EXPECT_EQ(back.TimeClockIndex, -1);
    EXPECT_EQ(back.Left, -5);
    EXPECT_EQ(back.Top, 300);
}

// The expected analyser part is written field by field, so a change in the order, width or default
// of a field shows up here. The second half changes one setting of each sort and takes it through
// a save and a load.
TEST_F(AnalyserTest, DefaultRecordBytesAndRoundTrip)
{
    auto bare = NewObject<TBT_Analyser>();
    const QByteArray bytes = RecordBytes(*bare);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter x(buf, kFileBufferSize);
        const TChannelBlockBytes block = TAnalyserRecord::Defaults().EncodeChannelBlock();
        x.Write(block.data(), block.size());
        x.WriteInteger(std::int32_t(0));
        x.WriteInteger(std::int32_t(400));
        x.WriteInteger(std::int32_t(310));
        x.WriteBoolean(false);
        // The colour 0x00FF00 with its low byte first, followed by a zero byte; one such entry per
        // channel.
        const std::uint8_t green[4] = {0x00, 0xFF, 0x00, 0x00};
        for (int i = 0; i < 8; ++i)
            x.Write(green, 4);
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
    }
    // Only the end of the record is compared, because the part common to all components comes
    // before it.
    ASSERT_TRUE(bytes.endsWith(buf.data()));
    const QByteArray block = buf.data().left(260);
    // 40 is 0x28, so each of the two 16-bit values is stored as 28 00.
    EXPECT_EQ(block.mid(256, 4), QByteArray::fromHex("28002800")) << "Left and Top 40";

    make();
    w->Labels[3]->setText(QStringLiteral("Takt"));
    w->Strips[2]->TraceColour = 0x0000FF;
    w->cb_Fill->setChecked(true);
    w->SelectClock(1);
    TOscillograph::SelectItem(w->CB_TimeBase, 3);
    // The channels start at entry 3 of the trigger list, after the entries for no channel, so 6 is
    // D3, the channel renamed above. Its entry must show the new name after loading as well.
    w->SetTriggerIndex(6);
    const QByteArray saved = RecordBytes(*comp);
    auto loaded = LoadRecordBytes<TBT_Analyser>(saved);
    // The record is loaded before the component has a window here, so the loaded values must
    // survive until binding creates it.
    BindFrontElement(design, *loaded);
    TMyAnalyser* w2 = loaded->Window();
    EXPECT_EQ(w2->Labels[3]->text(), QStringLiteral("Takt"));
    EXPECT_EQ(w2->TriggerCombo->itemText(6), QStringLiteral("Takt"));
    EXPECT_EQ(w2->TriggerIndex(), 6);
    EXPECT_TRUE(w2->RB_Time->isChecked());
    EXPECT_TRUE(w2->CB_TimeBase->isEnabled());
    EXPECT_TRUE(w2->Strips[0]->Fill);
    EXPECT_EQ(w2->Strips[2]->TraceColour, TColor(0x0000FF));
    // Saving the loaded component again must give the same bytes, which also covers the fields not
    // checked one by one.
    EXPECT_EQ(RecordBytes(*loaded), saved);
}

TEST_F(AnalyserTest, Version2RecordGivesASmallWindowWithGreenTraces)
{
    auto bare = NewObject<TBT_Analyser>();
    const QByteArray bytes = RecordBytes(*bare);
    // Before version 3: the component part has no pin inversions, run-time flag or label, and the analyser
    // part ends with the channel block.
    QBuffer head;
    head.open(QIODevice::WriteOnly);
    {
        TWriter x(head, kFileBufferSize);
        TBT_Analyser* c = bare.get();
        // The qualified call runs TBauteil's own SaveToStream even if the class overrides it, so
        // the newer fields stay out and the old layout can be written by hand after it.
        c->TBauteil::SaveToStream(x);
        x.WriteInteger(std::int32_t(c->X));
        x.WriteInteger(std::int32_t(c->Y));
        x.WriteInteger(std::int32_t(10));
        x.WriteInteger(std::int32_t(0));
        x.WriteBoolean(false);
        TAnalyserRecord r = TAnalyserRecord::Defaults();
        r.Names[0] = "Alt";
        const TChannelBlockBytes block = r.EncodeChannelBlock();
        x.Write(block.data(), block.size());
    }
    ASSERT_FALSE(bytes.isEmpty());
    // The 2 is the file version to read the bytes as; it tells the loader not to expect the fields
    // that came later.
    auto old = LoadRecordBytes<TBT_Analyser>(head.data(), 2);
    BindFrontElement(design, *old);
    TMyAnalyser* win = old->Window();
    // The old record holds no size, colours or trigger source, so these come from the loader's
    // defaults, while the name comes from the channel block.
    EXPECT_EQ(win->FloatBounds().size(), QSize(300, 165));
    EXPECT_EQ(win->Labels[0]->text(), QStringLiteral("Alt"));
    EXPECT_EQ(win->Strips[5]->TraceColour, TColor(0x00FF00));
    EXPECT_EQ(win->TriggerIndex(), 0);
}

TEST_F(AnalyserTest, TriggerOnD3RisingWithSysQuarterClockSpans400Steps)
{
    make();
    w->SetTriggerIndex(3 + 3); // D3
    w->SetTriggerPositiv(true);
    w->SelectClock(0);
    TOscillograph::SelectItem(w->CB_Systemtakt, 2); // "1/4"
    countSteps(8);
    EXPECT_EQ(recordingSince, 8) << "D3 goes high at the count of 8";
    // 800 more steps are enough for the whole sweep of 400, whose end is then marked by
    // countSteps().
    countSteps(800);
    ASSERT_GT(sweepEnd, 0);
    // The starting step counts as the first of four, so the samples fall on steps 11, 15 and so on
    // up to 11 + 99 * 4 = 407, and 407 - 8 = 399.
    EXPECT_EQ(sweepEnd - recordingSince, 399) << "a sample every fourth step, 100 of them";
    // The strips hold the counter's bits sampled every fourth step: D2 toggles with every sample.
    const auto& d2 = w->Strips[2]->Samples;
    // D2 is bit 2 of the counter and flips every four counts, just as often as a sample is taken:
    // it is 0 at 11, 1 at 15 and 0 again at 19.
    for (int i = 1; i < 100; ++i)
        EXPECT_NE(d2[std::size_t(i)], d2[std::size_t(i - 1)]) << i;
    EXPECT_EQ(w->Progress, 0) << "the progress bar is cleared at the end";
}

TEST_F(AnalyserTest, TimeAndExternalClocks)
{
    make();
    w->SetTriggerIndex(1); // loop
    w->SelectClock(1);
    TOscillograph::SelectItem(w->CB_TimeBase, 0); // "0.05 s": one tick per sample
    // The loop source needs no event, so this step alone starts the sweep. The five steps after it
    // bring no sample, because the time clock counts ticks and not steps.
    runner->Step();
    ASSERT_TRUE(w->Aufnahme());
    runner->Step(5);
    EXPECT_EQ(comp->SampleIndex, 0);
    comp->TimerTick();
    runner->Step(3);
    EXPECT_EQ(comp->SampleIndex, 1) << "one sample in the first step after the tick";

    // A new component, so neither the samples nor the clock state of the first half carry over.
    make();
    w->SetTriggerIndex(1);
    w->SelectClock(2);
    bool ext = false;
    for (int i = 0; i < 20; ++i) {
        // The level starts low and flips before each step: high in steps 1, 3, 5 and low in 2, 4,
        // 6. Twenty steps thus hold ten falls, and the sweep is already running at the first of
        // them.
        ext = !ext;
        runner->SetLogic(kExt, ext);
        runner->Step();
    }
    EXPECT_EQ(comp->SampleIndex, 10) << "one sample on every high-to-low change";
}

// A clock entry changed while a sweep records, and the sweep given up with a click on its clock button: the next
// sweep samples at the new entry's rate, however far the count had gone under the old one. Every pair of entries
// of both clock lists, the new entry faster, slower or the same.
TEST_F(AnalyserTest, ClockEntryChangedMidSweepSamplesAtTheNewRate)
{
    // "Max" .. "1/1000": steps from sample to sample; "0.05 s" .. "5 s": 50 ms ticks from sample to sample.
    const int sysSteps[] = {1, 2, 4, 10, 20, 40, 100, 200, 400, 1000};
    // Both tables are read with the index of the combo box entry, so they must keep the order and
    // the length of the lists.
    const int timeTicks[] = {1, 2, 4, 10, 20, 40, 100};
    const struct {
        const char* name;
        int mode;
        const int* every;
        int entries;
    } clocks[] = {{"Sys", 0, sysSteps, 10}, {"Time", 1, timeTicks, 7}};
    make();
    w->SetTriggerIndex(1); // loop
    for (const auto& c : clocks) {
        QComboBox* list = c.mode == 0 ? w->CB_Systemtakt : w->CB_TimeBase;
        QRadioButton* button = c.mode == 0 ? w->RB_System : w->RB_Time;
        for (int from = 0; from < c.entries; ++from)
            for (int to = 0; to < c.entries; ++to) {
                SCOPED_TRACE(std::string(c.name) + " " + list->itemText(from).toStdString() + " then " +
                             list->itemText(to).toStdString());
                // The pair before may have left a sweep running. The click below gives it up, so
                // the first step that follows starts a new one with the entry "from".
                runner->Reset();
                list->setCurrentIndex(from);
                button->click();
                // A tick of the time clock comes before every step of a sweep.
                auto advance = [&] {
                    // Ticks are given only while a sweep records. The step that starts a sweep
                    // therefore has no tick, which shifts the first sample of the time clock by
                    // one step.
                    if (c.mode == 1 && w->Aufnahme())
                        comp->TimerTick();
                    runner->Step();
                };
                // The first step starts the sweep; the count then goes to one short of a sample.
                runner->Step();
                ASSERT_TRUE(w->Aufnahme());
                // On the system clock the starting step already counts: with "1/4" two more steps
                // bring the count to 3, one short of 4. On the time clock it does not count, so
                // every - 1 ticks are needed. "Max" would give -1, hence the lower limit of 0.
                const int more = c.mode == 0 ? std::max(0, c.every[from] - 2) : c.every[from] - 1;
                for (int i = 0; i < more; ++i)
                    advance();
                // With "Max" the starting step has already taken a sample, so the index is 1 there
                // and 0 in every other case.
                ASSERT_EQ(comp->SampleIndex, c.mode == 0 && c.every[from] == 1 ? 1 : 0);
                list->setCurrentIndex(to);
                button->click();
                ASSERT_FALSE(w->Aufnahme()) << "the click gives the sweep up";
                // The samples of the next sweep: the first within one period of the new entry, then one a period.
                std::vector<int> at;
                const int every = c.every[to];
                // The third sample comes at step 3 * every + 1 at the latest, so this limit leaves
                // one period to spare and ends the loop if sampling has stopped.
                for (int n = 1; n <= 4 * every + 1 && at.size() < 3; ++n) {
                    // Between sweeps the index may still hold the value of the one given up.
                    // Comparing with 0 instead lets a sample taken in the starting step itself be
                    // seen, as with "Max".
                    const int before = w->Aufnahme() ? comp->SampleIndex : 0; // a sweep starts at sample 0
                    advance();
                    if (comp->SampleIndex != before)
                        at.push_back(n);
                }
                ASSERT_EQ(at.size(), 3u) << "the sweep stopped sampling";
                // The system clock samples first at step "every"; the time clock one step later,
                // since its starting step has no tick.
                EXPECT_LE(at[0], every + 1);
                EXPECT_EQ(at[1] - at[0], every);
                EXPECT_EQ(at[2] - at[1], every);
            }
    }
}

TEST_F(AnalyserTest, ManualAndLoopSourcesKeepThePreviousTriggerLevel)
{
    make();
    // The sweep starts with D3 high, yet the stored level stays low because the loop source does
    // not update it.
    w->SetTriggerIndex(1); // loop: records, never touches the previous level
    runner->SetLogic(3, true);
    runner->Step();
    EXPECT_TRUE(w->Aufnahme());
    EXPECT_FALSE(comp->PreviousTrigger);
    // Switched to D3 after the sweep: D3 is already high and the stored level is low, so it starts at once.
    runner->Step(99);
    // The first step took one sample, so 99 more complete the 100 and end the sweep.
    ASSERT_FALSE(w->Aufnahme());
    w->SetTriggerIndex(6);
    runner->Step();
    EXPECT_TRUE(w->Aufnahme());

    make();
    w->SetTriggerIndex(-1);
    runner->Step(5);
    EXPECT_FALSE(w->Aufnahme()) << "no source selected never starts a sweep";
    // Entry 0 is the manual source: it waits for the start button, and the request is used up by
    // the step that starts the sweep.
    w->SetTriggerIndex(0);
    runner->Step();
    EXPECT_FALSE(w->Aufnahme());
    w->SB_StartClick();
    runner->Step();
    EXPECT_TRUE(w->Aufnahme());
    EXPECT_FALSE(w->ManualTrigger);
}

TEST_F(AnalyserTest, LayoutOfA252PixelDisplay)
{
    make();
    // The frame takes one pixel at the top and one at the bottom, so 254 leaves 252 for the
    // display.
    element->resize(element->width(), 254); // frame 1 around the window
    ASSERT_EQ(w->PB_Display->height(), 252);
    w->LayoutChannels();
    EXPECT_EQ(w->ChannelHeight, 20);
    for (int i = 0; i < 8; ++i) {
        // Eight rows of 30 pixels below a margin of 12 fill the height exactly: 12 + 8 * 30 = 252.
        // Each row holds a strip of 20 and a gap of 10.
        EXPECT_EQ(w->Strips[std::size_t(i)]->y(), 12 + 30 * i);
        EXPECT_EQ(w->Strips[std::size_t(i)]->height(), 20);
        EXPECT_EQ(w->Labels[std::size_t(i)]->y(), 12 + 30 * i + 6);
    }
    EXPECT_EQ(w->Strips[0]->width(), w->PB_Display->width() - 60);
}

TEST_F(AnalyserTest, StripFillAndTheRightButtonCursor)
{
    make();
    TKanalDisplay* s = w->Strips[0];
    s->resize(202, 20);
    s->Samples.fill(1);
    QImage img(s->size(), QImage::Format_RGB32);
    // The black ground shows which pixels PaintTrace() leaves alone, as to the right of the last
    // sample.
    img.fill(Qt::black);
    {
        QPainter p(&img);
        s->PaintTrace(p, s->width(), s->height(), true);
    }
    // The fill ends at sample 99, which lies at x = 198: pixel 197 is still white, and pixel 199
    // is past the end and stays black.
    const int x99 = 99 * 2; // 202 / 101 = 2 pixels per sample
    EXPECT_EQ(img.pixel(50, 10), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(1, 19), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(x99 - 1, 19), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(x99 + 1, 10), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(50, 0), qRgb(0, 255, 0)) << "the trace runs along the top";

    // A right-button drag on a strip moves the cursor; releasing removes it; the left button does nothing.
    auto send = [](QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton b) {
        QMouseEvent e = mouse(type, pos, b);
        QCoreApplication::sendEvent(target, &e);
    };
    element->SetElementEnabled(true); // run mode: the element takes the mouse
    TKanalDisplay* s3 = w->Strips[3];
    send(s3, QEvent::MouseButtonPress, {10, 5}, Qt::LeftButton);
    EXPECT_FALSE(w->CursorShown);
    send(s3, QEvent::MouseButtonPress, {10, 5}, Qt::RightButton);
    EXPECT_TRUE(w->CursorShown);
    // The mouse position is relative to the strip, the cursor to the display. The strip starts 60
    // pixels in, so 10 becomes 70 and, after the move, 40 becomes 100.
    EXPECT_EQ(w->CursorX, 70);
    send(s3, QEvent::MouseMove, {40, 5}, Qt::RightButton);
    EXPECT_EQ(w->CursorX, 100);
    EXPECT_TRUE(w->CursorLine->isVisible());
    send(s3, QEvent::MouseButtonRelease, {40, 5}, Qt::RightButton);
    EXPECT_FALSE(w->CursorShown);
    EXPECT_FALSE(w->CursorLine->isVisible());
}

TEST_F(AnalyserTest, SettingsWebSubmitsAndHotKeys)
{
    make();
    w->SetTriggerPositiv(false);
    w->SelectClock(1);
    TOscillograph::SelectItem(w->CB_TimeBase, 4);
    w->Labels[5]->setText(QStringLiteral("Fünf"));
    w->Strips[5]->TraceColour = 0x123456;
    IniFile ini(QString{});
    element->SaveSettings(ini, "MainModul.P");
    TDesign design2;
    auto other = NewObject<TBT_Analyser>();
    auto* el2 = dynamic_cast<TFP_Analyser*>(BindFrontElement(design2, *other));
    // The settings are stored under the element's name, so the second element finds them only
    // under the same name.
    el2->ElementName = element->ElementName;
    ASSERT_TRUE(el2->LoadSettings(ini, "MainModul.P", true));
    ASSERT_TRUE(el2->LoadSettings(ini, "MainModul.P", false));
    TMyAnalyser* w2 = other->Window();
    EXPECT_FALSE(w2->TriggerPositiv());
    EXPECT_TRUE(w2->RB_Time->isChecked());
    EXPECT_FALSE(w2->RB_System->isChecked());
    EXPECT_EQ(w2->CB_TimeBase->currentIndex(), 4);
    // Channel 5 is entry 3 + 5 = 8 of the trigger list.
    EXPECT_EQ(w2->TriggerCombo->itemText(8), QStringLiteral("Fünf"));
    EXPECT_EQ(w2->Strips[5]->TraceColour, TColor(0x123456));
    // One missing key, here the colour of the last channel, is enough for the load to report
    // failure.
    ini.DeleteKey(AnsiToQ("MainModul.P." + element->ElementName), QStringLiteral("ChColour7"));
    EXPECT_FALSE(el2->LoadSettings(ini, "MainModul.P", true));

    element->WebSubmit("K1");
    EXPECT_TRUE(w->RB_Time->isChecked());
    EXPECT_TRUE(w->CB_TimeBase->isEnabled());
    // The digit is the index in the system clock list, counted from 0: "Max", "1/2", "1/4",
    // "1/10", "1/20". It takes effect even though the time clock is the selected one.
    element->WebSubmit("S4");
    EXPECT_EQ(w->CB_Systemtakt->currentText(), QStringLiteral("1/20"));
    element->WebSubmit("K7"); // no such mode
    EXPECT_TRUE(w->RB_Time->isChecked());

    THotkey& hk = element->Hotkeys[0];
    hk.SetListIndex(1); // "= T+" acts on the selected clock's list
    element->HotkeyPress(hk);
    // The time base was set to entry 4 above, and one step up gives 5.
    EXPECT_EQ(w->CB_TimeBase->currentIndex(), 5);
    hk.SetListIndex(3); // "= SYS"
    element->HotkeyPress(hk);
    EXPECT_TRUE(w->RB_System->isChecked());
    EXPECT_FALSE(w->CB_TimeBase->isEnabled());
}

TEST_F(AnalyserTest, ElementRecordSizesByVersion)
{
    make();
    element->resize(330, 210);
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter x(buf, kFileBufferSize);
        element->SaveElementData(x);
    }
    // The record ends with the width and height as 16-bit values, low byte first: 330 is 0x014A
    // and 210 is 0x00D2.
    EXPECT_TRUE(buf.data().endsWith(QByteArray::fromHex("4a01d200")));
    auto other = NewObject<TBT_Analyser>();
    auto* el2 = dynamic_cast<TFP_Analyser*>(BindFrontElement(design, *other));
    QBuffer in;
    in.setData(buf.data());
    in.open(QIODevice::ReadOnly);
    TReader r(in, kFileBufferSize);
    el2->LoadElementData(r, 46);
    EXPECT_EQ(el2->size(), QSize(330, 210));
}

TEST_F(AnalyserTest, PreviewAndPrintToPdf)
{
    make();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("analyser.pdf"));
    PdfPrinter pdf(path);
    for (int i = 0; i < 100; ++i)
        w->StoreSample(i, std::uint8_t(i));
    w->Print.Headline = "Zähler";
    int dark = 0;
    // The runner stands in for the user: it gets the preview dialog, paints one page into an image
    // and presses OK. Any other dialog is rejected.
    ScopedRunner runner([&](QDialog& d) {
        auto* dlg = dynamic_cast<TPreviewDlg*>(&d);
        if (!dlg)
            return int(QDialog::Rejected);
        QImage page(400, 560, QImage::Format_RGB32);
        page.fill(Qt::black);
        {
            // The painter must be gone before the pixels are read, hence its own scope.
            QPainter p(&page);
            dlg->OnPaint(p, page.size());
        }
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        dlg->OK->click();
        return dlg->result();
    });
    EXPECT_EQ(w->PrintBtnClick(), kResultPrint);
    EXPECT_GT(dark, 100) << "frames, traces and names on white paper";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A PDF file starts with this signature, so finding it shows that the printer wrote a
    // document.
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
}

TEST_F(AnalyserTest, RenamedChannelBecomesItsTriggerSourceAndOldElementsAreLarger)
{
    make();
    PropPageServices services = GetPropPageServices();
    services.showPage = [](TPropPage& page) {
        // Counts the edit rows only, as the test for the type comes first and other rows do not
        // move the counter. The fourth edit row holds the name of channel 3.
        int edits = 0;
        for (auto& row : page.RowList)
            if (auto* edit = dynamic_cast<TEditProp*>(row.get()); edit && edits++ == 3)
                edit->Text = "Takt";
        return kPropOk;
    };
    // The services are global, so only showPage is replaced in a copy, and the previous set is put
    // back right after the call.
    const PropPageServices previous = SetPropPageServices(services);
    element->EditElementProperties();
    SetPropPageServices(previous);
    EXPECT_EQ(w->Labels[3]->text(), QStringLiteral("Takt"));
    EXPECT_EQ(w->TriggerCombo->itemText(6), QStringLiteral("Takt"));

    // Before version 3 the element record has no size: the element is 400 x 300.
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter x(buf, kFileBufferSize);
        x.WriteInteger(std::int32_t(1));
        x.WriteBoolean(false);
    }
    QBuffer in;
    in.setData(buf.data());
    in.open(QIODevice::ReadOnly);
    TReader r(in, kFileBufferSize);
    // Read as version 2, the record must not be searched for a size; the element gets the fixed
    // one whatever size it had before.
    element->LoadElementData(r, 2);
    EXPECT_EQ(element->size(), QSize(400, 300));
}
