/*
 * Puts a LabJack device of class D into surroundings the test controls: a temporary drivers folder
 * that starts empty, a clock that waits move forward, and captured messages. A test calls
 * install() before it starts a run that needs the library, drives inputs with set(), and reads
 * out() and the fake's call log after h->Start() or h->Step(). SetUp and TearDown bracket the
 * process-wide settings.
 */
#pragma once
// A LabJack device of class D in the device harness, with the fake UD library one install() away.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "drivers/makers/labjack/labjack_binding.h"
#include "fake_labjackud.h"
#include "io/io_services.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

namespace mx::test {

using Calls = std::vector<std::string>;

template <class D> class LabJackRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetLabJackBindingForTest();
        previousPump = SetMessagePump([] {});
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
        h = DeviceHarness::Make<D>();
    }
    void TearDown() override
    {
        // The device goes first, while the folder, pump and sleep hook it ran with are still in
        // place.
        h.reset();
        ResetLabJackBindingForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    void install(const char* built = mx::test::FakeLibPath("mx_fake_labjackud"))
    {
        // Without this link the folder stays empty and a run finds no library.
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath("libLabJackUD.so")));
    }
    void set(const char* input, Extended value)
    {
        const int i = h->InputIndex(input);
        ASSERT_GE(i, 0) << input;
        h->Set(i, value);
    }
    Extended out(const char* output)
    {
        const int i = h->OutputIndex(output);
        EXPECT_GE(i, 0) << output;
        // An unknown label fails the test but gives -1 instead of indexing out of range.
        return i < 0 ? -1 : h->Out(i);
    }
    D& device() { return h->template DeviceAs<D>(); }

    QTemporaryDir drivers;
    SteppingClock clock;
    // Takes the address of clock, so clock must be declared before it.
    ScopedClock scoped{&clock};
    MessageCapture messages;
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    std::unique_ptr<DeviceHarness> h;
    FakeLabJackUD fake{mx::test::FakeLibPath("mx_fake_labjackud")};
};

inline bool has(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

} // namespace mx::test
