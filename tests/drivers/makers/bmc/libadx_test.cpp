// The LIBADX devices against the fake control: one control per exact device text, opened when made and
// closed once after its last holder let go; the iM-AD25a and the generic device act in one step of 101; the
// generic device's page checks its numbers before it changes anything; the USB-AD16f steps its input range
// down before and up after each reading of a wired input, at most every 50 ms.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/bmc/bmc_libadx.h"
#include "platform/ini_file.h"
#include "support/control_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The fake logs a creation as this text followed by " #n", where n numbers the controls in the
// order they were made; later calls carry the same "#n" in front.
constexpr const char* kCreate = "create {85D570E9-3167-46DC-B6DE-116150A92B8D}";

// The helpers make devices with their text set and inputs low but do not start them, so a test can
// still script the fake's answers first. Calls pile up in the fake until Take removes them, which
// is why many tests discard the start calls before checking a step.
class Libadx : public ControlRun<TIOInterface> {
protected:
    void SetUp() override
    {
        ControlRun::SetUp();
        install("LIBADX");
    }
    template <class D> std::unique_ptr<DeviceHarness> device(const char* text)
    {
        auto dev = NewObject<D>();
        // The AD25A keeps its text in IP, the other devices in DeviceText. The choice is made at
        // compile time, so a type needs only the member it uses.
        if constexpr (std::is_same_v<D, TBMC_AD25A>)
            dev->IP = text;
        else
            dev->DeviceText = text;
        auto run = std::make_unique<DeviceHarness>(std::move(dev));
        allLow(*run);
        return run;
    }
    std::unique_ptr<DeviceHarness> generic(const char* text, int function, int index, int line)
    {
        auto dev = NewObject<TBMC_LIBADX>();
        dev->DeviceText = text;
        dev->Port().SetFunction(function);
        dev->Port().Index = index;
        dev->Port().RangeLine = line;
        // The function decides which pin the port has, so the flat pin list is rebuilt before the
        // harness takes the device over.
        dev->BuildFlatPinList();
        auto run = std::make_unique<DeviceHarness>(std::move(dev));
        allLow(*run);
        return run;
    }
};

} // namespace

TEST_F(Libadx, DevicesShareOneControlPerExactTextAndCloseItOnce)
{
    auto first = device<TBMC_AD25A>("10.0.0.1");
    auto second = device<TBMC_AD25A>("10.0.0.1");
    auto upper = device<TBMC_LIBADX>("USBBASE");
    auto lower = device<TBMC_LIBADX>("usbbase");
    // Method 1 opens a control, and the answer 1 lets it succeed, whatever its argument.
    fake.Answer(1, -1, 1);
    first->Start();
    second->Start();
    upper->Start();
    lower->Start();
    // The AD25A puts "im:" before its address, and its second device adds no call at all. A
    // generic device opens the text once more itself after the shared open, hence the doubled
    // method 1. Texts differing only in case get separate controls.
    EXPECT_EQ(fake.Take(), (Calls{std::string(kCreate) + " #1", "#1 method 1 ('im:10.0.0.1')",
                                  std::string(kCreate) + " #2", "#2 method 1 ('USBBASE')", "#2 method 1 ('USBBASE')",
                                  std::string(kCreate) + " #3", "#3 method 1 ('usbbase')", "#3 method 1 ('usbbase')"}));
    EXPECT_EQ(LibadxManager().Entries.size(), 3u);
    first->Stop();
    EXPECT_TRUE(fake.Take().empty()) << "the second holder keeps the control";
    second->Stop();
    upper->Stop();
    lower->Stop();
    // Method 2 closes a control and must come before its release. Controls 2 and 3 have one holder
    // each, so each goes at that device's stop.
    EXPECT_EQ(fake.Take(), (Calls{"#1 method 2 ()", "#1 release", "#2 method 2 ()", "#2 release", "#3 method 2 ()",
                                  "#3 release"}));
    EXPECT_TRUE(LibadxManager().Entries.empty());
}

TEST_F(Libadx, Ad25aActsInOneStepOf101)
{
    auto h25 = device<TBMC_AD25A>("10.0.0.2");
    fake.Answer(15, 16, 3.25);
    const int d1 = h25->InputIndex("D1");
    ASSERT_GE(d1, 0);
    h25->Set(d1, 5);
    h25->Start();
    fake.Take();
    h25->Step();
    Calls calls = Bare(fake.Take());
    // Sixteen input reads are followed by four line writes.
    ASSERT_EQ(calls.size(), 20u);
    EXPECT_EQ(calls[0], "get 15 (1,1)");
    EXPECT_EQ(calls[15], "get 15 (16,1)");
    // The first exchange of the run writes every line, the low ones too.
    EXPECT_EQ(Calls(calls.begin() + 16, calls.end()),
              (Calls{"put 20 (1,0,b1)", "put 20 (1,1,b0)", "put 20 (1,2,b0)", "put 20 (1,3,b0)"}));
    EXPECT_EQ(h25->Out("An16"), 3.25);
    // The first step acted; the next 100 stay silent and the one after them acts again, which
    // makes the period 101.
    h25->Step(100);
    EXPECT_TRUE(fake.Take().empty());
    h25->Step();
    EXPECT_EQ(fake.Take().size(), 16u) << "the inputs again; the unchanged output is not written";
    h25->Stop();
}

TEST_F(Libadx, GenericDeviceWritesOnceThenOnChangesAndZeroesOnFailure)
{
    auto hx = generic("usbbase", 5, 2, 3);
    fake.Answer(1, -1, 1);
    hx->Start();
    fake.Take();
    hx->Step();
    EXPECT_EQ(Bare(fake.Take()), Calls{"put 20 (2,3,b0)"}) << "the first exchange writes: the last state starts opposite";
    // These 101 steps end exactly on the next acting step, so the silence shows that an unchanged
    // input is not written, not merely that no turn came up. The new input after it then has to
    // wait out a full period.
    hx->Step(101);
    EXPECT_TRUE(fake.Take().empty()) << "unchanged";
    hx->Set(0, 5);
    hx->Step(100);
    EXPECT_TRUE(fake.Take().empty()) << "looked at every 101st step only";
    hx->Step();
    EXPECT_EQ(Bare(fake.Take()), Calls{"put 20 (2,3,b1)"});
    hx->Stop();

    // An analogue input whose read fails shows 0.
    hx = generic("usbbase", 0, 1, 0);
    // Function 0 is an analogue input, read through property 15 and shown on AIN.
    fake.Answer(15, -1, 4);
    hx->Start();
    hx->Step();
    EXPECT_EQ(hx->Out("AIN"), 4);
    fake.Fail(15, 1);
    // The failing read comes on the last of these steps. AIN drops to 0 instead of holding the old
    // 4, and the device does not count as failed.
    hx->Step(101);
    EXPECT_EQ(hx->Out("AIN"), 0);
    EXPECT_FALSE(hx->Device().Failed);
    hx->Stop();
}

// Method 1 gets no scripted answer here, so both open attempts fail. The three steps then add no
// read or write, yet the stop still closes and releases the control, because the device holds it
// either way.
TEST_F(Libadx, GenericDeviceThatDoesNotOpenStaysInertAndStillLetsGo)
{
    auto hx = device<TBMC_LIBADX>("usb:9");
    hx->Start();
    hx->Step(3);
    hx->Stop();
    EXPECT_EQ(Bare(fake.Take()),
              (Calls{std::string(kCreate) + " #1", "method 1 ('usb:9')", "method 1 ('usb:9')", "method 2 ()",
                     "release"}));
}

TEST_F(Libadx, GenericPageChecksItsNumbersBeforeChangingAnything)
{
    BuildTranslationTable();
    auto hx = device<TBMC_LIBADX>("");
    h = std::move(hx);
    PageRecorder pages;
    // The function and index are valid and only the last number is not, so a page that stored
    // values one by one would be caught with the first two already changed.
    pages.fill = [](TPropPage& p) {
        PageRecorder::Find<TEditProp>(p, "Open")->Text = "im:1";
        PageRecorder::Find<TComboProp>(p, "Function")->ItemIndex = 0;
        PageRecorder::Find<TEditProp>(p, "Index")->Text = "4";
        PageRecorder::Find<TEditProp>(p, "Range/Line")->Text = "abc";
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(messages.lastText(), "'abc' is not a valid integer value");
    auto& dev = h->DeviceAs<TBMC_LIBADX>();
    // Function and index keep their old values because the third number failed. The device text is
    // not part of that check and is taken over all the same.
    EXPECT_EQ(dev.Port().Function, 3);
    EXPECT_EQ(dev.Port().Index, 0);
    EXPECT_EQ(dev.DeviceText, "im:1");

    // This time the edits pass: the list position is the function number, the pin label follows
    // it, and a negative range or line is accepted.
    pages.fill = [](TPropPage& p) {
        PageRecorder::Find<TComboProp>(p, "Function")->ItemIndex = 4;
        PageRecorder::Find<TEditProp>(p, "Index")->Text = "4";
        PageRecorder::Find<TEditProp>(p, "Range/Line")->Text = "-2";
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(dev.Port().Function, 4);
    EXPECT_EQ(dev.Port().Pin(0).Label, "DIN");
    EXPECT_EQ(dev.Port().Index, 4);
    EXPECT_EQ(dev.Port().RangeLine, -2);

    const QByteArray bytes = DeviceBytes(dev);
    auto copy = DeviceHarness::Make<TBMC_LIBADX>();
    ReadDevice(copy->Device(), bytes);
    auto& read = copy->DeviceAs<TBMC_LIBADX>();
    EXPECT_EQ(read.DeviceText, "im:1");
    EXPECT_EQ(read.Port().Function, 4);
    EXPECT_EQ(read.Port().RangeLine, -2);
    // Comparing the rewritten record byte for byte also covers fields not checked one by one
    // above.
    EXPECT_EQ(DeviceBytes(read), bytes);
}

TEST_F(Libadx, Ad16fStepsItsRangeAroundEachReading)
{
    // With no automatic stepping, time moves only through AdvanceMs, so each 50 ms interval is
    // under the test's control.
    clock.stepUs = 0;
    auto hf = device<TAD16f>("usbbase");
    hf->WireOutput(hf->OutputIndex("AI0"));
    fake.Answer(1, -1, 1);
    // Readings are handed out in this order. 0.5 serves the first round, the four 7s serve codes 0
    // to 3 in the second, and 5 serves the third.
    fake.Queue(15, 0.5);
    for (int i = 0; i < 4; ++i)
        fake.Queue(15, 7);
    fake.Queue(15, 5);
    hf->Start();
    fake.Take();
    hf->Step();
    EXPECT_TRUE(fake.Take("get 15").empty()) << "not before 50 ms";
    clock.AdvanceMs(51);
    hf->Step();
    EXPECT_EQ(Bare(fake.Take("get 15")), Calls{"get 15 (1,0)"}) << "from code 3 down to 0 before the reading";
    // One of the sixteen inputs has its turn per step, so fifteen steps bring the turn back to
    // AI0.
    hf->Step(15);
    EXPECT_TRUE(fake.Take("get 15").empty()) << "the unwired inputs pass one per step";
    clock.AdvanceMs(51);
    hf->Step();
    // Each 7 is too large for the range it was read in, so the code goes up by one and the input
    // is read again within the same step, until code 3 is reached.
    EXPECT_EQ(Bare(fake.Take("get 15")), (Calls{"get 15 (1,0)", "get 15 (1,1)", "get 15 (1,2)", "get 15 (1,3)"}));
    hf->Step(15);
    clock.AdvanceMs(51);
    hf->Step();
    // Stepping down is decided by the previous reading, before the new one is made. That was 7, so
    // code 3 stays and this reading returns the 5.
    EXPECT_EQ(Bare(fake.Take("get 15")), Calls{"get 15 (1,3)"});
    hf->Step(15);
    clock.AdvanceMs(51);
    hf->Step();
    EXPECT_EQ(Bare(fake.Take("get 15")), Calls{"get 15 (1,3)"}) << "exactly 5 V keeps the widest range";
    EXPECT_EQ(hf->DeviceAs<TAD16f>().Ports[0]->Name, "Analog IN (AutoRange)");
    hf->Stop();
}

TEST_F(Libadx, Ad16fOutputsOnChangeAndLinesEvery50ms)
{
    clock.stepUs = 0;
    auto hf = device<TAD16f>("usbbase");
    fake.Answer(1, -1, 1);
    // Property 19 reads the digital input lines; the answer 1 makes each of them HIGH.
    fake.Answer(19, -1, 1);
    hf->Start();
    fake.Take();
    hf->Step();
    EXPECT_TRUE(fake.Take().empty()) << "no port calls the control before 50 ms of its interval";
    clock.AdvanceMs(51);
    hf->Step();
    Calls calls = Bare(fake.Take());
    // Analogue outputs are channels 1 and 2, input lines belong to group 1 and output lines to
    // group 2. No analogue reads appear because no analogue input is wired.
    EXPECT_EQ(calls, (Calls{"put 16 (1,0,f0)", "put 16 (2,0,f0)", "get 19 (1,0)", "get 19 (1,1)", "get 19 (1,2)",
                            "get 19 (1,3)", "put 20 (2,0,b0)", "put 20 (2,1,b0)", "put 20 (2,2,b0)",
                            "put 20 (2,3,b0)"}))
        << "the first exchange of the run writes the outputs at 0 V and the low lines";
    EXPECT_EQ(hf->Out("DI2"), kHigh);
    hf->Set(hf->InputIndex("AO1"), 1.5);
    hf->Set(hf->InputIndex("DO3"), 5);
    hf->Step();
    EXPECT_TRUE(fake.Take("put").empty()) << "the outputs wait for their own interval too";
    clock.AdvanceMs(51);
    hf->Step();
    EXPECT_EQ(Bare(fake.Take("put")), (Calls{"put 16 (2,0,f1.5)", "put 20 (2,3,b1)"}));
    clock.AdvanceMs(51);
    hf->Step();
    EXPECT_TRUE(fake.Take("put").empty());
    hf->Stop();
}

TEST_F(Libadx, DeviceLetsGoOfTheTextItTookEvenWhenThePageChangedIt)
{
    auto first = device<TBMC_AD25A>("10.0.0.7");
    auto other = device<TBMC_LIBADX>("im:10.0.0.8");
    fake.Answer(1, -1, 1);
    first->Start();
    other->Start();
    // With "im:" in front, the edited address equals the other device's text exactly. A stop that
    // looked its control up by the current text would let go of control 2.
    first->DeviceAs<TBMC_AD25A>().IP = "10.0.0.8"; // edited during the run
    fake.Take();
    first->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"#1 method 2 ()", "#1 release"})) << "its own control, not the other device's";
    other->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"#2 method 2 ()", "#2 release"}));

    // A text whose control could not be made is let go as well, so a later run tries again.
    fake.FailCreate(true);
    first->Start();
    first->Stop();
    // A failed creation must leave no entry behind, or the next start would find that entry and
    // never try to create the control.
    EXPECT_TRUE(LibadxManager().Entries.empty());
    fake.FailCreate(false);
    first->Start();
    EXPECT_NE(first->DeviceAs<TBMC_AD25A>().Hold.Control, nullptr);
    first->Stop();
}

TEST_F(Libadx, RecordsAndConnectionsKeepTheirTexts)
{
    auto ad25 = device<TBMC_AD25A>("192.168.1.20");
    ad25->DeviceAs<TBMC_AD25A>().Inputs().RangeIndex = 0;
    auto ad16 = device<TAD16f>("usbbase");
    for (DeviceHarness* run : {ad25.get(), ad16.get()}) {
        const QByteArray bytes = DeviceBytes(run->Device());
        // The copy must be of the same class as the device that wrote the record.
        auto copy = run == ad25.get() ? DeviceHarness::Make<TBMC_AD25A>() : DeviceHarness::Make<TAD16f>();
        ReadDevice(copy->Device(), bytes);
        EXPECT_EQ(DeviceBytes(copy->Device()), bytes) << run->Device().Name;
    }
    // The loop compares only whole records; this second copy lets the address and range be checked
    // by value.
    auto read = DeviceHarness::Make<TBMC_AD25A>();
    ReadDevice(read->Device(), DeviceBytes(ad25->Device()));
    EXPECT_EQ(read->DeviceAs<TBMC_AD25A>().IP, "192.168.1.20");
    EXPECT_EQ(read->DeviceAs<TBMC_AD25A>().Inputs().RangeIndex, 0);

    IniFile ini(QString{});
    ad25->Device().SaveConnection(ini, "A");
    ad16->Device().SaveConnection(ini, "B");
    EXPECT_EQ(ini.ReadString("A", "ADDRESS"), "192.168.1.20");
    EXPECT_EQ(ini.ReadString("B", "ADDRESS"), "usbbase");
    EXPECT_EQ(ini.ReadString("B", "Name"), "USB-AD16f");
    auto fresh25 = DeviceHarness::Make<TBMC_AD25A>();
    auto fresh16 = DeviceHarness::Make<TAD16f>();
    // Section "missing" was never saved, and the address then reads 0.0.0.0.
    fresh25->Device().LoadConnection(ini, "missing");
    fresh16->Device().LoadConnection(ini, "B");
    EXPECT_EQ(fresh25->DeviceAs<TBMC_AD25A>().IP, "0.0.0.0");
    EXPECT_EQ(fresh16->DeviceAs<TAD16f>().DeviceText, "usbbase");
}
