// The USB I/O 24 II against a peer on a pty: directions at run start, output ports written on change, input
// ports polled in turn with one request at a time, only the last of several bytes, and a late answer.

#include <gtest/gtest.h>

#include "core/translation.h"
#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/ravar/usb_io24.h"

using namespace mx;
using namespace mx::test;

namespace {

// The module on a pty with the directions of ports A..C (true = input), stepped on a clock the test moves.
struct Io24Rig {
    explicit Io24Rig(std::array<bool, 3> inputs, int com = 4)
        : p(com, [inputs](TRavar_USB_IO24& d) {
              for (int i = 0; i < 3; ++i)
                  d.SetPortInput(i, inputs[std::size_t(i)]);
          })
    {
        for (int i = 0; i < p.h->Component().InputCount; ++i)
            p.h->Set(i, 0);
    }
    void step(int ms = 10)
    {
        clock.AdvanceMs(ms);
        p.h->Step();
    }
    void answer(const std::string& bytes)
    {
        p.pty.send(bytes);
        ASSERT_TRUE(p.waitQueued(int(bytes.size())));
    }
    // The `n` bytes the module is to receive; with 0, whatever arrives within a short window.
    std::string sent(std::size_t n) { return p.sent(n); }

    FakeClock clock;
    ScopedClock scoped{&clock};
    PtyDevice<TRavar_USB_IO24> p;
};

} // namespace

TEST(UsbIo24, DirectionsOutputsAndPolledInputs)
{
    Io24Rig rig({false, true, true});
    auto& p = rig.p;
    ASSERT_TRUE(p.ok);
    TRavar_USB_IO24& dev = p.dev();
    EXPECT_EQ(dev.OutputCount, 8);
    EXPECT_EQ(p.h->Component().InputCount, 8);
    EXPECT_EQ(dev.GetOutputPinLabel(0), "A0");
    EXPECT_EQ(dev.GetInputPinLabel(0), "B0");
    EXPECT_EQ(dev.GetInputPinLabel(15), "C7");
    EXPECT_EQ(dev.Ports[0]->Pin(0).Name, "Port A; Bit 0");

    p.h->Set(p.h->InputIndex("A0"), kHigh);
    p.h->Set(p.h->InputIndex("A7"), kHigh);
    p.h->Start();
    EXPECT_EQ(rig.sent(9), Bytes({'!', 'A', 0x00, '!', 'B', 0xFF, '!', 'C', 0xFF}));
    rig.step(); // A is written; it is an output, so the poll passes on at once
    EXPECT_EQ(rig.sent(2), Bytes({'A', 0x81}));
    rig.step(); // B is asked
    EXPECT_EQ(rig.sent(1), "b");
    rig.step(); // no answer yet: the poll waits, nothing is sent again
    EXPECT_EQ(rig.sent(0), "");
    rig.answer(Bytes({0x05}));
    rig.step();
    EXPECT_EQ(p.h->Out("B0"), kHigh);
    EXPECT_EQ(p.h->Out("B1"), kLow);
    EXPECT_EQ(p.h->Out("B2"), kHigh);
    rig.step();
    EXPECT_EQ(rig.sent(1), "c");
    rig.answer(Bytes({0x01, 0x80})); // several bytes: only the last counts
    rig.step();
    EXPECT_EQ(p.h->Out("C0"), kLow);
    EXPECT_EQ(p.h->Out("C7"), kHigh);
    rig.step(); // A again: unchanged, not written
    rig.step();
    EXPECT_EQ(rig.sent(1), "b");

    p.h->Set(p.h->InputIndex("A7"), kLow);
    rig.step();
    EXPECT_EQ(rig.sent(2), Bytes({'A', 0x01}));
    p.h->Stop();
    EXPECT_EQ(rig.sent(0), ""); // nothing at run stop

    // Every run start sends the directions again and forgets the last pattern and the pending read.
    p.h->Start();
    EXPECT_EQ(rig.sent(9), Bytes({'!', 'A', 0x00, '!', 'B', 0xFF, '!', 'C', 0xFF}));
    rig.step();
    EXPECT_EQ(rig.sent(3), Bytes({'A', 0x01, 'b'}));
    p.h->Stop();
}

// A port that answers late keeps the poll: nothing else is asked meanwhile, and the late answer is its own.
TEST(UsbIo24, ALateAnswerStaysWithItsPort)
{
    Io24Rig rig({true, true, false});
    auto& p = rig.p;
    ASSERT_TRUE(p.ok);
    p.h->Start();
    rig.sent(9);
    rig.step();
    EXPECT_EQ(rig.sent(3), Bytes({'C', 0x00, 'a'}));
    rig.step(1500);
    rig.step(1500);
    EXPECT_EQ(rig.sent(0), ""); // still waiting for A
    rig.answer(Bytes({0x01})); // A's answer, late
    rig.step();
    EXPECT_EQ(p.h->Out("A0"), kHigh);
    rig.step();
    EXPECT_EQ(rig.sent(1), "b");
    rig.answer(Bytes({0x80}));
    rig.step();
    EXPECT_EQ(p.h->Out("B7"), kHigh);
    EXPECT_EQ(p.h->Out("B0"), kLow);
    EXPECT_EQ(p.h->Out("A0"), kHigh);
    EXPECT_EQ(p.h->Out("A7"), kLow);
    p.h->Stop();
}

TEST(UsbIo24, AllOutputsOnlyCycleAndNoPortSendsNothing)
{
    {
        Io24Rig rig({false, false, false});
        ASSERT_TRUE(rig.p.ok);
        EXPECT_EQ(rig.p.h->Component().InputCount, 24);
        rig.p.h->Start();
        rig.sent(9);
        rig.step(); // every port written once (the pattern cache starts at 0xFF)
        EXPECT_EQ(rig.sent(6), Bytes({'A', 0, 'B', 0, 'C', 0}));
        EXPECT_EQ(rig.p.dev().PollIndex, 1);
        rig.step();
        rig.step();
        EXPECT_EQ(rig.p.dev().PollIndex, 0);
        EXPECT_EQ(rig.sent(0), "");
        rig.p.h->Stop();
    }
    {
        Io24Rig rig({true, true, true});
        ASSERT_TRUE(rig.p.ok);
        rig.p.dev().SelectComPort(0);
        rig.p.dev().UpdatePorts();
        rig.p.h->Start();
        for (int i = 0; i < 3; ++i)
            rig.step();
        EXPECT_EQ(rig.p.dev().PollIndex, 0);
        EXPECT_FALSE(static_cast<TRavar_USB_IO24_Port&>(*rig.p.dev().Ports[0]).ReadPending);
        EXPECT_EQ(rig.sent(0), "");
        rig.p.h->Stop();
    }
}

TEST(UsbIo24, DirectionsLiveInTheRecordAndTheDialog)
{
    auto dev = NewObject<TRavar_USB_IO24>();
    dev->SetPortInput(1, false);
    dev->SelectComPort(7);
    const QByteArray bytes = DeviceBytes(*dev);
    EXPECT_EQ(std::uint8_t(bytes.back()), 7);
    auto copy = NewObject<TRavar_USB_IO24>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->ComNumber(), 7);
    EXPECT_TRUE(copy->Ports[0]->IsInput);
    EXPECT_FALSE(copy->Ports[1]->IsInput);
    EXPECT_EQ(copy->OutputCount, 8);
    EXPECT_EQ(copy->GetOutputPinLabel(0), "B0");

    DeviceHarness h(std::move(copy));
    PageRecorder pages;
    std::vector<AnsiString> directions;
    pages.fill = [&](TPropPage& page) {
        EXPECT_NE(PageRecorder::Find<TCaptionProp>(page, Translate("Digital")), nullptr);
        auto* c = PageRecorder::Find<TComboProp>(page, "Port C");
        ASSERT_NE(c, nullptr);
        directions = c->Items;
        EXPECT_EQ(c->ItemIndex, 0);
        c->ItemIndex = 1;
    };
    ASSERT_EQ(h.Component().EditProperties(), kPropOk);
    EXPECT_EQ(directions, (std::vector<AnsiString>{Translate("Eingang"), Translate("Ausgang")}));
    EXPECT_EQ(h.Device().OutputCount, 16);
    EXPECT_EQ(h.Component().InputCount, 16);
    ClearSharedComPorts();
}
