// DEDITEC blocks against a fake "delib.dll": the shared rotation and module handles, the value conversions,
// the time-out refresh and the records.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/registry.h"
#include "drivers/makers/deditec/deditec.h"
#include "drivers/makers/deditec/delib_binding.h"
#include "drivers/makers/deditec/register_deditec.h"
#include "drivers/makers/quancom/vendor_run.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Runs DEDITEC blocks in device harnesses against the fake library and compares the calls it
// logged with the expected ones. The module handles and the rotation list are shared by the blocks
// of the whole process, so each test starts and ends with both cleared and the binding reset. A
// test that needs the library installs it first, then builds its blocks with block() when several
// run side by side, or with single() for one. Starting and stepping the harnesses fills the log,
// which fake.Take() hands back as text.
class DeditecRun : public VendorRun {
protected:
    void SetUp() override
    {
        VendorRun::SetUp();
        ResetDelibBindingForTest();
        // Handles are shared by device number, so one left over from an earlier test could stand
        // in for an OpenModule call that the next test expects.
        DelibHandles().fill(0);
        DelibRunList().clear();
    }
    void TearDown() override
    {
        // The extra harnesses go first, while the binding and the run list that their blocks use
        // are still in place.
        more.clear();
        VendorRun::TearDown();
        ResetDelibBindingForTest();
        DelibHandles().fill(0);
        DelibRunList().clear();
    }
    void installDelib() { install(mx::test::FakeLibPath("mx_fake_delib"), "delib"); }
    // A block of class D on module type `type`, device number `number`, in a harness of its own.
    template <class D> std::pair<D*, DeviceHarness*> block(int type, int number)
    {
        auto harness = DeviceHarness::Make<D>();
        auto& dev = harness->template DeviceAs<D>();
        dev.ModuleType = type;
        dev.DevNo = number;
        more.push_back(std::move(harness));
        // Both pointers stay valid while `more` grows: the vector moves only its unique_ptrs, the
        // harnesses and their devices stay where they are.
        return {&dev, more.back().get()};
    }
    // Puts one block into the fixture's own harness `h`. A negative function leaves the block with
    // the function it was created with; 0 and above selects one and rebuilds the harness.
    template <class D> D& single(int type, int number, int function = -1)
    {
        auto& dev = make<D>();
        dev.ModuleType = type;
        dev.DevNo = number;
        if (function >= 0) {
            dev.SetFunction(function);
            // SetFunction can change the number of pins, as function 3 of the digital input does
            // with its 32, so the block gets a harness built around the new pins. release() takes
            // the device out of the old harness first; otherwise replacing that harness would
            // destroy it.
            auto device = std::unique_ptr<TIOInterface>(h->Component().Device.release());
            h = std::make_unique<DeviceHarness>(std::move(device));
        }
        return h->DeviceAs<D>();
    }

    // Owns the harnesses made by block(); single() works on `h` instead.
    std::vector<std::unique_ptr<DeviceHarness>> more;
    FakeMe fake{mx::test::FakeLibPath("mx_fake_delib")};
};

} // namespace

// The start order hb, ha, hc fixes the rotation. A step from any harness serves the block at the
// head and moves it to the end, so four steps read for b, a, c and b again, although ha makes the
// first two.
TEST_F(DeditecRun, BlocksAreServedOnePerStepInJoinOrderAndShareHandlesByDeviceNumber)
{
    installDelib();
    auto [a, ha] = block<TDEDITEC_ReadAD>(14, 3);
    auto [b, hb] = block<TDEDITEC_ReadDI>(8, 3); // another module type, the same device number
    auto [c, hc] = block<TDEDITEC_ReadAD>(7, 5);
    (void)a;
    (void)c;
    hb->Start();
    ha->Start();
    hc->Start();
    // Three blocks start but only two modules are opened: device number 3 already has a handle
    // when `a` starts, and its different module type does not matter.
    EXPECT_EQ(fake.Take({"Open"}), (Calls{"OpenModule(8,3)", "OpenModule(7,5)"}));
    // The fake computes 1000 + 10 × 3 + 8 = 1038. Had `a` opened its own module type 14, its
    // handle would have been 1044.
    EXPECT_EQ(b->Handle, 1038u);
    EXPECT_EQ(a->Handle, 1038u);

    // Whichever block the circuit steps, the block at the head of the list is served.
    fake.Take();
    pumps = 0;
    ha->Step();
    ha->Step();
    hc->Step();
    hb->Step();
    EXPECT_EQ(fake.Take({"DIGet", "ADGet"}),
              (Calls{"DIGet8(1038,0)", "ADGet(1038,0)", "ADGet(1057,0)", "DIGet8(1038,0)"}));
    // Each of the four services lets messages through 1000 times.
    EXPECT_EQ(pumps, 4000);

    // The first block to stop closes the module and empties the rotation; the others close nothing.
    ha->Stop();
    EXPECT_TRUE(DelibRunList().empty());
    hb->Step();
    hc->Stop();
    hb->Stop();
    // The log was last taken before the first stop, so this covers all that followed: one close
    // for each handle, and no read from the step hb made after the list went empty.
    EXPECT_EQ(fake.Take(), (Calls{"CloseModule(1038)", "CloseModule(1057)"}));
}

// A step of any block nested in a service under way (the run steps the circuit in its message passes, or in
// its port's wait) serves no block and lets no messages through: the outer service ends after its own passes.
TEST_F(DeditecRun, AStepNestedInAServiceServesNothing)
{
    installDelib();
    auto [a, ha] = block<TDEDITEC_ReadDI>(8, 3);
    auto [b, hb] = block<TDEDITEC_ReadAD>(7, 5);
    (void)b;
    ha->Start();
    hb->Start();
    // The 3 ms delay is waited out on the test's clock, so that clock has to move on by itself for
    // the wait to end.
    clock.stepUs = 1000;
    a->Port().SetRequestDelay(3);
    for (const bool inPasses : {true, false}) {
        SCOPED_TRACE(inPasses ? "in the message passes" : "in the port's wait");
        // A service sends its block to the end of the list. The first round finds the digital
        // block at the head; the second must first serve the analogue block to bring it back
        // there.
        while (DelibRunList().front() != a)
            hb->Step();
        fake.Take();
        pumps = 0;
        const int idleBefore = ha->idleSteps;
        SetMessagePump([&] {
            // The count stands first in the condition so that it rises in both rounds. Only the
            // tenth pass of the first round steps the circuit, and both harnesses are stepped, the
            // one being served and the other.
            if (++pumps == 10 && inPasses) {
                ha->Step();
                hb->Step();
            }
        });
        hb->Step(); // serves the digital block, which waits its 3 ms
        // Exactly the passes of one service: a nested step that let messages through would push
        // the count above 1000.
        EXPECT_EQ(pumps, 1000);
        EXPECT_EQ(fake.Take({"DIGet", "ADGet"}), Calls{"DIGet8(1038,0)"});
        // In this round the nested steps come from the harness during the port's wait. Without
        // any, the round would pass and prove nothing, so their number must have grown.
        if (!inPasses) {
            EXPECT_GT(ha->idleSteps, idleBefore) << "no step came in the wait";
        }
    }
    hb->Stop();
    ha->Stop();
}

// Covers when a digital output sends (on a change, on the first step of a run, and again after a
// refusal) and how one result word spreads over the input pins.
TEST_F(DeditecRun, DigitalBlocksSendChangesAndRetryRefusedWords)
{
    installDelib();
    single<TDEDITEC_WriteDO>(14, 0, 0); // DapiDOSet1
    set("DO1", kHigh);
    h->Start();
    // Three steps, but a single DOSet1 is expected: the second and third find the word unchanged.
    h->Step(3);
    EXPECT_EQ(fake.Take({"DOSet"}), Calls{"DOSet1(1014,0,1)"});
    set("DO1", kLow);
    h->Step();
    EXPECT_EQ(fake.Take({"DOSet"}), Calls{"DOSet1(1014,0,0)"});
    h->Stop();
    h->Start(); // the first step of a run sends though nothing changed
    h->Step();
    EXPECT_EQ(fake.Take({"DOSet"}), Calls{"DOSet1(1014,0,0)"});

    // A word the library refuses is sent again in the next step until it is taken.
    fake.Set("error", 1);
    set("DO1", kHigh);
    h->Step(2);
    fake.Set("error", 0);
    h->Step(2);
    // Two sends are refused and the third is taken after "error" goes back to 0; the fourth step
    // finds nothing left to send.
    EXPECT_EQ(fake.Take({"DOSet"}), (Calls{"DOSet1(1014,0,1)", "DOSet1(1014,0,1)", "DOSet1(1014,0,1)"}));
    h->Stop();

    // DapiDIGet32 fills 32 inputs from one result.
    single<TDEDITEC_ReadDI>(14, 1, 3);
    // Bits 0, 2 and 31 are set. Bit n belongs to pin IN(n+1), so IN1, IN3 and IN32 are high and
    // their neighbours stay low.
    fake.Set("di", int32_t(0x80000005));
    h->Start();
    h->Step();
    for (int n : {1, 3, 32})
        EXPECT_EQ(out(("IN" + std::to_string(n)).c_str()), kHigh) << n;
    for (int n : {2, 4, 31})
        EXPECT_EQ(out(("IN" + std::to_string(n)).c_str()), kLow) << n;
    h->Stop();
}

TEST_F(DeditecRun, AnalogueOutputsAreLimitedToTheModeAndSentOnChange)
{
    installDelib();
    // `function` picks the call that carries the value: 0 DASet, 1 DASetVolt, 2 DASetmA, 3
    // DASetMode. `sent` is the text as the fake logs it, with floats in %g form, hence "1e+13".
    struct Case {
        int function;
        int mode;
        Extended value;
        const char* sent;
    };
    const Case cases[] = {
        {1, 7, 0.0L, "DASetVolt(1014,2,4)"},       // 4-20 mA clamps 0.0 to 4.0
        {1, 3, -12.0L, "DASetVolt(1014,2,-10)"},   // -10..+10 V
        {2, 10, 51.0L, "DASetmA(1014,2,50)"},      // 0-50 mA
        {1, 42, 2e14L, "DASetVolt(1014,2,1e+13)"}, // no such mode: only the outer limit
        {0, 0, 1000.5L, "DASet(1014,2,1000)"},     // to the nearest integer, halves to even
        {3, 0, 129.4L, "DASetMode(1014,2,129)"},
    };
    for (const Case& c : cases) {
        auto& dev = single<TDEDITEC_WriteDA>(14, 0, c.function);
        dev.Port().Channel = 2;
        dev.Port().ModeIndex = c.mode;
        set("DA", c.value);
        h->Start();
        h->Step(3);
        const Calls calls = fake.Take({"DASet"});
        // The filter "DASet" also lets DASetMode, DASetVolt and DASetmA through. Three steps leave
        // two calls: the range code of the mode, then the value once, since it does not change.
        // With function 3 both are DASetMode, and the order tells them apart.
        ASSERT_EQ(calls.size(), 2u) << c.sent;
        EXPECT_EQ(calls[0], "DASetMode(1014,2," + std::to_string(DelibRangeCode(c.mode)) + ")");
        EXPECT_EQ(calls[1], c.sent);
        h->Stop();
        // Drops what is left in the log, so that the next case counts only its own calls.
        fake.Take();
    }
    // Index 7 is the 4-20 mA mode. Index 11 is the first past the eleven modes the input block's
    // dialog lists, and an index without a mode gives code 0.
    EXPECT_EQ(DelibRangeCode(7), 129u);
    EXPECT_EQ(DelibRangeCode(11), 0u);

    // Inputs: ADGet as a signed integer, ADGetVolt as the float; the range is set at run start.
    auto& ad = single<TDEDITEC_ReadAD>(14, 0, 1);
    ad.Port().ModeIndex = 4;
    // Thousandths: the fake answers -2.5, which a float holds exactly, so the pin can be compared
    // without a tolerance.
    fake.Set("ad_milli", -2500);
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"OpenModule(14,0)", "ADSetMode(1014,0,65)", "ADGetVolt(1014,0)"}));
    EXPECT_EQ(out("AD"), -2.5L);
    h->Stop();
}

// The third argument of SpecialCommand tells the calls apart: 1 carries the seconds at run start,
// 2 goes out when EN is high and at each refresh, 3 at run start and when EN falls.
TEST_F(DeditecRun, TimeoutRefreshesTheEnableEveryHalfPeriod)
{
    installDelib();
    auto& dev = single<TDEDITEC_Timeout>(14, 0);
    static_cast<TDEDITEC_TimeoutPort&>(dev.Port()).TimeoutSeconds = 10;
    // The clock stands still, so only the changes to `tick` below decide when a refresh is due.
    clock.stepUs = 0;
    clock.tick = 100000;
    set("EN", kHigh);
    h->Start();
    // EN is already high, yet the start sends only the time and command 3; command 2 waits for the
    // first step.
    EXPECT_EQ(fake.Take({"Special"}),
              (Calls{"SpecialCommand(1014,2,1,10,0)", "SpecialCommand(1014,2,3,0,0)"}));
    h->Step();
    EXPECT_EQ(fake.Take({"Special"}), Calls{"SpecialCommand(1014,2,2,0,0)"});
    clock.tick += 5000; // exactly half: nothing yet
    h->Step();
    EXPECT_EQ(fake.Take({"Special"}), Calls{});
    // Now 5001 ms have passed since the last refresh. Half of 10 s is 5000 ms, and the refresh
    // needs more than that.
    clock.tick += 1;
    h->Step();
    EXPECT_EQ(fake.Take({"Special"}), Calls{"SpecialCommand(1014,2,2,0,0)"});
    set("EN", kLow);
    h->Step();
    EXPECT_EQ(fake.Take({"Special"}), Calls{"SpecialCommand(1014,2,3,0,0)"});
    h->Stop();
}

// The blocks act on the step in which |clk goes from high to low. The steps with the clock high
// show that nothing happens before the edge, the extra steps with it low that one edge gives one
// call.
TEST_F(DeditecRun, ClockedBlocksActOnceOnAFallingClock)
{
    installDelib();
    single<TDEDITEC_SpecialCmd>(14, 0);
    fake.Set("special", -7);
    set("cmd", 5);
    set("par1", -1);
    set("par2", 5e9);
    set("par3", 2.5);
    set("|clk", kHigh);
    h->Start();
    h->Step(2);
    set("|clk", kLow);
    h->Step(3);
    // The parameters are limited to an unsigned 32-bit range and rounded: -1 becomes 0, 5e9
    // becomes 4294967295, and 2.5 goes to the even 2.
    EXPECT_EQ(fake.Take({"Special"}), Calls{"SpecialCommand(1014,5,0,4294967295,2)"});
    // The library returns an unsigned word; the pin shows it as a signed number, so -7 comes back
    // as -7.
    EXPECT_EQ(out("res"), -7);
    h->Stop();

    auto& counter = single<TDEDITEC_GetCounter>(14, 0);
    counter.Port().Channel = 4;
    static_cast<TDEDITEC_GetCounterPort&>(counter.Port()).CounterMode = 2;
    fake.Set("counter", 99);
    set("|clk", kHigh);
    h->Start();
    h->Step();
    set("|clk", kLow);
    h->Step(2);
    // Channel 4 and counter mode 2 are the last two arguments. Two steps with the clock low read
    // the counter once.
    EXPECT_EQ(fake.Take({"DIGet"}), Calls{"DIGetCounter(1014,4,2)"});
    EXPECT_EQ(out("res"), 99);
    h->Stop();
}

TEST_F(DeditecRun, RequestDelayWaitsWithoutMessagesAndSurvivesAFunctionChange)
{
    installDelib();
    auto& dev = single<TDEDITEC_ReadDI>(14, 0);
    EXPECT_EQ(dev.Port().RequestDelay(), 5); // new pins start with 5 ms
    dev.Port().SetRequestDelay(40);
    // The new function replaces the pins, going to 32 inputs, and the delay set before has to be
    // carried over to them.
    dev.SetFunction(3);
    EXPECT_EQ(dev.Port().RequestDelay(), 40);
    EXPECT_EQ(dev.Port().Pins.size(), 32u);
    // The pins changed after the harness was built, so the device moves into a new one, as in
    // single().
    auto device = std::unique_ptr<TIOInterface>(h->Component().Device.release());
    h = std::make_unique<DeviceHarness>(std::move(device));
    clock.stepUs = 1000;
    h->Start();
    pumps = 0;
    const std::int64_t before = clock.counter;
    h->Step();
    EXPECT_GE((clock.counter - before) * 1000 / clock.frequency, 40); // the wait took its 40 ms
    EXPECT_EQ(pumps, 1000);                                           // and let no messages through itself
    h->Stop();

    h->DeviceAs<TDEDITEC_ReadDI>().Port().SetRequestDelay(0);
    h->Start();
    // A wait lets the harness make idle steps, so an unchanged count shows that a delay of 0 skips
    // the wait altogether.
    const int idle = h->idleSteps;
    h->Step();
    EXPECT_EQ(h->idleSteps, idle); // no wait at all
    h->Stop();
}

// Writes each kind of block, reads the bytes into a fresh object and writes that again. Besides
// the fields compared by name, the two byte strings must be equal, which also covers values no
// line here names.
TEST_F(DeditecRun, RecordsRoundTripForEveryShape)
{
    installDelib();
    auto check = [](TDEDITECInterface& dev) {
        auto copy = std::unique_ptr<TDEDITECInterface>(
            static_cast<TDEDITECInterface*>(CreateObjectByName(dev.ClassName()).release()));
        ASSERT_TRUE(copy);
        ReadDevice(*copy, DeviceBytes(dev));
        EXPECT_EQ(copy->ModuleType, dev.ModuleType) << dev.ClassName();
        EXPECT_EQ(copy->DevNo, dev.DevNo) << dev.ClassName();
        EXPECT_EQ(copy->Function, dev.Function) << dev.ClassName();
        EXPECT_EQ(copy->Port().Pins.size(), dev.Port().Pins.size()) << dev.ClassName();
        const QByteArray a = DeviceBytes(*copy), b = DeviceBytes(dev);
        // Finds the first byte that differs, so that a failure message gives its position in the
        // record.
        int at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        EXPECT_EQ(a.size(), b.size()) << dev.ClassName();
        EXPECT_EQ(at, a.size()) << dev.ClassName() << " differs at " << at;
    };
    // check() creates its copies by class name, so the classes have to be registered before its
    // first call.
    RegisterDeditecDevices();

    auto& in = single<TDEDITEC_ReadDI>(17, 200, 4);
    in.Port().Channel = 12;
    in.Port().SetRequestDelay(250);
    in.BuildFlatPinList();
    check(in);
    auto& da = single<TDEDITEC_WriteDA>(8, 1, 2);
    da.Port().ModeIndex = 9;
    check(da);
    auto& timeout = single<TDEDITEC_Timeout>(13, 2);
    static_cast<TDEDITEC_TimeoutPort&>(timeout.Port()).TimeoutSeconds = 30000;
    check(timeout);
    auto& counter = single<TDEDITEC_GetCounter>(1, 3);
    static_cast<TDEDITEC_GetCounterPort&>(counter.Port()).CounterMode = 1;
    check(counter);
    check(single<TDEDITEC_SpecialCmd>(2, 4));
    check(single<TDEDITEC_WriteDO>(2, 4, 3));
}

// Changing the function rebuilds the pin, while mode, channel and delay belong to the port. All
// four are set in one pass through the dialog, and none may be lost in the rebuild.
TEST_F(DeditecRun, DialogRowsSetFunctionModeAndDelayTogether)
{
    installDelib();
    make<TDEDITEC_ReadAD>();
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* function = PageRecorder::Find<TComboProp>(page, "Funktion");
        auto* mode = PageRecorder::Find<TComboProp>(page, "Mode");
        auto* delay = PageRecorder::Find<TSpinProp>(page, "Request Delay [ms]");
        auto* channel = PageRecorder::Find<TSpinProp>(page, "Channel");
        // A failed ASSERT leaves only this lambda; the test goes on and then fails at the values
        // that were not set.
        ASSERT_TRUE(function && mode && delay && channel);
        EXPECT_EQ(function->Items, (std::vector<AnsiString>{"ADGet", "ADGetVolt", "ADGetmA"}));
        ASSERT_EQ(mode->Items.size(), 11u);
        EXPECT_EQ(mode->Items[7], "4-20mA");
        EXPECT_EQ(delay->Value, 5);
        function->ItemIndex = 2;
        mode->ItemIndex = 7;
        delay->Value = 300;
        channel->Value = 6;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    auto& dev = h->DeviceAs<TDEDITEC_ReadAD>();
    EXPECT_EQ(dev.Function, 2);
    EXPECT_EQ(dev.Port().ModeIndex, 7);
    EXPECT_EQ(dev.Port().Channel, 6);
    EXPECT_EQ(dev.Port().RequestDelay(), 300); // carried into the rebuilt pin
    auto copy = NewObject<TDEDITEC_ReadAD>();
    ReadDevice(*copy, DeviceBytes(dev));
    EXPECT_EQ(copy->Port().RequestDelay(), 300);
}

// The fake library is deliberately not installed here. The dialog must still work and the run must
// pass without a handle or a call.
TEST_F(DeditecRun, MissingLibraryWarnsAndLeavesBlocksIdle)
{
    make<TDEDITEC_WriteDO>();
    {
        PageRecorder pages;
        pages.fill = [](TPropPage& page) {
            auto* interfaces = PageRecorder::Find<TComboProp>(page, "Interface");
            ASSERT_TRUE(interfaces);
            // The entries run from 0 to 32 and each starts with its own number, so the chosen
            // index 14 is also the module type.
            ASSERT_EQ(interfaces->Items.size(), 33u);
            EXPECT_EQ(interfaces->Items[26], "26 = RO-ETH-LC");
            EXPECT_EQ(interfaces->Items[32], "32 = Reserved");
            interfaces->ItemIndex = 14;
        };
        EXPECT_EQ(h->Component().EditProperties(), kPropOk);
        ASSERT_EQ(pages.pages.size(), 1u);
    }
    EXPECT_EQ(h->DeviceAs<TDEDITEC_WriteDO>().ModuleType, 14);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, "DELIB");
    h->Start();
    h->Step(2);
    h->Stop();
    // One warning came from the dialog, and the whole run adds just one more, however many steps
    // it makes.
    EXPECT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(h->DeviceAs<TDEDITEC_WriteDO>().Handle, 0u);
    EXPECT_EQ(fake.Take(), Calls{});
}
