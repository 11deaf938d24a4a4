// The LabJack U12 against the fake control: channel and gain lists packed at run start, then one
// output/digital exchange and three sampling calls once more than 100 ms have passed, with low direction
// pins making outputs, the analogue outputs limited, differential pairs shown on both pins and a failing
// call ending only that exchange; the page opens after the driver message without the control, a local ID
// that is no number keeps the old one, and the pair settings travel in the record.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/labjack/labjack_u12.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "support/control_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The U12 device with the fake control and a clock that stands still. With stepUs at 0 time moves
// only through AdvanceMs, so the tests can stop at exactly 100 ms and then go 1 ms further.
class U12 : public ControlRun<TLabJack_U12> {
protected:
    void SetUp() override
    {
        ControlRun::SetUp();
        clock.stepUs = 0;
    }
    TIOPort& inputs() { return device().PortAt(TLabJack_U12::AIn); }
};

} // namespace

TEST_F(U12, OneExchangeAndThreeSamplingsPer100Ms)
{
    install("ljackuwx");
    make();
    // AI2 leads the pair AI2/AI3. Its gain 3 appears as the second of the four gains packed at the
    // start, one for each pair.
    inputs().Pin(2).DriverFlags[u12pin::flagMode] = 1;
    inputs().Pin(2).DriverData[u12pin::dataGain] = 3;
    // The replies to the four packing calls, in order. The samplings pass them on in decimal:
    // 0x3210 is 12816, 0x7654 is 30292, 0xBA98 is 47768 and 0x0300 is 768.
    for (double packed : {0x3210, 0x7654, 0xBA98, 0x0300})
        fake.Queue(2, packed);
    // The states the exchange hands back. 0xF0 has bit 3 clear and bit 4 set, so DI3 is low and
    // DI4 high; 9 has bit 0 set and bit 1 clear, so IO0 is high and IO1 low.
    fake.SetRef(6, 4, 0xF0);
    fake.SetRef(6, 5, 9);
    fake.SetRef(6, 8, 1234);
    for (int k = 0; k < 4; ++k)
        fake.SetRef(1, 10 + k, k + 1);
    set("AO0", 7);
    set("AO1", -1);
    set("DD3", 5);
    set("DIO1", 5);
    set("DO5", 5);
    set("IO2", 5);
    set("LED", 5);
    fake.Take();
    h->Start();
    EXPECT_EQ(Bare(fake.Take()), (Calls{"method 2 (0,1,2,3)", "method 2 (4,5,6,7)", "method 2 (8,9,10,11)",
                                        "method 2 (0,3,0,0)"}));
    // The first step exchanges at once; the next exchange comes only after more than 100 ms.
    h->Step();
    // In the exchange, 65527 is all 16 bits but bit 3 (DD3 high) and 13 is four bits but bit 1
    // (DIO1 high). 32 is bit 5 for DO5, 4 is bit 2 for IO2. The outputs 7 and -1 are limited to 5
    // and 0.
    EXPECT_EQ(Bare(fake.Take()),
              (Calls{"method 6 (0,0,65527,13,32,4,1,1,d0,f5,f0)",
                     "method 1 (0,0,0,0,1,4,12816,0,0,0,f0,f0,f0,f0)",
                     "method 1 (0,0,0,0,1,4,30292,0,0,0,f0,f0,f0,f0)",
                     "method 1 (0,0,0,0,1,4,47768,768,0,0,f0,f0,f0,f0)"}));
    // Each sampling returns 1, 2, 3, 4. Single-ended, AI2 and AI3 would show 3 and 4; as a pair
    // both take the second result of the third sampling, which is 2.
    const Extended expected[8] = {1, 2, 2, 2, 1, 2, 3, 4}; // the pair AI2/AI3 differential
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(out(("AI" + std::to_string(n)).c_str()), expected[n]) << n;
    EXPECT_EQ(out("CNT"), 1234);
    EXPECT_EQ(out("DI3"), kLow);
    EXPECT_EQ(out("DI4"), kHigh);
    EXPECT_EQ(out("IO0"), kHigh);
    EXPECT_EQ(out("IO1"), kLow);

    set("/RES", 5);
    // The time since the last exchange goes from 50 to 100 and then to 101 ms; only the last is
    // enough.
    clock.AdvanceMs(50);
    h->Step(3);
    EXPECT_TRUE(fake.Take().empty());
    clock.AdvanceMs(50);
    h->Step();
    EXPECT_TRUE(fake.Take().empty()) << "100 ms are not more than 100";
    clock.AdvanceMs(1);
    h->Step();
    EXPECT_EQ(Bare(fake.Take("method 6")), Calls{"method 6 (0,0,65527,13,32,4,1,0,d0,f5,f0)"}) << "/RES high counts";
    h->Stop();
}

TEST_F(U12, FailingCallEndsOnlyThatExchange)
{
    install("ljackuwx");
    make();
    for (int k = 0; k < 4; ++k)
        fake.SetRef(1, 10 + k, 2.5);
    h->Start();
    fake.Take();
    // Only the first exchange fails, so the next one, 101 ms later, makes its four calls and
    // brings AI0 to 2.5.
    fake.Fail(6, 1);
    clock.AdvanceMs(101);
    h->Step();
    EXPECT_EQ(fake.Take().size(), 1u) << "no sampling after the failed exchange";
    EXPECT_EQ(out("AI0"), 0);
    clock.AdvanceMs(101);
    h->Step();
    EXPECT_EQ(fake.Take().size(), 4u);
    EXPECT_EQ(out("AI0"), 2.5);
    EXPECT_FALSE(device().Failed);
    h->Stop();
}

// No install() here, so the control is missing: the page still opens, after one message.
TEST_F(U12, PageOpensWithoutControlAndChecksTheLocalId)
{
    BuildTranslationTable();
    make();
    PageRecorder pages;
    bool pinPages = false;
    pages.fill = [&](TPropPage& p) {
        // Read while the page is open, because the pin configure action is looked for at that
        // moment.
        pinPages = bool(PinEditor().OnConfigure);
        PageRecorder::Find<TEditProp>(p, "Local ID (LJControlPanel)")->Text = "12";
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(pages.pages.size(), 1u);
    EXPECT_TRUE(pinPages);
    EXPECT_EQ(device().BaseAddress, 12);
    pages.fill = [](TPropPage& p) { PageRecorder::Find<TEditProp>(p, "Local ID (LJControlPanel)")->Text = "1x"; };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(messages.lastText(), "'1x' is not a valid integer value");
    EXPECT_EQ(device().BaseAddress, 12);

    IniFile ini(QString{});
    device().SaveConnection(ini, "U");
    // The connection stores the ID as four hexadecimal digits: 12 becomes 000C.
    EXPECT_EQ(ini.ReadString("U", "Device"), "000C");
    // A run without the control gets through its steps, even after 300 ms, without a call.
    h->Start();
    clock.AdvanceMs(300);
    h->Step(3);
    h->Stop();
    EXPECT_TRUE(fake.Take().empty());
}

TEST_F(U12, PairSettingsTravelInTheRecord)
{
    BuildTranslationTable();
    make();
    TPin& pin = inputs().Pin(4);
    EXPECT_EQ(EditLabJackU12Pin(inputs().Pin(3)), kPropCancel) << "odd pins have no settings";
    EXPECT_EQ(EditLabJackU12Pin(pin,
                                [](TPropPage& p) {
                                    PageRecorder::Find<TComboProp>(p, TranslateU("Modus"))->ItemIndex = 1;
                                    PageRecorder::Find<TComboProp>(p, TranslateU("Bereich"))->ItemIndex = 4;
                                    return kPropOk;
                                }),
              kPropOk);
    EXPECT_EQ(pin.Max, 2.5L);
    EXPECT_EQ(pin.Min, -2.5L);
    // A minimum that does not fit the range, so that -2.5 after reading must have been derived and
    // not copied.
    pin.Min = 0;
    const QByteArray bytes = DeviceBytes(device());
    auto copy = DeviceHarness::Make<TLabJack_U12>();
    ReadDevice(copy->Device(), bytes);
    const TPin& read = copy->DeviceAs<TLabJack_U12>().PortAt(TLabJack_U12::AIn).Pin(4);
    EXPECT_EQ(read.DriverFlags[u12pin::flagMode], 1);
    EXPECT_EQ(read.DriverData[u12pin::dataGain], 4);
    EXPECT_EQ(read.Min, -2.5L) << "the minimum follows the stored maximum";
    EXPECT_TRUE(read.Configurable);
    EXPECT_FALSE(copy->DeviceAs<TLabJack_U12>().PortAt(TLabJack_U12::AIn).Pin(5).Configurable);
}
