#pragma once
// A device of class D on makers' controls in the device harness, with the program's control provider
// installed over a drivers folder of its own; install(name) puts the fake provider there under a control's
// name, make() then creates the device (devices make their control when they are created).

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fake_control.h"
#include "io/io_services.h"
#include "platform/control_provider.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

namespace mx::test {

template <class D> class ControlRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        InstallLibraryControlProvider();
        previousPump = SetMessagePump([] {});
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
    }
    void TearDown() override
    {
        h.reset();
        SetControlProvider(nullptr);
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    // The fake (or another build) as the provider of `control`.
    void install(const char* control, const char* built = mx::test::FakeLibPath("mx_fake_control"))
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath(QStringLiteral("lib%1.so").arg(control))));
    }
    D& make()
    {
        h = DeviceHarness::Make<D>();
        allLow(*h);
        return device();
    }
    // Open component inputs read high: tests start from all inputs driven low.
    static void allLow(DeviceHarness& run)
    {
        for (int i = 0; i < run.Component().InputCount; ++i)
            run.Set(i, 0);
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
        return i < 0 ? -1 : h->Out(i);
    }
    D& device() { return h->template DeviceAs<D>(); }

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    MessageCapture messages;
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    std::unique_ptr<DeviceHarness> h;
    FakeControl fake{mx::test::FakeLibPath("mx_fake_control")};
};

} // namespace mx::test
