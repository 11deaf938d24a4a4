// meM-ADfo, meM-ADDA and USB-AD12 against the fake control: the card number from its hexadecimal text at run
// start, the refresh only after more than 50 ms, inputs read every step, the analogue output limited to ±5 V
// and written only when the limited value changes, digital outputs only on change, both written again after
// a restart; a control whose errors cannot be switched off counts as missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/bmc/bmc_memx.h"
#include "support/control_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

// One row of the parameter table. The make member is a plain function pointer, so only lambdas
// without captures fit, and each test builds its own device from it.
struct Card {
    const char* name;
    std::unique_ptr<DeviceHarness> (*make)();
    const char* control;
    const char* classId;
    const char* caption;
    const char* digitalOut; // first digital output pin, bit 0
    const char* digitalIn;  // first digital input pin, bit 0
    // The number of "get 9" reads that one step has to log, whether or not a refresh is due.
    int analogInputs;
};

// The meM-ADDA and USB-AD12 rows share control and class id, so only the device class and the
// caption tell them apart. The first field becomes part of the test name, hence underscores
// instead of hyphens.
const Card kCards[] = {
    {"meM_ADfo", [] { return DeviceHarness::Make<TBMCMEMADFO>(); }, "meMADfo", "{119E24F6-A019-11D4-83B3-00105A3831C1}",
     "BMC meM-ADfo", "R1", "D1", 16},
    {"meM_ADDA", [] { return DeviceHarness::Make<TBMCMEMADDA>(); }, "meMADDA", "{5653F80C-009B-11D4-831F-00105A3831C1}",
     "BMC\rmeM-ADDA", "DO1", "DI1", 16},
    {"USB_AD12", [] { return DeviceHarness::Make<TBMC_USB_AD12>(); }, "meMADDA",
     "{5653F80C-009B-11D4-831F-00105A3831C1}", "BMC\rUSB-AD12", "DO1", "DI1", 16},
};

class Memx : public ControlRun<TIOInterface>, public ::testing::WithParamInterface<Card> {
protected:
    void SetUp() override
    {
        ControlRun::SetUp();
        // Time now moves only through AdvanceMs, so a test can stand on exactly 50 ms.
        clock.stepUs = 0;
    }
    void makeCard()
    {
        // The control has to be installed first, because the device creates it while it is being
        // made.
        install(GetParam().control);
        h = GetParam().make();
        allLow(*h);
    }
    TIOPort& analogOut()
    {
        // Found by type, so the test does not depend on the port's position. A missing port
        // throws, as a reference cannot be empty.
        for (auto& port : device().Ports)
            if (dynamic_cast<TBMCMEMADFO_AOUT*>(port.get()))
                return *port;
        throw std::logic_error("no analogue output");
    }
    static Calls sorted(Calls calls)
    {
        // Works on its own copy and lets a test compare writes without fixing the order of the
        // ports.
        std::sort(calls.begin(), calls.end());
        return calls;
    }
};

} // namespace

TEST_P(Memx, RunStartRefreshAndInputs)
{
    BuildTranslationTable();
    makeCard();
    EXPECT_EQ(fake.Take(), (Calls{std::string("create ") + GetParam().classId + " #1", "#1 put 5 (b1)", "#1 put 1 (0)"}));
    EXPECT_EQ(device().Name, GetParam().caption);
    PageRecorder pages;
    // The text is read as hexadecimal: 1A is 1 * 16 + 10 = 26.
    pages.fill = [](TPropPage& p) { PageRecorder::Find<TEditProp>(p, TranslateU("Gerät") + " [hex]")->Text = "1A"; };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(device().BaseAddress, 26);

    fake.Answer(9, 3, 2.5);
    // 1F5h has bit 0 set, so the first digital input must read high.
    fake.Answer(16, 1, 0x1F5);
    h->Start();
    // The trailing space keeps properties 10 and 14 out of the filter.
    EXPECT_EQ(fake.Take("put 1 "), Calls{"#1 put 1 (26)"});
    clock.AdvanceMs(50);
    h->Step();
    Calls calls = fake.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "#1 method 8 ()"), 0) << "exactly 50 ms is not enough";
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("#1 get 9 ", 0) == 0; }),
              GetParam().analogInputs);
    EXPECT_EQ(out("AI3"), 2.5);
    EXPECT_EQ(out(GetParam().digitalIn), kHigh);
    // Now 51 ms have passed since the run start, the first whole millisecond above the limit.
    clock.AdvanceMs(1);
    h->Step();
    calls = fake.Take();
    EXPECT_EQ(calls.front(), "#1 method 8 ()") << "the refresh comes before the ports";
    h->Stop();
}

TEST_P(Memx, OutputsAreLimitedAndWrittenOnlyOnChange)
{
    makeCard();
    h->Start();
    fake.Take();
    set("AO1", 7);
    set(GetParam().digitalOut, 5);
    h->Step();
    // 7 V is cut to 5 V, and bit 0 alone gives the digital value 1.
    EXPECT_EQ(sorted(fake.Take("put")), (Calls{"#1 put 10 (1,f5)", "#1 put 14 (2,1)"}));
    set("AO1", 6);
    h->Step();
    EXPECT_TRUE(fake.Take("put").empty()) << "6 V gives the same 5 V";
    EXPECT_EQ(analogOut().Pin(0).Value, 6) << "the pin itself keeps its value";
    set("AO1", -1.5);
    h->Step();
    EXPECT_EQ(fake.Take("put"), Calls{"#1 put 10 (1,f-1.5)"});
    h->Stop();
    h->Start();
    h->Step();
    // Without a trailing space the filter catches properties 1, 10 and 14 together. No pin changed
    // between the runs, and card number 0 is written to like any other.
    EXPECT_EQ(sorted(fake.Take("put 1")), (Calls{"#1 put 1 (0)", "#1 put 10 (1,f-1.5)", "#1 put 14 (2,1)"}))
        << "a new run writes the outputs again";
    h->Stop();
}

TEST_P(Memx, ControlWhoseErrorsCannotBeSwitchedOffCountsAsMissing)
{
    // Must be set before the card is made, since errors are switched off during creation.
    fake.Fail(5, 1);
    makeCard();
    EXPECT_EQ(fake.Take(), (Calls{std::string("create ") + GetParam().classId + " #1", "#1 put 5 (b1) failed", "#1 release"}));
    PageRecorder pages;
    EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
    EXPECT_TRUE(pages.pages.empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    h->Start();
    h->Step(2);
    h->Stop();
    EXPECT_TRUE(fake.Take().empty());

    // Saving and loading must work without the control too: a device filled from the bytes writes
    // the same bytes back.
    const QByteArray bytes = DeviceBytes(device());
    auto copy = GetParam().make();
    ReadDevice(copy->Device(), bytes);
    EXPECT_EQ(DeviceBytes(copy->Device()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cards, Memx, ::testing::ValuesIn(kCards),
                         [](const ::testing::TestParamInfo<Card>& info) { return std::string(info.param.name); });
