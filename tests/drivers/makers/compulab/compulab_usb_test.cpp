// The CompuLAB USB box against a fake bus answering the select (4) and exchange (8) codes.

#include <gtest/gtest.h>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/compulab/compulab_usb.h"
#include "fake_compulab_bus.h"
#include "io/io_services.h"
#include "platform/usb_transports.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The members' order matters. The fake clock and the fake bus come before the scoped objects that
// point at them, and since members are destroyed in reverse, each scoped object goes before its
// target does.
class CompuLabUsbRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousPump = SetMessagePump([] {});
        // The hook moves the fake clock on instead of sleeping, so a pause costs the test no real
        // time.
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
    }
    void TearDown() override
    {
        // The sleep hook captures this fixture, so it must be replaced before the fixture is
        // destroyed.
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    // Builds a harness whose box number counts from 1, while the bus index counts from 0: device 1
    // opens index 0, device 4 opens index 3. The flags low and high make DI0 to DI3 and DI4 to DI7
    // analogue.
    std::unique_ptr<DeviceHarness> make(int device, bool low, bool high)
    {
        auto d = NewObject<TCompulab_USB>();
        d->BaseAddress = device;
        d->LowAnalog = low;
        d->HighAnalog = high;
        auto h = std::make_unique<DeviceHarness>(std::move(d));
        // Every input starts at a definite low, so the output byte shows just the bits a test
        // raises.
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->SetLogic(i, false);
        return h;
    }

    FakeClock clock;
    ScopedClock scopedClock{&clock};
    FakeCompuLabBus bus;
    ScopedCompuLabUsbBus scopedBus{&bus};
    // Each failure of the box is told once a run, under the device's name.
    MessageCapture messages;
    QStringList told() const
    {
        QStringList lines;
        for (const MessageRequest& m : messages.messages())
            lines << m.caption + QStringLiteral(": ") + m.text;
        return lines;
    }
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
};

} // namespace

TEST(CompuLabUsbValues, LowBitsKeepEveryValueInRange)
{
    struct Case {
        std::array<std::uint8_t, 8> reply;
        std::array<int, 4> values;
    };
    // Each value is a high byte times 4 plus two low bits. In the third row, byte 4 is 0x21: bits
    // 0-1 give 1 and bits 4-5 give 2, so 1 * 4 + 1 = 5 and 2 * 4 + 2 = 10. Byte 7 is 0x12 and
    // gives 3 * 4 + 2 = 14 and 4 * 4 + 1 = 17. The last row sets only the bits between and above
    // these pairs, which must not count.
    const Case cases[] = {
        {{0, 0, 255, 0, 0x03, 0, 0, 0}, {1023, 0, 0, 0}},
        {{0, 0, 255, 255, 0xFF, 255, 255, 0xFF}, {1023, 1023, 1023, 1023}},
        {{0, 0, 1, 2, 0x21, 3, 4, 0x12}, {5, 10, 14, 17}},
        {{0, 0, 0, 0, 0x0C, 0, 0, 0xC0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompuLabAnalogValues(c.reply.data()), c.values);
}

TEST_F(CompuLabUsbRun, ModesCycleThroughTheAnalogueHalves)
{
    bus.box.replies[0x80] = {0, 0xF0, 255, 0, 0x03, 0, 0, 0};
    // Read as four values this is 0, 408, 816 and 1023, so DI1 expects 408 / 1023 of 5 V and DI3
    // the full 5 V.
    bus.box.replies[0x00] = {0, 0xF0, 0, 102, 0x00, 204, 255, 0x30};
    auto h = make(1, true, false);
    h->SetLogic(h->InputIndex("DO0"), true);
    h->Start();
    EXPECT_EQ(bus.opens, std::vector<int>{0});
    // The start already selects the first mode, so the first exchange has one in force.
    EXPECT_EQ(bus.box.modes, std::vector<int>{0x80});
    h->Step();
    EXPECT_EQ(bus.box.outputs, std::vector<int>{0x01});
    EXPECT_NEAR(double(h->Out("A")), 5.0, 1e-12);
    EXPECT_EQ(h->Out("DI4"), kHigh); // the digital half follows r1 every step
    h->Step();
    EXPECT_NEAR(double(h->Out("DI1")), 408.0 / 1023 * 5.0, 1e-12);
    EXPECT_NEAR(double(h->Out("DI3")), 5.0, 1e-12);
    // Only the high byte of A is cleared; the low bits in byte 4 still hold 3, hence 3 / 1023 of 5
    // V below.
    bus.box.replies[0x80][2] = 0;
    h->Step();
    // Back on A-C; inputs 0-3 keep their analogue values meanwhile.
    EXPECT_EQ(bus.box.modes, (std::vector<int>{0x80, 0x00, 0x80, 0x00}));
    EXPECT_NEAR(double(h->Out("A")), 3.0 / 1023 * 5.0, 1e-12);
    EXPECT_NEAR(double(h->Out("DI3")), 5.0, 1e-12);
    h->Stop();
}

TEST_F(CompuLabUsbRun, BothHalvesAnalogueAndNeither)
{
    auto h = make(1, true, true);
    h->Start();
    h->Step(3);
    // Each step exchanges in the mode in force and then selects the next, so three steps after the
    // start leave four entries, the last one not yet read.
    EXPECT_EQ(bus.box.modes, (std::vector<int>{0x80, 0x00, 0x40, 0x80}));
    h->Stop();

    bus.box.modes.clear();
    auto plain = make(1, false, false);
    plain->Start();
    plain->Step(3);
    EXPECT_EQ(bus.box.modes, std::vector<int>{0x80}); // A-C every step, nothing more to select
    plain->Stop();
}

TEST_F(CompuLabUsbRun, FailuresKeepTheInputsAndAreTold)
{
    bus.box.replies[0x80] = {0, 0x01, 100, 0, 0, 0, 0, 0};
    auto h = make(1, false, false);
    h->Start();
    h->Step();
    EXPECT_EQ(h->Out("DI0"), kHigh);
    bus.box.fail = true;
    // A zeroed reply would pull DI0 and A down if a failed step still took over data, so the
    // unchanged values prove that it does not.
    bus.box.replies[0x80] = {};
    h->Step(3);
    EXPECT_EQ(h->Out("DI0"), kHigh);
    EXPECT_NEAR(double(h->Out("A")), 400.0 / 1023 * 5.0, 1e-12);
    EXPECT_EQ(told(), QStringList{QStringLiteral("CompuLAB USB: CompuLAB USB #1: Übertragung fehlgeschlagen")});
    h->Stop();

    // No box behind the number: the device does nothing and says so; number 0 does nothing at all.
    messages.clear();
    auto absent = make(4, false, false);
    absent->Start();
    EXPECT_TRUE(absent->Device().Inert);
    EXPECT_EQ(bus.opens.back(), 3);
    absent->Step(3);
    absent->Stop();
    EXPECT_EQ(told(), QStringList{QStringLiteral("CompuLAB USB: CompuLAB USB #4: nicht gefunden")});
    // The count of open attempts is compared afterwards, to show that number 0 never reaches the
    // bus.
    const auto opens = bus.opens.size();
    auto none = make(0, false, false);
    none->Start();
    none->Step();
    none->Stop();
    EXPECT_EQ(bus.opens.size(), opens);
    EXPECT_EQ(told().size(), 1) << "number 0 tells nothing";
}

TEST_F(CompuLabUsbRun, ShippedBusFindsNoBox)
{
    // Overrides the fixture's fake bus, on which box 1 would open.
    ScopedCompuLabUsbBus shipped(nullptr);
    auto h = make(1, false, false);
    h->Start();
    EXPECT_TRUE(h->Device().Inert);
    EXPECT_EQ(told().size(), 1);
    h->Stop();
}

TEST_F(CompuLabUsbRun, PageAndRecordCarryDeviceAndHalves)
{
    auto h = DeviceHarness::Make<TCompulab_USB>();
    auto* d = &h->DeviceAs<TCompulab_USB>();
    PageRecorder pages;
    // The callback acts as the user on the property page. The list position is the box number, so
    // entry 3 becomes BaseAddress 3. The low half is left alone and must stay digital.
    pages.fill = [](TPropPage& page) {
        auto* device = PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"));
        auto* high = PageRecorder::Find<TComboProp>(page, "DI4 .. DI7");
        ASSERT_NE(device, nullptr);
        ASSERT_NE(high, nullptr);
        EXPECT_EQ(device->Items[3], "CompuLAB USB #3");
        device->ItemIndex = 3;
        high->ItemIndex = 1;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(d->BaseAddress, 3);
    EXPECT_FALSE(d->LowAnalog);
    EXPECT_TRUE(d->HighAnalog);
    // The two halves differ here, so a record that swapped them on writing or reading would fail.
    auto copy = NewObject<TCompulab_USB>();
    ReadDevice(*copy, DeviceBytes(*d));
    EXPECT_FALSE(copy->LowAnalog);
    EXPECT_TRUE(copy->HighAnalog);
}
