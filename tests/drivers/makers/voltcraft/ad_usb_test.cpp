// The AD-USB 3 and 4 against the fake control: the box number opens the box and leads every call, one port
// is served per step in a fixed order (nested steps during a port's waits serve nothing), only the low byte
// of the digital input reaches the pins, a box that does not open stays silent, and without the control the
// page is refused after the driver message while the device still saves and loads.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/voltcraft/voltcraft_ad_usb.h"
#include "platform/ini_file.h"
#include "support/control_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The parameter is the model, 3 or 4; it picks the device class, the control name and the call
// numbers, so one test body covers both.
class AdUsb : public ControlRun<TIOInterface>, public ::testing::WithParamInterface<int> {
protected:
    // Inputs start LOW because an open one would read HIGH and change the values put to the
    // outputs.
    template <class D> void makeAs()
    {
        h = DeviceHarness::Make<D>();
        allLow(*h);
    }
    void makeModel()
    {
        if (GetParam() == 3)
            makeAs<TVoltcraft_AD_USB3>();
        else
            makeAs<TVoltcraft_AD_USB4>();
    }
    const char* control() const { return GetParam() == 3 ? "AD_USB2XX" : "AD_USB"; }
    int analog() const { return GetParam() == 3 ? 13 : 10; }
    int digital() const { return GetParam() == 3 ? 14 : 8; }
    // Builds a line as the fake logs it: call("put", 13, "h5,h0,d2.25") gives "#1 put 13
    // (h5,h0,d2.25)".
    std::string call(const char* kind, int dispid, const std::string& args) const
    {
        return std::string("#1 ") + kind + " " + std::to_string(dispid) + " (" + args + ")";
    }
};

} // namespace

TEST_P(AdUsb, PortsAreServedRoundRobinWithTheBoxNumberFirst)
{
    install(control());
    makeModel();
    device().BaseAddress = 5;
    device().UpdatePorts();
    // The answers are given for box 5, the number set above; -1 in later tests stands for
    // whichever box is used.
    fake.Answer(1, 5, 1);
    fake.Answer(analog(), 5, 1.5);
    fake.Answer(digital(), 5, 0x1A5);
    set("AO0", 2.25);
    set("DO1", 5);
    set("DO3", 5);
    // Drops what was logged during setup, so the next check sees only the calls of the run start.
    fake.Take();

    h->Start();
    EXPECT_EQ(fake.Take(), Calls{call("method", 1, "h5")});
    h->Step();
    Calls reads;
    for (int channel = 0; channel < 8; ++channel)
        reads.push_back(call("get", analog(), "h5,h" + std::to_string(channel)));
    EXPECT_EQ(fake.Take(), reads) << "the nested steps during the waits served no other port";
    // Proves that nested steps did happen; without them the check above would show nothing about
    // re-entry.
    EXPECT_GT(h->idleSteps, 0);
    EXPECT_EQ(out("AI7"), 1.5);
    h->Step();
    // Both channels are put even though only AO0 was set; AO1 goes out as 0.
    EXPECT_EQ(fake.Take(), (Calls{call("put", analog(), "h5,h0,d2.25"), call("put", analog(), "h5,h1,d0")}));
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{call("get", digital(), "h5")});
    // Index 0 is the lowest bit: A5h has bits 0, 2, 5 and 7 set, and the ninth bit of 1A5h must
    // not show on a pin.
    const bool high[8] = {true, false, true, false, false, true, false, true}; // A5h of 1A5h
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(out(("DI" + std::to_string(n)).c_str()), high[n] ? kHigh : kLow) << n;
    h->Step();
    // DO1 and DO3 are bits 1 and 3, so the byte is 2 + 8 = 10, logged in decimal.
    EXPECT_EQ(fake.Take(), Calls{call("put", digital(), "h5,h10")});
    h->Step();
    EXPECT_EQ(fake.Take().size(), 8u) << "back to the analogue inputs";
    h->Stop();
    // The closing call carries no box number, unlike the port calls.
    EXPECT_EQ(fake.Take(), GetParam() == 3 ? Calls{"#1 method 12 ()"} : Calls{}) << "only the AD-USB 3 closes";
}

TEST_P(AdUsb, BoxThatDoesNotOpenStaysSilentAndKeepsItsPins)
{
    install(control());
    makeModel();
    // A value is ready for the analogue inputs, so AI0 staying at 0 shows that it was not read.
    fake.Answer(analog(), -1, 3);
    fake.Take();
    h->Start();
    // Eight steps are two full rounds of the four ports, yet the log holds just the one attempt to
    // open from the run start.
    h->Step(8);
    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{call("method", 1, "h0")});
    EXPECT_EQ(out("AI0"), 0);
}

TEST_P(AdUsb, FailedCallEndsOnlyThatExchange)
{
    install(control());
    makeModel();
    fake.Answer(1, -1, 1);
    fake.Answer(analog(), -1, 4);
    // One analogue call fails, the first read of the first step; later ones get the answer 4.
    fake.Fail(analog(), 1);
    h->Start();
    h->Step();
    EXPECT_EQ(out("AI0"), 0) << "the exchange stopped at the failed read";
    EXPECT_TRUE(h->Running());
    // Three steps serve the other ports and the fourth returns to the analogue inputs, where the
    // read now succeeds.
    h->Step(4);
    EXPECT_EQ(out("AI0"), 4);
    EXPECT_FALSE(device().Failed);
    h->Stop();
}

TEST_P(AdUsb, PageSetsTheBoxNumberAndConnectionsKeepIt)
{
    // The row is looked up by its translated label, so the table has to exist before the page is
    // filled.
    BuildTranslationTable();
    install(control());
    makeModel();
    PageRecorder pages;
    pages.fill = [](TPropPage& p) {
        auto* row = PageRecorder::Find<TSpinProp>(p, TranslateU("Gerät") + " #");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Maximum, 126);
        row->Value = 5;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(device().BaseAddress, 5);

    IniFile ini(QString{});
    device().SaveConnection(ini, "D");
    // The box number is saved as four hexadecimal digits; 007E below reads back as 7 * 16 + 14 =
    // 126, the highest number the page allows.
    EXPECT_EQ(ini.ReadString("D", "Device"), "0005");
    EXPECT_EQ(ini.ReadString("D", "Name"), GetParam() == 3 ? "Voltcraft AD-USB 3" : "Voltcraft AD-USB 4");
    ini.WriteString("D", "Device", "007E");
    device().LoadConnection(ini, "D");
    EXPECT_EQ(device().BaseAddress, 126);
}

TEST_P(AdUsb, WithoutTheControlThePageIsRefusedAndTheRecordKept)
{
    makeModel();
    PageRecorder pages;
    EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
    // No page was shown; the user gets one message with the device name instead.
    EXPECT_TRUE(pages.pages.empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, GetParam() == 3 ? "Voltcraft AD-USB 3" : "Voltcraft AD-USB 4");

    device().BaseAddress = 9;
    device().UpdatePorts();
    const QByteArray bytes = DeviceBytes(device());
    // A new device has box number 0, so the 9 can only come from the record read into it.
    auto copy = GetParam() == 3 ? DeviceHarness::Make<TVoltcraft_AD_USB3>() : DeviceHarness::Make<TVoltcraft_AD_USB4>();
    ReadDevice(copy->Device(), bytes);
    EXPECT_EQ(copy->Device().BaseAddress, 9);
    EXPECT_EQ(DeviceBytes(copy->Device()), bytes);
    // 8 analogue inputs, 2 analogue outputs, 8 digital inputs and 8 digital outputs make 26, with
    // no control needed to build them.
    EXPECT_EQ(copy->Device().GetPinCount(), 26);
    h->Start();
    h->Step(4);
    h->Stop();
    EXPECT_TRUE(fake.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(Boxes, AdUsb, ::testing::Values(3, 4),
                         [](const ::testing::TestParamInfo<int>& info) { return "AD_USB" + std::to_string(info.param); });
