#pragma once
// A CH341-based device of class D in the device harness, with the fake CH341 library one install() away.

#include <gtest/gtest.h>

#include <sstream>

#include <QFile>
#include <QTemporaryDir>

#include "drivers/makers/ch341/ch341_binding.h"
#include "fake_ch341.h"
#include "io/io_services.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

namespace mx::test {

using Calls = std::vector<std::string>;

// The surroundings of a CH341-based device: a drivers folder for the fake library, the bindings forgotten
// before and after, the message pump stubbed and sleeps moving the clock.
class CH341Bench {
public:
    CH341Bench()
    {
        EXPECT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetCH341BindingForTest();
        ResetVanta9BindingForTest();
        previousPump = SetMessagePump([] {});
        previousSleep = SetSleepHook([this](int ms) {
            sleeps.push_back(ms);
            clock.AdvanceMs(ms);
        });
    }
    ~CH341Bench()
    {
        ResetCH341BindingForTest();
        ResetVanta9BindingForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    CH341Bench(const CH341Bench&) = delete;
    CH341Bench& operator=(const CH341Bench&) = delete;
    // Puts the fake under the name the binding looks for ("libCH341DLL.so", or the Vanta9's).
    void install(const char* built = mx::test::FakeLibPath("mx_fake_ch341"), const char* as = "libCH341DLL.so")
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath(QString::fromLatin1(as))));
    }

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    MessageCapture messages;
    std::vector<int> sleeps;
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
};

template <class D> class CH341Run : public ::testing::Test, protected CH341Bench {
protected:
    void SetUp() override { h = DeviceHarness::Make<D>(); }
    void TearDown() override { h.reset(); }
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

    std::unique_ptr<DeviceHarness> h;
    FakeCH341 fake{mx::test::FakeLibPath("mx_fake_ch341")};
};

// The bytes logged after "<count>:" in a call line.
inline std::vector<int> LoggedBytes(const std::string& call)
{
    std::vector<int> bytes;
    const std::size_t colon = call.find(':');
    if (colon == std::string::npos)
        return bytes;
    std::istringstream in(call.substr(colon + 1, call.find(')', colon) - colon - 1));
    for (std::string token; in >> token;)
        bytes.push_back(std::stoi(token, nullptr, 16));
    return bytes;
}

// A 50-byte stream of the DAC back to its 24-bit word; -1 when the framing or a clock pair is wrong.
inline long DecodeDacWord(const std::vector<int>& b, std::size_t at)
{
    if (b.size() < at + 50 || b[at] != 0x00 || b[at + 49] != 0x01)
        return -1;
    long word = 0;
    for (std::size_t i = 0; i < 24; ++i) {
        const int d = b[at + 1 + 2 * i];
        if ((d != 0x00 && d != 0x10) || b[at + 2 + 2 * i] != (d | 0x04))
            return -1;
        word = word << 1 | (d == 0x10 ? 1 : 0);
    }
    return word;
}

} // namespace mx::test
