/*
 * Tests the two UE9 devices, the plain one and the one with timers and counters, against the fake
 * UD library. Settings are made before h->Start(), which opens the device, queues the setup and
 * assigns lines; h->Step() then exchanges values, and the tests compare the logged calls and the
 * pin values. The later tests save and load records and connections without a run, and drive the
 * property pages through callbacks. The two devices number their ports differently: the timer
 * class has its counter and timer port at 0, which moves the analogue inputs to 1.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "core/stream.h"
#include "drivers/makers/labjack/labjack_binding.h"
#include "drivers/makers/labjack/labjack_ue9.h"
#include "labjack_fixture.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

template <class D> class Ue9Fixture : public LabJackRun<D> {
protected:
    // Reaches a digital line by its port letter, so the same call works for both devices although
    // their port indexes differ.
    TPin& pin(char letter, int n) { return this->device().DigitalPort(letter)->Pin(n); }
};

using Ue9 = Ue9Fixture<TLabJack_UE9>;
using Ue9Timers = Ue9Fixture<TLabJack_UE9_Timer_Counter>;

} // namespace

// The setup carries the settings one by one: divisor 3, clock base 1 and two timers appear as the
// values of requests 1002, 1001 and 1000. Modes go out for the two enabled timers only, although
// six are stored, and counter 1 is left out because it is off.
TEST_F(Ue9Timers, RunStartSetsUpTimersAndCountersAndAssignsTheirLines)
{
    install();
    device().NumTimers = 2;
    device().TimerMode = {0, 8, 10, 10, 10, 10};
    device().Divisor = 3;
    device().ClockBase = 1;
    device().CounterEnabled = {true, false};
    h->Start();
    EXPECT_FALSE(device().Inert);
    Calls start = fake.Take();
    ASSERT_GE(start.size(), 11u);
    // The first ten calls are the open, one direct put, seven requests and the GoOne that sends
    // them. The eleventh is the first of the range calls.
    EXPECT_EQ(Calls(start.begin(), start.begin() + 11),
              (Calls{"OpenLabJack(9,1,0,0)", "ePut(7,2017,0,0,0)", "AddRequest(7,2008,0,1,0)",
                     "AddRequest(7,2004,0,0,0)", "AddRequest(7,2004,1,8,0)", "AddRequest(7,1000,1002,3,0)",
                     "AddRequest(7,1000,1001,1,0)", "AddRequest(7,1000,1000,2,0)", "AddRequest(7,2002,1,1,0)",
                     "GoOne(7)", "eGet(7,2000,0,103,0)"}));
    EXPECT_EQ(start.size(), 10u + 14u); // one range request per analogue channel

    // FIO0/FIO1 carry the timers, FIO2 counter 0: neither requested nor read as lines.
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(LjTaken(pin('F', n)), n < 3) << n;
    fake.Answer(lj::ioGetDigitalBit, 3, 1.0);
    // A value placed by hand on a line that a timer has taken. It must still be there after the
    // step, which shows that the driver does not write to such a pin.
    pin('F', 0).SetValue(1.5);
    h->Step();
    const Calls step = fake.Take();
    for (int line = 0; line < 3; ++line) {
        EXPECT_FALSE(has(step, "AddRequest(7,30," + std::to_string(line) + ",0,0)")) << line;
        EXPECT_FALSE(has(step, "GetResult(7,30," + std::to_string(line) + ")")) << line;
    }
    for (int line = 3; line < 8; ++line)
        EXPECT_TRUE(has(step, "AddRequest(7,30," + std::to_string(line) + ",0,0)")) << line;
    EXPECT_EQ(pin('F', 0).Value, 1.5L);
    EXPECT_EQ(out("FIO3"), kHigh);
    // All requests of a step go out together, with a single GoOne.
    EXPECT_EQ(std::count(step.begin(), step.end(), "GoOne(7)"), 1);
    h->Stop();
}

TEST_F(Ue9Timers, LineOfCounterOneDependsOnCounterZero)
{
    install();
    struct Case {
        int timers;
        bool c0, c1;
        std::vector<int> taken;
    };
    const Case cases[] = {
        {2, true, false, {0, 1, 2}},   {2, false, true, {0, 1, 2}}, {2, true, true, {0, 1, 2, 3}},
        {0, true, true, {0, 1}},       {6, true, true, {0, 1, 2, 3, 4, 5, 6, 7}},
        {0, false, false, {}},
    };
    for (const Case& c : cases) {
        // The settings change between runs because the lines are worked out at the start.
        device().NumTimers = c.timers;
        device().CounterEnabled = {c.c0, c.c1};
        h->Start();
        std::vector<int> taken;
        for (int n = 0; n < 8; ++n)
            if (LjTaken(pin('F', n)))
                taken.push_back(n);
        EXPECT_EQ(taken, c.taken) << c.timers << c.c0 << c.c1;
        h->Stop();
        // The lines are taken during the run only: after the stop no pin's record says so.
        for (int n = 0; n < 8; ++n)
            EXPECT_FALSE(LjTaken(pin('F', n))) << c.timers << c.c0 << c.c1 << " line " << n << " after the stop";
    }
}

TEST_F(Ue9Timers, CountsAndTimerValues)
{
    install();
    device().NumTimers = 3;
    device().TimerMode = {0, 2, 7, 1, 1, 1};
    device().CounterEnabled = {true, true};
    set("|RST0", kLow);
    set("|RST1", kLow);
    set("T0V", 100);
    set("T1V", 50);
    set("T2V", 7);
    set("T3V", 9);
    // Results are shown as unsigned 32-bit numbers after rounding. -1 wraps to 4294967295, 2.5
    // rounds to 2 and 3.5 to 4, and 1e10 keeps its low 32 bits, 1410065408.
    fake.Answer(lj::ioGetCounter, 0, -1.0);
    fake.Answer(lj::ioGetCounter, 1, 2.5);
    fake.Answer(lj::ioGetTimer, 0, 3.5);
    fake.Answer(lj::ioGetTimer, 1, 1e10);
    h->Start();
    fake.Take();
    // Two steps show which values repeat. Timer 1 is in mode 2, so its T1V of 50 is not sent, and
    // T3V belongs to a timer that is not enabled.
    h->Step(2);
    // Modes 0, 1 and 7 send their value in every step; timers beyond the enabled three never.
    EXPECT_EQ(fake.Take("AddRequest(7,2006"),
              (Calls{"AddRequest(7,2006,0,100,0)", "AddRequest(7,2006,2,7,0)", "AddRequest(7,2006,0,100,0)",
                     "AddRequest(7,2006,2,7,0)"}));
    EXPECT_EQ(out("CNT0"), 4294967295.0L);
    EXPECT_EQ(out("CNT1"), 2.0L);              // halves to even
    EXPECT_EQ(out("T0R"), 4.0L);
    EXPECT_EQ(out("T1R"), Extended(std::uint32_t(10000000000ULL)));
    // Timer 2 is enabled but the fake was given no answer for it, so it shows 0 like the idle
    // timers below.
    EXPECT_EQ(out("T2R"), 0.0L);
    for (const char* idle : {"T3R", "T4R", "T5R"})
        EXPECT_EQ(out(idle), 0.0L) << idle;
    h->Stop();
}

TEST_F(Ue9Timers, CounterResetOnFallingEdgeOnly)
{
    install();
    device().CounterEnabled = {true, true};
    // Takes only the counter reset requests from the log, whatever else the steps have sent.
    auto resets = [&] { return fake.Take("AddRequest(7,2012"); };
    set("|RST0", kLow);
    set("|RST1", kHigh);
    h->Start();
    h->Step(3);
    EXPECT_EQ(resets(), Calls{}); // low at run start is no edge; high only records the state
    set("|RST0", kHigh);
    // This step lets the driver see |RST0 high. Without it the input would go from low to low and
    // there would be no edge.
    h->Step();
    set("|RST0", kLow);
    set("|RST1", kLow);
    // Both inputs stay low for three steps, yet each counter is reset once.
    h->Step(3);
    EXPECT_EQ(resets(), (Calls{"AddRequest(7,2012,0,1,0)", "AddRequest(7,2012,1,1,0)"}));
    h->Stop();
}

// The form of the address decides the second argument of the open call: a dotted address gives 2,
// while a plain number or any other text such as box gives 1. The text itself is passed on
// unchanged.
TEST_F(Ue9, AddressChoosesTheConnection)
{
    install();
    struct Case {
        const char* address;
        const char* open;
    };
    const Case cases[] = {{"10.0.0.7", "OpenLabJack(9,2,10.0.0.7,0)"},
                          {"1", "OpenLabJack(9,1,1,0)"},
                          {"box", "OpenLabJack(9,1,box,0)"}};
    for (const Case& c : cases) {
        device().Address = c.address;
        h->Start();
        // Exactly one open per run, so a changed address takes effect at the next start.
        EXPECT_EQ(fake.Take("Open"), Calls{c.open});
        h->Stop();
    }
}

TEST_F(Ue9, AnalogueChannelsAndOutputs)
{
    install();
    TIOPort& ain = *device().Ports[0];
    // Polarity 1 makes the range code 3 for channel 1. The other channels send a code chosen by
    // their range setting: 103 for 0, 107 for 2 and 109 for 3.
    ain.Pin(1).DriverFlags[ljpin::flagPolarity] = 1;
    ain.Pin(2).DriverData[ljpin::dataRange] = 2;
    ain.Pin(3).DriverData[ljpin::dataRange] = 3;
    // Channel 4 still gets its range call at the start, but no request in the steps, so the answer
    // 3.0 prepared for it must not appear.
    ain.Pin(4).DriverData[ljpin::dataDisabled] = 1;
    fake.Answer(lj::ioGetAIN, 0, 1.25);
    fake.Answer(lj::ioGetAIN, 4, 3.0);
    fake.Answer(lj::ioGetAIN, 5, 2.0);
    fake.Answer(lj::ioGetDigitalBit, 1, 1.0);
    set("DA0", 1.0);
    set("DA1", 2.0);
    h->Start();
    const Calls ranges = fake.Take("eGet(7,2000");
    ASSERT_EQ(ranges.size(), 14u);
    EXPECT_EQ(Calls(ranges.begin(), ranges.begin() + 5),
              (Calls{"eGet(7,2000,0,103,0)", "eGet(7,2000,1,3,0)", "eGet(7,2000,2,107,0)", "eGet(7,2000,3,109,0)",
                     "eGet(7,2000,4,103,0)"}));
    h->Step();
    const Calls step1 = fake.Take();
    EXPECT_TRUE(has(step1, "AddRequest(7,20,0,1,0)"));
    EXPECT_TRUE(has(step1, "AddRequest(7,20,1,2,0)"));
    EXPECT_FALSE(has(step1, "AddRequest(7,10,4,0,0)"));
    EXPECT_EQ(out("AI5"), 2.0L);
    EXPECT_EQ(out("FIO1"), kHigh);
    // From here on the sources change under a running device: channel 5 fails, and FIO1 would now
    // read 0 but is disabled as well. Both pins must keep what the first step gave them, unlike a
    // disabled analogue input, which shows 0.
    fake.Fail(lj::ioGetAIN, 5);
    fake.Answer(lj::ioGetDigitalBit, 1, 0.0);
    pin('F', 1).DriverData[ljpin::dataDisabled] = 1;
    h->Step();
    const Calls first = fake.Take();
    EXPECT_FALSE(has(first, "AddRequest(7,10,4,0,0)"));
    EXPECT_FALSE(has(first, "AddRequest(7,30,1,0,0)"));
    EXPECT_EQ(out("AI0"), Extended(1.25));
    EXPECT_EQ(out("AI4"), 0.0L);  // disabled shows 0
    EXPECT_EQ(out("AI5"), 2.0L);  // a failed result keeps the previous value
    EXPECT_EQ(out("FIO1"), kHigh); // a disabled digital input keeps its last value

    // Unchanged analogue outputs are not sent again; a change is.
    EXPECT_FALSE(has(first, "AddRequest(7,20,0,1,0)"));
    set("DA1", 3.0);
    // The first of the two steps sends the new value of DA1, the second sends nothing; DA0 has not
    // changed and stays out.
    h->Step(2);
    EXPECT_EQ(fake.Take("AddRequest(7,20,"), Calls{"AddRequest(7,20,1,3,0)"});
    h->Stop();
    // The next run sends both once more.
    h->Start();
    // The values are the same as before the stop, so only the new run can be the reason for
    // sending them.
    h->Step();
    EXPECT_EQ(fake.Take("AddRequest(7,20,"), (Calls{"AddRequest(7,20,0,1,0)", "AddRequest(7,20,1,3,0)"}));
    h->Stop();
}

TEST_F(Ue9Timers, DigitalOutputsAreWrittenEveryStep)
{
    install();
    set("EIO0", 2.5);
    set("EIO1", 2.6);
    set("MIO2", kHigh);
    h->Start();
    fake.Take();
    h->Step(2);
    const Calls writes = fake.Take("AddRequest(7,40");
    // Two steps with 8, 4 and 3 lines make 30 writes, though nothing changes between them.
    ASSERT_EQ(writes.size(), 2u * (8 + 4 + 3));
    // The input must be above 2.5 to count as high: 2.5 is sent as 0 and 2.6 as 1.
    EXPECT_EQ(Calls(writes.begin(), writes.begin() + 2), (Calls{"AddRequest(7,40,8,0,0)", "AddRequest(7,40,9,1,0)"}));
    // Index 14 is the last write of the first step.
    EXPECT_EQ(writes[14], "AddRequest(7,40,22,1,0)");
    h->Stop();
}

TEST_F(Ue9, ReenteredStepDuringTheWaitDoesNothing)
{
    install();
    h->Start();
    fake.Take();
    h->Step(3);
    // Makes sure that steps really were entered during the wait; otherwise the count of three
    // GoOne calls would prove nothing.
    EXPECT_GT(h->idleSteps, 0);
    EXPECT_EQ(fake.Take("GoOne").size(), 3u);
    h->Stop();
}

// No install() at first, so the start cannot bind the library. The device goes inert, shows its
// message once and takes steps without any call; asking for the configuration dialog shows the
// message again and returns 2.
TEST_F(Ue9, MissingLibraryShowsTheDriverMessageAndStaysSilent)
{
    h->Start();
    EXPECT_TRUE(device().Inert);
    ASSERT_EQ(messages.messages().size(), 1u);
    h->Step(2);
    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{});
    messages.clear();
    EXPECT_EQ(device().ShowConfigDialog(), 2);
    EXPECT_EQ(messages.messages().size(), 1u);

    // Once the library is there the next run binds it.
    install();
    // The same device object is used again, so being inert lasts only until a start finds the
    // library.
    h->Start();
    EXPECT_FALSE(device().Inert);
    h->Stop();
    EXPECT_EQ(fake.Take("Open"), Calls{"OpenLabJack(9,1,0,0)"});
}

TEST_F(Ue9, LibraryWithoutGetResultLeavesInputsAlone)
{
    // The partial library is a separate fake, so its log has to be read through its own object and
    // not through the fixture's.
    FakeLabJackUD partial(mx::test::FakeLibPath("mx_fake_labjackud_partial"));
    install(mx::test::FakeLibPath("mx_fake_labjackud_partial"));
    h->Start();
    // With no way to fetch results the steps still send their requests, and the value set by hand
    // must remain instead of turning to 0.
    device().Ports[0]->Pin(0).SetValue(1.5);
    h->Step(2);
    h->Stop();
    EXPECT_FALSE(device().Failed);
    EXPECT_EQ(out("AI0"), 1.5L);
    const Calls calls = partial.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GoOne(7)"), 3); // run start and two steps
}

// ---- records

namespace {

// Returns the device's record as bytes. For version 1 it also changes StreamVersion of the device
// passed in, and that change stays after the call.
template <class D> QByteArray save(D& d, bool asVersion1 = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TWriter writer(buffer, 4096);
    if (asVersion1) {
        d.StreamVersion = 1;
        // The qualified name bypasses the virtual call, so only the part written by TIOInterface
        // reaches the stream, without what the UE9 class adds.
        d.TIOInterface::writeToStream(writer);
    } else {
        d.writeToStream(writer);
    }
    // The writer buffers its output, so the bytes are complete only after the flush.
    writer.FlushBuffer();
    return bytes;
}

// Takes the bytes by value because QBuffer needs an array it may change, which also lets a caller
// pass the result of save() directly.
template <class D> void load(D& d, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer, 4096);
    d.readFromStream(reader);
}

} // namespace

TEST(LabJackUe9, StreamRoundTripAndVersionOne)
{
    auto d = NewObject<TLabJack_UE9_Timer_Counter>();
    d->Address = "10.0.0.7";
    d->NumTimers = 4;
    d->ClockBase = 1;
    d->Divisor = 200;
    d->TimerMode = {0, 1, 2, 3, 4, 5};
    d->CounterEnabled = {false, true};
    // Port 1 holds the analogue inputs of the timer class. Polarity is kept among the flags and
    // the range among the data integers, so one of each is checked.
    d->Ports[1]->Pin(3).DriverFlags[ljpin::flagPolarity] = 1;
    d->Ports[1]->Pin(4).DriverData[ljpin::dataRange] = 3;
    auto e = NewObject<TLabJack_UE9_Timer_Counter>();
    load(*e, save(*d));
    EXPECT_EQ(e->Address, "10.0.0.7");
    EXPECT_EQ(e->NumTimers, 4);
    EXPECT_EQ(e->ClockBase, 1);
    EXPECT_EQ(e->Divisor, 200);
    EXPECT_EQ(e->TimerMode, d->TimerMode);
    EXPECT_EQ(e->CounterEnabled, d->CounterEnabled);
    EXPECT_EQ(e->Ports[1]->Pin(3).DriverFlags[ljpin::flagPolarity], 1);
    EXPECT_EQ(e->Ports[1]->Pin(4).DriverData[ljpin::dataRange], 3);

    // An old record has no address text: the base address stands for it.
    auto old = NewObject<TLabJack_UE9>();
    old->BaseAddress = 3;
    auto f = NewObject<TLabJack_UE9>();
    // The old record carries base address 3, which the newer class has to turn into the text 3.
    load(*f, save(*old, true));
    EXPECT_EQ(f->Address, "3");
}

TEST(LabJackUe9, LayoutAndConnectionKeys)
{
    auto d = NewObject<TLabJack_UE9_Timer_Counter>();
    ASSERT_EQ(d->Ports.size(), 7u);
    const char* names[] = {"Counter/Timer", "AIN 0..13", "DAC 0..1", "Port F", "Port E", "Port C", "Port M"};
    // Pin counts in the order of the port names above. The analogue port has 14 pins, matching the
    // 14 range calls at run start.
    const std::size_t counts[] = {16, 14, 2, 8, 8, 4, 3};
    for (int p = 0; p < 7; ++p) {
        EXPECT_EQ(d->Ports[p]->Name, names[p]);
        EXPECT_EQ(d->Ports[p]->Pins.size(), counts[p]) << p;
    }
    EXPECT_EQ(d->Ports[3]->Pin(0).Name, "FIO 0");
    EXPECT_EQ(d->Ports[3]->Pin(0).Label, "FIO0");
    EXPECT_FALSE(d->Ports[3]->Pin(0).IsOutput);
    EXPECT_TRUE(d->Ports[4]->Pin(0).IsOutput); // E, C and M drive outputs with the timer class
    EXPECT_EQ(d->Ports[0]->Pin(2).Label, "|RST0");
    EXPECT_EQ(d->Ports[0]->Pin(15).Label, "T5V");
    EXPECT_TRUE(d->Ports[0]->Pin(15).IsOutput);
    EXPECT_FALSE(d->Ports[0]->Pin(4).IsOutput);
    // The plain class keeps port F at index 3 only if its other ports are placed accordingly; what
    // is checked is that the port there is an input.
    auto plain = NewObject<TLabJack_UE9>();
    EXPECT_FALSE(plain->Ports[3]->IsInput == false);
    EXPECT_EQ(plain->StreamVersion, 2);

    QTemporaryDir dir;
    IniFile ini(dir.filePath("c.ini"));
    d->Address = "10.0.0.7";
    d->SaveConnection(ini, "1.UE91");
    EXPECT_EQ(ini.ReadString("1.UE91", "ADDRESS"), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(ini.ReadString("1.UE91", "Name"), QStringLiteral("LabJack UE9"));
    // Nothing was saved under this section, so loading falls back to 0 and does not keep the
    // address from before.
    d->LoadConnection(ini, "2.UE91");
    EXPECT_EQ(d->Address, "0");
}

// The UE9's own pin page is the configure action of the pins-and-ports dialog while the device's page is open.
TEST_F(Ue9, PinPagesSetPolarityRangeDirectionAndDisable)
{
    // Frees the table at the end only if this test built it, as other tests may rely on one that
    // already exists.
    const bool hadTable = TranslationTableBuilt();
    if (!hadTable)
        BuildTranslationTable();
    install();
    PageRecorder pages;
    int pinPages = 0;
    // Runs for every page the recorder sees. For the device's page it does the whole test; a pin
    // page opened from there enters the same function again, is counted and returns at once. Pages
    // edited with a callback of their own do not come through here, so the final count is 1.
    pages.fill = [&](TPropPage& page) {
        if (page.Caption != device().Name) {
            ++pinPages;
            return;
        }
        TPinEdit& editor = PinEditor();
        // The ASSERT macros leave only this function when they fail, not the test, and they need a
        // function that returns nothing.
        ASSERT_TRUE(editor.OnConfigure);
        // An analogue input: bipolar greys the range and takes its first entry; disabling greys both.
        ASSERT_EQ(editor.Ports().at(0)->Name, device().Ports[0]->Name);
        editor.SelectPort(0); // the analogue inputs
        editor.ShowPin(3);
        ASSERT_NE(editor.CurrentPin(), nullptr);
        TPin& ain3 = *editor.CurrentPin();
        ASSERT_EQ(ain3.Label, "AI3");
        // Starts from range 2 so that the return to the first entry can be seen.
        ain3.DriverData[ljpin::dataRange] = 2;
        ASSERT_EQ(EditLabJackUE9Pin(ain3, [](TPropPage& p) {
                      auto* pol = PageRecorder::Find<TComboProp>(p, TranslateU("Polarität"));
                      auto* rng = PageRecorder::Find<TComboProp>(p, TranslateU("Bereich"));
                      auto* dis = PageRecorder::Find<TCheckProp>(p, TranslateU("Kanal deaktivieren"));
                      EXPECT_TRUE(pol && rng && dis);
                      // This callback returns a number, so it cannot use ASSERT; it cancels by
                      // hand before a null row is used.
                      if (!pol || !rng || !dis)
                          return 2;
                      EXPECT_EQ(rng->ItemIndex, 2);
                      EXPECT_TRUE(rng->Enabled);
                      pol->ItemIndex = 1;
                      pol->Edited();
                      EXPECT_FALSE(rng->Enabled);
                      EXPECT_EQ(rng->ItemIndex, 0);
                      dis->Checked = true;
                      // Edited() reports the change to the page, which then greys or frees the
                      // other rows. Clearing the box again must give the polarity back.
                      dis->Edited();
                      EXPECT_FALSE(pol->Enabled);
                      dis->Checked = false;
                      dis->Edited();
                      EXPECT_TRUE(pol->Enabled);
                      return 1;
                  }),
                  1);
        // The pin's limits follow the choice: bipolar gives -5 to 5.
        EXPECT_EQ(ain3.DriverFlags[ljpin::flagPolarity], 1);
        EXPECT_EQ(ain3.Min, -5.0L);
        EXPECT_EQ(ain3.Max, 5.0L);

        editor.ShowPin(4);
        TPin& ain4 = *editor.CurrentPin();
        EditLabJackUE9Pin(ain4, [](TPropPage& p) {
            PageRecorder::Find<TComboProp>(p, TranslateU("Bereich"))->ItemIndex = 3;
            PageRecorder::Find<TCheckProp>(p, TranslateU("Kanal deaktivieren"))->Checked = true;
            return 1;
        });
        // Range 3 gives 0 to 0.625, and the limits are set even though the channel is disabled in
        // the same page.
        EXPECT_EQ(ain4.Min, 0.0L);
        EXPECT_EQ(ain4.Max, 0.625L);
        EXPECT_TRUE(LjDisabled(ain4));

        // A digital line: direction and disable; Cancel changes nothing.
        TPin& fio0 = pin('F', 0);
        // The direction is changed and the page then cancelled, so the pin must stay an input. The
        // same change accepted below makes it an output.
        EditLabJackUE9Pin(fio0, [](TPropPage& p) {
            EXPECT_EQ(p.RowList.size(), 2u);
            PageRecorder::Find<TComboProp>(p, TranslateU("Richtung"))->ItemIndex = 1;
            return 2;
        });
        EXPECT_FALSE(fio0.IsOutput);
        EditLabJackUE9Pin(fio0, [](TPropPage& p) {
            PageRecorder::Find<TComboProp>(p, TranslateU("Richtung"))->ItemIndex = 1;
            return 1;
        });
        EXPECT_TRUE(fio0.IsOutput);

        // The configure button goes through the device's page (shown by the property dialog).
        editor.ShowPin(0);
        // Unlike the direct calls above, this goes through OnConfigure and so proves that the
        // action is connected to the UE9's page.
        EXPECT_EQ(editor.ConfigureCurrent(), 1);
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(pinPages, 1);
    // The device dialog is closed: its pin page is no longer the configure action.
    EXPECT_FALSE(PinEditor().OnConfigure);
    // The editor is shared by all devices, so it must not keep ports of a device that may be
    // deleted next.
    EXPECT_TRUE(PinEditor().Ports().empty());
    if (!hadTable)
        FreeTranslationTable();
}
