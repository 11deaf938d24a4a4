/*
 * Runs the U3 and U6 drivers against the fake UD library and compares the logged calls with their
 * expected text. A run test installs the library, sets timers, counters and pin settings, starts,
 * and takes the log after the start and after steps. fake.Take() also empties the log, so a later
 * check sees just the calls made since. The other tests need no library: they check the port
 * layout and the record round trip, or open pin pages with a callback that plays the user.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/labjack/labjack_flexible.h"
#include "labjack_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

template <class D> class FlexibleFixture : public LabJackRun<D> {
protected:
    // The base class depends on D, so device() is found only through this->.
    TPin& port(char letter, int n) { return this->device().PortByLetter(letter)->Pin(n); }
};

using U3 = FlexibleFixture<TLabJack_U3>;
using U6 = FlexibleFixture<TLabJack_U6>;

// Collects the lines marked as taken by timers or counters, in rising order. The 16 lines are
// numbered through: 0 to 7 are FIO, and 8 is the first EIO line.
std::vector<int> takenLines(TLJFlexibleDevice& d)
{
    std::vector<int> lines;
    for (int line = 0; line < 16; ++line)
        if (LjTaken(*d.LinePin(line)))
            lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(U3, RunStartQueuesTheSetupAndAssignsLinesFromThePinOffset)
{
    install();
    device().NumTimers = 2;
    device().TimerMode = {8, 8, 10, 10};
    device().CounterEnabled = {true, true};
    h->Start();
    const Calls start = fake.Take();
    // The size must be asserted first, because the next check builds a range that ends at begin()
    // + 12.
    ASSERT_GE(start.size(), 12u);
    // Only the first twelve calls are compared in order. They end with the GoOne that sends the
    // queued setup; the line setup follows and is checked by single calls below.
    EXPECT_EQ(Calls(start.begin(), start.begin() + 12),
              (Calls{"OpenLabJack(3,1,1,0)", "ePut(7,2017,0,0,0)", "AddRequest(7,1000,1003,4,0)",
                     "AddRequest(7,2008,0,1,0)", "AddRequest(7,2008,1,1,0)", "AddRequest(7,2004,0,8,0)",
                     "AddRequest(7,2004,1,8,0)", "AddRequest(7,1000,1002,1,0)", "AddRequest(7,1000,1001,22,0)",
                     "AddRequest(7,1000,1000,2,0)", "AddRequest(7,2002,1,1,0)", "GoOne(7)"}));
    EXPECT_EQ(takenLines(device()), (std::vector<int>{4, 5, 6, 7}));
    // Taken lines get no line setup and are neither requested nor read; they show 0.
    EXPECT_FALSE(has(start, "ePut(7,2013,4,1,0)"));
    EXPECT_TRUE(has(start, "ePut(7,2013,3,1,0)"));
    h->Step();
    const Calls step = fake.Take();
    EXPECT_FALSE(has(step, "AddRequest(7,10,4,0,0)"));
    EXPECT_TRUE(has(step, "AddRequest(7,10,3,0,0)"));
    EXPECT_EQ(out("FIO4"), 0.0L);
    h->Stop();
    // The stop switches both counters off and sets the number of timers to 0, so the device does
    // not keep the lines of this run.
    EXPECT_EQ(fake.Take(), (Calls{"ePut(7,2008,0,0,0)", "ePut(7,2008,1,0,0)", "ePut(7,1000,1000,0,0)"}));

    // From FIO7 the second timer goes to the first EIO line.
    device().PinOffset = 7;
    device().CounterEnabled = {false, false};
    h->Start();
    // Lines are assigned anew at each start: offset 7 with two timers and no counters gives 7 and
    // 8.
    EXPECT_EQ(takenLines(device()), (std::vector<int>{7, 8}));
    h->Stop();
}

// Under a divided clock counter 0 has no input: a run leaves it off, but the setting stays as the user left it
// (a run changes nothing the project stores), so the next run under an undivided clock counts with it.
TEST_F(U3, DividedClockRunsWithoutCounterZero)
{
    install();
    device().ClockBase = 4;
    device().CounterEnabled = {true, false};
    h->Start();
    EXPECT_FALSE(has(fake.Take(), "AddRequest(7,2008,0,1,0)"));
    // Checked during the run as well as after it, so clearing the setting at the start and
    // restoring it at the stop would not pass.
    EXPECT_TRUE(device().CounterEnabled[0]);
    h->Stop();
    EXPECT_TRUE(device().CounterEnabled[0]);
    device().ClockBase = 0;
    h->Start();
    EXPECT_TRUE(has(fake.Take(), "AddRequest(7,2008,0,1,0)"));
    h->Stop();
}

// The stored negative channel is a list index, not the channel that is sent. Index 3 goes out as
// channel 2, one less because index 0 means no negative channel, while index 17 goes out as 30.
// FIO2 serves as a negative input here and is still requested as an input of its own.
TEST_F(U3, BuzzerAndNegativeChannels)
{
    install();
    port('F', 0).DriverData[ljpin::dataAinMode] = 17; // "V ref"
    port('F', 1).DriverData[ljpin::dataAinMode] = 3;  // FIO2
    set("/BUZ", 0); // an open input would read high
    h->Start();
    h->Step();
    const Calls step = fake.Take();
    EXPECT_TRUE(has(step, "AddRequest(7,15,0,0,30)"));
    EXPECT_TRUE(has(step, "AddRequest(7,15,1,0,2)"));
    EXPECT_TRUE(has(step, "AddRequest(7,10,2,0,0)"));
    EXPECT_EQ(fake.Take("AddRequest(7,300"), Calls{}); // the buzzer pin at 0 since creation sends nothing

    struct Case {
        Extended value;
        const char* sent; // nullptr: nothing
    };
    // The rows depend on their order, since a request goes out only when /BUZ differs from the
    // step before. The first 5 sends channel 0, the second 5 sends nothing, and 10 and 0 both send
    // channel 1, with 100 and 50.
    const Case cases[] = {{5, "AddRequest(7,300,0,0,0)"},
                          {5, nullptr},
                          {10, "AddRequest(7,300,1,100,0)"},
                          {0, "AddRequest(7,300,1,50,0)"}};
    for (const Case& c : cases) {
        set("/BUZ", c.value);
        h->Step();
        // A std::string must not be built from a null pointer, hence the empty list for rows that
        // send nothing.
        EXPECT_EQ(fake.Take("AddRequest(7,300"), c.sent ? Calls{c.sent} : Calls{}) << double(c.value);
    }
    h->Stop();
}

// The first step sees |RST0 high, so the later low is a falling edge. T0V stays at 9 throughout,
// which shows that the 0 sent to timer 0 comes from the reset and not from the input.
TEST_F(U3, QuadratureResetAlsoZeroesItsTimer)
{
    install();
    device().NumTimers = 1;
    device().TimerMode = {8, 10, 10, 10};
    device().CounterEnabled = {true, false};
    set("|RST0", kHigh);
    set("T0V", 9);
    h->Start();
    h->Step();
    fake.Take();
    set("|RST0", kLow);
    // The second step finds |RST0 still low and must not reset again. The prefix below covers all
    // request codes that begin with 20, so other traffic of that kind would fail the test too.
    h->Step(2);
    EXPECT_EQ(fake.Take("AddRequest(7,20"), (Calls{"AddRequest(7,2012,0,1,0)", "AddRequest(7,2006,0,0,0)"}));
    h->Stop();
}

TEST_F(U6, DifferentialRangesTemperatureAndTimerValues)
{
    install();
    TLJFlexiblePort& ain = *device().PortByLetter('A');
    // Mode 1 pairs AIN0 with the next channel: the request becomes 15 on channel 0 with 1 as the
    // negative channel, and the answer 0.5 is shown on AIN0.
    ain.Pin(0).DriverData[ljpin::dataAinMode] = 1;
    ain.Pin(3).DriverData[ljpin::dataU6Range] = 3;
    device().NumTimers = 1;
    device().TimerMode = {0, 10, 10, 10};
    fake.Answer(lj::ioGetAINDiff, 0, 0.5);
    fake.Answer(lj::ioGetAIN, 14, 300.25);
    set("T0V", 0);
    h->Start();
    const Calls start = fake.Take();
    EXPECT_EQ(start.front(), "OpenLabJack(6,1,1,0)");
    // The range setting 3 of AIN3 is sent as 11, the default 0 of AIN0 as 2.
    EXPECT_TRUE(has(start, "ePut(7,2000,3,11,0)"));
    EXPECT_TRUE(has(start, "ePut(7,2000,0,2,0)"));
    h->Step();
    const Calls step = fake.Take();
    EXPECT_TRUE(has(step, "AddRequest(7,15,0,0,1)"));
    EXPECT_TRUE(has(step, "AddRequest(7,10,14,0,0)"));
    EXPECT_EQ(out("AIN0"), 0.5L);
    EXPECT_EQ(out("TK"), Extended(300.25));
    const std::uint32_t before = clock.TickCount();
    h->Step();
    EXPECT_GE(clock.TickCount() - before, 5u); // the step ends with its 5 ms wait
    fake.Take();

    // A timer value goes out at the first step of every run (0 here), then on change (100 once).
    EXPECT_EQ(std::count_if(step.begin(), step.end(),
                            [](const std::string& c) { return c == "AddRequest(7,2006,0,0,0)"; }),
              1);
    set("T0V", 100);
    // Two steps after the change give one request, so the second step sends nothing.
    h->Step(2);
    EXPECT_EQ(fake.Take("AddRequest(7,2006"), Calls{"AddRequest(7,2006,0,100,0)"});
    h->Stop();
    // The value is still 100, but the new run does not rely on what the run before has sent.
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take("AddRequest(7,2006"), Calls{"AddRequest(7,2006,0,100,0)"});
    h->Step();
    EXPECT_EQ(fake.Take("AddRequest(7,2006"), Calls{});
    h->Stop();
}

// Port order matters to code that reaches ports by index, as these checks do. The record test
// writes one U6 and reads the bytes into a fresh one, so the values found there can only come from
// the stream or from defaults.
TEST(LabJackFlexible, LayoutAndStream)
{
    auto u3 = NewObject<TLabJack_U3>();
    const char* u3Ports[] = {"Timer/Counter", "Buzzer", "DAC", "CIO", "FIO", "EIO"};
    ASSERT_EQ(u3->Ports.size(), 6u);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(u3->Ports[p]->Name, u3Ports[p]);
    EXPECT_EQ(u3->Address, "1");
    EXPECT_EQ(u3->Ports[4]->Pin(0).Name, "Flexible FIO 0");
    EXPECT_EQ(u3->Ports[3]->Pin(0).Name, "Digital CIO 0");
    auto u6 = NewObject<TLabJack_U6>();
    const char* u6Ports[] = {"Timer/Counter", "DAC", "AIN", "CIO", "FIO", "EIO"};
    ASSERT_EQ(u6->Ports.size(), 6u);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(u6->Ports[p]->Name, u6Ports[p]);
    EXPECT_EQ(u6->Ports[0]->Pins.size(), 12u);
    EXPECT_EQ(u6->Ports[2]->Pin(14).Label, "TK");
    EXPECT_FALSE(u6->Ports[2]->Pin(14).Configurable);

    u6->Address = "10.0.0.9";
    u6->NumTimers = 3;
    u6->PinOffset = 9;
    u6->TimerMode = {1, 2, 3, 4};
    u6->CounterEnabled = {true, false};
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter writer(buffer, 4096);
        u6->writeToStream(writer);
        // The writer collects up to 4096 bytes, so it has to be flushed before the bytes are read
        // back.
        writer.FlushBuffer();
    }
    auto e = NewObject<TLabJack_U6>();
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TReader reader(buffer, 4096);
        e->readFromStream(reader);
    }
    EXPECT_EQ(e->Address, "10.0.0.9");
    EXPECT_EQ(e->NumTimers, 3);
    EXPECT_EQ(e->PinOffset, 9);
    EXPECT_EQ(e->TimerMode, u6->TimerMode);
    EXPECT_EQ(e->CounterEnabled, u6->CounterEnabled);
}

namespace {

// Finds the first row with this caption. The result is null when no row has it, and also when that
// row is of another type than R, so a test can check that a row is absent.
template <class R> R* row(TPropPage& page, const AnsiString& caption)
{
    for (auto& r : page.RowList)
        if (r->RowCaption == caption)
            return dynamic_cast<R*>(r.get());
    return nullptr;
}

struct TableScope {
    // Initialised before the constructor body runs, so it records whether a table existed
    // beforehand. The destructor frees only a table that this scope built.
    bool had = TranslationTableBuilt();
    TableScope()
    {
        if (!had)
            BuildTranslationTable();
    }
    ~TableScope()
    {
        if (!had)
            FreeTranslationTable();
    }
};

} // namespace

TEST_F(U3, PinPagesOfFlexibleDigitalAndAnalogueOutputLines)
{
    TableScope table;
    // A flexible line: the negative channel only for an analogue input.
    TPin& fio2 = port('F', 2);
    // The callback stands for the user at the open page: 1 accepts it, 2 cancels.
    EXPECT_EQ(EditLabJackFlexiblePin(fio2, true, 2, [](TPropPage& p) {
                  auto* mode = row<TComboProp>(p, "Flexible mode");
                  auto* neg = row<TComboProp>(p, "Neg. Channel");
                  EXPECT_TRUE(mode && neg);
                  if (!mode || !neg)
                      return 2;
                  EXPECT_EQ(neg->Items.size(), 19u);
                  EXPECT_TRUE(neg->Enabled);
                  // Index 17 is chosen first so that the change of mode has something to clear:
                  // Edited() greys the row and returns it to 0, and 0 is what gets stored.
                  neg->ItemIndex = 17;
                  mode->ItemIndex = 1; // digital output
                  mode->Edited();
                  EXPECT_FALSE(neg->Enabled);
                  EXPECT_EQ(neg->ItemIndex, 0);
                  return 1;
              }),
              1);
    EXPECT_TRUE(fio2.IsOutput);
    EXPECT_EQ(fio2.DriverFlags[ljpin::flagDigital], 1);
    EXPECT_EQ(fio2.DriverData[ljpin::dataAinMode], 0);

    // A digital-only line: direction and mode follow each other.
    TPin& cio0 = port('C', 0);
    // Edited() is not called here, yet both rows take effect, since accepting the page reads the
    // rows themselves.
    EditLabJackFlexiblePin(cio0, true, 0, [](TPropPage& p) {
        row<TComboProp>(p, TranslateU("Richtung"))->ItemIndex = 1;
        row<TCheckProp>(p, TranslateU("Kanal deaktivieren"))->Checked = true;
        return 1;
    });
    EXPECT_TRUE(cio0.IsOutput);
    EXPECT_EQ(cio0.DriverData[ljpin::dataMode], 1);
    EXPECT_TRUE(LjDisabled(cio0));

    // An analogue output: disabling only.
    TPin& dac = port('D', 0);
    EditLabJackFlexiblePin(dac, true, 0, [](TPropPage& p) {
        EXPECT_EQ(p.RowList.size(), 1u);
        return 1;
    });
}

TEST_F(U6, OddInputsHaveNoModeRowAndStaySingleEnded)
{
    TableScope table;
    TPin& ain1 = port('A', 1);
    // A leftover pair setting on an odd input. The page offers no mode row for it, and accepting
    // the page sets it back to 0.
    ain1.DriverData[ljpin::dataAinMode] = 1;
    EditLabJackFlexiblePin(ain1, false, 1, [](TPropPage& p) {
        EXPECT_EQ(row<TComboProp>(p, TranslateU("Modus")), nullptr);
        row<TComboProp>(p, TranslateU("Bereich"))->ItemIndex = 2;
        return 1;
    });
    EXPECT_EQ(ain1.DriverData[ljpin::dataAinMode], 0);
    EXPECT_EQ(ain1.DriverData[ljpin::dataU6Range], 2);
    EXPECT_FALSE(ain1.IsOutput);

    TPin& ain0 = port('A', 0);
    EditLabJackFlexiblePin(ain0, false, 0, [](TPropPage& p) {
        auto* mode = row<TComboProp>(p, TranslateU("Modus"));
        auto* dis = row<TCheckProp>(p, TranslateU("Kanal deaktivieren"));
        EXPECT_TRUE(mode && dis);
        if (!mode || !dis)
            return 2;
        dis->Checked = true;
        dis->Edited();
        EXPECT_FALSE(mode->Enabled);
        // A greyed mode row is still stored: the pin ends up disabled and differential at once, so
        // the mode is there when the channel is enabled again.
        mode->ItemIndex = 1;
        return 1;
    });
    EXPECT_EQ(ain0.DriverData[ljpin::dataAinMode], 1);
    EXPECT_TRUE(LjDisabled(ain0));
}
