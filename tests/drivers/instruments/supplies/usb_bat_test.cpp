// The ELV USB-BAT box on the fake HID backend: the output reports of the run, the keypad and wheel reports
// its receive thread queues, and the stop action.

#include <gtest/gtest.h>

#include "drivers/instruments/supplies/elv_usb_bat.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "platform/hid_backend.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

struct BoxFixture {
    BoxFixture() : sleep(SetSleepHook([](int) {}))
    {
        clock.stepUs = 5000;
        box = &hid.Add(kUsbBatVendor, kUsbBatProduct, "/dev/hidraw7", QStringLiteral("USB-BAT"));
        auto device = NewObject<TELV_BAT>();
        device->Wanted.DeviceIndex = 1;
        device->SetStopAction(3);
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    ~BoxFixture()
    {
        h.reset();
        SetSleepHook(sleep);
    }
    // The reports written since the last call, without the keep-alive reports.
    std::vector<std::string> written()
    {
        std::vector<std::string> out;
        for (; taken < box->writes.size(); ++taken)
            if (box->writes[taken] != UsbBatReport({1, 1, 0xF5}))
                out.push_back(box->writes[taken]);
        return out;
    }
    void inject(std::initializer_list<int> bytes)
    {
        std::string r;
        for (int b : bytes)
            r += char(b);
        std::lock_guard lock(TELV_BAT::HidLock());
        box->input.push_back(r);
    }
    // Steps until the output reads `value` (the thread delivers in real time).
    bool stepUntil(const char* name, Extended value)
    {
        return PumpUntil([&] {
            h->Step();
            return h->Out(name) == value;
        });
    }

    SteppingClock clock;
    ScopedClock scoped{&clock};
    FakeHid hid;
    ScopedHid scopedHid{&hid};
    FakeHid::Device* box = nullptr;
    std::function<void(int)> sleep;
    std::unique_ptr<DeviceHarness> h;
    std::size_t taken = 0;
};

std::string line(int n, const std::string& text)
{
    return UsbBatReport({1, 0x18, 0xD8, n * 16, 0}, text);
}

} // namespace

TEST(UsbBat, OutputReportsOfARun)
{
    BoxFixture f;
    DeviceHarness& h = *f.h;
    h.SetText(h.InputIndex("$L1"), "Hello");
    h.SetText(h.InputIndex("$L2"), "0123456789abcdefghijKLMNO");
    h.SetLogic(h.InputIndex("BL"), true);
    h.SetLogic(h.InputIndex("BP"), false);
    h.SetLogic(h.InputIndex("|RC"), false);
    h.Start();
    EXPECT_EQ(f.box->flushes, 1);
    EXPECT_EQ(f.written(), std::vector<std::string>{UsbBatReport({1, 1, 0xDC})});
    h.Step();
    // The first step writes every output with the circuit's values: beeper off, backlight, the four lines.
    const std::vector<std::string> first = {
        UsbBatReport({1, 1, 0xF4}),     UsbBatReport({1, 2, 0xF1, 0}),  UsbBatReport({1, 0, 0xDB, 0}), line(0, "Hello               "),
        UsbBatReport({1, 0, 0xDB, 1}),  line(1, "0123456789abcdefghij"), UsbBatReport({1, 0, 0xDB, 2}),
        line(2, std::string(20, ' ')), UsbBatReport({1, 0, 0xDB, 3}),  line(3, std::string(20, ' '))};
    EXPECT_EQ(f.written(), first);
    h.Step();
    EXPECT_TRUE(f.written().empty());

    h.Set(h.InputIndex("BPD"), 200.4L);
    h.SetLogic(h.InputIndex("BP"), true);
    h.SetText(h.InputIndex("$L3"), "x");
    h.SetLogic(h.InputIndex("|RC"), true); // rising: nothing
    h.Step();
    EXPECT_EQ(f.written(), (std::vector<std::string>{UsbBatReport({1, 2, 0xF3, 200}), UsbBatReport({1, 0, 0xDB, 2}),
                                                     line(2, "x" + std::string(19, ' '))}));
    h.SetLogic(h.InputIndex("BP"), false);
    h.SetLogic(h.InputIndex("BL"), false);
    h.SetLogic(h.InputIndex("|RC"), false);
    h.Step();
    EXPECT_EQ(f.written(), (std::vector<std::string>{UsbBatReport({1, 1, 0xF4}), UsbBatReport({1, 2, 0xF2, 0}),
                                                     UsbBatReport({1, 1, 0xF6})}));
    h.Stop(); // stop action 3: clear, then backlight off
    EXPECT_EQ(f.written(), (std::vector<std::string>{UsbBatReport({1, 1, 0xD9}), UsbBatReport({1, 2, 0xF2, 1})}));
    EXPECT_EQ(f.hid.OpenCount(), 0);
}

TEST(UsbBat, KeypadAndWheelReportsFromTheThread)
{
    BoxFixture f;
    DeviceHarness& h = *f.h;
    for (const char* name : {"A", "B", "OK", "CNT", "UP", "DN"})
        h.WireOutput(h.OutputIndex(name));
    h.Start();
    // Button events only (state byte 0): A rises, the others stay.
    f.inject({0, 5, 0, 0x02, 7, 0, 0, 0});
    ASSERT_TRUE(f.stepUntil("A", kHigh));
    EXPECT_EQ(h.Out("B"), kLow);
    EXPECT_EQ(h.Out("OK"), kLow);
    EXPECT_EQ(h.Out("CNT"), 7);
    // The state byte: a set bit means not pressed.
    f.inject({0, 5, 0, 0, 8, 0, 0x03, 0});
    ASSERT_TRUE(f.stepUntil("B", kHigh));
    EXPECT_EQ(h.Out("A"), kLow);
    EXPECT_EQ(h.Out("OK"), kLow);
    // Not a keypad report, or a short one: nothing changes.
    f.inject({0, 4, 0, 0x07, 99, 1, 0, 0});
    f.inject({0, 5, 0});
    // Wheel up: a pulse of ten steps, however often it is reported meanwhile.
    f.inject({0, 5, 0, 0, 9, 1, 0x07, 0});
    ASSERT_TRUE(f.stepUntil("UP", kHigh));
    EXPECT_EQ(h.Out("CNT"), 9);
    int high = 1;
    for (; high < 30 && h.Out("UP") == kHigh; ++high) {
        if (high == 4)
            f.inject({0, 5, 0, 0, 9, 2, 0x07, 0});
        h.Step();
    }
    // The reports in between may land one step after the pulse ended and start the next pulse.
    EXPECT_GE(high, 10);
    f.inject({0, 5, 0, 0, 8, 200, 0x07, 0});
    ASSERT_TRUE(f.stepUntil("DN", kHigh));
    h.Stop();
}
