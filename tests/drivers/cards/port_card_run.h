#pragma once
// A run of port-I/O cards on the simulated backend: the message pump stubbed, sleeps moving the test's clock,
// messages captured. Clock is FakeClock where waits sleep, SteppingClock where cards busy-wait.

#include <gtest/gtest.h>

#include "io/io_services.h"
#include "platform/hw_backends.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

namespace mx::test {

template <class Clock> class PortCardRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousPump = SetMessagePump([] {});
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
    }
    void TearDown() override
    {
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    // A card at a base address, every component input driven low.
    template <class D> std::unique_ptr<DeviceHarness> make(int base)
    {
        auto h = DeviceHarness::Make<D>();
        h->Device().BaseAddress = base;
        h->Device().UpdatePorts();
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->SetLogic(i, false);
        return h;
    }
    static void set(DeviceHarness& h, const AnsiString& input, Extended value)
    {
        const int i = h.InputIndex(input);
        ASSERT_GE(i, 0) << input;
        h.Set(i, value);
    }

    Clock clock;
    ScopedClock scopedClock{&clock};
    FakePortIo io;
    ScopedPortIo scoped{&io};
    MessageCapture messages;
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
};

} // namespace mx::test
