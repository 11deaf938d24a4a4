#pragma once
// A Universal Library device of class D in the device harness, with the fake library one install() away. The
// device is made by make(), so a test decides whether the library is there when the device is constructed.

#include <gtest/gtest.h>

#include <stdexcept>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/ul/ul_binding.h"
#include "drivers/makers/ul/ul_interface.h"
#include "fake_cbw32.h"
#include "io/io_services.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

namespace mx::test {

template <class D> class ULRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        m_builtTable = !TranslationTableBuilt();
        if (m_builtTable)
            BuildTranslationTable();
        SetDriversFolder(drivers.path());
        ResetUniversalLibraryForTest();
        ResetULFunctionListForTest();
        previousPump = SetMessagePump([] {});
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
    }
    void TearDown() override
    {
        h.reset();
        ResetUniversalLibraryForTest();
        ResetULFunctionListForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
        if (m_builtTable)
            FreeTranslationTable();
    }
    void install(const char* built = mx::test::FakeLibPath("mx_fake_cbw32"))
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath("libcbw32.so")));
    }
    D& make()
    {
        h = DeviceHarness::Make<D>();
        return device();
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
    // The device's dialog as the program runs it; `fill` edits the device page's rows, `answer` closes it.
    int configure(const std::function<void(TPropPage&)>& fill, int answer = kPropOk)
    {
        PageRecorder pages;
        pages.answer = answer;
        const AnsiString caption = device().Name;
        pages.fill = [&](TPropPage& page) {
            if (page.Caption == caption && fill)
                fill(page);
        };
        const int result = h->Component().EditProperties();
        // The pin counts may have changed: a fresh harness drives the component's new pins.
        std::unique_ptr<TIOInterface> dev = std::move(h->Component().Device);
        h = std::make_unique<DeviceHarness>(std::move(dev));
        return result;
    }
    template <class R> static R& row(TPropPage& page, const AnsiString& caption)
    {
        R* r = PageRecorder::Find<R>(page, caption);
        if (!r)
            throw std::runtime_error("no row " + caption);
        return *r;
    }

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    MessageCapture messages;
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    std::unique_ptr<DeviceHarness> h;
    FakeUL fake{mx::test::FakeLibPath("mx_fake_cbw32")};

private:
    bool m_builtTable = false;
};

// A device's stored record, and a device read from one.
inline QByteArray Record(TIOInterface& device)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TWriter writer(buffer, 4096);
    device.writeToStream(writer);
    writer.FlushBuffer();
    return bytes;
}

inline void ReadRecord(TIOInterface& device, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer, 4096);
    device.readFromStream(reader);
}

} // namespace mx::test
