#pragma once
// A CH341-based device of class D in the device harness, with the fake CH341 library one install() away.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "drivers/makers/ch341/ch341_binding.h"
#include "fake_ch341.h"
#include "io/io_services.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

namespace mx::test {

using Calls = std::vector<std::string>;

template <class D> class CH341Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetCH341BindingForTest();
        ResetVanta9BindingForTest();
        previousPump = SetMessagePump([] {});
        previousSleep = SetSleepHook([this](int ms) {
            sleeps.push_back(ms);
            clock.AdvanceMs(ms);
        });
        h = DeviceHarness::Make<D>();
    }
    void TearDown() override
    {
        h.reset();
        ResetCH341BindingForTest();
        ResetVanta9BindingForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    // Puts the fake under the name the binding looks for ("libCH341DLL.so", or the Vanta9's).
    void install(const char* built = MX_FAKE_LIB_MX_FAKE_CH341, const char* as = "libCH341DLL.so")
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath(QString::fromLatin1(as))));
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
    AnsiString outText(const char* output)
    {
        const int i = h->OutputIndex(output);
        EXPECT_GE(i, 0) << output;
        return i < 0 ? AnsiString() : h->OutText(i);
    }
    D& device() { return h->template DeviceAs<D>(); }

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    MessageCapture messages;
    std::vector<int> sleeps;
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    std::unique_ptr<DeviceHarness> h;
    FakeCH341 fake{MX_FAKE_LIB_MX_FAKE_CH341};
};

} // namespace mx::test
