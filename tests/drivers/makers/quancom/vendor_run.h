#pragma once
// Test fixture of devices on a maker's library: a drivers folder into which a test links fake libraries under
// the names the bindings look for, a device run in a hardware component on a stepping clock whose sleeps
// advance it, silent message pumping, and a capture of user messages.

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "drivers/makers/meilhaus/me_fixture.h"
#include "support/message_capture.h"

namespace mx::test {

class VendorRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        previousPump = SetMessagePump([this] { ++pumps; });
        previousSleep = SetSleepHook([this](int ms) {
            sleeps.push_back(ms);
            clock.AdvanceMs(ms);
        });
    }
    void TearDown() override
    {
        h.reset();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }

    // Links a built fake into the drivers folder as "lib<stem>.so".
    void install(const char* built, const char* stem)
    {
        ASSERT_TRUE(
            QFile::link(QString::fromUtf8(built), drivers.filePath(QStringLiteral("lib%1.so").arg(stem))));
    }
    template <class D> D& make()
    {
        h = DeviceHarness::Make<D>();
        return h->DeviceAs<D>();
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

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    int pumps = 0;
    std::vector<int> sleeps;
    MessageCapture messages;
    TranslationTableScope table;
    std::unique_ptr<DeviceHarness> h;
};

} // namespace mx::test
