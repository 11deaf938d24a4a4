// The K8061 driver against a fake board library: the library bound at each run start and freed at each stop,
// eight opens per run, the card address on every call, and the write caches.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/translation.h"
#include "drivers/makers/velleman/k8061.h"
#include "drivers/makers/velleman/k8061_binding.h"
#include "io/io_services.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/fake_library.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Calls = std::vector<std::string>;

// Every test begins with no library bound and an empty drivers folder. Unlike a single-device
// fixture it holds no harness: tests build their own with make(), so two cards can run side by
// side.
class K8061Run : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        UnloadK8061Library();
        previousPump = SetMessagePump([] {});
        // Driver pauses advance the test clock instead of blocking. The hook captures this and is
        // replaced in TearDown().
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
    }
    void TearDown() override
    {
        // Frees the library even when a failed assertion ended the test before Stop().
        UnloadK8061Library();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    void install()
    {
        ASSERT_TRUE(
            QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_k8061")), drivers.filePath("libK8061.so")));
    }
    // Sets the card number first and then calls UpdatePorts(); the tests expect that number as the
    // first argument of the read and write calls. Every component input is driven to 0, so the
    // first step writes known values.
    std::unique_ptr<DeviceHarness> make(int card)
    {
        auto h = DeviceHarness::Make<TK8061>();
        h->Device().BaseAddress = card;
        h->Device().UpdatePorts();
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->Set(i, 0);
        return h;
    }
    static void set(DeviceHarness& h, const AnsiString& input, Extended value)
    {
        const int i = h.InputIndex(input);
        ASSERT_GE(i, 0) << input;
        h.Set(i, value);
    }

    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    FakeLibrary fake{mx::test::FakeLibPath("mx_fake_k8061")};
};

// Filter for Take(): only the output calls are returned, so the reads of each step need not be
// listed.
const std::initializer_list<const char*> kOutputs = {"Output"};

} // namespace

TEST_F(K8061Run, EachRunBindsOpensEightTimesAndFreesTheLibrary)
{
    install();
    auto h = make(3);
    h->Start();
    EXPECT_TRUE(K8061Loaded());
    // Parentheses select the count-and-value constructor: eight equal entries, none with a card
    // number.
    EXPECT_EQ(fake.Take(), Calls(8, "OpenDevice"));
    h->Step();
    // The first step writes every output: the caches start at values no output has.
    EXPECT_EQ(fake.Take(),
              (Calls{"ReadAllAnalog(3)", "ReadAllDigital(3)", "OutputAllAnalog(3,0,0,0,0,0,0,0,0)",
                     "OutputAllDigital(3,0)", "OutputPWM(3,0)"}));
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"ReadAllAnalog(3)", "ReadAllDigital(3)"}));
    h->Stop();
    // A single close answers the eight opens.
    EXPECT_EQ(fake.Take(), (Calls{"CloseDevices"}));
    EXPECT_FALSE(K8061Loaded());

    // The next run binds it again and writes the outputs once more, unchanged as they are.
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take(kOutputs),
              (Calls{"OutputAllAnalog(3,0,0,0,0,0,0,0,0)", "OutputAllDigital(3,0)", "OutputPWM(3,0)"}));
    h->Stop();
}

TEST_F(K8061Run, ValueConversionsAndChangedOutputs)
{
    install();
    auto h = make(0);
    h->Start();
    h->Step();
    fake.Take();

    set(*h, "AO3", 2.0L); // raw 51 of 0..255 over 0..10 V; all eight go out together
    h->Step();
    set(*h, "AO8", 10.0L);
    set(*h, "DO2", kHigh);
    set(*h, "PWM", 100.0L);
    h->Step();
    // Nothing changes before this second step, so any output sent again would appear as an extra
    // entry in the log.
    h->Step();
    // The last values are full scale: AO8 at 10 V is raw 255 and PWM at 100 is raw 1023. DO2 is
    // bit 1, hence 2.
    EXPECT_EQ(fake.Take(kOutputs),
              (Calls{"OutputAllAnalog(0,0,0,51,0,0,0,0,0)", "OutputAllAnalog(0,0,0,51,0,0,0,0,255)",
                     "OutputAllDigital(0,2)", "OutputPWM(0,1023)"}));

    // The fake's own entry points set what the card will report. Sym() cannot check the signature,
    // so the types given here must match the library's.
    auto setAnalog = fake.Sym<void (*)(std::int32_t, std::int32_t)>("FakeK8061_SetAnalog");
    auto setDigital = fake.Sym<void (*)(std::int32_t)>("FakeK8061_SetDigital");
    setAnalog(0, 1023);
    setAnalog(1, 512);
    setDigital(0x81);
    h->Step();
    EXPECT_DOUBLE_EQ(double(h->Out("AI1")), 10.0);
    // Inputs have 1023 raw steps where the outputs have 255: 512 / 1023 * 10 V is about 5.005 V,
    // hence the tolerance. In 0x81 bits 0 and 7 are set, which are DI1 and DI8.
    EXPECT_NEAR(double(h->Out("AI2")), 5.005, 1e-3);
    EXPECT_EQ(h->Out("DI1"), kHigh);
    EXPECT_EQ(h->Out("DI2"), kLow);
    EXPECT_EQ(h->Out("DI8"), kHigh);
    h->Stop();
}

TEST_F(K8061Run, TheFirstDeviceToStopFreesTheLibraryForBoth)
{
    install();
    auto a = make(0);
    auto b = make(1);
    a->Start();
    b->Start();
    // Each device opens eight times for itself, although both use the same library.
    EXPECT_EQ(fake.Take({"OpenDevice"}).size(), 16u);
    a->Step();
    b->Step();
    a->Stop();
    EXPECT_FALSE(K8061Loaded());
    // Drops the steps of both devices and the close made by the first, so the final check sees
    // only what b does afterwards.
    fake.Take();
    // b is still running and was never told of the stop. It has to notice that the library is
    // unloaded, as a call through an old function pointer would jump into unmapped code.
    b->Step(); // the library is gone: no call
    b->Stop(); // and no second close
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(K8061Run, MissingLibraryLeavesTheDeviceInertAndSilent)
{
    MessageCapture messages;
    auto h = make(0);
    // A preset value shows that the steps of an inert device leave its input pins alone.
    h->Device().Ports[0]->Pin(0).Value = 2.5L;
    h->Start();
    EXPECT_TRUE(h->Device().Inert);
    h->Step(2);
    EXPECT_DOUBLE_EQ(double(h->Out("AI1")), 2.5);
    h->Stop();
    EXPECT_TRUE(messages.empty());

    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* row = PageRecorder::Find<TSpinProp>(page, Translate("Adresse") + " [0..7]");
        ASSERT_NE(row, nullptr);
        // 7 is the top of the range and is taken over unchanged; the page works without the
        // library.
        row->SetValue(7);
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(h->Device().BaseAddress, 7);
}
