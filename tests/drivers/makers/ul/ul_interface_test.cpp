// The generic Universal Library device: calls on falling clock edges, Busy for one step, argument limits,
// the functions the fake library lacks, the digital port transfer, the stop wait and the stored function
// type.

#include <gtest/gtest.h>

#include "core/numtext.h"
#include "ul_fixture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Drives a generic Universal Library device through its pins and checks the calls that reach a
// fake library. A test normally installs the fake, builds a device for a numeric function type,
// sets inputs, starts the run and pulses the clock pin; it then compares the fake's call log and
// the output pins. The order matters: the library must be linked before the device is constructed
// for missing functions to be marked, and inputs can be set once the harness for the final pins
// exists. Results and error codes are scripted in the fake before the pulse that fetches them.
class Generic : public ULRun<TULInterface> {
protected:
    // A device of this function type in the harness.
    void makeWith(int type)
    {
        auto dev = NewObject<TULInterface>();
        // Setting the type directly bypasses the dialog, so types that its list does not offer,
        // such as 26, can be tested too. The pins depend on the type, so they and the flat list
        // are built before the harness takes the device.
        dev->Function->BuildPins(type);
        dev->BuildFlatPinList();
        h = std::make_unique<DeviceHarness>(std::move(dev));
    }
    // One falling clock edge: high in one step, low in the next (the call).
    void pulse()
    {
        set("|clk", kHigh);
        // The high step also lets Busy from a previous call fall, so pulses can follow each other
        // directly. The low step makes the call and is the last one, so a test sees the outputs of
        // that very step.
        h->Step();
        set("|clk", kLow);
        h->Step();
    }
    AnsiString errorText() { return h->OutText(h->OutputIndex("$err")); }
};

} // namespace

TEST_F(Generic, EachFallingClockEdgeMakesOneCallAndBusyIsHighForThatStep)
{
    install();
    makeWith(1);
    set("chn", 300);
    set("rng", -4);
    set("|clk", kLow);
    // Scripted for channel 255 because the input 300 is limited to 255; the range -4 likewise
    // becomes 0.
    fake.Value("cbAIn", 255, 0, 1234);
    h->Start();
    // A clock that is low from the start is not a falling edge, and neither the rise nor the high
    // level after it makes a call.
    h->Step(3);
    EXPECT_TRUE(fake.Take("cbAIn").empty());
    set("|clk", kHigh);
    h->Step(2);
    EXPECT_TRUE(fake.Take("cbAIn").empty());
    set("|clk", kLow);
    h->Step();
    EXPECT_EQ(fake.Take("cbAIn"), Calls{"cbAIn(0,255,0)"});
    EXPECT_EQ(out("bsy"), kHigh);
    EXPECT_EQ(out("val"), 1234);
    EXPECT_EQ(out("err"), 0);
    EXPECT_EQ(errorText(), "OK");
    // An edge while Busy is still high (the step after the call) is ignored; Busy falls in that step.
    set("|clk", kHigh);
    h->Step();
    EXPECT_EQ(out("bsy"), kLow);
    set("|clk", kLow);
    // Busy is low again, so this fall makes a second call. The two further steps show that a clock
    // held low does not repeat it.
    h->Step();
    EXPECT_EQ(fake.Take("cbAIn").size(), 1u);
    h->Step(2);
    EXPECT_TRUE(fake.Take("cbAIn").empty());
    // A library error: its code and text.
    fake.Result("cbAIn", 7);
    pulse();
    EXPECT_EQ(out("err"), 7);
    EXPECT_EQ(errorText(), "Fake error 7");
    h->Stop();
}

TEST_F(Generic, FunctionTheLibraryLacksReportsAnErrorWithoutACall)
{
    install();
    make();
    // The constructor run by make() marks the entry, because the library is already there but
    // lacks this name.
    EXPECT_EQ(ULFunctionList().at(6), "cbTInScan - not found!");
    EXPECT_EQ(ULFunctionList().at(1), "cbAIn");
    EXPECT_EQ(ULFunctionList().at(21), "Digital Port");
    EXPECT_EQ(ULFunctionList().size(), 24u);
    ASSERT_EQ(configure([&](TPropPage& page) {
                  auto& function = row<TComboProp>(page, "UL-" + TranslateU("Funktion"));
                  EXPECT_EQ(function.Width, 250);
                  function.ItemIndex = 6;
              }),
              kPropOk);
    // configure() has replaced the harness, so device() and the pin lookups below refer to the
    // pins of type 6.
    ASSERT_EQ(device().Function->FunctionType, 6);
    EXPECT_GE(h->OutputIndex("$D"), 0);
    set("chl", 0);
    set("chh", 3);
    h->Start();
    pulse();
    EXPECT_NE(out("err"), 0);
    EXPECT_EQ(errorText(), "cbTInScan - not found!");
    EXPECT_EQ(h->OutText(h->OutputIndex("$D")), "");
    h->Stop();
}

TEST_F(Generic, ScanOfReversedChannelsReadsTheLowOneOnly)
{
    install(mx::test::FakeLibPath("mx_fake_cbw32_scan"));
    // The scan variant is a separate library with its own log, so the fixture's fake would not see
    // these calls.
    FakeUL scan{mx::test::FakeLibPath("mx_fake_cbw32_scan")};
    makeWith(6);
    scan.Value("cbTIn", 5, 0, 20.5);
    scan.Value("cbTIn", 6, 0, 21);
    set("chl", 5);
    set("chh", 2);
    set("gain", 0);
    set("opt", 0);
    h->Start();
    pulse();
    // The high channel 2 lies below the low channel 5 and is raised to it, giving a scan from 5 to
    // 5 with one value. With 6 as the high channel, two values come back, joined by a semicolon.
    EXPECT_EQ(scan.Take("cbTInScan"), Calls{"cbTInScan(0,5,5,0,0)"});
    EXPECT_EQ(h->OutText(h->OutputIndex("$D")), ValueToStr(20.5L));
    set("chh", 6);
    pulse();
    EXPECT_EQ(h->OutText(h->OutputIndex("$D")), ValueToStr(20.5L) + ";" + ValueToStr(21.0L));
    h->Stop();
}

TEST_F(Generic, DigitalPortTransferConfiguresWritesAndReadsBackEightLines)
{
    install();
    makeWith(21);
    set("port", 1);
    set("out", 0x05);
    set("dir", 0x0F);
    set("sb", 8);
    fake.Value("cbDBitIn", 1, 9, 1);
    fake.Value("cbDBitIn", 1, 14, 1);
    h->Start();
    pulse();
    Calls expected;
    for (int i = 0; i < 8; ++i) {
        const int line = 8 + i;
        if (i < 4) {
            expected.push_back("cbDConfigBit(0,1," + std::to_string(line) + ",1)");
            expected.push_back("cbDBitOut(0,1," + std::to_string(line) + "," +
                               std::to_string((0x05 >> i) & 1) + ")");
        } else {
            expected.push_back("cbDConfigBit(0,1," + std::to_string(line) + ",2)");
        }
    }
    // Reading starts after all lines are configured and covers the outputs as well.
    for (int i = 0; i < 8; ++i)
        expected.push_back("cbDBitIn(0,1," + std::to_string(8 + i) + ")");
    EXPECT_EQ(fake.Take("cbD"), expected);
    EXPECT_EQ(out("in"), 0x42);
    EXPECT_EQ(errorText(), "OK");
    // The first non-zero code of all calls.
    fake.Result("cbDBitOut", 3);
    // Writes come before reads, so 3 is met first and the later 9 must not replace it.
    fake.Result("cbDBitIn", 9);
    pulse();
    EXPECT_EQ(out("err"), 3);
    h->Stop();
}

// A table of argument conversions: clamps, logic and direction arguments, results.
TEST_F(Generic, ArgumentsAreLimitedAndConverted)
{
    install();
    struct Case {
        int type;
        std::vector<std::pair<const char*, Extended>> inputs;
        const char* call;
    };
    // Numbers are rounded and then limited: 3.6 gives 4, 2.5 gives 2, and 70000 gives 65535. For
    // the direction arguments 3 gives 1, while 2.5 and 0 give 2. Voltages such as -1.5 pass
    // unrounded.
    const Case cases[] = {
        {0, {}, "cbFlashLED(0)"},
        {2, {{"chn", 3.6L}, {"rng", 1}, {"val", 70000}}, "cbAOut(0,4,1,65535)"},
        {4, {{"chn", 1}, {"rng", 2}, {"opt", 0}, {"val", -1.5L}}, "cbVOut(0,1,2,-1.5,0)"},
        {9, {{"port", 10}, {"bit", 2}, {"val", 3}}, "cbDConfigBit(0,10,2,1)"},
        {9, {{"port", 10}, {"bit", 2}, {"val", 2.5L}}, "cbDConfigBit(0,10,2,2)"},
        {12, {{"port", 11}, {"val", 0}}, "cbDConfigPort(0,11,2)"},
        {11, {{"port", 1}, {"bit", 7}, {"val", 4}}, "cbDBitOut(0,1,7,1)"},
        {16, {{"port", 1}, {"val", 5e12L}}, "cbDOut32(0,1,4294967295)"},
        {20, {{"ctr", 2}, {"val", 2.5L}}, "cbCLoad32(0,2,2)"},
        {22,
         {{"tin", 1}, {"f", 1000}, {"dc", 150}, {"pc", -3}, {"id", 0.5L}, {"is", 5}, {"opt", 0}},
         "cbPulseOutStart(0,1,1000,100,0,0.5,1,0)"},
        {24,
         {{"ctr", 1}, {"mde", 2}, {"dbt", 3}, {"dbm", 4}, {"edg", 5}, {"tks", 6}, {"mch", 70000}},
         "cbCConfigScan(0,1,2,3,4,5,6,65535)"},
        {27, {{"tt", 1}, {"lt", 100}, {"ht", 200}}, "cbSetTrigger(0,1,100,200)"},
    };
    for (const Case& c : cases) {
        makeWith(c.type);
        for (const auto& [name, value] : c.inputs)
            set(name, value);
        h->Start();
        // Drops what the run start logged, so the comparison covers the pulse alone.
        fake.Take();
        pulse();
        const Calls calls = fake.Take("cb");
        EXPECT_EQ(calls, Calls{c.call}) << c.type;
        EXPECT_EQ(errorText(), "OK") << c.type;
        h->Stop();
    }
}

TEST_F(Generic, StatusResultsAreSignedAndAStoredTypeOutsideTheListIsKept)
{
    install();
    makeWith(26);
    // The first number picks the result here: 1 arrives at cnt and 2 at cdx. Negative values must
    // not turn into large unsigned ones.
    fake.Value("cbGetStatus", 1, 0, -5);
    fake.Value("cbGetStatus", 2, 0, -1);
    set("ft", 1);
    h->Start();
    pulse();
    EXPECT_EQ(out("cnt"), -5);
    EXPECT_EQ(out("cdx"), -1);
    h->Stop();

    // The record holds the type after the framework's part; reading restores the status pins as stored.
    const QByteArray bytes = Record(device());
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.right(2), QByteArray("\x02\x1a", 2)); // Integer 26
    auto copy = NewObject<TULInterface>();
    ReadRecord(*copy, bytes);
    ASSERT_EQ(copy->Function->FunctionType, 26);
    ASSERT_EQ(copy->Function->Pins.size(), 4u);
    EXPECT_EQ(copy->Function->Pin(0).Label, "sta");
    EXPECT_FALSE(copy->Function->Pin(0).IsOutput);
    EXPECT_TRUE(copy->Function->Pin(3).IsOutput);
    // The result of the last call travels in the record together with the pins.
    EXPECT_EQ(copy->Function->Pin(1).Value, -5);

    // The dialog shows no entry for it, and OK without a choice keeps it.
    h = std::make_unique<DeviceHarness>(std::move(copy));
    // The list has 24 entries, so type 26 has no row and the index is -1. OK must not store that
    // index as a type.
    ASSERT_EQ(configure([&](TPropPage& page) {
                  EXPECT_EQ(row<TComboProp>(page, "UL-" + TranslateU("Funktion")).ItemIndex, -1);
              }),
              kPropOk);
    EXPECT_EQ(device().Function->FunctionType, 26);
}

TEST_F(Generic, StopEndsBackgroundWorkAndWaitsAtMostTwoSeconds)
{
    install();
    makeWith(0);
    h->Start();
    fake.Take();
    fake.NeverIdle(true);
    // The fixture's sleep hook advances this clock, so the wait is measured without real time
    // passing.
    const std::int64_t before = clock.counter;
    h->Stop();
    const Calls calls = fake.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "cbStopBackground(0,1)");
    // More than one status call shows that the stop polls the board until the limit instead of
    // asking once.
    EXPECT_GT(count(calls, "cbGetStatus(0,1)"), 1);
    const std::int64_t waited = (clock.counter - before) * 1000 / clock.frequency;
    // The wait must use up the full limit; the 100 ms above it leave room for the last polling
    // step.
    EXPECT_GE(waited, TULInterface::kStopWaitMs);
    EXPECT_LT(waited, TULInterface::kStopWaitMs + 100);

    // A board that reports idle: one status call.
    fake.NeverIdle(false);
    h->Start();
    fake.Take();
    h->Stop();
    EXPECT_EQ(fake.Take("cbGetStatus"), Calls{"cbGetStatus(0,1)"});
}

TEST_F(Generic, WithoutTheLibraryTheDeviceNeverRuns)
{
    makeWith(1);
    set("|clk", kHigh);
    // Starting with the clock high makes the later low a real falling edge, which would cause a
    // call if the device were running.
    h->Start();
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages().back().caption, QStringLiteral("Universal Library"));
    set("|clk", kLow);
    h->Step(2);
    EXPECT_EQ(out("bsy"), kLow);
    EXPECT_EQ(out("err"), 0);
    h->Stop();
    EXPECT_TRUE(fake.Take().empty());
    EXPECT_EQ(ULFunctionList().at(6), "cbTInScan"); // made without the library: nothing is marked
}
